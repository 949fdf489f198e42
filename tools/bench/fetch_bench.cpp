// fetch-bench: reads generated tables of growing size through TADOQuery from the sample server
// and prints rows per second and each reading process's peak memory.
//
// usage: fetch-bench [--server PATH] [--long] [ROWS...]   (default 10000 100000 1000000)
// --long makes one column ntext, which the reader fetches a row at a time.
// Each size is read by a child process of its own, so its peak RSS (ru_maxrss from wait4) is
// that read's alone. Every column of every row is taken by name as its text form, as the export
// takes them.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/ado.h"

namespace fs = std::filesystem;

namespace {

// Measures how fast generated tables are read over ODBC and how much memory each read takes. The
// parent writes one SQLite file per size, starts the sample server on their folder, and forks a
// child per size that connects through a data link file, reads all rows and prints its figures.
// The parent then adds the child's peak memory to the same output line. File, database and data
// link share the name "bench" plus the row count, which is how the parts find each other. At the
// end the server is stopped before its folder is removed.
const char* const kPassword = "Bench-Pa55!";

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied first, because sqlite3_free releases the text that error points to.
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

// A table shaped like the repair shop's: numbers, texts, a date, money, a flag.
void makeTable(const fs::path& file, long rows, bool longColumn) {
  // A file left here would make CREATE TABLE fail, for instance when the same size is given twice.
  fs::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite: open");
  // The recursive k counts from 1 to rows, and each x makes one row: row 978 has id 978 and
  // zakaznik 1 (978 % 977). Values are matched to columns by position, so a column added to the
  // table needs its value at the same place in the SELECT. hotovo is NULL in every row.
  exec(db,
       "CREATE TABLE opravy(id int, zakaznik int, nazev nvarchar(50), popis varchar(100),"
       " cena decimal(18,4), sazba money, mnozstvi float, prijato datetime, hotovo datetime,"
       " zaplaceno bit, poznamka " +
           std::string(longColumn ? "ntext" : "nvarchar(200)") +
           ", technik varchar(30));"
           "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < " +
           std::to_string(rows) +
           ") INSERT INTO opravy SELECT x, x % 977, 'Oprava č. ' || x,"
           " 'Výměna displeje a baterie, zákazník ' || x, x * 1.2345, 450.5, x / 7.0,"
           " '2024-01-02 08:30:00', NULL, x % 2, 'Poznámka k zakázce číslo ' || x || ' – hotovo',"
           " 'Technik ' || (x % 13) FROM k;");
  sqlite3_close(db);
}

void writeDataLink(const fs::path& path, int port, const std::string& database) {
  const std::string text =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=SQLOLEDB.1;Password=" +
      std::string(kPassword) + ";User ID=sa;Initial Catalog=" + database +
      ";Data Source=127.0.0.1," + std::to_string(port) + "\r\n";
  // Binary mode leaves the written line ends as they are.
  std::ofstream(path, std::ios::binary) << text;
}

// Starts the server on a free port; gives its pid and port.
pid_t startServer(const std::string& binary, const fs::path& dataDir, int& port) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string data = dataDir.string();
    // Port 0 lets the system choose a free one; the server's first line, read below, tells which.
    execl(binary.c_str(), binary.c_str(), "--data", data.c_str(), "--port", "0", "--user", "sa",
          "--password", kPassword, static_cast<char*>(nullptr));
    std::perror("exec tds-sample-server");
    _exit(127);
  }
  // Without this the parent would hold the pipe open itself, and the read below would hang if the
  // server ended without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // The port is what follows the last colon: a line ending in ":40123" gives 40123. An empty line,
  // from a server that quit at once, fails the check below.
  const auto colon = line.rfind(':');
  if (line.rfind("listening on", 0) != 0 || colon == std::string::npos)
    throw std::runtime_error("the server did not start: " + line);
  std::from_chars(line.data() + colon + 1, line.data() + line.size(), port);
  return pid;
}

