// The schema step: creates the target tables from a script of statements separated by ';'.
#pragma once

#include <string>

namespace vx {

class TASQLite3Query;

// Reads the script as single-byte text: LF and CR LF end a line, a lone CR is dropped, byte
// 0x1A ends the file, and the lines are joined with nothing between them.
// Throws EInOutError ("File not found", "Invalid filename", "Too many open files",
// "File access denied" or "I/O error <code>") when the file cannot be opened or read.
std::string readSchemaScript(const std::string& path);

// Runs every ';'-separated statement of the script at path through query1 in one transaction,
// empty slots included, and commits. The first failing statement throws and leaves the
// transaction open and uncommitted.
void runSchemaScript(const std::string& path, TASQLite3Query& query1);

}  // namespace vx
