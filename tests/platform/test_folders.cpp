// Folders made for the program's files: every missing part of a path gets
// the mode asked for whatever the umask (which may only narrow it), a
// folder already there is left as it is, and a file in the way is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {

unsigned Mode(const fs::path& p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

class Folders : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orvane_folders_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        oldMask = umask(0);
    }
    void TearDown() override
    {
        umask(oldMask);
        fs::remove_all(dir);
    }
    fs::path dir;
    mode_t oldMask = 0;
};

} // namespace

TEST_F(Folders, EveryPartMadeGetsItsModeWhateverTheUmask)
{
    const struct {
        mode_t mask;
        unsigned asked;
        unsigned made;
    } cases[] = {
        {0, kFolderPrivate, 0700}, {0, kFolderShared, 0755}, {022, kFolderShared, 0755},
        {077, kFolderShared, 0700}, {027, kFolderPrivate, 0700},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.mask) + ", mode " + std::to_string(c.asked));
        umask(c.mask);
        const fs::path top = dir / ("case" + std::to_string(++n));
        std::error_code ec;
        ASSERT_TRUE(MakeFolders((top / "a" / "b").string() + "/", c.asked, &ec)) << ec.message();
        EXPECT_FALSE(ec);
        for (const fs::path& p : {top, top / "a", top / "a" / "b"})
            EXPECT_EQ(Mode(p), c.made) << p;
    }
    // A relative path, from the working folder.
    umask(0);
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(MakeFolders("./rel/x", kFolderPrivate));
    fs::current_path(here);
    EXPECT_EQ(Mode(dir / "rel" / "x"), 0700u);
}

TEST_F(Folders, FoldersThereStayAsTheyAreAndAFileInTheWayIsRefused)
{
    fs::create_directories(dir / "old");
    ASSERT_EQ(chmod((dir / "old").c_str(), 0750), 0);
    EXPECT_TRUE(MakeFolders((dir / "old").string(), kFolderPrivate));
    EXPECT_EQ(Mode(dir / "old"), 0750u);
    EXPECT_TRUE(MakeFolders((dir / "old" / "new").string(), kFolderPrivate));
    EXPECT_EQ(Mode(dir / "old"), 0750u);
    EXPECT_EQ(Mode(dir / "old" / "new"), 0700u);

    std::ofstream(dir / "file") << "x";
    for (const fs::path& p : {dir / "file", dir / "file" / "below"}) {
        std::error_code ec;
        EXPECT_FALSE(MakeFolders(p.string(), kFolderShared, &ec)) << p;
        EXPECT_TRUE(ec) << p;
    }
    std::error_code ec;
    EXPECT_FALSE(MakeFolders("", kFolderShared, &ec));
    EXPECT_TRUE(ec);
}
