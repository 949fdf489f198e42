// The machine's memory on Windows: GlobalMemoryStatusEx.
#include <windows.h>

#include "platform/os/system_memory.h"

namespace vx {

std::uint64_t physicalMemoryBytes() noexcept {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace vx
