// The stop thread's reaction and the hand-over of the run's end between it and the main thread.
#include "app/cli/cli_stop.h"

#include <cstdlib>
#include <thread>

#include "platform/os/console.h"

namespace vx {

// Settles which thread ends a stopped run: the handler cancels the work, gives the main thread the
// grace period to claim the end, and otherwise abandons the work and exits the process itself.
void CliStop::install(std::function<void()> cancel, std::function<void()> abandon,
                      std::chrono::milliseconds grace) {
  cancel_ = std::move(cancel);
  abandon_ = std::move(abandon);
  grace_ = grace;
  console::installInterruptHandler([this] { onStop(); });
}

void CliStop::onStop() {
  if (cancel_) cancel_();
  std::unique_lock lock(mutex_);
  // The predicate also catches a claim made before the wait began, whose notification nobody
  // heard.
  if (ended_.wait_for(lock, grace_, [this] { return endClaimed_; })) return;
  abandoned_ = true;
  lock.unlock();
  if (abandon_) abandon_();
  std::_Exit(exitCode());
}

bool CliStop::claimEnd() {
  std::lock_guard lock(mutex_);
  // The losing caller must leave the files alone and park in waitForStopThread() until _Exit ends
  // the process.
  if (abandoned_) return false;
  endClaimed_ = true;
  ended_.notify_all();
  return true;
}

bool CliStop::requested() {
  return console::interruptRequested();
}

int CliStop::exitCode() {
  switch (console::stopSignal()) {
    case console::StopSignal::Terminate:
      return 143;
    case console::StopSignal::Hangup:
      return 129;
    case console::StopSignal::None:
    case console::StopSignal::Interrupt:
      break;
  }
  // 128 plus the signal number, as shells report it: SIGINT is 2.
  return 130;
}

void waitForStopThread() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace vx
