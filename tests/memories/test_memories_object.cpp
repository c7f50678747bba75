// The memories object's rules without drawing: bank buttons and their menu,
// filter cycling, the row rules (selection at the tuned frequency, click to
// tune and set the mode), move and copy, bank delete after a backup, and
// the copy of a worker result.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeMemoriesHost.h"
#include "MemoryTestUtil.h"
#include "memories/AppGuiMemories.h"
#include "base/DemodCode.h"

using namespace memtest;

namespace {

void SetBanks(CAppGuiMemories& m, std::vector<int32_t> ids)
{
    m.bankCount = static_cast<int32_t>(ids.size());
    for (size_t j = 0; j < ids.size(); ++j) {
        m.banks[j] = AppBankRecord{};
        m.banks[j].idBanco = ids[j];
        std::snprintf(m.banks[j].Desc, sizeof m.banks[j].Desc, "B%d", ids[j]);
    }
}

void SetRows(CAppGuiMemories& m, std::vector<std::pair<int64_t, int32_t>> idFreq, int32_t mode = 1)
{
    std::memset(m.rows.get(), 0, sizeof(AppMemoryRecord) * (idFreq.size() + 1));
    for (size_t i = 0; i < idFreq.size(); ++i) {
        m.rows[i].ID = idFreq[i].first;
        m.rows[i].FreqHz = idFreq[i].second;
        m.rows[i].idModo = mode;
        std::snprintf(m.rows[i].Name, sizeof m.rows[i].Name, "n%lld", static_cast<long long>(idFreq[i].first));
    }
    m.rowsShown = static_cast<int32_t>(idFreq.size());
}

TEST(MemoriesBanks, ReplaceBankSelection)
{
    FakeMemoriesHost host;
    CAppGuiMemories m(&host, 0);
    // Before the first bank list nothing is replaced.
    m.ReplaceMissingBanks();
    EXPECT_EQ(std::vector<int32_t>(m.bankIds, m.bankIds + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

    // Five banks: a button whose bank is gone gets -1 and shows "-".
    SetBanks(m, {1, 2, 3, 4, 5});
    m.ReplaceMissingBanks();
    EXPECT_EQ(m.bankIds[5], -1);
    EXPECT_STREQ(m.BankLabel(m.bankIds[5]), "-");

    // Eight banks: the first bank on no button.
    SetBanks(m, {1, 2, 3, 4, 5, 100, 101, 200});
    m.bankIds[5] = 6;   // deleted elsewhere
    m.bankIds[2] = 100;
    m.ReplaceMissingBanks();
    EXPECT_EQ(m.bankIds[5], 3);
    // Every bank on a button: bank 0's id.
    SetBanks(m, {1, 2, 3, 4, 5, 100});
    int32_t all[6] = {1, 2, 3, 4, 5, 100};
    std::memcpy(m.bankIds, all, sizeof all);
    m.ReplaceBankSelection(4);
    EXPECT_EQ(m.bankIds[4], 1);
}

TEST(MemoriesBanks, GroupLabelsSwapRenameAndFilter)
{
    FakeMemoriesHost host;
    CAppGuiMemories m(&host, 0);
    SetBanks(m, {1, 2, 99, 100, 150, 200, 300});
    const int32_t want[] = {1, 0, 0, 2, 0, 3, 0};
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(m.BankGroupLabel(j), want[j]) << j;
    SetBanks(m, {1, 250});
    EXPECT_EQ(m.BankGroupLabel(1), 2);   // straight from below 100 to 200 and above: "Imported"

    // Select Bank with the bank of another button swaps the two.
    SetBanks(m, {1, 2, 3, 4, 5, 6, 100});
    m.SelectBankForButton(0, 2);   // bank 3, on button 2
    EXPECT_EQ(m.bankIds[0], 3);
    EXPECT_EQ(m.bankIds[2], 1);
    m.SelectBankForButton(1, 6);   // bank 100, on no button
    EXPECT_EQ(m.bankIds[1], 100);
    EXPECT_EQ(host.Ops(), (std::vector<std::string>{"Refresh", "Refresh"}));

    // Rename: trimmed; an empty text restores the label; long text cut to
    // ten bytes between characters.
    host.calls.clear();
    m.RenameBankOfButton(0, "  News  ");
    m.RenameBankOfButton(0, "   ");
    EXPECT_STREQ(m.renameText, "B3");
    m.RenameBankOfButton(0, "abcdefghi\xC3\xA9xyz");
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].text, "News");
    EXPECT_EQ(host.calls[0].a, 3);
    EXPECT_EQ(host.calls[1].text, "abcdefghi");

    // Four clicks on the filter button come back to the start; each refreshes.
    host.calls.clear();
    m.filter = MEMFILTER_NONE;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        m.AdvanceFilter();
        seen.push_back(m.filter);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(host.calls.size(), 4u);

    // A bank button click makes it current and reloads banks and rows.
    host.calls.clear();
    m.selectedId = 9;
    m.ClickBankButton(3);
    EXPECT_EQ(m.currentButton, 3);
    EXPECT_EQ(m.managerBankButton, 3);
    EXPECT_EQ(m.selectedId, -1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].op, "RenameBank");
    EXPECT_EQ(host.calls[0].a, 0);
}

