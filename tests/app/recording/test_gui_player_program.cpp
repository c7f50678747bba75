// The "Player" window in the running program (file mode): a 300-packet
// recording opened through the panel's "File..." and the open dialog starts
// playing with the markers on the whole range; PLAY/PAUSE pauses, FORWARD
// and BACKWARD move the cursor 50 units, the seek bar dragged to its start
// puts the playback thread at payload offset 0; SAVE exports the A-B
// segment through the save dialog, byte-equal to the independent reader's
// slice, and the transport comes back paused.
#include "app/ShellProgram.h"

#include <algorithm>
#include <cstdlib>

#include "source/kx4_test_util.h"

namespace {

using shell_test::ShellProgram;

constexpr uint32_t kPb = 16384;  // HF 1 alone at rate index 0

TEST_F(ShellProgram, PlayerTransportSeeksAndExport)
{
    kx4test::WriteNumberedRecording(Path("p300.kx4").string(), kx4test::Hf1Status(0), 300, 1714892400);
    // Without a receiver the start-up message comes first.
    const std::string script = "3 click @Warning!/Ok\n"
                               "5 click @\"General Settings/Recording/Playback\"\n"
                               "8 click @\"General Settings/File...\"\n"
                               "12 click @\"Open File/Name\"\n"
                               "14 text \"p300.kx4\"\n"
                               "16 key Enter\n" +
                               DumpLine(24) +
                               "26 click @\"Player/PLAY\"\n" + DumpLine(34) +
                               "36 click @\"Player/FORWARD\"\n" + DumpLine(40) +
                               "42 click @\"Player/FORWARD\"\n" + DumpLine(46) +
                               "48 click @\"Player/BACKWARD\"\n" + DumpLine(56) +
                               "58 drag @\"Player/seek\" 0 0\n" + DumpLine(70) +
                               "72 click @\"Player/SAVE\"\n" + DumpLine(76) +
                               "80 click @\"Save File/Name\"\n"
                               "83 text \"ab\"\n"
                               "85 key Enter\n" + DumpLine(160);
    const auto r = Run({"-f"}, 162, script, false, {{"ORVANE_FRAME_RATE", "30"}});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;

    {
        // The transport row: every button on the line of PLAY, and the
        // 85-pixel strip without scroll bars.
        const json_read::Value d = Dump(24);
        const json_read::Value& play = d["items"]["Player/PLAY"];
        ASSERT_EQ(play.items.size(), 4u);
        for (const char* b : {"Player/BACKWARD", "Player/LOOP", "Player/SAVE", "Player/MARKER A", "Player/MARKER B"}) {
            ASSERT_EQ(d["items"][b].items.size(), 4u) << b;
            EXPECT_EQ(d["items"][b][1].Num(), play[1].Num()) << b;
            EXPECT_EQ(d["items"][b][3].Num(), play[3].Num()) << b;
        }
        bool found = false;
        for (const auto& w : d["windows"].items)
            if (w["name"].Str() == "Player") {
                found = true;
                EXPECT_EQ(w["size"][1].Num(), 85.0);
                EXPECT_FALSE(w["scrollbars"][0].Bool());
                EXPECT_FALSE(w["scrollbars"][1].Bool());
            }
        EXPECT_TRUE(found);
    }
    const json_read::Value started = Dump(24)["player"];
    ASSERT_FALSE(started.IsNull());
    EXPECT_TRUE(started["open"].Bool());
    EXPECT_TRUE(started["playing"].Bool());
    EXPECT_TRUE(started["loop"].Bool());
    EXPECT_EQ(started["markerA"]["index"].Num(), 0);
    EXPECT_EQ(started["markerB"]["index"].Num(), 600);
    EXPECT_EQ(started["step"].Num(), 2);
    EXPECT_TRUE(started["threadActive"].Bool());

    const json_read::Value paused = Dump(34)["player"];
    EXPECT_TRUE(paused["paused"].Bool());
    EXPECT_TRUE(paused["threadPause"].Bool());
    const double at = paused["position"]["index"].Num();
    EXPECT_EQ(Dump(40)["player"]["position"]["index"].Num(), std::min(at + 50, 600.0));
    EXPECT_EQ(Dump(46)["player"]["position"]["index"].Num(), std::min(at + 100, 600.0));
    const json_read::Value back = Dump(56)["player"];
    EXPECT_EQ(back["position"]["index"].Num(), std::min(at + 100, 600.0) - 50);
    // While paused the thread takes a seek within one of its 100 ms rounds.
    EXPECT_EQ(back["threadPosition"].Num(), back["position"]["offset"].Num());

    const json_read::Value start = Dump(70)["player"];
    EXPECT_EQ(start["position"]["index"].Num(), 0);
    EXPECT_EQ(start["position"]["offset"].Num(), 0);
    EXPECT_EQ(start["threadPosition"].Num(), 0) << "the seek to payload offset 0 was carried out";

    // The save dialog open: saving, paused.
    const json_read::Value saving = Dump(76)["player"];
    EXPECT_TRUE(saving["saving"].Bool());
    EXPECT_TRUE(saving["saveDialogOpen"].Bool());
    EXPECT_TRUE(saving["threadPause"].Bool());
    const json_read::Value after = Dump(160)["player"];
    EXPECT_FALSE(after["saving"].Bool());
    EXPECT_TRUE(after["paused"].Bool()) << "paused before SAVE: paused after it";
    EXPECT_FALSE(after["error"].Bool()) << after["errorText"].Str();

    const std::string slice = Path("slice.bin").string();
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_SOURCE_DIR + "/tests/source/kx4_reader.py '" +
                            Path("p300.kx4").string() + "' --slice 0 300 '" + slice + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> expected = kx4test::ReadAll(slice);
    const std::vector<uint8_t> written = kx4test::ReadAll(Path("ab.kx4").string());
    ASSERT_EQ(expected.size(), 300u * kPb);
    ASSERT_EQ(written.size(), 128 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + 128));
}

