// A source row held in memory, for tests of code that reads rows column by column.
#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/odbc/source_row.h"

namespace vx {

class FakeSourceRow : public SourceRow {
 public:
  explicit FakeSourceRow(std::string component = "AdoQuery1pom")
      : component_(std::move(component)) {}

  // Sets a column's text form; std::nullopt is a NULL (reads as "" and as 0).
  FakeSourceRow& set(std::string_view name, std::optional<std::string> text) {
    columns_[lower(name)] = Column{std::move(text), std::nullopt};
    return *this;
  }
  // Sets a numeric column whose double is exactly value (text form written with '.').
  FakeSourceRow& setNumber(std::string_view name, double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    columns_[lower(name)] = Column{std::string(buf, res.ptr), value};
    return *this;
  }
  FakeSourceRow& remove(std::string_view name) {
    columns_.erase(lower(name));
    return *this;
  }
  void clear() { columns_.clear(); }
  // The decimal separator fieldDouble expects in a text.
  void setDecimalSeparator(char separator) { separator_ = separator; }

  std::string fieldText(std::string_view name) override { return find(name).text.value_or(""); }

  // A NULL gives 0; a text is read with the decimal separator: optional sign, digits, separator,
  // exponent. Empty, non-numeric or out-of-range text throws EConvertError.
  double fieldDouble(std::string_view name) override {
    const Column& column = find(name);
    if (column.number) return *column.number;
    if (!column.text) return 0.0;
    const std::string& text = *column.text;
    std::string plain;
    bool valid = !text.empty();
    for (char c : text) {
      if (c == separator_) {
        plain += '.';
      } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E') {
        plain += c;
      } else {
        valid = false;
      }
    }
    std::string_view digits = plain;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    if (valid) {
      auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      valid = res.ec == std::errc() && res.ptr == digits.data() + digits.size();
    }
    if (!valid) throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
  }

 private:
  struct Column {
    std::optional<std::string> text;
    std::optional<double> number;
  };

  static std::string lower(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }

  const Column& find(std::string_view name) const {
    auto it = columns_.find(lower(name));
    if (it == columns_.end()) {
      throw EDatabaseError(component_ + ": Field '" + std::string(name) + "' not found");
    }
    return it->second;
  }

  std::string component_;
  std::map<std::string, Column> columns_;
  char separator_ = '.';
};

}  // namespace vx
