// Recognising "select * from <table>" without a SQL parser: a word-by-word match.
#include "platform/odbc/odbc_select_all.h"

#include <algorithm>

#include "platform/base/ascii_case.h"

namespace vx {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Bytes from 0x80 up count as letters, so a non-ASCII name passes without being decoded, whatever
// its character set.
bool isIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c == '@' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool isIdentifierPart(char c) {
  return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Consumes `word` (ASCII, any letter case) at `pos`.
bool consumeWord(std::string_view text, std::size_t& pos, std::string_view word) {
  // The subtraction cannot wrap, since pos never passes text.size(). On a mismatch pos stays put.
  // What follows the word is left to the caller to check.
  if (text.size() - pos < word.size() || compareIgnoreCase(text.substr(pos, word.size()), word))
    return false;
  pos += word.size();
  return true;
}

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return pos;
}

// One name part: plain identifier or [bracketed] with "]]" inside.
bool consumeNamePart(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return false;
  if (text[pos] == '[') {
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
      if (text[i] != ']') continue;
      // A doubled bracket is part of the name: in "[a]]b]" the scan jumps over "]]" and ends after
      // the last bracket.
      if (i + 1 < text.size() && text[i + 1] == ']') {
        ++i;
        continue;
      }
      if (i == pos + 1) return false;  // "[]"
      pos = i + 1;
      return true;
    }
    return false;
  }
  if (!isIdentifierStart(text[pos])) return false;
  while (pos < text.size() && isIdentifierPart(text[pos])) ++pos;
  return true;
}

}  // namespace

std::optional<std::string> selectAllTable(std::string_view text) {
  std::size_t pos = skipBlanks(text, 0);
  if (!consumeWord(text, pos, "select")) return std::nullopt;
  pos = skipBlanks(text, pos);
  if (pos >= text.size() || text[pos] != '*') return std::nullopt;
  pos = skipBlanks(text, pos + 1);
  if (!consumeWord(text, pos, "from")) return std::nullopt;
  const std::size_t afterFrom = pos;
  pos = skipBlanks(text, pos);
  // Without a blank only a bracket may follow: "from[t]" passes, while "fromt" is one word and is
  // rejected.
  if (pos == afterFrom && (pos >= text.size() || text[pos] != '[')) return std::nullopt;
  const std::size_t start = pos;
  for (;;) {
    if (!consumeNamePart(text, pos)) return std::nullopt;
    // A dot must be followed at once by another part, so "a.", "a..b" and "a. b" all give nothing.
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      continue;
    }
    break;
  }
  const std::size_t end = pos;
  // Only blanks may remain; an alias, a where clause or even a closing semicolon makes the whole
  // text no match.
  if (skipBlanks(text, pos) != text.size()) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

}  // namespace vx
