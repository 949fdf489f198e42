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

// The bytes of a data-link file as the editor writes it: UTF-16LE with BOM, "[oledb]", the
// comment line, the init string, CR LF after each line.
std::string editorDataLinkFile(std::string_view initString);

// "Ovladač: <driver>\nPřipojovací řetězec: <text>\n", or with "DSN: " for a DSN.
std::string connectionInfo(std::string_view driver, std::string_view text);
std::string dsnConnectionInfo(std::string_view dsn, std::string_view text);

}  // namespace vx
