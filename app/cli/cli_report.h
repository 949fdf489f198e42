// The command line's report of the values the export altered: a CSV file for a spreadsheet,
// written into a private file beside its name and put in place right after the target.
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "export/changed_value.h"
#include "export/target/replaced_file.h"

namespace vx {

// UTF-8 with a byte-order mark, ';' between fields, CR LF after each line, a field quoted when it
// holds ';', ',', '"', a tab or a line break; the header line first, then one line per value. A
// value a spreadsheet would run as a formula gets a leading "'"; a password (users.heslo) is
// never written: both value columns say "(heslo skryto)".
class CliReport final : public ChangedValueSink {
 public:
  // The Czech message why --report cannot name the report (a folder, a device, a path ending in a
  // separator, a name too long for its private file, the target however spelled, the target's
  // lock or its SQLite journals, or one of the run's input files); empty when it can.
  static std::string usageProblem(const std::string& report, const std::string& output,
                                  const std::vector<std::string>& inputs);

  explicit CliReport(const std::string& path);
  ~CliReport() override;  // discards the private file unless kept
  CliReport(const CliReport&) = delete;
  CliReport& operator=(const CliReport&) = delete;

  const std::string& path() const { return file_.path(); }
  // The report's file for its claim, its leftovers and keep() (once finishWriting() closed the
  // private file); discarded through discard() alone, which closes it first.
  ReplacedFile& file() { return file_; }

  // Creates the private file beside path and writes the header line. Throws files::FileError.
  void create();

  // Writes the value's line. A failed write is remembered for finishWriting.
  void changedValue(const ChangedValue& value) override;

  // Closes the private file: empty when every line reached it, else the system's reason.
  std::string finishWriting();

  // The Czech words, to follow "the target is complete, but", when the report's name now stands
  // for target itself (checked right before keep(), after target was replaced); empty when not.
  std::string namesTarget(const std::string& target) const;

  // Closes and removes the private file. May run on the stop thread; runs once.
  void discard() noexcept;

 private:
  void noteFailure();

  ReplacedFile file_;
  std::ofstream out_;
  std::string line_;
  std::string failure_;
  std::mutex mutex_;  // discard() may come from the stop thread
  bool discarded_ = false;
};

}  // namespace vx
