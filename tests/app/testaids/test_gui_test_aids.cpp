// The shared test aids: the JSON writer and state dump, scripted input, and
// the program run with ORVANE_STATE_JSON, ORVANE_SCRIPT and the emulated
// board's ORVANE_USB_EMU_TRACE.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "app/RunFolderTest.h"
#include "ui/ImGuiHeadless.h"
#include "app/settings_test_util.h"

#include "base/AppJsonWriter.h"
#include "app/testaids/AppScript.h"
#include "app/testaids/AppStateDump.h"

namespace {

namespace fs = std::filesystem;
using settings_test::TempDir;

// ---------------------------------------------------------------- JSON writer

TEST(AppJsonWriter, WritesNestedDocumentThatParsesBack)
{
    // The writer is fed every kind of value the test reads back below. That includes a NaN, a text
    // with quote, backslash and control characters, and a field with no terminator, so a single
    // parse checks escaping, NaN handling and the length-limited Text path together.
    AppJsonWriter j;
    j.BeginObject();
    j.Int("i", -42);
    j.Uint("u", 4000000000u);
    j.Double("d", 1.0000025);
    // NaN has no JSON form; the read-back expects this member to parse as null, not as a number.
    j.Double("nan", std::nan(""));
    j.Bool("t", true);
    j.Null("n");
    j.String("s", "quote \" backslash \\ newline \n tab \t bell \a");
    const char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // no terminator
    // Text is given the length explicitly, so it reads exactly the six bytes of the array and
    // nothing past them; the read-back expects "abcdef".
    j.Text("field", field, sizeof field);
    j.BeginArray("a");
    // Inside an array the name is nullptr. This array ends up with three items (the 1, the empty
    // object and the empty array), which is the count checked after parsing.
    j.Int(nullptr, 1);
    j.BeginObject();
    j.EndObject();
    j.BeginArray();
    j.EndArray();
    j.EndArray();
    const float r[4] = {1.5f, 2, 3, 4};
    j.Floats("rect", r, 4);
    // Raw puts already-formed JSON text in as the value, so "raw" reads back as an object whose x
    // is 1, not as a string holding braces.
    j.Raw("raw", "{\n  \"x\": 1\n}\n");
    j.EndObject();

    json_read::Value v;
    // The written text is streamed on failure so a document that does not parse shows up in the
    // test log.
    ASSERT_TRUE(json_read::Parse(j.Str(), &v)) << j.Str();
    EXPECT_EQ(v["i"].Num(), -42);
    EXPECT_EQ(v["u"].Num(), 4000000000.0);
    // Exact equality on 1.0000025 requires the writer to print enough digits for the double to
    // come back bit for bit.
    EXPECT_EQ(v["d"].Num(), 1.0000025);
    EXPECT_TRUE(v["nan"].IsNull());
    EXPECT_TRUE(v["t"].Bool());
    EXPECT_TRUE(v.Has("n"));
    EXPECT_EQ(v["s"].Str(), "quote \" backslash \\ newline \n tab \t bell \a");
    EXPECT_EQ(v["field"].Str(), "abcdef");
    EXPECT_EQ(v["a"].items.size(), 3u);
    EXPECT_EQ(v["rect"][0].Num(), 1.5);
    EXPECT_EQ(v["raw"]["x"].Num(), 1);
}

TEST(AppJsonWriter, InvalidUtf8BecomesReplacementCharacter)
{
    // Table: input bytes, expected text after parsing.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\xC3\xA9", "\xC3\xA9"},                       // e acute, valid
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},               // euro sign, valid
        {"a\xFFz", "a\xEF\xBF\xBDz"},                   // invalid byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // cut sequence
    };
    for (const auto& c : cases) {
        // Quote yields a complete JSON string literal, which is why it parses into a string value.
        // The comparison is on the parsed text, so the escaped form Quote chooses does not matter,
        // only what it decodes to.
        const std::string q = AppJsonWriter::Quote(c.in.data(), c.in.size());
        json_read::Value v;
        ASSERT_TRUE(json_read::Parse(q, &v)) << q;
        EXPECT_EQ(v.Str(), c.out);
    }
}

