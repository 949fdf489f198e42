// PRELOGIN option table and LOGIN7 fixed header with its offset/length fields.
#include "login.h"

#include "codepage.h"

namespace tds {
namespace {

// Decodes the two messages that open a TDS connection and builds the answer to the first. Both
// messages locate their variable parts by offset and length pairs counted from the start of the
// payload, and each pair is checked against the payload size before it is followed. PRELOGIN
// numbers are big-endian, LOGIN7 numbers little-endian, so the readers are not interchangeable.
uint16_t be16(const uint8_t* p) {
  return uint16_t((p[0] << 8) | p[1]);
}
uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
  // Each byte is widened before the shift; a plain int could overflow at << 24.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

// Walks 5-byte entries of token, offset and length up to the 0xFF terminator. Without an
// ENCRYPTION option the result is kOff.
std::optional<Encryption> parsePrelogin(const std::vector<uint8_t>& payload) {
  Encryption encryption = Encryption::kOff;
  for (size_t at = 0; at < payload.size(); at += 5) {
    // Tested before the entry size, because the terminator is a single byte and may be the last
    // one.
    if (payload[at] == 0xFF) return encryption;
    if (at + 5 > payload.size()) return std::nullopt;
    const size_t offset = be16(&payload[at + 1]);
    const size_t length = be16(&payload[at + 3]);
    if (offset + length > payload.size()) return std::nullopt;
    // The mask keeps the value within the four enumerators.
    if (payload[at] == 0x01 && length >= 1) encryption = Encryption(payload[offset] & 0x03);
  }
  return std::nullopt;  // no terminator
}

void writePreloginReply(ByteWriter& out) {
  struct Option {
    uint8_t token;
    std::vector<uint8_t> value;
  };
  const Option options[] = {
      {0x00, {16, 0, 0x03, 0xE8, 0, 0}},  // VERSION 16.0.1000, sub-build 0
      {0x01, {uint8_t(Encryption::kNotSupported)}},
      {0x02, {0}},  // INSTOPT: instance name matched
      {0x03, {}},   // THREADID: empty from a server
      {0x04, {0}},  // MARS off
  };
  const size_t count = std::size(options);
  // Values start after five entries and the terminator, at 26. The six VERSION bytes put
  // ENCRYPTION at 32. Both loops must keep the same order or the offsets point at the wrong
  // values.
  size_t offset = count * 5 + 1;
  for (const auto& o : options) {
    out.u8(o.token);
    out.u16be(uint16_t(offset));
    out.u16be(uint16_t(o.value.size()));
    offset += o.value.size();
  }
  out.u8(0xFF);
  for (const auto& o : options) out.bytes(o.value.data(), o.value.size());
}

std::optional<LoginRequest> parseLogin7(const std::vector<uint8_t>& payload, std::string& problem) {
  constexpr size_t kFixed = 94;
  if (payload.size() < kFixed) {
    problem = "LOGIN7 shorter than its fixed part";
    return std::nullopt;
  }
  const uint8_t* p = payload.data();
  // The length field may be smaller than the payload, but not larger.
  if (le32(p) > payload.size()) {
    problem = "LOGIN7 length field exceeds the message";
    return std::nullopt;
  }
  LoginRequest login;
  login.tdsVersion = le32(p + 4);
  login.packetSize = le32(p + 8);
  bool ok = true;
  // Reads the offset and the length in UTF-16 units at a header position. A bad pair clears ok and
  // yields an empty string, so one test after all fields is enough.
  auto text = [&](size_t field, bool password) {
    const size_t offset = le16(p + field);
    const size_t chars = le16(p + field + 2);
    if (offset + 2 * chars > payload.size()) {
      ok = false;
      return std::string();
    }
    std::vector<uint8_t> bytes(p + offset, p + offset + 2 * chars);
    if (password) {
      for (auto& b : bytes) {
        // Undoes the LOGIN7 password encoding in reverse order, XOR first and then the nibble
        // swap: B3 becomes 16, then 61, the letter a.
        b ^= 0xA5;
        b = uint8_t((b << 4) | (b >> 4));
      }
    }
    return utf16ToUtf8(bytes.data(), chars);
  };
  login.host = text(36, false);
  login.user = text(40, false);
  login.password = text(44, true);
  login.app = text(48, false);
  login.language = text(64, false);
  login.database = text(68, false);
  if (!ok) {
    problem = "LOGIN7 field outside the message";
    return std::nullopt;
  }
  return login;
}

std::optional<uint32_t> acknowledgedVersion(uint32_t requested) {
  switch (requested) {
    case 0x71000001:
    case 0x72090002:
    case 0x730A0003:
    case 0x730B0003:
    case 0x74000004:
      return requested;
    case 0x07010000:  // 7.1 as some clients spell it
      return 0x71000001;
    default:
      // Newer 7.x requests are answered with 7.4; the rest get nullopt.
      if (requested > 0x74000004 && requested < 0x80000000) return 0x74000004;
      return std::nullopt;
  }
}

}  // namespace tds
