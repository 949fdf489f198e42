// Connection state machine: PRELOGIN, LOGIN7, then SQL batches answered with TDS tokens.
#include "session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

#include "catalog.h"
#include "codepage.h"
#include "column_type.h"
#include "login.h"
#include "packet_io.h"
#include "statements.h"
#include "tokens.h"
#include "value_encoder.h"

namespace tds {
namespace {

// Serves one client over a connected socket: runSession builds a Session, whose run method logs
// the client in and then answers its messages one at a time. A batch is parsed as a whole, then
// its statements run in order between one begin and one end on the packet channel. Statement
// methods build tokens in a ByteWriter, pass them on through send, and return an Outcome that
// tells batch whether to continue. The current database, dialect and SET options carry over
// between batches. Login must come first, because it opens the database and settles the dialect on
// which token layouts depend.
constexpr std::chrono::milliseconds kSlice{50};

// Lets StatementPtr finalize a prepared statement on every return path, including an error in the
// middle of a result.
struct StatementDeleter {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// How a statement ended: on to the next one, stop the batch after an error, or stop the
// response because the client cancelled, the connection was dropped or failed.
enum class Outcome { kNext, kError, kAttention, kDropped };

// Nullable starts as true, so a column whose origin cannot be found is announced as one that may
// hold NULL.
struct ColumnInfo {
  std::string name;
  ColumnType type;
  bool nullable = true;
};

// Holds the state of one connection. The configuration and the stop flag are kept by reference, so
// both must outlive run(); the socket is used here but not closed.
class Session {
 public:
  // The spid given to the channel starts at 51 and wraps to stay within 16 bits: id 29999 gives
  // 30050, and id 30000 gives 51 again.
  Session(int fd, uint32_t id, const ServerConfig& config, const std::atomic<bool>& stop)
      : fd_(fd),
        id_(id),
        config_(config),
        stop_(stop),
        channel_(fd, uint16_t(51 + id % 30000), stop),
        catalog_(config.dataDir),
        codePage_(codePage(config.collation.codePage)) {}

  // Returning from here ends the connection. Requests that are merely unsupported get an error
  // response and the loop goes on, while malformed or unexpected packets end it.
  void run() {
    // Checked before login, so a stalled server does not even answer the PRELOGIN.
    if (config_.stall) return stall();
    if (!login()) return;
    Message message;
    std::string problem;
    // Each pass handles one client message; the loop ends with the connection.
    while (!channel_.failed()) {
      const ReadStatus status = channel_.read(message, problem);
      if (status == ReadStatus::kMalformed) return event("malformed packet: " + problem);
      if (status != ReadStatus::kOk) return;
      switch (message.type) {
        case kSqlBatch:
          if (!batch(message.payload)) return;
          break;
        case kAttention:
          // An ATTENTION that arrives after its batch was fully answered is read here as a message
          // of its own, and it still gets a DONE with the attention bit.
          respondAttention();
          break;
        case kRpc:
        case kTransactionManager:
          respondError({50000, 16, 1,
                        message.type == kRpc
                            ? "RPC requests are not supported by the sample server: send plain "
                              "SQL batches."
                            : "Transaction manager requests are not supported by the sample "
                              "server."});
          break;
        default:
          return event("unexpected packet type " + std::to_string(message.type));
      }
    }
  }

 private:
  void event(const std::string& text) {
    if (config_.log) config_.log->event(id_, text);
  }

  void stall() {
    // Accept and never answer, until the client gives up or the server stops.
    for (int slices = 0; !stop_; ++slices) {
      // The 250 ms timeout bounds how long a stop request goes unnoticed. Received bytes are
      // thrown away, and a result of zero or less from recv means that the peer has left or the
      // socket failed.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 250) > 0) {
        char sink[4096];
        if (recv(fd_, sink, sizeof sink, 0) <= 0) return;
      }
    }
  }

  // In slices: a server stopped during a long delay must not wait it out.
  void pause(std::chrono::milliseconds delay) {
    // The deadline is fixed once, on the steady clock, so the slices do not add up their own
    // overhead and a change of the wall clock has no effect. A delay of 120 ms sleeps for about
    // 50, 50 and 20 ms.
    const auto until = std::chrono::steady_clock::now() + delay;
    for (auto now = std::chrono::steady_clock::now(); !stop_ && now < until;
         now = std::chrono::steady_clock::now())
      std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(until - now, kSlice));
  }

