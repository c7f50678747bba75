// The Memories Manager window drawn without a display: the buttons are
// pressed with the mouse at the rectangles the window reports, the delete
// question is answered, and the database-unavailable line and the warning
// line appear as the state says; Add and Save on a database that another
// program holds locked show SQLite's message and keep the typed form.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <thread>

#include "FakeMemoriesHost.h"
#include "MemoryTestUtil.h"
#include "memories/MemoryCommands.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiPopup.h"
#include "base/AppLocaleFormat.h"
#include "app/testaids/AppStateDump.h"
#include "memories/AppGuiMemories.h"
#include "ui/ImGuiHeadless.h"
#include "base/DemodCode.h"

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
        host.demod = EDEMOD_USB;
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

// A window stand-in that posts Add, Save and refreshes to a real worker
// the way the channel window does (the memories object's queries with
// every command).
class WorkerHost : public FakeMemoriesHost {
public:
    void RefreshMemories(bool force, bool reset) override
    {
        FakeMemoriesHost::RefreshMemories(force, reset);
        worker->SetParams(force, Request(APPDB_OP_REFRESH));
    }
    int AddMemory(double hz, const char* name, const char* ch, int32_t mode, int32_t bank, float lon,
                  float lat) override
    {
        FakeMemoriesHost::AddMemory(hz, name, ch, mode, bank, lon, lat);
        AppDbRequest r = Request(APPDB_OP_INSERT);
        r.command = MemoryAddCommand(bank, hz, name, ch, mode, 0, lon, lat);
        r.insertBank = bank;
        worker->SetParams(true, r);
        return -1;
    }
    void UpdateMemory(int64_t id, double hz, const char* name, const char* ch, int32_t mode, int32_t bank,
                      int32_t dab, float lon, float lat) override
    {
        FakeMemoriesHost::UpdateMemory(id, hz, name, ch, mode, bank, dab, lon, lat);
        AppDbRequest r = Request(APPDB_OP_EXECUTE);
        r.command = MemoryUpdateCommand(id, hz, name, ch, mode, bank, dab, lon, lat);
        worker->SetParams(true, r);
    }
    AppDbRequest Request(int16_t op) const
    {
        AppDbRequest r;
        r.op = op;
        r.tuned = static_cast<int32_t>(tunedHz);
        memories->BuildQueries(&r.list, &r.count, 0, 70000000);
        return r;
    }
    CAppGuiMemories* memories = nullptr;
};

class ManagerWindowDbTest : public memtest::MemoryDbTest {
protected:
    std::string Extra() override
    {
        return "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, idModo) VALUES (40, 1, 6000000, 'kept', 6);";
    }
    void SetUp() override
    {
        memtest::MemoryDbTest::SetUp();
        AppSetNumberLocale("C");
        AppStateEnableItems(true);
        nDbErrorFlags = 0;
        host.modes = {1, 2, 5, 6};
        host.demod = EDEMOD_USB;
        host.worker = worker.get();
        host.memories = &m;
        m.filter = MEMFILTER_NONE;
        worker->Start();
    }
    void TearDown() override
    {
        if (locker != nullptr)
            sqlite3_close(locker);
        worker.reset();   // its connection closes before the folder goes
        AppStateEnableItems(false);
        memtest::MemoryDbTest::TearDown();
    }
    // One frame of the window: the worker's result taken in, then the
    // manager drawn.
    void Frame()
    {
        m.TakeResult(*worker);
        AppStateClearItems();
        gui.BeginFrame();
        m.GuiShowMemoriesManager("HF 1", &open);
        AppGuiPopupEndFrame();
        gui.EndFrame();
    }
    bool Click(const std::string& item)
    {
        ImVec2 a, b;
        if (!AppStateFindItem("Memories Manager - HF 1/" + item, &a, &b))
            return false;
        gui.MoveMouse(ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2));
        Frame();
        gui.PressMouse(ImGuiMouseButton_Left);
        Frame();
        gui.ReleaseMouse(ImGuiMouseButton_Left);
        Frame();
        return true;
    }
    // Frames until the condition holds (20 s at most).
    bool FramesUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Frame();
        return true;
    }
    // Another program takes the database's write lock and keeps it.
    void Lock()
    {
        ASSERT_EQ(sqlite3_open(StationDb().c_str(), &locker), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void Unlock()
    {
        sqlite3_exec(locker, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
        locker = nullptr;
    }
    bool WriteErrorDrawn()
    {
        ImVec2 a, b;
        return AppStateFindItem("Memories Manager - HF 1/WriteError", &a, &b);
    }

    ImGuiHeadless gui{ImVec2(1200, 900)};
    WorkerHost host;
    std::unique_ptr<CAppGuiDatabase> worker = std::make_unique<CAppGuiDatabase>(0, 2);
    CAppGuiMemories m{&host, 0};
    bool open = true;
    sqlite3* locker = nullptr;
};

TEST_F(ManagerWindowDbTest, LockedDatabaseShowsTheFailureAndKeepsTheForm)
{
    host.RefreshMemories(true, false);
    ASSERT_TRUE(FramesUntil([&] { return m.results >= 1; }));
    ASSERT_EQ(m.rowsShown, 1);

    // Add while the importer (here: the test) holds the write lock.
    Lock();
    Set(m.form.freqText, "7205.5");
    Set(m.form.name, "typed");
    Set(m.form.latDeg, "45");
    ASSERT_TRUE(Click("Add"));
    ASSERT_TRUE(FramesUntil([&] { return !m.managerWriteError.empty(); }));
    EXPECT_EQ(m.managerWriteError, "database is locked");
    EXPECT_TRUE(WriteErrorDrawn());
    EXPECT_EQ(MemManagerWriteErrorText(m.managerWriteError), "Warning! Memory not saved: database is locked.");
    EXPECT_STREQ(m.form.freqText, "7205.5");
    EXPECT_STREQ(m.form.name, "typed");
    EXPECT_STREQ(m.form.latDeg, "45");
    // Later results (a retune's refresh) leave the form as typed too.
    const int32_t seen = m.results;
    host.RefreshMemories(true, false);
    ASSERT_TRUE(FramesUntil([&] { return m.results > seen; }));
    EXPECT_STREQ(m.form.name, "typed");
    EXPECT_TRUE(WriteErrorDrawn());
    Unlock();
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie WHERE Name = 'typed';"), "0");

    // Once the lock is gone, Add again stores the form and the line goes.
    ASSERT_TRUE(Click("Add"));
    ASSERT_TRUE(FramesUntil([&] { return m.managerPostSeq == 0 && m.rowsShown == 2; }));
    EXPECT_TRUE(m.managerWriteError.empty());
    EXPECT_FALSE(WriteErrorDrawn());
    EXPECT_EQ(Q("SELECT FreqHz || ' ' || printf('%.1f', latitude) FROM tbl_Memorie WHERE Name = 'typed';"),
              "7205500 45.0");

    // Save of a selected memory under the lock: the typed name stays, the
    // memory is unchanged.
    m.selectedId = 40;
    m.SelectMemory();
    Frame();
    Set(m.form.name, "renamed");
    Lock();
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(FramesUntil([&] { return !m.managerWriteError.empty(); }));
    EXPECT_EQ(m.managerWriteError, "database is locked");
    EXPECT_STREQ(m.form.name, "renamed");
    EXPECT_EQ(m.managerSelectedRow, m.RowOfId(40));
    Unlock();
    EXPECT_EQ(Q("SELECT Name FROM tbl_Memorie WHERE ID = 40;"), "kept");
}

}  // namespace
