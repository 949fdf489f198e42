// Letter case of any Unicode text, by the platform's own case tables.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The text with every letter in lower case; UTF-8 in and out (an invalid sequence becomes '?').
// POSIX: towlower of the C.UTF-8 locale, whatever the process locale; Windows: LCMapStringEx
// with the invariant locale (as CharLowerW).
std::string toLowerUtf8(std::string_view utf8);

}  // namespace vx
