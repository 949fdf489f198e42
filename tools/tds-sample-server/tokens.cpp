// Byte layouts of ERROR/INFO, DONE, ENVCHANGE and LOGINACK.
#include "tokens.h"

namespace tds {

void writeMessage(ByteWriter& out, const Dialect& d, bool error, const ServerMessage& m) {
  out.u8(error ? 0xAA : 0xAB);
  const size_t lengthAt = out.size();
  out.u16(0);
  out.u32(uint32_t(m.number));
  out.u8(m.state);
  out.u8(m.severity);
  out.usVarchar(m.text);
  out.bVarchar(kServerName);
  out.bVarchar("");
  if (d.wide())
    out.u32(1);
  else
    out.u16(1);
  // The length is patched last because the text size is unknown until written. The subtracted 2 is
  // the length field itself, which the count excludes.
  out.setU16(lengthAt, uint16_t(out.size() - lengthAt - 2));
}

void writeDone(ByteWriter& out, const Dialect& d, uint16_t status, uint16_t curCmd, uint64_t rows) {
  out.u8(0xFD);
  out.u16(status);
  out.u16(curCmd);
  if (d.wide())
    out.u64(rows);
  else
    out.u32(uint32_t(rows));
}

void writeEnvChangeText(ByteWriter& out, uint8_t type, std::string_view newValue,
                        std::string_view oldValue) {
  out.u8(0xE3);
  const size_t lengthAt = out.size();
  out.u16(0);
  out.u8(type);
  out.bVarchar(newValue);
  out.bVarchar(oldValue);
  out.setU16(lengthAt, uint16_t(out.size() - lengthAt - 2));
}

void writeEnvChangeCollation(ByteWriter& out, const Collation& collation) {
  out.u8(0xE3);
  // Counts what follows: type, new-value length, five collation bytes and a zero old-value length,
  // 8 in all. It must change with the writes below.
  out.u16(1 + 1 + 5 + 1);
  out.u8(7);
  out.u8(5);
  out.bytes(collation.bytes.data(), 5);
  out.u8(0);
}

void writeLoginAck(ByteWriter& out, uint32_t version) {
  constexpr std::string_view kProgram = "Microsoft SQL Server";
  out.u8(0xAD);
  // The fixed 10 bytes are the interface byte, four version bytes, the name's length byte and four
  // program version bytes. The name takes two bytes per character, so its 20 characters make the
  // length 50.
  out.u16(uint16_t(10 + 2 * kProgram.size()));
  out.u8(1);  // SQL interface
  out.u32be(version);
  out.bVarchar(kProgram);
  // Program version 16.0.1000: what a SQL Server 2022 reports.
  out.u8(16);
  out.u8(0);
  out.u8(0x03);
  out.u8(0xE8);
}

}  // namespace tds
