// Who may use the files that replace the shop's own: created for their owner alone, they take
// the access of the file they replace at the rename, never more than that file had.
#pragma once

#include <string>

namespace vx::file_access {

// Creates a new empty file of that name that only its owner may read and write (mode 0600 on
// POSIX; on Windows a protected access list granting the current user alone): false when
// something of that name exists already. Throws files::FileError with the system's reason for
// any other failure.
bool createOwnerOnlyFile(const std::string& path);

// True when path names a file its owner made read-only: no write permission for the file's
// owner on POSIX (as chmod u-w), the read-only attribute on Windows. A missing name, a folder
// or a name that cannot be examined is not read-only here.
bool isReadOnly(const std::string& path);

// What the file that replaces another could take of that file's access.
enum class Taken {
  All,        // everything, or the access a new file gets when nothing is replaced
  OwnerOnly,  // the owner, group or access list could not be set: only the owner may use it
};

// Gives the owner-only file `replacement` the access of `replaced` before it is renamed over
// it. POSIX: the mode bits (the permissions alone, 0777) of the file itself, never through a
// link of its name, and, where the process may set them, the owner and group; when
// either cannot be set, the owner's bits alone (a file system without Unix modes keeps its
// own). Windows: the access list, its inherited entries inherited again when the folder gives
// the same ones (else the old entries as the file's own), and the hidden and system attributes;
// an access list that cannot be read leaves the file for its owner alone. When `replaced` does
// not exist, `replacement` gets what a new file gets (the umask; the folder's inherited access
// list). Throws files::FileError with the system's reason when `replacement` cannot be changed.
Taken takeAccessOf(const std::string& replaced, const std::string& replacement);

}  // namespace vx::file_access
