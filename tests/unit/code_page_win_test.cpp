// The system's own conversion to the ANSI code page: best fit and the default character.
#include <gtest/gtest.h>

#include "platform/locale/code_page.h"

namespace vx {
namespace {

TEST(CodePageWindows, SystemBestFitAndDefaultCharacter) {
  const std::u16string text = u"Černá dílna – „x“ 中";
  EXPECT_EQ(utf16ToAnsi(text, 1250),
            "\xC8"
            "ern\xE1 d\xEDlna \x96 \x84x\x93 ?");
  EXPECT_EQ(utf16ToAnsi(text, 1252), "Cern\xE1 d\xEDlna \x96 \x84x\x93 ?");
  EXPECT_EQ(ansiToUtf16("\xC8"
                        "ern\xE1",
                        1250),
            u"Černá");
}

}  // namespace
}  // namespace vx
