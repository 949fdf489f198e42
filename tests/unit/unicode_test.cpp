// The strict UTF-8 and UTF-16LE conversions: what a file's text may hold, refused where invalid.
#include "platform/base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(Unicode, ValidUtf8IsStrict) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ascii", true},
      {"Žluťoučký kůň", true},
      {"\xE2\x82\xAC", true},           // U+20AC
      {"\xF0\x9F\x98\x80", true},       // U+1F600
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
      {"\xEF\xBF\xBF", true},           // U+FFFF
      {"\xC0\xAF", false},              // overlong '/'
      {"\xC1\xBF", false},              // overlong
      {"\xE0\x80\xAF", false},          // overlong
      {"\xF0\x8F\xBF\xBF", false},      // overlong U+FFFF
      {"\xED\xA0\x80", false},          // U+D800, a surrogate
      {"\xED\xBF\xBF", false},          // U+DFFF
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},  // five bytes
      {"\x80", false},                  // a lone continuation byte
      {"a\xC3", false},                 // cut short
      {"\xE2\x82", false},
      {"\xC3(", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(unicode::isValidUtf8(text), valid) << text;
    std::string bytes;
    EXPECT_EQ(unicode::appendUtf8AsUtf16Le(bytes, text), valid) << text;
  }
}

TEST(Unicode, Utf8ToUtf16LeBytesAndBack) {
  const std::string text = "a\xC5\xBE\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ž € U+1F600
  std::string bytes = "\xFF\xFE";
  ASSERT_TRUE(unicode::appendUtf8AsUtf16Le(bytes, text));
  EXPECT_EQ(bytes, std::string("\xFF\xFE"
                               "a\0\x7E\x01\xAC\x20\x3D\xD8\x00\xDE",
                               12));
  std::string back = "x";
  ASSERT_TRUE(unicode::appendUtf16LeAsUtf8(back, bytes.substr(2)));
  EXPECT_EQ(back, "x" + text);
}

TEST(Unicode, Utf16LeRefusesUnpairedSurrogates) {
  const std::pair<std::string, bool> cases[] = {
      {std::string("\x3D\xD8\x00\xDE", 4), true},  // a pair
      {std::string("a\0\x3D\xD8", 4), false},      // a high one last
      {std::string("\x3D\xD8"
                   "a\0",
                   4),
       false},                                      // a high one before a letter
      {std::string("\x00\xDE", 2), false},          // a low one alone
      {std::string("\x3D\xD8\x3D\xD8", 4), false},  // two high ones
      {std::string("a\0b", 3), true},               // the odd last byte is left out
  };
  for (const auto& [bytes, valid] : cases) {
    std::string out;
    EXPECT_EQ(unicode::appendUtf16LeAsUtf8(out, bytes), valid) << out;
  }
  std::string odd;
  unicode::appendUtf16LeAsUtf8(odd, std::string("a\0b", 3));
  EXPECT_EQ(odd, "a");
}

}  // namespace
}  // namespace vx
