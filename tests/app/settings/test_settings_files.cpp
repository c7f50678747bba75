// The three settings files as written and read, checked byte for byte
// against the reference images of tests/app/settings_golden.py; writing all
// three at exit; failed writes.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/AppDemodSettings.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppSettingsFiles.h"
#include "app/settings/AppStatusFile.h"
#include "app/settings_test_util.h"
#include "FifoGuard.h"

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

const char* const kFileNames[] = {kAppStatusFileName, kAppSettingsFileName, kAppDemodFileName};

// Fixture that builds the reference images once per suite in a shared temporary folder, then
// resets the four global records that the writer reads to their defaults before each test, so one
// test's changes never reach the next.
class SettingsGoldenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Heap-allocated so the folder lives across every test of the suite and is removed only in
        // TearDownTestSuite.
        s_golden = new TempDir;
        // The script's result is stored rather than asserted here, so a failure shows up as a
        // failed SetUp in each test instead of an aborted suite setup.
        s_scriptOk = RunGoldenScript(s_golden->path());
    }
    static void TearDownTestSuite()
    {
        delete s_golden;
        s_golden = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_scriptOk) << "settings_golden.py failed";
        guiStatus = GuiStatusDefaults();
        appGuiSettings = AppGuiSettingsDefaults();
        appGuiChannelSettings = AppGuiChannelSettingsDefaults();
        appDemodSettings = AppDemodSettingsDefaults();
    }
    // Reference images sit in one subfolder per set, "default" or "changed", under the same names
    // the writer uses.
    static fs::path Golden(const char* set, const char* name) { return s_golden->path() / set / name; }

    static TempDir* s_golden;
    static bool s_scriptOk;
};

TempDir* SettingsGoldenTest::s_golden = nullptr;
bool SettingsGoldenTest::s_scriptOk = false;

// Sizes are compared first, so the byte loop never indexes past either buffer; the first differing
// byte stops the comparison and reports its offset.
void ExpectSameFile(const fs::path& actual, const fs::path& expected)
{
    const Bytes a = ReadBytes(actual);
    const Bytes e = ReadBytes(expected);
    ASSERT_EQ(a.size(), e.size()) << actual;
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(int(a[i]), int(e[i])) << actual.filename() << " differs at offset " << i;
}

} // namespace

TEST_F(SettingsGoldenTest, DefaultsAreWrittenByteExact)
{
    TempDir out;
    // AppGuiWriteSettingsFiles takes only a folder, so it writes the global records that SetUp has
    // just reset.
    ASSERT_TRUE(AppGuiWriteSettingsFiles(out.path()));
    // Exact sizes are checked on their own so a wrong length is reported plainly before the byte
    // comparison. For the status file, 2030 is 12 header bytes, a 90-byte status record and the
    // 1928-byte block.
    EXPECT_EQ(fs::file_size(out / kAppSettingsFileName), 1409u);
    EXPECT_EQ(fs::file_size(out / kAppStatusFileName), 2030u);
    EXPECT_EQ(fs::file_size(out / kAppDemodFileName), 2742u);
    for (const char* name : kFileNames)
        ExpectSameFile(out / name, Golden("default", name));
}

TEST_F(SettingsGoldenTest, ChangedValuesAreWrittenByteExact)
{
    ApplyChangedSettings(appGuiSettings);
    ApplyChangedStatus(guiStatus);   // holds nFileSource 1: the file must say 0
    ApplyChangedBlock(appGuiChannelSettings);
    appGuiChannelSettings.nSize = 77;   // forced to 1928 by the writer
    ApplyChangedDemod(appDemodSettings);
    TempDir out;
    // The changed records must produce the "changed" reference images exactly, including the two
    // values the writer overrides.
    ASSERT_TRUE(AppGuiWriteSettingsFiles(out.path()));
    for (const char* name : kFileNames)
        ExpectSameFile(out / name, Golden("changed", name));
    // The writer changes nSize in the live block itself, not only in the file it writes.
    EXPECT_EQ(+appGuiChannelSettings.nSize, 1928);
}

