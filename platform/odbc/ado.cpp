// The SQL Server data-access components over ODBC (unixODBC and the FreeTDS driver).
//
// The driver allows one open statement per connection (no MARS). A streamed query keeps its
// cursor open while it is read; any other statement on the connection (Execute, another query's
// Open) first closes that cursor. The streamed query then keeps its current row, but moving on
// raises an error; queries read whole hold no cursor and are never affected.
#include "platform/odbc/ado.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <optional>

#include "platform/base/ascii_case.h"
#include "platform/base/errors.h"
#include "platform/connect/data_link.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/odbc_handles.h"
#include "platform/odbc/odbc_result.h"
#include "platform/odbc/odbc_select_all.h"

namespace vx {

// ---- the session -----------------------------------------------------------------------------

struct TADOQuery::Impl {
  TADOConnection* connection;  // null once the connection is gone
  std::string name;

  bool active = false;
  bool streamed = false;
  bool eof = true;
  bool hasRows = false;
  std::int64_t recordCount = 0;
  std::int64_t position = 0;
  std::vector<OdbcColumn> columns;
  std::vector<std::pair<std::string, int>> sortedNames;  // for lookup without letter case
  std::vector<bool> firstOfName;                         // no earlier column has the same name
  int lastLookup = -1;

  // A streamed query: the statement before the reader, so the reader goes first.
  std::unique_ptr<OdbcStatement> statement;
  std::unique_ptr<OdbcRowReader> reader;
  bool cursorOpen = false;
  bool endReached = false;  // the reader has given its last row

  // A query read whole.
  std::vector<std::vector<std::optional<std::string>>> rows;

  [[noreturn]] void raise(const std::string& problem) const {
    throw EDatabaseError(name + ": " + problem);
  }
  void requireActive() const {
    if (!active) raise("Cannot perform this operation on a closed dataset");
  }
  void closeCursor() noexcept;
  void reset() noexcept;
  int find(std::string_view fieldName);
  int checkedIndex(int index) const;
  OdbcCell cell(int index) const;
};

struct TADOConnection::Impl {
  std::unique_ptr<OdbcEnvironment> environment;
  std::unique_ptr<OdbcConnection> connection;
  SQLUINTEGER getDataExtensions = 0;
  // The driver refused SQLGetData before a bound column once: later queries keep to the rule.
  bool getDataAfterBoundRefused = false;
  std::vector<TADOQuery::Impl*> queries;
  TADOQuery::Impl* openCursor = nullptr;  // the streamed query whose cursor is open
  // Cancel() comes from another thread: it must not meet a connection being replaced.
  std::mutex cancelMutex;
  bool cancelRequested = false;

  // Makes the connection free for a new statement.
  void releaseCursor() noexcept {
    if (openCursor) openCursor->closeCursor();
    assert(openCursor == nullptr);
  }
  void disconnect() noexcept {
    releaseCursor();
    // Statements must go before their connection.
    // The queries keep their readers' buffers, so their current rows stay readable.
    for (TADOQuery::Impl* q : queries) q->statement.reset();
    std::lock_guard lock(cancelMutex);
    connection.reset();
    environment.reset();
  }
};

void TADOQuery::Impl::closeCursor() noexcept {
  if (!cursorOpen) return;
  statement->closeCursor();
  cursorOpen = false;
  if (connection && connection->impl().openCursor == this) connection->impl().openCursor = nullptr;
}

void TADOQuery::Impl::reset() noexcept {
  closeCursor();
  reader.reset();
  statement.reset();
  rows.clear();
  rows.shrink_to_fit();
  columns.clear();
  sortedNames.clear();
  firstOfName.clear();
  active = streamed = hasRows = endReached = false;
  eof = true;
  recordCount = position = 0;
  lastLookup = -1;
}

TADOConnection::TADOConnection(std::string name)
    : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}

TADOConnection::~TADOConnection() {
  impl_->disconnect();
  for (TADOQuery::Impl* q : impl_->queries) q->connection = nullptr;
}

bool TADOConnection::Connected() const {
  return impl_->connection != nullptr;
}

