// The Wine prefixes of the wine tests: the one ctest gives a test program, and new ones copied
// from the Windows build's fresh prefix instead of created; the command that runs the Windows
// command line in one.
#pragma once

#include <string>
#include <vector>

namespace vx::wine {

inline const std::string kWine = "/usr/lib/wine/wine64";

// The prefix this test program runs Windows programs in: the one ctest names in WINEPREFIX (a
// copy of the Windows build's fresh prefix, its server started, used by this program alone);
// run by hand without it, the Windows build's own.
std::string testPrefix();

// Makes prefix anew as a copy of the Windows build's fresh prefix (owned by runAs when given);
// false when the build has none, and the prefix is left to Wine to create.
bool copyFreshPrefix(const std::string& prefix, const std::string& runAs = {});

// The Windows build's command line program.
std::string cliExe();

// Writes folder's odbcinst.ini, a private driver list for ODBCSYSINI: the host's FreeTDS under
// the name every Windows has, "SQL Server".
void writeSqlServerDriverList(const std::string& folder);

// Wine in prefix, with the driver list of odbcSysIni, TDS 7.4, the host locale when one is given
// (Wine takes the user's settings and the ANSI code page from it) and settings ("NAME=value");
// the Windows program and its arguments go after.
std::vector<std::string> wineCommand(const std::string& prefix, const std::string& odbcSysIni,
                                     const std::string& locale = {},
                                     const std::vector<std::string>& settings = {});

// wineCommand running cliExe().
std::vector<std::string> cliCommand(const std::string& prefix, const std::string& odbcSysIni,
                                    const std::string& locale = {},
                                    const std::vector<std::string>& settings = {});

// argv as one command line for /bin/sh, each word quoted.
std::string shellCommand(const std::vector<std::string>& argv);

}  // namespace vx::wine
