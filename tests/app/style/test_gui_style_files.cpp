// The nine named styles, their files, the built-in styles and the default
// style: names, exact file sizes, byte-exact round trips, and every way a
// style file can be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/settings_test_util.h"

#include "app/style/AppGuiBuiltinStyles.h"
#include "app/style/AppGuiStyleFiles.h"
#include "ui/ImGuiHeadless.h"
#include "ui/plot/implot.h"

namespace {

using settings_test::Bytes;
using settings_test::TempDir;
namespace fs = std::filesystem;

// Three records with the contexts' library defaults.
struct Records {
    // Default construction of the two library records gives their library defaults, so a fresh
    // Records encodes to a known baseline.
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    ImPlotStyle plot;
    // The pointers refer to this object's members and stay valid only while it lives.
    AppGuiStyleRefs Refs() { return {&gui, &ext, &plot}; }
};

// Encodes the three records exactly as a save would and copies the fixed-size image into a byte
// vector, so tests can compare records, files and expected bytes with one equality.
Bytes FileImage(Records& r)
{
    AppStyleFileImage image;
    AppGuiBuildStyleFile(r.gui, r.ext, r.plot, image);
    return Bytes(image, image + sizeof image);
}

// Records count as equal when their file images match, so fields the file does not store are
// ignored by this comparison.
bool SameRecords(Records& a, Records& b) { return FileImage(a) == FileImage(b); }

// Style indexes run 0 to 8 in the order of this array, so indexes 6 to 8 are the three user
// styles; each file name is the display name between the prefix KX4Style_ and the suffix .gui.
TEST(StyleNames, DisplayAndFileNames)
{
    const char* names[] = {"Army", "Classic", "Dark", "Default", "Ambrel", "Light", "User1", "User2", "User3"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(AppGuiStyleDisplayName(i), names[i]);
        EXPECT_EQ(AppGuiStyleFileName(i), std::string("KX4Style_") + names[i] + ".gui");
    }
    // An index outside 0 to 8 has no name: the display name is null and the file name is an empty
    // string, on either side of the range.
    for (int bad : {-1, 9, 100}) {
        EXPECT_EQ(AppGuiStyleDisplayName(bad), nullptr);
        EXPECT_TRUE(AppGuiStyleFileName(bad).empty());
    }
}

// The header is 32 bytes: 16 bytes of magic, a 64-bit version at offset 16, and the GUI and plot
// block sizes as 32-bit values at offsets 24 and 28. With a 1888-byte GUI block the plot block
// starts at 32 + 1888 = 1920, and 1920 + 516 = 2436 is the whole file.
TEST(StyleFile, HeaderAndExactSize)
{
    Records r;
    const Bytes image = FileImage(r);
    ASSERT_EQ(image.size(), 2436u);
    EXPECT_EQ(std::memcmp(image.data(), "KX4GUIFILE_v001\0", 16), 0);
    EXPECT_EQ(settings_test::Get<uint64_t>(image, 16), 1u);
    EXPECT_EQ(settings_test::Get<uint32_t>(image, 24), 1888u);
    EXPECT_EQ(settings_test::Get<uint32_t>(image, 28), 516u);
    EXPECT_EQ(1920u + 516u, image.size());
}

// Each built-in style must survive build, save, load and save again with identical bytes, and the
// saved file must be exactly the file size and the in-memory image.
TEST(BuiltinStyles, EachRoundTripsByteExactlyThroughItsFile)
{
    TempDir dir;
    for (int i = 0; i < kAppBuiltinStyleCount; ++i) {
        SCOPED_TRACE(AppGuiStyleDisplayName(i));
        Records built;
        ASSERT_TRUE(AppGuiBuiltinStyle(i, built.Refs()));
        ASSERT_TRUE(AppGuiSaveStyle(i, dir.path(), built.Refs()));
        const Bytes written = settings_test::ReadBytes(dir.path() / AppGuiStyleFileName(i));
        ASSERT_EQ(written.size(), kAppStyleFileSize);
        EXPECT_EQ(written, FileImage(built));

        Records loaded;
        // Setting Alpha first shows that loading overwrites the field rather than leaving the
        // value already in the record.
        loaded.gui.Alpha = 0.3f;  // something the file replaces
        // A successful load returns the index it was asked for; a refused file would return 3
        // instead.
        ASSERT_EQ(AppGuiLoadStyle(i, dir.path(), loaded.Refs()), i);
        EXPECT_TRUE(SameRecords(loaded, built));
        // Saving the loaded records reproduces the first file, so the load keeps no value that
        // differs from what was saved.
        ASSERT_TRUE(AppGuiSaveStyle(i, dir.path(), loaded.Refs()));
        EXPECT_EQ(settings_test::ReadBytes(dir.path() / AppGuiStyleFileName(i)), written);
    }
}

// The style files shipped in the run folder must be byte-identical to the built-in styles, and no
// user style file may be shipped there.
TEST(BuiltinStyles, FilesOfTheRunFolderAreTheBuiltinOnes)
{
    for (int i = 0; i < kAppBuiltinStyleCount; ++i) {
        Records built;
        ASSERT_TRUE(AppGuiBuiltinStyle(i, built.Refs()));
        EXPECT_EQ(settings_test::ReadBytes(fs::path(ORVANE_RUN_DIR) / AppGuiStyleFileName(i)), FileImage(built))
            << AppGuiStyleDisplayName(i);
    }
    for (int i = kAppFirstUserStyle; i < kAppStyleCount; ++i)
        EXPECT_FALSE(fs::exists(fs::path(ORVANE_RUN_DIR) / AppGuiStyleFileName(i))) << "user styles are the user's";
}

// Each image is compared with every earlier one (j below i), so every pair of built-in styles is
// checked once.
TEST(BuiltinStyles, TheyDifferFromEachOther)
{
    Bytes images[kAppBuiltinStyleCount];
    for (int i = 0; i < kAppBuiltinStyleCount; ++i) {
        Records r;
        ASSERT_TRUE(AppGuiBuiltinStyle(i, r.Refs()));
        images[i] = FileImage(r);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(images[i], images[j]) << i << " " << j;
    }
    Records r;
    // Index 6 is the first user style and -1 is out of range; neither has a built-in style.
    EXPECT_FALSE(AppGuiBuiltinStyle(6, r.Refs()));
    EXPECT_FALSE(AppGuiBuiltinStyle(-1, r.Refs()));
}

// The default style sets only some fields: Alpha, IndentSpacing and the plot line weight are set
// to unusual values first and must survive the call unchanged.
TEST(DefaultStyle, TellingValuesAndUntouchedFields)
{
    Records r;
    r.gui.Alpha = 0.6f;              // not a field of the default style
    r.gui.IndentSpacing = 33.0f;
    r.plot.LineWeight = 2.0f;
    AppGuiSetDefaultStyle(&r.gui, &r.ext, &r.plot);
    EXPECT_EQ(r.gui.Alpha, 0.6f);
    EXPECT_EQ(r.gui.IndentSpacing, 33.0f);
    EXPECT_EQ(r.plot.LineWeight, 2.0f);

    EXPECT_EQ(r.gui.WindowPadding.x, 8.0f);
    EXPECT_EQ(r.gui.WindowPadding.y, 4.0f);
    EXPECT_EQ(r.gui.WindowRounding, 4.0f);
    EXPECT_EQ(r.gui.FramePadding.x, 3.0f);
    EXPECT_EQ(r.gui.FrameRounding, 2.0f);
    EXPECT_EQ(r.gui.FrameBorderSize, 1.0f);
    EXPECT_EQ(r.gui.ItemSpacing.x, 5.0f);
    EXPECT_EQ(r.gui.ItemSpacing.y, 3.0f);
    EXPECT_EQ(r.gui.ItemInnerSpacing.x, 4.0f);
    EXPECT_EQ(r.gui.CellPadding.x, 1.0f);
    EXPECT_EQ(r.gui.CellPadding.y, 3.0f);
    EXPECT_EQ(r.gui.ScrollbarRounding, 4.0f);
    EXPECT_EQ(r.gui.GrabRounding, 2.0f);
    EXPECT_EQ(r.gui.DisplaySafeAreaPadding.x, 4.0f);
    EXPECT_EQ(r.gui.DisplaySafeAreaPadding.y, 2.0f);
    EXPECT_EQ(r.plot.MinorAlpha, 0.25f);

    // A row gives an index into the combined colour table, where 0 to 54 are library colours and
    // the named constants are program colours, and the exact colour the default style must put
    // there.
    struct Row {
        int index;
        ImVec4 rgba;
    };
    const Row rows[] = {
        {0, {1.00f, 1.00f, 1.00f, 1.00f}},
        {2, {0.11f, 0.11f, 0.11f, 1.00f}},
        {3, {0, 0, 0, 0}},
        {18, {0.98f, 0.98f, 0.00f, 1.00f}},
        {30, {0.78f, 0.00f, 0.00f, 1.00f}},
        {45, {0, 0, 0, 0}},
        {AppGuiCol_AppBackground, {0.17f, 0.17f, 0.17f, 1.00f}},
        {AppGuiCol_CustomButton, {0.70f, 0.35f, 0.00f, 1.00f}},
        {AppGuiCol_NotifyText, {0.87f, 0.68f, 0.00f, 1.00f}},
        {AppGuiCol_SmeterText, {0.11f, 0.11f, 0.11f, 0.94f}},
        {AppGuiCol_Marker, {0.98f, 0.98f, 0.00f, 0.80f}},
        {AppGuiCol_TuningLineOff, {0.49f, 0.29f, 0.29f, 0.35f}},
        {AppGuiCol_Bandwidth, {0.71f, 0.80f, 0.74f, 0.23f}},
        {AppGuiCol_PlaybackButtonIcons, {0.98f, 0.98f, 0.10f, 1.00f}},
        {AppGuiCol_PlaybackButtonMarkedActive, {1.00f, 0.50f, 0.00f, 1.00f}},
    };
    // The slot lookup resolves each table index to the record that holds it; a null slot would
    // mean the index is not in the table.
    for (const Row& row : rows) {
        const ImVec4* c = AppGuiStyleColorSlot(r.gui, r.ext, row.index);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->x, row.rgba.x) << AppGuiGetStyleColorName(row.index);
        EXPECT_EQ(c->y, row.rgba.y) << AppGuiGetStyleColorName(row.index);
        EXPECT_EQ(c->z, row.rgba.z) << AppGuiGetStyleColorName(row.index);
        EXPECT_EQ(c->w, row.rgba.w) << AppGuiGetStyleColorName(row.index);
    }
    // Plot colours marked automatic have alpha -1, so this counts how many plot colours the
    // default style leaves to the plot library.
    int automatic = 0;
    for (const ImVec4& c : r.plot.Colors)
        automatic += c.w == -1.0f;
    EXPECT_GT(automatic, ImPlotCol_COUNT / 2) << "most plot colours are automatic";
}