// The Player window's tooltips against the Show Tooltips setting, hovered
// with the pointer one after the other while a recording plays, in a main
// window of the first-start size and in a small one: the read-outs' tooltips
// (the file's whole path, the formats of the date and the time, the seek
// bar's use, the unit of the total) complete what the strip shows and show
// either way; the transport buttons' help texts show only with the setting
// on.
TEST_F(ShellProgram, PlayerButtonTooltipsFollowShowTooltipsReadoutTooltipsShowAlways)
{
    struct Case {
        const char* item;
        bool button;
    };
    const Case cases[] = {{"Player/file", false},    {"Player/date", false}, {"Player/time", false},
                          {"Player/seek", false},    {"Player/total", false}, {"Player/BACKWARD", true},
                          {"Player/PLAY", true},     {"Player/LOOP", true},  {"Player/MARKER B", true}};
    struct MainSize {
        int width, height;
    };
    kx4test::WriteNumberedRecording(Path("p300.kx4").string(), kx4test::Hf1Status(0), 300, 1714892400);
    for (const MainSize size : {MainSize{1360, 820}, MainSize{1000, 620}})
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", Show Tooltips " +
                         (on ? "on" : "off"));
            AppGuiSettings s = AppGuiSettingsDefaults();
            s.nWindowX = s.nWindowY = 10;  // a valid place: no start-up message
            s.nWindowWidth = size.width;
            s.nWindowHeight = size.height;
            s.bShowTooltips = on;
            ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), s));
            std::string script = "3 click @Warning!/Ok\n"
                                 "5 click @\"General Settings/Recording/Playback\"\n"
                                 "8 click @\"General Settings/File...\"\n"
                                 "12 click @\"Open File/Name\"\n"
                                 "14 text \"p300.kx4\"\n"
                                 "16 key Enter\n"
                                 "20 wait @\"Player/seek\"\n";
            int frame = 24;
            for (const Case& c : cases) {
                script += std::to_string(frame) + " move @\"" + c.item + "\"\n" + DumpLine(frame + 1);
                frame += 4;
            }
            const auto r = Run({"-f"}, frame, script, false, {{"ORVANE_FRAME_RATE", "30"}});
            ASSERT_FALSE(r.timedOut);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
            ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
            frame = 24;
            for (const Case& c : cases) {
                const json_read::Value d = Dump(frame + 1);
                EXPECT_TRUE(d["player"]["open"].Bool()) << c.item;
                // The strip along the main window's bottom, beside the column.
                bool strip = false;
                for (const auto& w : d["windows"].items)
                    if (w["name"].Str() == "Player") {
                        strip = true;
                        EXPECT_EQ(w["size"][0].Num(), size.width - 199.0);
                    }
                EXPECT_TRUE(strip) << c.item;
                // The pointer rests on the item, inside the main window.
                const json_read::Value& rect = d["items"][c.item];
                ASSERT_EQ(rect.items.size(), 4u) << c.item;
                EXPECT_LE(rect[2].Num(), size.width) << c.item;
                EXPECT_LE(rect[3].Num(), size.height) << c.item;
                EXPECT_EQ(d["tooltips"].items.size(), on || !c.button ? 1u : 0u) << c.item;
                frame += 4;
            }
        }
}

}  // namespace
