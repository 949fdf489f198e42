// Counting and cutting texts into statements.
#include "export/fce_import_so.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Pocetznaku, IgnoresTheLastCharacter) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0}, {";", 0}, {"a;", 0}, {";a", 1}, {"a;b;", 1}, {"a;b;c", 2}, {";;", 1}, {"abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pocetznaku(c.text, ';'), c.expected) << c.text;
}

TEST(Rozdelretezec, CutsIntoFixedSlots) {
  struct Case {
    const char* text;
    Tparsedstring expected;
  } cases[] = {
      // No counted separator: the whole text, untrimmed, separator included.
      {"", {""}},
      {"  create table a(x) ;", {"  create table a(x) ;"}},
      {"select 1", {"select 1"}},
      // A text that ends with the separator: one slot per statement, none empty.
      {"a;b;", {"a", "b"}},
      {"  a ;   b;", {"a ", "b"}},
      // A last statement without its ';'.
      {"a;b", {"a", "b"}},
      // Blanks after the last ';' leave the last slot empty.
      {"a;b; ", {"a", "b", ""}},
      {"a;b;\t\t", {"a", "b", ""}},
      // Nothing or only blanks between two separators: an empty slot.
      {"a;;b;", {"a", "", "b"}},
      {"a; \t ;b;", {"a", "", "b"}},
      // Blanks after ';' never reach the next statement.
      {"a;      b;", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rozdelretezec(';', c.text), c.expected) << c.text;
}

TEST(Rozdelretezec, NeverWritesPastItsSlots) {
  // Separators that trimming removes (a blank as separator) can only give fewer cuts.
  EXPECT_EQ(rozdelretezec(' ', " a b "), (Tparsedstring{"a", "b", ""}));
  EXPECT_EQ(rozdelretezec(';', ";;;;"), (Tparsedstring{"", "", "", ""}));
}

}  // namespace
}  // namespace vx
