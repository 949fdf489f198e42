// The command line's target file: checked as given, then written as a ReplacedFile, so a run
// that does not finish leaves it as it was.
#pragma once

#include <string>
#include <vector>

#include "export/target/replaced_file.h"

namespace vx {

// The Czech message why --output cannot name a target (a folder, a device, a path ending in a
// separator, a full path too long for SQLite, one of the run's own input files); empty when it
// can.
std::string targetUsageProblem(const std::string& output, const std::vector<std::string>& inputs);

// The line that tells the operator what became of the target when the run did not complete.
std::string targetUnchangedLine(const ReplacedFile& target);

}  // namespace vx