TEST(JsonRead, SelectFollowsMembersIndexesAndMatchingItems)
{
    // The document mixes arrays of objects, a null member, nested arrays and a member whose name
    // contains a point, to exercise every kind of path step Select accepts.
    json_read::Value doc;
    ASSERT_TRUE(json_read::Parse(R"({"memories": [{"name": "HF 1", "busy": false},
                                                  {"name": "HF 2", "busy": true, "id": 7, "on": true}],
                                     "a.b": 1, "n": null, "x": {"y": [10, 20]}})",
                                 &doc));
    // Table: path, expected value as JSON (empty: no value there).
    const struct {
        const char* path;
        const char* value;
    } cases[] = {
        {"memories[name=HF 2].busy", "true"},
        {"memories[name=HF 1].busy", "false"},
        {"memories[id=7].name", "\"HF 2\""},
        {"memories[on=true].name", "\"HF 2\""},
        {"memories[1].name", "\"HF 2\""},
        {"x.y[1]", "20"},
        {"x.y", "[10, 20]"},
        {"n", "null"},              // a null found is a value
        {"memories[name=HF 3].busy", ""},
        {"memories[2]", ""},
        {"memories[-1]", ""},
        {"memories[]", ""},
        {"memories[name=HF 1", ""},  // unclosed
        {"x.y.z", ""},
        {"x[0]", ""},              // not an array
        {"missing", ""},
        {"x..y", ""},
        {"x.", ""},
        {"", ""},
        {"a.b", ""},               // a name holding a point is not reached
    };
    // An empty expected value means Select must return nullptr. Otherwise the expected JSON is
    // parsed and compared with Equal, so "[10, 20]" matches whatever spacing the found value had.
    for (const auto& c : cases) {
        const json_read::Value* v = doc.Select(c.path);
        if (*c.value == '\0') {
            EXPECT_EQ(v, nullptr) << c.path;
            continue;
        }
        json_read::Value want;
        ASSERT_TRUE(json_read::Parse(c.value, &want));
        ASSERT_NE(v, nullptr) << c.path;
        EXPECT_TRUE(json_read::Equal(*v, want)) << c.path;
    }
    // Equal compares structure: members may come in any order, but a number and a text holding the
    // same digits differ.
    json_read::Value a, b;
    ASSERT_TRUE(json_read::Parse(R"({"p": 1, "q": [true, "s"]})", &a));
    ASSERT_TRUE(json_read::Parse(R"({"q": [true, "s"], "p": 1})", &b));
    EXPECT_TRUE(json_read::Equal(a, b)) << "members in any order";
    ASSERT_TRUE(json_read::Parse(R"({"q": [true, "s"], "p": "1"})", &b));
    EXPECT_FALSE(json_read::Equal(a, b)) << "a text is no number";
}

// ----------------------------------------------------------------- state dump

TEST(AppStateDump, SectionsInOrderReplacedAndReservedNamesRefused)
{
    // "windows" is refused because the dump writes its own member of that name, read later as
    // last["windows"]; an empty name is refused too.
    EXPECT_FALSE(AppStateAddSection("windows", [](AppJsonWriter& j) { j.Int(nullptr, 1); }));
    EXPECT_FALSE(AppStateAddSection("", [](AppJsonWriter& j) { j.Int(nullptr, 1); }));
    ASSERT_TRUE(AppStateAddSection("testB", [](AppJsonWriter& j) { j.Int(nullptr, 1); }));
    ASSERT_TRUE(AppStateAddSection("testA", [](AppJsonWriter& j) {
        j.BeginObject();
        j.String("name", "first");
        j.EndObject();
    }));
    // Adding testB a second time replaces its writer but keeps its first position, so testB still
    // precedes testA and now writes 2.
    ASSERT_TRUE(AppStateAddSection("testB", [](AppJsonWriter& j) { j.Int(nullptr, 2); }));
    // A writer that writes nothing leaves its section as null in the dump rather than dropping the
    // member.
    ASSERT_TRUE(AppStateAddSection("testEmpty", [](AppJsonWriter&) {}));

    // The frame number and the final flag become the "frame" and "final" members of the dump,
    // beside the sections.
    const std::string text = AppStateBuildDump(30, true);
    json_read::Value v;
    ASSERT_TRUE(json_read::Parse(text, &v)) << text;
    EXPECT_EQ(v["frame"].Num(), 30);
    EXPECT_TRUE(v["final"].Bool());
    EXPECT_EQ(v["testB"].Num(), 2);  // replaced, place kept
    EXPECT_EQ(v["testA"]["name"].Str(), "first");
    EXPECT_TRUE(v["testEmpty"].IsNull());
    std::vector<std::string> order;
    for (const auto& m : v.members)
        order.push_back(m.first);
    // pos gives a member's index in the dump, or order.size() when it is absent, so a missing
    // member would compare as last.
    const auto pos = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(pos("testB"), pos("testA"));
    // Sections are held outside the test, so each test removes the ones it added; otherwise they
    // would appear in other tests' dumps.
    for (const char* n : {"testA", "testB", "testEmpty"})
        AppStateRemoveSection(n);
    EXPECT_FALSE(AppStateHasSection("testA"));
}

TEST(AppStateDump, FindValueReadsOnlyTheSectionItsPathNames)
{
    // The counters show which section writers actually ran during each lookup.
    int aWrites = 0, bWrites = 0;
    ASSERT_TRUE(AppStateAddSection("testA", [&](AppJsonWriter& j) {
        ++aWrites;
        j.BeginObject();
        j.BeginArray("rows");
        j.BeginObject();
        j.String("name", "HF 1");
        j.Bool("running", true);
        j.EndObject();
        j.EndArray();
        j.EndObject();
    }));
    ASSERT_TRUE(AppStateAddSection("testB", [&](AppJsonWriter& j) {
        ++bWrites;
        j.Int(nullptr, 2);
    }));
    json_read::Value v;
    // The first part of the path names the section, so only testA's writer runs; bWrites staying 0
    // shows no full dump was built.
    ASSERT_TRUE(AppStateFindValue(12, "testA.rows[name=HF 1].running", &v));
    EXPECT_TRUE(v.Bool());
    EXPECT_EQ(aWrites, 1);
    EXPECT_EQ(bWrites, 0) << "only the section the path names is written";
    // "frame" is answered from the number passed in, with no section writer involved.
    ASSERT_TRUE(AppStateFindValue(12, "frame", &v));
    EXPECT_EQ(v.Num(), 12);
    EXPECT_FALSE(AppStateFindValue(12, "testA.rows[name=HF 2].running", &v));
    EXPECT_FALSE(AppStateFindValue(12, "testC", &v));
    // A path that starts with an index names no section and finds nothing.
    EXPECT_FALSE(AppStateFindValue(12, "[0]", &v));
    for (const char* n : {"testA", "testB"})
        AppStateRemoveSection(n);
}

