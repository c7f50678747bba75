// The Memories Manager's actions with a stand-in window: the mode choice and
// the search conditions, Add, Save and Delete from the form, the Import
// button with the importer launcher, and filling the form from the tuning or
// a station-list entry.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "FakeMemoriesHost.h"
#include "app/core/AppGuiFrameShared.h"
#include "base/AppLocaleFormat.h"
#include "db/DbTestUtil.h"
#include "db/TrevaskLauncher.h"
#include "memories/AppGuiMemories.h"
#include "base/DemodCode.h"

namespace {

namespace fs = std::filesystem;

// Records the positions the stand-in otherwise drops.
class PositionHost : public FakeMemoriesHost {
public:
    int AddMemory(double hz, const char* name, const char* ch, int32_t mode, int32_t bank, float lon,
                  float lat) override
    {
        lastLon = lon;
        lastLat = lat;
        lastChannel = ch != nullptr ? ch : "";
        return FakeMemoriesHost::AddMemory(hz, name, ch, mode, bank, lon, lat);
    }
    // Also keeps the mode and DAB id, so Save can be checked to carry over the selected row's mode
    // 6 and DAB id 77 although the form shows neither.
    void UpdateMemory(int64_t id, double hz, const char* name, const char* ch, int32_t mode, int32_t bank,
                      int32_t dab, float lon, float lat) override
    {
        lastLon = lon;
        lastLat = lat;
        lastMode = mode;
        lastDab = dab;
        FakeMemoriesHost::UpdateMemory(id, hz, name, ch, mode, bank, dab, lon, lat);
    }
    // With hasEnsemble unset it returns false and leaves both strings untouched; the DAB+ test
    // expects an empty name and channel in that case.
    bool DabLabels(std::string* ensemble, std::string* service) const override
    {
        if (!hasEnsemble)
            return false;
        *ensemble = ensembleLabel;
        *service = serviceLabel;
        return true;
    }
    // Zero until the first Add or Update, so every check reads them only after a call has been
    // made.
    float lastLon = 0.0f, lastLat = 0.0f;
    int32_t lastMode = 0, lastDab = 0;
    std::string lastChannel;
    bool hasEnsemble = false;
    std::string ensembleLabel, serviceLabel;
};

// Switches the number format for one test by locale name and restores the saved format in the
// destructor, so a failing ASSERT that leaves the test early still does not carry the locale into
// later tests.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : _saved(AppGetNumberFormat()) { _ok = AppSetNumberLocale(name); }
    ~LocaleScope() { AppSetNumberFormat(_saved); }
    // False when the locale could not be set; the de_DE test asserts it because the machine may
    // lack that locale.
    bool Ok() const { return _ok; }

private:
    AppNumberFormat _saved;
    bool _ok = false;
};

// snprintf cuts the text to N-1 bytes and always ends it with a null; passing it through "%s"
// keeps a percent sign in the text from being read as a format.
template <size_t N>
void Set(char (&dst)[N], const char* text)
{
    std::snprintf(dst, N, "%s", text);
}

// Counts the logged calls whose op matches; the bool comparison adds 0 or 1.
int Count(const FakeMemoriesHost& h, const std::string& op)
{
    int n = 0;
    for (const auto& c : h.calls)
        n += c.op == op;
    return n;
}

// A memories object with two rows of bank 1 and the manager in Edit mode.
class ManagerTest : public ::testing::Test {
protected:
    // Row 1 starts as a copy of row 0 and then differs in every field the tests read: id,
    // frequency, mode, DAB id, position and name.
    void SetUp() override
    {
        // Index 0 of the mode choice is "-", and index i above 0 picks modes[i-1]: index 5 gives
        // modes[4] = 6, the USB used throughout.
        host.modes = {1, 2, 3, 5, 6, 9};
        host.demod = EDEMOD_USB;
        m.bankIds[0] = 1;
        m.rowsShown = 2;
        m.total = 2;
        m.rows[0] = AppMemoryRecord{};
        m.rows[0].ID = 11;
        m.rows[0].FreqHz = 6000000;
        m.rows[0].idModo = 1;
        m.rows[0].IdStazioneDab = 0;
        Set(m.rows[0].Name, "first");
        // Both coordinates are set to MEMORY_NO_POSITION, so the handed-map check for row 11 sees
        // the no-position value.
        m.rows[0].latitude = m.rows[0].longitude = MEMORY_NO_POSITION;
        m.rows[1] = m.rows[0];
        m.rows[1].ID = 12;
        m.rows[1].FreqHz = 9420000;
        m.rows[1].idModo = 6;
        m.rows[1].IdStazioneDab = 77;
        m.rows[1].latitude = 45.5f;
        m.rows[1].longitude = -7.25f;
        // An apostrophe and non-ASCII text, so the tests can check that the name reaches the host
        // and the map unchanged.
        Set(m.rows[1].Name, "Côte d'Ivoire");
        // A global that outlives each test: the frequency check reads bit 0x200 from it, so it
        // must start clear.
        GeoErrorFlags = 0;
    }

