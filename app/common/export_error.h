// What an Error report says about an error that ended an export: the step, then the error.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "export/export_run.h"
#include "platform/sqlite/asqlite3.h"

namespace vx {

// The Czech name of the step the error ended, as the line before the error's own text: "Chyba
// při čtení tabulky material ze serveru:". In a table, an error of SQLite's is the target's.
std::string exportStepText(const ExportPhase& phase, const std::exception& e);

// The message of the exception being handled, which ended an export at phase: the step's line,
// then currentExceptionMessage(), then the row the target refused when it refused one (and the
// NULL-key row whose number its key repeats). Call inside a catch block.
std::string currentExportErrorMessage(const ExportPhase& phase);

// One export started by a window's button: query's SQL-wait hook is sqlCursor while it runs and
// is cleared however it ends. The Error report's text when an error ended the run; nullopt when
// it ended otherwise. What escapes outside the run (setting the hook) passes through.
std::optional<std::string> runWindowExport(Exporter& exporter, ExportView& view,
                                           TASQLite3Query& query,
                                           std::function<void(bool)> sqlCursor);

}  // namespace vx
