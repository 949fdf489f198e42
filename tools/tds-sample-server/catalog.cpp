// Directory scan for databases and sqlite_master lookups for objects.
#include "catalog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "codepage.h"

namespace tds {
namespace {

const char* const kSystemDatabases[] = {"master", "tempdb", "model", "msdb"};

// Maps upper case to lower case for Latin-1, Latin Extended-A and basic Cyrillic letters and keeps
// accents: U+00C9 becomes U+00E9, not a plain e. Other code points come back unchanged.
char32_t foldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // Latin Extended-A pairs upper/lower on even/odd code points, except in two runs.
  if (c >= 0x100 && c <= 0x17F) {
    // In these runs the capital is the odd code point: U+017D folds to U+017E. Elsewhere it is the
    // even one, as U+010C folding to U+010D.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper) return (c % 2 == 1) ? c + 1 : c;
    // These have no partner next to them; without the exception U+0130 would turn into U+0131, a
    // different letter.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x410 && c <= 0x42F) return c + 32;  // Cyrillic
  return c;
}

std::string_view trimEnd(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  a = trimEnd(a);
  b = trimEnd(b);
  // Each side has its own position because equal letters can take different numbers of bytes. The
  // names match only if both run out together.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j))) return false;
  return i == a.size() && j == b.size();
}

// Orders by folded code points, with a name before its longer extensions. Names equal but for case
// fall back to byte order, so "Sales" comes before "sales" and the sorted list doesn't depend on
// the directory's order.
static bool nameLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = foldCase(nextCodePoint(a, i));
    const char32_t y = foldCase(nextCodePoint(b, j));
    if (x != y) return x < y;
  }
  if ((i == a.size()) != (j == b.size())) return i == a.size();
  return a < b;
}

std::vector<DatabaseEntry> Catalog::list() const {
  std::vector<DatabaseEntry> result;
  for (const char* name : kSystemDatabases) result.push_back({name, ""});
  std::vector<DatabaseEntry> files;
  std::error_code ec;
  // Errors go to ec instead of being thrown. An unreadable directory ends the loop at once and
  // leaves just the system databases.
  for (std::filesystem::directory_iterator it(dataDir_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() != ".sqlite" || !it->is_regular_file(ec)) continue;
    const std::string name = path.stem().string();
    bool system = false;
    // A file such as Master.sqlite is left out, since its name would clash with a system database.
    for (const char* s : kSystemDatabases) system = system || sameName(name, s);
    if (!system && !name.empty()) files.push_back({name, path.string()});
  }
  std::sort(files.begin(), files.end(), [](const DatabaseEntry& a, const DatabaseEntry& b) {
    return nameLess(a.name, b.name);
  });
  result.insert(result.end(), files.begin(), files.end());
  return result;
}

std::optional<DatabaseEntry> Catalog::find(std::string_view name) const {
  // The directory is scanned again on each call, so files added while the server runs are found.
  const auto all = list();
  // An exact match wins over one that differs in letter case only.
  for (const auto& d : all)
    if (d.name == name) return d;
  for (const auto& d : all)
    if (sameName(d.name, name)) return d;
  return std::nullopt;
}

OpenDatabase::~OpenDatabase() {
  if (db_) sqlite3_close(db_);
}

std::optional<std::string> OpenDatabase::open(const DatabaseEntry& entry) {
  sqlite3* db = nullptr;
  // A system database has no file: db stays null, the switch succeeds, and objects() returns an
  // empty list.
  if (!entry.path.empty()) {
    const int rc = sqlite3_open_v2(entry.path.c_str(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      // SQLite may hand out a handle even when opening fails, so it is closed here, after the
      // message has been copied out of it.
      sqlite3_close(db);
      return message;
    }
  }
  // The old handle goes only once the new one is open. Its statements must be finalized by then,
  // because sqlite3_close refuses a connection that still has some.
  if (db_) sqlite3_close(db_);
  db_ = db;
  name_ = entry.name;
  return std::nullopt;
}

std::vector<ObjectEntry> OpenDatabase::objects() const {
  std::vector<ObjectEntry> result;
  if (!db_) return result;
  sqlite3_stmt* st = nullptr;
  // The underscore is escaped because LIKE would otherwise let it match any character, and a
  // user's table named sqlite3data would be hidden together with the internal sqlite_ ones.
  if (sqlite3_prepare_v2(db_,
                         "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') "
                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                         -1, &st, nullptr) != SQLITE_OK)
    return result;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    // The column pointers are valid only until the next step, so the name is copied into the entry
    // now.
    result.push_back({name ? name : "", type && std::string_view(type) == "view"});
  }
  sqlite3_finalize(st);
  return result;
}

std::optional<ObjectEntry> OpenDatabase::findObject(std::string_view name) const {
  // One snapshot serves both passes, so an exact name is preferred even if a variant in another
  // case is listed earlier.
  const auto all = objects();
  for (const auto& o : all)
    if (o.name == name) return o;
  for (const auto& o : all)
    if (sameName(o.name, name)) return o;
  return std::nullopt;
}

std::string quoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    // A quote inside the name is doubled: a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace tds
