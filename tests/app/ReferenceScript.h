// Runs a Python reference script committed next to the tests and returns its
// output lines. The scripts compute expected values independently of the code
// under test (Python's datetime, locale and numpy).
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunCommand.h"

inline std::vector<std::string> RunReferenceScript(const std::string& script,
                                                   const std::vector<std::string>& args = {})
{
    const test_aids::CommandResult r = test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/" + script, args);
    EXPECT_EQ(r.status, 0) << script << " failed: " << r.err;
    return r.Lines();
}

// Lines of one kind (first field, followed by a space or a tab), without
// that field and its separator.
inline std::vector<std::string> LinesOfKind(const std::vector<std::string>& lines, const std::string& kind)
{
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (l.size() > kind.size() && l.compare(0, kind.size(), kind) == 0 &&
            (l[kind.size()] == ' ' || l[kind.size()] == '\t')) {
            out.push_back(l.substr(kind.size() + 1));
        }
    }
    return out;
}