// The child's work: read the table, print the figures. Exit code 0 on success.
int readTable(const fs::path& udl, long expectedRows) {
  try {
    vx::TADOConnection connection;
    connection.setConnectionString("FILE NAME=" + udl.string());
    vx::TADOQuery query(connection, "AdoQuery1pom");
    query.addSQL("select * from opravy");
    // Taken before Open, so the time covers running the query as well as reading its rows.
    const auto start = std::chrono::steady_clock::now();
    query.Open();
    std::vector<std::string> names;
    // The names are gathered once, so the loop below measures reading by name and not the listing
    // of fields.
    for (int i = 0; i < query.FieldCount(); ++i) names.push_back(query.FieldName(i));
    std::size_t bytes = 0;
    long rows = 0;
    const std::int64_t count = query.RecordCount();
    for (std::int64_t i = 0; i < count; ++i) {
      for (const auto& name : names) bytes += query.fieldText(name).size();
      ++rows;
      query.Next();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // No line end here: the parent finishes the line with the peak memory.
    std::printf("%9ld rows  %7.2f s  %9.0f rows/s  %7.1f MB of text", rows, seconds, rows / seconds,
                bytes / 1e6);
    // The child leaves through _exit, which does not flush stdio; without this the figures would
    // be lost.
    std::fflush(stdout);
    // A row count other than expected gives 3, an exception 1; the parent treats both as a failed
    // read.
    return rows == expectedRows ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch-bench: %s\n", e.what());
    return 1;
  }
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a step or a read fails, otherwise 0.
int main(int argc, char** argv) {
  std::string server;
#ifdef VX_SAMPLE_SERVER
  server = VX_SAMPLE_SERVER;
#endif
  std::vector<long> sizes;
  bool longColumn = false;
  for (int i = 1; i < argc; ++i) {
    // A --server with nothing after it falls through to the number check and ends in the usage
    // text.
    if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
      server = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--long") == 0) {
      longColumn = true;
      continue;
    }
    long n = 0;
    const char* end = argv[i] + std::strlen(argv[i]);
    // The whole argument must be a number of at least 1: "10k" stops before its end and is
    // refused, and so is "0".
    if (auto [p, ec] = std::from_chars(argv[i], end, n); ec != std::errc() || p != end || n < 1) {
      std::fprintf(stderr, "usage: fetch-bench [--server PATH] [--long] [ROWS...]\n");
      return 2;
    }
    sizes.push_back(n);
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  if (server.empty()) {
    std::fprintf(stderr, "fetch-bench: give the sample server with --server PATH\n");
    return 2;
  }
  // Fixed settings instead of the host's, so runs on different machines form text alike. They are
  // set before the forks, and each child inherits them.
  vx::RegionalSettings rs;
  rs.decimalSeparator = ',';
  rs.shortDateFormat = "%-d.%-m.%Y";
  rs.ansiCodePage = 1250;
  vx::setProcessRegionalSettings(rs);

  // The process id in the name keeps runs at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("vx-fetch-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int status = 0;
  pid_t serverPid = -1;
  try {
    for (long n : sizes) makeTable(dir / ("bench" + std::to_string(n) + ".sqlite"), n, longColumn);
    int port = 0;
    serverPid = startServer(server, dir, port);
    for (long n : sizes) {
      const fs::path udl = dir / ("bench" + std::to_string(n) + ".udl");
      writeDataLink(udl, port, "bench" + std::to_string(n));
      // Text still in the buffer would be copied into the child by fork and printed twice.
      std::fflush(stdout);
      const pid_t child = fork();
      // _exit keeps the child out of the parent's cleanup below, which would stop the server and
      // delete the folder.
      if (child == 0) _exit(readTable(udl, n));
      int childStatus = 0;
      rusage usage{};
      // Gives the exit status and the resource use of this one child, so an earlier, larger read
      // does not raise the figure.
      wait4(child, &childStatus, 0, &usage);
      std::printf("  peak RSS %6ld KB\n", usage.ru_maxrss);
      // A failed size marks the whole run as failed, but the remaining sizes are still read.
      if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch-bench: %s\n", e.what());
    status = 1;
  }
  // Reached after an exception too; serverPid is still -1 if the server was never started.
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
  }
  // With an error code remove_all reports a failure without throwing, so leftovers do not change
  // the result.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
