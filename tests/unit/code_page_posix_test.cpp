// The POSIX converters: iconv names, and where they go beyond what Windows does.
#include "platform/locale/code_page.h"
#include "platform/locale/code_page_iconv.h"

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

TEST(CodePagePosix, BeyondTheWindowsTables) {
  // A lead byte with nothing after it: '?' (Windows gives its own default character).
  EXPECT_EQ(ansiToUtf16("a\x93", 932), u"a?");
  // Vietnamese letters 1258 lacks precomposed are written as letter and combining mark.
  EXPECT_EQ(ansiToUtf16(utf16ToAnsi(u"ế", 1258), 1258), u"\u00EA\u0301");
}

}  // namespace
}  // namespace vx
