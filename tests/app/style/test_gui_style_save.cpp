// Choosing and saving styles: the style as chosen leaves out what the frame
// pushed, a built-in style saved under a user name is byte-equal to its own
// file, and a failed save keeps the current style.
#include <gtest/gtest.h>

#include <cstring>

#include <imgui_internal.h>

#include "ui/ImGuiHeadless.h"
#include "app/settings_test_util.h"

#include "app/style/AppGuiBuiltinStyles.h"
#include "app/style/AppGuiStyle.h"
#include "app/style/AppGuiStyleSave.h"

namespace {

using settings_test::Bytes;
using settings_test::TempDir;

constexpr int32_t kDark = 2;
constexpr int32_t kUser1 = 6;
constexpr int32_t kUser2 = 7;

struct Records {
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    ImPlotStyle plot;
    AppGuiStyleRefs Refs() { return {&gui, &ext, &plot}; }
};

bool SameStyle(const ImGuiStyle& a, const ImGuiStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The live style records and the working directory for one test.
class LiveStyleIn {
public:
    LiveStyleIn(const std::filesystem::path& folder, AppGuiStyleExt* ext, ImPlotStyle* plot)
        : _before(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
        pLiveImGuiStyle = &ImGui::GetStyle();
        pLiveImGuiStyleExt = ext;
        pLivePlotStyle = plot;
    }
    ~LiveStyleIn()
    {
        pLiveImGuiStyle = nullptr;
        pLiveImGuiStyleExt = nullptr;
        pLivePlotStyle = nullptr;
        std::filesystem::current_path(_before);
    }
    LiveStyleIn(const LiveStyleIn&) = delete;
    LiveStyleIn& operator=(const LiveStyleIn&) = delete;

private:
    std::filesystem::path _before;
};

TEST(StyleAsChosen, LeavesOutEveryPushAndKeepsThemInForce)
{
    ImGuiHeadless gui;
    ImGuiStyle& live = ImGui::GetStyle();
    live.ItemSpacing = ImVec2(5, 3);
    live.Colors[ImGuiCol_Button] = ImVec4(0.1f, 0.2f, 0.3f, 1.0f);
    const ImGuiStyle chosen = live;

    gui.Frame([&] {
        EXPECT_TRUE(SameStyle(AppGuiStyleAsChosen(), chosen));   // nothing pushed
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 3));
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1, 0, 0, 1));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(9, 9));   // the same variable twice
        const ImGuiStyle pushed = live;

        const ImGuiStyle got = AppGuiStyleAsChosen();
        EXPECT_TRUE(SameStyle(got, chosen));
        // The pushed values stay in force and the stacks are intact.
        EXPECT_TRUE(SameStyle(live, pushed));
        EXPECT_EQ(GImGui->StyleVarStack.Size, 3);
        EXPECT_EQ(GImGui->ColorStack.Size, 1);

        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor();
    });
    EXPECT_TRUE(SameStyle(live, chosen));
}

TEST(StyleSetChosen, PushedValuesStayAndPopsBringTheNewStyle)
{
    ImGuiHeadless gui;
    ImGuiStyle& live = ImGui::GetStyle();
    ImGuiStyle next = live;
    next.ItemSpacing = ImVec2(11, 12);
    next.FramePadding = ImVec2(13, 14);
    next.FrameRounding = 7.0f;
    next.Colors[ImGuiCol_Button] = ImVec4(0.5f, 0.6f, 0.7f, 1.0f);
    next.Colors[ImGuiCol_Text] = ImVec4(0.9f, 0.8f, 0.7f, 1.0f);

    gui.Frame([&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(9, 9));
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1, 0, 0, 1));

        AppGuiStyleSetChosen(next);
        // What is pushed stays in force; the rest is the new style.
        EXPECT_EQ(live.ItemSpacing.x, 9.0f);
        EXPECT_EQ(live.Alpha, 0.5f);
        EXPECT_EQ(live.Colors[ImGuiCol_Button].x, 1.0f);
        EXPECT_EQ(live.FramePadding.x, 13.0f);
        EXPECT_EQ(live.FrameRounding, 7.0f);
        EXPECT_EQ(live.Colors[ImGuiCol_Text].x, 0.9f);
        // The style as chosen is now the new one.
        EXPECT_TRUE(SameStyle(AppGuiStyleAsChosen(), next));

        ImGui::PopStyleVar(2);
        EXPECT_EQ(live.ItemSpacing.x, 4.0f);   // the outer push is still in force
        EXPECT_EQ(live.Alpha, next.Alpha);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    });
    EXPECT_TRUE(SameStyle(live, next));
}