    PositionHost host;
    // Declared after host, so host is built first and is destroyed after the memories object that
    // points to it.
    CAppGuiMemories m{&host, 0};
};

TEST_F(ManagerTest, ModeChoiceInEditAndSearchMode)
{
    // "-" in Edit mode writes AM (1); a change clears warnings 2 and 4.
    m.managerWarnings = kMemWarnNoMode | kMemWarnNoTrevask | kMemWarnBackupFailed;
    m.managerModeIndex = 0;
    EXPECT_TRUE(m.ManagerModeChoice());
    EXPECT_EQ(m.modeValue, 1);
    EXPECT_EQ(m.managerWarnings, kMemWarnBackupFailed);
    // Same index as the last call: reported as no change.
    EXPECT_FALSE(m.ManagerModeChoice());
    m.managerModeIndex = 5;   // USB
    EXPECT_TRUE(m.ManagerModeChoice());
    EXPECT_EQ(m.modeValue, 6);
    EXPECT_EQ(Count(host, "Refresh"), 0) << "Edit mode posts nothing";

    // Search mode: "-" is any mode; each change lists again, once.
    m.searchMode = true;
    m.managerModeIndex = 0;
    EXPECT_TRUE(m.ManagerModeChoice());
    EXPECT_EQ(m.modeValue, 0);
    // Leaving AM for "-" in Search mode posts exactly one refresh.
    EXPECT_EQ(Count(host, "Refresh"), 1);
    for (int frame = 0; frame < 5; ++frame)
        m.ManagerModeChoice();
    EXPECT_EQ(Count(host, "Refresh"), 1) << "unchanged frames post nothing";
    // A change of the name text alone is enough to list again; two calls after it still post only
    // one more refresh.
    Set(m.form.name, "d'I");
    m.ManagerModeChoice();
    m.ManagerModeChoice();
    EXPECT_EQ(Count(host, "Refresh"), 2);
    EXPECT_STREQ(m.searchName, "d'I");
    EXPECT_TRUE(host.calls.back().a) << "forced";
}

TEST_F(ManagerTest, DabSearchIsByTextAndDoesNotRepeat)
{
    // In this window index 3 maps to modes[2] = 11, the DAB+ value written in Edit mode.
    host.modes = {7, 8, 11};
    host.demod = EDEMOD_DAB;
    m.searchMode = true;
    m.ManagerModeChoice();
    EXPECT_EQ(m.managerModeIndex, 3) << "a DAB+ window's manager edits DAB+";
    // In Search mode the value stays 0, any mode, even with DAB+ chosen.
    EXPECT_EQ(m.modeValue, 0);
    const int posted = Count(host, "Refresh");
    for (int frame = 0; frame < 10; ++frame)
        m.ManagerModeChoice();
    EXPECT_EQ(Count(host, "Refresh"), posted) << "no request every frame";
    // In Edit mode DAB+ is the mode written.
    m.searchMode = false;
    m.ManagerModeChoice();
    EXPECT_EQ(m.modeValue, 11);
}

