// The connection-settings file that the Windows settings button opens, written on its first use.
#pragma once

#include <optional>
#include <string>

#include "platform/connect/init_string.h"

namespace vx {

// The file the connection reads and the settings button opens, beside the program.
inline constexpr const char* kSettingsFileName = "mssql.udl";

// What a new data-link file holds when the system's editor writes one: the SQL Server provider
// with a Windows login.
DataLink newSettingsDataLink();

// Makes sure `folder` + kSettingsFileName exists before the editor is asked to open it: when
// nothing of that name is there, writes newSettingsDataLink() in the data-link file format; an
// existing file (or anything else of that name) is left untouched. `folder` is UTF-8 and ends
// with a separator. Returns nothing when the file is there, or the Czech text of the Error box
// (naming the folder, the system's reason, and where to put the program) when it could not be
// written; nothing is written then.
std::optional<std::string> prepareSettingsFile(const std::string& folder);

}  // namespace vx
