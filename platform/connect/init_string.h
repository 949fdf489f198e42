// OLE DB initialisation strings: the ordered property list of a data link, parsed and quoted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/ascii_case.h"

#include "platform/base/errors.h"

namespace vx {

// A data-link file or connection string that cannot be used. The message names the file (or
// says it was a connection string) and the problem; it never carries a value from the file, so
// a password cannot leak through it.
class DataLinkError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The properties of a data link in file order. Keywords are compared without regard to ASCII
// letter case; each keyword appears once.
struct DataLink {
  std::vector<std::pair<std::string, std::string>> properties;

  std::optional<std::string> get(std::string_view keyword) const;
  // Replaces the value in place, keeping the keyword's spelling and position; appends a new one.
  void set(std::string_view keyword, std::string value);
  // True when the keyword was there.
  bool erase(std::string_view keyword);
};

// Keywords compare as OLE DB compares them: ASCII letters without case (equalsIgnoreCase).

// Parses "keyword=value;..." by the OLE DB rules: keywords case-insensitive with surrounding
// blanks ignored and "==" standing for '='; values "..." (with "" inside), '...' (with ''
// inside) or unquoted up to the next ';' with blanks around them dropped. A keyword given twice
// keeps its last value, at the place of its last occurrence. Empty items (";;") are skipped.
// Throws DataLinkError for an item without '=', an empty keyword, an unclosed quote or text
// after a closing quote. `fileName` names the source in messages; empty means a connection
// string given directly.
DataLink parseInitString(std::string_view initString, std::string_view fileName);

// The properties as an OLE DB string that parseInitString reads back to the same list. Values
// are quoted when they are empty, contain ';' or a quote, begin with '=', or begin or end with a
// blank.
// Throws DataLinkError for an empty or blank-edged keyword, a keyword with ';', or a keyword or
// value with a line break or NUL, none of which the file format can carry.
std::string serializeInitString(const DataLink& link);

// Throws DataLinkError "Chyba v souboru připojení '<fileName>': <problem>." (or "Chyba v
// připojovacím řetězci: ..." when fileName is empty). `problem` must hold no value from the file.
[[noreturn]] void throwDataLinkError(std::string_view fileName, std::string_view problem);

}  // namespace vx
