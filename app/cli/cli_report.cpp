// The report of altered values as a CSV file.
#include "app/cli/cli_report.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/os/file_names.h"
#include "platform/os/files.h"

namespace vx {

namespace {

constexpr const char* kLabel = "Přehled změněných hodnot ";
// What both value columns hold for a password: the report goes to whoever checks the values.
constexpr std::string_view kPasswordHidden = "(heslo skryto)";
constexpr std::string_view kHeader =
    "\xEF\xBB\xBF"
    "tabulka;klíč;sloupec;hodnota na serveru;hodnota v souboru;změna\r\n";

constexpr std::string_view kNullKey = "(prázdný)";

std::string_view changeText(const ChangedValue& value) {
  if (value.numberedKey) return "prázdný klíč očíslován";
  // Both changes are one field with a ',' in it: quoted.
  if (value.replaced)
    return value.unquoted ? "nahrazené znaky, odstraněné uvozovky" : "nahrazené znaky";
  return value.unquoted ? "odstraněné uvozovky" : "";
}

// A field as the CSV rules quote it. A formula mark ahead of a value would make a spreadsheet
// run it (=HYPERLINK(...)), so such a value gets a leading "'", as spreadsheet makers advise.
void appendField(std::string& line, std::string_view value, bool mayRunAsFormula = false) {
  const bool marked = mayRunAsFormula && !value.empty() &&
                      std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos;
  // ',' too: a spreadsheet may separate at it as well as at ';' (LibreOffice's default).
  if (value.find_first_of(";,\"\t\r\n") == std::string_view::npos) {
    if (marked) line += '\'';
    line += value;
    return;
  }
  line += '"';
  if (marked) line += '\'';
  for (char c : value) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// Whether two names stand for one file: the same file when both exist, else the same
// destination however spelled.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(files::toPath(a), files::toPath(b), ec)) return true;
  return files::sameDestination(a, b);
}

}  // namespace

std::string CliReport::usageProblem(const std::string& report, const std::string& output,
                                    const std::vector<std::string>& inputs) {
  const std::string label = kLabel + report;
  if (std::string problem = outputNameProblem(label, report); !problem.empty()) return problem;
  if (sameFile(report, output)) return label + " je cílový soubor exportu: zadejte jiný.";
  // A run removes its lock files when it ends: neither may be the other's lock.
  // The locks are taken beside the files links name.
  if (sameFile(report, files::resolveLinks(output) + ".vxlock") ||
      sameFile(output, files::resolveLinks(report) + ".vxlock"))
    return label + " je zámek cílového souboru nebo cílový soubor je jeho zámek: zadejte jiný.";
  // SQLite takes these for the target's journals and deletes them at its next open.
  for (const char* journal : {"-journal", "-wal", "-shm"}) {
    if (sameFile(report, output + journal))
      return label + " je pomocný soubor SQLite cílového souboru (" + journal +
             "), který SQLite smaže: zadejte jiný.";
  }
  for (const std::string& input : inputs) {
    if (!input.empty() && sameFile(report, input))
      return label + " je vstupní soubor programu (" + input + "): zadejte jiný.";
  }
  return {};
}

CliReport::CliReport(const std::string& path)
    : file_(path, headedFileKind(kLabel, "Do přehledu změněných hodnot ", std::string(kHeader))) {}

CliReport::~CliReport() {
  discard();
}

void CliReport::create() {
  std::lock_guard lock(mutex_);
  const std::string& name = file_.create();
  errno = 0;
  out_.open(files::toPath(name), std::ios::binary | std::ios::trunc);
  if (!out_) {
    const int code = errno;
    file_.discard();
    throw files::FileError(files::Failure::Other, files::Stage::Open, code,
                           std::generic_category().message(code ? code : EIO));
  }
  out_.write(kHeader.data(), static_cast<std::streamsize>(kHeader.size()));
  if (!out_) noteFailure();
}

void CliReport::noteFailure() {
  if (failure_.empty()) failure_ = std::generic_category().message(errno ? errno : EIO);
}

void CliReport::changedValue(const ChangedValue& value) {
  line_.clear();
  appendField(line_, value.table);
  line_ += ';';
  // As a refused row's line says it: a NULL key is no empty cell a spreadsheet user overlooks.
  appendField(line_, value.key.empty() ? kNullKey : value.key);
  line_ += ';';
  appendField(line_, value.column);
  line_ += ';';
  const bool password = value.table == "users" && value.column == "heslo";
  appendField(line_, password ? kPasswordHidden : value.serverText, true);
  line_ += ';';
  appendField(line_, password ? kPasswordHidden : value.fileText, true);
  line_ += ';';
  appendField(line_, changeText(value));
  line_ += "\r\n";
  std::lock_guard lock(mutex_);
  if (discarded_ || !out_.is_open()) return;
  errno = 0;
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  if (!out_) noteFailure();
}

std::string CliReport::finishWriting() {
  std::lock_guard lock(mutex_);
  if (out_.is_open()) {
    errno = 0;
    out_.flush();
    if (!out_) noteFailure();
    out_.close();
    if (out_.fail()) noteFailure();
  }
  return failure_;
}

std::string CliReport::namesTarget(const std::string& target) const {
  const std::string& path = file_.path();
  if (!files::sameExistingFile(path, target) && !files::sameDestination(path, target)) return {};
  return "přehled změněných hodnot " + path +
         " je týž soubor jako cílový soubor a nahradil by ho: přehled nebyl zapsán.";
}

void CliReport::discard() noexcept {
  {
    std::lock_guard lock(mutex_);
    discarded_ = true;
    // Closed first: Windows does not delete a file that is open.
    if (out_.is_open()) out_.close();
  }
  file_.discard();
}

}  // namespace vx
