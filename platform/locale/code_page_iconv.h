// The iconv names of Windows code pages, for the POSIX converters.
#pragma once

#include <string>

namespace vx {

// The iconv name of a Windows code page ("WINDOWS-1250", "CP932", ...); "UTF-8" for 65001.
// Code pages without a fixed entry are tried as "CP<n>".
std::string iconvNameForCodePage(int codePage);

}  // namespace vx