// A style file in dir for index 1 ("Classic") built from a recognisable
// style, then spoiled.
struct LoadCase {
    // Case name, shown by the parameterised test.
    const char* what;
    // Changes the valid file image before it is written to disk.
    std::function<void(Bytes&)> spoil;
    // Whether the load should take the file (return 1) or fall back to the default style (return
    // 3).
    bool accepted;
};

class StyleLoad : public ::testing::TestWithParam<LoadCase> {};

// The source values differ from both the library defaults and the default style, so each
// expectation shows which of them ended up in the live records.
TEST_P(StyleLoad, AcceptsOrFallsBackToTheDefault)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    Records source;
    source.gui.Alpha = 0.9f;
    source.gui.WindowPadding = ImVec2(11, 12);
    source.ext.Colors[0] = ImVec4(0.5f, 0.4f, 0.3f, 1.0f);
    source.plot.LineWeight = 1.75f;
    Bytes image = FileImage(source);
    c.spoil(image);
    settings_test::WriteBytes(dir.path() / "KX4Style_Classic.gui", image);

    Records live;
    // Alpha 0.55 is neither the file's value nor one the default style sets, so it tells a
    // fallback (value kept) apart from an accepted file (value replaced by 0.9).
    live.gui.Alpha = 0.55f;
    const int got = AppGuiLoadStyle(1, dir.path(), live.Refs());
    if (c.accepted) {
        EXPECT_EQ(got, 1);
        EXPECT_EQ(live.gui.Alpha, 0.9f);
        EXPECT_EQ(live.gui.WindowPadding.y, 12.0f);
        EXPECT_EQ(live.ext.Colors[0].y, 0.4f);
        EXPECT_EQ(live.plot.LineWeight, 1.75f);
    } else {
        // A refused file makes the load return 3, the Default style's index, and apply the default
        // style instead of keeping the live records as they were.
        EXPECT_EQ(got, 3);
        EXPECT_EQ(live.gui.Alpha, 0.55f) << "the default style leaves this field";
        EXPECT_EQ(live.gui.WindowPadding.x, 8.0f) << "default style applied";
        EXPECT_EQ(live.gui.WindowPadding.y, 4.0f);
        // Program colour 0 of the extension record is App Background (table entry 55), whose
        // default red is 0.17.
        EXPECT_EQ(live.ext.Colors[0].x, 0.17f) << "default App Background";
    }
}

