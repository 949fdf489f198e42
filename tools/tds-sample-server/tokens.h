// Writers for the TDS response tokens the sample server sends.
#pragma once

#include <cstdint>
#include <string_view>

#include "byte_writer.h"
#include "collation.h"

namespace tds {

enum DoneStatus : uint16_t {
  kDoneFinal = 0x00,
  kDoneMore = 0x01,
  kDoneError = 0x02,
  kDoneCount = 0x10,
  kDoneAttention = 0x20,
};

enum CurCmd : uint16_t { kCmdNone = 0x00, kCmdSelect = 0xC1, kCmdUse = 0xC4, kCmdSet = 0xB9 };

// TDS version in force on a connection; decides field widths (UserType, DONE count, line number).
struct Dialect {
  uint32_t version = 0x74000004;
  bool wide() const { return version >= 0x72000000; }
};

struct ServerMessage {
  int32_t number;
  uint8_t state;
  uint8_t severity;
  std::string_view text;
};

inline constexpr std::string_view kServerName = "VXSAMPLE";

void writeMessage(ByteWriter& out, const Dialect& d, bool error, const ServerMessage& m);
void writeDone(ByteWriter& out, const Dialect& d, uint16_t status, uint16_t curCmd, uint64_t rows);
void writeEnvChangeText(ByteWriter& out, uint8_t type, std::string_view newValue,
                        std::string_view oldValue);
void writeEnvChangeCollation(ByteWriter& out, const Collation& collation);
void writeLoginAck(ByteWriter& out, uint32_t version);

}  // namespace tds
