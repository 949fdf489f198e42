// The steps of a replacement, and the kinds of file the runs replace.
#include "export/target/replaced_file.h"

#include <stdexcept>

#include "platform/os/file_access.h"
#include "platform/os/file_names.h"
#include "platform/os/files.h"
#include "platform/os/unique_files.h"
#include "platform/sqlite/sqlite_file_use.h"

namespace vx {

namespace {

std::string folderOf(const std::string& path) {
  return files::fromPath(files::toPath(path).parent_path());
}

ReplacedFile::Found look(const std::string& path) {
  return {files::exists(path), files::identityOf(path, files::Links::Kept),
          files::identityOf(folderOf(path), files::Links::Followed)};
}

// The Czech message when the run lock of a file the run writes cannot be made (run unlocked, it
// could meet another run); empty when the lock is held or held by another.
std::string runLockProblem(const std::string& label, const RunLock& lock) {
  if (lock.state() != RunLock::State::Unavailable) return {};
  if (lock.accessDenied())
    return label + " nelze zapsat: do složky nelze zapisovat (" + lock.reason() + ").";
  // A lock needs its folder: when that is missing, the folder is what was mistyped.
  const std::string folder = folderOf(lock.path());
  switch (files::kindOf(folder)) {
    case files::Kind::Missing:
      return label + " nelze zapsat: složka " + folder + " neexistuje.";
    case files::Kind::Regular:
    case files::Kind::Other:
      return label + " nelze zapsat: " + folder + " není složka.";
    case files::Kind::Directory:
      break;
  }
  return label + " nelze zapsat: zámek " + lock.path() +
         ", který chrání soubor před souběžným exportem, nelze vytvořit (" + lock.reason() + ").";
}

// The Czech message, starting with label, when path names a file its owner made read-only: the
// run leaves it alone. Empty when it does not.
std::string readOnlyProblem(const std::string& label, const std::string& path) {
  if (!file_access::isReadOnly(path)) return {};
  return label +
         " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, nebo zadejte jiný soubor.";
}

// The Czech warning line when the file that replaced path could keep only its owner's access.
std::string ownerOnlyWarning(const std::string& path) {
  return "Varování: soubor " + path +
         " patří uživateli, pod kterým program běží, ne vlastníkovi nebo skupině souboru, který "
         "nahradil; přístup k němu má proto jen tento uživatel.";
}

// Another program's SQLite work on the existing file at path (a lock held, a journal beside it).
std::string sqliteUseMessage(const std::string& path) {
  if (files::kindOf(path) != files::Kind::Regular) return {};
  std::string journal;
  switch (sqliteFileUse(path, &journal)) {
    case SqliteFileUse::Free:
      return {};
    case SqliteFileUse::Locked:
      return "Cílový soubor " + path +
             " má otevřený jiný program, který v něm právě pracuje (SQLite). Zavřete ho a spusťte "
             "export znovu.";
    case SqliteFileUse::Journal:
      return "Vedle cílového souboru " + path + " je deník SQLite " + journal +
             ": soubor zapisuje jiný program, nebo jeho zápis nebyl dokončen. Zavřete ten "
             "program a spusťte export znovu.";
  }
  return {};
}

}  // namespace

std::string outputNameProblem(const std::string& label, const std::string& path) {
  if (files::endsWithSeparator(path))
    return label + " končí oddělovačem složek: zadejte název souboru.";
  switch (files::kindOf(path)) {
    case files::Kind::Directory:
      return label + " je složka: zadejte název souboru.";
    case files::Kind::Other:
      return label + " není obyčejný soubor (zařízení, roura nebo soket).";
    case files::Kind::Regular:
    case files::Kind::Missing:
      break;
  }
  // The private file's name is the longest the run makes beside it (the lock's adds less).
  const std::size_t extra = workFileNameExtra();
  if (const files::NameLimit limit = files::nameLimit(path, extra); !limit.fits)
    return label + " má příliš dlouhý název: program vedle něj zapisuje soubor, jehož název je o " +
           std::to_string(extra) + " znaků delší, a systém souborů dovoluje nejvýše " +
           limit.limitText + ". Zvolte kratší název.";
  return {};
}

std::string fileErrorText(const std::string& what, const files::FileError& e) {
  if (e.failure() == files::Failure::AccessDenied)
    return what + ": do složky nelze zapisovat (" + e.what() + ").";
  return what + ": " + e.what() + ".";
}

ReplacedFileKind sqliteTargetKind() {
  return {"Cílový soubor ",
          "Do cílového souboru ",
          sqliteUseMessage,
          removeLeftoverWorkFiles,
          {"-journal", "-wal", "-shm"}};
}

ReplacedFileKind headedFileKind(std::string label, std::string busyLabel, std::string header) {
  auto removeLeftovers = [header = std::move(header)](const std::string& destination) {
    return removeLeftoverReportFiles(destination, header);
  };
  return {std::move(label), std::move(busyLabel), nullptr, std::move(removeLeftovers), {}};
}

ReplacedFile::ReplacedFile(const std::string& path, ReplacedFileKind kind)
    : path_(files::resolveLinks(path)), kind_(std::move(kind)), found_(look(path_)) {}

ReplacedFile::~ReplacedFile() {
  discard();
}

ReplacedFile::State ReplacedFile::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

ReplacedFile::Found ReplacedFile::found() const {
  std::lock_guard lock(mutex_);
  return found_;
}

void ReplacedFile::expect(State wanted, const char* step) const {
  if (state_ == wanted) return;
  if (state_ == State::Discarded)
    throw files::FileError(files::Failure::Other, files::Stage::Open, 0,
                           std::string("discarded before ") + step);
  throw std::logic_error(std::string("ReplacedFile::") + step + " out of order");
}

std::string ReplacedFile::claim() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Discarded) return {};
  expect(State::None, "claim");
  folder_ = std::make_unique<files::HeldFolder>(folderOf(path_));
  lock_ = std::make_unique<RunLock>(path_);
  std::string refusal;
  if (lock_->state() == RunLock::State::HeldByAnother)
    refusal = kind_.busyLabel + path_ + " právě zapisuje jiný export.";
  else if (kind_.inUse)
    refusal = kind_.inUse(path_);
  if (!refusal.empty()) lock_->release();
  // Again, now that other runs of ours leave it alone.
  found_ = look(path_);
  state_ = State::Claimed;
  return refusal;
}

