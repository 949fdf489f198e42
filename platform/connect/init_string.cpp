// OLE DB initialisation strings: parsing, quoting and keyword lookup.
#include "platform/connect/init_string.h"

#include <algorithm>
#include <unordered_map>

namespace vx {

namespace {

// The folded copy serves as the map key in parseInitString. It has to fold exactly the letters
// equalsIgnoreCase ignores, or a repeat that get() sees as the same keyword would survive parsing.
std::string lowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// Names the item by its position, counted from 1, and not by its text: in a malformed string a
// piece of a password can stand where a keyword should.
std::string itemProblem(std::size_t item, std::string_view what) {
  std::string out = "položka č. ";
  out += std::to_string(item);
  out += ' ';
  out += what;
  return out;
}

// The explicit length 3 keeps the NUL in the search set; without it the literal would end there
// and only CR and LF would be found.
bool hasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// An absent keyword gives nullopt, while one present with an empty value gives an empty string;
// callers can tell the two apart.
std::optional<std::string> DataLink::get(std::string_view keyword) const {
  for (const auto& [key, value] : properties) {
    if (equalsIgnoreCase(key, keyword)) return value;
  }
  return std::nullopt;
}

void DataLink::set(std::string_view keyword, std::string value) {
  for (auto& [key, current] : properties) {
    if (equalsIgnoreCase(key, keyword)) {
      current = std::move(value);
      return;
    }
  }
  properties.emplace_back(std::string(keyword), std::move(value));
}

bool DataLink::erase(std::string_view keyword) {
  auto it = std::find_if(properties.begin(), properties.end(),
                         [&](const auto& p) { return equalsIgnoreCase(p.first, keyword); });
  if (it == properties.end()) return false;
  properties.erase(it);
  return true;
}

void throwDataLinkError(std::string_view fileName, std::string_view problem) {
  std::string message;
  if (fileName.empty()) {
    message = "Chyba v připojovacím řetězci: ";
  } else {
    message = "Chyba v souboru připojení '";
    message += fileName;
    message += "': ";
  }
  message += problem;
  message += '.';
  throw DataLinkError(message);
}

DataLink parseInitString(std::string_view s, std::string_view fileName) {
  // Entries of repeated keywords are left dead in place and dropped at the end, so a long
  // string with many repeats stays linear.
  std::vector<std::pair<std::string, std::string>> entries;
  // Runs parallel to entries; indexOf maps each folded keyword to its latest entry, the only one
  // still alive.
  std::vector<bool> alive;
  std::unordered_map<std::string, std::size_t> indexOf;

  const std::size_t n = s.size();
  std::size_t pos = 0;
  std::size_t item = 0;
  while (pos < n) {
    while (pos < n && isSpaceOrTab(s[pos])) ++pos;
    if (pos >= n) break;
    if (s[pos] == ';') {
      ++pos;
      continue;
    }
    // Empty items are skipped before this point, so in ";;a" the faulty item is reported as number
    // 1.
    ++item;

    std::string keyword;
    for (;;) {
      if (pos >= n || s[pos] == ';')
        throwDataLinkError(fileName, itemProblem(item, "nemá tvar klíč=hodnota"));
      if (s[pos] == '=') {
        // Pairs are taken from the left: "a==b=c" gives keyword "a=b" and value "c", and "a===b"
        // gives "a=" and "b". "a==b" alone has no separator left and is refused.
        if (pos + 1 < n && s[pos + 1] == '=') {
          keyword += '=';
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      keyword += s[pos++];
    }
    keyword = std::string(trimSpaceOrTab(keyword));
    if (keyword.empty()) throwDataLinkError(fileName, itemProblem(item, "nemá název klíče"));

    while (pos < n && isSpaceOrTab(s[pos])) ++pos;
    std::string value;
    // A quote opens a quoted value only as its first character after blanks; in a=b"c it is plain
    // text. Inside quotes, ';' and the other kind of quote are plain text too.
    if (pos < n && (s[pos] == '"' || s[pos] == '\'')) {
      const char quote = s[pos++];
      for (;;) {
        if (pos >= n) throwDataLinkError(fileName, itemProblem(item, "má neuzavřené uvozovky"));
        if (s[pos] == quote) {
          if (pos + 1 < n && s[pos + 1] == quote) {
            value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        value += s[pos++];
      }
      while (pos < n && isSpaceOrTab(s[pos])) ++pos;
      if (pos < n && s[pos] != ';') {
        throwDataLinkError(fileName, itemProblem(item, "má za uzavírací uvozovkou další znaky"));
      }
    } else {
      const std::size_t start = pos;
      while (pos < n && s[pos] != ';') ++pos;
      // "a=;" yields an empty value, and the property still stays in the list.
      value = std::string(trimSpaceOrTab(s.substr(start, pos - start)));
    }
    if (pos < n) ++pos;  // the ';'

    const std::string folded = lowerCopy(keyword);
    // For "A=1;B=2;a=3" the third item marks the first dead, leaving B=2 and then a=3, with the
    // last spelling of the keyword.
    if (auto it = indexOf.find(folded); it != indexOf.end()) alive[it->second] = false;
    // Recorded before the append, when the size is still the index the new entry will get.
    indexOf[folded] = entries.size();
    entries.emplace_back(std::move(keyword), std::move(value));
    alive.push_back(true);
  }

  DataLink link;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (alive[i]) link.properties.push_back(std::move(entries[i]));
  }
  return link;
}

std::string serializeInitString(const DataLink& link) {
  std::string out;
  std::size_t item = 0;
  for (const auto& [keyword, value] : link.properties) {
    ++item;
    // Blanks at the edges would be trimmed on reading, so the keyword would come back changed. The
    // empty test comes first because front() and back() need a character.
    if (keyword.empty() || isSpaceOrTab(keyword.front()) || isSpaceOrTab(keyword.back()) ||
        keyword.find(';') != std::string::npos || hasLineBreakOrNul(keyword)) {
      throwDataLinkError({}, itemProblem(item, "má klíč, který nelze zapsat"));
    }
    if (hasLineBreakOrNul(value)) {
      throwDataLinkError({}, itemProblem(item, "má hodnotu s koncem řádku nebo znakem NUL"));
    }
    if (!out.empty()) out += ';';
    for (char c : keyword) {
      out += c;
      if (c == '=') out += '=';
    }
    out += '=';

    const bool hasDouble = value.find('"') != std::string::npos;
    const bool hasSingle = value.find('\'') != std::string::npos;
    // A leading '=' would read as "==", an '=' of the keyword.
    const bool needsQuotes = value.empty() || hasDouble || hasSingle ||
                             value.find(';') != std::string::npos || isSpaceOrTab(value.front()) ||
                             isSpaceOrTab(value.back()) || value.front() == '=';
    if (!needsQuotes) {
      // An '=' past the first character needs no quotes, since an unquoted value is read up to the
      // next ';'.
      out += value;
    } else if (hasDouble && !hasSingle) {
      // With double quotes only, single quotes around the value avoid any doubling: a"b becomes
      // 'a"b'. A value with both kinds takes the branch below, where a"b'c becomes "a""b'c".
      out += '\'';
      out += value;
      out += '\'';
    } else {
      out += '"';
      for (char c : value) {
        out += c;
        if (c == '"') out += '"';
      }
      out += '"';
    }
  }
  return out;
}

}  // namespace vx
