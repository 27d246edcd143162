// The folders the pages serve their assets under are names the store never
// hands out as codes: "/CODE" opens a code's restore page, which a folder of
// the same name would hide.
#include <gtest/gtest.h>

#include <string_view>

#include "service/http/pages/page_assets.h"
#include "service/store/short_code.h"

namespace lumerin {
namespace {

TEST(ReservedNames, EveryFolderOfThePagesAssetsIsReserved) {
  ASSERT_FALSE(PageAssets().empty());
  for (const PageFile& asset : PageAssets()) {
    const std::string_view path = asset.path.substr(1);
    const std::string_view folder = path.substr(0, path.find('/'));
    if (IsWellFormedCode(folder)) {
      EXPECT_TRUE(IsReservedName(folder)) << asset.path;
    }
  }
}

}  // namespace
}  // namespace lumerin
