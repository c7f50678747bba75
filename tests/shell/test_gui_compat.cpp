// The compatibility layer over Dear ImGui 1.86: keys through their mapped
// index, docking as no-ops that keep windows floating, separator text,
// tooltips after the hover delay, claiming the mouse wheel and reading it
// once per notch, the renamed flags, and source checks that no key is tested
// without the mapping and no control reads the raw wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>

#include "ui/ImGuiCompat.h"
#include "ui/ImGuiHeadless.h"

namespace {

namespace fs = std::filesystem;

// Reads every C++ source and header under the listed folders of the checkout
// but the `skip`ped files and hands each text to `check`; the number of files
// read.
template <typename Check>
int ForEachSource(std::initializer_list<const char*> dirs, std::initializer_list<fs::path> skip, Check check)
{
    const fs::path root = ORVANE_SOURCE_DIR;
    int files = 0;
    for (const char* dir : dirs) {
        std::error_code ec;
        if (!fs::exists(root / dir, ec))
            continue;
        for (auto it = fs::recursive_directory_iterator(root / dir, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path p = it->path();
            const std::string ext = p.extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".inl")
                continue;
            if (std::find(skip.begin(), skip.end(), p) != skip.end())
                continue;
            std::ifstream f(p);
            std::stringstream ss;
            ss << f.rdbuf();
            ++files;
            check(p, ss.str());
        }
    }
    return files;
}

// ------------------------------------------------------------------- keys

// The native key numbers the GLFW back end puts into io.KeyMap.
constexpr int kNativeEnter = 257;
constexpr int kNativeKeypadEnter = 335;
constexpr int kNativeEscape = 256;

void MapKeys(ImGuiIO& io)
{
    io.KeyMap[ImGuiKey_Enter] = kNativeEnter;
    io.KeyMap[ImGuiKey_KeyPadEnter] = kNativeKeypadEnter;
    io.KeyMap[ImGuiKey_Escape] = kNativeEscape;
}

TEST(CompatKeys, TestsTheMappedKeyNotTheEnumValue)
{
    ImGuiHeadless gui;
    MapKeys(gui.IO());
    struct Case {
        const char* what;
        int nativeDown;  // native key held this frame, -1 none
        ImGuiKey key;
        bool pressed;
    };
    const Case cases[] = {
        {"Enter held", kNativeEnter, ImGuiKey_Enter, true},
        {"keypad Enter held", kNativeKeypadEnter, ImGuiKey_KeypadEnter, true},
        {"Escape held, Enter asked", kNativeEscape, ImGuiKey_Enter, false},
        {"native 13 held, Enter asked", ImGuiKey_Enter, ImGuiKey_Enter, false},
        {"unmapped key", kNativeEnter, ImGuiKey_Insert, false},
        {"not a key", kNativeEnter, ImGuiKey_COUNT, false},
        {"negative", kNativeEnter, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool& d : gui.IO().KeysDown)
            d = false;
        gui.Frame([] {});  // a frame with nothing held
        if (c.nativeDown >= 0)
            gui.IO().KeysDown[c.nativeDown] = true;
        bool pressed = false, down = false;
        gui.Frame([&] {
            pressed = ImGuiCompat::IsKeyPressed(c.key);
            down = ImGuiCompat::IsKeyDown(c.key);
        });
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(down, c.pressed);
    }
}

TEST(CompatKeys, TheLibraryCallWithTheEnumValueTestsAnotherKey)
{
    // Why the wrapper exists: 1.86 takes the enum value as a native index.
    ImGuiHeadless gui;
    MapKeys(gui.IO());
    gui.Frame([] {});
    gui.IO().KeysDown[kNativeEnter] = true;
    bool raw = true, wrapped = false;
    gui.Frame([&] {
        raw = ImGui::IsKeyPressed(static_cast<int>(ImGuiKey_Enter));
        wrapped = ImGuiCompat::IsEnterPressed();
    });
    EXPECT_FALSE(raw);
    EXPECT_TRUE(wrapped);
}

TEST(CompatKeys, ReleaseAndRepeat)
{
    ImGuiHeadless gui;
    MapKeys(gui.IO());
    gui.Frame([] {});
    gui.IO().KeysDown[kNativeEnter] = true;
    gui.Frame([] {});
    bool again = true, repeat = false;
    // Held long enough for the library's repeat.
    for (int i = 0; i < 40; ++i)
        gui.Frame([&] {
            if (ImGuiCompat::IsKeyPressed(ImGuiKey_Enter, true))
                repeat = true;
            if (ImGuiCompat::IsKeyPressed(ImGuiKey_Enter, false))
                again = false;
        });
    EXPECT_TRUE(repeat);
    EXPECT_TRUE(again) << "no second press without repeat";
    gui.IO().KeysDown[kNativeEnter] = false;
    bool released = false;
    gui.Frame([&] { released = ImGuiCompat::IsKeyReleased(ImGuiKey_Enter); });
    EXPECT_TRUE(released);
}

// Direct key tests with an ImGuiKey_ argument, in any form the library
// accepts.
bool HasDirectKeyCall(const std::string& text)
{
    static const std::regex call(R"(\bIsKey(Pressed|Down|Released)\s*\(\s*ImGuiKey(_|\s*\())");
    static const std::string wrapper = "ImGuiCompat::";
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position(0));
        // Calls through the wrapper are the allowed form.
        if (at < wrapper.size() || text.compare(at - wrapper.size(), wrapper.size(), wrapper) != 0)
            return true;
    }
    return false;
}