TEST(AppStateDump, WriteReplacesFileWhole)
{
    TempDir dir;
    const std::string path = (dir.path() / "state.json").string();
    // Two writes to the same path: the second must replace the file entirely, leave frame 2, and
    // leave no sibling ".tmp" file behind.
    ASSERT_TRUE(AppStateWriteDump(path, 1, false));
    ASSERT_TRUE(AppStateWriteDump(path, 2, true));
    json_read::Value v;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(path), &v));
    EXPECT_EQ(v["frame"].Num(), 2);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // A path under a directory that does not exist makes the write return false; the directories
    // are not created.
    EXPECT_FALSE(AppStateWriteDump((dir.path() / "no" / "such" / "dir.json").string(), 1, false));
}

// -------------------------------------------------------------------- script

TEST(AppScript, ParsesGoodLinesAndReportsBadOnes)
{
    AppScript s;
    std::string errors;
    const bool ok = s.Parse("# comment\n"
                            "\n"
                            "1 move 10 20\n"
                            "2 click @\"General Settings/HF 1\"\n"
                            "3 drag 1 2 3 4 right\n"
                            "4 key ctrl+shift+Z\n"
                            "5 text \"a b\"\n"
                            "6 dump out.json\n"
                            "7 wheel -1.5 0.5\n"
                            "0 move 1 1\n"            // line 10: frame 0
                            "x move 1 1\n"            // line 11
                            "8 jump\n"                // line 12
                            "9 click 1\n"             // line 13
                            "9 key F13\n"             // line 14
                            "9 text \"open\n"         // line 15
                            "9 press left extra\n",   // line 16
                            &errors);
    // Parse reports false when any line is bad, yet keeps the good lines, as LastFrame and the
    // skipped list below show.
    EXPECT_FALSE(ok);
    for (int line : {10, 11, 12, 13, 14, 15, 16})
        EXPECT_NE(errors.find("line " + std::to_string(line) + ":"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("line 3:"), std::string::npos) << errors;
    // All lines at frame 9 are bad, so they do not raise LastFrame; only good steps count.
    EXPECT_EQ(s.LastFrame(), 7);  // the drag at 3 ends at 6, the wheel is at 7
    // The bad lines are kept as skipped, with their text, before any frame.
    std::vector<int> skipped;
    // Lines refused by Parse are recorded with frame 0, because no frame has run when they are
    // refused.
    for (const AppScript::SkippedStep& k : s.Skipped()) {
        skipped.push_back(k.line);
        EXPECT_EQ(k.frame, 0);
    }
    EXPECT_EQ(skipped, (std::vector<int>{10, 11, 12, 13, 14, 15, 16}));
    ASSERT_EQ(s.Skipped().size(), 7u);
    EXPECT_EQ(s.Skipped()[2].text, "8 jump");
    EXPECT_EQ(s.Skipped()[2].reason, "bad line: unknown command \"jump\"");
}

// Runs frames of a headless GUI with the script applied before each frame.
class ScriptedGui {
public:
    // Parse is expected to succeed, and item recording is turned on so steps naming an item with @
    // can find its rectangle. With the identity key map, the tests' io.KeyMap[ImGuiKey_...]
    // lookups give the ImGuiKey_ value itself.
    explicit ScriptedGui(const std::string& script)
    {
        std::string errors;
        EXPECT_TRUE(_script.Parse(script, &errors)) << errors;
        AppStateEnableItems(true);
        ImGuiIO& io = _gui.IO();
        for (int k = 0; k < ImGuiKey_COUNT; ++k)
            io.KeyMap[k] = k;  // key indexes equal to the ImGuiKey_ values
    }
    // Item recording is turned off again so tests that follow start without it.
    ~ScriptedGui() { AppStateEnableItems(false); }

    // The order matters. _frame is advanced first, so the script's frame 1 is the first frame run.
    // Apply then sets this frame's input using the items recorded in the previous frame's body, so
    // an item is found one frame after it is drawn. Only then are the items cleared for the body
    // to record anew.
    void Frame(const std::function<void()>& body)
    {
        ++_frame;
        // Dump steps add their file names to _dumps.
        _script.Apply(_frame, _gui.IO(), AppStateFindItem, &_dumps);
        // The harness hands the wheel over itself at its frame start.
        _gui.Wheel(_gui.IO().MouseWheel);
        // Clearing after Apply, not before it, is what lets Apply see the previous frame's items.
        AppStateClearItems();
        _gui.Frame(body);
    }

    ImGuiHeadless _gui;
    AppScript _script;
    // _frame counts frames run; inside the body it equals the script frame being applied when no
    // wait has held frames.
    int _frame = 0;
    std::vector<std::string> _dumps;
};

// The button is drawn at the same place every frame and named right after it is drawn, so the
// click at frame 3 finds the rectangle recorded in frame 2.
TEST(AppScript, ClickOnNamedItemPressesTheButtonOnce)
{
    ScriptedGui g("3 click @\"Panel/Press me\"\n4 dump d.json\n");
    int pressed = 0;
    int pressedFrame = 0;
    for (int f = 0; f < 8; ++f) {
        g.Frame([&] {
            ImGui::SetCursorPos(ImVec2(100, 200));
            if (ImGui::Button("Press me")) {
                ++pressed;
                pressedFrame = g._frame;
            }
            AppStateItem("Panel/Press me");
        });
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(pressedFrame, 4);  // pressed in frame 3, released in frame 4
    ASSERT_EQ(g._dumps.size(), 1u);
    EXPECT_EQ(g._dumps[0], "d.json");
}

TEST(AppScript, TextAndKeysReachAnInputField)
{
    // The field is 300 wide at the window's top left, so a click at (150, 10) lands in it and
    // focuses it. Typing "12,5" and then one Backspace leaves "12,", and Enter at frame 6 makes
    // InputText return true.
    ScriptedGui g("2 click 150 10\n4 text \"12,5\"\n5 key Backspace\n6 key Enter\n");
    char buf[32] = "";
    bool entered = false;
    for (int f = 0; f < 9; ++f) {
        g.Frame([&] {
            ImGui::SetNextItemWidth(300);
            if (ImGui::InputText("##f", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue))
                entered = true;
        });
    }
    EXPECT_STREQ(buf, "12,");
    EXPECT_TRUE(entered);
}

TEST(AppScript, DragMovesASlider)
{
    // The slider is 400 wide. Dragging from x 10 to x 390 carries the grab almost to its right
    // end, so the 0 to 100 value ends above 90.
    ScriptedGui g("2 drag 10 10 390 10\n");
    float v = 0.0f;
    for (int f = 0; f < 8; ++f) {
        g.Frame([&] {
            ImGui::SetNextItemWidth(400);
            ImGui::SliderFloat("##s", &v, 0.0f, 100.0f);
        });
    }
    EXPECT_GT(v, 90.0f);
}

TEST(AppScript, DoubleClickWheelAndModifiersArriveAsTheBackEndWouldDeliverThem)
{
    ScriptedGui g("2 doubleclick 100 100\n7 wheel -2\n9 key ctrl+shift+Z\n");
    int doubles = 0, wheelFrame = 0, keyFrame = 0;
    float wheel = 0;
    // alt starts true, so the later EXPECT_FALSE shows it was overwritten with io.KeyAlt when Z
    // went down.
    bool ctrl = false, shift = false, alt = true;
    for (int f = 0; f < 12; ++f) {
        g.Frame([&] {
            ImGuiIO& io = ImGui::GetIO();
            // A double click at frame 2 must be seen as exactly one double click, not two.
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                ++doubles;
            if (io.MouseWheel != 0) {
                wheel = io.MouseWheel;
                wheelFrame = g._frame;
            }
            // IsKeyPressed is true only in the frame the key goes down, which is why keyFrame is 9
            // and the modifiers are read in that frame.
            if (ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Z])) {
                keyFrame = g._frame;
                ctrl = io.KeyCtrl;
                shift = io.KeyShift;
                alt = io.KeyAlt;
            }
        });
    }
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(wheel, -2.0f);
    EXPECT_EQ(wheelFrame, 7);
    EXPECT_EQ(keyFrame, 9);
    EXPECT_TRUE(ctrl);
    EXPECT_TRUE(shift);
    EXPECT_FALSE(alt);
    // By frame 12 Ctrl is up again, so a combined key step does not leave its modifiers held.
    EXPECT_FALSE(g._gui.IO().KeyCtrl) << "modifiers released with the key";
}

