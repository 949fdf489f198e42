// The command line's ends on the system: its arguments, its two output streams and Ctrl-C.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::console {

enum class Stream { Out, Err };

// The arguments after the program's name, in UTF-8: on POSIX argv read in the locale's
// character set, on Windows the process's UTF-16 command line (argv is ignored there).
std::vector<std::string> arguments(int argc, char** argv);

// Writes UTF-8 text: on POSIX in the terminal's character set (letters it lacks transliterated),
// on Windows to a console as UTF-16 and to a pipe or file as UTF-8 bytes.
void write(Stream stream, std::string_view utf8);

// True when the stream is a terminal (a console on Windows), where a live line may be redrawn.
bool isTerminal(Stream stream);

// From now on Ctrl-C (and SIGTERM, or a console's close on Windows) only raises a flag, which
// the program polls to stop cleanly.
void installInterruptHandler();
bool interruptRequested();

}  // namespace vx::console
