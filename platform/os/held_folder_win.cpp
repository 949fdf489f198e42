// A held folder on Windows: a handle that shares reading and writing but not deletion, so the
// folder is neither moved nor removed while the run works in it.
#include <windows.h>

#include "platform/os/held_folder.h"
#include "platform/os/wide_name_win.h"

namespace vx::files {

HeldFolder::HeldFolder(const std::string& folder) : folder_(folder) {
  const HANDLE h =
      CreateFileW(wide(folder).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(h);
}

HeldFolder::~HeldFolder() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool HeldFolder::remove(const std::string& name, std::uint64_t& sizeLeft) noexcept {
  std::wstring path;
  try {
    path = wide(folder_ + "\\" + name);
  } catch (...) {
    return false;
  }
  if (DeleteFileW(path.c_str())) return true;
  const DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return true;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  sizeLeft = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)
                 ? (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
                 : 0;
  return false;
}

}  // namespace vx::files
