// Cutting a text into statements: the counting and the slot filling.
#include "export/fce_import_so.h"

#include <cassert>

namespace vx {

namespace {
bool isBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}
}  // namespace

std::string_view trimBlanks(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

int pocetznaku(std::string_view text, char c) {
  if (text.empty()) return 0;
  int n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == c) ++n;
  return n;
}

Tparsedstring rozdelretezec(char separator, std::string_view text) {
  const int n = pocetznaku(text, separator);
  Tparsedstring slots(static_cast<std::size_t>(n) + 1);
  if (n == 0) {
    slots[0] = std::string(text);
    return slots;
  }
  std::string_view rest = trimBlanks(text);
  std::size_t k = 0;
  for (std::size_t pos = rest.find(separator); pos != std::string_view::npos;
       pos = rest.find(separator)) {
    // The last character is never counted, so a text ending in the separator fills exactly
    // n + 1 slots and leaves nothing; more slots than that cannot be reached.
    assert(k < slots.size());
    if (k >= slots.size()) break;
    slots[k++] = std::string(rest.substr(0, pos));
    rest = trimBlanks(rest.substr(pos + 1));
  }
  if (!rest.empty() && k < slots.size()) slots[k] = std::string(rest);
  return slots;
}

}  // namespace vx