// Makes a spoil step that writes one typed value at a byte offset; offset and value are captured
// by copy so the step can run after this call returns.
template <class T>
std::function<void(Bytes&)> PutAt(std::size_t offset, T value)
{
    return [=](Bytes& b) { settings_test::Put(b, offset, value); };
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The GUI block starts right after the header, and the plot block starts after the 1888-byte GUI
// block.
constexpr std::size_t kGui = kAppStyleHeaderSize;
constexpr std::size_t kPlot = kAppStyleHeaderSize + 1888;

// Each case spoils one thing: the magic is checked only in its first eleven characters
// ("KX4GUIFILE_"), the size must be exactly right, the version and both block sizes must match,
// and single fields are range-checked. The GUI offsets are WindowPadding (8), FrameRounding (68),
// the menu button position (40), the colour button position (148) and colour entry 60 of the table
// at 220 with 16 bytes per entry; in the plot block 0 is the line weight, 4 the marker and 508 the
// colormap.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleLoad,
    ::testing::Values(
        LoadCase{"intact", [](Bytes&) {}, true},
        LoadCase{"magic differs after its eleventh character", [](Bytes& b) { std::memcpy(b.data(), "KX4GUIFILE_x9z", 14); },
                 true},
        LoadCase{"magic differs within its first eleven", [](Bytes& b) { b[3] = 'X'; }, false},
        LoadCase{"one byte more", [](Bytes& b) { b.push_back(0); }, false},
        LoadCase{"one byte less", [](Bytes& b) { b.pop_back(); }, false},
        LoadCase{"empty", [](Bytes& b) { b.clear(); }, false},
        LoadCase{"version 2", PutAt<uint64_t>(16, 2), false},
        LoadCase{"GUI block size 1100", PutAt<uint32_t>(24, 1100), false},
        LoadCase{"plot block size 0", PutAt<uint32_t>(28, 0), false},
        LoadCase{"NaN window padding", PutAt<float>(kGui + 8, kNaN), false},
        LoadCase{"negative frame rounding", PutAt<float>(kGui + 68, -2.0f), false},
        LoadCase{"menu button position 7", PutAt<int32_t>(kGui + 40, 7), false},
        LoadCase{"colour button position -1", PutAt<int32_t>(kGui + 148, -1), false},
        LoadCase{"NaN program colour", PutAt<float>(kGui + 220 + 60 * 16, kNaN), false},
        LoadCase{"plot marker 99", PutAt<int32_t>(kPlot + 4, 99), false},
        LoadCase{"plot colormap -1", PutAt<int32_t>(kPlot + 508, -1), false},
        LoadCase{"NaN plot line weight", PutAt<float>(kPlot + 0, kNaN), false}));

