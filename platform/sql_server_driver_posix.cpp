// SQL Server on POSIX: the FreeTDS ODBC driver.
#include "platform/sql_server_driver.h"

namespace vx {

std::string sqlServerConnectionString(const SqlServerSettings& settings,
                                      std::string_view fileName) {
  return freeTdsConnectionString(settings, fileName);
}

}  // namespace vx
