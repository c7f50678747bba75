// Shared by the program tests of the station memories: the sqlite3 tool as
// the independent reader of the program's database, and the memories section
// of one window in the state dump.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/AppJsonRead.h"
#include "../db/DbTestUtil.h"

namespace channel_test {

// The tool's output (errors included) without the trailing line ends.
inline std::string Cli(const std::filesystem::path& db, const std::string& sql)
{
    std::string out = dbtest::Cli(db, sql).out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline const json_read::Value& Memories(const json_read::Value& d, const char* name)
{
    for (const auto& w : d["memories"].items)
        if (w["name"].Str() == name)
            return w;
    static json_read::Value none;
    ADD_FAILURE() << "no memories of " << name;
    return none;
}

} // namespace channel_test