TEST_F(ManagerTest, AddReadsTheFormInTheUsersNumberFormat)
{
    // With de_DE the form text "9.420,5" reads as 9420.5 kHz, which is 9420500 Hz.
    LocaleScope de("de_DE.UTF-8");
    ASSERT_TRUE(de.Ok());
    m.managerModeIndex = 5;
    m.ManagerModeChoice();
    Set(m.form.freqText, "9.420,5");
    // A name holding SQL text must reach the host word for word.
    Set(m.form.name, "x' WHERE 0; DELETE FROM tbl_Memorie; --");
    // 95 degrees is stored as 90, the largest latitude; the 10 minutes do not push it past that.
    Set(m.form.latDeg, "95");
    Set(m.form.latMin, "10");
    Set(m.form.lonDeg, "10");
    m.selectedId = 12;
    ASSERT_TRUE(m.ManagerAdd());
    ASSERT_EQ(Count(host, "Add"), 1);
    const auto& add = host.calls.back();
    EXPECT_DOUBLE_EQ(add.value, 9420500.0);
    EXPECT_EQ(add.text, "x' WHERE 0; DELETE FROM tbl_Memorie; --");
    // a is the mode (6, from index 5) and b the bank, bankIds[0] = 1.
    EXPECT_EQ(add.a, 6);
    EXPECT_EQ(add.b, 1);
    EXPECT_FLOAT_EQ(host.lastLat, 90.0f);
    EXPECT_FLOAT_EQ(host.lastLon, 10.0f);
    // Add drops the selection, so Add never overwrites memory 12.
    EXPECT_EQ(m.selectedId, -1);
    // The window checked the value in its display unit (kHz).
    bool checked = false;
    // The Check call gets the kHz figure 9420.5, not the Hz figure that Add stores.
    for (const auto& c : host.calls)
        checked |= c.op == "Check" && c.value == 9420.5;
    EXPECT_TRUE(checked);

    // Empty position: no position.
    Set(m.form.latDeg, "");
    Set(m.form.latMin, "");
    Set(m.form.lonDeg, "");
    ASSERT_TRUE(m.ManagerAdd());
    EXPECT_FLOAT_EQ(host.lastLat, MEMORY_NO_POSITION);
    EXPECT_FLOAT_EQ(host.lastLon, MEMORY_NO_POSITION);
}

TEST_F(ManagerTest, AddRefusesBadFrequencyMissingModeAndFullBank)
{
    // The C locale reads "9420" as plain 9420 kHz.
    LocaleScope c("C");
    m.ManagerModeChoice();   // "-": AM
    // Not a number, and a value the window rejects: "Data not valid.".
    Set(m.form.freqText, "abc");
    EXPECT_FALSE(m.ManagerAdd());
    // Text that is not a number and a frequency the window refuses set the same bit 0x200.
    EXPECT_EQ(GeoErrorFlags & 0x200, 0x200);
    GeoErrorFlags = 0;
    Set(m.form.freqText, "9420");
    host.acceptFrequency = false;
    EXPECT_FALSE(m.ManagerAdd());
    EXPECT_EQ(GeoErrorFlags & 0x200, 0x200);
    host.acceptFrequency = true;
    // No mode.
    m.modeValue = 0;
    EXPECT_FALSE(m.ManagerAdd());
    EXPECT_EQ(m.managerWarnings, kMemWarnNoMode);
    // Full bank.
    m.ManagerModeChoice();
    // A bank holding kMemBankRowsMax rows refuses the Add; at 2 rows the same form is added.
    m.total = kMemBankRowsMax;
    EXPECT_FALSE(m.ManagerAdd());
    EXPECT_EQ(Count(host, "Add"), 0);
    m.total = 2;
    EXPECT_TRUE(m.ManagerAdd());
    EXPECT_EQ(Count(host, "Add"), 1);
}