// ------------------------------------------------------------ radii

// One frame with the given styles that draws every radius a style sets:
// rounded windows, a child, a popup, frames, a scrollbar, slider grabs,
// tabs and a plot with circle markers.
void DrawFrameWith(const ImGuiStyle& gui, const ImPlotStyle& plot)
{
    // The GUI context is created first and outlives the plot context, which is destroyed
    // explicitly at the end while the GUI context still exists.
    ImGuiHeadless headless(ImVec2(800, 600));
    ImPlotContext* plotCtx = ImPlot::CreateContext();
    // The styles under test are copied into the live contexts, so every widget below is drawn with
    // the loaded radii.
    ImGui::GetStyle() = gui;
    ImPlot::GetStyle() = plot;
    const float xs[3] = {0.0f, 1.0f, 2.0f}, ys[3] = {1.0f, 2.0f, 0.5f};
    float value = 0.5f;
    // Three frames are drawn; the popup is opened only in the first frame and stays open in the
    // frames after it.
    for (int frame = 0; frame < 3; ++frame) {
        headless.BeginFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        ImGui::Begin("Rounded");
        ImGui::Button("Button");
        ImGui::SliderFloat("Slider", &value, 0.0f, 1.0f);
        bool check = true;
        ImGui::Checkbox("Check", &check);
        if (ImGui::BeginTabBar("##tabs")) {
            if (ImGui::BeginTabItem("One"))
                ImGui::EndTabItem();
            if (ImGui::BeginTabItem("Two"))
                ImGui::EndTabItem();
            ImGui::EndTabBar();
        }
        // The child has a border, so its rounding is used in drawing.
        ImGui::BeginChild("##child", ImVec2(200, 80), true);
        for (int i = 0; i < 20; ++i)
            ImGui::Text("line %d", i);
        ImGui::EndChild();
        if (frame == 0)
            ImGui::OpenPopup("##popup");
        if (ImGui::BeginPopup("##popup")) {
            ImGui::Text("popup");
            ImGui::EndPopup();
        }
        if (ImPlot::BeginPlot("##plot", ImVec2(300, 150))) {
            // Circle markers draw with the plot style's marker size as their radius.
            ImPlot::SetNextMarkerStyle(ImPlotMarker_Circle);
            ImPlot::PlotScatter("points", xs, ys, 3);
            ImPlot::EndPlot();
        }
        ImGui::End();
        headless.EndFrame();
    }
    ImPlot::DestroyContext(plotCtx);
}

