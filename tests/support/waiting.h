// Waiting for what a test waits for, woken by the change itself (inotify), not by a clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vx {

// Waits until holds() is true, asking again whenever something in one of the folders changes (a
// file made, written, renamed, removed or its attributes set). False when limit passes first:
// the limit only ends a test that would otherwise hang.
bool waitForChange(const std::vector<std::filesystem::path>& folders,
                   const std::function<bool()>& holds,
                   std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits until file holds text; the file need not exist yet, its folder must.
bool waitForText(const std::string& file, const std::string& text,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

// For a state that nothing announces (a socket's state in the kernel's table): asks every few
// milliseconds until holds() is true; false when limit passes first.
bool waitUntil(const std::function<bool()>& holds,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace vx
