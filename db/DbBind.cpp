#include "DbBind.h"

#include <sqlite3.h>

int DbBindAll(sqlite3_stmt* stmt, const std::vector<DbValue>& params)
{
    if (stmt == nullptr)
        return SQLITE_MISUSE;
    if (static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) != params.size())
        return SQLITE_RANGE;
    for (size_t i = 0; i < params.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const DbValue& v = params[i];
        int rc = SQLITE_OK;
        if (std::holds_alternative<int64_t>(v))
            rc = sqlite3_bind_int64(stmt, n, std::get<int64_t>(v));
        else if (std::holds_alternative<double>(v))
            rc = sqlite3_bind_double(stmt, n, std::get<double>(v));
        else if (std::holds_alternative<std::string>(v)) {
            const std::string& s = std::get<std::string>(v);
            rc = sqlite3_bind_text64(stmt, n, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else
            rc = sqlite3_bind_null(stmt, n);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

bool DbIsBlankTail(const char* tail)
{
    if (tail == nullptr)
        return true;
    // Skips white space, ';' and both comment forms; anything else starts
    // another statement.
    const char* p = tail;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p != '\0' && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p != '\0' && !(p[0] == '*' && p[1] == '/'))
                ++p;
            if (*p != '\0')
                p += 2;
        } else {
            return false;
        }
    }
    return true;
}
