// The Memories Manager in the running program on the emulated board: Add
// from the form under a German number format stores what was typed; the
// Import button runs the importer unattended (ORVANE_TREVASK_STDIN), shows
// it running and reloads the table with the imported bank when it ends;
// pressing Import while it runs ends only our importer; without any
// database the manager says so and the program ends normally.
#include "channel/ChannelProgramFixture.h"
#include "channel/MemoriesProgramUtil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace channel_test;

constexpr int kKalvexBank = 125;

// A named pipe the test writes the importer's keys into while the program
// runs. The test's end is opened for reading and writing, so opening it
// never waits for the other side, and the importer reads the end of its
// input only once Close has been called.
class KeyPipe {
public:
    explicit KeyPipe(const fs::path& path)
    {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            _error = std::string("mkfifo: ") + std::strerror(errno);
            return;
        }
        _fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (_fd < 0)
            _error = std::string("open: ") + std::strerror(errno);
    }
    ~KeyPipe() { Close(); }
    KeyPipe(const KeyPipe&) = delete;
    KeyPipe& operator=(const KeyPipe&) = delete;

    bool Write(const std::string& keys)
    {
        if (_fd < 0)
            return false;
        return ::write(_fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    void Close()
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }
    const std::string& Error() const { return _error; }

private:
    int _fd = -1;
    std::string _error;
};

class MemoriesManagerProgram : public ChannelProgram {
protected:
    fs::path Db() const { return _dir / "db" / "dborvane.db"; }

