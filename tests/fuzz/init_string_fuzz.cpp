// Fuzz target: the OLE DB init string's reader and writer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/connect/init_string.h"

namespace vx {
namespace {

bool holdsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether the file could not carry the link, so that the writer may refuse it.
bool writerMayRefuse(const DataLink& link) {
  for (const auto& [keyword, value] : link.properties) {
    if (keyword.empty() || isBlank(keyword.front()) || isBlank(keyword.back()) ||
        keyword.find(';') != std::string::npos || holdsLineBreakOrNul(keyword) ||
        holdsLineBreakOrNul(value))
      return true;
  }
  return false;
}

// What the writer writes, the reader reads back as the same list.
void requireRoundTrip(const DataLink& link) {
  std::string written;
  try {
    written = serializeInitString(link);
  } catch (const DataLinkError& e) {
    fuzz::require(writerMayRefuse(link), "the writer refuses only what the file cannot carry",
                  e.what());
    fuzz::require(!fuzz::showsSecret(e.what()), "no password in the writer's message", e.what());
    return;
  }
  DataLink back;
  try {
    back = parseInitString(written, "");
  } catch (const DataLinkError& e) {
    fuzz::fail("the reader reads what the writer wrote", written);
  }
  fuzz::require(back.properties == link.properties, "a written init string reads back equal",
                written);
  fuzz::require(serializeInitString(back) == written, "writing twice gives one text", written);
}

}  // namespace
}  // namespace vx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    requireRoundTrip(parseInitString(text, ""));
  } catch (const DataLinkError&) {
  }
  // A password before or after whatever the text holds never reaches a message.
  const std::string secret(fuzz::kSecret);
  for (const std::string& s :
       {"Password=" + secret + ";" + text, text + ";Password='" + secret + "'",
        "Password=\"" + secret + text}) {
    try {
      parseInitString(s, "fuzz.udl");
    } catch (const DataLinkError& e) {
      fuzz::require(!fuzz::showsSecret(e.what()), "no password in the reader's message", e.what());
    }
  }
  // The writer on properties the bytes make.
  FuzzedDataProvider input(data, size);
  DataLink made;
  while (input.remaining_bytes() > 0 && made.properties.size() < 8) {
    std::string keyword = input.ConsumeRandomLengthString(32);
    made.set(keyword, input.ConsumeRandomLengthString(64));
  }
  if (input.ConsumeBool()) made.set("Password", secret + input.ConsumeRemainingBytesAsString());
  requireRoundTrip(made);
  return 0;
}
