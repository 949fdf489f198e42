// SQL Server on POSIX: the FreeTDS ODBC driver.
#include "platform/sql_server_driver.h"

namespace vx {

OdbcQuoting platformOdbcQuoting() {
  return OdbcQuoting::FreeTds;
}

DriverConnection sqlServerConnection(const SqlServerSettings& settings, std::string_view fileName) {
  return {"FreeTDS", freeTdsConnectionString(settings, fileName)};
}

}  // namespace vx