    // The default database with an empty imported bank on HF 1's first
    // button, the importer with its code tables and a KALVEX list beside
    // the program.
    void MakeFolder()
    {
        fs::copy_file(_dir / "db" / "default" / ".dborvane.db", Db());
        ASSERT_EQ(Cli(Db(), "INSERT INTO tbl_DescBanchi (idBanco, Desc, Type) VALUES (125, 'KALVEX', 'Import');"), "");
        fs::copy_file(fs::path(ORVANE_RUN_DIR) / "trevask", _dir / "trevask");
        fs::create_directories(_dir / "ImportFiles");
        fs::copy_file(fs::path(ORVANE_RUN_DIR) / "ImportFiles" / "trevask.db", _dir / "ImportFiles" / "trevask.db");
        for (const char* t : {"EiBi", "KALVEX", "HFCC", "ILG", "TALWYN", "SWSKEDS"})
            fs::create_directories(_dir / "ImportFiles" / t);
        const std::string out = Python(std::string("'") + ORVANE_SOURCE_DIR + "/tests/trevask/make_fixtures.py' '" +
                                       _dir.string() + "'");
        (void)out;
        ASSERT_TRUE(fs::exists(_dir / "ImportFiles" / "KALVEX" / "memories.xml"));
        for (int i = 0; i < 6; ++i)
            _block.bankId[0][i] = i == 0 ? kKalvexBank : i + 1;
        _block.memFilterMode[0] = 0;
        // KALVEX list, default bank name, ENTER to start, then close.
        std::ofstream(Path("keys.txt")) << "e\n\n\nc";
        WriteFiles();
    }
    // The importer reads its keys from `keys` (keys.txt unless told).
    std::map<std::string, std::string> Env(int holdMs, const std::string& keys = "keys.txt")
    {
        std::map<std::string, std::string> env = {{"ORVANE_TREVASK_STDIN", Path(keys).string()},
                                                  {"ORVANE_FRAME_RATE", "60"}};
        if (holdMs > 0)
            env["TREVASK_HOLD_BEFORE_COMMIT_MS"] = std::to_string(holdMs);
        return env;
    }
    std::string BankRows(int bank)
    {
        return Cli(Db(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = " + std::to_string(bank) + ";");
    }
};

TEST_F(MemoriesManagerProgram, ImportRoundTripReloadsTheTable)
{
    MakeFolder();
    ASSERT_EQ(BankRows(kKalvexBank), "0");
    // The importer's keys come through a named pipe that the test holds
    // open. The first keys choose the KALVEX list and the default bank name
    // and leave the importer waiting for the ENTER that starts the import;
    // that ENTER and the close key are only written once the running state
    // has been dumped. However slowly the frames come, the import cannot
    // have run, let alone ended, when that dump is taken.
    KeyPipe keys(Path("keys.pipe"));
    ASSERT_TRUE(keys.Write("e\n\n")) << keys.Error();
    std::atomic<bool> runEnded{false};
    std::atomic<bool> handedOver{false};
    std::thread feeder([&] {
        while (!runEnded && !fs::exists(Path("running.json")))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!runEnded)
            handedOver = keys.Write("\nc");
        keys.Close();
    });
    const gui_test::RunResult r =
        Run(F(400),
            FS(40) + " click @\"HF 1/Mem\"\n" + FS(60) + " click @\"Memories Manager - HF 1/Import\"\n" + FS(70) +
                " dump " + Path("running.json").string() + "\n" + FS(390) + " dump " + Path("late.json").string() +
                "\n",
            Env(0, "keys.pipe"));
    runEnded = true;
    feeder.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(handedOver) << "the keys that start the import were not written";
    const json_read::Value runningDump = Dump("running.json");
    const auto& running = Memories(runningDump, "HF 1");
    EXPECT_TRUE(running["managerOpen"].Bool());
    EXPECT_TRUE(running["importerRunning"].Bool());
    EXPECT_EQ(running["rowsShown"].Num(), 0.0);

    const std::string out = gui_test::ReadText(Path("keys.pipe.out"));
    EXPECT_NE(out.find("File rows inserted"), std::string::npos) << out;
    const std::string imported = BankRows(kKalvexBank);
    ASSERT_NE(imported, "0");
    const json_read::Value lateDump = Dump("late.json");
    const auto& late = Memories(lateDump, "HF 1");
    EXPECT_FALSE(late["importerRunning"].Bool());
    EXPECT_EQ(late["currentBank"].Num(), kKalvexBank);
    // The table lists the imported bank as the database holds it (HF band,
    // duplicates once).
    const std::string listed = Cli(Db(), "SELECT COUNT(*) FROM (SELECT MIN(ID) FROM tbl_Memorie WHERE idBanco = 125 "
                                         "AND Enabled = 'true' AND FreqHz <= 70000000 GROUP BY FreqHz, Name, idModo, "
                                         "latitude, longitude, TimeUTC, Days, ITU, LANG, TARGET, StartDate, StopDate);");
    EXPECT_EQ(late["rowsShown"].Num(), std::stod(listed));
    EXPECT_GT(late["rowsShown"].Num(), 0.0);
    EXPECT_EQ(late["errors"].Num(), 0.0);
    EXPECT_EQ(late["managerWarnings"].Num(), 0.0);
}

TEST_F(MemoriesManagerProgram, ImportWhileRunningEndsOnlyOurImporter)
{
    MakeFolder();
    // An importer the user started by hand in the same folder, waiting for
    // a key.
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (chdir(_dir.c_str()) != 0)
            _exit(126);
        dup2(keys[0], 0);
        close(keys[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl("./trevask", "trevask", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);

    // Ours would hold its import for a minute; the second press ends it.
    // Each click waits for its button to be drawn, and the script for the
    // importer to run and to have ended; every step must have acted.
    const std::string import = "@\"Memories Manager - HF 1/Import\"";
    const std::string running = "wait state \"memories[name=HF 1].importerRunning\" ";
    const gui_test::RunResult r = Run(12,
                                      "1 wait @\"HF 1/Mem\"\n"
                                      "1 click @\"HF 1/Mem\"\n"
                                      "3 wait " + import + "\n"
                                      "3 click " + import + "\n"
                                      "5 " + running + "true\n"
                                      "5 dump " + Path("running.json").string() + "\n"
                                      "6 wait " + import + "\n"
                                      "6 click " + import + "\n"
                                      "8 " + running + "false\n"
                                      "8 dump " + Path("late.json").string() + "\n",
                                      Env(60000));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(gui_test::SkippedSteps(Dump()), "");
    const json_read::Value runningDump = Dump("running.json");
    EXPECT_TRUE(Memories(runningDump, "HF 1")["importerRunning"].Bool());
    const json_read::Value lateDump = Dump("late.json");
    const auto& late = Memories(lateDump, "HF 1");
    EXPECT_FALSE(late["importerRunning"].Bool());
    EXPECT_EQ(BankRows(kKalvexBank), "0") << "the ended import did not commit";
    EXPECT_EQ(gui_test::ReadText(Path("keys.txt.out")).find("File rows inserted"), std::string::npos);
    EXPECT_EQ(Cli(Db(), "PRAGMA integrity_check;"), "ok");

    int st = 0;
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0) << "the other importer was ended";
    close(keys[1]);
    waitpid(other, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
}

TEST_F(MemoriesManagerProgram, AddUnderAGermanNumberFormat)
{
    MakeFolder();
    if (std::system("locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'") != 0)
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const std::string m = "\"Memories Manager - HF 1/";
    // One step every 8 frames (2 in a sanitizer build): a click presses and
    // releases on two frames, typing goes to the field it activated. Each
    // worker result empties the form, so the second memory starts afresh.
    const std::vector<std::pair<int, std::string>> steps = {
        {40, "click @\"HF 1/Mem\""},
        {64, "click @" + m + "Frequency\""},
        {72, "text 9.420,5"},
        {80, "click @" + m + "Name\""},
        {88, "text \"C\xC3\xB4te d'Ivoire\""},
        {96, "click @" + m + "LatDeg\""},
        {104, "text 95"},
        {112, "click @" + m + "LatMin\""},
        {120, "text 10"},
        {128, "click @" + m + "LonDeg\""},
        {136, "text 10"},
        {144, "click @" + m + "Add\""},
        {200, "click @" + m + "Frequency\""},
        {208, "text 2.050,2"},
        {216, "click @" + m + "Name\""},
        {224, "text \"x' WHERE 0; DELETE FROM tbl_Memorie; --\""},
        {232, "click @" + m + "Add\""},
        {300, "dump " + Path("late.json").string()},
    };
    std::string script;
    for (const auto& [frame, line] : steps)
        script += FS(frame) + " " + line + "\n";
    const gui_test::RunResult r =
        Run(F(310), script,
            {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"ORVANE_FRAME_RATE", "60"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The mode written is the window's ("-" is not chosen: the form follows
    // the window's demodulation).
    const json_read::Value d = Dump("late.json");
    const std::string mode = std::to_string(static_cast<int>(Window(d, "HF 1")["mode"].Num()));
    EXPECT_EQ(Cli(Db(), "SELECT FreqHz || '|' || hex(Name) || '|' || printf('%.6f|%.6f', latitude, longitude) || '|' "
                        "|| idModo FROM tbl_Memorie WHERE idBanco = 125 ORDER BY ID;"),
              "9420500|" + Cli(Db(), "SELECT hex('C\xC3\xB4te d''Ivoire');") + "|90.000000|10.000000|" + mode + "\n" +
                  "2050200|" + Cli(Db(), "SELECT hex('x'' WHERE 0; DELETE FROM tbl_Memorie; --');") +
                  "|-361.000000|-361.000000|" + mode);
    // Nothing else changed: the default banks keep their names and rows.
    EXPECT_EQ(Cli(Db(), "SELECT COUNT(*) FROM tbl_Memorie;"), "2");
    EXPECT_EQ(Cli(Db(), "SELECT group_concat(Desc, ',') FROM (SELECT Desc FROM tbl_DescBanchi ORDER BY idBanco);"),
              "HF,VHF,Broadcast,Utility,Amateur,DAB,KALVEX");
    const auto& late = Memories(d, "HF 1");
    EXPECT_EQ(late["errors"].Num(), 0.0);
    EXPECT_EQ(late["rowsShown"].Num(), 2.0);
}

TEST_F(MemoriesManagerProgram, ManagerSaysWhenThereIsNoDatabase)
{
    fs::remove(_dir / "db" / "default" / ".dborvane.db");
    WriteFiles();
    // The start-up message about the database first.
    const gui_test::RunResult r =
        Run(F(120), FS(20) + " click @\"Warning!/Ok\"\n" + FS(40) + " click @\"HF 1/Mem\"\n" + FS(100) + " dump " +
                        Path("late.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value hfDump = Dump("late.json");
    const auto& hf = Memories(hfDump, "HF 1");
    EXPECT_TRUE(hf["managerOpen"].Bool());
    EXPECT_TRUE(hf["dbUnavailableShown"].Bool());
}

}  // namespace
