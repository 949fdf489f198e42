// export-bounds: the two halves of an export timed apart, the floor an export cannot go below.
//
//   export-bounds fetch --udl FILE --database NAME
//       reads the five tables through the same source query and driver as the export, every
//       copied column as its text form (the export's own row reader), and throws the rows away.
//   export-bounds insert --from TARGET --schema schema.sql --out NEW
//       loads the rows of an exported file into memory first, then times only the writing: a new
//       file, the schema in one transaction, and per table one transaction with one prepared
//       INSERT and bound values; the file opened with the command line's settings for its private
//       file (no journal, no syncs, its page cache sized per table) and flushed to disk at the end,
//       as the command line flushes before its rename.
// Each prints one line: "<what> rows=N seconds=S rows_per_s=R".
#include <sqlite3.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/row_inserter.h"
#include "export/transfer_map.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/ado.h"
#include "platform/os/files.h"
#include "platform/sqlite/asqlite3.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* what, std::int64_t rows, double seconds) {
  std::printf("%s rows=%lld seconds=%.3f rows_per_s=%.0f\n", what, static_cast<long long>(rows),
              seconds, seconds > 0 ? rows / seconds : 0.0);
}

int fetch(const std::string& udl, const std::string& database) {
  vx::TADOConnection connection;
  connection.setConnectionString("FILE NAME=" + udl);
  vx::TADOQuery source(connection, "AdoQuery1pom");
  const auto start = Clock::now();
  connection.Execute("USE [" + database + "]");
  std::int64_t rows = 0;
  for (const vx::TableEntry& table : vx::transferMap()) {
    source.clearSQL();
    source.addSQL(table.sourceQuery);
    source.Open();
    source.First();
    vx::BufferedRow row(table);
    const std::int64_t n = source.RecordCount();
    for (std::int64_t i = 0; i < n; ++i) {
      row.read(source);
      source.Next();
    }
    rows += n;
  }
  report("fetch", rows, secondsSince(start));
  return 0;
}

void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const std::string& sql) {
  check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "exec");
}

// One stored value as it came out of the exported file.
struct Cell {
  int type = SQLITE_NULL;
  std::int64_t integer = 0;
  double real = 0.0;
  std::uint32_t offset = 0, size = 0;  // text or blob bytes in the table's arena
};

struct LoadedTable {
  const vx::TableEntry* entry = nullptr;
  std::string columnList;
  std::vector<Cell> cells;  // row after row
  std::string arena;
};

std::vector<LoadedTable> load(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  std::vector<LoadedTable> tables;
  for (const vx::TableEntry& entry : vx::transferMap()) {
    LoadedTable t;
    t.entry = &entry;
    for (const auto& c : entry.columns) {
      if (!t.columnList.empty()) t.columnList += ',';
      t.columnList += c.name;
    }
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT " + t.columnList + " FROM " + std::string(entry.name);
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), "prepare");
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int k = 0; k < n; ++k) {
        Cell c;
        c.type = sqlite3_column_type(st, k);
        if (c.type == SQLITE_INTEGER) c.integer = sqlite3_column_int64(st, k);
        if (c.type == SQLITE_FLOAT) c.real = sqlite3_column_double(st, k);
        if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
          const void* p =
              c.type == SQLITE_TEXT ? sqlite3_column_text(st, k) : sqlite3_column_blob(st, k);
          c.size = static_cast<std::uint32_t>(sqlite3_column_bytes(st, k));
          c.offset = static_cast<std::uint32_t>(t.arena.size());
          t.arena.append(static_cast<const char*>(p), c.size);
        }
        t.cells.push_back(c);
      }
    }
    sqlite3_finalize(st);
    tables.push_back(std::move(t));
  }
  sqlite3_close(db);
  return tables;
}

int insert(const std::string& from, const std::string& schemaPath, const std::string& out) {
  const std::vector<LoadedTable> tables = load(from);
  std::ifstream schemaFile(schemaPath, std::ios::binary);
  if (!schemaFile) throw std::runtime_error("cannot read " + schemaPath);
  std::stringstream schema;
  schema << schemaFile.rdbuf();
  std::filesystem::remove(out);

  const auto start = Clock::now();
  sqlite3* db = nullptr;
  // The export's own connection flags, so the bound writes as the export does.
  if (sqlite3_open_v2(out.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot create " + out);
  const vx::PrivateFileCache cache = vx::privateFileCache();
  vx::applyPrivateFileSettings(db, vx::privateCacheKiBForRows(0, cache));
  exec(db, "begin transaction");
  exec(db, schema.str());
  exec(db, "commit transaction");
  std::int64_t rows = 0;
  for (const LoadedTable& t : tables) {
    const std::size_t n = t.entry->columns.size();
    std::string sql =
        "INSERT INTO " + std::string(t.entry->name) + " (" + t.columnList + ") VALUES (";
    for (std::size_t k = 0; k < n; ++k) sql += k ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* st = nullptr;
    exec(db, "begin transaction");
    // The command line's cache for a table of this many rows.
    vx::setPageCacheKiB(
        db, vx::privateCacheKiBForRows(static_cast<std::int64_t>(t.cells.size() / n), cache));
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), "prepare");
    for (std::size_t at = 0; at < t.cells.size(); at += n) {
      for (std::size_t k = 0; k < n; ++k) {
        const Cell& c = t.cells[at + k];
        const int p = static_cast<int>(k + 1);
        switch (c.type) {
          case SQLITE_INTEGER:
            sqlite3_bind_int64(st, p, c.integer);
            break;
          case SQLITE_FLOAT:
            sqlite3_bind_double(st, p, c.real);
            break;
          case SQLITE_TEXT:
            sqlite3_bind_text(st, p, t.arena.data() + c.offset, static_cast<int>(c.size),
                              SQLITE_STATIC);
            break;
          case SQLITE_BLOB:
            sqlite3_bind_blob(st, p, t.arena.data() + c.offset, static_cast<int>(c.size),
                              SQLITE_STATIC);
            break;
          default:
            sqlite3_bind_null(st, p);
        }
      }
      check(db, sqlite3_step(st), "step");
      sqlite3_reset(st);
      ++rows;
    }
    sqlite3_finalize(st);
    exec(db, "commit transaction");
  }
  sqlite3_close(db);
  vx::files::flushToDisk(out);
  report("insert", rows, secondsSince(start));
  std::printf("cache_kib=%lld\ncache_sizing=%s\n",
              static_cast<long long>(cache.fixedKiB > 0 ? cache.fixedKiB : cache.boundKiB),
              cache.fixedKiB > 0 ? "fixed" : "per table");
  return 0;
}

const char* option(int argc, char** argv, const char* name) {
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  vx::stopSqliteMemoryStatistics();  // as the command line does
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "fetch" && option(argc, argv, "--udl") && option(argc, argv, "--database")) {
      // The text forms the export gets under the same settings.
      std::setlocale(LC_ALL, "");
      vx::processRegionalSettings();
      vx::normalizeProcessDecimalSeparator();
      std::setlocale(LC_NUMERIC, "C");  // for this program's own figures
      return fetch(option(argc, argv, "--udl"), option(argc, argv, "--database"));
    }
    if (mode == "insert" && option(argc, argv, "--from") && option(argc, argv, "--schema") &&
        option(argc, argv, "--out"))
      return insert(option(argc, argv, "--from"), option(argc, argv, "--schema"),
                    option(argc, argv, "--out"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export-bounds: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: export-bounds fetch --udl FILE --database NAME\n"
               "       export-bounds insert --from TARGET --schema schema.sql --out NEW\n");
  return 2;
}
