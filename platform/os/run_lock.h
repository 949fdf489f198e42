// One run of this program at a time per target file: a lock file beside the target.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vx {

class RunLock {
 public:
  enum class State {
    Held,           // this run holds it until release
    HeldByAnother,  // another run (of any of our programs) writes that target
    Unavailable,    // no lock file can be made there (a folder without write permission, a
                    // name too long)
  };

  // Tries once, without waiting, to hold the lock of targetPath ("<target>.vxlock"). The lock
  // goes with the process, however it ends; the file is removed on release (on POSIX it may stay
  // behind a killed run, unlocked and harmless).
  explicit RunLock(const std::string& targetPath);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  State state() const { return state_; }
  // True from a successful take until release.
  bool held() const noexcept { return handle_.load() != -1; }
  const std::string& path() const { return path_; }
  // The system's reason when the state is Unavailable.
  const std::string& reason() const { return reason_; }
  // Whether that reason is a folder the user may not write to.
  bool accessDenied() const { return accessDenied_; }

  // Gives the lock up; safe to call from any thread and more than once.
  void release() noexcept;

 private:
  std::string path_;
  std::string reason_;
  bool accessDenied_ = false;
  State state_ = State::Unavailable;
  std::atomic<std::intptr_t> handle_{-1};  // a descriptor on POSIX, a HANDLE on Windows
  // POSIX: the lock's folder, so the lock file goes from there even when the folder was moved.
  int folder_ = -1;
  std::string name_;  // the lock file's name in folder_
};

}  // namespace vx
