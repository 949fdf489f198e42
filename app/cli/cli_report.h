// The command line's report of the values the export altered: a CSV file for a spreadsheet,
// written into a private file beside its name and put in place right after the target.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/changed_value.h"
#include "platform/os/run_lock.h"

namespace vx {

// UTF-8 with a byte-order mark, ';' between fields, CR LF after each line, a field quoted when it
// holds ';', '"', a tab or a line break; the header line first, then one line per value. A value
// a spreadsheet would run as a formula gets a leading "'".
class CliReport final : public ChangedValueSink {
 public:
  // The Czech message why --report cannot name the report (a folder, a device, a path ending in a
  // separator, a name too long for its private file, the target however spelled, the target's
  // lock or one of the run's input files); empty when it can.
  static std::string usageProblem(const std::string& report, const std::string& output,
                                  const std::vector<std::string>& inputs);

  explicit CliReport(const std::string& path);
  ~CliReport() override;  // discards the private file unless committed
  CliReport(const CliReport&) = delete;
  CliReport& operator=(const CliReport&) = delete;

  const std::string& path() const { return path_; }

  // Takes the report's run lock; the Czech message when another run writes that report.
  std::string claim();
  // After claim(): the Czech message when the report's run lock could not be made.
  std::string lockProblem() const;

  // Removes the private files that killed runs left beside the report, when this run holds its
  // lock; the Czech lines that say what was removed. Nothing when there was nothing to remove.
  std::vector<std::string> removeLeftovers();

  // The Czech message when the report's file is read-only (the run leaves it alone); empty when
  // it is not.
  std::string readOnlyRefusal() const;

  // Creates the private file beside path and writes the header line. Throws files::FileError.
  void create();

  // Writes the value's line. A failed write is remembered for finishWriting.
  void changedValue(const ChangedValue& value) override;

  // Closes the private file: empty when every line reached it, else the system's reason.
  std::string finishWriting();

  // Gives the private file the access of the file at path and renames it over path. Throws
  // files::FileError; the private file stays then.
  void commit();

  // The Czech words, to follow "the target is complete, but", when the report's name now stands
  // for target itself (checked right before commit, after target was replaced); empty when not.
  std::string namesTarget(const std::string& target) const;

  // After commit(): the Czech warning line when the report could keep only its owner's access;
  // empty when it kept all.
  const std::string& accessWarning() const { return accessWarning_; }

  // Removes the private file. May run on the stop thread; runs once.
  void discard() noexcept;

 private:
  void noteFailure();

  std::string path_;
  std::unique_ptr<RunLock> lock_;
  std::string workFile_;
  std::ofstream out_;
  std::string line_;
  std::string failure_;
  std::string accessWarning_;
  std::mutex mutex_;  // discard() may come from the stop thread
  bool committed_ = false;
  bool discarded_ = false;
};

}  // namespace vx
