// Files as the program sees them: UTF-8 paths on both platforms, the executable's folder,
// whole-file reads with the right sharing, and replacing a file in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx::files {

// Why a file could not be opened or read, in the classes the callers report.
enum class Failure { NotFound, InvalidName, TooManyOpen, AccessDenied, Other };

// Where it failed: opening (or creating) the file, or reading or writing it once open.
enum class Stage { Open, Transfer };

// what() is the system's reason in UTF-8 ("No such file or directory").
class FileError : public std::runtime_error {
 public:
  FileError(Failure failure, Stage stage, int systemCode, const std::string& reason)
      : std::runtime_error(reason), failure_(failure), stage_(stage), systemCode_(systemCode) {}
  Failure failure() const noexcept { return failure_; }
  Stage stage() const noexcept { return stage_; }
  // errno on POSIX, GetLastError() on Windows.
  int systemCode() const noexcept { return systemCode_; }

 private:
  Failure failure_;
  Stage stage_;
  int systemCode_;
};

// The system's text for an error code (errno on POSIX, GetLastError() on Windows), in UTF-8.
std::string systemMessage(int systemCode);

// A UTF-8 path as a filesystem path and back; on Windows the wide name, so Czech letters in
// folders survive whatever the ANSI code page.
std::filesystem::path toPath(std::string_view utf8);
std::string fromPath(const std::filesystem::path& path);

// The folder of the running program's file, ending in its separator; "./" when the system
// does not say.
std::string executableDir();

// How others may use a file while it is read.
enum class Sharing {
  Any,       // no restriction
  ReadOnly,  // others may read it meanwhile, not write it (share modes; an advisory lock on POSIX)
};

// Reads a whole regular file. A folder, a device or a FIFO is refused without blocking.
// Throws FileError with the system's reason.
std::string readFile(const std::string& path, Sharing sharing);

// Writes bytes to a temporary file in the same folder and renames it over path, so the target
// is never seen half-written and is unchanged on failure. ownerOnly gives the file mode 0600 on
// POSIX from its creation on. Throws FileError with the system's reason.
void replaceFile(const std::string& path, std::string_view bytes, bool ownerOnly);

// As replaceFile, but never over an existing file: the bytes take the name only when nothing
// of that name exists, and false is returned (nothing written, nothing left behind) when
// something does. Throws FileError with the system's reason (a folder the user may not write
// to); nothing is left behind then either.
bool writeNewFile(const std::string& path, std::string_view bytes, bool ownerOnly);

// True when something of that name exists; errors count as absent.
bool exists(const std::string& path);

// What a name stands for. Other: a device (on Windows also "NUL", "CON", "COM1"..., in any
// folder and with any extension, "CON.db"), a FIFO, a socket.
// A name that cannot be examined counts as Missing: whoever creates it meets the reason.
enum class Kind { Missing, Regular, Directory, Other };
Kind kindOf(const std::string& path);

// Which file a name stands for, so that two looks tell whether another one stands there now:
// the device and inode on POSIX, the volume serial and file ID on Windows.
struct Identity {
  enum class Kind { Missing, Regular, Link, Directory, Other };
  Kind kind = Kind::Missing;
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const Identity&) const = default;
};

// Whether a link at the end of the name is looked at itself or at what it names.
enum class Links { Kept, Followed };

// The identity of what the name stands for; a name that cannot be examined counts as Missing.
Identity identityOf(const std::string& path, Links links);

// True when the path ends in a separator of the platform ('/'; on Windows '\\' too).
bool endsWithSeparator(std::string_view path);

// Deletes the file when it can; failures are ignored.
void removeQuietly(const std::string& path);

// Deletes the file; a missing file is no error. Throws FileError with the system's reason.
void remove(const std::string& path);

// A regular file found in a folder: its name alone (UTF-8) and its size in bytes.
struct FolderFile {
  std::string name;
  std::uint64_t size = 0;
};

// The regular files of a folder, in no particular order: no folders, links, devices or pipes.
// Throws FileError with the system's reason when the folder cannot be read.
std::vector<FolderFile> regularFiles(const std::string& folder);

// The first bytes of a regular file, at most n (all of a shorter file). Others may go on
// reading, writing or deleting it meanwhile. A link, a folder, a device or a pipe is refused
// without blocking. Throws FileError with the system's reason.
std::string readStart(const std::string& path, std::size_t n);

// Renames from over to in one step (to may exist and is replaced; both in one folder). Throws
// FileError with the system's reason; to is unchanged then.
void renameOver(const std::string& from, const std::string& to);

// Writes the file's data and size through to the disk (fsync, FlushFileBuffers), so a power cut
// after a later rename cannot leave a name over a half-written file. Throws FileError with the
// system's reason.
void flushToDisk(const std::string& path);

// Writes the entries of the folder holding path through to the disk, so a rename done in it
// survives a power cut (POSIX; on Windows MoveFileEx's write-through does that and this does
// nothing). Best effort: a folder the system cannot sync is left as it is.
void flushFolderOf(const std::string& path) noexcept;

// A step that makes a replacement survive a power cut, as flushToDisk, renameOver and
// flushFolderOf report it once done: path is the argument given (a rename's from), to a
// rename's to.
struct DurableStep {
  enum class Kind { FlushFile, Rename, FlushFolderOf };
  Kind kind;
  std::string path;
  std::string to;
  bool operator==(const DurableStep&) const = default;
};
using DurableStepObserver = void (*)(const DurableStep& step);

// For tests, which check the steps' order: the observer is told each step from now on; null
// (the start) tells no one. Set it while no other thread uses these functions.
void observeDurableSteps(DurableStepObserver observer) noexcept;

// What the platforms' sides of those functions call.
void noteDurableStep(DurableStep::Kind kind, const std::string& path, const std::string& to = {});

// The name a chain of symbolic links at the end of path leads to, made absolute, its folder
// resolved once a link was followed; path made absolute when it ends in no link. A link that
// cannot be read ends the chain there.
std::string resolveLinks(const std::string& path);

// The path made absolute against the current folder (unchanged when that fails).
std::string absolute(const std::string& path);

// Throws FileError for a system error code (errno on POSIX, GetLastError() on Windows) with the
// system's reason.
[[noreturn]] void failWith(int systemCode, Stage stage);

}  // namespace vx::files
