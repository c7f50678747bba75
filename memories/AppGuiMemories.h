// The memories of one channel window: its copy of the memory table (the
// rows last delivered by the window's database worker), the bank list and
// the six bank buttons, the filter, the search conditions and the selection;
// the queries every request of the window carries; the bank menu (select,
// rename, clear and delete after a backup), move and copy of memories.
//
// Logic lives in AppGuiMemories.cpp; the table and the menus are drawn by
// AppGuiMemoriesTable.cpp. GUI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/DmsPosition.h"
#include "db/TrevaskLauncher.h"
#include "db/ZeroedArray.h"
#include "memories/AppDbRequest.h"
#include "memories/MemManagerForm.h"
#include "memories/MemoryQueries.h"

class CAppGuiDatabase;
class CAppMemoriesHost;
struct ImGuiTableSortSpecs;
struct ImVec2;

class CAppGuiMemories {
public:
    // host: the owning window; slot: 0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2,
    // 4 HF 1 & 2, 5 VHF 1 & 2.
    CAppGuiMemories(CAppMemoriesHost* host, int32_t slot);
    ~CAppGuiMemories();
    CAppGuiMemories(const CAppGuiMemories&) = delete;
    CAppGuiMemories& operator=(const CAppGuiMemories&) = delete;

    // ---- queries and results ----
    // List and count queries of the current bank, filter and search for
    // the window's span (Hz).
    void BuildQueries(AppDbStatement* list, AppDbStatement* count, int32_t spanLow, int32_t spanHigh) const;
    // Copies a finished worker result into this object (the window's
    // per-frame intake). Returns whether a result came; its error bits are
    // left in lastErrors.
    bool TakeResult(CAppGuiDatabase& worker);
    // The current UTC time of the time filters (replaceable for tests).
    std::function<std::time_t()> clock;

    // ---- bank buttons ----
    static constexpr int kButtons = 6;
    int32_t BankIndex(int32_t bankId) const;             // position in the bank list, -1
    const char* BankLabel(int32_t bankId) const;         // its Desc, "-" when unknown
    int32_t CurrentBank() const { return bankIds[currentButton]; }
    // A button whose bank is gone gets -1 with fewer than six banks, else
    // the first bank on no button (bank 0's id when every bank is on one).
    void ReplaceBankSelection(int button);
    // Gives every button whose bank is not in the list another one.
    void ReplaceMissingBanks();
    // What goes before bank j in the bank menus: 0 nothing, 1 the separator
    // text "Orvane", 2 the separator text "Imported", 3 a plain separator.
    int32_t BankGroupLabel(int32_t j) const;
    // A click on bank button i.
    void ClickBankButton(int button);
    // "Select Bank": button gets bank j; the button that had it gets the
    // button's old bank (a swap).
    void SelectBankForButton(int button, int32_t j);
    // "Rename Bank" confirmed with Enter: trimmed; empty restores the label.
    void RenameBankOfButton(int button, const char* text);
    // "Delete Memories" (kind 2) / "Delete Bank" (kind 1, banks above 99).
    void RequestBankAction(int button, int32_t kind);
    // "Yes" in the confirmation: a "bkd" backup, then the delete. A failed
    // backup sets warning bit 1 and deletes nothing. Returns whether the
    // delete was posted.
    bool ConfirmBankAction();

    // ---- filter, rows, selection ----
    void AdvanceFilter();                 // 0, 1, 2, 3, 0 ... and refresh
    void SetFilter(int32_t f);            // and refresh
    // The per-row rule of the drawn table at the tuned frequency: may move
    // the selection to the row; returns 1 same frequency, 2 inside the
    // passband, 0 neither.
    int32_t MarkRow(int32_t row, int32_t tunedHz);
    void ClickRow(int32_t row);           // select, set the mode, tune
    void MoveRowTo(int32_t row, int32_t j);
    void CopyRowTo(int32_t row, int32_t j);
    // Sorts the rows shown by the table's sort specs.
    void SortRows(const ImGuiTableSortSpecs* specs);
    // Manager selected row := the row of the selected memory (-1 none);
    // the manager's form is filled from it (emptied without one); manager
    // bank button and mode index follow. Returns the row.
    int32_t SelectMemory();
    int32_t RowOfId(int64_t id) const;