  // Appends to the response that is currently begun, then empties the writer so that the caller
  // can reuse it for the next tokens without sending the same bytes twice.
  void send(ByteWriter& tokens) {
    channel_.append(tokens.data(), tokens.size());
    tokens.clear();
  }

  // --- login ---------------------------------------------------------------------------

  bool login() {
    // Expects an optional PRELOGIN followed by LOGIN7. A refusal sends its error tokens, completes
    // the response and only then returns false, so that the client can read the reason.
    Message message;
    std::string problem;
    ReadStatus status = channel_.read(message, problem);
    // The comma expression logs first and then yields false, since event itself returns nothing.
    if (status == ReadStatus::kMalformed) return event("malformed packet: " + problem), false;
    if (status != ReadStatus::kOk) return false;
    if (message.type == kPrelogin) {
      const auto encryption = parsePrelogin(message.payload);
      if (!encryption) return event("malformed PRELOGIN"), false;
      ByteWriter reply;
      writePreloginReply(reply);
      channel_.begin(kTabularResult);
      send(reply);
      channel_.end();
      // The same message object now receives what follows the PRELOGIN reply, so the LOGIN7 checks
      // below work with or without a PRELOGIN.
      status = channel_.read(message, problem);
      if (status == ReadStatus::kMalformed) return event("malformed packet: " + problem), false;
      if (status != ReadStatus::kOk) {
        // A client that insists on encryption usually hangs up after reading the reply. The log
        // line tells that case apart from an ordinary disconnect.
        if (*encryption == Encryption::kRequired || *encryption == Encryption::kOn)
          event("client required encryption, which this server does not offer; refused");
        return false;
      }
      // TLS handshake data travels in packets of the PRELOGIN type, so a second message of this
      // type is the start of a handshake and not another PRELOGIN.
      if (message.type == kPrelogin)
        return event("client started TLS, which this server does not offer; refused"), false;
    }
    if (message.type != kLogin7)
      return event("expected LOGIN7, got packet type " + std::to_string(message.type)), false;
    const auto request = parseLogin7(message.payload, problem);
    if (!request) return event("malformed LOGIN7: " + problem), false;
    const auto version = acknowledgedVersion(request->tdsVersion);
    ByteWriter out;
    channel_.begin(kTabularResult);
    // No version could be agreed on, so this refusal is written with the default dialect that
    // dialect_ still holds.
    if (!version) {
      writeMessage(out, dialect_, true,
                   {18452, 1, 14, "Login failed. The TDS version requested is not supported."});
      writeDone(out, dialect_, kDoneError, 0, 0);
      send(out);
      channel_.end();
      return event("unsupported TDS version " + std::to_string(request->tdsVersion)), false;
    }
    // Must be set before the tokens below are written: the version decides the width of several of
    // their fields, and later how batch looks for ALL_HEADERS.
    dialect_.version = *version;
    const std::string failed = "Login failed for user '" + request->user + "'.";
    // Without a configured user the whole condition is false and the login goes on. With one, both
    // the name and the password must match exactly.
    if (config_.user && (request->user != *config_.user || request->password != config_.password)) {
      writeMessage(out, dialect_, true, {18456, 1, 14, failed});
      writeDone(out, dialect_, kDoneError, 0, 0);
      send(out);
      channel_.end();
      return event("login refused for user '" + request->user + "'"), false;
    }
    // A login that names no database lands in "master", which then has to be found in the catalog
    // like a named one.
    const std::string wanted = request->database.empty() ? "master" : request->database;
    const auto entry = catalog_.find(wanted);
    std::optional<std::string> openError;
    if (entry) openError = database_.open(*entry);
    // A database that is missing and one that fails to open give the client the same two messages:
    // 4060 for the database, then 18456 for the login.
    if (!entry || openError) {
      const std::string text =
          "Cannot open database \"" + wanted + "\" requested by the login. The login failed.";
      writeMessage(out, dialect_, true, {4060, 1, 11, text});
      writeMessage(out, dialect_, true, {18456, 1, 14, failed});
      writeDone(out, dialect_, kDoneError, 0, 0);
      send(out);
      channel_.end();
      return event("login to unknown database '" + wanted + "' refused"), false;
    }
    // A requested size of zero stands for the default of 4096.
    const size_t packetSize = request->packetSize ? request->packetSize : 4096;
    channel_.setPacketSize(packetSize);
    // Read back from the channel, so the client is told the size in force and not merely the size
    // it asked for.
    const std::string packetText = std::to_string(channel_.packetSize());
    writeEnvChangeText(out, 1, database_.name(), "master");
    writeMessage(out, dialect_, false,
                 {5701, 2, 0, "Changed database context to '" + database_.name() + "'."});
    writeEnvChangeCollation(out, config_.collation);
    writeEnvChangeText(out, 2, "us_english", "");
    writeMessage(out, dialect_, false, {5703, 1, 0, "Changed language setting to us_english."});
    writeLoginAck(out, dialect_.version);
    // Environment change 4 is the packet size, sent as decimal text. The old and the new value are
    // the same string here.
    writeEnvChangeText(out, 4, packetText, packetText);
    writeDone(out, dialect_, kDoneFinal, 0, 0);
    send(out);
    channel_.end();
    return !channel_.failed();
  }

