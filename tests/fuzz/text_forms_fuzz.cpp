// Fuzz target: the text forms of numbers, dates and texts, and the readers of numbers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/base/errors.h"
#include "platform/text_forms/text_forms.h"

namespace vx {
namespace {

// A decimal's form is its own form again: rounded, trimmed, never "-0".
void requireDecimal(std::string_view exact, const RegionalSettings& rs) {
  std::string form;
  try {
    form = textFormDecimal(exact, rs);
  } catch (const EConvertError&) {
    // Text that is no decimal number is refused with this exception, which is an accepted outcome.
    return;
  }
  fuzz::require(!form.empty() && form != "-0", "a decimal's form is a number", form);
  const std::size_t sep = form.find(rs.decimalSeparator);
  if (sep != std::string::npos) {
    // In "12,3456" the separator is at 2 and the size is 7, so 7 - 2 - 1 = 4 decimals, the most
    // allowed.
    fuzz::require(sep + 1 < form.size() && form.size() - sep - 1 <= 4 && form.back() != '0',
                  "at most 4 decimals, no trailing zeros", form);
    fuzz::require(sep > 0 && form[sep - 1] != '-', "a digit before the separator", form);
  }
  // textFormDecimal reads the driver's notation with '.', so the regional separator is swapped
  // back first. At most 4 decimals are left, so the second rounding changes nothing.
  std::string plain = form;
  if (sep != std::string::npos) plain[sep] = '.';
  fuzz::require(textFormDecimal(plain, rs) == form, "a decimal's form reads back as itself", form);
}

// A float's 15 digits read back within their rounding.
void requireFloat(double value, const RegionalSettings& rs) {
  // The form is made before the checks below, so values that are not read back still go through
  // the formatting.
  const std::string form = textFormFloat(value, rs);
  if (!std::isfinite(value)) return;
  // Rounded to 15 digits, the largest doubles would pass the range; the smallest lose digits.
  if (value != 0 && (!std::isnormal(value) || std::fabs(value) > 1e308)) return;
  const double back = readTextAsDouble(form, rs);
  // Rounding to 15 significant digits moves a value by at most about 5e-15 of its size, which is
  // within the limit. For 0 the limit is 0, so it must read back exactly.
  fuzz::require(std::fabs(back - value) <= std::fabs(value) * 1e-14, "a float reads back", form);
}

SqlTimestamp timestamp(FuzzedDataProvider& input) {
  SqlTimestamp t;
  t.year = input.ConsumeIntegralInRange(1, 9999);
  t.month = input.ConsumeIntegralInRange(1, 12);
  // The day is drawn without regard to the month, so dates such as 31 February reach the
  // formatting too.
  t.day = input.ConsumeIntegralInRange(1, 31);
  t.hour = input.ConsumeIntegralInRange(0, 23);
  t.minute = input.ConsumeIntegralInRange(0, 59);
  t.second = input.ConsumeIntegralInRange(0, 59);
  t.fractionNs = input.ConsumeIntegralInRange<std::uint32_t>(0, 999999999);
  return t;
}

}  // namespace
}  // namespace vx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  FuzzedDataProvider input(data, size);
  RegionalSettings rs;
  rs.decimalSeparator = input.ConsumeBool() ? ',' : '.';
  rs.ansiCodePage = input.PickValueInArray({1250, 1252, 65001});
  requireFloat(input.ConsumeFloatingPoint<double>(), rs);
  const SqlTimestamp t = timestamp(input);
  const std::string pattern = input.ConsumeRandomLengthString(32);
  std::string out;
  // Pattern and date have no expected text here; the run only has to get through them without a
  // crash or an exception.
  appendDateTimePattern(out, pattern, t, rs);
  textFormDateTime(t, rs);
  const std::string text = input.ConsumeRemainingBytesAsString();
  requireDecimal(text, rs);
  // The unary plus turns each lambda into a plain function pointer. The two then share one type,
  // which the braced list needs.
  for (auto read :
       {+[](std::string_view s, const RegionalSettings&) { readDecimalAsDouble(s); },
        +[](std::string_view s, const RegionalSettings&r) { readTextAsDouble(s, r); }}) {
    // Only EConvertError is accepted from the readers. Any other exception leaves the function and
    // ends the run as a crash.
    try {
      read(text, rs);
    } catch (const EConvertError&) {
    }
  }
  textFormUtf8(text, rs);
  textFormBinary(text);
  return 0;
}
