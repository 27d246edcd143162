// The pages and assets compiled into the service, byte for byte.
//
// Generated at build time (embed_pages.py) from the files beside this header:
// the home page, the restore page, and every script, style and image they
// load, each asset under a content-hashed path (/assets/STEM.HASH.EXT) that
// the pages refer to, so that an asset can be cached for good.
#ifndef LUMERIN_SERVICE_HTTP_PAGES_PAGE_ASSETS_H_
#define LUMERIN_SERVICE_HTTP_PAGES_PAGE_ASSETS_H_

#include <span>
#include <string_view>

namespace lumerin {

// One file the service can answer with.
struct PageFile {
  std::string_view path;    // "/assets/page.0123abcd4567.js"; "/" for the pages
  const char* contentType;  // with its charset where it has one
  std::string_view bytes;
};

// The home page (restore and shorten forms).
[[nodiscard]] const PageFile& HomePage();

// The restore page, the same for every code (its script reads the code from
// the address).
[[nodiscard]] const PageFile& RestorePage();

// Every asset, each under its hashed path.
[[nodiscard]] std::span<const PageFile> PageAssets();

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_PAGES_PAGE_ASSETS_H_
