// General text functions that cut a text at a separator character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Slots indexed from 0; the number of slots is fixed when the text is cut.
using Tparsedstring = std::vector<std::string>;

// Occurrences of c in text, not counting the text's last character. Empty text gives 0.
int pocetznaku(std::string_view text, char c);

// Cuts text at separator into pocetznaku(text, separator) + 1 slots. With no counted separator
// the whole untrimmed text is slot 0; otherwise the trimmed text is cut and every remainder is
// trimmed again, so each slot starts without blanks (characters 0..32).
Tparsedstring rozdelretezec(char separator, std::string_view text);

// Removes characters 0..32 from both ends.
std::string_view trimBlanks(std::string_view text);

}  // namespace vx
