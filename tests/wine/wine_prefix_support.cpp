// The wine tests' prefixes (WINEPREFIX from ctest, copies made by tools/windows/wine-prefix) and
// the command line run in them.
#include "tests/wine/wine_prefix_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/cli_process.h"

namespace vx::wine {

// Finds or copies the Wine prefix a test works in and builds the argument lists that run Windows
// programs there. wineCommand gives everything up to Wine itself, cliCommand adds the command line
// program, and shellCommand turns such a list into one quoted line for a shell. An empty
// WINEPREFIX counts as unset.
std::string testPrefix() {
  const char* given = std::getenv("WINEPREFIX");
  return given && *given ? given : std::string(VX_WINDOWS_BUILD_DIR) + "/wine";
}

bool copyFreshPrefix(const std::string& prefix, const std::string& runAs) {
  const std::string fresh = std::string(VX_WINDOWS_BUILD_DIR) + "/wine-fresh";
  // A missing fresh prefix is no error and gives false; a copy that was tried and failed throws.
  if (!std::filesystem::exists(fresh + "/system.reg")) return false;
  // The target goes to the script as WINEPREFIX, the source as an argument. Each path is quoted,
  // since the whole line passes through a shell.
  std::string command = "WINEPREFIX=" + shellQuote(prefix) + " " +
                        shellQuote(std::string(VX_SOURCE_DIR) + "/tools/windows/wine-prefix") +
                        " copy " + shellQuote(fresh);
  if (!runAs.empty()) command += " " + shellQuote(runAs);
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("cannot copy the Wine prefix " + fresh + " to " + prefix);
  return true;
}

std::string cliExe() {
  return std::string(VX_WINDOWS_BUILD_DIR) + "/app/vortamex2sqlite-cli.exe";
}

void writeSqlServerDriverList(const std::string& folder) {
  // Replaces an odbcinst.ini already there; the temporary stream closes the file at the end of
  // this statement.
  std::ofstream(folder + "/odbcinst.ini")
      << "[SQL Server]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
}

std::vector<std::string> wineCommand(const std::string& prefix, const std::string& odbcSysIni,
                                     const std::string& locale,
                                     const std::vector<std::string>& settings) {
  // env takes words as assignments up to the first one without '=', which it runs. So each of the
  // settings needs its '=', and kWine must come after them all. A setting that repeats a name from
  // above wins, because env applies them in order.
  std::vector<std::string> argv = {"/usr/bin/env", "WINEDEBUG=-all", "WINEPREFIX=" + prefix,
                                   "ODBCSYSINI=" + odbcSysIni, "TDSVER=7.4"};
  if (!locale.empty()) argv.insert(argv.end(), {"LC_ALL=" + locale, "LANG=" + locale});
  argv.insert(argv.end(), settings.begin(), settings.end());
  argv.push_back(kWine);
  return argv;
}

std::vector<std::string> cliCommand(const std::string& prefix, const std::string& odbcSysIni,
                                    const std::string& locale,
                                    const std::vector<std::string>& settings) {
  std::vector<std::string> argv = wineCommand(prefix, odbcSysIni, locale, settings);
  argv.push_back(cliExe());
  return argv;
}

std::string shellCommand(const std::vector<std::string>& argv) {
  std::string line;
  // The blank goes before each word but the first; an empty argv gives an empty line.
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + shellQuote(word);
  return line;
}

}  // namespace vx::wine
