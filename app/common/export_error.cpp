// The texts of an error that ended an export.
#include "app/common/export_error.h"

#include "app/common/error_text.h"
#include "export/transfer_map.h"
#include "platform/base/errors.h"

namespace vx {

std::string exportStepText(const ExportPhase& phase, const std::exception& e) {
  const std::string table(phase.table);
  switch (phase.step) {
    case ExportStep::Target:
      return "Chyba při vytváření cílového souboru:";
    case ExportStep::Checks:
      return "Chyba při kontrole zdrojové databáze na serveru:";
    case ExportStep::Schema:
      return "Chyba při vytváření tabulek podle definičního souboru:";
    case ExportStep::Table:
      // A value the target's form cannot hold was read well: the target refuses it.
      if (dynamic_cast<const SqliteError*>(&e) || dynamic_cast<const AsgError*>(&e) ||
          dynamic_cast<const WholeNumberOutOfRange*>(&e))
        return "Chyba při zápisu tabulky " + table + " do cílového souboru:";
      return "Chyba při čtení tabulky " + table + " ze serveru:";
    case ExportStep::End:
      break;
  }
  return "Chyba:";
}

namespace {

// Which row the target refused, so the shop can find it at the source. A refused key that
// repeats the number a NULL key got names that row too: the NULL is what the shop has to mend.
std::string refusedRowText(const ExportPhase& phase) {
  const std::string key(phase.keyColumn);
  std::string text = "Řádek č. " + std::to_string(phase.refusedRow) + " tabulky " +
                     std::string(phase.table) + ", " + key + " " +
                     (phase.refusedKey.empty() ? "(prázdný)" : phase.refusedKey) + ".";
  if (phase.rowGivenTheSameNumber > 0)
    text += " Číslo " + phase.refusedKey + " dal cílový soubor už řádku č. " +
            std::to_string(phase.rowGivenTheSameNumber) + ", který má na serveru " + key +
            " prázdný (NULL).";
  return text;
}

}  // namespace

std::string currentExportErrorMessage(const ExportPhase& phase) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::string message = exportStepText(phase, e) + "\n" + errorMessage(e);
    if (phase.refusedRow > 0) message += "\n" + refusedRowText(phase);
    return message;
  } catch (...) {
    return exportStepText(phase, std::exception()) + "\n" + kMsgUnknownError;
  }
}

std::optional<std::string> runWindowExport(Exporter& exporter, ExportView& view,
                                           TASQLite3Query& query,
                                           std::function<void(bool)> sqlCursor) {
  query.sqlCursorHook = std::move(sqlCursor);
  struct HookReset {
    TASQLite3Query& query;
    ~HookReset() { query.sqlCursorHook = nullptr; }
  } hookReset{query};
  try {
    exporter.exportsqlitebClick(view);
  } catch (...) {
    // Named by its step, as the command line names it.
    return currentExportErrorMessage(exporter.phase());
  }
  return std::nullopt;
}

}  // namespace vx
