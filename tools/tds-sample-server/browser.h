// The SQL Browser's answer for one named instance: the SQL Server Resolution Protocol over UDP.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tds {

// The reply to one request datagram, or empty when none is due: a unicast request for this
// instance (0x04, the name, NUL; letter case ignored) and the requests for every instance (0x02,
// 0x03) get 0x05, the little-endian length and
// "ServerName;...;InstanceName;<instance>;IsClustered;No;Version;...;tcp;<port>;;". A request for
// another instance gets nothing, as the real service gives.
std::string browserReply(std::string_view request, std::string_view instance, uint16_t tcpPort);

class Browser {
 public:
  Browser() = default;
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Binds UDP 127.0.0.1:port. False, with the system's reason in `error`, when it cannot (the
  // port is taken, or needs rights this process lacks).
  bool open(uint16_t port, std::string& error);
  // Answers requests until stop is set; notices it within 200 ms.
  void run(const std::string& instance, uint16_t tcpPort, const std::atomic<bool>& stop);

 private:
  int fd_ = -1;
};

}  // namespace tds
