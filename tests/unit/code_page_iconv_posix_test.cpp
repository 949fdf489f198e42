// The iconv names under which the POSIX converters find the Windows code pages.
#include "platform/code_page_iconv.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(CodePageIconv, Names) {
  EXPECT_EQ(iconvNameForCodePage(1250), "WINDOWS-1250");
  EXPECT_EQ(iconvNameForCodePage(1258), "WINDOWS-1258");
  EXPECT_EQ(iconvNameForCodePage(874), "CP874");
  EXPECT_EQ(iconvNameForCodePage(932), "CP932");
  EXPECT_EQ(iconvNameForCodePage(65001), "UTF-8");
}

}  // namespace
}  // namespace vx