std::string ReplacedFile::lockProblem() const {
  std::lock_guard lock(mutex_);
  return lock_ ? runLockProblem(kind_.label + path_, *lock_) : std::string();
}

std::string ReplacedFile::readOnlyRefusal() const {
  return readOnlyProblem(kind_.label + path_, path_);
}

std::vector<std::string> ReplacedFile::removeLeftovers() {
  std::lock_guard lock(mutex_);
  if (state_ != State::Claimed || !lock_->held()) return {};
  return leftoverRemovalLines(kind_.removeLeftovers(path_));
}

const std::string& ReplacedFile::create() {
  // Held throughout, so a discard meanwhile finds the file it must remove.
  std::lock_guard lock(mutex_);
  expect(State::Claimed, "create");
  private_ = files::createUniqueFile(workFilePrefix(path_), std::string(kWorkFileSuffix));
  state_ = State::Writing;
  return private_;
}

std::string ReplacedFile::folderRefusal() const {
  const std::string folder = folderOf(path_);
  if (files::identityOf(folder, files::Links::Followed) == found_.folder) return {};
  return kind_.label + path_ + " nelze nahradit: složka " + folder +
         " se během exportu změnila (byla přesunuta, smazána nebo nahrazena). Spusťte export "
         "znovu.";
}

std::string ReplacedFile::changedRefusal() const {
  if (std::string refusal = folderRefusal(); !refusal.empty()) return refusal;
  const files::Identity now = files::identityOf(path_, files::Links::Kept);
  // Removed meanwhile: nothing is replaced blindly then.
  if (now == found_.identity || now.kind == files::Identity::Kind::Missing) return {};
  const char* what = "jiný soubor";
  switch (now.kind) {
    case files::Identity::Kind::Link:
      what = "odkaz";
      break;
    case files::Identity::Kind::Directory:
      what = "složka";
      break;
    case files::Identity::Kind::Other:
      what = "zařízení, roura nebo soket";
      break;
    case files::Identity::Kind::Missing:
    case files::Identity::Kind::Regular:
      break;
  }
  return kind_.label + path_ + " se během exportu změnil: na jeho místě je teď " + what +
         ". Export ho nenahradí; spusťte ho znovu.";
}

std::string ReplacedFile::replaceRefusal() const {
  std::string refusal = changedRefusal();
  if (refusal.empty() && kind_.inUse) refusal = kind_.inUse(path_);
  if (refusal.empty()) refusal = readOnlyRefusal();
  return refusal;
}

std::string ReplacedFile::keep() {
  std::lock_guard lock(mutex_);
  expect(State::Writing, "keep");
  // First too: a refused file's access is not taken, as a read-only one's could keep the
  // private file from going (Wine maps access lists to modes).
  if (std::string refusal = replaceRefusal(); !refusal.empty()) return refusal;
  // Written without syncs: its bytes reach the disk before its name does.
  files::flushToDisk(private_);
  // After the flush, which needs a write access that the replaced file's may not give.
  const file_access::Taken taken = file_access::takeAccessOf(path_, private_);
  // Again as near the rename as can be: the flush may take long enough for others to start.
  if (std::string refusal = replaceRefusal(); !refusal.empty()) return refusal;
  putInPlace();
  if (taken == file_access::Taken::OwnerOnly) accessWarning_ = ownerOnlyWarning(path_);
  state_ = State::Kept;
  lock_->release();
  folder_.reset();
  return {};
}

void ReplacedFile::putInPlace() {
  files::renameOver(private_, path_);
  files::flushFolderOf(path_);
}

std::vector<std::string> ReplacedFile::leftBehind() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const files::FolderFile& file : leftBehind_)
    lines.push_back("Soubor " + file.name + " (" + sizeText(file.size) +
                    ") se nepodařilo smazat: smažte ho, až to půjde.");
  return lines;
}

void ReplacedFile::discard() noexcept {
  std::lock_guard lock(mutex_);
  if (state_ == State::Writing) {
    const std::string name = files::fromPath(files::toPath(private_).filename());
    std::vector<std::string> suffixes = {""};
    suffixes.insert(suffixes.end(), kind_.companions.begin(), kind_.companions.end());
    for (const std::string& suffix : suffixes) {
      std::uint64_t size = 0;
      if (!folder_->remove(name + suffix, size)) leftBehind_.push_back({private_ + suffix, size});
    }
  }
  if (state_ != State::Kept) state_ = State::Discarded;
  if (lock_) lock_->release();
  folder_.reset();
}

}  // namespace vx
