// Data-link files as the editor writes them, with what --connection-info prints for each on
// Linux and on Windows: the one table both platforms' tests run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct DataLinkCase {
  std::string name;
  std::string initString;  // the line after the comment, UTF-8
  // What --connection-info prints on stdout; "!" and the problem for a refused file (exit 3).
  std::string linuxOut;
  std::string windowsOut;
  // The ODBC drivers the Windows row needs installed (besides "SQL Server").
  std::vector<std::string> windowsDrivers;
};

// The password of every row that has one, where it is not the subject of the row itself.
inline constexpr std::string_view kCasePassword = "Tajne-Heslo-77";

const std::vector<DataLinkCase>& dataLinkCases();

// A data link whose Extended Properties or password a driver could read otherwise than written,
// against the sample server ("%PORT%" stands for its port). The Extended Properties name the
// driver "SQL Server", which the tests point at FreeTDS on both platforms.
struct MalformedDataLinkCase {
  std::string name;
  std::string initString;
  std::string password;  // as meant: no piece of it, 3 characters or more, may be printed
  // Linux: "!" and the problem of the refusal, or what FreeTDS reads as the password, which the
  // sample server is then given: the case must connect.
  std::string linux;
  // Windows: --connection-info's output, or "!" and the problem.
  std::string windowsOut;
};

const std::vector<MalformedDataLinkCase>& malformedDataLinkCases();

// text with every "%PORT%" replaced by the port's digits.
std::string withPort(std::string text, int port);

// A data-link file in an encoding other than the editor's: its name, bytes and the problem
// reported (empty when it is read).
struct EncodingCase {
  std::string name;
  std::string bytes;
  std::string problem;
};
std::vector<EncodingCase> otherEncodingCases();
inline constexpr std::string_view kEncodingCasePassword = "Jq8Wz5Kv3";

// True when text holds a piece of secret three or more characters long.
bool holdsPieceOf(std::string_view text, std::string_view secret);

// The bytes of a data-link file as the editor writes it: UTF-16LE with BOM, "[oledb]", the
// comment line, the init string, CR LF after each line.
std::string editorDataLinkFile(std::string_view initString);

// "Ovladač: <driver>\nPřipojovací řetězec: <text>\n", or with "DSN: " for a DSN.
std::string connectionInfo(std::string_view driver, std::string_view text);
std::string dsnConnectionInfo(std::string_view dsn, std::string_view text);

}  // namespace vx
