/*
 * Maps a request path to a compiled-in page or asset through FileAt, and checks the method only
 * after that. So a wrong method earns a 405 on page paths alone, while every other path goes back
 * to the caller as nullopt. Every answer, the 405 included, carries the same security headers;
 * only Cache-Control differs between pages and assets.
 */
#include "service/http/page_routes.h"

#include "service/http/json_answers.h"
#include "service/http/pages/page_assets.h"
#include "service/store/short_code.h"

namespace lumerin {
namespace {

// Scripts, styles and images from this origin only, none inline; requests to
// this origin only; no plugins, no base or form targets, no framing.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char* kNeverCached = "no-store";
// 31536000 seconds is 365 days. immutable lets a browser skip revalidation, which holds only
// because an asset's name changes with its content.
constexpr const char* kCachedForGood = "public, max-age=31536000, immutable";
constexpr std::string_view kAssetFolder = "/assets/";

// The file at `path`, or null when none is.
const PageFile* FileAt(std::string_view path) {
  if (path == "/") return &HomePage();
  // An unknown name under /assets/ ends here as null, so it is never tested as a code.
  if (path.starts_with(kAssetFolder)) {
    for (const PageFile& asset : PageAssets()) {
      if (asset.path == path) return &asset;
    }
    return nullptr;
  }
  if (IsWellFormedCode(path.substr(1))) return &RestorePage();
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> HeadersFor(const char* cacheControl) {
  return {
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"Referrer-Policy", "no-referrer"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Cache-Control", cacheControl},
  };
}

}  // namespace

std::optional<PageAnswer> AnswerPage(std::string_view method, std::string_view path) {
  const PageFile* file = FileAt(path);
  if (file == nullptr) return std::nullopt;
  if (method != "GET" && method != "HEAD") {
    Answer refused = ErrorAnswer(405, "use GET");
    return PageAnswer{refused.httpStatus, std::move(refused.body), "application/json", "GET, HEAD",
                      HeadersFor(kNeverCached)};
  }
  // Compares addresses, which works because FileAt hands back the very references that HomePage()
  // and RestorePage() return.
  const bool isPage = file == &HomePage() || file == &RestorePage();
  return PageAnswer{200, std::string(file->bytes), file->contentType, nullptr,
                    HeadersFor(isPage ? kNeverCached : kCachedForGood)};
}

}  // namespace lumerin
