// Binding of DbValue parameters to a prepared statement.
#pragma once

#include <vector>

#include "AppGuiSQLite.h"

struct sqlite3_stmt;

// Binds params[i] to parameter i + 1. A count that differs from the
// statement's parameter count is refused with SQLITE_RANGE, so a forgotten or
// extra value never runs a statement with NULLs in its place.
int DbBindAll(sqlite3_stmt* stmt, const std::vector<DbValue>& params);

// True when the rest of a prepared text holds no further statement (only
// white space, semicolons and comments).
bool DbIsBlankTail(const char* tail);
