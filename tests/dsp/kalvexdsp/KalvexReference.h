// Runs a numpy/scipy reference script committed next to the tests. Arrays go
// both ways through small binary files (kalvex_refio.py): for each array its
// name (uint32 length + bytes), its element count (uint64) and the values as
// little-endian float64.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "KalvexScripts.h"

using RefArrays = std::map<std::string, std::vector<double>>;

inline bool WriteRefArrays(const std::string& path, const RefArrays& arrays)
{
    std::ofstream f(path, std::ios::binary);
    for (const auto& [name, values] : arrays) {
        const uint32_t len = (uint32_t)name.size();
        const uint64_t count = values.size();
        f.write(reinterpret_cast<const char*>(&len), sizeof(len));
        f.write(name.data(), len);
        f.write(reinterpret_cast<const char*>(&count), sizeof(count));
        f.write(reinterpret_cast<const char*>(values.data()), (std::streamsize)(count * sizeof(double)));
    }
    return (bool)f;
}

inline RefArrays ReadRefArrays(const std::string& path)
{
    RefArrays arrays;
    std::ifstream f(path, std::ios::binary);
    while (f) {
        uint32_t len = 0;
        if (!f.read(reinterpret_cast<char*>(&len), sizeof(len)))
            break;
        std::string name(len, '\0');
        f.read(name.data(), len);
        uint64_t count = 0;
        f.read(reinterpret_cast<char*>(&count), sizeof(count));
        std::vector<double> values(count);
        f.read(reinterpret_cast<char*>(values.data()), (std::streamsize)(count * sizeof(double)));
        arrays[name] = std::move(values);
    }
    return arrays;
}

// Runs "<python> <script> <in> <out> <args>" with the given input arrays and
// returns the arrays the script wrote. A failing script fails the test.
inline RefArrays RunReference(const std::string& script, const RefArrays& inputs, const std::string& args = "")
{
    static std::atomic<int> serial{0};
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("kalvexref_" + std::to_string(getpid()) + "_" + std::to_string(serial++)))
                                 .string();
    const std::string in = stem + ".in", out = stem + ".out";
    WriteRefArrays(in, inputs);
    const std::string cmd = KalvexScriptCommand(script) + " " + in + " " + out + " " + args;
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0) << cmd;
    RefArrays result = ReadRefArrays(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

template <class T>
std::vector<double> ToDouble(const T* p, size_t n)
{
    return std::vector<double>(p, p + n);
}