    // ---- Memories Manager (AppGuiMemoriesManager.cpp; drawn by
    // AppGuiMemoriesManagerDraw.cpp) ----
    // The manager window "Memories Manager - <windowName>" while *open.
    void GuiShowMemoriesManager(const char* windowName, bool* open);
    // Mode choice of the form (every frame) and, in Search mode, the search
    // conditions taken from the form (a change lists again). Returns whether
    // the mode value changed.
    bool ManagerModeChoice();
    int32_t ManagerModeTarget() const;
    void ManagerToggleSearch();             // "Search mode"
    void ManagerClear();                    // "Clear"
    // Frequency (Hz) and position of the form for Add and Save: a frequency
    // that does not read or that the window refuses raises the shell's
    // "Data not valid." warning; no mode raises warning 2.
    bool ManagerReadForm(double* freqHz, MemFormPosition* position);
    // "Add" and "Save": whether the memory was posted. The result of that
    // request decides: a failure in the database (locked by the importer,
    // full disk) is shown in the manager (managerWriteError) and the typed
    // form stays; until the result comes, results of earlier requests
    // leave the form alone.
    bool ManagerAdd();
    bool ManagerSave();
    // Sequence number of the last request posted to the window's worker.
    uint64_t ManagerLastSeq() const;
    bool ManagerDeleteConfirmed();          // "Yes" to "Delete the selected memory?"
    void ManagerImport();                   // "Import": start the importer, or end ours
    // Watches the importer (every frame, also with the manager closed):
    // reloads banks and rows once after each run ends.
    void PollImporter();
    // Fills the form from the tuning (DAB: ensemble and service labels) and
    // opens the manager.
    void ResetMemorySelection();
    // Fills the form from a station-list entry and opens the manager.
    void FillFromGeoSelection(double freqKHz, const char* name, const DmsPosition& position);

    // ---- drawing (AppGuiMemoriesTable.cpp) ----
    bool LoadMemorie(const ImVec2& size, int32_t tunedHz, bool arrow);
    bool LoadMemorieAndSelect(const ImVec2& size, int32_t tunedHz, bool arrow);
    // A newly selected memory becomes the Geo Plotter's mark while that
    // window is open; the handed id follows the selection in any case.
    void HandSelectionToMap();
    void ConfirmBankDelete(bool* open);

    // ---- state ----
    CAppMemoriesHost* host;
    ZeroedArray<AppMemoryRecord> rows;   // kMemoryRowsBuffer rows
    int32_t windowSlot;
    int32_t bankPopupButton = -1;
    int64_t selectedId = -1;
    int64_t geoHandedId = -1;
    int32_t rowsShown = 0;
    int32_t total = 0;
    int32_t currentButton = 0;
    int32_t bankIds[kButtons] = {1, 2, 3, 4, 5, 6};
    int64_t buttonSelections[kButtons] = {-1, -1, -1, -1, -1, -1};
    int32_t selectedFreq = 0;
    int32_t rowPopupRow = -1;
    ZeroedArray<AppBankRecord> banks;    // kBankRowsMax banks
    int32_t bankCount = 0;
    bool searchMode = false;
    int32_t filter = MEMFILTER_TIME;
    int32_t selectedRow = -1;
    int32_t scrolledRow = -1;
    int32_t pinnedRow = -1;
    int32_t modeValue = 0;          // search condition (0 any) / the manager's mode
    int32_t searchFreq = 0;
    char searchName[64] = {};
    char searchChannel[64] = {};
    std::vector<int64_t> passbandIds;
    int32_t managerBankButton = 0;
    int32_t managerModeIndex = 0;
    char renameText[12] = {};
    int32_t managerSelectedRow = -1;
    int32_t managerWarnings = 0;    // bit 1: a backup before a bank delete failed
    int32_t pendingBankAction = 0;  // 1 delete bank, 2 clear its memories
    bool panelLarge = true;         // arrow button: 750 or 330 pixel panel
    bool managerOpen = false;       // the Memories Manager is shown
    MemManagerForm form;            // the manager's edit texts
    bool managerFocus = false;      // bring the manager to the front
    bool managerDeleteRequest = false;  // "Delete the selected memory?" shown
    bool importerRunning = false;   // our importer runs (Import highlighted)
    bool trevaskFound = false;      // the importer is in the working directory
    bool managerDbLineShown = false;  // "Memories database not available." drawn
    TrevaskWatch importerWatch;
    bool confirmOpen = false;       // the bank-delete confirmation is shown
    bool sortPending = false;       // the table's sort order changed
    int16_t lastErrors = 0;         // error bits of the last result
    uint64_t managerPostSeq = 0;    // request of the manager's Add/Save awaiting its result, 0 none
    std::string managerWriteError;  // SQLite's message of a failed Add/Save, empty none
    int64_t managerKeptId = -1;     // selected memory when it failed (the form stays while it is)
    int32_t results = 0;            // results taken (state dump)
};