struct RadiusCase {
    // Case name, shown when the loaded value differs.
    const char* what;
    // Byte offset of one float in the whole file image.
    std::size_t offset;   // in the file
    // Value written into the file before loading.
    float stored;
    // Value the loaded records must hold.
    float loaded;
};

class StyleRadius : public ::testing::TestWithParam<RadiusCase> {};

// A damaged or hand-edited radius that the GUI library cannot draw (a tiny
// positive number made it divide by zero in the first frame) is rounded on
// loading; the style is still taken and a frame draws.
TEST_P(StyleRadius, LoadsRoundedAndAFrameDraws)
{
    // Built-in style 3 (Default) is the base, written under its own file name, so a load that
    // takes the file returns 3 just as a fallback would; the checks on the bytes tell the two
    // apart.
    const RadiusCase& c = GetParam();
    TempDir dir;
    Records source;
    ASSERT_TRUE(AppGuiBuiltinStyle(3, source.Refs()));
    Bytes image = FileImage(source);
    settings_test::Put(image, c.offset, c.stored);
    settings_test::WriteBytes(dir.path() / "KX4Style_Default.gui", image);

    Records live;
    ASSERT_EQ(AppGuiLoadStyle(3, dir.path(), live.Refs()), 3);
    // The loaded value is read back by encoding the live records and taking the float at the same
    // file offset.
    EXPECT_EQ(settings_test::Get<float>(FileImage(live), c.offset), c.loaded) << c.what;
    // Everything else as stored.
    Bytes expected = image;
    // The expected image is the stored one with only this field changed, so the load must leave
    // every other byte as it was stored.
    settings_test::Put(expected, c.offset, c.loaded);
    EXPECT_EQ(FileImage(live), expected);
    DrawFrameWith(live.gui, live.plot);
}