TEST(MemoriesRows, SelectionAtTunedFrequency)
{
    FakeMemoriesHost host;
    CAppGuiMemories m(&host, 0);
    SetRows(m, {{11, 5000}, {12, 6000}, {13, 7000}});
    m.passbandIds = {12};
    // Nothing selected: the row at the tuned frequency becomes selected.
    EXPECT_EQ(m.MarkRow(0, 7000), 0);
    EXPECT_EQ(m.MarkRow(1, 7000), 2);
    EXPECT_EQ(m.MarkRow(2, 7000), 1);
    EXPECT_EQ(m.selectedId, 13);
    // In search mode nothing is selected by the rule.
    m.selectedId = -1;
    m.searchMode = true;
    EXPECT_EQ(m.MarkRow(2, 7000), 1);
    EXPECT_EQ(m.selectedId, -1);
    // A selected memory elsewhere moves to the tuned row.
    m.searchMode = false;
    m.selectedId = 11;
    m.selectedFreq = 5000;
    m.MarkRow(2, 7000);
    EXPECT_EQ(m.selectedId, 13);
    EXPECT_EQ(m.selectedFreq, 7000);
}

TEST(MemoriesRows, ClickTunesAndSetsTheMode)
{
    struct Case {
        int32_t memoryMode, windowMode, unit;
        bool modeCall;
        double value;
    } cases[] = {
        {6, 1, 1, true, 9420.5},      // USB memory in an AM window, kHz
        {1, 2, 1, false, 9420.5},     // AM memory keeps SAM
        {2, 1, 0, false, 9420500.0},  // SAM memory keeps AM, Hz
        {7, 1, 2, false, 9.4205},     // mode not in the list, MHz
        {6, 6, 1, false, 9420.5},
    };
    for (const Case& c : cases) {
        FakeMemoriesHost host;
        host.demod = c.windowMode;
        host.unit = c.unit;
        CAppGuiMemories m(&host, 0);
        SetRows(m, {{40, 1000}, {41, 9420500}}, c.memoryMode);
        m.currentButton = 2;
        m.ClickRow(1);
        EXPECT_EQ(m.selectedId, 41);
        EXPECT_EQ(m.selectedFreq, 9420500);
        EXPECT_EQ(m.buttonSelections[2], 41);
        EXPECT_EQ(m.pinnedRow, 1);
        EXPECT_EQ(m.selectedRow, 1);
        const auto ops = host.Ops();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetModo"), c.modeCall ? 1 : 0) << c.memoryMode;
        ASSERT_EQ(ops.back(), "Tune");
        EXPECT_DOUBLE_EQ(host.calls.back().value, c.value);
    }
    // A refused frequency is not tuned; DAB memories select their service.
    FakeMemoriesHost host;
    host.modes = {7, 8, 11};
    host.demod = EDEMOD_DAB;
    host.acceptFrequency = false;
    CAppGuiMemories m(&host, 2);
    SetRows(m, {{50, 227360000}}, 11);
    m.rows[0].IdStazioneDab = 0x5001;
    m.ClickRow(0);
    EXPECT_EQ(host.Ops(), (std::vector<std::string>{"Check", "SetDabService"}));
    EXPECT_EQ(host.calls.back().a, 0x5001);
}