TEST(CompatKeys, SourceCheckRecognisesDirectCalls)
{
    const std::pair<const char*, bool> cases[] = {
        {"if (ImGui::IsKeyPressed(ImGuiKey_Enter))", true},
        {"ImGui::IsKeyDown( ImGuiKey_Escape )", true},
        {"IsKeyReleased(ImGuiKey_KeyPadEnter);", true},
        {"x = IsKeyPressed(ImGuiKey(3));", true},
        {"ImGuiCompat::IsKeyPressed(ImGuiKey_Enter)", false},
        {"ImGuiCompat::IsKeyDown(ImGuiKey_Escape)", false},
        {"ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))", false},
        {"ImGui::IsKeyPressed(index)", false},
        {"MyIsKeyPressed(ImGuiKey_Enter)", false},
    };
    for (auto [text, expect] : cases)
        EXPECT_EQ(HasDirectKeyCall(text), expect) << text;
}

TEST(CompatKeys, NoSourceTestsAKeyWithoutTheMapping)
{
    const fs::path root = ORVANE_SOURCE_DIR;
    // The wrapper itself, and this file's examples of what is refused.
    const int files = ForEachSource(
        {"app", "base", "gui", "source", "dsp", "db", "geo", "dab", "trevask", "tools", "bench", "tests", "platform"},
        {root / "gui" / "ImGuiCompat.h", fs::path(ORVANE_TEST_SOURCE_DIR) / "test_gui_compat.cpp"},
        [](const fs::path& p, const std::string& text) {
            EXPECT_FALSE(HasDirectKeyCall(text))
                << p.string() << ": test keys through ImGuiCompat::IsKeyPressed/IsKeyDown/IsKeyReleased";
        });
    EXPECT_GT(files, 50);
}

// ---------------------------------------------------------------- docking

TEST(CompatDocking, FlagsAreZeroAndWindowsStayFloating)
{
    EXPECT_EQ(ImGuiConfigFlags_DockingEnable, 0);
    EXPECT_EQ(ImGuiConfigFlags_ViewportsEnable, 0);
    EXPECT_EQ(ImGuiWindowFlags_NoDocking, 0);
    ImGuiHeadless gui;
    const ImGuiConfigFlags before = gui.IO().ConfigFlags;
    gui.IO().ConfigFlags |= ImGuiConfigFlags_DockingEnable;
    EXPECT_EQ(gui.IO().ConfigFlags, before);

    ImVec2 cursorBefore, cursorAfter;
    ImGuiID returned = 0, asked = 0;
    ImVec2 floatingPos;
    for (int i = 0; i < 2; ++i) {
        gui.BeginFrame();
        ImGuiWindowClass wc;
        wc.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoDockingSplitMe | ImGuiDockNodeFlags_NoDockingOverMe;
        ImGui::SetNextWindowClass(&wc);
        ImGui::SetNextWindowPos(ImVec2(300, 200));
        ImGui::Begin("Floating", nullptr, ImGuiWindowFlags_NoDocking);
        asked = ImGui::GetID("dockSpaceSetting");
        cursorBefore = ImGui::GetCursorScreenPos();
        returned = ImGui::DockSpace(asked, ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
        cursorAfter = ImGui::GetCursorScreenPos();
        EXPECT_FALSE(ImGui::IsWindowDocked());
        EXPECT_EQ(ImGui::GetWindowDockID(), 0u);
        floatingPos = ImGui::GetWindowPos();
        ImGui::End();
        ImGui::DockSpaceOverViewport(ImGui::GetMainViewport());
        gui.EndFrame();
    }
    EXPECT_EQ(returned, asked);
    EXPECT_EQ(cursorBefore.y, cursorAfter.y) << "the dock space takes no room";
    EXPECT_EQ(floatingPos.x, 300.0f);
    EXPECT_EQ(floatingPos.y, 200.0f);
}

// ---------------------------------------------------------- separator text

struct SeparatorResult {
    float height;      // cursor advance without the item spacing
    int vertices;
    ImU32 firstColor;  // colour of the first vertex drawn
};

SeparatorResult DrawSeparator(ImGuiHeadless& gui, const char* label)
{
    SeparatorResult r{};
    gui.Frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int v0 = dl->VtxBuffer.Size;
        const float y0 = ImGui::GetCursorPosY();
        ImGui::SeparatorText(label);
        r.height = ImGui::GetCursorPosY() - y0 - ImGui::GetStyle().ItemSpacing.y;
        r.vertices = dl->VtxBuffer.Size - v0;
        r.firstColor = r.vertices > 0 ? dl->VtxBuffer[v0].col : 0;
    });
    return r;
}