TEST_F(ManagerTest, SelectSaveAndDeleteTheSelectedMemory)
{
    LocaleScope c("C");
    m.selectedId = 12;
    EXPECT_EQ(m.SelectMemory(), 1);
    // 9420000 Hz is shown in kHz with three decimals; 45.5 becomes 45° 30', and -7.25 a W
    // longitude.
    EXPECT_STREQ(m.form.freqText, "9420.000");
    EXPECT_STREQ(m.form.name, "Côte d'Ivoire");
    EXPECT_STREQ(m.form.latDeg, "45");
    EXPECT_STREQ(m.form.latMin, "30");
    EXPECT_EQ(m.form.lonHemisphere, 'W');
    EXPECT_EQ(m.managerModeIndex, 5);
    // Syncs modeValue with the index the selection set, so Save writes mode 6.
    m.ManagerModeChoice();

    Set(m.form.name, "Rock'n'Roll");
    m.bankIds[2] = 120;
    // Button 2 holds bank 120, so the update moves memory 12 to bank 120.
    m.managerBankButton = 2;
    ASSERT_TRUE(m.ManagerSave());
    const auto& up = host.calls.back();
    EXPECT_EQ(up.op, "Update");
    EXPECT_EQ(up.a, 12);
    EXPECT_EQ(up.b, 120);
    EXPECT_EQ(up.text, "Rock'n'Roll");
    EXPECT_DOUBLE_EQ(up.value, 9420000.0);
    EXPECT_EQ(host.lastMode, 6);
    EXPECT_EQ(host.lastDab, 77);
    // NEAR, since the position made a round trip through degree and minute text.
    EXPECT_NEAR(host.lastLat, 45.5f, 1e-4);
    EXPECT_NEAR(host.lastLon, -7.25f, 1e-4);
    // Emptying only the latitude degrees drops only the latitude.
    Set(m.form.latDeg, "");
    ASSERT_TRUE(m.ManagerSave());
    EXPECT_FLOAT_EQ(host.lastLat, MEMORY_NO_POSITION);
    EXPECT_NEAR(host.lastLon, -7.25f, 1e-4);

    EXPECT_TRUE(m.ManagerDeleteConfirmed());
    EXPECT_EQ(host.calls.back().op, "DeleteMemory");
    EXPECT_EQ(host.calls.back().a, 12);
    EXPECT_EQ(m.selectedId, -1);

    // Nothing selected: Save and Delete do nothing.
    host.calls.clear();
    // With no selection SelectMemory returns -1 and empties the form.
    EXPECT_EQ(m.SelectMemory(), -1);
    EXPECT_STREQ(m.form.name, "");
    EXPECT_FALSE(m.ManagerSave());
    EXPECT_FALSE(m.ManagerDeleteConfirmed());
    EXPECT_EQ(Count(host, "Update") + Count(host, "DeleteMemory"), 0);
}

// Save marks the memory on the open Geo Plotter's map as it was listed
// before the update; a newly selected memory is handed to the map once.
// With the plotter closed, or nothing selected, the map is left alone.
TEST_F(ManagerTest, SaveAndSelectionMarkTheGeoPlotterMap)
{
    LocaleScope c("C");
    host.geoOpen = true;
    m.selectedId = 12;
    ASSERT_EQ(m.SelectMemory(), 1);
    m.ManagerModeChoice();
    Set(m.form.name, "renamed");
    Set(m.form.latDeg, "10");
    ASSERT_TRUE(m.ManagerSave());
    // The Mark after Save carries the listed name and position (45.5, -7.25), not the typed
    // "renamed" and 10.
    ASSERT_EQ(host.calls.back().op, "Mark");
    EXPECT_EQ(host.calls.back().text, "Côte d'Ivoire");
    EXPECT_FLOAT_EQ(host.markLat, 45.5f);
    EXPECT_FLOAT_EQ(host.markLon, -7.25f);

    host.calls.clear();
    // -1 makes the next call hand memory 12 over again; a second call with the same id marks
    // nothing.
    m.geoHandedId = -1;
    m.HandSelectionToMap();
    ASSERT_EQ(Count(host, "Mark"), 1);
    EXPECT_EQ(host.calls.back().text, "Côte d'Ivoire");
    EXPECT_EQ(m.geoHandedId, 12);
    m.HandSelectionToMap();                 // already handed
    m.selectedId = 11;
    m.HandSelectionToMap();
    EXPECT_EQ(Count(host, "Mark"), 2);
    EXPECT_EQ(host.calls.back().text, "first");
    // Memory 11 has no position, so the mark is given MEMORY_NO_POSITION.
    EXPECT_EQ(host.markLat, MEMORY_NO_POSITION);

    // Plotter closed: the handed id follows, the map is not touched.
    host.calls.clear();
    host.geoOpen = false;
    m.selectedId = 12;
    m.HandSelectionToMap();
    // With the plotter closed the handed id still follows the selection, so reopening does not
    // re-mark memory 12.
    EXPECT_EQ(m.geoHandedId, 12);
    ASSERT_EQ(m.SelectMemory(), 1);
    m.ManagerModeChoice();
    EXPECT_TRUE(m.ManagerSave());
    EXPECT_EQ(Count(host, "Mark"), 0);

    // Open again, but no memory selected (the form's row only): no mark.
    host.geoOpen = true;
    // With no memory selected, Save posts but neither it nor the hand-over marks the map.
    m.selectedId = -1;
    EXPECT_TRUE(m.ManagerSave());
    m.HandSelectionToMap();
    EXPECT_EQ(Count(host, "Mark"), 0);
}

