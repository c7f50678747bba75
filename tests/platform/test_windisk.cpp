// Disk free space over statvfs, checked against Python's os.statvfs, and the
// program's own path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/WinDisk.h"
#include "RunCommand.h"

namespace {


// Python's figures are f_bavail and f_blocks times f_frsize, the same sums the available and total
// values are checked against.
TEST(WinDisk, FreeSpaceMatchesAnIndependentReading)
{
    const std::string dir = std::filesystem::temp_directory_path().string();
    uint64_t avail = 0, total = 0, freeAll = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExA(dir.c_str(), &avail, &total, &freeAll));
    EXPECT_GT(total, 0u);
    // Space free to this user can be no more than free space in all, which can be no more than the
    // total.
    EXPECT_LE(avail, freeAll);
    EXPECT_LE(freeAll, total);

    // Python prints the available and total bytes on one line, and sscanf reads both back.
    const std::string line =
        test_aids::RunCommand({ORVANE_PYTHON, "-c",
                               "import os;s=os.statvfs('" + dir + "');print(s.f_bavail*s.f_frsize, s.f_blocks*s.f_frsize)"})
            .FirstLine();
    unsigned long long pyAvail = 0, pyTotal = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu %llu", &pyAvail, &pyTotal), 2) << line;
    // The total does not change meanwhile, so it must be equal.
    EXPECT_EQ(total, pyTotal);
    // Other programs write meanwhile: within 256 MiB.
    const double diff = static_cast<double>(avail) - static_cast<double>(pyAvail);
    EXPECT_LT(diff < 0 ? -diff : diff, 256.0 * 1024 * 1024);

    // Null outputs are allowed.
    EXPECT_TRUE(GetDiskFreeSpaceExA(dir.c_str(), nullptr, nullptr, nullptr));
}

TEST(WinDisk, MissingDirectoryFails)
{
    uint64_t avail = 77;
    // The error is cleared first, so the check sees what the failing call set and not a leftover
    // value.
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceExA("/nonexistent-orvane-dir/sub", &avail, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    // On failure the output is left untouched.
    EXPECT_EQ(avail, 77u);
    // An empty path and a null path are refused as well.
    EXPECT_FALSE(GetDiskFreeSpaceExA("", &avail, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExA(nullptr, &avail, nullptr, nullptr));
}

TEST(WinDisk, ModuleFileNameIsThisProgram)
{
    char path[4096];
    // A null module means this program; the result is the path's length without its terminating
    // NUL.
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_EQ(path[0], '/');
    std::error_code ec;
    // equivalent compares the two paths as the same file; the error_code form keeps it from
    // throwing.
    EXPECT_TRUE(std::filesystem::equivalent(path, std::filesystem::path("/proc/self/exe"), ec)) << path;
    EXPECT_NE(std::string(path).find("platform_windisk"), std::string::npos) << path;

    char small[8];
    SetLastError(0);
    // An 8-byte buffer takes 7 characters and a NUL; the call returns 7 and reports
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 7u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strncmp(small, path, 7), 0);
    EXPECT_EQ(small[7], '\0');
    // A null buffer gives 0.
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);
    int dummy = 0;
    // Any module other than null gives 0.
    EXPECT_EQ(GetModuleFileNameA(&dummy, path, sizeof path), 0u);
}

} // namespace
