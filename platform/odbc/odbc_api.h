// The driver manager's ODBC headers; on Windows they need windows.h before them.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
