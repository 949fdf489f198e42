// The run lock on Windows: a lock file opened without sharing, deleted when its handle closes.
#include <windows.h>

#include "platform/os/files.h"
#include "platform/os/run_lock.h"
#include "platform/os/wide_name_win.h"

namespace vx {

RunLock::RunLock(const std::string& targetPath) : path_(targetPath + ".vxlock") {
  const std::wstring name = wide(path_);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    handle_ = reinterpret_cast<std::intptr_t>(h);
    state_ = State::Held;
    return;
  }
  const DWORD err = GetLastError();
  // A holder's file refuses sharing, or is already marked for deletion (access denied); a
  // folder without write permission also denies access, but then there is no such file.
  // A folder of that name denies access too, and is no holder.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  const bool folder = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  state_ = err == ERROR_SHARING_VIOLATION || (err == ERROR_ACCESS_DENIED && exists && !folder)
               ? State::HeldByAnother
               : State::Unavailable;
  if (state_ == State::Unavailable) {
    reason_ = files::systemMessage(static_cast<int>(err));
    accessDenied_ = !folder && (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT);
  }
}

RunLock::~RunLock() {
  release();
}

void RunLock::release() noexcept {
  const std::intptr_t h = handle_.exchange(-1);
  if (h == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(h));
}

}  // namespace vx