  // --- batches ---------------------------------------------------------------------------

  void respondAttention() {
    // Acknowledges a cancel. The client discards input until it sees a DONE with this bit, so the
    // reply is needed even when nothing was running.
    ByteWriter out;
    writeDone(out, dialect_, kDoneAttention, 0, 0);
    channel_.begin(kTabularResult);
    send(out);
    channel_.end();
  }

  // Sends a complete response of its own, with begin and end, so it must not be called while a
  // batch response is open; fail is the counterpart for that case.
  void respondError(const SqlError& e) {
    ByteWriter out;
    writeMessage(out, dialect_, true, {e.number, uint8_t(e.state), uint8_t(e.severity), e.text});
    writeDone(out, dialect_, kDoneError, 0, 0);
    channel_.begin(kTabularResult);
    send(out);
    channel_.end();
  }

  // False when the connection is to end (dropped on purpose or failed).
  bool batch(const std::vector<uint8_t>& payload) {
    size_t at = 0;
    // From TDS 7.2 on, the batch text is preceded by ALL_HEADERS, whose first four bytes give its
    // total length in little-endian order, those four included. Bytes 16 00 00 00 in hex put the
    // text at offset 22.
    if (dialect_.wide()) {
      if (payload.size() < 4) return event("SQL batch without ALL_HEADERS"), false;
      at = size_t(payload[0]) | (size_t(payload[1]) << 8) | (size_t(payload[2]) << 16) |
           (size_t(payload[3]) << 24);
      // A length below 4 could not even cover its own field, and one beyond the payload would make
      // the subtraction below wrap around.
      if (at < 4 || at > payload.size()) return event("SQL batch with bad ALL_HEADERS"), false;
    }
    // The text is UTF-16, two bytes per unit, so an odd remainder cannot be a whole text.
    if ((payload.size() - at) % 2 != 0) return event("SQL batch text of odd length"), false;
    const std::string text = utf16ToUtf8(payload.data() + at, (payload.size() - at) / 2);
    if (config_.log) config_.log->batch(id_, text);

    const ParsedBatch parsed = parseBatch(text);
    // Parsing covers the whole batch before the first statement runs, so a syntax error leaves the
    // session's options and database as they were.
    if (parsed.error) {
      respondError(*parsed.error);
      return !channel_.failed();
    }
    channel_.begin(kTabularResult);
    const size_t count = parsed.statements.size();
    for (size_t k = 0; k < count; ++k) {
      const bool last = k + 1 == count;
      const Outcome outcome = execute(parsed.statements[k], last);
      // Returns without end(), so the client sees a response that was cut off and not one that
      // finished normally.
      if (outcome == Outcome::kDropped) return false;
      // After a cancel or an error the remaining statements are skipped. The closing DONE was
      // already written by the statement, so only the packet has to be ended.
      if (outcome == Outcome::kAttention) break;
      if (outcome == Outcome::kError) break;
    }
    channel_.end();
    return !channel_.failed();
  }

