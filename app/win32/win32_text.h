// UTF-8 and the wide strings of Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace vx::win32 {

std::wstring wide(std::string_view utf8);
std::wstring wide(const std::u16string& utf16);
std::string utf8(std::wstring_view wide);
std::u16string utf16(std::wstring_view wide);

}  // namespace vx::win32