TEST_F(SettingsGoldenTest, ReferenceFilesLoadIntoTheRecords)
{
    // Each reference set is read into fresh records, and the result is compared bytewise with the
    // records the test expects the loader to produce.
    for (const char* set : {"default", "changed"}) {
        SCOPED_TRACE(set);
        const bool changed = std::string(set) == "changed";
        const fs::path folder = s_golden->path() / set;

        AppGuiSettings s = AppGuiSettingsDefaults();
        ASSERT_EQ(AppGuiLoadSettingsFile(folder, &s), SettingsLoadResult::Loaded);
        AppGuiSettings expS = changed ? ChangedSettings() : AppGuiSettingsDefaults();
        if (!changed) {
            expS.nWindowX = 10;   // a file that is read never keeps a negative position
            expS.nWindowY = 10;
        }
        EXPECT_EQ(RecordBytes(s), RecordBytes(expS));

        GuiStatus st = GuiStatusDefaults();
        // A bias flag is set beforehand to show that loading clears it rather than leaving it
        // untouched.
        st.biasOn[2] = 1;
        AppGuiChannelSettings b = AppGuiChannelSettingsDefaults();
        ASSERT_EQ(AppGuiLoadStatusFile(folder, &st, &b), SettingsLoadResult::Loaded);
        GuiStatus expSt = changed ? ChangedStatus() : GuiStatusDefaults();
        // The expected status follows the loader's rules: all four bias flags off and the file
        // source zero, whatever the reference image holds.
        std::memset(expSt.biasOn, 0, 4);
        expSt.nFileSource = 0;
        EXPECT_EQ(RecordBytes(st), RecordBytes(expSt));
        EXPECT_EQ(RecordBytes(b), RecordBytes(changed ? ChangedBlock() : AppGuiChannelSettingsDefaults()));

        AppDemodSettings d = AppDemodSettingsDefaults();
        if (!changed)
            ApplyChangedDemod(d);   // the default file must bring the defaults back
        ASSERT_EQ(AppGuiLoadDemodFile(folder, &d), SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(d), RecordBytes(changed ? ChangedDemod() : AppDemodSettingsDefaults()));
    }
}

TEST_F(SettingsGoldenTest, ChangedValuesAreAllValid)
{
    // The changed set is a valid configuration: validation keeps all of it.
    AppGuiSettings s = ChangedSettings();
    // Each validator returns 0 here. The status tests show it returns 1 when it had to replace a
    // value, so 0 means nothing was corrected.
    EXPECT_EQ(AppGuiSettingsValidate(&s), 0);
    AppGuiChannelSettings b = ChangedBlock();
    EXPECT_EQ(AppGuiChannelSettingsValidate(&b), 0);
    AppDemodSettings d = ChangedDemod();
    EXPECT_EQ(AppDemodSettingsValidate(&d), 0);
    GuiStatus st = ChangedStatus();
    EXPECT_EQ(GuiStatusValidate(&st), 0);
}

// A pipe at the settings file's name is never waited on: the file counts as
// missing (the built-in settings stay) and the reason is printed.
TEST(SettingsFilesRead, APipeAtTheNameIsNotWaitedOn)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string pipe = (dir.path() / kAppSettingsFileName).string();
    // A FIFO takes the place of the settings file. Opening it for reading in the usual way would
    // block until a writer appears.
    ASSERT_TRUE(test_aids::MakeFifo(pipe));
    AppGuiSettings loaded = AppGuiSettingsDefaults();
    testing::internal::CaptureStderr();
    bool hung = false;
    // The guard runs the load and reports through hung whether the reader got stuck on the pipe.
    const SettingsLoadResult result =
        test_aids::WithFifoGuard(pipe, [&] { return AppGuiLoadSettingsFile(dir.path(), &loaded); }, &hung);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(hung) << "the settings reader waited for a writer";
    // The result is NotFound, not Rejected, so the caller treats the pipe like a missing file and
    // loaded keeps its defaults.
    EXPECT_EQ(result, SettingsLoadResult::NotFound);
    EXPECT_NE(printed.find("Settings not read: " + pipe + ": not a regular file"), std::string::npos) << printed;
}

TEST(SettingsFilesWrite, FilesAreReplacedInTheDocumentedOrder)
{
    TempDir out;
    // Non-blocking, so the single read below returns at once even if no event was queued.
    // IN_MOVED_TO fires when a file is renamed into the watched folder, so each event marks one
    // file being replaced.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, out.path().c_str(), IN_MOVED_TO), 0);
    ASSERT_TRUE(AppGuiWriteSettingsFiles(out.path()));

    std::vector<std::string> order;
    alignas(inotify_event) char buf[4096];
    // One read is assumed to hold all the events. Each record is an inotify_event header followed
    // by ev->len name bytes, which is how i steps from one record to the next.
    const ssize_t len = read(fd, buf, sizeof(buf));
    for (ssize_t i = 0; i < len;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
        if (ev->len > 0)
            order.emplace_back(ev->name);
        i += sizeof(inotify_event) + ev->len;
    }
    close(fd);
    // The expected replacement order is the status file, then the settings file, then the demod
    // file.
    EXPECT_EQ(order, (std::vector<std::string>{"orvane.gst", "orvanesettings.gst", "orvanedemod.gst"}));
    // No temporary file stays behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(out.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3);
}

