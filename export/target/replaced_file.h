// A file a run writes in place of the shop's file of that name: a private file beside it that
// takes the name only when complete, so a run that does not finish leaves the shop's file as it
// was and a power cut after the rename cannot leave the name over a half-written file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/target/leftover_work_files.h"
#include "platform/os/files.h"
#include "platform/os/held_folder.h"
#include "platform/os/run_lock.h"

namespace vx {

// The Czech message why path cannot name a file the run writes (a folder, a device, a path
// ending in a separator, a name whose private file's name would pass the system's limit),
// starting with label (e.g. "Cílový soubor X"); empty when it can.
std::string outputNameProblem(const std::string& label, const std::string& path);

// The Czech message when a step of the replacement failed: what failed ("Cílový soubor X nelze
// nahradit"), then the system's reason; a folder that takes no file is named as such.
std::string fileErrorText(const std::string& what, const files::FileError& e);

// The Czech message when another program works on the existing file at path; empty when none
// does or there is no such file.
using InUseCheck = std::string (*)(const std::string& path);

// What sets one kind of replaced file apart; every step is the same for all kinds.
struct ReplacedFileKind {
  // Starts the messages about the file, before its path: "Cílový soubor ".
  std::string label;
  // Starts the refusal when another run of ours writes it: "Do cílového souboru ".
  std::string busyLabel;
  // Another program's work on the existing file, looked for at the claim and again right
  // before the rename; null: none is looked for.
  InUseCheck inUse = nullptr;
  // Removes the private files that killed runs left beside destination, told by their content.
  std::function<LeftoverRemoval(const std::string& destination)> removeLeftovers;
  // What the private file's writer may make beside it (its name + suffix): they go with it.
  std::vector<std::string> companions;
};

// The export's SQLite target: a lock or a journal of another program keeps it; leftovers are
// told by SQLite's headers; the journals go with the private file.
ReplacedFileKind sqliteTargetKind();

// A file that always starts with header (the report): leftovers are told by it; nothing is
// made beside it and no other program's work is looked for.
ReplacedFileKind headedFileKind(std::string label, std::string busyLabel, std::string header);

// The private file is either discarded or given its final name and kept; the file it replaces
// is either replaced whole or left as it was. The states, and what moves between them:
//
//   (none) --claim()--> CLAIMED --create()--> WRITING --keep()--> KEPT
//                          |                     |    keep(): check in use and read-only ->
//                          |                     |    flush data -> take the replaced file's
//                          |                     |    access -> re-check in use and read-only
//                          |                     |    -> rename -> flush folder
//                          +-----discard()-------+--> DISCARDED (private file, companions gone)
//
// A refusal (claim(), keep()) changes nothing and leaves the state; the caller then discards.
// discard() may come from another thread (a stop) at any time, the destructor discards what was
// not kept; after discard() no step makes anything again.
class ReplacedFile {
 public:
  enum class State { None, Claimed, Writing, Kept, Discarded };

  // What stands at the path: looked at when the object is made and again once claimed, so it is
  // what the rename replaces.
  struct Found {
    bool exists = false;
    // What stood at the path itself, a link not followed; and the folder holding it.
    files::Identity identity;
    files::Identity folder;
  };

  // path as given; it is made absolute, and a link at its end is followed to the file it names
  // (once, here): that file is the one replaced, the link stays.
  ReplacedFile(const std::string& path, ReplacedFileKind kind);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& label() const { return kind_.label; }
  State state() const;
  Found found() const;

  // (none) -> CLAIMED: takes the run lock. The Czech refusal when another run of ours writes the
  // file or another program works on it; empty when neither.
  std::string claim();
  // After claim(): the Czech message when the run lock could not be made; empty when held.
  std::string lockProblem() const;
  // The Czech refusal when the file's owner made it read-only; empty when not.
  std::string readOnlyRefusal() const;
  // In CLAIMED, holding the run lock (nothing without it: another run of ours may be writing
  // them): removes the private files killed runs left; the Czech lines that say what went.
  std::vector<std::string> removeLeftovers();

  // CLAIMED -> WRITING: creates the private file beside the path (one volume for the rename)
  // for its owner alone and gives its name, for the caller to write. Throws files::FileError.
  const std::string& create();
  // The private file's name once created.
  const std::string& privateFile() const { return private_; }

  // The check keep() makes before it changes anything and again right before its rename: the
  // Czech refusal when another file, a link or a folder stands at the path now or the folder is
  // another, when another program works on the file or it is read-only; empty when it may be
  // replaced.
  std::string replaceRefusal() const;
  // The part of that check a caller needs before it opens the private file by its name again:
  // the Czech refusal when the folder is no longer the one the claim found; empty when it is.
  std::string folderRefusal() const;
  // WRITING -> KEPT, once the caller closed the private file. The Czech refusal when the check
  // fails (nothing replaced, still WRITING); throws files::FileError when the flush, the access
  // or the rename fails (the file at the path unchanged, still WRITING).
  std::string keep();
  // After keep(): the Czech warning line when the file could keep only its owner's access.
  const std::string& accessWarning() const { return accessWarning_; }

  // -> DISCARDED: removes the private file and its companions unless kept, and gives the claim
  // up. From any thread, more than once.
  void discard() noexcept;
  // After discard(): a Czech line for each file it could not remove, with its size.
  std::vector<std::string> leftBehind() const;

 private:
  // Throws unless in that state: files::FileError after discard(), std::logic_error else.
  void expect(State wanted, const char* step) const;
  // The Czech refusal when the folder or what stands at the path is not what the claim found.
  std::string changedRefusal() const;
  // The one place the private file takes the path's name: what may stand there now is decided
  // here.
  void putInPlace();

  const std::string path_;
  const ReplacedFileKind kind_;
  Found found_;
  // From the claim on: no other run of ours writes the file while it is held.
  std::unique_ptr<RunLock> lock_;
  // From the claim on: the private files go from the folder the run started in.
  std::unique_ptr<files::HeldFolder> folder_;
  std::string private_;
  std::string accessWarning_;
  std::vector<files::FolderFile> leftBehind_;  // the paths discard() could not remove
  State state_ = State::None;
  mutable std::mutex mutex_;  // discard() may come from another thread
};

}  // namespace vx
