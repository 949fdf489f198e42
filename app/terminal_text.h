// Texts between the terminal's encoding and the program's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// UTF-8 (the program's display texts) to what the terminal shows.
std::string utf8ToTerminal(std::string_view utf8);
// ANSI text (names from the server) to what the terminal shows.
std::string ansiToTerminal(std::string_view ansi);
// A typed argument to ANSI text, as the window would hand it to the export.
std::string terminalToAnsi(std::string_view text);

}  // namespace vx
