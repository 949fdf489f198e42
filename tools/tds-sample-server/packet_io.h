// TDS packet framing: reading whole client messages and writing packet-sized responses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tds {

enum PacketType : uint8_t {
  kSqlBatch = 0x01,
  kRpc = 0x03,
  kTabularResult = 0x04,
  kAttention = 0x06,
  kTransactionManager = 0x0E,
  kLogin7 = 0x10,
  kPrelogin = 0x12,
};

struct Message {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

enum class ReadStatus { kOk, kClosed, kMalformed, kStopped };

class PacketChannel {
 public:
  // Largest client message accepted; a batch text is far smaller.
  static constexpr size_t kMaxMessage = 16 * 1024 * 1024;

  PacketChannel(int fd, uint16_t spid, const std::atomic<bool>& stop);

  // Reads one whole message (all packets up to end-of-message). On kMalformed, `problem` says why.
  ReadStatus read(Message& message, std::string& problem);

  void setPacketSize(size_t size);
  size_t packetSize() const { return packetSize_; }

  // Response writing: begin, append any number of bytes, end. Full packets are sent in large
  // writes as they accumulate; end() sends the rest with the end-of-message bit.
  void begin(uint8_t type = kTabularResult);
  void append(const uint8_t* data, size_t size);
  void end();
  // Sends the packets completed so far (used to make slow or interrupted streams visible).
  void flushComplete();
  // Sends everything, closing no packet: used before dropping a connection on purpose.
  void flushPartial();
  // True when a write failed or the peer is gone; the session then ends.
  bool failed() const { return failed_; }
  // Non-blocking check for an ATTENTION message from the client.
  bool attentionPending();

 private:
  enum class Wait { kReady, kClosed, kStopped, kTimeout };
  Wait waitReadable(int timeoutMs);
  bool readExact(uint8_t* dst, size_t size, bool inMessage, ReadStatus& status,
                 std::string& problem);
  void closePacket(bool last);
  void openPacket();
  void writeOut(size_t upTo);

  int fd_;
  uint16_t spid_;
  const std::atomic<bool>& stop_;
  size_t packetSize_ = 4096;
  uint8_t type_ = kTabularResult;
  uint8_t packetId_ = 1;
  std::vector<uint8_t> out_;
  size_t outSize_ = 0;
  size_t packetStart_ = 0;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace tds
