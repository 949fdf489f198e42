// The Wine prefixes of the wine tests: the one ctest gives a test program, and new ones copied
// from the Windows build's fresh prefix instead of created.
#pragma once

#include <string>

namespace vx::wine {

// The prefix this test program runs Windows programs in: the one ctest names in WINEPREFIX (a
// copy of the Windows build's fresh prefix, its server started, used by this program alone);
// run by hand without it, the Windows build's own.
std::string testPrefix();

// Makes prefix anew as a copy of the Windows build's fresh prefix (owned by runAs when given);
// false when the build has none, and the prefix is left to Wine to create.
bool copyFreshPrefix(const std::string& prefix, const std::string& runAs = {});

}  // namespace vx::wine
