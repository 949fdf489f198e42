// The command line's ends on the system: its arguments, its two output streams and Ctrl-C.
#pragma once

#include <functional>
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

// What asked the program to stop: Ctrl-C (SIGINT), a request to end (SIGTERM; on Windows
// Ctrl-Break or the console window being closed) or the terminal gone (SIGHUP).
enum class StopSignal { None, Interrupt, Terminate, Hangup };

// From now on those requests no longer end the program: the first one is recorded and onStop
// (when given) runs once, on a thread of its own, never inside a signal handler, so it may cancel
// work and end the process. Later requests are ignored. Call it before the program starts other
// threads: on POSIX the signals are then blocked in every thread but the one that waits for them,
// and SIGPIPE and SIGXFSZ are ignored, so a reader of stderr gone or a file-size limit is a
// failed write the program reports and cleans up after, never its end.
void installInterruptHandler(std::function<void()> onStop = {});
bool interruptRequested();
StopSignal stopSignal();

}  // namespace vx::console
