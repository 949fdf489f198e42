// Shared pieces of the end-to-end export tests.
#include "tests/support/export_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

#include "platform/connect/data_link.h"
#include "platform/connect/init_string.h"
#include "platform/locale/regional_settings.h"
#include "tests/support/regional_fixtures.h"

namespace vx {

// Gives export tests their surroundings and reads back what the export wrote. TempDir makes a
// folder from the process id and a counter, so objects and parallel test processes do not collide,
// and clears what an earlier run may have left there. RecordingView stands in for the user
// interface, keeping the latest values in fields and the order of the calls in events. readTarget
// turns SQLite cells into tagged texts, on which countRows and targetTables build, while
// sampleVariant changes a copy of a sample database through execOnFile.
TempDir::TempDir(const std::string& tag) {
  static int counter = 0;
  path_ = std::filesystem::temp_directory_path() /
          ("vx-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, as an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(path_, ec);
}

void writeSampleDataLink(const std::string& path, const SampleServer& server) {
  DataLink link;
  link.set("Provider", "SQLOLEDB.1");
  link.set("Persist Security Info", "True");
  link.set("User ID", server.options().user);
  link.set("Password", server.options().password);
  link.set("Initial Catalog", "master");
  // SQL Server's notation puts a comma, not a colon, between host and port.
  link.set("Data Source", "127.0.0.1," + std::to_string(server.port()));
  writeDataLinkFile(path, link);
}

void useCzechRegionalSettings() {
  setProcessRegionalSettings(czechRegionalSettings());
}

std::optional<std::string> RecordingView::chooseTargetFile(const std::string& dir,
                                                           const std::string& name) {
  dialogDir = dir;
  dialogName = name;
  // The call is recorded before the answer is returned, so a cancelled dialog shows up in events
  // too.
  events.push_back("dialog:" + name);
  return answer;
}

void RecordingView::setStatusText(const std::string& text) {
  status = text;
  events.push_back("status:" + text);
}

void RecordingView::setRowCounter(const std::string& text) {
  counter = text;
  events.push_back("counter:" + text);
}

void RecordingView::setProgressMax(std::int64_t max) {
  progressMax = max;
  events.push_back("max:" + std::to_string(max));
}

void RecordingView::setProgressPosition(std::int64_t position) {
  progressPosition = position;
  events.push_back("position:" + std::to_string(position));
}

void RecordingView::processMessages() {
  events.push_back("pump");
  // Runs after "pump" is recorded, so events caused by the callback follow it. A test can use it
  // to act in the middle of an export, for instance to cancel it.
  if (onRow) onRow();
}

void RecordingView::showErrorBox(const std::string& text) {
  errorBoxes.push_back(text);
  events.push_back("error:" + text);
}

namespace {

struct Db {
  // By default the file is opened read-only, so reading a result cannot change it. Neither set of
  // flags used here includes SQLITE_OPEN_CREATE, so a missing file is an error instead of a new
  // empty database.
  explicit Db(const std::string& path, int flags = SQLITE_OPEN_READONLY) {
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
  }
  ~Db() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

}  // namespace

std::vector<Row> readTarget(const std::string& path, const std::string& sql) {
  Db db(path);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db.db));
  std::vector<Row> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      // The type is asked per cell, not per column, because SQLite may store values of different
      // types in one column. The tag keeps them apart: the integer 1 is "i:1", the text 1 is
      // "t:1".
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
          row.push_back("NULL");
          break;
        case SQLITE_INTEGER:
          row.push_back("i:" + std::to_string(sqlite3_column_int64(st, i)));
          break;
        case SQLITE_FLOAT: {
          char buf[64];
          // to_chars gives the shortest text that reads back as the same double, whatever the
          // locale: 12.5 becomes "r:12.5" and 10.0 becomes "r:10".
          auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, i));
          row.push_back("r:" + std::string(buf, r.ptr));
          break;
        }
        default: {
          auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
          // SQLite returns a null pointer for an empty blob, hence the "". The explicit length
          // keeps zero bytes inside a value.
          row.push_back("t:" + std::string(p ? p : "", sqlite3_column_bytes(st, i)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return rows;
}

std::int64_t countRows(const std::string& path, const std::string& table) {
  auto rows = readTarget(path, "select count(*) from " + table);
  // substr(2) drops the "i:" tag: "i:42" gives 42. The table name goes into the SQL as written.
  return std::stoll(rows.at(0).at(0).substr(2));
}

std::vector<std::string> targetTables(const std::string& path) {
  std::vector<std::string> names;
  for (auto& r :
       readTarget(path, "select name from sqlite_master where type='table' order by name"))
    names.push_back(r.at(0).substr(2));
  return names;
}

void execOnFile(const std::string& path, const std::string& sql) {
  Db db(path, SQLITE_OPEN_READWRITE);
  char* err = nullptr;
  if (sqlite3_exec(db.db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before it is freed.
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

std::string sampleVariant(const std::filesystem::path& folder, const std::string& name,
                          const std::string& from, const std::string& sql) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".sqlite");
  // Overwriting means each call starts from the unchanged sample, so sql is not applied twice to
  // the same copy.
  std::filesystem::copy_file(std::filesystem::path(VX_SAMPLE_DATA_DIR) / (from + ".sqlite"), file,
                             std::filesystem::copy_options::overwrite_existing);
  execOnFile(file.string(), sql);
  return file.string();
}

}  // namespace vx