TEST(CompatSeparatorText, SizesAndLinesFollowTheStyle)
{
    ImGuiHeadless gui;
    ImGuiStyleExt ext;
    ImGuiCompat::gStyleExt = &ext;
    float textHeight = 0.0f;
    gui.Frame([&] { textHeight = ImGui::GetFontSize(); });
    ASSERT_GT(textHeight, 0.0f);

    ext.SeparatorTextPadding = ImVec2(20, 3);
    ext.SeparatorTextBorderSize = 3;
    const SeparatorResult normal = DrawSeparator(gui, "Style");
    EXPECT_FLOAT_EQ(normal.height, textHeight + 6);
    EXPECT_EQ(normal.firstColor, ImGui::GetColorU32(ImGuiCol_Separator)) << "a line comes first";

    ext.SeparatorTextPadding = ImVec2(0, 10);
    EXPECT_FLOAT_EQ(DrawSeparator(gui, "Style").height, textHeight + 20);

    ext.SeparatorTextBorderSize = 0;
    ext.SeparatorTextPadding = ImVec2(20, 3);
    const SeparatorResult noLines = DrawSeparator(gui, "Style");
    EXPECT_EQ(normal.vertices - noLines.vertices, 8) << "two line rectangles of four vertices";

    ext.SeparatorTextBorderSize = 3;
    const SeparatorResult empty = DrawSeparator(gui, "");
    EXPECT_EQ(empty.vertices, 4) << "one line across, no text";
    EXPECT_EQ(DrawSeparator(gui, "Only##id").vertices, DrawSeparator(gui, "Only").vertices)
        << "the id part is not drawn";
    ImGuiCompat::gStyleExt = nullptr;
}

// ----------------------------------------------------------------- tooltip

bool TooltipShown()
{
    ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w != nullptr && w->Active;
}

TEST(CompatTooltip, ShowsAfterTheHoverDelay)
{
    ImGuiHeadless gui(ImVec2(400, 300), 1.0f / 60.0f);
    ImGuiStyleExt ext;
    ext.HoverDelayNormal = 0.40f;
    ImGuiCompat::gStyleExt = &ext;
    auto body = [] {
        ImGui::Button("Item", ImVec2(100, 40));
        ImGui::SetItemTooltip("help %d", 1);
        ImGui::SetCursorPos(ImVec2(0, 100));
        ImGui::Button("Other", ImVec2(100, 40));
        if (ImGui::BeginItemTooltip()) {
            ImGui::TextUnformatted("other help");
            ImGui::EndTooltip();
        }
    };
    gui.MoveMouse(ImVec2(50, 20));
    int framesUntilShown = -1;
    for (int f = 0; f < 60 && framesUntilShown < 0; ++f) {
        gui.Frame(body);
        if (TooltipShown())
            framesUntilShown = f;
    }
    // 0.40 s at 60 frames per second.
    EXPECT_GE(framesUntilShown, 23);
    EXPECT_LE(framesUntilShown, 26);

    // To the other item: the delay starts again.
    gui.MoveMouse(ImVec2(50, 120));
    gui.Frames(3, body);
    EXPECT_FALSE(TooltipShown());
    gui.Frames(30, body);
    EXPECT_TRUE(TooltipShown());

    // Off every item: gone; back: delay again.
    gui.MoveMouse(ImVec2(300, 250));
    gui.Frames(2, body);
    EXPECT_FALSE(TooltipShown());
    gui.MoveMouse(ImVec2(50, 20));
    gui.Frames(2, body);
    EXPECT_FALSE(TooltipShown());

    // No delay configured: at once.
    ext.HoverDelayNormal = 0.0f;
    gui.MoveMouse(ImVec2(300, 250));
    gui.Frames(2, body);
    gui.MoveMouse(ImVec2(50, 20));
    gui.Frames(2, body);
    EXPECT_TRUE(TooltipShown());
    ImGuiCompat::gStyleExt = nullptr;
}