void TADOConnection::Open() {
  if (Connected()) return;
  // The data link is read at every attempt, so an edited file counts at the next one.
  const OdbcConnectSettings settings = resolveConnectionString(connectionString_);
  auto environment = std::make_unique<OdbcEnvironment>();
  auto connection = std::make_unique<OdbcConnection>(*environment);
  // "Connect Timeout=0" would wait for ever on a server that never answers; the program has
  // no way to cancel a connect, so such a file gets the component's own limit.
  const int fileTimeout = settings.loginTimeoutSeconds.value_or(0);
  OdbcConnectOptions options;
  options.loginTimeoutSeconds = fileTimeout > 0 ? fileTimeout : ConnectionTimeout;
  options.packetSize = settings.packetSize;
  options.secrets = settings.secrets;
  connection->driverConnect(settings.connectionString, options);
  impl_->getDataExtensions = connection->getDataExtensions();
  impl_->getDataAfterBoundRefused = false;
  std::lock_guard lock(impl_->cancelMutex);
  if (impl_->cancelRequested) connection->cancel();
  impl_->environment = std::move(environment);
  impl_->connection = std::move(connection);
}

void TADOConnection::Cancel() noexcept {
  std::lock_guard lock(impl_->cancelMutex);
  impl_->cancelRequested = true;
  if (impl_->connection) impl_->connection->cancel();
}

void TADOConnection::Close() {
  impl_->disconnect();
}

void TADOConnection::Execute(std::string_view ansiText) {
  Open();
  impl_->releaseCursor();
  OdbcStatement statement(*impl_->connection);
  statement.setQueryTimeout(CommandTimeout);
  statement.execDirect(ansiToUtf16(ansiText, processRegionalSettings().ansiCodePage));
  statement.drainResults();
}

// ---- the query -------------------------------------------------------------------------------

TADOQuery::TADOQuery(TADOConnection& connection, std::string name)
    : connection_(connection), name_(std::move(name)), impl_(std::make_unique<Impl>()) {
  impl_->connection = &connection_;
  impl_->name = name_;
  connection_.impl().queries.push_back(impl_.get());
}

TADOQuery::~TADOQuery() {
  impl_->reset();
  if (impl_->connection) std::erase(connection_.impl().queries, impl_.get());
}

void TADOQuery::clearSQL() {
  Close();
  sql_.clear();
}

void TADOQuery::addSQL(std::string_view ansiLine) {
  Close();
  sql_.emplace_back(ansiLine);
}

