// A SQL Browser stand-in on loopback, so clients find the sample server by its instance name.
#include "browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tds {

namespace {

// Folds only A to Z, independently of the locale; bytes of accented letters have to match exactly.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string browserReply(std::string_view request, std::string_view instance, uint16_t tcpPort) {
  if (request.empty()) return {};
  const auto kind = static_cast<unsigned char>(request[0]);
  if (kind == 0x04) {
    std::string_view name = request.substr(1);
    // The name ends at the first NUL and anything behind it is ignored. A request without a NUL is
    // taken to its end.
    if (const auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
    if (!sameNameIgnoringCase(name, instance)) return {};
  } else if (kind != 0x02 && kind != 0x03) {
    return {};
  }
  std::string text = "ServerName;VXSAMPLE;InstanceName;";
  text += instance;
  text += ";IsClustered;No;Version;16.0.1000.6;tcp;";
  text += std::to_string(tcpPort);
  text += ";;";
  std::string reply;
  reply += '\x05';
  // The length covers the text only, not the three bytes before it. A text of 300 bytes would be
  // announced as 2C 01.
  reply += static_cast<char>(text.size() & 0xFF);
  reply += static_cast<char>(text.size() >> 8);
  return reply + text;
}

Browser::~Browser() {
  if (fd_ >= 0) close(fd_);
}

bool Browser::open(uint16_t port, std::string& error) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  // No SO_REUSEADDR: a second browser on the port must fail, not share the requests.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = std::strerror(errno);
    close(fd_);
    // Marks the socket as gone, so the destructor doesn't close a descriptor number that may since
    // belong to something else.
    fd_ = -1;
    return false;
  }
  return true;
}

void Browser::run(const std::string& instance, uint16_t tcpPort, const std::atomic<bool>& stop) {
  char buffer[1024];
  while (!stop) {
    pollfd p{fd_, POLLIN, 0};
    // The timeout brings the loop back to the stop test even when no request arrives; a plain
    // recvfrom would block there. Timeouts and poll errors take the same path.
    if (poll(&p, 1, 200) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // The sender's address is kept because the reply goes straight back to it; there is no
    // connection.
    const ssize_t n =
        recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) continue;
    const std::string reply = browserReply(std::string_view(buffer, size_t(n)), instance, tcpPort);
    // Sending an empty string would still put an empty datagram on the wire, so silence needs this
    // skip.
    if (reply.empty()) continue;
    sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace tds
