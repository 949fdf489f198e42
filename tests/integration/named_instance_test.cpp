// Named instances: the sample server's SQL Browser answer, and the command line finding the
// server through the driver's own instance lookup on UDP 127.0.0.1:1434.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "platform/connect/data_link.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

using Result = CommandResult;

// A UDP socket on a free loopback port; the port stays taken while the object lives.
class UdpSocket {
 public:
  // The zeroed address carries port 0, which makes the kernel pick a free port; getsockname then
  // reads the choice back into the same struct.
  UdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~UdpSocket() { close(fd_); }
  int port() const { return port_; }

  // Sends the request to 127.0.0.1:port and gives the reply, or "" after waitMs without one.
  std::string ask(int port, std::string_view request, int waitMs = 500) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd_, POLLIN, 0};
    // A timeout (0) and a poll error (negative) both give "", and so does an empty datagram below,
    // so a caller reads "" as no answer.
    if (poll(&p, 1, waitMs) <= 0) return {};
    char buffer[2048];
    // One recv takes one whole datagram, so no loop is needed; the answers expected here are under
    // 100 bytes, far below the buffer.
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback UDP port that was free a moment ago.
int freeUdpPort() {
  // The number is read before the probe is destroyed, and its destructor releases the port so that
  // the server can bind it.
  const UdpSocket probe;
  return probe.port();
}

// Builds the expected reply: the byte 0x05, the text's length as two bytes with the low one first,
// then the text. With a five-digit TCP port the text is 88 characters, so the length bytes are
// 0x58 0x00 and the reply is 91 bytes.
std::string browserAnswer(int tcpPort) {
  const std::string text =
      "ServerName;VXSAMPLE;InstanceName;VORTAMEX;IsClustered;No;Version;"
      "16.0.1000.6;tcp;" +
      std::to_string(tcpPort) + ";;";
  return std::string("\x05", 1) + char(text.size() & 0xFF) + char(text.size() >> 8) + text;
}

TEST(SampleServerBrowser, AnswersOnlyForItsInstance) {
  const int browserPort = freeUdpPort();
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  // The browser port is a free one, so this test needs no hold on UDP 1434.
  o.extraArgs = {"--instance", "VORTAMEX", "--browser-port", std::to_string(browserPort)};
  SampleServer server(o);

  UdpSocket client;
  // The explicit length keeps the closing NUL in the request: 1 type byte + 8 letters + 1 NUL =
  // 10. Without it the string would end before the NUL.
  EXPECT_EQ(client.ask(browserPort, std::string("\x04VORTAMEX\0", 10)),
            browserAnswer(server.port()));
  // The instance name is matched without regard to case, and the answer still spells it in
  // capitals.
  EXPECT_EQ(client.ask(browserPort, std::string("\x04vortamex\0", 10)),
            browserAnswer(server.port()));
  // A lone 0x03 names no instance and gets the same answer.
  EXPECT_EQ(client.ask(browserPort, std::string("\x03", 1)), browserAnswer(server.port()));
  // Silence is the expected result from here on, so each of these three requests waits the full
  // 500 ms. They cover another name, a longer name that starts with the right one, and the right
  // name behind a different first byte.
  EXPECT_EQ(client.ask(browserPort, std::string("\x04JINA\0", 6)), "");
  EXPECT_EQ(client.ask(browserPort, std::string("\x04VORTAMEXX\0", 11)), "");
  EXPECT_EQ(client.ask(browserPort, std::string("\x0F\x01VORTAMEX\0", 11)), "");
}

TEST(SampleServerBrowser, SaysSoWhenThePortIsTaken) {
  // Holds the port for the whole test, unlike freeUdpPort, so the server's own bind has to fail.
  UdpSocket taken;
  TempDir dir("browser-taken");
  // If the server started after all it would run on; timeout then ends it after 20 seconds with
  // code 124, which fails the check for 1.
  const Result r = runCommand("timeout 20 " + shellQuote(SampleServer::binaryPath()),
                              {"--data", VX_SAMPLE_DATA_DIR, "--port", "0", "--instance",
                               "VORTAMEX", "--browser-port", std::to_string(taken.port())},
                              dir.file("out"), dir.file("err"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tds-sample-server: cannot answer for instance VORTAMEX: UDP 127.0.0.1:" +
                       std::to_string(taken.port()) +
                       " cannot be bound (Address already in use)\n");
  // The server must give up before it announces that it is listening.
  EXPECT_EQ(r.out.find("listening"), std::string::npos);
}

// FreeTDS asks UDP 1434 only: these tests hold it (ctest RESOURCE_LOCK) while they run.
class NamedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    // No --browser-port is passed, so the server answers on its default port, the one the driver
    // asks.
    o.extraArgs = {"--instance", "VORTAMEX"};
    server_ = std::make_unique<SampleServer>(o);
  }

  // Writes a data link with the server's real login, so only the data source decides whether a
  // connection succeeds. Every call writes the same path, replacing the link before it.
  std::string dataLink(const std::string& dataSource) {
    DataLink link;
    link.set("Provider", "SQLOLEDB.1");
    link.set("Persist Security Info", "True");
    link.set("User ID", server_->options().user);
    link.set("Password", server_->options().password);
    link.set("Initial Catalog", "master");
    link.set("Data Source", dataSource);
    const std::string path = dir_.file("mssql.udl");
    writeDataLinkFile(path, link);
    return path;
  }

  Result cli(const std::vector<std::string>& args) {
    // env sets the locale for the child process alone and leaves the test's own environment as it
    // was.
    return runCommand("env LC_ALL=cs_CZ.UTF-8 " + shellQuote(VX_CLI), args, dir_.file("out"),
                      dir_.file("err"));
  }

  TempDir dir_{"named-instance"};
  std::unique_ptr<SampleServer> server_;
};

TEST_F(NamedInstanceTest, ListsAndConvertsThroughTheBrowserAnswer) {
  // The data source names no TCP port, so the command line can reach the server only with the port
  // from the browser answer.
  const std::string udl = dataLink("127.0.0.1\\VORTAMEX");
  const Result list = cli({"--list", "--udl", udl});
  ASSERT_EQ(list.code, 0) << list.err;
  // The line breaks on both sides demand a whole line; a bare search would also be met by
  // vortamex-prazdna.
  EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;

  const std::string target = dir_.file("instance.db");
  const Result run = cli({"--udl", udl, "--database", "vortamex", "--output", target, "--schema",
                          std::string(VX_SOURCE_DIR) + "/resources/schema.sql"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(countRows(target, "opravy"), 164);
}

TEST_F(NamedInstanceTest, AnUnknownInstanceFailsWithTheConnectionMessage) {
  const Result list = cli({"--list", "--udl", dataLink("127.0.0.1\\NEZNAMA")});
  EXPECT_EQ(list.code, 3);
  // rfind with position 0 can match only at the start, so the message must open the error output;
  // more text may follow it.
  EXPECT_EQ(
      list.err.rfind("Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n", 0),
      0u)
      << list.err;
  // The password stands in the data link that was read, so the error text must not repeat it.
  EXPECT_EQ(list.err.find(server_->options().password), std::string::npos);
}

}  // namespace
}  // namespace vx
