// PRELOGIN negotiation and LOGIN7 decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_writer.h"

namespace tds {

enum class Encryption : uint8_t { kOff = 0, kOn = 1, kNotSupported = 2, kRequired = 3 };

// The client's ENCRYPTION option; nullopt when the message is not a valid PRELOGIN.
std::optional<Encryption> parsePrelogin(const std::vector<uint8_t>& payload);
// Reply that announces no encryption support, so the client stays on plain TDS.
void writePreloginReply(ByteWriter& out);

struct LoginRequest {
  uint32_t tdsVersion = 0;
  uint32_t packetSize = 4096;
  std::string host, user, password, app, language, database;
};

// Decodes LOGIN7; nullopt (with `problem`) when any field lies outside the message.
std::optional<LoginRequest> parseLogin7(const std::vector<uint8_t>& payload, std::string& problem);

// The version to acknowledge: what the client asked for, for the versions 7.1 to 7.4.
std::optional<uint32_t> acknowledgedVersion(uint32_t requested);

}  // namespace tds
