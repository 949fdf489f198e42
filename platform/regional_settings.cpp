// Regional settings of the process: read once from the C library's locale, adjustable for tests.
#include "platform/regional_settings.h"

#include <langinfo.h>

#include <optional>

namespace vx {

namespace {
std::optional<RegionalSettings>& processSettingsSlot() {
  static std::optional<RegionalSettings> slot;
  return slot;
}
}  // namespace

RegionalSettings RegionalSettings::fromProcessLocale() {
  RegionalSettings s;
  const char* radix = nl_langinfo(RADIXCHAR);
  if (radix && radix[0] && !radix[1]) s.decimalSeparator = radix[0];
  if (const char* d = nl_langinfo(D_FMT); d && *d) s.shortDateFormat = d;
  if (const char* t = nl_langinfo(T_FMT); t && *t) s.longTimeFormat = t;
  return s;
}

const RegionalSettings& processRegionalSettings() {
  auto& slot = processSettingsSlot();
  if (!slot) slot = RegionalSettings::fromProcessLocale();
  return *slot;
}

void setProcessRegionalSettings(const RegionalSettings& settings) { processSettingsSlot() = settings; }

void normalizeProcessDecimalSeparator() {
  RegionalSettings s = processRegionalSettings();
  if (s.decimalSeparator != ',' && s.decimalSeparator != '.') {
    s.decimalSeparator = '.';
    setProcessRegionalSettings(s);
  }
}

}  // namespace vx