TEST(AppScript, ResizeIsHandedOverOnceAtItsFrame)
{
    AppScript s;
    std::string errors;
    EXPECT_FALSE(s.Parse("3 resize 1920 1080\n"
                         "5 resize 1400 850\n"
                         "6 resize 0 850\n"        // line 3
                         "6 resize 1400\n"         // line 4
                         "6 resize 1400 850 1\n"   // line 5
                         "6 resize 1400.5 850\n",  // line 6
                         &errors));
    for (int line : {3, 4, 5, 6})
        EXPECT_NE(errors.find("line " + std::to_string(line) + ":"), std::string::npos) << errors;
    ImGuiHeadless gui;
    std::vector<std::pair<int, std::pair<int, int>>> taken;
    for (int frame = 1; frame <= 6; ++frame) {
        // Apply gets no item lookup and no dump list. The size is only stored until TakeWindowSize
        // hands it over once; a second call in the same frame returns false.
        s.Apply(frame, gui.IO(), {}, nullptr);
        int w = 0, h = 0;
        if (s.TakeWindowSize(&w, &h))
            taken.push_back({frame, {w, h}});
        EXPECT_FALSE(s.TakeWindowSize(&w, &h)) << "handed over once";
    }
    const std::vector<std::pair<int, std::pair<int, int>>> expected = {{3, {1920, 1080}}, {5, {1400, 850}}};
    EXPECT_EQ(taken, expected);
}

