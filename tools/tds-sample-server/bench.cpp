// tds-sample-bench: measures how fast the sample server streams a wide table to a raw client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "byte_writer.h"
#include "collation.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

// 46 columns: int, nvarchar(50), datetime, decimal(18,4) repeated, about 1 kB per row.
void makeTable(const fs::path& file, long rows, const char* text, bool distinct) {
  // Builds the CREATE and INSERT texts side by side from one column count, so they can't disagree.
  // Types follow c % 4, which over 46 columns gives 12 int, 12 nvarchar, 11 datetime and 11
  // decimal columns.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string create = "CREATE TABLE wide (";
  std::string insert = "INSERT INTO wide VALUES (";
  static const char* kTypes[] = {"int", "nvarchar(50)", "datetime", "decimal(18,4)"};
  for (int c = 0; c < 46; ++c) {
    create += (c ? ", c" : "c") + std::to_string(c) + " " + kTypes[c % 4];
    insert += c ? ", ?" : "?";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  // One transaction holds all the inserts; without it SQLite would commit each row separately, and
  // filling the table would take far longer.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
  std::string rowText = text;
  char date[32] = "2021-03-04 05:06:07.123";
  for (long r = 0; r < rows; ++r) {
    if (distinct) {
      // Every row's texts and dates differ from the previous row's: nothing is reused.
      rowText = std::string(text) + " " + std::to_string(r);
      // Row 3725, for example, gets 01:02:05.725. The milliseconds come from r % 1000, so
      // neighbouring rows differ in them as well as in the seconds.
      std::snprintf(date, sizeof date, "2021-03-04 %02ld:%02ld:%02ld.%03ld", r / 3600 % 24,
                    r / 60 % 60, r % 60, r % 1000);
    }
    for (int c = 0; c < 46; ++c) {
      switch (c % 4) {
        case 0:
          // Numbers every cell of the table uniquely: row 2, column 4 holds 2 * 46 + 4 = 96. Bind
          // positions start at 1, hence c + 1.
          sqlite3_bind_int64(st, c + 1, r * 46 + c);
          break;
        case 1:
          // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. The buffer
          // must therefore stay unchanged until sqlite3_step has run; rowText and date change only
          // at the top of the next row, and are bound again before the next step.
          sqlite3_bind_text(st, c + 1, rowText.c_str(), -1, SQLITE_STATIC);
          break;
        case 2:
          sqlite3_bind_text(st, c + 1, date, -1, SQLITE_STATIC);
          break;
        default:
          sqlite3_bind_double(st, c + 1, 12345.6789 + r);
          break;
      }
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Sends the body as a single packet behind an 8-byte header: type, status 1 for end of message,
// then the big-endian length, which counts the header too. A 1-byte body gives 00 09. Body and
// header together must fit the 16-bit length.
void sendMessage(int fd, uint8_t type, const tds::ByteWriter& body) {
  std::vector<uint8_t> packet(8 + body.size());
  packet[0] = type;
  packet[1] = 1;
  packet[2] = uint8_t(packet.size() >> 8);
  packet[3] = uint8_t(packet.size());
  packet[6] = 1;
  std::memcpy(packet.data() + 8, body.data(), body.size());
  send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
}

// Reads one whole response; returns its payload's last bytes and the byte count.
bool readResponse(int fd, std::vector<uint8_t>& tail, size_t& bytes) {
  bytes = 0;
  // The length field is 16 bits wide, so a payload is at most 65535 - 8 = 65527 bytes and fits
  // without a further check.
  std::vector<uint8_t> buffer(65536);
  // Bounded by the server: every packet ends with the end-of-message bit or the socket closes.
  while (true) {
    uint8_t header[8];
    size_t got = 0;
    while (got < 8) {
      // TCP may deliver the header in pieces, so the loop collects until 8 bytes are there. Zero
      // means the peer closed, a negative value an error; both end the read as failed.
      const ssize_t n = recv(fd, header + got, 8 - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    const size_t length = (size_t(header[2]) << 8) | header[3];
    // A smaller value would wrap around in the unsigned length - 8 below.
    if (length < 8) return false;
    got = 0;
    while (got < length - 8) {
      const ssize_t n = recv(fd, buffer.data() + got, length - 8 - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    // Headers are counted as well, so the printed MB figure is the whole stream, not just the
    // payload.
    bytes += length;
    // Each packet replaces the previous one, so the caller ends up with the payload of the last
    // packet only.
    tail.assign(buffer.begin(), buffer.begin() + long(got));
    if (header[1] & 1) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 200'000;
  const char* text = "Příliš žluťoučký kůň úpěl ďábelské ódy";
  bool distinct = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rows" && i + 1 < argc) {
      // When the argument is not a number, from_chars leaves rows untouched and the default of
      // 200,000 stands.
      std::from_chars(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]), rows);
      ++i;
    } else if (arg == "--ascii") {
      text = "Prilis zlutoucky kun upel";  // the shorter ASCII rows of the client measurements
    } else if (arg == "--distinct") {
      distinct = true;
    } else {
      std::fprintf(stderr, "usage: tds-sample-bench [--rows N] [--ascii] [--distinct]\n");
      return 2;
    }
  }
  // The process id keeps benches that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tds-sample-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  makeTable(dir / "bench.sqlite", rows, text, distinct);

  tds::ServerConfig config;
  config.dataDir = dir.string();
  config.collation = *tds::findCollation("Czech_CI_AS");
  std::atomic<bool> stop{false};

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the system picks a free one. getsockname then writes it back into
  // address, which the client uses to connect.
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // CPU time of the server thread: the server's own cost, whatever else loads the machine.
  std::atomic<double> serverCpu{0}, serverUser{0};
  // The lambda holds references to locals of main, so the thread has to be joined before they go.
  // The socket already listens, so the client may connect before accept is reached.
  std::thread server([&] {
    const int fd = accept(listener, nullptr, nullptr);
    tds::runSession(fd, 1, config, stop);
    rusage usage{};
    // RUSAGE_THREAD covers the calling thread alone, so this must run inside the server thread,
    // after the session has ended.
    getrusage(RUSAGE_THREAD, &usage);
    serverUser = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    serverCpu = serverUser + double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    close(fd);
  });

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::vector<uint8_t> tail;
  size_t bytes = 0;
  tds::ByteWriter prelogin;
  // 0xFF ends the prelogin option list; sent alone, it means a list without options.
  prelogin.u8(0xFF);
  sendMessage(fd, 0x12, prelogin);
  readResponse(fd, tail, bytes);

  tds::ByteWriter login;
  login.grow(94);
  std::memset(login.data(), 0, 94);
  const std::string database = "bench";
  login.utf16(database);
  // The total length can be set only after the name is appended: 94 fixed bytes plus 10 for
  // "bench" in UTF-16 make 104.
  login.setU32(0, uint32_t(login.size()));
  login.setU32(4, 0x74000004);
  login.setU32(8, 4096);
  for (int field = 36; field < 94 - 4; field += 4) login.setU16(size_t(field), 94);
  login.setU16(68, 94);
  // The length is in UTF-16 units, not bytes: 5 for "bench", starting at offset 94. The ASCII name
  // makes size() the right count.
  login.setU16(70, uint16_t(database.size()));
  sendMessage(fd, 0x10, login);
  if (!readResponse(fd, tail, bytes)) return std::fprintf(stderr, "login failed\n"), 1;

  tds::ByteWriter batch;
  // The batch opens with a header block whose length counts itself, so 4 means that no headers
  // follow.
  batch.u32(4);
  batch.utf16("SELECT * FROM wide");
  // Timing starts after the table is built and the login answered, so it covers only the query up
  // to its last packet.
  const auto start = std::chrono::steady_clock::now();
  sendMessage(fd, 0x01, batch);
  const bool ok = readResponse(fd, tail, bytes);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t sent = 0;
  // The closing DONE token is 13 bytes: 0xFD, two 2-byte fields and an 8-byte little-endian row
  // count. A count of 200,000 arrives as 40 0D 03 followed by five zero bytes.
  if (ok && tail.size() >= 13 && tail[tail.size() - 13] == 0xFD)
    for (int k = 0; k < 8; ++k) sent |= uint64_t(tail[tail.size() - 8 + size_t(k)]) << (8 * k);
  close(fd);
  stop = true;
  // The thread stores its CPU times just before it finishes, so they are read only after the join.
  server.join();
  std::printf(
      "%llu rows of 46 columns, %.1f MB in %.3f s: %.0f rows/s, %.0f MB/s; server thread CPU "
      "%.3f s (%.3f s in the server's own code): %.0f rows per CPU second\n",
      static_cast<unsigned long long>(sent), double(bytes) / 1e6, seconds, double(sent) / seconds,
      double(bytes) / 1e6 / seconds, serverCpu.load(), serverUser.load(),
      double(sent) / serverCpu.load());
  close(listener);
  fs::remove_all(dir);
  // A failed read leaves sent at 0, so a broken run with a nonzero row count exits with 1.
  return sent == uint64_t(rows) ? 0 : 1;
}
