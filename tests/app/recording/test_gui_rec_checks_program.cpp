// Manual recordings in the running program on the emulated board (tagged
// sample stream, HF 1 at 250 kS/s: 16384-byte packets every 8.192 ms),
// driven by scripts and checked with independent readers:
// - "Start Rec" under an automatic name: the file's name, its time stamp
//   against the header, the packets from the program's start to its stop;
// - the save dialog's existing-file question, "No" leaving the file as it
//   was, also for a name typed with a sub-folder; a typed absolute path
//   recorded as it is; an over-long typed name refused with the error popup;
// - the low-disk limit on a small tmpfs: the stop at the program's first
//   free-space measure past it, then "Start Rec" refused with the free
//   space that df reports;
// - the maximum recording time of 1 minute (a 65 s run: optimised build
//   only, not under a sanitizer);
// - packets the board drops (its fault switch drops runs of them): said
//   once on the console, counted on the panel, and exactly the board's
//   drops missing from the file.
// Every recording is checked to hold each packet the board handed over
// while it was written: on a busy machine the board drops packets while
// the program stands still, and those alone may be missing.
#include "app/RecProgramUtil.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>


namespace {

using namespace rec_program;

TEST_F(RecChecks, AutomaticNameRateAndNoGap)
{
    Prepare(Automatic("my rec"));
    // About five seconds at 20 frames/s.
    const std::string script = "5 click @\"General Settings/Start Rec\"\n" + DumpLine(12) + DumpLine(60) +
                               "105 click @\"General Settings/Stop Rec\"\n" + DumpLine(110);
    const std::time_t before = std::time(nullptr);
    const auto r = Run({}, 112, script, true, Env(20), 180);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;

    const json_read::Value d12 = Dump(12)["recPanel"], d60 = Dump(60)["recPanel"], d110 = Dump(110)["recPanel"];
    EXPECT_TRUE(d12["recording"].Bool());
    EXPECT_EQ(d12["recordingText"].Str().rfind("Recording... ", 0), 0u) << d12["recordingText"].Str();
    EXPECT_EQ(d12["recordingText"].Str().substr(d12["recordingText"].Str().size() - 2), "MB");
    EXPECT_TRUE(std::regex_match(d60["elapsedText"].Str(), std::regex(R"(Elapsed: \d\d:\d\d)")))
        << d60["elapsedText"].Str();
    EXPECT_FALSE(d110["recording"].Bool());
    const double seconds = d110["lastRecordingMs"].Num() / 1000.0;
    EXPECT_GT(seconds, 4.0);

    const std::vector<fs::path> files = Recordings(Path("Recordings"));
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, std::regex(R"((\d{4})_(\d\d)_(\d\d)-(\d\d)_(\d\d)_(\d\d)-UTC-my rec\.kx4)")))
        << name;
    EXPECT_EQ(d12["path"].Str(), "Recordings/" + name);
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    const std::time_t stamp = ::timegm(&t);
    EXPECT_GE(stamp, before);
    const json_read::Value header = Reader(files[0]);
    EXPECT_LE(std::fabs(static_cast<double>(stamp) - header["start_time"].Num()), 1.0);
    EXPECT_EQ(header["packet_bytes"].Num(), kPacketBytes);
    const double packets = header["packets"].Num();
    EXPECT_EQ(header["payload_bytes"].Num(), packets * kPacketBytes) << "whole packets";
    const json_read::Value tags = TagCheck(files[0]);
    EXPECT_EQ(tags["samples"].Num(), packets * 2048);
    // Its length is the program's record of the start and the stop in the
    // board's packets: from the one after the last handed over before the
    // file was attached to the last one handed over before it was detached,
    // every one the board did not drop in between. (The panel's clock says
    // how long it ran for the user; on a busy machine the packets of that
    // time reach the program up to the transfer queue's half second late.)
    ExpectEveryDeliveredPacket(files[0], Dump(110));
    EXPECT_EQ(Dump(110)["recPanel"]["lossText"].IsNull(), tags["missing"].Num() == 0)
        << "a whole recording says nothing";
}

