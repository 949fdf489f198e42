// TDS packet framing over a blocking socket, with polling so a stop request is noticed.
#include "packet_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tds {
namespace {

// Turns the bytes of a socket into whole TDS messages and back. Reading joins packet bodies until
// a header carries the end-of-message bit. Writing goes begin, append as often as needed, end; the
// data collects in one buffer, and each packet header is filled in when the packet closes and its
// length is known. Flushes may come between appends. A send error sets failed_, after which the
// write calls still run but send nothing.
constexpr size_t kHeader = 8;
// Several packets go out in one write: the client reads faster from big chunks, and loopback
// sends cost less per byte.
constexpr size_t kWriteChunk = 1024 * 1024;
// A client that stops in the middle of a message is given up after this long.
constexpr int kMidMessageTimeoutMs = 60'000;

}  // namespace

PacketChannel::PacketChannel(int fd, uint16_t spid, const std::atomic<bool>& stop)
    : fd_(fd), spid_(spid), stop_(stop) {
  // The extra space exceeds the largest packet, so a packet opened below kWriteChunk fits without
  // growing the buffer.
  out_.resize(kWriteChunk + 65536);
}

// Clamps to 512..32767. Do not shrink the size while a packet is open, because append computes the
// free room from it.
void PacketChannel::setPacketSize(size_t size) {
  packetSize_ = size < 512 ? 512 : (size > 32767 ? 32767 : size);
}

// Waits in slices of 250 ms so that a stop is seen soon; a negative timeout waits without limit.
PacketChannel::Wait PacketChannel::waitReadable(int timeoutMs) {
  int waited = 0;
  while (true) {
    if (stop_) return Wait::kStopped;
    pollfd p{fd_, POLLIN, 0};
    const int slice = 250;
    const int r = poll(&p, 1, slice);
    // Hang-up and error count as ready, so that the following recv reports what happened.
    if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR)) ? Wait::kReady : Wait::kClosed;
    if (r < 0 && errno != EINTR) return Wait::kClosed;
    waited += slice;
    if (timeoutMs >= 0 && waited >= timeoutMs) return Wait::kTimeout;
  }
}

// Loops until size bytes have arrived, since recv may return fewer. On false, status holds the
// reason.
bool PacketChannel::readExact(uint8_t* dst, size_t size, bool inMessage, ReadStatus& status,
                              std::string& problem) {
  size_t got = 0;
  while (got < size) {
    // Between messages a client may stay idle for any time; once a byte has arrived, the timeout
    // applies.
    const Wait w = waitReadable(inMessage || got > 0 ? kMidMessageTimeoutMs : -1);
    if (w == Wait::kStopped) {
      status = ReadStatus::kStopped;
      return false;
    }
    if (w == Wait::kTimeout) {
      status = ReadStatus::kMalformed;
      problem = "client stopped sending in the middle of a message";
      return false;
    }
    if (w == Wait::kClosed) {
      status = ReadStatus::kClosed;
      return false;
    }
    const ssize_t n = recv(fd_, dst + got, size - got, 0);
    if (n == 0) {
      // End of stream is a normal close only before the first byte of a message.
      status = (inMessage || got > 0) ? ReadStatus::kMalformed : ReadStatus::kClosed;
      problem = "connection closed in the middle of a message";
      return false;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      status = ReadStatus::kClosed;
      return false;
    }
    got += size_t(n);
  }
  return true;
}

ReadStatus PacketChannel::read(Message& message, std::string& problem) {
  message.payload.clear();
  ReadStatus status = ReadStatus::kOk;
  for (size_t packets = 0;; ++packets) {
    uint8_t header[kHeader];
    // Only the first header may be waited for without limit; later ones belong to a message
    // already begun.
    if (!readExact(header, kHeader, packets > 0, status, problem)) return status;
    const size_t length = (size_t(header[2]) << 8) | header[3];
    if (length < kHeader) {
      problem = "packet length " + std::to_string(length) + " is shorter than its header";
      return ReadStatus::kMalformed;
    }
    if (packets == 0) {
      message.type = header[0];
    } else if (header[0] != message.type) {
      problem = "packet type changed inside a message";
      return ReadStatus::kMalformed;
    }
    const size_t body = length - kHeader;
    // Checked before the resize, so a client cannot make the payload grow past the limit.
    if (message.payload.size() + body > kMaxMessage) {
      problem = "message longer than " + std::to_string(kMaxMessage) + " bytes";
      return ReadStatus::kMalformed;
    }
    const size_t at = message.payload.size();
    message.payload.resize(at + body);
    if (body && !readExact(message.payload.data() + at, body, true, status, problem)) return status;
    if (header[1] & 0x01) return ReadStatus::kOk;
  }
}

