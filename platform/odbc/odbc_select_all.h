// Recognising the one statement form whose rows are streamed: "select * from <table>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The table of "select * from <table>" (any letter case, any blanks and line breaks around the
// words; a plain or [bracketed] name, optionally with its schema and database parts), spelled
// exactly as in the text; nothing for any other text. What it gives is a well-formed name only,
// so it can be put into another statement unchanged.
std::optional<std::string> selectAllTable(std::string_view text);

}  // namespace vx
