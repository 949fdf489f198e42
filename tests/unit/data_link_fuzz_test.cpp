// Mutated data-link files: each one is read or refused with DataLinkError, never anything worse.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>

#include "platform/connect/data_link.h"

namespace vx {
namespace {

// Planted in the seeds and searched for in refusal messages. It holds no quote, semicolon, equals
// sign or brace, so a seed can put it inside its own quoting without escaping.
constexpr std::string_view kPassword = "Pw-Planted#9";
constexpr std::string_view kFileName = "fuzz.udl";

// Follows each byte with a zero high byte, which gives correct UTF-16LE for ASCII input alone: "a"
// becomes 61 00.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Crosses four init strings with three encodings into twelve files. For init string k, index 3k is
// UTF-16LE with a byte order mark, 3k+1 the same text as single bytes, and 3k+2 UTF-8 with a mark,
// bare line feeds and no comment line.
std::vector<std::string> seeds() {
  const std::string pw(kPassword);
  const std::string inits[] = {
      "Provider=SQLOLEDB.1;Password=" + pw +
          ";Persist Security Info=True;User ID=sa;Initial Catalog=servis;Data Source=srv,1433",
      "Provider=SQLNCLI11;Data Source=tcp:h\\inst;Password=\"" + pw +
          ";x\";User ID='o''k';Connect Timeout=15;Use Encryption for Data=False",
      "Provider=MSOLEDBSQL19;Password='" + pw +
          "{}';Integrated Security=\"\";Application Name=VX;Workstation ID=PC",
      "Provider=MSDASQL.1;Extended Properties=\"DRIVER=FreeTDS;Server=h;PWD={" + pw + "}\"",
  };
  std::vector<std::string> out;
  for (const auto& init : inits) {
    const std::string text =
        "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + init + "\r\n";
    out.push_back("\xFF\xFE" + utf16le(text));
    out.push_back(text);
    out.push_back("\xEF\xBB\xBF[oledb]\n" + init + "\n");
  }
  return out;
}

// Takes the bytes by value so the seed stays intact for later rounds, and the generator by
// reference so successive calls continue one random sequence.
std::string mutate(std::string bytes, std::mt19937& rng) {
  static const char kSpecial[] = {'"', '\'', ';',  '=', '\0',   '{',    '}',    '\r',   '\n',
                                  ' ', '[',  '\\', ',', '\xFF', '\xFE', '\xD8', '\xDC', '\xC3'};
  // Returns an index from 0 to n - 1. n must be at least 1, because 0 - 1 would wrap around to the
  // largest size.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::size_t steps = 1 + pick(4);
  for (std::size_t s = 0; s < steps; ++s) {
    // Chosen anew in each step, since the step before may have changed the length. An emptied
    // string gives 0, where insertion and truncation still work.
    const std::size_t at = bytes.empty() ? 0 : pick(bytes.size());
    switch (pick(7)) {
      case 0:  // bit flip
        if (!bytes.empty()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << pick(8)));
        break;
      case 1:  // overwrite with a character that matters to the syntax
        if (!bytes.empty()) bytes[at] = kSpecial[pick(sizeof kSpecial)];
        break;
      case 2:  // insert one (a whole UTF-16 unit or a single byte)
        // One byte shifts the UTF-16 units behind it out of step, while the pair keeps them
        // aligned. The braces matter: they build a string of two characters, where parentheses
        // would mean a count and a fill character.
        bytes.insert(at, pick(2) ? std::string(1, kSpecial[pick(sizeof kSpecial)])
                                 : std::string{kSpecial[pick(sizeof kSpecial)], '\0'});
        break;
      case 3:  // delete a byte: odd UTF-16 lengths, broken pairs
        if (!bytes.empty()) bytes.erase(at, 1);
        break;
      case 4:  // truncate
        // The position lies below the length, so a non-empty string loses at least one byte and
        // may lose them all.
        bytes.resize(at);
        break;
      case 5:  // repeat a slice
        // substr clamps the 1 to 16 bytes at the end of the string and returns a copy, so
        // inserting it into its own source is well defined.
        if (!bytes.empty()) bytes.insert(at, bytes.substr(pick(bytes.size()), 1 + pick(16)));
        break;
      default:  // random bytes
        for (std::size_t i = 0, n = 1 + pick(8); i < n; ++i) {
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())),
                       static_cast<char>(pick(256)));
        }
        break;
    }
  }
  return bytes;
}

