// Opening a file for reading or appending never blocks: a regular file opens
// as with a plain open(), while a named pipe, a folder or a missing file is
// refused at once with "<path>: <reason>".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/RegularFile.h"

#include "FifoGuard.h"
#include "app/settings_test_util.h"

namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.empty()) << "no scratch folder";
        std::ofstream(dir / "plain.bin", std::ios::binary) << kContents;
        std::ofstream(dir / "empty.bin", std::ios::binary);
        fs::create_directory(dir / "folder");
        ASSERT_TRUE(test_aids::MakeFifo((dir / "pipe").string()));
        fs::create_symlink(dir / "plain.bin", dir / "link-to-plain");
        fs::create_symlink(dir / "pipe", dir / "link-to-pipe");
    }
    static constexpr const char* kContents = "line one\nline two\n";
    settings_test::TempDir tmp;
    const fs::path& dir = tmp.path();
};

struct RegularFileCase {
    const char* name;
    bool opens;
    const char* reason;   // the error's text after "<path>: "
    int err;
};

const RegularFileCase kRegularFileCases[] = {
    {"plain.bin", true, "", 0},
    {"empty.bin", true, "", 0},
    {"link-to-plain", true, "", 0},
    {"pipe", false, "not a regular file", EINVAL},
    {"link-to-pipe", false, "not a regular file", EINVAL},
    {"folder", false, "not a regular file", EINVAL},
    {"missing.bin", false, "No such file or directory", ENOENT},
    {"folder/missing.bin", false, "No such file or directory", ENOENT},
};

TEST_F(RegularFileTest, OpensOnlyARegularFileAndNeverBlocks)
{
    for (const RegularFileCase& c : kRegularFileCases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        const std::string expectedError = c.opens ? std::string() : path + ": " + c.reason;
        bool hung = false;

        // The descriptor: blocking again, close-on-exec, reads from the start.
        std::string error;
        int err = 0;
        const int fd = test_aids::WithFifoGuard(
            (dir / "pipe").string(),
            [&] {
                const int r = OpenRegularFile(path.c_str(), &error);
                err = errno;
                return r;
            },
            &hung);
        EXPECT_FALSE(hung) << "open waited for a writer";
        EXPECT_EQ(fd >= 0, c.opens);
        EXPECT_EQ(error, expectedError);
        if (fd >= 0) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            close(fd);
        } else {
            EXPECT_EQ(err, c.err);
        }

        // The stream.
        error.clear();
        std::FILE* f = test_aids::WithFifoGuard(
            (dir / "pipe").string(), [&] { return FopenRegularFile(path.c_str(), "rb", &error); }, &hung);
        EXPECT_FALSE(hung) << "fopen waited for a writer";
        EXPECT_EQ(f != nullptr, c.opens);
        EXPECT_EQ(error, expectedError);
        if (f != nullptr)
            std::fclose(f);

        // The check for a library that opens by name, and the whole contents.
        error.clear();
        EXPECT_EQ(test_aids::WithFifoGuard(
                      (dir / "pipe").string(), [&] { return CheckRegularFile(path.c_str(), &error); }, &hung),
                  c.opens);
        EXPECT_FALSE(hung) << "the check waited for a writer";
        EXPECT_EQ(error, expectedError);

        error.clear();
        std::string text = "old";
        EXPECT_EQ(test_aids::WithFifoGuard(
                      (dir / "pipe").string(), [&] { return ReadRegularFile(path.c_str(), &text, &error); }, &hung),
                  c.opens);
        EXPECT_FALSE(hung) << "the read waited for a writer";
        EXPECT_EQ(error, expectedError);
        if (c.opens)
            EXPECT_EQ(text, std::string(c.name) == "empty.bin" ? std::string() : std::string(kContents));
        else
            EXPECT_EQ(text, "old");
    }
}

// Appending: a regular file grows (a missing one is made), while a pipe, with
// or without a reader, and a folder are refused at once.
TEST_F(RegularFileTest, AppendsOnlyToARegularFile)
{
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const struct {
        const char* name;
        bool opens;
        const char* reason;
    } cases[] = {
        {"plain.bin", true, ""},
        {"new.log", true, ""},
        {"pipe", false, "not a regular file"},   // a reader is there
        {"folder", false, "Is a directory"},
        {"folder/missing/new.log", false, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::string error;
        std::FILE* f = AppendRegularFile(path.c_str(), &error);
        EXPECT_EQ(f != nullptr, c.opens);
        EXPECT_EQ(error, c.opens ? std::string() : path + ": " + c.reason);
        if (f != nullptr) {
            EXPECT_GE(std::fputs("added\n", f), 0);
            EXPECT_EQ(std::fclose(f), 0);
        }
        if (f != nullptr && c.opens) {
            std::string text;
            ASSERT_TRUE(ReadRegularFile(path.c_str(), &text));
            EXPECT_EQ(text, (std::string(c.name) == "plain.bin" ? std::string(kContents) : std::string()) + "added\n");
        }
    }
    close(reader);
    // With no reader, a pipe refuses a writer's non-waiting open: the same text.
    std::string error;
    bool hung = false;
    std::FILE* f = test_aids::WithFifoGuard(
        (dir / "pipe").string(), [&] { return AppendRegularFile((dir / "pipe").c_str(), &error); }, &hung);
    EXPECT_FALSE(hung) << "the append waited for a reader";
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(error, (dir / "pipe").string() + ": not a regular file");
    if (f != nullptr)
        std::fclose(f);
}

TEST_F(RegularFileTest, ReadsAFileLargerThanOneChunkWhole)
{
    std::string big;
    for (int i = 0; big.size() < 300 * 1024; ++i)
        big += std::to_string(i) + ",";
    std::ofstream(dir / "big.txt", std::ios::binary) << big;
    std::string text;
    ASSERT_TRUE(ReadRegularFile((dir / "big.txt").c_str(), &text));
    EXPECT_EQ(text, big);
    for (size_t limit : {size_t{0}, size_t{1000}, size_t{65536}, size_t{65537}, big.size(), big.size() + 1}) {
        ASSERT_TRUE(ReadRegularFile((dir / "big.txt").c_str(), &text, nullptr, limit));
        EXPECT_EQ(text, big.substr(0, limit)) << limit;
    }
}

TEST_F(RegularFileTest, AnEmptyOrNullNameIsAMissingFile)
{
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        std::string error;
        EXPECT_EQ(OpenRegularFile(path, &error), -1);
        EXPECT_EQ(error, ": No such file or directory");
    }
}

} // namespace