TEST_F(RecChecks, DroppedPacketsAreSaidOnceAndCountedAsTheBoardDroppedThem)
{
    // After every 150 packets it sends, the board drops 4, as when the
    // program has no transfer queued. The script waits for the panel's line,
    // then records three seconds more (two more runs of drops at the
    // board's pace), and stops.
    Prepare(Automatic("drops"));
    const std::string script = "5 click @\"General Settings/Start Rec\"\n"
                               "6 wait @\"General Settings/Packets lost\"\n" + DumpLine(8) +
                               "9 wait 3\n" + DumpLine(10) +
                               "12 click @\"General Settings/Stop Rec\"\n" + DumpLine(16);
    std::map<std::string, std::string> env = Env(20);
    env["ORVANE_USB_EMU_FAIL"] = "drop:150:4";
    const auto r = Run({}, 18, script, true, env, 180);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not understood"), std::string::npos) << r.err;

    const json_read::Value d8 = Dump(8), d10 = Dump(10), d16 = Dump(16);
    EXPECT_TRUE(d8["recPanel"]["recording"].Bool());
    EXPECT_EQ(d8["recPanel"]["lossText"].Str().rfind("Packets lost: ", 0), 0u) << d8["recPanel"]["lossText"].Str();
    EXPECT_TRUE(d10["recPanel"]["recording"].Bool());
    EXPECT_FALSE(d16["recPanel"]["recording"].Bool());

    const std::vector<fs::path> files = Recordings(Path("Recordings"));
    ASSERT_EQ(files.size(), 1u);
    const json_read::Value tags = TagCheck(files[0]);
    const double missing = tags["missing"].Num();
    EXPECT_GE(tags["missing_runs"].items.size(), 2u) << "drops at more than one place in the file";
    EXPECT_GE(missing, 8.0);
    // Exactly the board's drops, and the program's count of them.
    ExpectEveryDeliveredPacket(files[0], d16);
    char last[64];
    std::snprintf(last, sizeof last, "Last recording: %.0f packets lost", missing);
    EXPECT_EQ(d16["recPanel"]["lossText"].Str(), last);
    // One console line for the whole recording, however many jumps.
    std::size_t lines = 0;
    for (std::size_t at = r.out.find("packets lost before packet"); at != std::string::npos;
         at = r.out.find("packets lost before packet", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.out;
    EXPECT_NE(r.out.find("CDataSourceOrvane::_RecAppendPacket "), std::string::npos);
    // And one line at its end with the whole recording's count, the
    // panel's.
    char total[96];
    std::snprintf(total, sizeof total, "the recording ended with %.0f packets lost in all\n", missing);
    const std::size_t end = r.out.find(total);
    EXPECT_NE(end, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("the recording ended with", end + 1), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("packets lost before packet"), end) << "the total before the first gap";
    // The stream lost as many in all as the board dropped while it ran.
    EXPECT_GE(d16["receiver"]["packetsLost"].Num(), missing);
}

TEST_F(RecChecks, ExistingFileQuestionAndNo)
{
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.bPanelRecPlayOpen = true;
    s.bRecChooseFile = true;
    Prepare(s);
    std::vector<uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    settings_test::WriteBytes(Path("rec1.kx4"), bytes);
    const uint32_t crc = Crc(bytes);

    const std::string script = "5 click @\"General Settings/Start Rec\"\n"
                               "10 click @\"Save File/Name\"\n"
                               "13 text rec1\n"
                               "15 key Enter\n" + DumpLine(20) +
                               "22 click @\"Warning, existing file!/No\"\n" + DumpLine(26) +
                               "28 click @\"Save File/Cancel\"\n" + DumpLine(32);
    const auto r = Run({}, 34, script, true, Env(30));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;
    auto hasWindow = [](const json_read::Value& d, const std::string& name) {
        const json_read::Value& w = d["windows"];
        for (std::size_t i = 0; i < w.items.size(); ++i)
            if (w[i]["name"].Str() == name)
                return true;
        return false;
    };
    EXPECT_TRUE(hasWindow(Dump(20), "Warning, existing file!"));
    EXPECT_FALSE(hasWindow(Dump(26), "Warning, existing file!"));
    EXPECT_TRUE(hasWindow(Dump(26), "Save File")) << "the dialog stays open";
    EXPECT_FALSE(Dump(32)["recPanel"]["recording"].Bool());
    EXPECT_EQ(Crc(settings_test::ReadBytes(Path("rec1.kx4"))), crc);
    EXPECT_EQ(Recordings(_dir.path()).size(), 1u);
}

TEST_F(RecChecks, TypedSubFolderAbsolutePathAndOverLongName)
{
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.bPanelRecPlayOpen = true;
    s.bRecChooseFile = true;
    s.nLowDiskLimitGB = 0;
    Prepare(s);
    fs::create_directories(Path("fx"));
    std::vector<uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 1);
    settings_test::WriteBytes(Path("fx/rec1.kx4"), bytes);
    const uint32_t crc = Crc(bytes);
    const std::string absolute = Path("fx").string() + "/abs";

    const std::string script = "5 click @\"General Settings/Start Rec\"\n"
                               "10 click @\"Save File/Name\"\n"
                               "13 text fx/rec1\n"
                               "15 key Enter\n" + DumpLine(20) +
                               "22 click @\"Warning, existing file!/No\"\n"
                               "26 click @\"Save File/Name\"\n"
                               "29 text \"" + absolute + "\"\n"
                               "31 key Enter\n" + DumpLine(36) +
                               "40 click @\"General Settings/Stop Rec\"\n" + DumpLine(46) +
                               "50 click @\"General Settings/Start Rec\"\n"
                               "55 click @\"Save File/Name\"\n"
                               "58 text " + std::string(300, 'n') + "\n"
                               "60 key Enter\n" + DumpLine(65) +
                               "67 click @Error!/Ok\n"
                               "72 click @\"Save File/Cancel\"\n" + DumpLine(76);
    const auto r = Run({}, 78, script, true, Env(30));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    auto hasWindow = [](const json_read::Value& d, const std::string& name) {
        const json_read::Value& w = d["windows"];
        for (std::size_t i = 0; i < w.items.size(); ++i)
            if (w[i]["name"].Str() == name)
                return true;
        return false;
    };
    // "fx/rec1" names a file below the folder shown: asked, and "No" keeps it.
    EXPECT_TRUE(hasWindow(Dump(20), "Warning, existing file!"));
    EXPECT_FALSE(Dump(20)["recPanel"]["recording"].Bool());
    EXPECT_EQ(Crc(settings_test::ReadBytes(Path("fx/rec1.kx4"))), crc);
    // The absolute path is recorded where it points.
    const json_read::Value rec = Dump(36)["recPanel"];
    EXPECT_TRUE(rec["recording"].Bool());
    EXPECT_EQ(rec["path"].Str(), absolute + ".kx4");
    EXPECT_FALSE(Dump(46)["recPanel"]["recording"].Bool());
    ASSERT_TRUE(fs::exists(absolute + ".kx4"));
    EXPECT_GT(fs::file_size(absolute + ".kx4"), 0u);
    // 300 typed characters: the error popup, no recording, nothing cut.
    const json_read::Value refused = Dump(65);
    EXPECT_TRUE(hasWindow(refused, "Error!"));
    EXPECT_FALSE(refused["recPanel"]["recording"].Bool());
    EXPECT_FALSE(Dump(76)["recPanel"]["recording"].Bool());
    EXPECT_FALSE(hasWindow(Dump(76), "Save File"));
    EXPECT_EQ(Recordings(_dir.path()).size(), 0u);
    EXPECT_EQ(Recordings(Path("fx")).size(), 2u);
}

// A tmpfs of its own for the recordings folder (root only; skipped when the
// mount is not permitted).
class TmpfsFolder {
public:
    TmpfsFolder(const fs::path& where, uint64_t bytes) : _path(where)
    {
        fs::create_directories(where);
        const std::string opts = "size=" + std::to_string(bytes);
        _mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~TmpfsFolder()
    {
        if (_mounted)
            ::umount2(_path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return _mounted; }
    uint64_t FreeBytes() const
    {
        struct statvfs v {};
        if (::statvfs(_path.c_str(), &v) != 0)
            return 0;
        return static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
    }

private:
    fs::path _path;
    bool _mounted = false;
};

TEST_F(RecChecks, LowDiskStopsWithinASecondAndRefusesTheNextStart)
{
    // Limit 10 GB (the setting takes multiples of 10): the free space,
    // measured in GB with one decimal, falls below it once under 9.95 GiB.
    // The tmpfs leaves 8 MiB above that (a tmpfs takes memory only for what
    // is written into it).
    const double gib = 1073741824.0;
    const uint64_t size = static_cast<uint64_t>(9.95 * gib) + (8u << 20);
    TmpfsFolder tmp(Path("small"), size);
    if (!tmp.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const uint64_t free0 = tmp.FreeBytes();
    AppGuiSettings s = Automatic("low");
    s.nLowDiskLimitGB = 10;
    std::snprintf(s.szRecordingsFolder, sizeof s.szRecordingsFolder, "%s/", Path("small").c_str());
    Prepare(s);

    const std::string script = "5 click @\"General Settings/Start Rec\"\n" + DumpLine(12) + DumpLine(200) +
                               "202 click @Warning!/Ok\n"
                               "206 click @\"General Settings/Start Rec\"\n" + DumpLine(212);
    const auto r = Run({}, 214, script, true, Env(20), 180);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;
    EXPECT_TRUE(Dump(12)["recPanel"]["recording"].Bool());
    const json_read::Value stopped = Dump(200)["recPanel"];
    EXPECT_FALSE(stopped["recording"].Bool());
    EXPECT_TRUE(stopped["warning"].Bool());
    EXPECT_EQ(stopped["warningText"].Str(),
              "Low Disk Space Limit reached! The recording was automatically stopped.\n\n");

    const std::vector<fs::path> files = Recordings(Path("small"));
    ASSERT_EQ(files.size(), 1u);
    // The free space falls in whole blocks of the file system, so the file's
    // bytes may fall short of the crossing by part of one: what it occupies
    // is what took the free space below the limit.
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    const double occupied = static_cast<double>(st.st_blocks) * 512.0;
    const double crossing = static_cast<double>(free0) - 9.95 * gib;
    EXPECT_GE(occupied, crossing) << "stopped before the limit (" << fs::file_size(files[0]) << " bytes)";
    EXPECT_LT(static_cast<double>(tmp.FreeBytes()), 9.95 * gib) << "the free space is still above the limit";
    // Stopped at the first free-space measure below the limit: the measure
    // before it still found enough, and the stopping one ran in the first
    // frame after the measuring period. So the overshoot is what the program
    // wrote between two of its measures, however slow the machine made the
    // frames or the disk.
    const json_read::Value low = stopped["lowDiskStop"];
    ASSERT_FALSE(low.IsNull());
    EXPECT_LT(low["freeGB"].Num(), 10.0);
    ASSERT_GE(low["beforeTickMs"].Num(), 0.0) << "a measure before the stopping one";
    EXPECT_GE(low["beforeFreeGB"].Num(), 10.0) << "the measure before already found the space below the limit";
    EXPECT_GE(low["tickMs"].Num() - low["beforeTickMs"].Num(), low["periodMs"].Num());
    EXPECT_LT(low["frameBeforeTickMs"].Num() - low["beforeTickMs"].Num(), low["periodMs"].Num())
        << "the frame before had a measure due already";
    // And the file holds every packet the board handed over until the stop.
    ExpectEveryDeliveredPacket(files[0], Dump(200));

    // The next start is refused with the free space df reports.
    const json_read::Value refused = Dump(212)["recPanel"];
    EXPECT_FALSE(refused["recording"].Bool());
    EXPECT_TRUE(refused["error"].Bool());
    const std::string text = refused["errorText"].Str();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(^Insufficient space on disk (.*) to start recording\.
Free space \(([0-9.]+)GB\) below low disk space limit \(10\.0GB\)\.

$)")))
        << text;
    EXPECT_EQ(m[1].str(), Path("small").string() + "/");
    const std::vector<std::string> dfLines =
        test_aids::RunCommand({"df", "-B1", "--output=avail", Path("small").string()}).Lines();
    const std::string df = dfLines.empty() ? std::string() : dfLines.back();
    const double dfGb = std::strtod(df.c_str(), nullptr) / gib;
    EXPECT_NEAR(std::stod(m[2].str()), dfGb, 0.1) << df;
    EXPECT_EQ(Recordings(Path("small")).size(), 1u);
}

TEST_F(RecChecks, MaximumTimeOfOneMinute)
{
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a 65 s run: optimised builds only";
#endif
    AppGuiSettings s = Automatic("max");
    s.nMaxRecordingMinutes = 1;
    Prepare(s);
    // 25 frames/s: the stop comes in the first frame after 60.3 s.
    const int frames = 25 * 65;
    const std::string script = "5 click @\"General Settings/Start Rec\"\n" + DumpLine(12) +
                               DumpLine(frames - 5);
    const auto r = Run({}, frames, script, true, Env(25), 300);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Dump(12)["recPanel"]["recording"].Bool());
    const json_read::Value end = Dump(frames - 5)["recPanel"];
    EXPECT_FALSE(end["recording"].Bool());
    EXPECT_TRUE(end["warning"].Bool());
    EXPECT_EQ(end["warningText"].Str(), "Max Recording Time reached! The recording was automatically stopped.\n\n");
    const std::vector<fs::path> files = Recordings(Path("Recordings"));
    ASSERT_EQ(files.size(), 1u);
    // The stop came in the first frame past 60.3 s, however late that frame
    // was on a busy machine: the frame before still saw the recording
    // within the limit.
    const double ran = end["lastRecordingMs"].Num(), seen = end["lastRecordingSeenMs"].Num();
    EXPECT_GT(ran, 60300.0);
    EXPECT_LE(seen, 60300.0);
    EXPECT_GT(seen, 55000.0) << "the panel followed the recording";
    // The file holds the recording: every packet the board handed over
    // from the start to that stop, by the program's record of both in the
    // board's packet numbers. Packets the board dropped while the program
    // stood still on a busy machine are exactly what it lacks.
    const json_read::Value header = Reader(files[0]);
    EXPECT_EQ(header["payload_bytes"].Num(), header["packets"].Num() * kPacketBytes) << "whole packets";
    ExpectEveryDeliveredPacket(files[0], Dump(frames - 5));
}

}  // namespace
