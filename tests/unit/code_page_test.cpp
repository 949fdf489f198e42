// Conversion between Unicode and the Windows ANSI code pages, both ways.
#include "platform/locale/code_page.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"

namespace vx {
namespace {

constexpr int kSingleByte[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

TEST(CodePage, SupportedCodePages) {
  for (int cp : kSingleByte) EXPECT_TRUE(isSupportedCodePage(cp)) << cp;
  for (int cp : {932, 936, 949, 950, 65001}) EXPECT_TRUE(isSupportedCodePage(cp)) << cp;
  EXPECT_FALSE(isSupportedCodePage(12345));
  EXPECT_FALSE(isSupportedCodePage(0));
}

// Every byte of a single-byte code page comes back as itself: nothing read from the server is
// lost on the way to the target file and back.
TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int cp : kSingleByte) {
    EXPECT_EQ(utf16ToAnsi(ansiToUtf16(all, cp), cp), all) << cp;
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(all, cp), cp), all) << cp;
  }
}

TEST(CodePage, AnsiToUnicode) {
  const struct {
    int codePage;
    const char* ansi;
    const char16_t* utf16;
  } cases[] = {
      {1250, "P\xF8\xEDli\x9A \x9Elu\x9Do\x75\xE8k\xFD k\xF9\xF2", u"Příliš žluťoučký kůň"},
      {1250, "\x80\x8A\x8E\xB3", u"€ŠŽł"},
      {1252, "\x80\x9C\xE9\xFF", u"€œéÿ"},
      {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined in 1252
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
      {1253, "\xE1\xE2\xE3", u"αβγ"},
      {1257, "\xE0\xE8", u"ąč"},
      {874, "\xA1", u"ก"},
      {932, "\x93\xFA\x96\x7B", u"日本"},
      {936, "\xD6\xD0\xCE\xC4", u"中文"},
      {949, "\xC7\xD1\xB1\xB9", u"한국"},
      {950, "\xA4\xA4\xA4\xE5", u"中文"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ansiToUtf16(c.ansi, c.codePage), c.utf16) << c.codePage << " " << c.ansi;
  }
  EXPECT_EQ(ansiToUtf8("\xE8\xE1st", 1250), "část");
  EXPECT_EQ(ansiToUtf8("plain", 1250), "plain");
}

TEST(CodePage, UnicodeToAnsi) {
  const struct {
    int codePage;
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {1250, "Příliš žluťoučký kůň", "P\xF8\xEDli\x9A \x9Elu\x9Do\x75\xE8k\xFD k\xF9\xF2"},
      {1252, "ł ť ě 中 €", "l t e ? \x80"},  // best fits, the default '?', the euro sign
      {1250, "€ ł ť ě 中", "\x80 \xB3 \x9D \xEC ?"},
      {1251, "Привет, ł", "\xCF\xF0\xE8\xE2\xE5\xF2, l"},
      {932, "日本 abc", "\x93\xFA\x96\x7B abc"},
      {936, "中文", "\xD6\xD0\xCE\xC4"},
      {949, "한국", "\xC7\xD1\xB1\xB9"},
      {950, "中文", "\xA4\xA4\xA4\xE5"},
      {932,
       "a\xFF"
       "日",
       "a?\x93\xFA"},  // invalid UTF-8 on the iconv path too
      {65001, "žluť\xFF", "žluť?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToAnsi(c.utf8, c.codePage), c.ansi) << c.codePage << " " << c.utf8;
    if (c.codePage != 932 && c.codePage != 65001) {
      EXPECT_EQ(utf16ToAnsi(ansiToUtf16(c.ansi, c.codePage), c.codePage), c.ansi);
    }
  }
}

// 65001 makes plain, checked UTF-8 the "ANSI" text: the ODBC layer converts through it.
TEST(CodePage, Utf8CodePage) {
  EXPECT_EQ(ansiToUtf16("žluť \xF0\x9F\x98\x80", 65001), u"žluť \U0001F600");
  EXPECT_EQ(utf16ToAnsi(u"žluť \U0001F600", 65001), "žluť \xF0\x9F\x98\x80");
  EXPECT_EQ(utf16ToAnsi(std::u16string(u"a") + char16_t(0xDBFF), 65001), "a?");
  EXPECT_EQ(ansiToUtf16("a\xC3", 65001), u"a?");
  EXPECT_EQ(ansiToUtf8("\xE8\xE1st", 65001), "??st");
}

TEST(CodePage, BestFitDoesNotDependOnTheProcessLocale) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(utf16ToAnsi(u"ł", 1252), "l");
  EXPECT_EQ(utf8ToAnsi("ť", 1252), "t");
}

TEST(CodePage, UnsupportedCodePage) {
  EXPECT_THROW(utf8ToAnsi("ž", 12345), EConvertError);
  EXPECT_THROW(ansiToUtf8("\xE8", 12345), EConvertError);
  EXPECT_EQ(utf8ToAnsi("plain", 12345), "plain");
}

TEST(CodePage, ThreadsConvertAtTheSameTime) {
  const std::u16string text = u"Příliš žluťoučký kůň úpěl ďábelské ódy, ł 中 日本";
  const std::string expected1250 = utf16ToAnsi(text, 1250);
  const std::string expected932 = utf16ToAnsi(text, 932);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < 500; ++i) {
        if (utf16ToAnsi(text, 1250) != expected1250) ++failures[k];
        if (utf16ToAnsi(text, 932) != expected932) ++failures[k];
        if (utf8ToAnsi("ł", 1257 - k) == "") ++failures[k];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// A conversion that replaced a character because the code page lacks it counts once, however
// many it replaced; an exact one does not count. Both directions of text from the server alike.
TEST(CodePage, ConversionsThatReplaceCharactersAreCounted) {
  const struct {
    int codePage;
    const char16_t* text;
    bool replaced;
    bool validUnicode = true;  // also given as UTF-8
  } cases[] = {
      {1250, u"plain ASCII", false},
      {1250, u"kůň Příliš žluťoučký", false},
      {1252, u"Straße à 1€", false},
      {1252, u"kůň", true},               // best fit: kun
      {1252, u"řeřicha ř ř", true},       // several in one text: one conversion
      {1250, u"中", true},                // default character
      {1250, u"a\U0001F600b", true},      // beyond the BMP
      {1250, u"ABC\xD800", true, false},  // a lone surrogate
      {932, u"日本", false},
      {932, u"ř", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    const std::u16string text = c.text;
    const std::uint64_t before = lossyConversionsOnThisThread();
    std::string out;
    appendUtf16ToAnsi(out, text, c.codePage);
    EXPECT_EQ(lossyConversionsOnThisThread() - before, c.replaced ? 1u : 0u);
    if (c.validUnicode) {
      const std::string utf8 = utf16ToAnsi(text, 65001);
      const std::uint64_t again = lossyConversionsOnThisThread();
      utf8ToAnsi(utf8, c.codePage);
      EXPECT_EQ(lossyConversionsOnThisThread() - again, c.replaced ? 1u : 0u);
    }
  }
  // The count is the thread's own.
  const std::uint64_t mine = lossyConversionsOnThisThread();
  std::thread([] { utf16ToAnsi(u"中", 1250); }).join();
  EXPECT_EQ(lossyConversionsOnThisThread(), mine);
}

}  // namespace
}  // namespace vx