TEST(AppScript, WaitHoldsLaterLinesUntilTheClockAdvanced)
{
    // The clock advances 0.3 s a frame; the wait begins at frame 3.
    ScriptedGui g("3 click 100 100\n3 wait 1.0\n3 dump same.json\n4 dump after.json\n6 dump later.json\n");
    double now = 0.0;
    // The script reads time from now instead of its own clock. The wait begins in frame 3 at now
    // 0.6, and frame 7 is the first at least 1.0 later (1.8).
    g._script.SetClock([&] { return now; });
    std::vector<std::pair<int, std::string>> dumps;
    std::vector<bool> down;
    for (int f = 0; f < 12; ++f) {
        // Only the dump names added by this frame are paired with its frame number.
        const std::size_t before = g._dumps.size();
        g.Frame([] {});
        for (std::size_t i = before; i < g._dumps.size(); ++i)
            dumps.emplace_back(g._frame, g._dumps[i]);
        // down[i] is the left button state after frame i + 1, so down[2] is frame 3.
        down.push_back(g._gui.IO().MouseDown[0]);
        now += 0.3;
    }
    // Frames 4, 5 and 6 are held (0.3, 0.6 and 0.9 s after the wait began);
    // frame 7 is the script's frame 4.
    EXPECT_EQ(g._script.HeldFrames(), 3);
    EXPECT_FALSE(g._script.Waiting());
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "same.json"}, {7, "after.json"}, {9, "later.json"}};
    EXPECT_EQ(dumps, expected);
    // The click begun with the wait is released on the next frame as usual.
    EXPECT_TRUE(down[2]);
    EXPECT_FALSE(down[3]);
}

TEST(AppScript, WaitTakesPositiveSecondsUpToTenMinutes)
{
    // 0.5 and 600 are accepted. Zero, negative, non-numeric, missing, above 600 and a second
    // argument are all refused.
    for (const char* good : {"1 wait 0.5\n", "1 wait 600\n"}) {
        AppScript s;
        std::string errors;
        EXPECT_TRUE(s.Parse(good, &errors)) << good << errors;
    }
    for (const char* bad : {"1 wait 0\n", "1 wait -1\n", "1 wait x\n", "1 wait\n", "1 wait 600.5\n",
                            "1 wait 1 2\n"}) {
        AppScript s;
        std::string errors;
        EXPECT_FALSE(s.Parse(bad, &errors)) << bad;
    }
}

TEST(AppScript, HeldModifierLastsUntilItsKeyGoesUp)
{
    // Shift held over a drag and a key pressed meanwhile; a bad key name is
    // refused.
    AppScript bad;
    std::string errors;
    // "Hyper" is not a key name, and a keyup with no key is refused as well.
    EXPECT_FALSE(bad.Parse("1 keydown Hyper\n2 keyup\n", &errors));
    EXPECT_NE(errors.find("line 1:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 2:"), std::string::npos) << errors;

    // Shift goes down at 2 and up at 8, so 8 is the first frame without it. The drag at 3 and the
    // ctrl+A at 4 neither release it. Ctrl lasts only for frame 4, and Delete is down from 6 until
    // its keyup at 9.
    ScriptedGui g("2 keydown Shift\n3 drag 10 10 200 10\n4 key ctrl+A\n6 keydown Delete\n8 keyup Shift\n"
                  "9 keyup Delete\n");
    std::vector<int> shiftFrames, ctrlFrames, deleteFrames;
    for (int f = 0; f < 11; ++f) {
        g.Frame([&] {
            const ImGuiIO& io = ImGui::GetIO();
            if (io.KeyShift)
                shiftFrames.push_back(g._frame);
            if (io.KeyCtrl)
                ctrlFrames.push_back(g._frame);
            if (ImGui::IsKeyDown(io.KeyMap[ImGuiKey_Delete]))
                deleteFrames.push_back(g._frame);
        });
    }
    EXPECT_EQ(shiftFrames, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ctrlFrames, (std::vector<int>{4}));
    EXPECT_EQ(deleteFrames, (std::vector<int>{6, 7, 8}));
}

TEST(AppScript, WaitStandsStillUntilTheItemIsDrawn)
{
    // The button appears only in program frame 9; the click two script
    // frames after the wait lands on it, and the waited frames are counted.
    ScriptedGui g("2 move 5 5\n3 wait @\"Panel/Late\"\n5 click @\"Panel/Late\"\n");
    int pressedFrame = 0;
    for (int f = 0; f < 14; ++f) {
        g.Frame([&] {
            // Before program frame 9 nothing is drawn or recorded, so the wait finds no item.
            if (g._frame < 9)
                return;
            ImGui::SetCursorPos(ImVec2(100, 200));
            if (ImGui::Button("Late"))
                pressedFrame = g._frame;
            AppStateItem("Panel/Late");
        });
    }
    // Frames 3-9 wait (the item of frame 9 is found in frame 10, script
    // frame 3); the click is in script frame 5 = program frame 12, the
    // press counted on its release in 13.
    EXPECT_EQ(g._script.HeldFrames(), 7);
    EXPECT_EQ(pressedFrame, 13);

    // A wait that times out goes on.
    ScriptedGui t("1 wait @never 4\n2 press\n");
    for (int f = 0; f < 8; ++f)
        t.Frame([] {});
    EXPECT_EQ(t._script.HeldFrames(), 4);
    EXPECT_TRUE(t._gui.IO().MouseDown[0]);
    AppScript bad;
    std::string errors;
    // A seconds wait takes one argument, so "10 10" is refused; a frame limit of 0 is refused too.
    EXPECT_FALSE(bad.Parse("1 wait 10 10\n2 wait @x 0\n", &errors));
    EXPECT_NE(errors.find("line 1:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 2:"), std::string::npos) << errors;
}

