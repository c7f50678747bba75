// Runs a Python reference script committed next to the tests and returns its
// output lines. The scripts compute expected values independently of the code
// under test (Python's datetime, locale and numpy).
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::string> RunReferenceScript(const std::string& script)
{
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR + "/" + script;
    std::vector<std::string> lines;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return lines;
    }
    std::string all;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        all.append(chunk, n);
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << cmd << " failed";
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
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