// -------------------------------------------------------------- mouse wheel

TEST(CompatMouseWheel, ClaimedItemKeepsTheWheelFromItsWindow)
{
    for (bool claim : {false, true}) {
        SCOPED_TRACE(claim ? "claimed" : "not claimed");
        ImGuiHeadless gui(ImVec2(400, 300));
        float value = 0.5f;
        float scroll = -1.0f;
        auto body = [&] {
            ImGui::BeginChild("list", ImVec2(300, 150), true);
            ImGui::SliderFloat("##v", &value, 0.0f, 1.0f);
            if (claim)
                ImGuiCompat::ClaimMouseWheel();
            for (int i = 0; i < 40; ++i)
                ImGui::Text("line %d", i);
            scroll = ImGui::GetScrollY();
            ImGui::EndChild();
        };
        gui.MoveMouse(ImVec2(60, 15));
        gui.Frames(3, body);
        gui.Wheel(-1.0f);
        gui.Frames(2, body);
        if (claim)
            EXPECT_EQ(scroll, 0.0f);
        else
            EXPECT_GT(scroll, 0.0f);
    }
}

// A notch's scroll target moves the window only when, taken as the next
// Begin takes it (whole pixels, within 0 ... the scroll limit), it differs
// from where the window is; a target left as it was, or none, is no notch.
TEST(CompatMouseWheel, ScrollTargetMovesOnlyWhenTheWindowWouldMove)
{
    struct Case {
        float scroll, max, before, after;
        bool moves;
        const char* what;
    };
    const Case cases[] = {
        {65.0f, 300.0f, FLT_MAX, 0.0f, true, "up to the top"},
        {0.0f, 300.0f, FLT_MAX, -65.0f, false, "up at the top"},
        {300.0f, 300.0f, FLT_MAX, 365.0f, false, "down at the end"},
        {250.0f, 300.0f, FLT_MAX, 315.0f, true, "down to the end"},
        {0.0f, 0.0f, FLT_MAX, 65.0f, false, "a window that cannot scroll"},
        {10.0f, 300.0f, FLT_MAX, 10.4f, false, "less than a pixel"},
        {10.0f, 300.0f, 75.0f, 75.0f, false, "a target from the last frame, left alone"},
        {10.0f, 300.0f, 75.0f, 140.0f, true, "a target from the last frame, changed"},
        {10.0f, 300.0f, FLT_MAX, FLT_MAX, false, "no target"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImGuiCompat::ScrollTargetMoves(c.scroll, c.max, c.before, c.after), c.moves) << c.what;
}

// A scrolled list with an item that takes the wheel; the pointer rests on
// an empty spot that the item moves under when the list scrolls back. One
// notch up scrolls the list and gives the item nothing, though the item is
// under the pointer in that frame and the raw wheel still holds the notch;
// the next notch, the pointer now resting on the item, steps the item and
// leaves the list where it is.
TEST(CompatMouseWheel, ANotchScrollsTheWindowOrStepsTheItemNeverBoth)
{
    ImGuiHeadless gui(ImVec2(400, 300));
    ImGuiCompat::InstallWheelNote();
    float scroll = -1.0f, taken = 0.0f, reversed = 0.0f, raw = 0.0f;
    bool hovered = false;
    auto body = [&] {
        ImGui::BeginChild("list", ImVec2(300, 150), true);
        ImGui::SetCursorPosY(100.0f);
        ImGui::InvisibleButton("item", ImVec2(280, 20));
        hovered = ImGui::IsItemHovered();
        taken = reversed = raw = 0.0f;
        if (hovered) {
            ImGuiCompat::ClaimMouseWheel();
            taken = ImGuiCompat::ItemMouseWheel();
            reversed = ImGuiCompat::ItemMouseWheel(true);
            raw = ImGui::GetIO().MouseWheel;
        }
        for (int i = 0; i < 40; ++i)
            ImGui::Text("line %d", i);
        scroll = ImGui::GetScrollY();
        ImGui::EndChild();
    };
    // The list scrolled down by one notch, the pointer over a text line.
    gui.MoveMouse(ImVec2(150, 60));
    gui.Frames(3, body);
    gui.Wheel(-1.0f);
    gui.Frames(2, body);
    const float step = scroll;
    ASSERT_GT(step, 30.0f);
    // The pointer where the item lies when the list is at the top (8 px of
    // padding, the item 100 px down, 20 px high): now a text line.
    gui.MoveMouse(ImVec2(150, 8.0f + 100.0f + 10.0f));
    gui.Frames(3, body);
    ASSERT_FALSE(hovered);
    gui.Wheel(1.0f);
    gui.Frame(body);
    EXPECT_EQ(scroll, 0.0f) << "the notch scrolls the list back";
    EXPECT_TRUE(hovered) << "the item arrives under the pointer";
    EXPECT_EQ(raw, 1.0f);
    EXPECT_EQ(taken, 0.0f) << "and does not take the notch as well";
    EXPECT_TRUE(ImGuiCompat::WheelScrolledWindow());
    gui.Wheel(1.0f);
    gui.Frame(body);
    EXPECT_EQ(scroll, 0.0f);
    EXPECT_EQ(taken, 1.0f) << "the next notch steps the item";
    gui.Wheel(-1.0f);
    gui.Frame(body);
    EXPECT_EQ(scroll, 0.0f) << "the item keeps the wheel from the list";
    EXPECT_EQ(taken, -1.0f);
    EXPECT_EQ(reversed, 1.0f);
    gui.Frame(body);
    EXPECT_EQ(taken, 0.0f) << "no notch";
}

// Controls read the wheel through ImGuiCompat::ItemMouseWheel: a direct read
// of the input record's wheel outside the compatibility layer (and the
// script player that writes it) would take notches that scrolled a window.
bool ReadsRawWheel(const std::string& text)
{
    static const std::regex read(R"((\.|->)\s*MouseWheel\b)");
    return std::regex_search(text, read);
}

TEST(CompatMouseWheel, SourceCheckRecognisesRawReads)
{
    const std::pair<const char*, bool> cases[] = {
        {"float w = ImGui::GetIO().MouseWheel;", true},
        {"in.wheel = io.MouseWheel;", true},
        {"x = g.IO. MouseWheel * 2;", true},
        {"p->MouseWheel", true},
        {"ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel)", false},
        {"ImGuiCompat::ClaimMouseWheel();", false},
        {"g.HoveredIdUsingMouseWheel = true;", false},
        {"io.MouseWheelH", false},
    };
    for (auto [text, expect] : cases)
        EXPECT_EQ(ReadsRawWheel(text), expect) << text;
}

TEST(CompatMouseWheel, NoControlReadsTheRawWheel)
{
    const fs::path root = ORVANE_SOURCE_DIR;
    // The layer itself, and the script player that feeds the input.
    const int files = ForEachSource(
        {"app", "base", "gui", "source", "dsp", "db", "geo", "dab", "trevask", "tools", "bench", "platform"},
        {root / "gui" / "ImGuiCompat.h", root / "app" / "testaids" / "AppScript.cpp"},
        [](const fs::path& p, const std::string& text) {
            EXPECT_FALSE(ReadsRawWheel(text)) << p.string() << ": read the wheel through ImGuiCompat::ItemMouseWheel";
        });
    EXPECT_GT(files, 50);
}

// ------------------------------------------------------------ renamed flags

TEST(CompatFlags, OverlapFlagsKeepTheirMeaning)
{
    EXPECT_EQ(ImGuiButtonFlags_AllowOverlap, ImGuiButtonFlags_AllowItemOverlap);
    EXPECT_EQ(ImGuiTreeNodeFlags_AllowOverlap, ImGuiTreeNodeFlags_AllowItemOverlap);
    EXPECT_EQ(ImGuiSelectableFlags_AllowOverlap, ImGuiSelectableFlags_AllowItemOverlap);
    EXPECT_EQ(ImGuiKey_KeypadEnter, ImGuiKey_KeyPadEnter);
}

TEST(CompatStyleExt, DefaultsUntilTheProgramBindsItsRecord)
{
    ImGuiCompat::gStyleExt = nullptr;
    EXPECT_EQ(&ImGui::GetStyleExt(), &ImGuiCompat::gStyleExtDefault);
    EXPECT_EQ(ImGui::GetStyleExt().SeparatorTextBorderSize, 3.0f);
    EXPECT_EQ(ImGui::GetStyleExt().HoverDelayNormal, 0.40f);
    ImGuiStyleExt mine;
    ImGuiCompat::gStyleExt = &mine;
    EXPECT_EQ(&ImGui::GetStyleExt(), &mine);
    ImGuiCompat::gStyleExt = nullptr;
}

}  // namespace
