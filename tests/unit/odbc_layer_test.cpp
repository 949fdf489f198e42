// The ODBC layer's parts that need no server: statement recognition, error texts, the driver
// manager's diagnostics.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/odbc/odbc_handles.h"
#include "platform/odbc/odbc_select_all.h"

namespace vx {
namespace {

// The table comes back exactly as written, with brackets, quotes of "]" as "]]" and qualifiers
// untouched. White space around the statement is allowed, but a condition, a semicolon or an empty
// name part gives nullopt.
TEST(SelectAllTable, RecognisesOnlyAPlainSelectOfAWholeTable) {
  struct Case {
    const char* text;
    std::optional<std::string> table;
  };
  // Blanks are needed only where two words would run together: "select*from[users]" is accepted,
  // while "frommaterial" is a single word and is not.
  const Case cases[] = {
      {"select * from material", "material"},
      {"SELECT * FROM material\r\n", "material"},
      {"  Select\t*\r\nfrom   opravy  ", "opravy"},
      {"select*from[users]", "[users]"},
      {"select * from dbo.[zakaznici]", "dbo.[zakaznici]"},
      {"select * from [a b]]c]", "[a b]]c]"},
      {"select * from vzorek.dbo.material", "vzorek.dbo.material"},
      {"select * from \xFA\xE8"
       "ty",
       "\xFA\xE8"
       "ty"},  // a name in the ANSI code page
      {"select * from material where id = 1", std::nullopt},
      {"select * from material; drop table x", std::nullopt},
      {"select * from material;", std::nullopt},
      {"select * from [material", std::nullopt},
      {"select * from []", std::nullopt},
      {"select * from a..b", std::nullopt},
      {"select * frommaterial", std::nullopt},
      {"select * from", std::nullopt},
      {"select name from sys.databases", std::nullopt},
      {"select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME='material'", std::nullopt},
      {"selectx * from material", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(selectAllTable(c.text), c.table) << c.text;
}

// SQLSTATE class 01 is a warning. It is left out of the text as soon as a real error stands beside
// it, and shown when there is nothing else. Several errors keep their order, one per line.
TEST(OdbcError, TextIsTheDriversMessagesWithoutWarningsBesideErrors) {
  const OdbcDiagRecord info{"01000", 5701, "[FreeTDS][SQL Server]Changed database context"};
  const OdbcDiagRecord error1{"42000", 18456, "[FreeTDS][SQL Server]Login failed for user 'sa'."};
  const OdbcDiagRecord error2{"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"};
  EXPECT_STREQ(OdbcError({info, error1, error2}).what(),
               "[FreeTDS][SQL Server]Login failed for user 'sa'.\n"
               "[FreeTDS][SQL Server]Unable to connect to data source");
  EXPECT_STREQ(OdbcError({info}).what(), "[FreeTDS][SQL Server]Changed database context");
  // Without any record the second argument becomes the text, so what() is not empty.
  EXPECT_STREQ(OdbcError({}, "SQLFetch failed (invalid handle)").what(),
               "SQLFetch failed (invalid handle)");
  // Dropping a warning concerns only the text: records() and the two lookups still see it.
  const OdbcError e({info, error1});
  EXPECT_TRUE(e.hasSqlState("01000"));
  EXPECT_TRUE(e.hasNativeError(18456));
  EXPECT_FALSE(e.hasNativeError(208));
  EXPECT_EQ(e.records().size(), 2u);
}

TEST(OdbcConnection, DriverManagerErrorsComeWithRecordsAndNeverTheConnectionString) {
  // Declared before the connection and so destroyed after it, as ODBC requires of an environment
  // handle.
  OdbcEnvironment environment;
  OdbcConnection connection(environment);
  try {
    // No driver of this name is expected to exist, so the driver manager itself refuses and no
    // server is needed.
    connection.driverConnect("DRIVER={Vx No Such Driver};UID=sa;PWD={Secret-Pa55}", 5);
    // FAIL records the failure and returns. It throws nothing, so the catch below cannot swallow
    // it.
    FAIL() << "no error";
  } catch (const OdbcError& e) {
    // A hard stop, because front() on an empty list is undefined.
    ASSERT_FALSE(e.records().empty());
    EXPECT_EQ(e.records().front().sqlState.size(), 5u);
    EXPECT_NE(std::string(e.what()).find("[unixODBC]"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("Secret-Pa55"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(connection.connected());
}

}  // namespace
}  // namespace vx
