// The command line's private target file and its rename into place.
#include "app/cli/cli_target.h"

#include <filesystem>
#include <system_error>

#include "export/target/leftover_work_files.h"
#include "platform/os/file_access.h"
#include "platform/os/file_names.h"
#include "platform/os/files.h"
#include "platform/os/unique_files.h"

namespace vx {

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

std::string runLockProblem(const std::string& label, const RunLock& lock) {
  if (lock.state() != RunLock::State::Unavailable) return {};
  if (lock.accessDenied())
    return label + " nelze zapsat: do složky nelze zapisovat (" + lock.reason() + ").";
  return label + " nelze zapsat: zámek " + lock.path() +
         ", který chrání soubor před souběžným exportem, nelze vytvořit (" + lock.reason() + ").";
}

std::string readOnlyProblem(const std::string& label, const std::string& path) {
  if (!file_access::isReadOnly(path)) return {};
  return label +
         " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, nebo zadejte jiný soubor.";
}

std::string ownerOnlyWarning(const std::string& path) {
  return "Varování: soubor " + path +
         " patří uživateli, pod kterým program běží, ne vlastníkovi nebo skupině souboru, který "
         "nahradil; přístup k němu má proto jen tento uživatel.";
}

std::string CliTarget::usageProblem(const std::string& output,
                                    const std::vector<std::string>& inputs) {
  const std::string label = "Cílový soubor " + output;
  if (std::string problem = outputNameProblem(label, output); !problem.empty()) return problem;
  if (files::kindOf(output) != files::Kind::Regular) return {};
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!input.empty() &&
        std::filesystem::equivalent(files::toPath(output), files::toPath(input), ec))
      return label + " je vstupní soubor programu (" + input + "): zadejte jiný.";
  }
  return {};
}

CliTarget::CliTarget(const std::string& output)
    : path_(files::absolute(output)), existed_(files::exists(path_)) {}

CliTarget::~CliTarget() {
  discard();
}

std::string CliTarget::claim() {
  auto claim = std::make_unique<TargetClaim>(path_);
  std::string refusal = claim->refusal();
  if (refusal.empty()) refusal = readOnlyProblem("Cílový soubor " + path_, path_);
  std::lock_guard lock(mutex_);
  claim_ = std::move(claim);
  return refusal;
}

std::string CliTarget::lockProblem() const {
  return claim_ ? runLockProblem("Cílový soubor " + path_, claim_->lock()) : std::string();
}

std::vector<std::string> CliTarget::removeLeftovers() {
  // Without the lock another run of ours may be writing one of them.
  if (!claim_ || !claim_->holdsRunLock()) return {};
  return leftoverRemovalLines(removeLeftoverWorkFiles(path_));
}

const std::string& CliTarget::createWorkFile() {
  // Beside the target, so the rename stays on one volume.
  std::string name = files::createUniqueFile(workFilePrefix(path_), std::string(kWorkFileSuffix));
  std::lock_guard lock(mutex_);
  workFile_ = std::move(name);
  return workFile_;
}

std::string CliTarget::commit() {
  std::string refusal = sqliteUseMessage(path_);
  if (refusal.empty()) refusal = readOnlyProblem("Cílový soubor " + path_, path_);
  if (!refusal.empty()) return refusal;
  // The file was written without syncs: its bytes reach the disk before its name does.
  files::flushToDisk(workFile_);
  // After the flush, which needs a write access that the target's may not give.
  if (file_access::takeAccessOf(path_, workFile_) == file_access::Taken::OwnerOnly)
    accessWarning_ = ownerOnlyWarning(path_);
  files::renameOver(workFile_, path_);
  files::flushFolderOf(path_);
  std::lock_guard lock(mutex_);
  committed_ = true;
  if (claim_) claim_->release();
  return {};
}

void CliTarget::discard() noexcept {
  std::lock_guard lock(mutex_);
  if (discarded_) return;
  discarded_ = true;
  if (!committed_ && !workFile_.empty()) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      files::removeQuietly(workFile_ + suffix);
  }
  if (claim_) claim_->release();
}

std::string CliTarget::unchangedLine() const {
  return existed_ ? "Cílový soubor " + path_ + " zůstal beze změny."
                  : "Cílový soubor " + path_ + " nebyl vytvořen.";
}

}  // namespace vx
