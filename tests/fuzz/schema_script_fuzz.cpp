// Fuzz target: the schema script's reading and its cutting into statements.
#include <cstdint>
#include <fstream>
#include <string>

#include "export/fce_import_so.h"
#include "export/schema_script.h"
#include "fuzz_support.h"

namespace vx {
namespace {

const std::string& scratchFile() {
  // Made at the first call and then kept, so all inputs of a run overwrite the same file.
  static const std::string path = fuzz::scratchFolder() + "/schema.sql";
  return path;
}

std::string withoutBlanks(std::string_view text) {
  std::string out;
  // Control characters count as blanks too. Without the cast, bytes from 0x80 up would be negative
  // where char is signed, and would be dropped as well.
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) out += c;
  return out;
}

// The slots hold the text's statements: only blanks and an uncounted last ';' are lost.
void requireCut(std::string_view text) {
  // For "a; b;" the count must be 1 and the slots "a" and "b". They join to "a;b", which equals
  // the text without its last ';'.
  const Tparsedstring slots = rozdelretezec(';', text);
  const int n = pocetznaku(text, ';');
  fuzz::require(slots.size() == static_cast<std::size_t>(n) + 1, "one slot per counted ';'");
  if (n == 0) {
    fuzz::require(slots[0] == text, "an uncut text stays whole");
    return;
  }
  std::string joined;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    fuzz::require(slots[i].empty() || static_cast<unsigned char>(slots[i].front()) > 32,
                  "a cut slot starts without blanks", slots[i]);
    joined += (i ? ";" : "") + slots[i];
  }
  std::string_view whole = trimBlanks(text);
  if (text.back() == ';') whole.remove_suffix(1);  // the uncounted last ';' ends the last slot
  fuzz::require(withoutBlanks(joined) == withoutBlanks(whole), "cutting loses only blanks", joined);
}

}  // namespace
}  // namespace vx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the script is read.
  std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << bytes;
  const std::string script = readSchemaScript(scratchFile());
  std::string expected;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\r' && c != '\n') expected += c;
  }
  fuzz::require(script == expected, "line ends dropped, the text ends at 0x1A", script);
  // The script has lost its line ends, while the raw bytes still hold CR, LF and 0x1A, so the
  // cutting is tried on both.
  requireCut(script);
  requireCut(bytes);
  return 0;
}