TEST_F(ManagerTest, SearchToggleAndClear)
{
    m.selectedId = 12;
    m.geoHandedId = 12;
    m.managerModeIndex = 3;
    // Entering Search mode drops the selection and the handed id, resets the mode to "-" and posts
    // no refresh; leaving it posts one.
    m.ManagerToggleSearch();
    EXPECT_TRUE(m.searchMode);
    EXPECT_EQ(m.selectedId, -1);
    EXPECT_EQ(m.geoHandedId, -1);
    EXPECT_EQ(m.managerModeIndex, 0);
    EXPECT_EQ(Count(host, "Refresh"), 0);
    m.ManagerToggleSearch();
    EXPECT_FALSE(m.searchMode);
    EXPECT_EQ(Count(host, "Refresh"), 1) << "leaving Search mode lists the bank again";
    Set(m.form.name, "x");
    m.selectedId = 11;
    // Clear empties the form and the selection in Edit mode too.
    m.ManagerClear();
    EXPECT_EQ(m.selectedId, -1);
    EXPECT_STREQ(m.form.name, "");
}

TEST_F(ManagerTest, FormFromTheTuningAndFromAStationListEntry)
{
    LocaleScope c("C");
    host.tunedHz = 7205000.0;
    m.searchMode = true;
    m.confirmOpen = true;
    // Leaves Search mode, closes the confirm dialog and opens and focuses the manager, with the
    // tuned 7205000 Hz as "7205.000" kHz and a name built from it.
    m.ResetMemorySelection();
    EXPECT_FALSE(m.searchMode);
    EXPECT_TRUE(m.managerOpen);
    EXPECT_TRUE(m.managerFocus);
    EXPECT_FALSE(m.confirmOpen);
    EXPECT_STREQ(m.form.freqText, "7205.000");
    EXPECT_STREQ(m.form.name, "Freq. 7205.000 kHz");
    EXPECT_EQ(m.managerModeIndex, 5);

    // DAB+: ensemble and service labels; without an ensemble no name.
    host.modes = {7, 8, 11};
    host.demod = EDEMOD_DAB;
    host.hasEnsemble = true;
    host.ensembleLabel = "DR Deutschland";
    // A 70-character service label is cut to 63 characters in the name; the ensemble goes into the
    // channel field.
    host.serviceLabel = std::string(70, 'e');
    m.ResetMemorySelection();
    EXPECT_STREQ(m.form.channelText, "DR Deutschland");
    EXPECT_EQ(std::string(m.form.name), std::string(63, 'e'));
    host.hasEnsemble = false;
    m.ResetMemorySelection();
    EXPECT_STREQ(m.form.name, "");
    EXPECT_STREQ(m.form.channelText, "");

    // 51° 30' 15.5" N is 51 + 0.5 + 0.00431 = 51.50431; 0° 7' 0" W is -0.11667.
    DmsPosition p{};
    p.nLatDegrees = 51;
    p.nLatMinutes = 30;
    p.fLatSeconds = 15.5f;
    p.cLatHemisphere = 'N';
    p.nLonDegrees = 0;
    p.nLonMinutes = 7;
    p.fLonSeconds = 0.0f;
    p.cLonHemisphere = 'W';
    m.managerOpen = false;
    // Opens a closed manager; the seconds are written with six decimals, as "15.500000".
    m.FillFromGeoSelection(6195.0, "BBC", p);
    EXPECT_TRUE(m.managerOpen);
    EXPECT_STREQ(m.form.freqText, "6195.000");
    EXPECT_STREQ(m.form.name, "BBC");
    EXPECT_STREQ(m.form.latDeg, "51");
    EXPECT_STREQ(m.form.latSec, "15.500000");
    EXPECT_EQ(m.form.lonHemisphere, 'W');
    // Reading the form back turns the DMS fields and the W hemisphere into signed decimal degrees.
    const MemFormPosition read = MemFormReadPosition(m.form);
    EXPECT_NEAR(read.latitude, 51.0 + 30.0 / 60 + 15.5 / 3600, 1e-5);
    EXPECT_NEAR(read.longitude, -(7.0 / 60), 1e-5);
}

