// Exception types that carry a failure's own message up to whoever shows it.
#pragma once

#include <stdexcept>
#include <string>

namespace vx {

// A database failure: SQLite's message, the data-access layer's message, a field not found.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure SQLite reported for the Target database, with SQLite's message: a front end tells
// writing the target apart from reading the source by it.
class SqliteError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The SQLite component's own complaints ("no query specified", "Cannot open database", ...).
class AsgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or read; code is the system error number.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A text that cannot be read as a number, or a number that does not fit.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vx
