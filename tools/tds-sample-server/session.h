// One client connection: login, then batches until the client leaves or the server stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "collation.h"
#include "server_log.h"

namespace tds {

struct ServerConfig {
  std::string dataDir;
  std::optional<std::string> user;  // no user: every login is accepted
  std::string password;
  Collation collation;
  ServerLog* log = nullptr;
  uint64_t dropAfterRows = 0;  // 0: never
  int rowDelayMs = 0;
  int64_t countOffset = 0;  // added to every COUNT_BIG(*) answer: a table that changed meanwhile
  bool stall = false;
};

// Serves the connected socket `fd` until it closes; never throws. The caller closes `fd`.
void runSession(int fd, uint32_t connectionId, const ServerConfig& config,
                const std::atomic<bool>& stop);

}  // namespace tds