TEST(AppScript, CloseButtonOfAWindowIsAnItem)
{
    // "#close" after a window's name addresses its title-bar close button. The window is
    // "Tool##id", and the part from "##" on is not used in the item name.
    ScriptedGui g("3 click @\"Tool/#close\"\n");
    bool open = true;
    for (int f = 0; f < 6; ++f) {
        g.Frame([&] {
            if (!open)
                return;
            ImGui::SetNextWindowPos(ImVec2(300, 100));
            ImGui::SetNextWindowSize(ImVec2(200, 150));
            ImGui::Begin("Tool##id", &open);
            ImGui::End();
        });
    }
    EXPECT_FALSE(open);
    ImVec2 mn, mx;
    // No window named Other was drawn, so its close button is not found.
    EXPECT_FALSE(AppStateFindItem("Other/#close", &mn, &mx));
}

TEST(AppScript, WaitStateStandsStillUntilTheStateHoldsTheValue)
{
    // The state: a flag that turns true in program frame 6 and a text.
    int frame = 0;
    // The lookup answers two paths; s.running turns true from program frame 6 and s.name always
    // holds "HF 1". Any other path is reported as not found.
    const auto lookup = [&](const std::string& path, json_read::Value* v) {
        *v = json_read::Value{};
        if (path == "s.running") {
            v->kind = json_read::Value::Kind::Bool;
            v->b = frame >= 6;
            return true;
        }
        if (path == "s.name") {
            v->kind = json_read::Value::Kind::String;
            v->s = "HF 1";
            return true;
        }
        return false;
    };
    // The third line gives the same text as a JSON literal with a limit of 1 frame; both forms
    // must match the string "HF 1".
    ScriptedGui g("2 wait state s.running true\n"
                  "3 wait state s.name \"HF 1\"\n"
                  "3 wait state s.name \"\\\"HF 1\\\"\" 1\n"  // the same text written as JSON
                  "4 press\n");
    g._script.SetStateLookup(lookup);
    int pressedFrame = 0;
    for (int f = 0; f < 10; ++f) {
        // frame is set to the frame about to run, because Frame advances _frame before Apply runs
        // the wait.
        frame = g._frame + 1;
        g.Frame([&] {
            if (pressedFrame == 0 && ImGui::GetIO().MouseDown[0])
                pressedFrame = g._frame;
        });
    }
    // Program frames 2-5 wait; frame 6 is the script's frame 2.
    EXPECT_EQ(g._script.HeldFrames(), 4);
    // Frame 6 passes the first wait. Both name waits of script frame 3 pass at once in frame 7, so
    // the press of script frame 4 comes in frame 8.
    EXPECT_EQ(pressedFrame, 8);
    EXPECT_TRUE(g._script.Skipped().empty());

    // One that gives up is a skipped line that names what it found; with no
    // state to read at all, too.
    ScriptedGui t("1 wait state s.running \"\\\"true\\\"\" 3\n1 wait state s.other 1 2\n2 press\n");
    t._script.SetStateLookup(lookup);
    // 99 makes s.running true, so the first wait fails only on the type.
    frame = 99;
    for (int f = 0; f < 9; ++f)
        t.Frame([] {});
    EXPECT_EQ(t._script.HeldFrames(), 5);
    EXPECT_TRUE(t._gui.IO().MouseDown[0]);
    ASSERT_EQ(t._script.Skipped().size(), 2u);
    EXPECT_EQ(t._script.Skipped()[0].line, 1);
    // The reason gives the found value and the wanted one as JSON, which is how the boolean and
    // the quoted text are told apart.
    EXPECT_EQ(t._script.Skipped()[0].reason, "state \"s.running\" is true, not \"true\" after 3 frames");
    EXPECT_EQ(t._script.Skipped()[1].line, 2);
    EXPECT_EQ(t._script.Skipped()[1].reason, "state \"s.other\" not in the dump after 2 frames");

    AppScript bad;
    std::string errors;
    // Refused: no path, no value, a limit of 0, and an extra argument after the limit. A limit of
    // 5 is accepted.
    EXPECT_FALSE(bad.Parse("1 wait state\n"
                           "2 wait state s.x\n"
                           "3 wait state s.x 1 0\n"
                           "4 wait state s.x 1 5 6\n"
                           "5 wait state s.x 1 5\n",
                           &errors));
    for (int line : {1, 2, 3, 4})
        EXPECT_NE(errors.find("line " + std::to_string(line) + ":"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("line 5:"), std::string::npos) << errors;
}

TEST(AppScript, StepsThatCouldNotActAreKeptWithLineTextAndReason)
{
    // A click and a drag on items not drawn, a wait for an item that gave
    // up, a bad line; the move to a drawn item acts.
    ScriptedGui g("1 click @nothing\n"
                  "2 move @Panel/Here\n"
                  "3 drag @Panel/Here @gone\n"
                  "4 wait @never 2\n");
    // The button is drawn and named every frame from frame 1, so the move to @Panel/Here at frame
    // 2 finds it.
    for (int f = 0; f < 9; ++f) {
        g.Frame([] {
            ImGui::Button("Here");
            AppStateItem("Panel/Here");
        });
    }
    // Neither the click nor the drag could act, so the left button never went down.
    EXPECT_FALSE(g._gui.IO().MouseDown[0]);
    // The wait begun in program frame 4 is recorded at frame 6, once its 2 frames have passed
    // without the item.
    const auto& s = g._script.Skipped();
    // Table: line, program frame, text, reason.
    const std::vector<std::tuple<int, int, std::string, std::string>> expected = {
        {1, 1, "1 click @nothing", "item \"nothing\" not drawn"},
        {3, 3, "3 drag @Panel/Here @gone", "item \"gone\" not drawn"},
        {4, 6, "4 wait @never 2", "item \"never\" not drawn after 2 frames"},
    };
    std::vector<std::tuple<int, int, std::string, std::string>> got;
    for (const auto& k : s)
        got.emplace_back(k.line, k.frame, k.text, k.reason);
    EXPECT_EQ(got, expected);

    // Lines of frames that passed before the script first ran.
    AppScript late;
    std::string errors;
    ASSERT_TRUE(late.Parse("1 press\n2 release\n", &errors));
    ImGuiHeadless gui;
    // The first Apply is at frame 5, so the lines for frames 1 and 2 are recorded as skipped
    // instead of run late.
    late.Apply(5, gui.IO(), {}, nullptr);
    ASSERT_EQ(late.Skipped().size(), 2u);
    EXPECT_EQ(late.Skipped()[1].text, "2 release");
    EXPECT_EQ(late.Skipped()[1].reason, "its frame had passed");
}

// ------------------------------------------------------ the program with aids

class TestAidsProgram : public gui_test::RunFolderTest {};

TEST_F(TestAidsProgram, DumpsScriptAndTraceOnTheEmulator)
{
    {
        // The script file is placed in the run folder, where the program reads it.
        std::ofstream script(Path("script.txt"));
        // A click on an item not drawn, a wait for the state that is met
        // and one that gives up: the dump lists the two lines that could
        // not act.
        script << "2 move 50 60\n"
                  "3 click @\"No such/item\"\n"
                  "5 dump " << Path("at5.json").string() << "\n"
                  "6 wait state startup.rxSerialNumber KX4-EMU-000001\n"
                  "6 dump " << Path("serial.json").string() << "\n"
                  "7 wait state \"guiStatus.nFileSource\" 7 3\n";
    }
    // 40 frames are run, and the emulated board's transfers are traced to trace.txt through the
    // added variable.
    const auto env =
        gui_test::ProgramEnvironment(_dir.path(), 40, true, {{"ORVANE_USB_EMU_TRACE", Path("trace.txt").string()}});
    gui_test::RunPlace place;
    // The script has lines that cannot act, so skipped steps must not fail this run.
    place.skippedStepsExpected = true;
    const gui_test::RunResult r = gui_test::RunProgram(_dir.path(), {}, env, 90, place);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The run's result names them too (a run that expects none fails on them).
    EXPECT_NE(r.skippedSteps.find("line 2, frame 3: 3 click @\"No such/item\": item \"No such/item\" not drawn\n"),
              std::string::npos)
        << r.skippedSteps;

    json_read::Value at5, last;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("at5.json")), &at5));
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("state.json")), &last));
    // The dump from the script's frame 5 is not the final one.
    EXPECT_EQ(at5["frame"].Num(), 5);
    EXPECT_FALSE(at5["final"].Bool());
    // The frames the waits held do not count towards the 40.
    EXPECT_GE(last["testClock"]["heldFrames"].Num(), 3);
    // The run goes 40 counted frames plus every held frame; the wait with limit 3 alone holds at
    // least 3.
    EXPECT_EQ(last["frame"].Num(), 40 + last["testClock"]["heldFrames"].Num());
    EXPECT_TRUE(last["final"].Bool());
    bool column = false;
    // The "windows" member lists each drawn window with its position and size; General Settings is
    // expected at x 0 with width 200.
    for (const auto& w : last["windows"].items)
        if (w["name"].Str() == "General Settings") {
            column = true;
            EXPECT_EQ(w["pos"][0].Num(), 0);
            EXPECT_EQ(w["size"][0].Num(), 200);
        }
    EXPECT_TRUE(column) << gui_test::ReadText(Path("state.json"));
    EXPECT_EQ(last["guiStatus"]["bDevicePresent"].Num(), 1);
    EXPECT_EQ(last["guiStatus"]["nFileSource"].Num(), 0);
    EXPECT_EQ(last["startup"]["rxSerialNumber"].Str(), "KX4-EMU-000001");
    json_read::Value serial;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("serial.json")), &serial));
    EXPECT_EQ(serial["startup"]["rxSerialNumber"].Str(), "KX4-EMU-000001");
    // At frame 5 only the failed click is recorded; the state wait that gives up comes after it,
    // so the final dump has two.
    ASSERT_EQ(at5["script"]["skipped"].items.size(), 1u);
    const auto& skipped = last["script"]["skipped"];
    ASSERT_EQ(skipped.items.size(), 2u) << gui_test::ReadText(Path("state.json"));
    EXPECT_EQ(skipped[0]["line"].Num(), 2);
    EXPECT_EQ(skipped[0]["frame"].Num(), 3);
    EXPECT_EQ(skipped[0]["text"].Str(), "3 click @\"No such/item\"");
    EXPECT_EQ(skipped[0]["reason"].Str(), "item \"No such/item\" not drawn");
    EXPECT_EQ(skipped[1]["line"].Num(), 6);
    // The wait wanted 7 and found 0, and gave up after its 3 frames.
    EXPECT_EQ(skipped[1]["reason"].Str(), "state \"guiStatus.nFileSource\" is 0, not 7 after 3 frames");

    // The trace: one line per transfer; the front-end block request 0xC8
    // went out at open.
    const std::string trace = gui_test::ReadText(Path("trace.txt"));
    ASSERT_FALSE(trace.empty());
    std::istringstream lines(trace);
    std::string line;
    int count = 0;
    bool frontEnd = false;
    while (std::getline(lines, line)) {
        ++count;
        std::istringstream f(line);
        std::string type, req, value, index, len, moved, ok, data;
        // Each trace line must split into eight whitespace-separated fields, and the status field
        // is "ok" or "fail".
        ASSERT_TRUE(static_cast<bool>(f >> type >> req >> value >> index >> len >> moved >> ok >> data)) << line;
        EXPECT_EQ(value.size(), 4u);
        EXPECT_TRUE(ok == "ok" || ok == "fail");
        if (type == "40" && req == "c8" && len == "6")
            frontEnd = true;
    }
    EXPECT_GT(count, 10);
    EXPECT_TRUE(frontEnd);
}