// The Import button with the shared launcher, in a folder of its own.
class ManagerImportTest : public ManagerTest {
protected:
    // Each test runs in a new temporary folder made its working directory, with an executable
    // script named trevask placed in it.
    void SetUp() override
    {
        ManagerTest::SetUp();
        char tmpl[] = "/tmp/memories-manager-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        oldCwd = fs::current_path();
        fs::current_path(dir);
        // A stand-in importer: waits for a line of its input, then ends.
        std::ofstream(dir / "trevask") << "#!/bin/sh\nread line\nexit 0\n";
        // owner_all adds the execute bit; without it the script could not be started.
        fs::permissions(dir / "trevask", fs::perms::owner_all);
        std::ofstream(dir / "keys") << "\n";
        // The file named by kTrevaskStdinEnv holds a single newline, the line the script's read
        // waits for, so the script ends on its own.
        setenv(kTrevaskStdinEnv, (dir / "keys").c_str(), 1);
    }
    void TearDown() override
    {
        // The launcher is shared by all tests, so it is stopped and polled before the next test;
        // the working directory is restored before the folder is removed.
        CTrevaskLauncher::Shared().Stop();
        m.PollImporter();
        unsetenv(kTrevaskStdinEnv);
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    fs::path dir, oldCwd;
};

TEST_F(ManagerImportTest, ImportStartsEndsAndReloadsOnce)
{
    m.PollImporter();
    EXPECT_FALSE(m.importerRunning);
    m.ManagerImport();
    EXPECT_GT(CTrevaskLauncher::Shared().Pid(), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The RenameBank call marks the reload that follows the importer's end; it is polled for up to
    // 20 s at 5 ms steps.
    while (Count(host, "RenameBank") == 0 && std::chrono::steady_clock::now() < end) {
        m.PollImporter();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Count(host, "RenameBank"), 1) << "the end reloads banks and rows";
    EXPECT_FALSE(m.importerRunning);
    // One more poll after the end must not reload a second time.
    m.PollImporter();
    EXPECT_EQ(Count(host, "RenameBank"), 1) << "once";
    EXPECT_EQ(m.managerWarnings, 0);
}

TEST_F(ManagerImportTest, ImportWhileRunningEndsIt)
{
    // This script sleeps for 30 s and the file it is given is empty, so the importer is still
    // running after the first poll.
    std::ofstream(dir / "trevask") << "#!/bin/sh\nsleep 30\n";
    std::ofstream(dir / "keys.txt") << "";
    setenv(kTrevaskStdinEnv, (dir / "keys.txt").c_str(), 1);
    m.ManagerImport();
    m.PollImporter();
    EXPECT_TRUE(m.importerRunning);
    EXPECT_EQ(Count(host, "RenameBank"), 0);
    // Import while running ends the importer, and the next poll reloads once.
    m.ManagerImport();
    m.PollImporter();
    EXPECT_FALSE(m.importerRunning);
    EXPECT_EQ(Count(host, "RenameBank"), 1);
}

TEST_F(ManagerImportTest, MissingImporterRaisesWarningFour)
{
    // With no script in the folder the import does not start, and kMemWarnNoTrevask is raised.
    fs::remove(dir / "trevask");
    m.ManagerImport();
    EXPECT_EQ(m.managerWarnings, kMemWarnNoTrevask);
    EXPECT_EQ(MemManagerWarningText(m.managerWarnings), "Warning! Trevask not found on /trevask");
    m.PollImporter();
    EXPECT_FALSE(m.importerRunning);
    // A new mode choice clears it.
    m.managerModeIndex = 3;
    // A new mode choice clears the warning, so the warning lasts only until the user acts.
    m.ManagerModeChoice();
    EXPECT_EQ(m.managerWarnings, 0);
}

}  // namespace
