// A list of text lines, the form in which statement and query texts are held and edited.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TStringList {
 public:
  void Clear() { lines_.clear(); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // Replaces the whole list; the text is split at CR LF, LF and lone CR. A line break at the
  // very end does not open an empty last line.
  void SetText(std::string_view text);
  // Every line followed by CR LF (empty list gives "").
  std::string Text() const;

  std::size_t Count() const { return lines_.size(); }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace vx
