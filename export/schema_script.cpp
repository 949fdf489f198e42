// Reading and running the schema script.
#include "export/schema_script.h"

#include <string>

#include "export/fce_import_so.h"
#include "platform/base/errors.h"
#include "platform/os/files.h"
#include "platform/sqlite/asqlite3.h"

namespace vx {

namespace {

[[noreturn]] void throwInOut(const files::FileError& e) {
  // The run-time library's texts for the classic codes; anything else by number.
  switch (e.failure()) {
    case files::Failure::NotFound:
      throw EInOutError("File not found", 2);
    case files::Failure::InvalidName:
      throw EInOutError("Invalid filename", 3);
    case files::Failure::TooManyOpen:
      throw EInOutError("Too many open files", 4);
    case files::Failure::AccessDenied:
      throw EInOutError("File access denied", 5);
    case files::Failure::Other:
      break;
  }
  throw EInOutError("I/O error " + std::to_string(e.systemCode()), e.systemCode());
}

}  // namespace

std::string readSchemaScript(const std::string& path) {
  std::string bytes;
  try {
    // Others may read the script meanwhile, not rewrite it.
    bytes = files::readFile(path, files::Sharing::ReadOnly);
  } catch (const files::FileError& e) {
    throwInOut(e);
  }
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\x1a') return text;
    if (c == '\r' || c == '\n') continue;  // line ends vanish: lines are joined as they stand
    text.push_back(c);
  }
  return text;
}

void runSchemaScript(const std::string& path, TASQLite3Query& query1) {
  std::string script = readSchemaScript(path);
  query1.SQL.Clear();
  query1.StartTransaction();
  for (const std::string& statement : rozdelretezec(';', script)) {
    query1.SQL.SetText(statement);
    query1.ExecSQL();
  }
  query1.Commit();
}

}  // namespace vx
