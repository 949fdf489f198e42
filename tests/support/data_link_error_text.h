// What a data-link check says: the message of the DataLinkError an action throws, for tests that
// compare it whole. Header-only, so the Windows unit tests take it too.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/connect/init_string.h"

namespace vx {

// The DataLinkError's message; another exception's marked as unexpected; "no exception" else.
inline std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataLinkError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("unexpected exception type: ") + e.what();
  }
  return "no exception";
}

}  // namespace vx