TEST(StyleSave, BuiltinDarkSavedAsUser1IsByteEqualAndBecomesCurrent)
{
    TempDir dir;
    Records dark;
    ASSERT_TRUE(AppGuiBuiltinStyle(kDark, dark.Refs()));
    ASSERT_TRUE(AppGuiSaveStyle(kDark, dir.path(), dark.Refs()));   // the built-in file

    Records live;
    int32_t current = -1;
    ASSERT_EQ(AppGuiChooseStyle(kDark, dir.path(), live.Refs(), &current), kDark);
    EXPECT_EQ(current, kDark);

    ASSERT_TRUE(AppGuiSaveStyleTo(kUser1, true, dir.path(), live.Refs(), &current));
    EXPECT_EQ(current, kUser1);
    const Bytes builtin = settings_test::ReadBytes(dir / "KX4Style_Dark.gui");
    ASSERT_EQ(builtin.size(), kAppStyleFileSize);
    EXPECT_EQ(settings_test::ReadBytes(dir / "KX4Style_User1.gui"), builtin);

    // Saving a user style under its own index leaves the current index alone.
    int32_t user = kUser2;
    ASSERT_TRUE(AppGuiSaveStyleTo(kUser2, false, dir.path(), live.Refs(), &user));
    EXPECT_EQ(user, kUser2);
}

TEST(StyleSave, FailedSaveKeepsTheCurrentStyle)
{
    TempDir dir;
    Records live;
    ASSERT_TRUE(AppGuiBuiltinStyle(kDark, live.Refs()));
    int32_t current = kDark;
    const std::filesystem::path missing = dir.path() / "no-such-folder";
    EXPECT_FALSE(AppGuiSaveStyleTo(kUser1, true, missing, live.Refs(), &current));
    EXPECT_EQ(current, kDark);
    EXPECT_FALSE(std::filesystem::exists(missing / "KX4Style_User1.gui"));
    // An index outside the nine styles writes nothing either.
    EXPECT_FALSE(AppGuiSaveStyleTo(9, true, dir.path(), live.Refs(), &current));
    EXPECT_EQ(current, kDark);
}

// The program's own load and save (start-up, the style chooser, the save
// buttons): the live records and the working directory, and the style as
// chosen whatever the frame has pushed.
TEST(StyleLive, LoadAndSaveTakeTheStyleAsChosenInTheWorkingDirectory)
{
    TempDir dir;
    Records dark;
    ASSERT_TRUE(AppGuiBuiltinStyle(kDark, dark.Refs()));
    ASSERT_TRUE(AppGuiSaveStyle(kDark, dir.path(), dark.Refs()));   // the built-in file
    ImGuiHeadless gui;
    AppGuiStyleExt ext = dark.ext;
    ImPlotStyle plot = dark.plot;
    ImGui::GetStyle() = dark.gui;
    LiveStyleIn live(dir.path(), &ext, &plot);

    int32_t current = kDark;
    gui.Frame([&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, 1));
        EXPECT_TRUE(AppGuiSaveLiveStyleTo(kUser1, true, &current));
        ImGui::PopStyleVar();
    });
    EXPECT_EQ(current, kUser1);
    const Bytes builtin = settings_test::ReadBytes(dir / "KX4Style_Dark.gui");
    ASSERT_EQ(builtin.size(), kAppStyleFileSize);
    EXPECT_EQ(settings_test::ReadBytes(dir / "KX4Style_User1.gui"), builtin);

    // A style without a file gives the default style.
    EXPECT_EQ(AppGuiLoadStyle(kUser2), kAppDefaultStyleIndex);
    Records def;
    AppGuiSetDefaultStyle(&def.gui, &def.ext, &def.plot);
    EXPECT_EQ(std::memcmp(&ImGui::GetStyle().Colors, &def.gui.Colors, sizeof def.gui.Colors), 0);

    // Loaded while the frame has a push in force: the push stays until it
    // is popped, then the loaded style is the live one.
    gui.Frame([&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, 1));
        EXPECT_EQ(AppGuiLoadStyle(kUser1), kUser1);
        EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 1.0f);
        ImGui::PopStyleVar();
    });
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, dark.gui.ItemSpacing.x);
    ASSERT_TRUE(AppGuiSaveStyle(kUser2));
    EXPECT_EQ(settings_test::ReadBytes(dir / "KX4Style_User2.gui"), builtin);
}

TEST(StyleChoose, MissingUserStyleGivesDefault)
{
    TempDir dir;
    Records live;
    int32_t current = kDark;
    EXPECT_EQ(AppGuiChooseStyle(kUser2, dir.path(), live.Refs(), &current), kAppDefaultStyleIndex);
    EXPECT_EQ(current, kAppDefaultStyleIndex);
    Records def;
    AppGuiSetDefaultStyle(&def.gui, &def.ext, &def.plot);
    EXPECT_EQ(std::memcmp(&live.gui.Colors, &def.gui.Colors, sizeof def.gui.Colors), 0);
}

}  // namespace