  // The client reads on while it sees the "more" bit, so only the last statement may leave it out.
  // A counted SELECT in the middle of a batch gives 0x11; with NOCOUNT ON it gives 0x01.
  uint16_t doneStatus(bool last, bool counted) const {
    uint16_t status = last ? kDoneFinal : kDoneMore;
    if (counted && !noCount_) status |= kDoneCount;
    return status;
  }

  // Reports an error inside a response that batch has already begun. Its DONE lacks the "more" bit
  // because batch stops at kError, and it uses its own writer, so a half-encoded row in the
  // caller's writer is not sent.
  Outcome fail(const SqlError& e) {
    ByteWriter out;
    writeMessage(out, dialect_, true, {e.number, uint8_t(e.state), uint8_t(e.severity), e.text});
    writeDone(out, dialect_, kDoneError, 0, 0);
    send(out);
    return Outcome::kError;
  }

  Outcome execute(const Statement& st, bool last) {
    switch (st.kind) {
      case Statement::Kind::kSet:
        return set(st, last);
      case Statement::Kind::kUse:
        return use(st, last);
      case Statement::Kind::kSelectDatabases:
        return selectDatabases(last);
      case Statement::Kind::kSelectTables:
        return selectTables(st, last);
      case Statement::Kind::kSelectAll:
      case Statement::Kind::kSelectCount:
        return selectFromObject(st, last);
    }
    return Outcome::kError;
  }

  Outcome set(const Statement& st, bool last) {
    if (st.option == "DATEFIRST") dateFirst_ = std::stoi(st.value);
    if (st.option == "DATEFORMAT") dateFormat_ = st.value;
    if (st.option == "NOCOUNT") noCount_ = sameName(st.value, "ON");
    // Bulk-copy tools ask for a result's columns this way before they read it.
    if (st.option == "FMTONLY") fmtOnly_ = sameName(st.value, "ON");
    ByteWriter out;
    writeDone(out, dialect_, doneStatus(last, false), kCmdSet, 0);
    send(out);
    return Outcome::kNext;
  }

  Outcome use(const Statement& st, bool last) {
    const auto entry = catalog_.find(st.name);
    if (!entry)
      return fail({911, 16, 1,
                   "Database '" + st.name +
                       "' does not exist. Make sure that the name is entered correctly."});
    // Copied before open() replaces the current database, because the environment change has to
    // carry both names.
    const std::string old = database_.name();
    if (auto problem = database_.open(*entry))
      return fail(
          {50000, 16, 1, "Cannot open database file of '" + entry->name + "': " + *problem});
    ByteWriter out;
    writeEnvChangeText(out, 1, database_.name(), old);
    writeMessage(out, dialect_, false,
                 {5701, 1, 0, "Changed database context to '" + database_.name() + "'."});
    writeDone(out, dialect_, doneStatus(last, false), kCmdUse, 0);
    send(out);
    return Outcome::kNext;
  }

  void writeColumns(ByteWriter& out, const std::vector<ColumnInfo>& columns,
                    std::string_view table) {
    // COLMETADATA: a column count, then for each column a user type (four bytes in wide dialects,
    // otherwise two), flags whose lowest bit means nullable, the type description and the name.
    out.u8(0x81);
    out.u16(uint16_t(columns.size()));
    for (const auto& c : columns) {
      if (dialect_.wide())
        out.u32(0);
      else
        out.u16(0);
      out.u16(c.nullable ? 0x0001 : 0x0000);
      writeTypeInfo(out, c.type, config_.collation, dialect_, table);
      out.bVarchar(c.name);
    }
  }

  void nvarcharValue(ByteWriter& out, std::string_view text) {
    // The byte length comes before the text but is known only after conversion, so two bytes are
    // reserved and filled in later. "dbo" becomes three UTF-16 units and a length of 6.
    const size_t at = out.size();
    out.u16(0);
    out.setU16(at, uint16_t(2 * out.utf16(text)));
  }

  Outcome selectDatabases(bool last) {
    ByteWriter out;
    writeColumns(out, {{"name", ColumnType{SqlType::kNVarChar, 128}, false}}, "");
    uint64_t rows = 0;
    for (const auto& d : catalog_.list()) {
      out.u8(0xD1);
      nvarcharValue(out, d.name);
      ++rows;
    }
    writeDone(out, dialect_, doneStatus(last, true), kCmdSelect, rows);
    send(out);
    return Outcome::kNext;
  }