// A string for FreeTDS must start with the driver, end with the fixed settings and hold no key
// twice or beyond those the mapping writes: otherwise a value would have injected a key.
void expectWellFormedFreeTdsString(const std::string& cs, const std::string& input) {
  static const std::set<std::string> allowed = {"DRIVER",
                                                "Server",
                                                "Port",
                                                "Database",
                                                "UID",
                                                "PWD",
                                                "APP",
                                                "WSID",
                                                "PacketSize",
                                                "Language",
                                                "Encryption",
                                                "ServerSPN",
                                                "MARS_Connection",
                                                "ApplicationIntent",
                                                "AttachDbFilename",
                                                "Trusted_Connection",
                                                "TDS_Version",
                                                "ClientCharset"};
  const auto items = splitOdbcConnectionString(cs);
  // A fatal assertion leaves just this helper, which is enough to protect the items[items.size() -
  // 2] access below. The caller learns of it through HasFailure().
  ASSERT_GE(items.size(), 3u) << cs;
  EXPECT_EQ(items.front(), (std::pair<std::string, std::string>{"DRIVER", "FreeTDS"}));
  EXPECT_EQ(items[items.size() - 2], (std::pair<std::string, std::string>{"TDS_Version", "7.4"}));
  EXPECT_EQ(items.back(), (std::pair<std::string, std::string>{"ClientCharset", "UTF-8"}));
  std::set<std::string> seen;
  for (const auto& [key, value] : items) {
    EXPECT_TRUE(allowed.count(key))
        << key << " in " << cs << " from " << testing::PrintToString(input);
    EXPECT_TRUE(seen.insert(key).second) << key << " twice in " << cs;
  }
}

TEST(DataLinkFuzz, MutatedFilesAreReadOrRefusedCleanly) {
  const auto corpus = seeds();
  // A fixed seed repeats the same inputs on a given standard library; the distribution used in
  // mutate() may differ between libraries.
  std::mt19937 rng(20240611);
  const std::string prefix = "Chyba v souboru připojení '" + std::string(kFileName) + "': ";
  int parsed = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string& seed = corpus[static_cast<std::size_t>(i) % corpus.size()];
    // The first twelve rounds use the seeds unchanged, so the valid files are covered too.
    const std::string input = i < static_cast<int>(corpus.size()) ? seed : mutate(seed, rng);
    try {
      const DataLink link = parseDataLink(input, kFileName);
      const OdbcConnectSettings settings = dataLinkToOdbc(link, kFileName);
      ++parsed;
      std::string provider = link.get("Provider").value_or("");
      for (char& c : provider) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // An MSDASQL link passes on an ODBC string of its own, whose keys need not come from the
      // fixed list. The name is lowered first because a mutation can change letter case and still
      // leave a recognised provider.
      if (provider.find("msdasql") == std::string::npos) {
        expectWellFormedFreeTdsString(settings.connectionString, input);
      }
    } catch (const DataLinkError& e) {
      ++refused;
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(prefix)) << message;
      EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected exception " << e.what() << " for "
                    << testing::PrintToString(input);
    }
    // Stops at the first bad input instead of repeating similar failures over the remaining
    // rounds.
    if (HasFailure()) break;
  }
  // Both outcomes must occur, or the mutations are not reaching the interesting paths.
  EXPECT_GT(parsed, 1000);
  EXPECT_GT(refused, 1000);
  std::cout << "parsed " << parsed << ", refused " << refused << "\n";
}

TEST(DataLinkFuzz, MutatedFilesOnDiskAreReadOrRefusedCleanly) {
  const auto corpus = seeds();
  std::mt19937 rng(7);
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("udl-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "mssql.udl").string();
  for (int i = 0; i < 300; ++i) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << mutate(corpus[i % corpus.size()], rng);
    try {
      readDataLinkFile(path);
    } catch (const DataLinkError& e) {
      // Reading from disk must report the full path, where the test above passes in a bare name.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vx
