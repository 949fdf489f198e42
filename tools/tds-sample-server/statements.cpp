// A small T-SQL tokenizer and a parser for the statement forms the sample server runs.
#include "statements.h"

#include <cctype>
#include <charconv>

namespace tds {
namespace {

// Turns batch text into a list of statements, or into the first error found. parseBatch() has
// tokenize() split the whole text, dropping white space and comments and adding a closing kEnd
// token. Parser then walks those tokens with pos_, and run() picks a parse method by the first
// word. A parse method starts on its keyword and either leaves pos_ at the end of the statement or
// returns an error. An error empties the list, so a caller never gets a partly accepted batch.
struct Token {
  enum class Type { kWord, kDelimited, kString, kNumber, kSymbol, kEnd } type = Type::kEnd;
  std::string value;  // delimited identifiers and strings without their quotes
  std::string raw;    // as written
  size_t start = 0;
};

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Bytes from 0x80 up count as word characters, which keeps the UTF-8 sequences of non-ASCII names
// in one token.
bool wordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '@' || c == '#' || c == '$' || c >= 0x80;
}

SqlError syntaxNear(const std::string& near) {
  return SqlError{102, 15, 1, "Incorrect syntax near '" + near + "'."};
}

std::optional<SqlError> tokenize(const std::string& s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      int depth = 0;
      while (i < s.size()) {
        if (s.compare(i, 2, "/*") == 0) {
          ++depth;
          i += 2;
        } else if (s.compare(i, 2, "*/") == 0) {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
      if (depth != 0) return SqlError{113, 15, 1, "Missing end comment mark '*/'."};
      continue;
    }
    Token t;
    t.start = i;
    // Checked before the word rule, which would otherwise take the N of N'abc' as a word of its
    // own.
    const bool national = (c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'';
    if (c == '\'' || c == '[' || c == '"' || national) {
      const char open = national ? '\'' : char(c);
      const char close = open == '[' ? ']' : open;
      size_t j = i + (national ? 2 : 1);
      bool closed = false;
      while (j < s.size()) {
        if (s[j] == close) {
          // A doubled closing mark stands for one literal mark: 'it''s' gives it's, and [a]]b]
          // gives a]b. Only a single one ends the token.
          if (j + 1 < s.size() && s[j + 1] == close) {
            t.value += close;
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        t.value += s[j++];
      }
      if (!closed)
        return SqlError{105, 15, 1,
                        "Unclosed quotation mark after the character string '" + t.value + "'."};
      t.type = open == '\'' ? Token::Type::kString : Token::Type::kDelimited;
      t.raw = s.substr(i, j - i);
      i = j;
    } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(s[i + 1]))) {
      // Letters are taken too, so 0x1F and 1e5 stay whole and 12abc is one number token; judging
      // the value is left to the parser.
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      t.type = Token::Type::kNumber;
      t.raw = t.value = s.substr(i, j - i);
      i = j;
    } else if (wordChar(c)) {
      size_t j = i;
      while (j < s.size() && wordChar(static_cast<unsigned char>(s[j]))) ++j;
      t.type = Token::Type::kWord;
      t.raw = t.value = s.substr(i, j - i);
      i = j;
    } else {
      t.type = Token::Type::kSymbol;
      t.raw = t.value = s.substr(i, 1);
      ++i;
    }
    out.push_back(std::move(t));
  }
  // Even an empty batch yields this token, so the parser's list is never empty and peek() can fall
  // back to it past the end.
  Token end;
  end.start = s.size();
  out.push_back(end);
  return std::nullopt;
}

// Statements need no semicolon between them: one of these words ends the statement before it, as
// in SET NOCOUNT ON SELECT * FROM t. isName() rejects them as plain names, but a delimited [end]
// is still accepted.
bool startsStatement(const Token& t) {
  if (t.type != Token::Type::kWord) return false;
  static const char* const kKeywords[] = {
      "SELECT",   "USE",       "SET",   "INSERT",  "UPDATE",  "DELETE",   "CREATE",
      "DROP",     "ALTER",     "EXEC",  "EXECUTE", "DECLARE", "BEGIN",    "COMMIT",
      "ROLLBACK", "IF",        "WHILE", "PRINT",   "WITH",    "TRUNCATE", "GRANT",
      "RETURN",   "RAISERROR", "THROW", "GO",      "SAVE",    "END"};
  const std::string u = upper(t.value);
  for (const char* k : kKeywords)
    if (u == k) return true;
  return false;
}

class Parser {
 public:
  Parser(const std::string& text, std::vector<Token> tokens)
      : text_(text), tokens_(std::move(tokens)) {}

  ParsedBatch run() {
    ParsedBatch batch;
    // Bounded by the token count: every step consumes at least one token or ends.
    while (true) {
      while (is(";")) ++pos_;
      if (peek().type == Token::Type::kEnd) break;
      std::optional<SqlError> error;
      Statement st;
      const std::string keyword = upper(peek().value);
      if (peek().type != Token::Type::kWord) {
        error = syntaxNear(peek().raw);
      } else if (keyword == "SET") {
        error = parseSet(st);
      } else if (keyword == "USE") {
        error = parseUse(st);
      } else if (keyword == "SELECT") {
        error = parseSelect(st);
      } else {
        error = unsupported();
      }
      if (error) {
        batch.statements.clear();
        batch.error = error;
        return batch;
      }
      batch.statements.push_back(std::move(st));
    }
    return batch;
  }

 private:
  const Token& peek(size_t ahead = 0) const {
    const size_t at = pos_ + ahead;
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
  }
  bool is(const char* symbol) const {
    return peek().type == Token::Type::kSymbol && peek().value == symbol;
  }
  bool isWord(const char* word) const {
    return peek().type == Token::Type::kWord && upper(peek().value) == word;
  }
  bool atStatementEnd() const {
    return peek().type == Token::Type::kEnd || is(";") || startsStatement(peek());
  }
  bool isName() const {
    return (peek().type == Token::Type::kWord && !startsStatement(peek())) ||
           peek().type == Token::Type::kDelimited;
  }
  // The last token before the current one: what SQL Server names when a statement stops short.
  SqlError syntaxHere() const {
    if (peek().type == Token::Type::kEnd)
      return syntaxNear(pos_ > 0 ? tokens_[pos_ - 1].raw : std::string());
    return syntaxNear(peek().raw);
  }
  SqlError unsupported() const {
    // The statement's text: up to the next ';' or the end of the batch.
    const size_t from = peek().start;
    size_t to = text_.find(';', from);
    if (to == std::string::npos) to = text_.size();
    std::string what = text_.substr(from, to - from);
    while (!what.empty() && std::isspace(static_cast<unsigned char>(what.back()))) what.pop_back();
    return SqlError{50000, 16, 1, "Statement not supported by the sample server: " + what};
  }

  std::optional<SqlError> parseSet(Statement& st) {
    ++pos_;
    if (peek().type != Token::Type::kWord) return syntaxHere();
    st.kind = Statement::Kind::kSet;
    st.option = upper(peek().value);
    ++pos_;
    // Joins the remaining tokens with spaces: SET TRANSACTION ISOLATION LEVEL READ COMMITTED gives
    // option TRANSACTION and value ISOLATION LEVEL READ COMMITTED. A string loses its quotes, so
    // 'mdy' and mdy give the same value.
    while (!atStatementEnd()) {
      if (!st.value.empty() && !is(",") && !is("-")) st.value += ' ';
      st.value += peek().type == Token::Type::kString ? peek().value : peek().raw;
      ++pos_;
    }
    if (st.option == "DATEFIRST") {
      int n = 0;
      auto [p, ec] = std::from_chars(st.value.data(), st.value.data() + st.value.size(), n);
      if (st.value.empty()) return syntaxHere();
      // The whole value must be consumed: 7 passes, while 0, 8 and 7x are refused. Session::set()
      // relies on this.
      if (ec != std::errc() || p != st.value.data() + st.value.size() || n < 1 || n > 7)
        return SqlError{1005, 15, 1, "Line 1: Invalid DATEFIRST value " + st.value + "."};
    } else if (st.option == "DATEFORMAT") {
      const std::string v = upper(st.value);
      if (v.empty()) return syntaxHere();
      if (v != "MDY" && v != "DMY" && v != "YMD" && v != "YDM" && v != "MYD" && v != "DYM")
        return SqlError{2741, 16, 1, "SET DATEFORMAT date order '" + st.value + "' is invalid."};
    } else if (st.value.empty() && st.option != "ROWCOUNT") {
      // Other option names are not checked, only that a value follows; ROWCOUNT may go without
      // one.
      return syntaxHere();
    }
    return std::nullopt;
  }

  std::optional<SqlError> parseUse(Statement& st) {
    ++pos_;
    if (!isName()) return syntaxHere();
    st.kind = Statement::Kind::kUse;
    st.name = peek().value;
    ++pos_;
    if (!atStatementEnd()) return syntaxNear(peek().raw);
    return std::nullopt;
  }

  // [db.][schema.]name, each part a regular or delimited identifier.
  std::optional<SqlError> parseObjectName(std::vector<std::string>& parts) {
    while (true) {
      if (!isName()) return syntaxHere();
      parts.push_back(peek().value);
      ++pos_;
      if (!is(".")) break;
      ++pos_;
      // A fourth part is refused at its own token: a.b.c.d reports 'd'.
      if (parts.size() == 3) return syntaxHere();
    }
    return std::nullopt;
  }

  std::optional<SqlError> parseSelect(Statement& st) {
    // Kept so that unsupported() can quote the statement from its SELECT, however far parsing got.
    const size_t statementPos = pos_;
    ++pos_;
    enum { kStar, kName, kCount, kCountBig } list;
    if (is("*")) {
      list = kStar;
      ++pos_;
    } else if ((isWord("COUNT") || isWord("COUNT_BIG")) && peek(1).value == "(" &&
               peek(2).value == "*" && peek(3).value == ")") {
      list = isWord("COUNT") ? kCount : kCountBig;
      pos_ += 4;
    } else if (isWord("NAME") && peek(1).type == Token::Type::kWord &&
               upper(peek(1).value) == "FROM") {
      list = kName;
      ++pos_;
    } else {
      pos_ = statementPos;
      return unsupported();
    }
    if (!isWord("FROM")) {
      // SELECT * with nothing after it is called unsupported, while SELECT * t is a syntax error
      // near 't'.
      if (atStatementEnd()) {
        pos_ = statementPos;
        return unsupported();
      }
      return syntaxHere();
    }
    ++pos_;
    std::vector<std::string> parts;
    if (auto e = parseObjectName(parts)) return e;
    // Counts parts from the right, so sys.databases and master.sys.databases match alike.
    auto partIs = [&](size_t fromEnd, const char* name) {
      return parts.size() > fromEnd && upper(parts[parts.size() - 1 - fromEnd]) == name;
    };
    const bool sysDatabases = parts.size() >= 2 && partIs(0, "DATABASES") && partIs(1, "SYS");
    const bool schemaTables =
        parts.size() >= 2 && partIs(0, "TABLES") && partIs(1, "INFORMATION_SCHEMA");
    if (sysDatabases && list == kName) {
      st.kind = Statement::Kind::kSelectDatabases;
    } else if (schemaTables && list == kStar) {
      st.kind = Statement::Kind::kSelectTables;
      if (isWord("WHERE")) {
        ++pos_;
        if (!isWord("TABLE_NAME") || peek(1).value != "=" || peek(2).type != Token::Type::kString) {
          pos_ = statementPos;
          return unsupported();
        }
        st.tableNameFilter = peek(2).value;
        pos_ += 3;
      }
    } else if (sysDatabases || schemaTables || list == kName) {
      // Catalog views and the name list work only in the pairings above: SELECT * FROM
      // sys.databases and SELECT name FROM t both end here.
      pos_ = statementPos;
      return unsupported();
    } else {
      st.kind = list == kStar ? Statement::Kind::kSelectAll : Statement::Kind::kSelectCount;
      st.countBig = list == kCountBig;
      st.name = parts.back();
      // Two parts are schema and name, three add the database: dbo.orders leaves database empty,
      // sales.dbo.orders sets it to sales, and sales.orders is refused because its schema is not
      // dbo.
      if (parts.size() == 3) st.database = parts[0];
      if (parts.size() >= 2 && upper(parts[parts.size() - 2]) != "DBO") {
        pos_ = statementPos;
        return unsupported();
      }
    }
    if (!atStatementEnd()) {
      // Valid clauses that the server does not run get the unsupported message, whereas SELECT *
      // FROM t x is a syntax error near 'x'.
      if (isWord("WHERE") || isWord("ORDER") || isWord("GROUP")) {
        pos_ = statementPos;
        return unsupported();
      }
      return syntaxNear(peek().raw);
    }
    return std::nullopt;
  }

  // A reference, so the batch text must outlive the parser; in parseBatch() it lasts through
  // run().
  const std::string& text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace

ParsedBatch parseBatch(const std::string& text) {
  std::vector<Token> tokens;
  // A tokenizing error is returned before parsing starts, so an unclosed quote at the end hides a
  // syntax error earlier in the batch.
  if (auto error = tokenize(text, tokens)) {
    ParsedBatch batch;
    batch.error = error;
    return batch;
  }
  return Parser(text, std::move(tokens)).run();
}

}  // namespace tds
