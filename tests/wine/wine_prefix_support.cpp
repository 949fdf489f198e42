// The wine tests' prefixes: WINEPREFIX from ctest, copies made by tools/windows/wine-prefix.
#include "tests/wine/wine_prefix_support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/cli_process.h"

namespace vx::wine {

std::string testPrefix() {
  const char* given = std::getenv("WINEPREFIX");
  return given && *given ? given : std::string(VX_WINDOWS_BUILD_DIR) + "/wine";
}

bool copyFreshPrefix(const std::string& prefix, const std::string& runAs) {
  const std::string fresh = std::string(VX_WINDOWS_BUILD_DIR) + "/wine-fresh";
  if (!std::filesystem::exists(fresh + "/system.reg")) return false;
  std::string command = "WINEPREFIX=" + shellQuote(prefix) + " " +
                        shellQuote(std::string(VX_SOURCE_DIR) + "/tools/windows/wine-prefix") +
                        " copy " + shellQuote(fresh);
  if (!runAs.empty()) command += " " + shellQuote(runAs);
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("cannot copy the Wine prefix " + fresh + " to " + prefix);
  return true;
}

}  // namespace vx::wine
