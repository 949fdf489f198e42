// The SQLite database and query components, written directly over the SQLite C API.
#include "platform/sqlite/asqlite3.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"
#include "platform/os/system_memory.h"

namespace vx {

namespace {

bool isBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isMemoryName(std::string_view name) {
  constexpr std::string_view kMemory = ":memory:";
  return name.size() == kMemory.size() &&
         std::equal(name.begin(), name.end(), kMemory.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

unsigned char foldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int compareLengths(int n1, int n2) {
  return n1 < n2 ? -1 : (n1 > n2 ? 1 : 0);
}

// "systemnocase": ASCII letters without case, every other byte as it is.
int compareNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  const int n = std::min(n1, n2);
  for (int i = 0; i < n; ++i) {
    const unsigned char x = foldAscii(a[i]);
    const unsigned char y = foldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return compareLengths(n1, n2);
}

// "system": byte by byte.
int compareBinary(void*, int n1, const void* p1, int n2, const void* p2) {
  const int n = std::min(n1, n2);
  if (n > 0) {
    if (const int c = std::memcmp(p1, p2, static_cast<std::size_t>(n)); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  return compareLengths(n1, n2);
}

// The same file compares equal however it was spelled; symbolic links are resolved as far as
// the path exists.
std::filesystem::path comparablePath(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  if (!ec) return canonical;
  std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  return (ec ? p : absolute).lexically_normal();
}

sqlite3* openedHandle(TASQLite3DB& db) {
  sqlite3* h = db.handle();
  if (h == nullptr) throw AsgError("Database not open");
  if (db.interrupted()) throw SqliteError(sqlite3_errstr(SQLITE_INTERRUPT));
  return h;
}

// Runs a fixed statement on the connection; SqliteError with SQLite's message on failure.
void execFixed(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw SqliteError(text);
  }
}

// Finalizes a statement on every way out unless finalize() already did.
class StatementGuard {
 public:
  explicit StatementGuard(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StatementGuard() { sqlite3_finalize(stmt_); }
  StatementGuard(const StatementGuard&) = delete;
  StatementGuard& operator=(const StatementGuard&) = delete;

  int finalize() {
    const int rc = sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return rc;
  }

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace

TASQLite3DB::TASQLite3DB() = default;

TASQLite3DB::~TASQLite3DB() {
  std::lock_guard lock(connectionsMutex_);
  for (const Connection& c : connections_) sqlite3_close_v2(c.db);
}

void TASQLite3DB::interrupt() noexcept {
  interrupted_ = true;
  std::lock_guard lock(connectionsMutex_);
  for (const Connection& c : connections_) sqlite3_interrupt(c.db);
}

void TASQLite3DB::setDatabase(std::string_view name) {
  name = trimmed(name);
  database_.assign(name);
  if (name.empty() || isMemoryName(name)) return;
  const std::size_t lastSeparator = name.find_last_of("\\/:");
  const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  if (name.find('.', nameStart) == std::string_view::npos) database_ += ".sqb";
}

void TASQLite3DB::Open() {
  if (database_.empty()) throw AsgError("Missing database property");

  static std::once_flag firstOpen;
  std::call_once(firstOpen, normalizeProcessDecimalSeparator);

  sqlite3* db = nullptr;
  // A connection is used by one thread at a time (the one that runs the export), so SQLite's
  // per-call connection mutex only costs: without it the export takes about a tenth less CPU.
  const int rc =
      sqlite3_open_v2(database_.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (db == nullptr) throw AsgError("Cannot open database");

  // A connection that failed to open is kept all the same: its first statement reports why.
  if (rc == SQLITE_OK) {
    sqlite3_create_collation_v2(db, "systemnocase", SQLITE_UTF8, nullptr, compareNoCase, nullptr);
    sqlite3_create_collation_v2(db, "system", SQLITE_UTF8, nullptr, compareBinary, nullptr);
    currentCacheKiB_ = 0;
    if (privateCache_.boundKiB > 0) {
      // Until a table's rows come, the schema needs little.
      const std::int64_t kib = privateCacheKiBForRows(0, privateCache_);
      try {
        applyPrivateFileSettings(db, kib);
        currentCacheKiB_ = kib;
      } catch (const SqliteError&) {
        // A file that cannot take them cannot take the first statement either, which says why.
      }
    }
  }

  std::string path;
  if (database_ != ":memory:") {
    path = files::absolute(database_);
  }
  std::lock_guard lock(connectionsMutex_);
  connections_.push_back({db, std::move(path)});
  current_ = db;
}

void TASQLite3DB::closeConnectionsTo(std::string_view path) {
  dropConnectionsTo(path, false);
}

void TASQLite3DB::abandonConnectionsTo(std::string_view path) {
  dropConnectionsTo(path, true);
}

void TASQLite3DB::dropConnectionsTo(std::string_view path, bool abandon) {
  const std::filesystem::path target = comparablePath(files::toPath(path));
  std::lock_guard lock(connectionsMutex_);
  std::erase_if(connections_, [&](const Connection& c) {
    if (c.path.empty() || comparablePath(files::toPath(c.path)) != target) return false;
    if (c.db == current_) current_ = nullptr;
    if (abandon) {
      sqlite3_interrupt(c.db);
      // A statement left open would keep the file open: close_v2 waits for the last one.
      while (sqlite3_stmt* st = sqlite3_next_stmt(c.db, nullptr)) sqlite3_finalize(st);
    }
    sqlite3_close_v2(c.db);
    return true;
  });
}

void applyPrivateFileSettings(sqlite3* db, std::int64_t cacheKiB) {
  // No exclusive locking mode: it counts a connection's transactions as one in the file's
  // change counter (header bytes 24-27 and 92-95), and the file would no longer be the window's
  // byte for byte. With a handful of transactions per run the locks it saves cost nothing.
  execFixed(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  setPageCacheKiB(db, cacheKiB);
}

void setPageCacheKiB(sqlite3* db, std::int64_t kib) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, kib).ptr;
  execFixed(db, ("PRAGMA cache_size=-" + std::string(digits, end) + ";").c_str());
}

void TASQLite3DB::sizePrivateCacheForRows(std::int64_t rows) {
  if (privateCache_.boundKiB <= 0 || privateCache_.fixedKiB > 0 || currentCacheKiB_ == 0) return;
  const std::int64_t kib = privateCacheKiBForRows(rows, privateCache_);
  if (kib == currentCacheKiB_) return;
  setPageCacheKiB(openedHandle(*this), kib);
  currentCacheKiB_ = kib;
}

bool stopSqliteMemoryStatistics() noexcept {
  return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

PrivateFileCache privateFileCache() {
  PrivateFileCache cache;
  if (const char* fixed = std::getenv("VORTAMEX2SQLITE_BENCH_CACHE_KIB")) {
    std::int64_t kib = 0;
    const char* last = fixed + std::strlen(fixed);
    const auto parsed = std::from_chars(fixed, last, kib);
    if (parsed.ec == std::errc() && parsed.ptr == last && kib > 0) cache.fixedKiB = kib;
  }
  constexpr std::int64_t kBoundKiB = 256 * 1024;
  constexpr std::int64_t kLeastKiB = 2 * 1024;
  const auto share = static_cast<std::int64_t>(physicalMemoryBytes() / 8 / 1024);
  cache.boundKiB = share == 0 ? kBoundKiB : std::clamp(share, kLeastKiB, kBoundKiB);
  if (cache.fixedKiB > 0) cache.boundKiB = cache.fixedKiB;
  return cache;
}

std::int64_t privateCacheKiBForRows(std::int64_t rows, const PrivateFileCache& cache) {
  if (cache.fixedKiB > 0) return cache.fixedKiB;
  assert(cache.boundKiB > 0);
  constexpr std::int64_t kBytesPerRow = 128;
  constexpr std::int64_t kLeastKiB = 16 * 1024;
  const std::int64_t wanted =
      rows > 0 ? std::min(rows, INT64_MAX / kBytesPerRow) * kBytesPerRow / 1024 : 0;
  return std::min(std::max(wanted, kLeastKiB), cache.boundKiB);
}

sqlite3* TASQLite3Query::connection() const {
  return openedHandle(db_);
}

void TASQLite3Query::StartTransaction() {
  execFixed(openedHandle(db_), "begin transaction");
}

void TASQLite3Query::Commit() {
  execFixed(openedHandle(db_), "commit transaction");
}

void TASQLite3Query::ExecSQL() {
  SqlCursorScope cursor(sqlCursorHook);
  const std::string text = SQL.Text();
  if (std::all_of(text.begin(), text.end(), isBlank)) throw AsgError("no query specified");
  sqlite3* db = openedHandle(db_);

  // Handing over the terminating NUL as well spares SQLite a copy of the text.
  const int length = text.size() < INT_MAX ? static_cast<int>(text.size() + 1) : -1;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), length, &stmt, nullptr) != SQLITE_OK) {
    assert(stmt == nullptr);
    throw SqliteError(sqlite3_errmsg(db));
  }
  if (stmt == nullptr) throw SqliteError("not an SQL statement");

  StatementGuard guard(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw SqliteError(sqlite3_errmsg(db));

  rc = guard.finalize();
  if (rc != SQLITE_OK) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, rc).ptr;
    throw AsgError("SQLiteExecute error: " + std::string(digits, end));
  }
}

}  // namespace vx