  Outcome selectTables(const Statement& st, bool last) {
    ByteWriter out;
    const ColumnType sysname{SqlType::kNVarChar, 128};
    writeColumns(out,
                 {{"TABLE_CATALOG", sysname, true},
                  {"TABLE_SCHEMA", sysname, true},
                  {"TABLE_NAME", sysname, false},
                  {"TABLE_TYPE", ColumnType{SqlType::kVarChar, 10}, true}},
                 "");
    uint64_t rows = 0;
    for (const auto& o : database_.objects()) {
      // Without a filter every object is listed. A filter is compared through sameName, and one
      // that matches nothing gives an empty result, not an error.
      if (st.tableNameFilter && !sameName(o.name, *st.tableNameFilter)) continue;
      out.u8(0xD1);
      nvarcharValue(out, database_.name());
      nvarcharValue(out, "dbo");
      nvarcharValue(out, o.name);
      const std::string_view type = o.view ? "VIEW" : "BASE TABLE";
      // TABLE_TYPE is varchar, so its length counts single bytes and the text is written without
      // conversion to UTF-16.
      out.u16(uint16_t(type.size()));
      out.bytes(type.data(), type.size());
      ++rows;
    }
    writeDone(out, dialect_, doneStatus(last, true), kCmdSelect, rows);
    send(out);
    return Outcome::kNext;
  }

  Outcome selectFromObject(const Statement& st, bool last) {
    // Only the current database is open, so a qualified name is accepted just when its database
    // part names that one.
    if (!st.database.empty() && !sameName(st.database, database_.name()))
      return fail({50000, 16, 1,
                   "Statement not supported by the sample server: objects of another database "
                   "than the current one ('" +
                       st.database + "')."});
    const std::string shown = st.database.empty() ? st.name : st.database + ".dbo." + st.name;
    const auto object = database_.findObject(st.name);
    if (!object) return fail({208, 16, 1, "Invalid object name '" + shown + "'."});
    const bool count = st.kind == Statement::Kind::kSelectCount;
    std::string sql = count ? "SELECT COUNT(*)" : "SELECT *";
    // The offset applies to COUNT_BIG alone; a plain COUNT still gives the real number. The
    // parentheses keep a negative offset valid SQL: -5 gives "SELECT COUNT(*) + (-5)".
    if (count && st.countBig && config_.countOffset != 0) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, config_.countOffset).ptr;
      sql += " + (";
      sql.append(digits, end);
      sql += ')';
    }
    // Uses the name stored for the object that was found, quoted as an identifier, and not the
    // spelling in the client's text.
    sql += " FROM " + quoteIdentifier(object->name);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(database_.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
      return fail(
          {50000, 16, 1,
           "SQLite could not read '" + object->name + "': " + sqlite3_errmsg(database_.handle())});
    // Takes ownership at once. The statement is finalized when this method returns, before a later
    // USE can open another database.
    StatementPtr statement(raw);
    std::vector<ColumnInfo> columns;
    if (count) {
      columns.push_back({"", ColumnType{st.countBig ? SqlType::kBigInt : SqlType::kInt}, true});
    } else {
      columns = describe(statement.get(), object->name);
    }
    // The last argument turns row delays and forced drops off for counts, so those settings act on
    // table data only.
    return stream(statement.get(), columns, object->name, last, !count);
  }

