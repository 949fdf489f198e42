// Regional settings of the process: read once from the platform, adjustable for tests; and the
// Windows picture syntax, which both platforms can read.
#include "platform/locale/regional_settings.h"

#include <optional>

namespace vx {

namespace {

std::optional<RegionalSettings>& processSettingsSlot() {
  static std::optional<RegionalSettings> slot;
  return slot;
}

// Length of the run of ch starting at i.
std::size_t runLength(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == s[i]) ++j;
  return j - i;
}

}  // namespace

std::string patternFromWindowsPicture(std::string_view picture) {
  std::string out;
  std::size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
      out += '\'';  // '' alone is one quote
      i += 2;
      continue;
    }
    if (c == '\'') {
      // A quoted literal; '' inside is one quote.
      std::size_t j = i + 1;
      while (j < picture.size()) {
        if (picture[j] == '\'') {
          if (j + 1 < picture.size() && picture[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += picture[j] == '%' ? "%%" : std::string(1, picture[j]);
        ++j;
      }
      i = j < picture.size() ? j + 1 : j;
      continue;
    }
    const std::size_t n = runLength(picture, i);
    const char* pattern = nullptr;
    switch (c) {
      case 'd':
        pattern = n == 1 ? "%-d" : n == 2 ? "%d" : n == 3 ? "%a" : "%A";
        break;
      case 'M':
        pattern = n == 1 ? "%-m" : n == 2 ? "%m" : n == 3 ? "%b" : "%B";
        break;
      case 'y':
        // Two-digit years print in full, as the text forms do for every pattern.
        pattern = n <= 2 ? "%y" : "%Y";
        break;
      case 'H':
        pattern = n == 1 ? "%-H" : "%H";
        break;
      case 'h':
        pattern = n == 1 ? "%-I" : "%I";
        break;
      case 'm':
        pattern = n == 1 ? "%-M" : "%M";
        break;
      case 's':
        pattern = n == 1 ? "%-S" : "%S";
        break;
      case 't':
        pattern = n == 1 ? "%1p" : "%p";
        break;
      case 'g':
        pattern = "";  // the era: none in the Gregorian calendar
        break;
      default:
        break;
    }
    if (pattern) {
      out += pattern;
      i += n;
    } else {
      out += c == '%' ? "%%" : std::string(1, c);
      ++i;
    }
  }
  return out;
}

const RegionalSettings& processRegionalSettings() {
  auto& slot = processSettingsSlot();
  if (!slot) slot = RegionalSettings::fromProcessLocale();
  return *slot;
}

void setProcessRegionalSettings(const RegionalSettings& settings) {
  processSettingsSlot() = settings;
}

void normalizeProcessDecimalSeparator() {
  RegionalSettings s = processRegionalSettings();
  if (s.decimalSeparator != ',' && s.decimalSeparator != '.') {
    s.decimalSeparator = '.';
    setProcessRegionalSettings(s);
  }
}

}  // namespace vx
