// Conversion between Unicode and the workstation's Windows ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// True when the code page can be converted to and from here.
bool isSupportedCodePage(int codePage);

// Unicode to the code page. A character the code page lacks becomes its best fit (on POSIX as the
// C.UTF-8 transliteration gives it: ł → l in 1252; on Windows the system's best fit) or '?'.
// Invalid UTF-8 (each byte of a bad sequence, as far as it looked valid) and lone surrogates become
// '?'. 65001 gives checked UTF-8. Throws EConvertError for an unsupported code page (plain ASCII
// passes through unchecked).
void appendUtf8ToAnsi(std::string& out, std::string_view utf8, int codePage);
void appendUtf16ToAnsi(std::string& out, std::u16string_view utf16, int codePage);
std::string utf8ToAnsi(std::string_view utf8, int codePage);
std::string utf16ToAnsi(std::u16string_view utf16, int codePage);

// How many conversions to the code page on this thread so far replaced some character because
// the code page lacks it (a best fit, the default character or '?'); each converted text counts
// once. Compared before and after converting one value, it tells whether the value changed.
std::uint64_t lossyConversionsOnThisThread() noexcept;

// The code page to Unicode, exact for every byte the code page defines. On POSIX, in the
// single-byte code pages an undefined byte 0x80-0x9F becomes the control character of the same
// number (as Windows does: 0x81 → U+0081 in 1252), one from 0xA0 up the private-use U+F700 + byte;
// in the double-byte ones an invalid sequence becomes '?'; Windows maps undefined bytes its own
// way. Plain ASCII passes through unchecked. Throws EConvertError for an unsupported code page.
void appendAnsiToUtf8(std::string& out, std::string_view ansi, int codePage);
void appendAnsiToUtf16(std::u16string& out, std::string_view ansi, int codePage);
std::string ansiToUtf8(std::string_view ansi, int codePage);
std::u16string ansiToUtf16(std::string_view ansi, int codePage);

}  // namespace vx
