// The texts of the Error report.
#include "app/common/error_text.h"

#include "platform/base/unicode.h"
#include "platform/locale/code_page.h"
#include "platform/locale/letter_case.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"

namespace vx {

namespace {

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (unicode::decodeUtf8(s, i) == unicode::kInvalid) return false;
  }
  return true;
}

// Bytes of the first character of valid UTF-8 text.
std::size_t firstCharacterSize(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  if (static_cast<unsigned char>(s[0]) < 0x80) return 1;
  unicode::decodeUtf8(s, i);
  return i;
}

}  // namespace

std::string applicationTitle(std::string_view executablePath) {
  std::string name = files::fromPath(files::toPath(executablePath).filename());
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  std::string checked;
  unicode::appendCheckedUtf8(checked, name);
  const std::size_t first = firstCharacterSize(checked);
  return checked.substr(0, first) + toLowerUtf8(std::string_view(checked).substr(first));
}

std::string errorReportText(std::string_view message) {
  if (message.empty() || static_cast<unsigned char>(message.back()) <= 46)
    return std::string(message);
  return std::string(message) + '.';
}

std::u16string errorReportText(std::u16string_view message) {
  if (message.empty() || message.back() <= 46) return std::u16string(message);
  return std::u16string(message) + u'.';
}

std::string messageForDisplay(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  try {
    return ansiToUtf8(bytes, processRegionalSettings().ansiCodePage);
  } catch (...) {
    std::string checked;  // an unsupported code page: the replacement characters will do
    unicode::appendCheckedUtf8(checked, bytes);
    return checked;
  }
}

std::string currentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return messageForDisplay(e.what());
  } catch (...) {
    return kMsgUnknownError;
  }
}

}  // namespace vx
