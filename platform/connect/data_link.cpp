// Data-link files: decoding, the settings for the SQL Server driver, and the platform's format.
#include "platform/connect/data_link.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <system_error>

#include "platform/base/ascii_case.h"
#include "platform/connect/sql_server_driver.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"

namespace vx {

namespace {

// Starts with ';', which is what lets parseDataLink step over this line when it reads a file
// written by dataLinkFileBytes.
constexpr std::string_view kCommentLine = "; Everything after this line is an OLE DB initstring";

// `action` is a Czech infinitive that completes the sentence "Soubor připojení '...' nelze ...",
// so a new caller must pass a verb in that form. Because this never returns, readDataLink can go
// on to use its bytes after the catch block.
[[noreturn]] void throwFileError(std::string_view path, std::string_view action,
                                 std::string_view reason) {
  std::string message = "Soubor připojení '";
  message += path;
  message += "' nelze ";
  message += action;
  message += ": ";
  message += reason;
  throw DataLinkError(message);
}

// --- Unicode -------------------------------------------------------------------------------

void appendUtf8(std::string& out, char32_t c) {
  // The limits are where 7, 11 and 16 bits run out, and each continuation byte carries six bits.
  // U+010D gives 0xC0 | 4 and 0x80 | 0x0D, the bytes C4 8D. Nothing here rejects a surrogate or a
  // value above 0x10FFFF: utf16leToUtf8 has refused or combined surrogates before it calls.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at pos (advancing it); false for anything not strictly valid.
bool nextUtf8(std::string_view s, std::size_t& pos, char32_t& c) {
  // The caller must pass pos < s.size(). On failure pos stays where it was, while c may hold a
  // half-built value, so c counts only when the result is true.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    c = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this length. It lets the check at the end refuse
    // overlong forms: C0 80 decodes to 0, which is below 0x80.
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // Must come before the loop, which reads s[pos + i] without a bounds check of its own; a
  // sequence cut off by the end of the text is invalid.
  if (pos + len > s.size()) return false;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // Three separate refusals: a character written longer than needed, a value beyond the Unicode
  // range, and a surrogate, which UTF-8 may not encode.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  pos += len;
  return true;
}

// An empty text is valid. Each successful step moves pos by at least one byte, so the loop ends.
// decodeFileText uses the answer to choose between UTF-8 and the workstation's code page.
bool isValidUtf8(std::string_view s) {
  char32_t c;
  for (std::size_t pos = 0; pos < s.size();) {
    if (!nextUtf8(s, pos, c)) return false;
  }
  return true;
}

// Even-length UTF-16LE bytes to UTF-8; false on an unpaired surrogate.
bool utf16leToUtf8(std::string_view bytes, std::string& out) {
  // Low byte first. The casts through unsigned char keep a byte such as 0xE1 from being
  // sign-extended into the upper bits. The caller must make sure that i + 1 is inside the text.
  auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A low surrogate met here has no high one before it, because a proper pair is consumed whole
    // below.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // The pair takes four bytes, i to i + 3; a high surrogate as the last unit of the text is
      // refused before the second unit is read.
      if (i + 3 >= bytes.size()) return false;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, c);
  }
  return true;
}

// Appends UTF-16LE units to `out` and leaves what is already there, so dataLinkFileBytes can put
// the byte-order mark in first. On false, `out` holds the part converted before the invalid
// sequence and must not be used.
bool utf8ToUtf16le(std::string_view s, std::string& out) {
  auto put = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  char32_t c;
  for (std::size_t pos = 0; pos < s.size();) {
    if (!nextUtf8(s, pos, c)) return false;
    if (c >= 0x10000) {
      // The reverse of the pairing in utf16leToUtf8: U+1F600 leaves 0xF600, whose upper ten bits
      // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return true;
}

// True for text whose first two characters are ASCII in UTF-16 without a byte-order mark: the
// file must start with "[oledb]" or blanks, so a byte-order mark is the only thing missing.
bool looksLikeUtf16WithoutBom(std::string_view bytes) {
  // Two whole units are needed for the test below, and text in UTF-16 has an even number of bytes.
  if (bytes.size() < 4 || bytes.size() % 2 != 0) return false;
  auto asciiUnit = [&](std::size_t i, bool bigEndian) {
    // The zero byte of an ASCII character comes first in big-endian and second in little-endian
    // order: "[o" is 00 5B 00 6F or 5B 00 6F 00. A unit that is zero in both bytes does not count
    // as a character.
    const auto lead = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
    const auto low = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
    return lead == 0 && low != 0 && low < 0x80;
  };
  for (bool bigEndian : {false, true}) {
    if (asciiUnit(0, bigEndian) && asciiUnit(2, bigEndian)) return true;
  }
  return false;
}

// The shared end of two messages; it opens with a comma because each caller puts its own finding
// directly before it.
constexpr std::string_view kNotEditorsEncoding =
    ", ne tak, jak ho ukládá systémový editor připojení (UTF-16 LE se značkou pořadí bajtů); "
    "uložte ho v tomto kódování";

// Turns the file's bytes into UTF-8 without a byte-order mark or NUL, or throws. A byte-order mark
// decides the encoding alone; without one, the UTF-16 shape is tested first, then UTF-8, and the
// system's code page is the last resort.
std::string decodeFileText(std::string_view bytes, std::string_view fileName) {
  std::string text;
  if (bytes.starts_with("\xFE\xFF")) {
    throwDataLinkError(fileName, "soubor je uložen v kódování UTF-16 big-endian" +
                                     std::string(kNotEditorsEncoding));
  }
  // Has to run before the UTF-8 test: ASCII characters in UTF-16 are ASCII bytes and zero bytes,
  // which are valid UTF-8. Such a file would otherwise get as far as the NUL check and be refused
  // with a message that does not tell the user about the encoding.
  if (!bytes.starts_with("\xFF\xFE") && looksLikeUtf16WithoutBom(bytes)) {
    throwDataLinkError(fileName, "soubor je uložen v kódování UTF-16 bez značky pořadí bajtů" +
                                     std::string(kNotEditorsEncoding));
  }
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    // Checked here because utf16leToUtf8 expects whole units and would leave out a last single
    // byte without a word.
    if (bytes.size() % 2 != 0) throwDataLinkError(fileName, "text v UTF-16 má lichý počet bajtů");
    if (!utf16leToUtf8(bytes, text)) {
      throwDataLinkError(fileName, "text v UTF-16 obsahuje neplatný znak");
    }
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    // The mark states the encoding, so invalid bytes after it are an error and the code page is
    // not tried.
    if (!isValidUtf8(bytes))
      throwDataLinkError(fileName, "text označený jako UTF-8 není platné UTF-8");
    text = bytes;
  } else if (isValidUtf8(bytes)) {
    // Text in pure ASCII ends here too. The code page is used only for bytes that cannot be UTF-8,
    // since most national text in a single-byte code page breaks the UTF-8 rules.
    text = bytes;
  } else {
    // Tools that write "ANSI" use the workstation's code page, as Windows reads such files.
    try {
      text = ansiToUtf8(bytes, processRegionalSettings().ansiCodePage);
    } catch (const EConvertError&) {
      throwDataLinkError(fileName, "text nelze převést z kódové stránky systému");
    }
  }
  // One check after all the branches, so it covers every encoding, including a zero unit in
  // UTF-16, which appendUtf8 writes as a zero byte.
  if (text.find('\0') != std::string::npos)
    throwDataLinkError(fileName, "soubor obsahuje znak NUL");
  return text;
}

// --- ODBC strings --------------------------------------------------------------------------

struct OdbcItem {
  // Offset of the raw key, with the blanks before it. OdbcConnectSettings::redacted cuts the text
  // here when it hides a leftover piece of a password.
  std::size_t keyBegin;
  // A view into the tokenized string, so that string must outlive the item; results that leave a
  // function copy the key into a std::string.
  std::string_view key;              // as written, blanks trimmed
  // valueEnd stops before the ';'. With the Standard rule it also takes in any text after the
  // closing brace, so masking from valueBegin to valueEnd hides that text as well.
  std::size_t valueBegin, valueEnd;  // the value's raw text, braces included
  // A copy of its own and not a view, because the Standard rule turns "}}" into '}' and the result
  // then differs from the raw text.
  std::string value;                 // what the driver takes
  bool unclosed = false;             // "{" without the end the rule needs: runs to the end
  bool trailing = false;             // Standard: text between the closing '}' and the ';'
};

// FreeTDS 1.3.17 rules, checked against the installed driver: a braced value ends at the first
// "};" only; at the very end of the string the closing brace is kept as part of the value.
// The ODBC rule: "}}" inside braces is one '}', the first single '}' closes the value.
std::vector<OdbcItem> tokenizeOdbc(std::string_view s, OdbcQuoting quoting) {
  // Reads the string and refuses nothing: damage is only flagged in the items, and the callers
  // decide what it means. A key runs to the next '=' even across a ';', so "junk;PWD=x" is a
  // single item with the key "junk;PWD".
  std::vector<OdbcItem> items;
  std::size_t p = 0;
  while (p < s.size()) {
    const std::size_t eq = s.find('=', p);
    if (eq == std::string_view::npos) {
      // Text without '=' that the driver skips; kept as a key so nothing of it goes unseen.
      if (!trimSpaceOrTab(s.substr(p)).empty())
        items.push_back({p, trimSpaceOrTab(s.substr(p)), s.size(), s.size(), {}});
      break;
    }
    // valueEnd starts out as the end of the string, which is already right for a FreeTDS value
    // that is never closed; the other branches set it again.
    OdbcItem item{p, trimSpaceOrTab(s.substr(p, eq - p)), eq + 1, s.size(), {}};
    const std::size_t v = eq + 1;
    if (v < s.size() && s[v] == '{' && quoting == OdbcQuoting::FreeTds) {
      // A '}' without ';' after it is plain text here: "PWD={a}b};UID=x" gives the value "a}b",
      // and the next key starts at "UID".
      const std::size_t close = s.find("};", v + 1);
      if (close != std::string_view::npos) {
        item.value = s.substr(v + 1, close - v - 1);
        item.valueEnd = close + 1;
        p = close + 2;
      } else {
        // "PWD={ab}" at the very end of a string gives "ab}", brace included. This is why
        // checkedFileOdbcItems and msdasqlToOdbc see to it that a ';' follows the last braced
        // value.
        item.value = s.substr(v + 1);
        item.unclosed = true;
        p = s.size();
      }
    } else if (v < s.size() && s[v] == '{') {
      // Copies character by character so that doubled braces can be folded: "{a}}b}" gives "a}b".
      // A ';' inside the braces is ordinary text.
      std::size_t i = v + 1;
      while (i < s.size()) {
        if (s[i] == '}') {
          if (i + 1 < s.size() && s[i + 1] == '}') {
            item.value += '}';
            i += 2;
            continue;
          }
          break;
        }
        item.value += s[i++];
      }
      // The loop stops early only at a single '}', so reaching the end of the string means that
      // the value was never closed.
      item.unclosed = i >= s.size();
      // Whatever follows the closing brace up to ';' belongs to no key.
      const std::size_t semi = s.find(';', std::min(i, s.size()));
      // Blanks after the closing brace do no harm and are not flagged: "{ab} ;" is clean of
      // trailing text, "{ab}c;" is not. In both cases the value stays "ab".
      if (!item.unclosed) {
        const std::size_t stop = semi == std::string_view::npos ? s.size() : semi;
        item.trailing = !trimSpaceOrTab(s.substr(i + 1, stop - i - 1)).empty();
      }
      item.valueEnd = semi == std::string_view::npos ? s.size() : semi;
      // May land one past the end of the string when no ';' follows; the loop condition then ends
      // the scan before p is used.
      p = item.valueEnd + 1;
    } else {
      // An unbraced value is taken exactly as written, blanks included, and a brace further inside
      // it has no special meaning.
      const std::size_t semi = s.find(';', v);
      const std::size_t end = semi == std::string_view::npos ? s.size() : semi;
      item.value = s.substr(v, end - v);
      item.valueEnd = end;
      p = end + 1;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Both connectionSecrets and OdbcConnectSettings::redacted ask this function, so the same keys
// count as passwords in driver messages and in the shown string. A new password keyword has to be
// added here to be masked at all.
bool isPasswordKey(std::string_view key) {
  // A key that swallowed a ';' may still read as PWD to a driver with other rules.
  if (const auto semi = key.rfind(';'); semi != std::string_view::npos) {
    // Only the part after the last ';' is compared, so "junk;PWD" counts as PWD.
    key = trimSpaceOrTab(key.substr(semi + 1));
  }
  return equalsIgnoreCase(key, "PWD") || equalsIgnoreCase(key, "Password");
}

// The ODBC keywords a message may name: a key from the file is shown only when it is one of
// these, since a damaged string can turn a piece of a password into a key.
std::string_view knownOdbcKey(std::string_view key) {
  // The result is the table's spelling and never the file's own text, and it points to static
  // storage, so it stays valid. An unlisted key gives an empty view, and itemPlace then shows the
  // item's number alone.
  static constexpr std::string_view kKeys[] = {"DRIVER",
                                               "DSN",
                                               "FILEDSN",
                                               "SERVER",
                                               "Servername",
                                               "Address",
                                               "Addr",
                                               "Port",
                                               "UID",
                                               "PWD",
                                               "Password",
                                               "DATABASE",
                                               "APP",
                                               "WSID",
                                               "Language",
                                               "TDS_Version",
                                               "ClientCharset",
                                               "Encrypt",
                                               "Encryption",
                                               "TrustServerCertificate",
                                               "Trusted_Connection",
                                               "Network",
                                               "Net",
                                               "PacketSize",
                                               "MARS_Connection",
                                               "ApplicationIntent",
                                               "ServerSPN",
                                               "AttachDbFilename",
                                               "Failover_Partner",
                                               "MultiSubnetFailover",
                                               "HostnameInCertificate",
                                               "AutoTranslate",
                                               "UseProcForPrepare",
                                               "Timeout"};
  for (std::string_view known : kKeys) {
    if (equalsIgnoreCase(key, known)) return known;
  }
  return {};
}

// "v položce č. N (klíč KEY)".
std::string itemPlace(const OdbcItem& item, std::size_t number) {
  // `number` counts from one, as the callers increment it before use; with an unknown key it is
  // the user's only pointer to the faulty item.
  std::string out = "v položce č. ";
  out += std::to_string(number);
  if (const std::string_view known = knownOdbcKey(item.key); !known.empty()) {
    out += " (klíč ";
    out += known;
    out += ')';
  }
  return out;
}

// Splits an ODBC string written in the file (Extended Properties) as the driver will read it once
// the program's own items follow it, and refuses it where the driver would read something other
// than what is written: a '{' the rule never closes, text after a closing '}', a brace outside a
// value, a NUL. `label` names the data-link key; the message shows no value.
std::vector<std::pair<std::string, std::string>> checkedFileOdbcItems(std::string_view text,
                                                                      OdbcQuoting quoting,
                                                                      std::string_view fileName,
                                                                      std::string_view label) {
  // Always leaves by an exception, so the checks below need no return after it. The message is
  // made of the label and fixed words; callers must not pass text from the value in `what`.
  auto refuse = [&](std::string_view what) {
    std::string problem = "hodnota položky '";
    problem += label;
    problem += "' ";
    problem += what;
    if (quoting == OdbcQuoting::FreeTds) problem += " pro ovladač FreeTDS";
    throwDataLinkError(fileName, problem);
  };
  if (text.find('\0') != std::string_view::npos) refuse("obsahuje znak NUL");
  // The driver reads it with the program's ';' after it.
  std::string terminated(text);
  // Without this, "PWD={ab}" as the last item would count as unclosed under the FreeTDS rule; with
  // the ';' it reads as "ab". An empty text stays empty and gives no items.
  if (!terminated.empty() && terminated.back() != ';') terminated += ';';
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t number = 0;
  bool afterBraced = false;
  for (OdbcItem& item : tokenizeOdbc(terminated, quoting)) {
    ++number;
    // Remembers whether the item before this one had a braced value, before the next line
    // overwrites the flag for the current item.
    const bool cutShort = afterBraced;
    afterBraced = item.valueBegin < terminated.size() && terminated[item.valueBegin] == '{';
    if (item.key.find_first_of("{}") != std::string_view::npos) {
      // A brace in a key right after a braced value means that the value itself held "};".
      // "PWD={a};b};UID=x" splits into PWD with "a" and a key "b};UID", so the message can name
      // the real cause instead of a stray brace.
      if (quoting == OdbcQuoting::FreeTds && cutShort) {
        throwDataLinkError(fileName, "položka '" + std::string(label) +
                                         "' obsahuje hodnotu s dvojicí znaků '};', kterou "
                                         "ovladač FreeTDS nedokáže přečíst");
      }
      // Gives the item's number only: a key with a brace in it may be a piece of somebody's value,
      // so it must not reach the message.
      refuse("má v položce č. " + std::to_string(number) +
             " složenou závorku mimo hodnotu v závorkách");
    }
    if (item.unclosed) {
      refuse("má " + itemPlace(item, number) + " neuzavřenou složenou závorku '{'");
    }
    if (item.trailing) {
      refuse("má " + itemPlace(item, number) + " za uzavírací složenou závorkou '}' další znaky");
    }
    // Copies the key, because the view points into `terminated`, which is gone once this function
    // returns.
    out.emplace_back(item.key, std::move(item.value));
  }
  return out;
}

// --- Data link to FreeTDS -------------------------------------------------------------------

enum Field : std::size_t {
  // The values index the Fields array, so they must run from zero without gaps, and kFieldCount
  // must stay last to give its size.
  kProvider,
  kDataSource,
  kNetworkAddress,
  kCatalog,
  kUserId,
  kPassword,
  kIntegrated,
  kTimeout,
  kEncryption,
  kAppName,
  kWorkstation,
  kPacketSize,
  kLanguage,
  kIntent,
  kMars,
  kServerSpn,
  kAttachFile,
  kTrustCertificate,
  kHostNameInCertificate,
  kExtended,
  kNetworkLibrary,
  kFailoverPartner,
  kFailoverPartnerSpn,
  kMultiSubnetFailover,
  kConnectRetryCount,
  kConnectRetryInterval,
  kNetworkIpResolution,
  kAuthentication,
  kServerCertificate,
  kOldPassword,
  kAccessToken,
  kDropped,  // read and left out on purpose: see kSettings
  kFieldCount
};

// Several keywords may share one field, and comparison ignores case. fieldsOf uses the table for
// data-link keywords, applyProviderString its own table for the provider string, where an unknown
// key is an error.
struct Alias {
  std::string_view keyword;
  Field field;
};

// Every data-link setting of the SQL Server providers and its fate. A field goes to the
// driver's keyword or a connection attribute (sql_server_driver.cpp has which driver takes
// which, and what a driver without it does); kDropped ones change nothing the program does:
// they concern how OLE DB or ADO keep the file or describe results, and the program reads text
// as Unicode, prepares no statements and sets each command's own time limit. Keywords not listed
// are ignored, as before.
constexpr Alias kSettings[] = {
    {"Provider", kProvider},
    {"Data Source", kDataSource},
    {"Server", kDataSource},
    {"Network Address", kNetworkAddress},
    {"Address", kNetworkAddress},
    {"Addr", kNetworkAddress},
    {"Network Library", kNetworkLibrary},
    {"Initial Catalog", kCatalog},
    {"Database", kCatalog},
    {"User ID", kUserId},
    {"Password", kPassword},
    {"Integrated Security", kIntegrated},
    {"Connect Timeout", kTimeout},
    {"Use Encryption for Data", kEncryption},
    {"Trust Server Certificate", kTrustCertificate},
    {"Host Name In Certificate", kHostNameInCertificate},
    {"Server Certificate", kServerCertificate},
    {"Application Name", kAppName},
    {"Workstation ID", kWorkstation},
    {"Packet Size", kPacketSize},
    {"Current Language", kLanguage},
    {"Application Intent", kIntent},
    {"MARS Connection", kMars},
    {"Server SPN", kServerSpn},
    {"Initial File Name", kAttachFile},
    {"Extended Properties", kExtended},
    {"Failover Partner", kFailoverPartner},
    {"Failover Partner SPN", kFailoverPartnerSpn},
    {"MultiSubnetFailover", kMultiSubnetFailover},
    {"Connect Retry Count", kConnectRetryCount},
    {"Connect Retry Interval", kConnectRetryInterval},
    {"Transparent Network IP Resolution", kNetworkIpResolution},
    {"Authentication", kAuthentication},
    {"Old Password", kOldPassword},
    {"Access Token", kAccessToken},
    // How the file is kept: the program never writes the settings back.
    {"Persist Security Info", kDropped},
    {"Persist Encrypted", kDropped},
    // Code-page translation of char data: the program reads every text as Unicode.
    {"Auto Translate", kDropped},
    // Prepared statements: the program prepares none.
    {"Use Procedure for Prepare", kDropped},
    // Describing results (collation tags, old type names, FMTONLY): the program reads its own
    // column types.
    {"Tag with column collation when possible", kDropped},
    {"DataTypeCompatibility", kDropped},
    {"Use FMTONLY", kDropped},
    // Sorting and conversion locale: the program converts with the workstation's settings.
    {"Locale Identifier", kDropped},
    // Command time limit: each command sets its own (30 s).
    {"General Timeout", kDropped},
    // ADO and OLE DB services: prompting, pooling, access mode, a replication login flag.
    {"Prompt", kDropped},
    {"Mode", kDropped},
    {"OLE DB Services", kDropped},
    {"Window Handle", kDropped},
    {"Asynchronous Processing", kDropped},
    {"Replication server name connect option", kDropped},
};

// The keys of the SQL Server providers' provider string (their Extended Properties) and the
// settings they stand for; Trusted_Connection is read apart.
constexpr Alias kProviderStringKeys[] = {
    {"Server", kDataSource},
    {"Address", kNetworkAddress},
    {"Addr", kNetworkAddress},
    {"Network", kNetworkLibrary},
    {"Net", kNetworkLibrary},
    {"Database", kCatalog},
    {"UID", kUserId},
    {"PWD", kPassword},
    {"Timeout", kTimeout},
    {"Encrypt", kEncryption},
    {"TrustServerCertificate", kTrustCertificate},
    {"HostNameInCertificate", kHostNameInCertificate},
    {"ServerCertificate", kServerCertificate},
    {"APP", kAppName},
    {"WSID", kWorkstation},
    {"PacketSize", kPacketSize},
    {"Language", kLanguage},
    {"ApplicationIntent", kIntent},
    {"MARS_Connection", kMars},
    {"MarsConn", kMars},
    {"ServerSPN", kServerSpn},
    {"AttachDBFileName", kAttachFile},
    {"Failover_Partner", kFailoverPartner},
    {"FailoverPartner", kFailoverPartner},
    {"FailoverPartnerSPN", kFailoverPartnerSpn},
    {"MultiSubnetFailover", kMultiSubnetFailover},
    {"ConnectRetryCount", kConnectRetryCount},
    {"ConnectRetryInterval", kConnectRetryInterval},
    {"TransparentNetworkIPResolution", kNetworkIpResolution},
    {"Authentication", kAuthentication},
    {"AutoTranslate", kDropped},
    {"UseProcForPrepare", kDropped},
    {"QuotedId", kDropped},
    {"AnsiNPW", kDropped},
    {"Regional", kDropped},
};

// Compared with the result of canonicalProvider, so an entry must be in upper case and without the
// ".1" suffix, or it can never match. The message in dataLinkToOdbc lists the same names and has
// to be kept in step.
constexpr std::string_view kSqlServerProviders[] = {"SQLOLEDB",  "SQLNCLI",    "SQLNCLI10",
                                                    "SQLNCLI11", "MSOLEDBSQL", "MSOLEDBSQL19"};

// An absent or blank value gives nothing, which differs from "0", returned as zero.
std::optional<int> parseTimeout(const std::optional<std::string>& value,
                                std::string_view fileName) {
  if (!value) return std::nullopt;
  const std::string_view text = trimSpaceOrTab(*value);
  if (text.empty()) return std::nullopt;
  int seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // All three tests are needed: ec catches text without a number and a number too big for int, the
  // end pointer catches "30s", where from_chars stops after 30, and the last one refuses a
  // negative number.
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0) {
    throwDataLinkError(fileName, "Connect Timeout není celé nezáporné číslo");
  }
  return seconds;
}

// "sqloledb.1" and " SQLOLEDB " both become "SQLOLEDB". Only the ending ".1" is cut, so the digits
// of "SQLNCLI11" stay. The loop changes ASCII letters alone and does not depend on the locale.
std::string canonicalProvider(std::string_view provider) {
  provider = trimSpaceOrTab(provider);
  if (provider.size() > 2 && provider.ends_with(".1")) provider.remove_suffix(2);
  std::string upper(provider);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

// Passes on keys and values but not the unclosed and trailing flags, so damage in the string is
// not visible in the result. A caller that must refuse such a string needs the checks of
// checkedFileOdbcItems.
std::vector<std::pair<std::string, std::string>> splitOdbcConnectionString(std::string_view s,
                                                                           OdbcQuoting quoting) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& item : tokenizeOdbc(s, quoting)) out.emplace_back(item.key, std::move(item.value));
  return out;
}

// Reads the finished text back with the same tokenizer and compares it with what was meant to be
// written. Items that are not in `added`, such as those from Extended Properties, are not
// compared.
void checkBuiltConnectionString(std::string_view text, OdbcQuoting quoting,
                                const std::vector<std::pair<std::string, std::string>>& added,
                                std::string_view fileName) {
  const auto items = tokenizeOdbc(text, quoting);
  for (const auto& [key, value] : added) {
    std::size_t found = 0;
    bool whole = true;
    for (const OdbcItem& item : items) {
      if (!equalsIgnoreCase(item.key, key)) continue;
      ++found;
      // Needed beside the count: a key may occur once and still be read with a shortened value or
      // with text after its brace. With a repeated key, the count alone makes the check fail.
      whole = whole && !item.unclosed && !item.trailing && item.value == value;
    }
    if (found != 1 || !whole) {
      throwDataLinkError(fileName,
                         "sestavený připojovací řetězec ODBC by ovladač nepřečetl "
                         "správně: klíč " +
                             key + " v něm nemá celou svou hodnotu");
    }
  }
  // The driver call takes the length as a 16-bit count of UTF-16 units.
  std::size_t units = 0;
  // Counts UTF-16 units straight from the UTF-8 bytes: every byte that is not a continuation
  // starts a character, and a lead byte from 0xF0 up adds a second unit for the surrogate pair. C4
  // 8D counts as 1, F0 9F 98 80 as 2.
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  if (units > 32767) {
    throwDataLinkError(fileName,
                       "připojovací řetězec ODBC je delší než 32767 znaků, které "
                       "ovladač přijme; hodnoty v souboru jsou příliš dlouhé");
  }
}

// The link's password is listed even when the string does not use it: an own PWD in Extended
// Properties takes precedence, and then both values are masked. Empty values must stay out, since
// an empty text would match at every position.
std::vector<std::string> connectionSecrets(std::string_view connectionString, OdbcQuoting quoting,
                                           const std::optional<std::string>& password) {
  std::vector<std::string> secrets;
  if (password && !password->empty()) secrets.push_back(*password);
  for (const OdbcItem& item : tokenizeOdbc(connectionString, quoting)) {
    // Compares the unescaped value, the form in which the driver knows it, and adds a repeated
    // password once.
    if (isPasswordKey(item.key) && !item.value.empty() &&
        std::find(secrets.begin(), secrets.end(), item.value) == secrets.end())
      secrets.push_back(item.value);
  }
  return secrets;
}

// Copies the raw text between the password values and does not rebuild the string, so everything
// else stays as written. `copied` is the offset of the first character not yet handled:
// "UID=a;PWD={x};APP=b" becomes "UID=a;PWD=***;APP=b".
std::string OdbcConnectSettings::redacted(OdbcQuoting quoting) const {
  std::string out;
  std::size_t copied = 0;
  bool afterPassword = false;
  for (const auto& item : tokenizeOdbc(connectionString, quoting)) {
    // "PWD={a};b};UID=x" under the FreeTDS rule comes out as "PWD=***;***": the key "b};UID" is
    // hidden with its value. The `continue` leaves afterPassword set, so further pieces with
    // braces are hidden too.
    if (afterPassword && item.key.find_first_of("{}") != std::string_view::npos) {
      // FreeTDS ended a braced password at "};": the rest of it reads as a key of its own.
      out.append(connectionString, copied, item.keyBegin - copied);
      out += "***";
      copied = item.valueEnd;
      continue;
    }
    afterPassword = isPasswordKey(item.key);
    if (!afterPassword) continue;
    out.append(connectionString, copied, item.valueBegin - copied);
    out += "***";
    copied = item.valueEnd;
  }
  // Adds what follows the last password, or the whole string when there is none.
  out.append(connectionString, copied);
  return out;
}

// Expects [oledb] as the first line that is not blank, then takes the first line after it that is
// neither blank nor a ';' comment as the init string. Lines after that one are not read.
DataLink parseDataLink(std::string_view fileBytes, std::string_view fileName) {
  if (fileBytes.empty()) throwDataLinkError(fileName, "soubor je prázdný");
  const std::string text = decodeFileText(fileBytes, fileName);

  bool headerSeen = false;
  bool anyContent = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trimSpaceOrTab(std::string_view(text).substr(pos, end - pos));
    pos = end;
    // Steps over one line break, whether CR, LF or CR LF. At the end of the text pos is left
    // alone, and the outer loop ends.
    if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;

    if (line.empty()) continue;
    anyContent = true;
    if (!headerSeen) {
      // A ';' line before the header is refused as well, because comments are recognised only
      // after [oledb] has been seen.
      if (!equalsIgnoreCase(line, "[oledb]")) throwDataLinkError(fileName, "chybí řádek [oledb]");
      headerSeen = true;
      continue;
    }
    if (line.front() == ';') continue;
    return parseInitString(line, fileName);
  }
  // Reached only when no init string was found. It tells a file of nothing but blank lines from
  // one that has the header and no string.
  if (!anyContent) throwDataLinkError(fileName, "soubor je prázdný");
  throwDataLinkError(fileName, "za řádkem [oledb] chybí připojovací řetězec");
}

// Adds the path to both kinds of failure: reading errors become a DataLinkError through
// throwFileError, with the verb chosen by the stage that failed, and parsing errors carry the path
// as the file's name.
DataLink readDataLink(const std::string& path) {
  std::string bytes;
  try {
    bytes = files::readFile(path, files::Sharing::Any);
  } catch (const files::FileError& e) {
    throwFileError(path, e.stage() == files::Stage::Open ? "otevřít" : "přečíst", e.what());
  }
  return parseDataLink(bytes, path);
}

namespace {

using Fields = std::array<std::optional<std::string>, kFieldCount>;

// Goes through the properties in their order, so when two keywords share a field the later one
// wins, even with an empty value: Server=a followed by Data Source=b gives b. A field no keyword
// set stays nullopt.
Fields fieldsOf(const DataLink& link) {
  Fields fields;
  for (const auto& [keyword, value] : link.properties) {
    const std::string_view key = trimSpaceOrTab(keyword);
    for (const auto& alias : kSettings) {
      if (equalsIgnoreCase(key, alias.keyword)) fields[alias.field] = value;
    }
  }
  return fields;
}

// Reads the SQL Server providers' provider string (their Extended Properties, ODBC syntax) into
// the settings the data link leaves unset or empty. Throws DataLinkError for a string the rule
// cannot read or a key the providers do not know.
void applyProviderString(Fields& fields, std::string_view fileName) {
  // A value in the data link itself takes precedence over the provider string. Within the string
  // the first non-empty item for a field wins, because `fill` touches only fields that are unset
  // or empty.
  const std::string text(trimSpaceOrTab(fields[kExtended].value_or("")));
  if (text.empty()) return;
  std::size_t number = 0;
  // Uses the Standard rule whatever driver will be used later, since this string is written for
  // the provider and its values are taken apart here, not handed on as text.
  for (auto& [key, value] :
       checkedFileOdbcItems(text, OdbcQuoting::Standard, fileName, "Extended Properties")) {
    ++number;
    auto fill = [&](Field f, std::string v) {
      if (!fields[f] || fields[f]->empty()) fields[f] = std::move(v);
    };
    if (equalsIgnoreCase(key, "Trusted_Connection")) {
      // Only a positive value has an effect: Trusted_Connection=no does not cancel an Integrated
      // Security setting. "SSPI" is written because isIntegratedLogin accepts it when
      // dataLinkToOdbc reads the field.
      if (isIntegratedLogin(value)) fill(kIntegrated, "SSPI");
      continue;
    }
    const Alias* known = nullptr;
    for (const Alias& alias : kProviderStringKeys) {
      if (equalsIgnoreCase(key, alias.keyword)) known = &alias;
    }
    if (!known) {
      // The unknown key is not quoted, only its number, since a damaged string can make a key out
      // of part of a password.
      throwDataLinkError(fileName, "hodnota položky 'Extended Properties' má v položce č. " +
                                       std::to_string(number) +
                                       " klíč, který zprostředkovatel nezná");
    }
    // Dropped keys are known and thus no error, but they set nothing.
    if (known->field != kDropped) fill(known->field, std::move(value));
  }
}

}  // namespace

// Keeps the Extended Properties as written, appends only what they do not already name, and then
// reads the result back. `items` serves for looking things up; the text itself is never put
// together from it.
OdbcConnectSettings msdasqlToOdbc(const DataLink& link, std::string_view fileName,
                                  OdbcQuoting quoting) {
  const Fields fields = fieldsOf(link);
  OdbcConnectSettings settings;
  settings.loginTimeoutSeconds = parseTimeout(fields[kTimeout], fileName);
  const std::string extended(trimSpaceOrTab(fields[kExtended].value_or("")));
  const std::string dataSource(trimSpaceOrTab(fields[kDataSource].value_or("")));
  if (extended.find('\0') != std::string::npos) {
    throwDataLinkError(fileName, "hodnota položky 'Extended Properties' obsahuje znak NUL");
  }
  const auto items = checkedFileOdbcItems(extended, quoting, fileName, "Extended Properties");
  // Looks only at the keys from Extended Properties, not at those appended later. Returns the
  // first match as a pointer into `items`, which is const and lives until the end of the function.
  auto named = [&](std::initializer_list<std::string_view> keys) -> const std::string* {
    for (const auto& [key, value] : items) {
      if (equalsOneOfIgnoreCase(key, keys)) return &value;
    }
    return nullptr;
  };

  std::string text(extended);
  bool lastBraced = false;
  std::vector<std::pair<std::string, std::string>> added;
  auto append = [&](std::string_view key, std::string_view value, bool brace,
                    std::string_view label) {
    // Avoids a doubled ';' when the Extended Properties already end in one, and writes none at the
    // start of an empty text.
    if (!text.empty() && text.back() != ';') text += ';';
    text += key;
    text += '=';
    lastBraced = brace;
    // Stores the plain value without braces, because checkBuiltConnectionString compares it with
    // what the driver reads after unquoting.
    added.emplace_back(key, value);
    if (!brace) {
      text += value;
      return;
    }
    if (value.find('\0') != std::string_view::npos) {
      std::string problem(label);
      problem += " obsahuje znak NUL";
      throwDataLinkError(fileName, problem);
    }
    // An empty result means that the FreeTDS rule cannot express the value. The message uses the
    // label, never the value, which may be the password.
    const auto braced = braceOdbcValue(value, quoting);
    if (!braced) {
      std::string problem(label);
      problem += " obsahuje dvojici znaků '};', kterou ovladač FreeTDS nedokáže předat";
      throwDataLinkError(fileName, problem);
    }
    text += *braced;
  };

  // If Extended Properties name a target, nothing is appended for it and the Data Source is left
  // out of the string. Only the first of DSN, DRIVER and FILEDSN found is recorded, in that order.
  if (const std::string* dsn = named({"DSN"})) {
    settings.dsn = *dsn;
  } else if (const std::string* driver = named({"DRIVER"})) {
    settings.driver = *driver;
  } else if (const std::string* file = named({"FILEDSN"})) {
    settings.fileDsn = *file;
  } else if (!dataSource.empty()) {
    // Plain, as the provider writes it: a DSN name cannot hold the characters braces would guard.
    if (dataSource.find_first_of(std::string_view(";{}\0", 4)) != std::string::npos) {
      throwDataLinkError(fileName,
                         "název DSN v položce Data Source obsahuje znak ';', '{' nebo '}', který "
                         "název zdroje dat ODBC mít nesmí");
    }
    settings.dsn = dataSource;
    // The empty label is fine here, since `append` uses it only in messages about braced values.
    append("DSN", dataSource, false, {});
  } else {
    throwDataLinkError(fileName,
                       "zprostředkovatel MSDASQL vyžaduje název zdroje dat ODBC (DSN) v položce "
                       "Data Source nebo připojovací řetězec ODBC v položce Extended Properties");
  }
  auto own = [&](Field f, std::initializer_list<std::string_view> keys, std::string_view key,
                 std::string_view label) {
    // An empty setting counts as not given, and a key in Extended Properties has priority: with
    // "DSN=shop;UID=reader" there, a User ID of "writer" is not appended. A second UID would also
    // leave the meaning to the driver.
    if (!fields[f] || fields[f]->empty() || named(keys)) return;
    append(key, *fields[f], true, label);
  };
  own(kUserId, {"UID"}, "UID", "hodnota položky 'User ID'");
  // Password is looked for under both names but written as PWD, so a "Password" key in Extended
  // Properties also keeps the link's password out of the string.
  own(kPassword, {"PWD", "Password"}, "PWD", "heslo (Password)");
  own(kCatalog, {"DATABASE"}, "DATABASE", "hodnota položky 'Initial Catalog'");
  // A version or character set given in the file is kept. When either item is appended, the string
  // ends in an unbraced value, and lastBraced is false again.
  if (quoting == OdbcQuoting::FreeTds) {
    // Without 7.4 a failed login falls back to a 5.0 login that can hang past the timeout.
    if (!named({"TDS_Version"})) append("TDS_Version", "7.4", false, {});
    if (!named({"ClientCharset"})) append("ClientCharset", "UTF-8", false, {});
  }
  // Some drivers keep the closing brace of a braced value that ends the string.
  if (lastBraced) text += ';';
  // Must follow the closing ';' above: under the FreeTDS rule a final "PWD={ab}" reads as "ab}"
  // and would not match the value in `added`.
  checkBuiltConnectionString(text, quoting, added, fileName);
  // Has to come before the next line moves `text` away.
  settings.secrets = connectionSecrets(text, quoting, fields[kPassword]);
  settings.connectionString = std::move(text);
  return settings;
}

// Picks the path by provider: MSDASQL hands over its ODBC string almost as written, while the SQL
// Server providers have their settings collected in SqlServerSettings, from which
// sqlServerConnection makes the string.
OdbcConnectSettings dataLinkToOdbc(const DataLink& link, std::string_view fileName) {
  Fields fields = fieldsOf(link);
  if (!fields[kProvider] || trimSpaceOrTab(*fields[kProvider]).empty()) {
    throwDataLinkError(fileName, "chybí zprostředkovatel (Provider)");
  }
  const std::string provider = canonicalProvider(*fields[kProvider]);
  // Returns before applyProviderString, because for MSDASQL the Extended Properties are the ODBC
  // string itself and not the SQL Server provider's keys. The original link is passed on, and its
  // fields are worked out again there.
  if (provider == "MSDASQL") return msdasqlToOdbc(link, fileName, platformOdbcQuoting());

  OdbcConnectSettings settings;
  settings.loginTimeoutSeconds = parseTimeout(fields[kTimeout], fileName);

  bool known = false;
  for (auto name : kSqlServerProviders) known = known || provider == name;
  if (!known) {
    throwDataLinkError(fileName,
                       "zprostředkovatel není podporován; podporováni jsou SQLOLEDB, SQLNCLI, "
                       "SQLNCLI10, SQLNCLI11, MSOLEDBSQL, MSOLEDBSQL19 a MSDASQL");
  }

  // Must run before `sql` is filled below, so that settings given only in the provider string are
  // seen there.
  applyProviderString(fields, fileName);

  SqlServerSettings sql;
  sql.provider = provider;
  sql.dataSource =
      withNetworkAddress(fields[kDataSource].value_or(""), fields[kNetworkAddress].value_or(""));
  if (fields[kIntegrated]) {
    const std::string_view v = trimSpaceOrTab(*fields[kIntegrated]);
    if (isIntegratedLogin(v)) {
      // Set only for a recognised value; "false", "no" and a blank value leave the default, and
      // anything else is refused, so a typing error does not silently change the kind of login.
      sql.trusted = true;
    } else if (!v.empty() && !equalsOneOfIgnoreCase(v, {"false", "no"})) {
      throwDataLinkError(fileName, "Integrated Security má neznámou hodnotu (očekává se SSPI)");
    }
  }
  if (fields[kEncryption]) {
    const std::string_view v = trimSpaceOrTab(*fields[kEncryption]);
    // A blank value falls through all the branches and leaves `encrypt` at its default, which is
    // not the same as an explicit "false". "strict" sets both flags, the others only the first.
    if (equalsOneOfIgnoreCase(v, {"true", "yes", "mandatory", "strict"})) {
      sql.encrypt = true;
      sql.strictEncryption = equalsOneOfIgnoreCase(v, {"strict"});
    } else if (equalsOneOfIgnoreCase(v, {"false", "no", "optional"})) {
      sql.encrypt = false;
    } else if (!v.empty()) {
      throwDataLinkError(
          fileName, "Use Encryption for Data má neznámou hodnotu (očekává se True nebo False)");
    }
  }
  if (fields[kTrustCertificate]) {
    const std::string_view v = trimSpaceOrTab(*fields[kTrustCertificate]);
    if (equalsOneOfIgnoreCase(v, {"true", "yes"})) {
      sql.trustServerCertificate = true;
    } else if (!v.empty() && !equalsOneOfIgnoreCase(v, {"false", "no"})) {
      throwDataLinkError(
          fileName, "Trust Server Certificate má neznámou hodnotu (očekává se True nebo False)");
    }
  }
  // Makes an empty value the same as an absent one, so that sqlServerConnection does not get empty
  // strings in these settings. Blanks around a value are kept.
  auto value = [&](Field f) -> std::optional<std::string> {
    if (!fields[f] || fields[f]->empty()) return std::nullopt;
    return fields[f];
  };
  sql.database = value(kCatalog);
  sql.user = value(kUserId);
  sql.password = value(kPassword);
  sql.appName = value(kAppName);
  sql.workstation = value(kWorkstation);
  sql.packetSize = value(kPacketSize);
  sql.language = value(kLanguage);
  sql.intent = value(kIntent);
  sql.mars = value(kMars);
  sql.serverSpn = value(kServerSpn);
  sql.attachFile = value(kAttachFile);
  sql.hostNameInCertificate = value(kHostNameInCertificate);
  sql.networkLibrary = value(kNetworkLibrary);
  sql.failoverPartner = value(kFailoverPartner);
  sql.failoverPartnerSpn = value(kFailoverPartnerSpn);
  sql.multiSubnetFailover = value(kMultiSubnetFailover);
  sql.connectRetryCount = value(kConnectRetryCount);
  sql.connectRetryInterval = value(kConnectRetryInterval);
  sql.networkIpResolution = value(kNetworkIpResolution);
  sql.authentication = value(kAuthentication);
  sql.serverCertificate = value(kServerCertificate);
  sql.oldPassword = value(kOldPassword);
  sql.accessToken = value(kAccessToken);
  DriverConnection connection = sqlServerConnection(sql, fileName);
  settings.driver = std::move(connection.driver);
  settings.wantedDriver = std::move(connection.wantedDriver);
  settings.packetSize = connection.packetSize;
  // The order matters: the secrets are read from the connection string before it is moved into
  // `settings`. The string is split by the platform's quoting rule.
  settings.secrets =
      connectionSecrets(connection.connectionString, platformOdbcQuoting(), sql.password);
  settings.connectionString = std::move(connection.connectionString);
  return settings;
}

// Used for both Integrated Security and Trusted_Connection. Any other value, an empty one
// included, gives false, and it is up to the caller to tell "no" from an unknown word.
bool isIntegratedLogin(std::string_view value) {
  return equalsOneOfIgnoreCase(trimSpaceOrTab(value), {"SSPI", "true", "yes"});
}

// The path serves a second time as the name shown in error messages.
OdbcConnectSettings readDataLinkFile(const std::string& path) {
  return dataLinkToOdbc(readDataLink(path), path);
}

// Takes either a complete connection string or one that points to a data-link file. Errors about
// the string itself carry an empty file name, as there is no file to blame.
OdbcConnectSettings resolveConnectionString(std::string_view adoConnectionString) {
  if (trimSpaceOrTab(adoConnectionString).empty())
    throwDataLinkError({}, "připojovací řetězec je prázdný");
  const DataLink link = parseInitString(adoConnectionString, {});
  if (const auto file = link.get("File Name")) {
    if (file->empty()) throwDataLinkError({}, "položka FILE NAME neobsahuje cestu");
    // With File Name present, nothing else in the string is used. A File Name inside the file is
    // not followed in turn, because that keyword is not in kSettings and fieldsOf ignores it.
    return readDataLinkFile(*file);
  }
  return dataLinkToOdbc(link, {});
}

namespace {

// The file's bytes as the system's editor writes them.
std::string dataLinkFileBytes(const std::string& path, const DataLink& link) {
  // Writes the three lines that parseDataLink expects: the header, a ';' line that it skips, and
  // the init string. The text is put together in UTF-8 and converted in one go.
  std::string text = "[oledb]\r\n";
  text += kCommentLine;
  text += "\r\n";
  text += serializeInitString(link);
  text += "\r\n";
  // The byte-order mark goes in first, and utf8ToUtf16le appends after it. Without the mark
  // decodeFileText would refuse the file as UTF-16 of unknown order.
  std::string bytes = "\xFF\xFE";
  if (!utf8ToUtf16le(text, bytes)) throwDataLinkError(path, "text k zápisu není platné UTF-8");
  return bytes;
}

}  // namespace

void writeDataLinkFile(const std::string& path, const DataLink& link) {
  // The bytes are complete before the file is touched, so a text that cannot be converted throws
  // while the existing file is still as it was.
  const std::string bytes = dataLinkFileBytes(path, link);
  try {
    files::replaceFile(path, bytes, true);
  } catch (const files::FileError& e) {
    throwFileError(path, "zapsat", e.what());
  }
}

bool createDataLinkFile(const std::string& path, const DataLink& link) {
  // Passes on the result of writeNewFile. There is no catch here, so a FileError would reach the
  // caller as it is, whereas writeDataLinkFile turns it into a DataLinkError.
  return files::writeNewFile(path, dataLinkFileBytes(path, link), true);
}

}  // namespace vx
