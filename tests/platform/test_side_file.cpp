// Side files beside a target: created exclusively under a marked name with
// their mode from the first moment, recognised by name only when they carry
// the marker and six random letters or digits (and an allowed tail), and
// swept only when old, regular and so named.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/SideFile.h"

#include "app/settings_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh scratch folder from tmp; dir is a reference bound to tmp's path, so tmp
// must stay declared before dir, or dir would bind to an object not yet constructed.
class SideFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "no scratch folder"; }
    settings_test::TempDir tmp;
    const fs::path& dir = tmp.path();
};

TEST_F(SideFileTest, CreatedExclusivelyWithItsModeUnderAMarkedName)
{
    const std::string target = (dir / "reply.xml").string();
    // Each case's expected mode is mode with the umask bits cleared: 0666 under 022 gives 0644,
    // and 0644 under 077 gives 0600.
    const struct {
        mode_t umask;
        unsigned mode;
        unsigned expected;
    } cases[] = {{0, 0600, 0600}, {0, 0640, 0640}, {022, 0666, 0644}, {077, 0644, 0600}};
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The umask applies to the whole process, so it is put back straight after the create and
        // before any ASSERT that could leave the test early with it changed.
        const mode_t old = umask(c.umask);
        std::string name;
        const int fd = SideFileCreate(target, ".orvane-test-", c.mode, &name);
        umask(old);
        ASSERT_GE(fd, 0);
        // The mode holds while the descriptor is still open, before any write.
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected);
        EXPECT_EQ(st.st_size, 0);
        // The descriptor must carry close-on-exec, so it is not passed on to programs started by
        // exec.
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        close(fd);
        // The name is the target, then the 13-character marker, then six random characters.
        ASSERT_EQ(name.size(), target.size() + 13 + 6);
        EXPECT_EQ(name.substr(0, target.size() + 13), target + ".orvane-test-");
        for (size_t i = name.size() - 6; i < name.size(); ++i)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i]))) << name;
        // Matching takes only the file name, without its folder.
        EXPECT_TRUE(SideFileNameMatches(fs::path(name).filename().string(), ".orvane-test-"));
        names.insert(name);
    }
    // Many more beside the same target: never an existing file again.
    for (int i = 0; i < 200; ++i) {
        std::string name;
        const int fd = SideFileCreate(target, ".orvane-test-", 0600, &name);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    // Only side files are created; the target itself never appears.
    EXPECT_FALSE(fs::exists(target));
}

// The refused cases are an empty marker, a marker holding a slash, an empty target and a folder
// that does not exist; each returns -1, leaves the out name as it was and creates nothing in the
// scratch folder.
TEST_F(SideFileTest, RefusesABadMarkerOrAFolderItCannotWrite)
{
    const std::string target = (dir / "x.db").string();
    std::string name = "unchanged";
    EXPECT_EQ(SideFileCreate(target, "", 0600, &name), -1);
    EXPECT_EQ(SideFileCreate(target, "/../escape-", 0600, &name), -1);
    EXPECT_EQ(SideFileCreate("", ".orvane-test-", 0600, &name), -1);
    EXPECT_EQ(SideFileCreate((dir / "missing" / "x.db").string(), ".orvane-test-", 0600, &name), -1);
    EXPECT_EQ(name, "unchanged");
    EXPECT_TRUE(fs::is_empty(dir));
}

// A name matches only with a non-empty part before the marker, then exactly six ASCII letters or
// digits, then at most one allowed tail; "-wal" is not in the list, a tail given twice fails, and
// the UTF-8 bytes of a letter are not counted.
TEST(SideFileName, OnlyMarkedNamesWithSixRandomCharactersMatch)
{
    const struct {
        const char* name;
        bool matches;
    } cases[] = {
        {"a.db.orvane-copy-Ab12Z9", true},
        {"a.db.orvane-copy-Ab12Z9-journal", true},
        {"a.db.orvane-copy-000000", true},
        {"a.db.orvane-copy-Ab12Z9-wal", false},
        {"a.db.orvane-copy-Ab12Z9-journal-journal", false},
        {"a.db.orvane-copy-Ab12Z", false},
        {"a.db.orvane-copy-Ab12Z9x", false},
        {"a.db.orvane-copy-Ab_2Z9", false},
        {"a.db.orvane-copy-Ab\xc3\xa9Z9", false},
        {".orvane-copy-Ab12Z9", false},
        {".orvane-copy-Ab12Z9-journal", false},
        {"a.db.orvane-copies-Ab12Z9", false},
        {"a.db.part", false},
        {"a.db.part-journal", false},
        {"-journal", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SideFileNameMatches(c.name, ".orvane-copy-", {"-journal"}), c.matches) << c.name;
    // With no tails allowed, the journal name no longer matches.
    EXPECT_FALSE(SideFileNameMatches("a.db.orvane-copy-Ab12Z9-journal", ".orvane-copy-"));
    // An empty marker matches nothing.
    EXPECT_FALSE(SideFileNameMatches("a.db.orvane-copy-Ab12Z9", ""));
}

TEST_F(SideFileTest, SweepTakesOnlyOldRegularMarkedFiles)
{
    // Writes one byte, then sets both access and modification time age seconds into the past.
    auto make = [&](const std::string& name, time_t age) {
        std::ofstream(dir / name) << "x";
        const utimbuf t{time(nullptr) - age, time(nullptr) - age};
        ASSERT_EQ(utime((dir / name).c_str(), &t), 0);
    };
    make("a.db.orvane-copy-Ab12Z9", 3600);
    make("a.db.orvane-copy-Ab12Z9-journal", 3600);
    make("b.db.orvane-copy-Cd34Y8", 10);        // may still be written
    make("my_archive.db.part", 3600);
    make("a.db.orvane-copy-Ab12Z9.bak", 3600);
    fs::create_directory(dir / "c.db.orvane-copy-Ef56X7");
    fs::create_symlink(dir / "my_archive.db.part", dir / "d.db.orvane-copy-Gh78W6");
    // With a 600 second limit, only the hour-old marked regular file and its journal go, so the
    // count is 2; the marked folder and symlink stay, the ".bak" tail is not allowed, and the
    // ".part" file has no marker.
    EXPECT_EQ(SideFileRemoveStale(dir.c_str(), ".orvane-copy-", {"-journal"}, 600), 2);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"b.db.orvane-copy-Cd34Y8", "my_archive.db.part",
                                           "a.db.orvane-copy-Ab12Z9.bak", "c.db.orvane-copy-Ef56X7",
                                           "d.db.orvane-copy-Gh78W6"}));
    // A folder that does not exist yields a count of 0.
    EXPECT_EQ(SideFileRemoveStale((dir / "missing").c_str(), ".orvane-copy-", {}, 0), 0);
}

} // namespace
