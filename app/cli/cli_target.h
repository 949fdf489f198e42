// The command line's target file: checked as given, written as a private file beside it and put
// in its place only when the export is complete, so a run that does not finish leaves it as it was.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/target/target_claim.h"

namespace vx {

// The Czech message why path cannot name a file the run writes (a folder, a device, a path
// ending in a separator, a name whose private file's name would pass the system's limit),
// starting with label (e.g. "Cílový soubor X"); empty when it can.
std::string outputNameProblem(const std::string& label, const std::string& path);

// The Czech message when the run lock of a file the run writes cannot be made (run unlocked, it
// could meet another run); empty when the lock is held or held by another.
std::string runLockProblem(const std::string& label, const RunLock& lock);

// The Czech message, starting with label, when path names a file its owner made read-only: the
// run leaves it alone. Empty when it does not.
std::string readOnlyProblem(const std::string& label, const std::string& path);

// The Czech warning line when the file that replaced path could keep only its owner's access.
std::string ownerOnlyWarning(const std::string& path);

class CliTarget {
 public:
  // The Czech message why --output cannot name a target (a folder, a device, a path ending in a
  // separator, one of the run's own input files); empty when it can.
  static std::string usageProblem(const std::string& output,
                                  const std::vector<std::string>& inputs);

  // output exactly as given: no extension is added, nothing is trimmed.
  explicit CliTarget(const std::string& output);
  ~CliTarget();  // discards the private file unless committed
  CliTarget(const CliTarget&) = delete;
  CliTarget& operator=(const CliTarget&) = delete;

  const std::string& path() const { return path_; }

  // Takes the target for this run; the Czech message when another run or program works on it
  // or it is read-only.
  std::string claim();
  // After claim(): the Czech message when the target's run lock could not be made.
  std::string lockProblem() const;

  // Removes the private files that killed runs left beside the target, when this run holds the
  // target's run lock (after claim(), before createWorkFile()); gives the Czech lines that say
  // what was removed and what could not be. Nothing when there was nothing to remove.
  std::vector<std::string> removeLeftovers();

  // Creates the private file in the target's folder. Throws files::FileError.
  const std::string& createWorkFile();
  const std::string& workFile() const { return workFile_; }

  // Checks again that no other program works on the target and that it is not read-only,
  // flushes the private file to the disk, gives it the target's access, renames it over the
  // target and flushes the folder. Gives the Czech message when the check fails (nothing changed
  // then); throws files::FileError when the flush, the access or the rename fails (the target
  // unchanged then).
  std::string commit();

  // After commit(): the Czech warning line when the target could keep only its owner's access;
  // empty when it kept all.
  const std::string& accessWarning() const { return accessWarning_; }

  // Removes the private file with its journals and gives the claim up. May run on the stop
  // thread while the main thread waits on the server; runs once.
  void discard() noexcept;

  // The line that tells the operator what became of the target when the run did not complete.
  std::string unchangedLine() const;

 private:
  std::string path_;
  bool existed_ = false;
  std::string workFile_;
  std::string accessWarning_;
  std::unique_ptr<TargetClaim> claim_;
  std::mutex mutex_;  // discard() may come from the stop thread
  bool committed_ = false;
  bool discarded_ = false;
};

}  // namespace vx
