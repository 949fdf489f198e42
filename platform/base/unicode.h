// UTF-8 and UTF-16 encoding and decoding shared by the code-page converters of both platforms.
#pragma once

#include <string>
#include <string_view>

namespace vx::unicode {

// What decodeUtf8 gives for a sequence that is not valid UTF-8.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

void appendUtf8(std::string& out, char32_t c);
void appendUtf16(std::u16string& out, char32_t c);

// Decodes one code point at s[i] (not ASCII) and advances i. An invalid sequence gives kInvalid
// and advances past its longest valid-looking prefix (at least one byte).
char32_t decodeUtf8(std::string_view s, std::size_t& i);

bool isAscii(std::string_view s);
bool isAscii(std::u16string_view s);

// Copies valid UTF-8; each invalid sequence becomes '?'.
void appendCheckedUtf8(std::string& out, std::string_view utf8);

// UTF-16 to valid UTF-8, lone surrogates as '?'.
void appendUtf16AsUtf8(std::string& out, std::u16string_view utf16);

// UTF-8 to UTF-16; each invalid sequence becomes '?'.
void appendUtf8AsUtf16(std::u16string& out, std::string_view utf8);

}  // namespace vx::unicode
