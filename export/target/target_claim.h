// Taking a target file for one run: no other run of ours writes it, and no other program has
// SQLite work under way on it.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/run_lock.h"

namespace vx {

// The Czech message when another program works on the existing file at path; empty when none
// does or there is no such file.
using InUseCheck = std::string (*)(const std::string& path);

class TargetClaim {
 public:
  // Takes the run lock of path and looks at the file when it exists; nothing is changed.
  // busyLabel starts the refusal when another run of ours writes it ("Do cílového souboru ");
  // inUse looks for other programs' work (null: none).
  TargetClaim(const std::string& path, std::string_view busyLabel, InUseCheck inUse);

  // The Czech message why the file must not be replaced now; empty when it may be.
  const std::string& refusal() const { return refusal_; }

  // The run lock, to tell why it could not be made (RunLock::State::Unavailable).
  const RunLock& lock() const { return lock_; }

  // True while this run holds the target's run lock: no other run of ours writes that target.
  bool holdsRunLock() const noexcept { return lock_.held(); }

  // Gives the run lock up (from any thread, more than once).
  void release() noexcept { lock_.release(); }

 private:
  RunLock lock_;
  std::string refusal_;
};

// The Czech message when another program has SQLite work under way on the existing file at path
// (a lock held, a journal beside it); empty when none does or there is no such file.
std::string sqliteUseMessage(const std::string& path);

}  // namespace vx
