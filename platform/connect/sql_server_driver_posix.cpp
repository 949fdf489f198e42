// SQL Server on POSIX: the FreeTDS ODBC driver.
#include "platform/connect/sql_server_driver.h"

namespace vx {

OdbcQuoting platformOdbcQuoting() {
  return OdbcQuoting::FreeTds;
}

DriverConnection sqlServerConnection(const SqlServerSettings& settings, std::string_view fileName) {
  DriverConnection c;
  c.driver = "FreeTDS";
  c.connectionString = freeTdsConnectionString(settings, fileName);
  return c;
}

}  // namespace vx