// A program that crashes or hangs leaves its threads' stacks in the error
// text a failing test prints: from the core file when it ended on a signal,
// from the running program when the test gave up on it.
TEST_F(TestAidsProgram, ACrashedOrHungProgramLeavesItsStacks)
{
    // The frame count is never reached, so the program keeps running until it is killed or given
    // up on.
    constexpr int kFramesNeverReached = 1000000;
    {
        std::ofstream script(Path("script.txt"));
        script << "3 dump " << Path("running.json").string() << "\n";
    }
    const auto env = gui_test::ProgramEnvironment(_dir.path(), kFramesNeverReached, true);
    // The stack checks are made only when the debugger is present; the rest of the test runs
    // without it.
    const bool debugger = ::access("/usr/bin/gdb", X_OK) == 0;

    // Ended on a signal once it runs.
    pid_t pid = gui_test::StartProgram(_dir.path(), {}, env);
    ASSERT_GT(pid, 0);
    // Poll every 20 ms until the frame-3 dump appears or the program has ended; waitpid with
    // WNOHANG returns 0 while it still runs.
    while (!fs::exists(Path("running.json")) && ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(Path("running.json")));
    // Sending SIGSEGV from outside makes the program end on signal 11 as if it had crashed.
    ASSERT_EQ(::kill(pid, SIGSEGV), 0);
    gui_test::RunResult r = gui_test::WaitProgram(pid, _dir.path());
    EXPECT_FALSE(r.timedOut);
    // A program that ended on a signal reports an exit code of -1 rather than a status.
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_NE(r.err.find("[the program ended on signal 11"), std::string::npos) << r.err;
    // Only when core_pattern is exactly "core" is the core file written in the program's working
    // folder, where it can be read.
    const bool coresHere = gui_test::ReadText("/proc/sys/kernel/core_pattern") == "core\n";
    if (coresHere && debugger) {
        // Every thread's stack: the main thread may be in the renderer's
        // compiled code, where the debugger cannot unwind, so the program's
        // own frames are looked for in the emulated board's thread.
        EXPECT_NE(r.err.find("Thread 1 "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("CEmuBoard::Engine"), std::string::npos) << r.err;
    }
    // Whether or not a core was read, no core file may be left in the run folder.
    for (const auto& e : fs::directory_iterator(_dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name == "core" || name.rfind("core.", 0) == 0) << "the core file is removed once read: " << name;
    }

    // Given up on while it runs: stopped after a one-second limit.
    fs::remove(Path("running.json"));
    pid = gui_test::StartProgram(_dir.path(), {}, env);
    ASSERT_GT(pid, 0);
    while (!fs::exists(Path("running.json")) && ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(Path("running.json")));
    // The third argument is the time limit in seconds; the program is still running when it
    // expires, so the result is marked timed out and its stacks are taken while it runs.
    r = gui_test::WaitProgram(pid, _dir.path(), 1);
    EXPECT_TRUE(r.timedOut);
    EXPECT_NE(r.err.find("[the program was stopped after"), std::string::npos) << r.err;
    if (debugger) {
        EXPECT_NE(r.err.find("Thread 1 "), std::string::npos) << r.err;
    }
}

}  // namespace