void PacketChannel::openPacket() {
  if (outSize_ + packetSize_ > out_.size()) out_.resize(outSize_ + packetSize_);
  packetStart_ = outSize_;
  // Leaves room for the header, which closePacket fills in.
  outSize_ += kHeader;
  open_ = true;
}

void PacketChannel::closePacket(bool last) {
  const size_t length = outSize_ - packetStart_;
  uint8_t* h = out_.data() + packetStart_;
  h[0] = type_;
  h[1] = last ? 0x01 : 0x00;
  h[2] = uint8_t(length >> 8);
  h[3] = uint8_t(length);
  h[4] = uint8_t(spid_ >> 8);
  h[5] = uint8_t(spid_);
  h[6] = packetId_++;
  // Starts at 1 for each message and wraps from 255 to 0.
  h[7] = 0;
  open_ = false;
}

void PacketChannel::begin(uint8_t type) {
  type_ = type;
  packetId_ = 1;
  outSize_ = 0;
  openPacket();
}

void PacketChannel::append(const uint8_t* data, size_t size) {
  while (size > 0) {
    if (!open_) openPacket();
    const size_t room = packetSize_ - (outSize_ - packetStart_);
    // A full packet is closed only when more data comes. If the data ends exactly here, end can
    // still mark this packet as the last one.
    if (room == 0) {
      closePacket(false);
      if (outSize_ >= kWriteChunk) writeOut(outSize_);
      continue;
    }
    const size_t n = size < room ? size : room;
    std::memcpy(out_.data() + outSize_, data, n);
    outSize_ += n;
    data += n;
    size -= n;
  }
}

void PacketChannel::end() {
  // After flushPartial no packet is open, so a bare 8-byte packet carries the end bit.
  if (!open_) openPacket();
  closePacket(true);
  writeOut(outSize_);
}

void PacketChannel::flushComplete() {
  if (!open_) {
    writeOut(outSize_);
    return;
  }
  // Send whole packets only; the open one moves to the front of the buffer.
  const size_t pending = outSize_ - packetStart_;
  writeOut(packetStart_);
  // Matches the move made by writeOut; the header position must follow the data.
  packetStart_ = 0;
  outSize_ = pending;
}

// Also sends the unfinished packet, closed short and without the end bit. The next append opens a
// new one.
void PacketChannel::flushPartial() {
  if (open_) closePacket(false);
  writeOut(outSize_);
}

void PacketChannel::writeOut(size_t upTo) {
  size_t sent = 0;
  while (!failed_ && sent < upTo) {
    const ssize_t n = send(fd_, out_.data() + sent, upTo - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;  // peer gone, send timeout or shut down for a stop
      break;
    }
    sent += size_t(n);
  }
  // Sent bytes leave the buffer even after a failure, so it does not keep growing for a dead peer.
  if (upTo < outSize_) std::memmove(out_.data(), out_.data() + upTo, outSize_ - upTo);
  outSize_ -= upTo;
}

// Returns at once when nothing has arrived; otherwise it reads one whole message, which can wait
// for the rest of it. Any outcome but an attention marks the channel as failed.
bool PacketChannel::attentionPending() {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  Message m;
  std::string problem;
  if (read(m, problem) != ReadStatus::kOk) {
    failed_ = true;
    return false;
  }
  if (m.type == kAttention) return true;
  failed_ = true;  // a new request while a response is still going: protocol violation
  return false;
}

}  // namespace tds