  // Derives the announced columns from the declared types in the schema, not from the stored
  // values, because the columns are sent before the first row is read.
  std::vector<ColumnInfo> describe(sqlite3_stmt* st, const std::string& objectName) {
    std::vector<ColumnInfo> columns;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
      ColumnInfo c;
      const char* name = sqlite3_column_name(st, i);
      c.name = name ? name : "";
      // SQLite gives no declared type for an expression, so null is an expected answer here.
      const char* declared = sqlite3_column_decltype(st, i);
      auto type = declared ? parseDeclaredType(declared) : std::nullopt;
      if (!type) {
        // An expression column of a view, or a type this server does not know: text holds
        // any value.
        if (declared && !reportedTypes_) {
          event("column '" + c.name + "' of '" + objectName + "' has unknown type '" + declared +
                "': sent as nvarchar(max)");
        }
        type = ColumnType{SqlType::kNVarChar, -1};
      }
      c.type = *type;
      const char* table = sqlite3_column_table_name(st, i);
      const char* origin = sqlite3_column_origin_name(st, i);
      int notNull = 0;
      // A view's column is traced back to its table column. When there is no origin, or the lookup
      // fails, nullable keeps its default of true.
      if (table && origin &&
          sqlite3_table_column_metadata(database_.handle(), nullptr, table, origin, nullptr,
                                        nullptr, &notNull, nullptr, nullptr) == SQLITE_OK)
        c.nullable = !notNull;
      columns.push_back(std::move(c));
    }
    reportedTypes_ = true;
    return columns;
  }

  Outcome stream(sqlite3_stmt* st, const std::vector<ColumnInfo>& columns, const std::string& table,
                 bool last, bool faultsApply) {
    ByteWriter out;
    writeColumns(out, columns, table);
    // Columns go out before the first sqlite3_step, so an error while reading rows follows valid
    // column metadata.
    send(out);
    std::vector<ColumnType> types;
    for (const auto& c : columns) types.push_back(c.type);
    // One encoder per result: it remembers the previous value of each column, which would mean
    // nothing for another set of columns.
    RowEncoder encoder(std::move(types), codePage_);
    ValueError valueError;
    uint64_t rows = 0;
    // One pass per row; SQLite ends the loop at the table's last row. Under FMTONLY only the
    // columns are sent.
    while (!fmtOnly_) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW)
        return fail(
            {50000, 16, 1,
             std::string("SQLite error while reading: ") + sqlite3_errmsg(database_.handle())});
      // The pause comes before the row, and the flush then sends the packets that earlier rows
      // have filled.
      if (faultsApply && config_.rowDelayMs > 0) {
        pause(std::chrono::milliseconds(config_.rowDelayMs));
        channel_.flushComplete();
      }
      out.clear();
      if (!encoder.encode(st, out, valueError))
        return fail({valueError.number, valueError.severity, valueError.state, valueError.text});
      send(out);
      ++rows;
      // Tested after the row was handed over, so a limit of 3 lets exactly three rows into the
      // stream. The partial flush sends those still waiting in an unfinished packet, and then the
      // socket is shut down in both directions.
      if (faultsApply && config_.dropAfterRows && rows >= config_.dropAfterRows) {
        channel_.flushPartial();
        event("dropping the connection after " + std::to_string(rows) + " rows, as asked");
        shutdown(fd_, SHUT_RDWR);
        return Outcome::kDropped;
      }
      // Looking for a cancel costs a system call, so fast streams check once every 256 rows. With
      // a row delay the check follows each row, as 256 delayed rows could take very long.
      if ((rows % 256 == 0 || config_.rowDelayMs > 0) && channel_.attentionPending()) {
        writeDone(out, dialect_, kDoneAttention, 0, 0);
        send(out);
        return Outcome::kAttention;
      }
      if (channel_.failed() || stop_) return Outcome::kDropped;
    }
    // Under FMTONLY this follows the columns directly, with a row count of zero.
    writeDone(out, dialect_, doneStatus(last, true), kCmdSelect, rows);
    send(out);
    return Outcome::kNext;
  }

  int fd_;
  uint32_t id_;
  const ServerConfig& config_;
  const std::atomic<bool>& stop_;
  PacketChannel channel_;
  Catalog catalog_;
  OpenDatabase database_;
  const CodePage& codePage_;
  Dialect dialect_;
  int dateFirst_ = 7;
  std::string dateFormat_ = "mdy";
  bool noCount_ = false;
  bool fmtOnly_ = false;
  bool reportedTypes_ = false;
};

}  // namespace

// Exceptions derived from std::exception end here, so one failing connection is logged and does
// not take the caller's thread down.
void runSession(int fd, uint32_t connectionId, const ServerConfig& config,
                const std::atomic<bool>& stop) {
  try {
    Session(fd, connectionId, config, stop).run();
  } catch (const std::exception& e) {
    if (config.log) config.log->event(connectionId, std::string("ended by an error: ") + e.what());
  }
}

}  // namespace tds