TEST(SettingsFilesWrite, DirectoryInTheWayIsReportedAndTheOthersAreWritten)
{
    TempDir out;
    // A directory that has content cannot be the target of a rename over a file, so writing the
    // settings file fails at this name.
    fs::create_directory(out / kAppSettingsFileName);
    fs::create_directory(out / kAppSettingsFileName / "keep");
    testing::internal::CaptureStderr();
    // The overall result is false even though the other two files are still written.
    EXPECT_FALSE(AppGuiWriteSettingsFiles(out.path()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("orvanesettings.gst"), std::string::npos) << err;
    // The obstructing directory and its content are left as they were.
    EXPECT_TRUE(fs::is_directory(out / kAppSettingsFileName / "keep"));
    EXPECT_EQ(fs::file_size(out / kAppStatusFileName), kAppStatusFileSize);
    EXPECT_EQ(fs::file_size(out / kAppDemodFileName), kAppDemodFileSize);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(out.path())) {
        (void)e;
        ++entries;
    }
    // The three entries are the two written files and the directory.
    EXPECT_EQ(entries, 3) << "a temporary file was left behind";
}

TEST(SettingsFilesWrite, MissingFolderIsReported)
{
    TempDir out;
    testing::internal::CaptureStderr();
    // Saving into a folder that does not exist fails, names the file in its message, and does not
    // create the folder.
    EXPECT_FALSE(AppGuiSaveDemodFile(out / "no-such-folder", AppDemodSettingsDefaults()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("orvanedemod.gst"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out / "no-such-folder"));
}

TEST(SettingsFilesWrite, FullDiskKeepsTheOldFile)
{
    // A file-size limit below the file's size makes the write fail part-way,
    // as a full disk does.
    TempDir out;
    // A first save at the default values gives the file that the failed save must leave intact.
    ASSERT_TRUE(AppGuiSaveSettingsFile(out.path(), AppGuiSettingsDefaults()));
    const Bytes before = ReadBytes(out / kAppSettingsFileName);
    ASSERT_EQ(before.size(), kAppSettingsFileSize);

    const AppGuiSettings changed = ChangedSettings();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that writing past the limit returns an error instead of ending the
    // test process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // A soft limit of 1000 bytes lies below kAppSettingsFileSize, which the default test shows is
    // 1409, so the write stops part-way.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool ok = AppGuiSaveSettingsFile(out.path(), changed);
    const std::string err = testing::internal::GetCapturedStderr();
    // The limit and the handler are restored before any check, so a failing expectation cannot
    // leave later tests under the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("orvanesettings.gst"), std::string::npos) << err;
    // The old file is unchanged byte for byte, so the failed write never replaced it.
    EXPECT_EQ(ReadBytes(out / kAppSettingsFileName), before);
    // The passwords of the changed record never reach the console.
    EXPECT_EQ(err.find("s3cr3t-qrz"), std::string::npos);
    EXPECT_EQ(err.find("wrth-pass!"), std::string::npos);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(out.path())) {
        (void)e;
        ++entries;
    }
    // Only the settings file remains in the folder.
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST(SettingsFilesWrite, PasswordsAreStoredButNeverPrinted)
{
    TempDir dir;
    AppGuiSettings s = ChangedSettings();
    ASSERT_TRUE(AppGuiSaveSettingsFile(dir.path(), s));
    // Only the owner may read the passwords; the other files keep the usual mode.
    struct stat st {};
    ASSERT_EQ(::stat((dir / kAppSettingsFileName).c_str(), &st), 0);
    // Only the owner's permission bits are set; group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Bytes image = ReadBytes(dir / kAppSettingsFileName);
    // Stored as the file format needs them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 12 + 549), "s3cr3t-qrz");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 12 + 641), "wrth-pass!");

    // Damage several fields next to them: the loader reports, but never
    // echoes a value.
    Put<int32_t>(image, 12 + 605, 60);
    Put<int32_t>(image, 12 + 582, 99);
    std::memset(image.data() + 12 + 517, 'u', 32);   // QRZ user, unterminated
    WriteBytes(dir / kAppSettingsFileName, image);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AppGuiSettings loaded = AppGuiSettingsDefaults();
    // Damaged fields are corrected and the file still counts as Loaded; it is not rejected.
    EXPECT_EQ(AppGuiLoadSettingsFile(dir.path(), &loaded), SettingsLoadResult::Loaded);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // The loader reported something about the damaged fields.
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find("s3cr3t-qrz"), std::string::npos) << out;
    EXPECT_EQ(out.find("wrth-pass!"), std::string::npos) << out;
    // The undamaged password comes through unchanged, while the unterminated user name is replaced
    // by "-".
    EXPECT_STREQ(loaded.szQrzPassword, "s3cr3t-qrz");
    EXPECT_STREQ(loaded.szQrzUser, "-");
}