// A tiny positive float, far below half a pixel.
constexpr float kTiny = 1.18e-38f;

// GUI roundings below 0.5 load as 0 and from 0.5 up are kept. A marker size that is tiny loads as
// 0, one from just above 0.5 up to 0.99 loads as 1, and 1.5 is kept. The GUI offsets 16, 44, 52,
// 68, 120, 128 and 136 are the window, child, popup, frame, scrollbar, grab and tab roundings, and
// plot offset 8 is the marker size.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleRadius,
    ::testing::Values(RadiusCase{"window rounding tiny", kGui + 16, kTiny, 0.0f},
                      RadiusCase{"child rounding tiny", kGui + 44, kTiny, 0.0f},
                      RadiusCase{"popup rounding tiny", kGui + 52, kTiny, 0.0f},
                      RadiusCase{"frame rounding tiny", kGui + 68, kTiny, 0.0f},
                      RadiusCase{"scrollbar rounding tiny", kGui + 120, kTiny, 0.0f},
                      RadiusCase{"grab rounding tiny", kGui + 128, kTiny, 0.0f},
                      RadiusCase{"tab rounding tiny", kGui + 136, kTiny, 0.0f},
                      RadiusCase{"window rounding 0.49", kGui + 16, 0.49f, 0.0f},
                      RadiusCase{"window rounding 0.5 stays", kGui + 16, 0.5f, 0.5f},
                      RadiusCase{"frame rounding 7.25 stays", kGui + 68, 7.25f, 7.25f},
                      RadiusCase{"plot marker size tiny", kPlot + 8, kTiny, 0.0f},
                      RadiusCase{"plot marker size 0.5 plus a little", kPlot + 8, 0.5000001f, 1.0f},
                      RadiusCase{"plot marker size 0.99", kPlot + 8, 0.99f, 1.0f},
                      RadiusCase{"plot marker size 1.5 stays", kPlot + 8, 1.5f, 1.5f}));

// Every rounding of the GUI style tiny at once, with the plot marker size
// just above half a pixel: the file the fault was found with.
TEST(StyleRadius, AllRadiiTinyAtOnce)
{
    TempDir dir;
    Records source;
    ASSERT_TRUE(AppGuiBuiltinStyle(3, source.Refs()));
    Bytes image = FileImage(source);
    // Writes the tiny value over all seven GUI roundings of the Default style image.
    for (std::size_t off : {16, 44, 52, 68, 120, 128, 136})
        settings_test::Put(image, kGui + off, kTiny);
    settings_test::Put(image, kPlot + 8, 0.5000001f);
    settings_test::WriteBytes(dir.path() / "KX4Style_Default.gui", image);
    Records live;
    ASSERT_EQ(AppGuiLoadStyle(3, dir.path(), live.Refs()), 3);
    for (float r : {live.gui.WindowRounding, live.gui.ChildRounding, live.gui.PopupRounding, live.gui.FrameRounding,
                    live.gui.ScrollbarRounding, live.gui.GrabRounding, live.gui.TabRounding})
        EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(live.plot.MarkerSize, 1.0f);
    DrawFrameWith(live.gui, live.plot);
}

