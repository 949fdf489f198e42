// What an Error report says about an error that ended an export: the step, then the error.
#pragma once

#include <exception>
#include <string>

#include "export/export_run.h"

namespace vx {

// The Czech name of the step the error ended, as the line before the error's own text: "Chyba
// při čtení tabulky material ze serveru:". In a table, an error of SQLite's is the target's.
std::string exportStepText(const ExportPhase& phase, const std::exception& e);

// Which row the target refused (phase.refusedRow > 0), so the shop can find it at the source:
// "Řádek č. 17 tabulky material, id 1043.", and the NULL-key row whose number its key repeats.
std::string refusedRowText(const ExportPhase& phase);

// The message of the exception being handled, which ended an export at phase: the step's line,
// then currentExceptionMessage(), then refusedRowText() when a row was refused. Call inside a
// catch block.
std::string currentExportErrorMessage(const ExportPhase& phase);

}  // namespace vx