TEST(MemoriesRows, MoveCopyAndSort)
{
    FakeMemoriesHost host;
    CAppGuiMemories m(&host, 0);
    SetBanks(m, {1, 2, 200});
    SetRows(m, {{7, 3000}, {5, 1000}, {6, 2000}});
    m.searchMode = true;
    m.MoveRowTo(0, 2);
    EXPECT_FALSE(m.searchMode);
    m.CopyRowTo(1, 1);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].op, "Update");
    EXPECT_EQ(host.calls[0].a, 7);
    EXPECT_EQ(host.calls[0].b, 200);
    EXPECT_EQ(host.calls[1].op, "Add");
    EXPECT_EQ(host.calls[1].b, 2);
    EXPECT_DOUBLE_EQ(host.calls[1].value, 1000.0);

    // Without sort specs rows go by ID; the selection follows its memory.
    m.selectedId = 6;
    m.selectedRow = m.pinnedRow = 2;
    m.geoHandedId = 6;
    m.SortRows(nullptr);
    EXPECT_EQ(m.rows[0].ID, 5);
    EXPECT_EQ(m.rows[2].ID, 7);
    EXPECT_EQ(m.selectedRow, 1);
    EXPECT_EQ(m.pinnedRow, 1);
    EXPECT_EQ(m.geoHandedId, -1);
    EXPECT_EQ(m.RowOfId(7), 2);
    EXPECT_EQ(m.RowOfId(99), -1);
}

class MemoriesDbTest : public MemoryDbTest {
protected:
    std::string Extra() override
    {
        return "INSERT INTO tbl_DescBanchi (idBanco, Desc, Type) VALUES (120, 'EiBi', 'Import');"
               "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (120, 6000000, 'a'), (120, 7000000, 'b');";
    }
};

TEST_F(MemoriesDbTest, BankDeleteAfterBackup)
{
    FakeMemoriesHost host;
    CAppGuiMemories m(&host, 0);
    SetBanks(m, {1, 2, 3, 4, 5, 6, 120});
    m.bankIds[5] = 120;
    // Delete Bank is not offered for a bank of the receiver program.
    m.RequestBankAction(0, 1);
    EXPECT_FALSE(m.confirmOpen);
    m.managerWarnings = 1;
    m.RequestBankAction(5, 1);
    EXPECT_TRUE(m.confirmOpen);
    EXPECT_EQ(m.managerWarnings, 0);
    EXPECT_TRUE(m.ConfirmBankAction());
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].op, "DeleteBank");
    EXPECT_EQ(host.calls[0].a, 120);
    EXPECT_EQ(host.calls[0].b, 1);
    EXPECT_EQ(m.bankIds[5], 6);   // the button got the first bank on no button
    EXPECT_FALSE(m.confirmOpen);
    // The backup is a sound copy holding the bank.
    int backups = 0;
    for (const auto& e : fs::directory_iterator(BackupDir())) {
        ++backups;
        EXPECT_TRUE(IsBackupName(e.path().filename().string(), "bkd"));
        EXPECT_EQ(Query(e.path(), "PRAGMA integrity_check;"), "ok");
        EXPECT_EQ(Query(e.path(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 120;"), "2");
    }
    EXPECT_EQ(backups, 1);

    // A failed backup deletes nothing and raises warning bit 1.
    host.calls.clear();
    fs::remove(StationDb());
    m.RequestBankAction(5, 2);
    EXPECT_FALSE(m.ConfirmBankAction());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(m.managerWarnings & 1, 1);
}

TEST_F(MemoriesDbTest, TakeResultKeepsAPinnedSelection)
{
    FakeMemoriesHost host;
    host.modes = {1, 6};
    host.demod = EDEMOD_USB;
    CAppGuiDatabase w(0, 2);
    w.Start();
    CAppGuiMemories m(&host, 0);
    m.bankIds[0] = 120;
    AppDbRequest req;
    req.op = APPDB_OP_EXECUTE_BANKS;
    req.tuned = 7000000;
    m.clock = [] { return std::time_t{1800000000}; };
    m.BuildQueries(&req.list, &req.count, 0, 0);
    uint64_t seq = w.SetParams(true, req);
    ASSERT_GT(seq, 0u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m.TakeResult(w) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m.results, 1);
    EXPECT_EQ(m.rowsShown, 2);
    EXPECT_EQ(m.total, 2);
    EXPECT_EQ(m.bankCount, 7);
    EXPECT_EQ(m.selectedRow, 1);
    EXPECT_STREQ(m.rows[1].Name, "b");
    EXPECT_EQ(m.managerModeIndex, 2);   // no selected memory: the window's mode (USB) + 1
    // The user pins row 0: the next result does not move the selection.
    m.ClickRow(0);
    EXPECT_EQ(m.managerSelectedRow, -1);
    req.op = APPDB_OP_REFRESH;
    ASSERT_GT(w.SetParams(true, req), 0u);
    while (!m.TakeResult(w) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m.results, 2);
    EXPECT_EQ(m.selectedRow, 0);
    EXPECT_EQ(m.bankCount, 7);          // a refresh brings no banks and keeps the list
    EXPECT_EQ(m.managerSelectedRow, 0); // the selected memory's row
    EXPECT_EQ(m.managerModeIndex, 1);   // its mode AM + 1
}

} // namespace
