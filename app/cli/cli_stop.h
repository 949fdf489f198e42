// Ending the command line within a second of Ctrl-C, SIGTERM or SIGHUP, whatever it waits on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vx {

class CliStop {
 public:
  // Installs the stop handler (before the program starts threads). On the first Ctrl-C or
  // SIGTERM or SIGHUP, on a thread of its own: cancel runs at once (it makes the work in progress
  // fail so the main thread unwinds); when the main thread has not claimed the end within grace,
  // abandon runs there (it removes what the run made and prints the message) and the process
  // ends with exitCode(). A connect that the driver cannot cancel ends that way.
  void install(std::function<void()> cancel, std::function<void()> abandon,
               std::chrono::milliseconds grace = std::chrono::milliseconds(500));

  // For the main thread before it finishes the run (success, failure or stop): true when it may
  // go on; false when the stop thread has taken over, and then it must do nothing more.
  bool claimEnd();

  // A stop was asked for.
  static bool requested();
  // 130 after Ctrl-C, 143 after SIGTERM, 129 after SIGHUP (as a shell reports a program ended
  // by them); on Windows 143 after Ctrl-Break or the console window closed.
  static int exitCode();

 private:
  void onStop();

  std::function<void()> cancel_;
  std::function<void()> abandon_;
  std::chrono::milliseconds grace_{500};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool endClaimed_ = false;
  bool abandoned_ = false;
};

// Waits for ever: the main thread's part once the stop thread ends the process.
[[noreturn]] void waitForStopThread();

}  // namespace vx
