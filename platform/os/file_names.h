// What two file names stand for, and whether a name the program derives from one fits the
// system's limits: the checks before a run writes anything.
#pragma once

#include <cstddef>
#include <string>

namespace vx::files {

// True when writing a and writing b would write one file, whether or not either exists yet:
// a link at the end followed (POSIX), their folders resolved (symbolic links, ".."; on
// Windows also short names, junctions and
// letter case) and their names compared as the system matches names (on Windows without letter
// case, trailing dots and blanks dropped). A name whose folder cannot be resolved is compared as
// written, made absolute.
bool sameDestination(const std::string& a, const std::string& b);

// True when both names exist and are one file: the same device and inode, on Windows the same
// volume and file ID. False when either is missing or cannot be examined.
bool sameExistingFile(const std::string& a, const std::string& b);

// Whether a name extra characters longer than path's own (in the same folder) stays within the
// system's limit on names: on POSIX the bytes of one name as the folder's file system counts
// them, on Windows the characters of the whole path (the program has no long-path opt-in).
struct NameLimit {
  bool fits = true;
  std::string limitText;  // the limit as the operator is told it, in Czech
};
NameLimit nameLimit(const std::string& path, std::size_t extra);

}  // namespace vx::files
