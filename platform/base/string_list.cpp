// Line splitting and joining for TStringList.
#include "platform/base/string_list.h"

namespace vx {

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break: i steps onto the LF here and past it below, so "a\r\nb" gives
      // two lines with no empty one between.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

std::string TStringList::Text() const {
  std::size_t size = 0;
  // The 2 is for each line's CR LF, so appending below stays within the reserved size.
  for (const auto& l : lines_) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace vx