// A missing file (indexes 0 and 7) and an index outside 0 to 8 both make the load return 3 and
// apply the default style, whose frame border size is 1.
TEST(StyleLoad, MissingFileOrBadIndex)
{
    TempDir dir;
    for (int index : {0, 7, 9, -1, 1000}) {
        Records live;
        EXPECT_EQ(AppGuiLoadStyle(index, dir.path(), live.Refs()), 3) << index;
        EXPECT_EQ(live.gui.FrameBorderSize, 1.0f) << "default style applied";
    }
    // A folder where the file should be.
    fs::create_directory(dir.path() / "KX4Style_User2.gui");
    Records live;
    // A folder with the file's name cannot be read as a file, so this load falls back to the
    // default style too.
    EXPECT_EQ(AppGuiLoadStyle(7, dir.path(), live.Refs()), 3);
}

// Out-of-range indexes and a missing folder make the save fail, and nothing is created in the
// folder.
TEST(StyleSave, IndexOutOfRangeOrUnwritableWritesNothing)
{
    TempDir dir;
    Records r;
    EXPECT_FALSE(AppGuiSaveStyle(9, dir.path(), r.Refs()));
    EXPECT_FALSE(AppGuiSaveStyle(-1, dir.path(), r.Refs()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(AppGuiSaveStyle(6, dir.path() / "no-such-folder", r.Refs()));

    // A failed save keeps the earlier file.
    ASSERT_TRUE(AppGuiSaveStyle(6, dir.path(), r.Refs()));
    const Bytes before = settings_test::ReadBytes(dir.path() / "KX4Style_User1.gui");
    // Skipped when running as root, because root is not held back by permission bits.
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0500);
        r.gui.Alpha = 0.2f;
        EXPECT_FALSE(AppGuiSaveStyle(6, dir.path(), r.Refs()));
        ::chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(settings_test::ReadBytes(dir.path() / "KX4Style_User1.gui"), before);
    }
}

// A built-in style (2, Dark) saved under a user index (6, User1) is a normal full-size file and
// loads back as index 6 with the same records.
TEST(StyleSave, BuiltinSavedAsUserStyleLoadsUnderTheUserIndex)
{
    TempDir dir;
    Records dark;
    ASSERT_TRUE(AppGuiBuiltinStyle(2, dark.Refs()));
    ASSERT_TRUE(AppGuiSaveStyle(6, dir.path(), dark.Refs()));
    EXPECT_EQ(fs::file_size(dir.path() / "KX4Style_User1.gui"), kAppStyleFileSize);
    Records live;
    EXPECT_EQ(AppGuiLoadStyle(6, dir.path(), live.Refs()), 6);
    EXPECT_TRUE(SameRecords(live, dark));
}

// Parsing refuses null data and a null record pointer, and takes a valid image.
TEST(StyleParse, NullRecordsOrData)
{
    Records r;
    const Bytes image = FileImage(r);
    EXPECT_FALSE(AppGuiParseStyleFile(nullptr, image.size(), r.Refs()));
    EXPECT_FALSE(AppGuiParseStyleFile(image.data(), image.size(), {nullptr, &r.ext, &r.plot}));
    EXPECT_TRUE(AppGuiParseStyleFile(image.data(), image.size(), r.Refs()));
    // A bad plot block leaves a new GUI block unused too.
    Records other;
    other.gui.Alpha = 0.4f;
    Bytes mixed = FileImage(other);
    // Only the plot block is spoiled here, with a NaN line weight.
    settings_test::Put(mixed, kPlot + 0, kNaN);
    const float alpha = r.gui.Alpha;
    EXPECT_FALSE(AppGuiParseStyleFile(mixed.data(), mixed.size(), r.Refs()));
    // The GUI block was valid, yet Alpha keeps its old value, so both blocks are checked before
    // either record is written.
    EXPECT_EQ(r.gui.Alpha, alpha);
}

}  // namespace
