// Fuzz target: the code pages, both ways, and the count of replaced characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/base/errors.h"
#include "platform/base/unicode.h"
#include "platform/locale/code_page.h"

namespace vx {
namespace {

// 65001 is UTF-8, the others are Windows code pages. One that isSupportedCodePage denies ends the
// run early without a failure.
constexpr int kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251, 1252,
                              1253, 1254, 1255, 1256, 1257, 1258, 65001};

// A text whose conversion counts no replacement converts back to itself.
void requireCountedOrExact(const std::string& utf8, int codePage) {
  // The counter covers the whole thread and is not reset here, so only its change across this one
  // conversion tells whether a character was replaced.
  const std::uint64_t before = lossyConversionsOnThisThread();
  const std::string ansi = utf8ToAnsi(utf8, codePage);
  const bool counted = lossyConversionsOnThisThread() != before;
  if (!unicode::isValidUtf8(utf8)) {
    fuzz::require(counted || unicode::isAscii(utf8), "invalid UTF-8 is counted as replaced", utf8);
    return;
  }
  // The rule runs one way: a counted conversion is not compared, because a replaced character
  // cannot come back.
  if (!counted)
    fuzz::require(ansiToUtf8(ansi, codePage) == utf8, "an uncounted conversion is exact", utf8);
}

}  // namespace
}  // namespace vx

// The same bytes are used in three ways: as text in the chosen code page, as UTF-8 that may be
// invalid, and as UTF-16 units.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  FuzzedDataProvider input(data, size);
  const int codePage = input.PickValueInArray(kCodePages);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  if (!isSupportedCodePage(codePage)) return 0;
  // Any bytes read in the code page give valid Unicode.
  const std::string utf8 = ansiToUtf8(bytes, codePage);
  fuzz::require(unicode::isValidUtf8(utf8), "the code page reads as valid UTF-8", bytes);
  const std::u16string utf16 = ansiToUtf16(bytes, codePage);
  std::string again;
  // appendUtf16AsUtf8 returns true when it met a lone surrogate, so the result is negated. It
  // stands left of && because it fills the string compared on the right.
  fuzz::require(!unicode::appendUtf16AsUtf8(again, utf16) && again == utf8,
                "UTF-16 and UTF-8 read the code page alike", bytes);
  requireCountedOrExact(bytes, codePage);
  requireCountedOrExact(utf8, codePage);
  // The bytes as UTF-16 units, lone surrogates and all.
  std::u16string units;
  // Pairs of bytes are joined low byte first: 0x41 0x01 gives 0x0141. The casts to unsigned char
  // keep bytes from 0x80 up from spreading their sign into the high half. An odd last byte is left
  // out.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  const std::uint64_t before = lossyConversionsOnThisThread();
  const std::string fromUnits = utf16ToAnsi(units, codePage);
  const bool counted = lossyConversionsOnThisThread() != before;
  std::string checked;
  // The conversion to UTF-8 serves only to detect lone surrogates here. Well-formed text that was
  // counted meets neither check, since a code page may lack some of its characters.
  if (unicode::appendUtf16AsUtf8(checked, units))
    fuzz::require(counted, "a lone surrogate is counted");
  else if (!counted)
    fuzz::require(ansiToUtf16(fromUnits, codePage) == units, "an uncounted conversion is exact");
  return 0;
}
