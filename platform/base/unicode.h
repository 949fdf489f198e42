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

// Copies valid UTF-8; each invalid sequence becomes '?'. True when one did.
bool appendCheckedUtf8(std::string& out, std::string_view utf8);

// UTF-16 to valid UTF-8, lone surrogates as '?'. True when one was there.
bool appendUtf16AsUtf8(std::string& out, std::u16string_view utf16);

// UTF-8 to UTF-16; each invalid sequence becomes '?'. True when one did.
bool appendUtf8AsUtf16(std::u16string& out, std::string_view utf8);

// The strict forms, for text that must come through whole (a file's bytes): nothing replaced.

// True when every sequence is valid UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool isValidUtf8(std::string_view s);

// UTF-16LE bytes to UTF-8 (a last odd byte is left out); false when a surrogate is unpaired (out
// then holds the text with '?' for it).
bool appendUtf16LeAsUtf8(std::string& out, std::string_view bytes);

// UTF-8 to UTF-16LE bytes; false, with out unchanged, when a sequence is invalid.
bool appendUtf8AsUtf16Le(std::string& out, std::string_view utf8);

}  // namespace vx::unicode
