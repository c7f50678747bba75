// The Memories Manager window drawn without a display: the buttons are
// pressed with the mouse at the rectangles the window reports, the delete
// question is answered, and the database-unavailable line and the warning
// line appear as the state says.
#include <gtest/gtest.h>

#include <string>

#include "FakeMemoriesHost.h"
#include "app/AppGuiMainGlobals.h"
#include "app/AppGuiPopup.h"
#include "app/AppLocaleFormat.h"
#include "app/AppStateDump.h"
#include "db/memories/AppGuiMemories.h"
#include "gui/ImGuiHeadless.h"

namespace {

template <size_t N>
void Set(char (&dst)[N], const char* text)
{
    std::snprintf(dst, N, "%s", text);
}

class ManagerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSetNumberLocale("C");
        AppStateEnableItems(true);
        host.modes = {1, 2, 5, 6};
        host.demod = 6;
        m.bankIds[0] = 1;
        m.rowsShown = 1;
        m.total = 1;
        m.rows[0] = AppMemoryRecord{};
        m.rows[0].ID = 5;
        m.rows[0].FreqHz = 9420000;
        m.rows[0].idModo = 6;
        Set(m.rows[0].Name, "row");
        m.rows[0].latitude = m.rows[0].longitude = MEMORY_NO_POSITION;
        nDbErrorFlags = 0;
    }
    void TearDown() override
    {
        AppStateEnableItems(false);
        nDbErrorFlags = 0;
    }

    // One frame of the manager (and the popup bookkeeping of the shell).
    void Frame()
    {
        AppStateClearItems();
        gui.BeginFrame();
        m.GuiShowMemoriesManager("HF 1", &open);
        AppGuiPopupEndFrame();
        gui.EndFrame();
    }
    // Presses and releases the left button over an item of the last frame.
    bool Click(const std::string& item)
    {
        ImVec2 a, b;
        if (!AppStateFindItem("Memories Manager - HF 1/" + item, &a, &b) &&
            !AppStateFindItem(item, &a, &b))
            return false;
        gui.MoveMouse(ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2));
        Frame();
        gui.PressMouse(ImGuiMouseButton_Left);
        Frame();
        gui.ReleaseMouse(ImGuiMouseButton_Left);
        Frame();
        return true;
    }

    ImGuiHeadless gui{ImVec2(1200, 900)};
    FakeMemoriesHost host;
    CAppGuiMemories m{&host, 0};
    bool open = true;
};

int Count(const FakeMemoriesHost& h, const std::string& op)
{
    int n = 0;
    for (const auto& c : h.calls)
        n += c.op == op;
    return n;
}

TEST_F(ManagerWindowTest, AddButtonPostsTheForm)
{
    Frame();
    Frame();
    Set(m.form.freqText, "7205.5");
    Set(m.form.name, "typed");
    ASSERT_TRUE(Click("Add"));
    ASSERT_EQ(Count(host, "Add"), 1);
    EXPECT_DOUBLE_EQ(host.calls.back().value, 7205500.0);
    EXPECT_EQ(host.calls.back().text, "typed");
    EXPECT_EQ(host.calls.back().a, 1) << "\"-\" in Edit mode writes AM";
}

TEST_F(ManagerWindowTest, DisabledButtonsDoNothing)
{
    Frame();
    Frame();
    // No memory selected: Save and Delete are disabled; Clear outside
    // Search mode too.
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(Click("Delete"));
    EXPECT_FALSE(m.managerDeleteRequest);
    EXPECT_EQ(Count(host, "Update"), 0);
    m.total = kMemBankRowsMax;
    Frame();
    ASSERT_TRUE(Click("Add"));
    EXPECT_EQ(Count(host, "Add"), 0);
    EXPECT_EQ(m.managerWarnings, kMemWarnBankFull);
    m.total = 1;
    Frame();
    EXPECT_EQ(m.managerWarnings, 0) << "the bank-full warning lasts only while the bank is full";
    // The worker refused an insert into a full bank: the warning shows with
    // that result.
    m.lastErrors = APPDB_ERR_BANK_FULL;
    Frame();
    EXPECT_EQ(m.managerWarnings, kMemWarnBankFull);
    m.lastErrors = 0;
    Frame();
    EXPECT_EQ(m.managerWarnings, 0);
}

TEST_F(ManagerWindowTest, DeleteAsksAndSoftDeletesOnYes)
{
    m.selectedId = 5;
    m.SelectMemory();
    Frame();
    Frame();
    ASSERT_TRUE(Click("Delete"));
    EXPECT_TRUE(m.managerDeleteRequest);
    Frame();
    const AppGuiPopupShown& shown = AppGuiPopupLastShown();
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.title, "Warning!");
    EXPECT_EQ(shown.message, "\nDelete the selected memory?\n\n");
    EXPECT_EQ(shown.buttons, kAppPopupYes | kAppPopupNo);
    // Answer No first: nothing happens.
    ASSERT_TRUE(Click("Warning!/No"));
    EXPECT_FALSE(m.managerDeleteRequest);
    EXPECT_EQ(Count(host, "DeleteMemory"), 0);
    ASSERT_TRUE(Click("Delete"));
    Frame();
    ASSERT_TRUE(Click("Warning!/Yes"));
    ASSERT_EQ(Count(host, "DeleteMemory"), 1);
    EXPECT_EQ(host.calls.back().a, 5);
    EXPECT_EQ(m.selectedId, -1);
}

TEST_F(ManagerWindowTest, WindowOpensAtItsFirstSize)
{
    Frame();
    ASSERT_TRUE(open);
    ImGuiWindow* w = ImGui::FindWindowByName("Memories Manager - HF 1");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 550.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 435.0f);
    // Closed: nothing is drawn.
    open = false;
    Frame();
    EXPECT_FALSE(w->Active);
}

}  // namespace
