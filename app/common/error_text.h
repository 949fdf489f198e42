// The texts of the two ways the program shows an error, the same for every window toolkit.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/odbc/failure_kind.h"

namespace vx {

// The caption of the Error report: the executable's file name without its folder, cut before its
// first '.', every character after the first in lower case. UTF-8 in and out.
std::string applicationTitle(std::string_view executablePath);

// The Error report's text: the message with "." appended unless it is empty or its last character
// is coded 46 or lower. UTF-8 (the last byte of a character beyond ASCII is above 46, so the rule
// reads the last byte). The same on UTF-16 text for the toolkits that hold it.
std::string errorReportText(std::string_view message);
std::u16string errorReportText(std::u16string_view message);

// Message bytes for display, as UTF-8: they are kept when they are valid UTF-8, else read in the
// ANSI code page (SQLite echoes statement text, which is ANSI).
std::string messageForDisplay(std::string_view bytes);

// For one of the common failures a Czech sentence that says what happened and what to do; empty
// for FailureKind::Other.
std::string failureSentence(FailureKind kind);

// The sentence for the error when the driver's records make it a common failure; empty for any
// other error.
std::string failureSentence(const std::exception& e);

// The error's message for display, after its sentence and a line break when it has one.
std::string errorMessage(const std::exception& e);

// The message of the exception being handled (errorMessage), for display; call inside a catch
// block.
std::string currentExceptionMessage();

// What an error that is not a std::exception says.
inline constexpr const char* kMsgUnknownError = "Neznámá chyba";

}  // namespace vx