std::string TADOQuery::SQLText() const {
  std::string text;
  for (const auto& line : sql_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

namespace {

// Positions the statement on its first result that has columns; false when none has.
bool firstResultWithColumns(OdbcStatement& statement, bool produced) {
  if (!produced) return false;
  while (statement.resultColumns() == 0)
    if (!statement.moreResults()) return false;
  return true;
}

std::int64_t countRows(OdbcConnection& connection, int timeout, std::u16string_view text) {
  OdbcStatement statement(connection);
  statement.setQueryTimeout(timeout);
  if (!firstResultWithColumns(statement, statement.execDirect(text)))
    throw EDatabaseError("The row count query gave no result");
  const SQLRETURN rc = statement.check(SQLFetch(statement.get()), "SQLFetch", SQL_NO_DATA);
  if (rc == SQL_NO_DATA) throw EDatabaseError("The row count query gave no row");
  SQLBIGINT count = 0;
  SQLLEN indicator = 0;
  statement.check(SQLGetData(statement.get(), 1, SQL_C_SBIGINT, &count, sizeof count, &indicator),
                  "SQLGetData");
  statement.drainResults();
  return indicator == SQL_NULL_DATA ? 0 : count;
}

}  // namespace

void TADOQuery::Open() {
  if (impl_->active) return;
  Impl& q = *impl_;
  if (!q.connection) q.raise("The connection is gone");
  const std::string text = SQLText();
  connection_.Open();
  TADOConnection::Impl& session = connection_.impl();
  session.releaseCursor();
  const int codePage = processRegionalSettings().ansiCodePage;
  const int timeout = connection_.CommandTimeout;
  try {
    const std::optional<std::string> table = selectAllTable(text);
    if (table) {
      q.recordCount = countRows(*session.connection, timeout,
                                ansiToUtf16("SELECT COUNT_BIG(*) FROM " + *table, codePage));
    }
    const std::u16string wideText = ansiToUtf16(text, codePage);
    const OdbcForcedReading forced = odbcForcedReading();
    OdbcBinding binding = forced == OdbcForcedReading::Refused
                              ? OdbcBinding::Trial
                              : odbcBindingFor(session.getDataExtensions);
    if (session.getDataAfterBoundRefused) binding = OdbcBinding::BeforeLong;
    if (forced == OdbcForcedReading::OneRow) binding = OdbcBinding::None;
    // Runs the text and reads its first row; gives whether there is one.
    auto start = [&] {
      q.reader.reset();
      q.statement.reset();
      q.statement = std::make_unique<OdbcStatement>(*session.connection);
      q.statement->setQueryTimeout(timeout);
      if (!firstResultWithColumns(*q.statement, q.statement->execDirect(wideText)))
        q.raise("CommandText does not return a result set");
      q.columns = describeOdbcColumns(*q.statement, codePage);
      q.reader = std::make_unique<OdbcRowReader>(*q.statement, q.columns, binding);
      if (table) {
        q.cursorOpen = true;
        session.openCursor = &q;
      }
      return q.reader->next();
    };
    bool first = false;
    try {
      first = start();
    } catch (const OdbcGetDataRefused&) {
      // Nothing of the row was handed out; a forward-only cursor can't go back to it, so the
      // statement runs again under the rule that every driver takes. The server is told to stop
      // first: closing alone may make a driver read the rest of the table off the wire.
      if (q.statement) SQLCancel(q.statement->get());
      q.closeCursor();
      session.getDataAfterBoundRefused = true;
      binding = OdbcBinding::BeforeLong;
      first = start();
    }
    if (table) {
      q.streamed = true;
      q.hasRows = first;
      q.eof = q.endReached = !q.hasRows;
      if (q.eof) q.closeCursor();
    } else {
      const std::size_t n = q.columns.size();
      for (bool more = first; more; more = q.reader->next()) {
        auto& row = q.rows.emplace_back(n);
        for (std::size_t i = 0; i < n; ++i) {
          const OdbcCell c = q.reader->cell(static_cast<int>(i));
          if (!c.null) row[i].emplace(c.data, c.size);
        }
      }
      q.reader.reset();
      q.statement->drainResults();
      q.statement.reset();
      q.recordCount = static_cast<std::int64_t>(q.rows.size());
      q.hasRows = !q.rows.empty();
      q.eof = !q.hasRows;
    }
  } catch (...) {
    q.reset();
    throw;
  }
  for (std::size_t i = 0; i < q.columns.size(); ++i)
    q.sortedNames.emplace_back(q.columns[i].name, static_cast<int>(i));
  std::stable_sort(q.sortedNames.begin(), q.sortedNames.end(), [](const auto& a, const auto& b) {
    return compareIgnoreCase(a.first, b.first) < 0;
  });
  q.firstOfName.assign(q.columns.size(), false);
  for (std::size_t i = 0; i < q.sortedNames.size(); ++i)
    if (i == 0 || compareIgnoreCase(q.sortedNames[i - 1].first, q.sortedNames[i].first) != 0)
      q.firstOfName[static_cast<std::size_t>(q.sortedNames[i].second)] = true;
  q.active = true;
}

void TADOQuery::Close() {
  impl_->reset();
}

bool TADOQuery::Active() const {
  return impl_->active;
}

void TADOQuery::First() {
  Impl& q = *impl_;
  q.requireActive();
  if (q.streamed && q.position != 0) q.raise("The rows of this query can only be read forward");
  q.position = 0;
  q.eof = !q.hasRows;
}

void TADOQuery::Next() {
  Impl& q = *impl_;
  q.requireActive();
  if (q.eof) return;
  if (!q.streamed) {
    if (q.position + 1 < static_cast<std::int64_t>(q.rows.size()))
      ++q.position;
    else
      q.eof = true;
    return;
  }
  if (q.endReached) {  // back at the only row after First
    q.eof = true;
    return;
  }
  if (!q.cursorOpen)
    q.raise("The rows are no longer available: another statement ran on the connection");
  bool more = false;
  try {
    more = q.reader->next();
  } catch (...) {
    q.closeCursor();  // the query keeps its current row but cannot move on
    throw;
  }
  if (more) {
    ++q.position;
  } else {
    q.eof = q.endReached = true;
    q.closeCursor();
  }
}

bool TADOQuery::Eof() const {
  return impl_->eof;
}

std::int64_t TADOQuery::RecordCount() const {
  impl_->requireActive();
  return impl_->recordCount;
}

int TADOQuery::FieldCount() const {
  return static_cast<int>(impl_->columns.size());
}

const std::string& TADOQuery::FieldName(int index) const {
  return impl_->columns[static_cast<std::size_t>(impl_->checkedIndex(index))].name;
}

int TADOQuery::Impl::checkedIndex(int index) const {
  requireActive();
  if (index < 0 || static_cast<std::size_t>(index) >= columns.size())
    raise("Field index " + std::to_string(index) + " out of range");
  return index;
}

int TADOQuery::Impl::find(std::string_view fieldName) {
  requireActive();
  // Callers mostly ask for the columns in order: try the one after the last hit first.
  const auto guess = static_cast<std::size_t>(lastLookup + 1);
  if (guess < columns.size() && firstOfName[guess] &&
      compareIgnoreCase(columns[guess].name, fieldName) == 0)
    return lastLookup = static_cast<int>(guess);
  auto it = std::lower_bound(
      sortedNames.begin(), sortedNames.end(), fieldName,
      [](const auto& e, std::string_view n) { return compareIgnoreCase(e.first, n) < 0; });
  if (it == sortedNames.end() || compareIgnoreCase(it->first, fieldName) != 0)
    raise("Field '" + std::string(fieldName) + "' not found");
  return lastLookup = it->second;
}

OdbcCell TADOQuery::Impl::cell(int index) const {
  if (!hasRows) return {};  // an empty result reads as NULL
  if (streamed) return reader->cell(index);
  const auto& value = rows[static_cast<std::size_t>(position)][static_cast<std::size_t>(index)];
  if (!value) return {};
  return {value->data(), value->size(), false};
}

std::string TADOQuery::fieldTextAt(int index) {
  Impl& q = *impl_;
  q.checkedIndex(index);
  std::string text;
  appendOdbcCellText(text, q.columns[static_cast<std::size_t>(index)], q.cell(index),
                     processRegionalSettings());
  return text;
}

double TADOQuery::fieldDoubleAt(int index) {
  Impl& q = *impl_;
  q.checkedIndex(index);
  return odbcCellDouble(q.columns[static_cast<std::size_t>(index)], q.cell(index),
                        processRegionalSettings());
}

int TADOQuery::fieldIndex(std::string_view name) {
  return impl_->find(name);
}

void TADOQuery::appendFieldTextAt(std::string& out, int index) {
  Impl& q = *impl_;
  q.checkedIndex(index);
  appendOdbcCellText(out, q.columns[static_cast<std::size_t>(index)], q.cell(index),
                     processRegionalSettings());
}

void TADOQuery::appendFieldUnicodeTextAt(std::string& out, int index) {
  Impl& q = *impl_;
  q.checkedIndex(index);
  // The text forms with UTF-8 as their code page are the forms before any code page.
  RegionalSettings unicode = processRegionalSettings();
  unicode.ansiCodePage = 65001;
  appendOdbcCellText(out, q.columns[static_cast<std::size_t>(index)], q.cell(index), unicode);
}

std::string TADOQuery::fieldTextUnicode(std::string_view name) {
  std::string text;
  appendFieldUnicodeTextAt(text, impl_->find(name));
  return text;
}

std::string TADOQuery::fieldText(std::string_view name) {
  return fieldTextAt(impl_->find(name));
}

double TADOQuery::fieldDouble(std::string_view name) {
  return fieldDoubleAt(impl_->find(name));
}

}  // namespace vx
