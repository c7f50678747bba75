/*
 * Keeps one channel window's view of the memory database. It builds the list and count queries
 * from the current bank button, filter and search fields, and copies each finished result from the
 * window's database worker into the fixed rows and banks arrays. Row indices such as selectedRow,
 * pinnedRow and managerSelectedRow point into rows, so they are found again by memory id after
 * each result and each sort. Bank-button, row, move and copy actions post their changes through
 * the host instead of writing to the database, and the next result brings the changed rows.
 */
#include "memories/AppGuiMemories.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/DemodCode.h"
#include "base/AppTextUtf8.h"
#include "app/panels/AppSortCompare.h"
#include "base/AppFormat.h"
#include "db/DbBackup.h"
#include "db/UpdateDB.h"
#include "memories/AppGuiDatabase.h"
#include "memories/AppMemoriesHost.h"

// rows and banks start zero-filled at fixed capacity; RowOfId depends on that, because it stops at
// the first row whose ID is 0.
CAppGuiMemories::CAppGuiMemories(CAppMemoriesHost* h, int32_t slot)
    : host(h), rows(MakeZeroedArray<AppMemoryRecord>(kMemoryRowsBuffer)), windowSlot(slot),
      banks(MakeZeroedArray<AppBankRecord>(kBankRowsMax))
{
    // BuildQueries falls back to std::time if clock is emptied, so a test may replace it or clear
    // it.
    clock = [] { return std::time(nullptr); };
    // Runs of the importer that ended before this window existed are no news.
    importerWatch.seenEnds = CTrevaskLauncher::Shared().EndCount();
}

CAppGuiMemories::~CAppGuiMemories()
{
    // Ends a running importer, as the manager's Import button does.
    CTrevaskLauncher::Shared().Stop();
}

void CAppGuiMemories::BuildQueries(AppDbStatement* list, AppDbStatement* count, int32_t spanLow,
                                   int32_t spanHigh) const
{
    // Every condition goes into one MemoryQueryInput, so the list and count statements select the
    // same memories.
    MemoryQueryInput in;
    in.bank = CurrentBank();
    in.filter = filter;
    in.windowSlot = windowSlot;
    in.spanLow = spanLow;
    in.spanHigh = spanHigh;
    in.search = searchMode;
    in.searchMode = modeValue;
    in.searchFreqHz = searchFreq;
    in.searchName = searchName;
    in.searchChannel = searchChannel;
    // The count table is used only once the database version reaches kMemCountTableVersion.
    in.countTable = nDbVersion >= kMemCountTableVersion;
    const std::time_t now = clock ? clock() : std::time(nullptr);
    // gmtime_r fills the caller's struct and uses no shared static buffer; the time filters
    // compare against this UTC moment.
    gmtime_r(&now, &in.utcNow);
    BuildMemoryQueries(in, list, count);
}

bool CAppGuiMemories::TakeResult(CAppGuiDatabase& worker)
{
    AppDbResultInfo info;
    // With no finished result this returns false and changes no state.
    if (!worker.CollectResults(rows.get(), banks.get(), &info))
        return false;
    rowsShown = info.rowsRead;
    total = info.total;
    // A pinned row (the user's click) keeps the selection; with none (-1)
    // every result selects afresh.
    if (pinnedRow < 0 || pinnedRow != selectedRow)
        selectedRow = static_cast<int32_t>(info.selectedRow);
    passbandIds = std::move(info.passbandIds);
    // A result without banks keeps the previous bankCount.
    if (info.bankCount >= 1)
        bankCount = info.bankCount;
    lastErrors = info.errors;
    ++results;
    // The manager's Add or Save: the form waits for the result of its own
    // request, and after a failure it stays as typed (with the failure
    // shown) until another memory is selected.
    bool pending = false;
    if (managerPostSeq != 0) {
        // Example: Add posted request 12; a result with listSeq 11 predates it and leaves the form
        // pending; at listSeq 12 any command error tagged 12 is kept and managerPostSeq returns to
        // 0.
        if (info.listSeq < managerPostSeq) {
            pending = true;
        } else {
            for (const auto& [seq, text] : info.commandErrors)
                if (seq == managerPostSeq) {
                    managerWriteError = text;
                    // The failing memory's id is remembered so the message below clears only once
                    // another memory is selected.
                    managerKeptId = selectedId;
                }
            managerPostSeq = 0;
        }
    }
    if (!pending && !managerWriteError.empty() && selectedId != managerKeptId)
        managerWriteError.clear();
    // While waiting or showing a failure, only the row index is refreshed and the typed form is
    // left alone. Otherwise SelectMemory refills the form, except in search mode, where the form
    // holds the search conditions.
    if (pending || !managerWriteError.empty())
        managerSelectedRow = RowOfId(selectedId);
    else if (!searchMode)
        SelectMemory();
    if (info.errors != 0)
        std::printf("CAppGuiChannelSingle::GetDataReady Mem DB error %i \n", info.errors);
    return true;
}

int32_t CAppGuiMemories::BankIndex(int32_t bankId) const
{
    // Only the first bankCount entries are valid; this is a linear scan.
    for (int32_t j = 0; j < bankCount; ++j)
        if (banks[j].idBanco == bankId)
            return j;
    return -1;
}

const char* CAppGuiMemories::BankLabel(int32_t bankId) const
{
    const int32_t j = BankIndex(bankId);
    // The label points into banks and is not a copy.
    return j < 0 ? "-" : banks[j].Desc;
}

void CAppGuiMemories::ReplaceBankSelection(int button)
{
    if (button < 0 || button >= kButtons)
        return;
    // Example: with 4 banks and six buttons the button gets -1.
    if (bankCount < kButtons) {
        bankIds[button] = -1;
        return;
    }
    // Example: 8 banks with ids 1 to 8 and buttons {1..6}: the button gets 7. The button's own old
    // id is still in bankIds, so it is never picked again.
    for (int32_t j = 0; j < bankCount; ++j) {
        const int32_t id = banks[j].idBanco;
        if (std::find(std::begin(bankIds), std::end(bankIds), id) == std::end(bankIds)) {
            bankIds[button] = id;
            return;
        }
    }
    // Every listed bank is already on a button, so this can duplicate another button's bank.
    bankIds[button] = banks[0].idBanco;
}

void CAppGuiMemories::ReplaceMissingBanks()
{
    // Until the first bank list has arrived every bank would look missing.
    if (bankCount <= 0)
        return;
    for (int i = 0; i < kButtons; ++i)
        if (BankIndex(bankIds[i]) < 0)
            ReplaceBankSelection(i);
}

int32_t CAppGuiMemories::BankGroupLabel(int32_t j) const
{
    if (j < 0 || j >= bankCount)
        return 0;
    // The first bank in the list always gets label 1.
    if (j == 0)
        return 1;
    const int32_t id = banks[j].idBanco, before = banks[j - 1].idBanco;
    // Each id is compared with its neighbour. Example: ids 5 then 101 give 2, ids 150 then 210
    // give 3, and ids 50 then 250 give 2, because the 100 test comes first.
    if (id >= 100 && before < 100)
        return 2;
    if (id >= 200 && before < 200)
        return 3;
    return 0;
}

void CAppGuiMemories::ClickBankButton(int button)
{
    if (button < 0 || button >= kButtons)
        return;
    // The table and the manager both switch to this button.
    currentButton = button;
    managerBankButton = button;
    // This is the same call PollImporter uses to reload banks and rows, so the new bank's memories
    // get listed; the selection and the row popup are dropped.
    host->RenameBank(0, "--");
    rowPopupRow = -1;
    selectedId = -1;
    AppCopyTextCut(renameText, sizeof renameText, BankLabel(bankIds[button]));
}

void CAppGuiMemories::SelectBankForButton(int button, int32_t j)
{
    if (button < 0 || button >= kButtons || j < 0 || j >= bankCount)
        return;
    const int32_t id = banks[j].idBanco;
    // Example: buttons hold {1,2,3,4,5,6} and button 0 picks bank 3; button 2 takes 1 and button 0
    // takes 3. A bank on no other button only changes this button.
    for (int k = 0; k < kButtons; ++k)
        if (k != button && bankIds[k] == id)
            bankIds[k] = bankIds[button];
    bankIds[button] = id;
    host->RefreshMemories(true, false);
}

void CAppGuiMemories::RenameBankOfButton(int button, const char* text)
{
    if (button < 0 || button >= kButtons)
        return;
    // A null text counts as empty; only spaces and tabs are trimmed, at both ends.
    std::string t = text != nullptr ? text : "";
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!t.empty() && blank(t.back()))
        t.pop_back();
    size_t lead = 0;
    while (lead < t.size() && blank(t[lead]))
        ++lead;
    t.erase(0, lead);
    if (t.empty()) {
        AppCopyTextCut(renameText, sizeof renameText, BankLabel(bankIds[button]));
        return;
    }
    // Bank labels hold at most ten bytes, cut between characters.
    t = Utf8Truncate(t, sizeof renameText - 2);
    AppCopyTextCut(renameText, sizeof renameText, t.c_str());
    // The host receives the cut text, so the stored label matches what the field shows; clearing
    // pinnedRow lets the next result choose the selection.
    host->RenameBank(bankIds[button], t.c_str());
    pinnedRow = -1;
}

void CAppGuiMemories::RequestBankAction(int button, int32_t kind)
{
    if (button < 0 || button >= kButtons || (kind != 1 && kind != 2))
        return;
    // Bank ids 1 to 99 can only be cleared, not deleted.
    if (kind == 1 && bankIds[button] <= 99)
        return;
    // This only opens the confirmation; nothing is posted before ConfirmBankAction. An earlier
    // backup warning is cleared.
    bankPopupButton = button;
    pendingBankAction = kind;
    confirmOpen = true;
    managerWarnings &= ~1;
}

bool CAppGuiMemories::ConfirmBankAction()
{
    if (bankPopupButton < 0 || bankPopupButton >= kButtons || (pendingBankAction != 1 && pendingBankAction != 2))
        return false;
    // The old id is saved first, because a bank delete moves the button to another bank before the
    // delete is posted.
    const int32_t bank = bankIds[bankPopupButton];
    // If the backup fails, the confirmation stays open with warning bit 1 and nothing is deleted.
    if (!BackupSingleDB("bkd")) {
        managerWarnings |= 1;
        return false;
    }
    if (pendingBankAction == 1)
        ReplaceBankSelection(bankPopupButton);
    host->DeleteBank(bank, pendingBankAction);
    confirmOpen = false;
    return true;
}

void CAppGuiMemories::AdvanceFilter()
{
    // The last filter wraps to 0.
    SetFilter((filter + 1) % kMemFilterCount);
}

void CAppGuiMemories::SetFilter(int32_t f)
{
    // An out-of-range value becomes MEMFILTER_NONE before the refresh.
    filter = f >= 0 && f < kMemFilterCount ? f : MEMFILTER_NONE;
    host->RefreshMemories(true, false);
}

int32_t CAppGuiMemories::MarkRow(int32_t row, int32_t tunedHz)
{
    if (row < 0 || row >= rowsShown)
        return 0;
    const AppMemoryRecord& r = rows[row];
    if (r.FreqHz == tunedHz) {
        // With no selection (outside search mode), or with a selected memory on another frequency,
        // this row takes the selection. After that selectedFreq equals tunedHz, so among several
        // rows on the tuned frequency the first one drawn wins. Example: selected 7100000, tuned
        // 7200000, row at 7200000: the row is selected.
        const bool select = selectedId != -1 ? selectedFreq != tunedHz : !searchMode;
        if (select) {
            selectedId = r.ID;
            selectedFreq = r.FreqHz;
        }
        return 1;
    }
    // The passband ids come from the last result; this is a linear search.
    if (std::find(passbandIds.begin(), passbandIds.end(), r.ID) != passbandIds.end())
        return 2;
    return 0;
}

void CAppGuiMemories::ClickRow(int32_t row)
{
    if (row < 0 || row >= rowsShown)
        return;
    const AppMemoryRecord& r = rows[row];
    selectedId = r.ID;
    selectedFreq = r.FreqHz;
    // The memory is remembered for the current bank button.
    buttonSelections[currentButton] = r.ID;

    const int32_t current = host->DemodCode();
    // AM and SAM count as one here: an AM memory clicked while in SAM keeps SAM, and the other way
    // round.
    const bool keep =
        (r.idModo == EDEMOD_AM && current == EDEMOD_SAM) || (r.idModo == EDEMOD_SAM && current == EDEMOD_AM);
    if (!keep && r.idModo != current) {
        const int32_t index = host->ModeIndexOf(r.idModo);
        if (index >= 0)
            host->SetModo(index);
    }
    // The host takes frequencies in the display unit. Example: if DisplayUnitHz gives 1000,
    // 7100000 Hz becomes 7100.0.
    const double value = r.FreqHz / DisplayUnitHz(host->DisplayUnit());
    if (host->CheckFrequency(value, host->CenterMode()))
        host->TuneFrequency(value, host->CenterMode(), host->TrackingMode());
    // The DAB service is set only when both the receiver and the memory are DAB.
    if (host->DemodCode() == EDEMOD_DAB && r.idModo == EDEMOD_DAB)
        host->SetDabService(static_cast<uint32_t>(r.IdStazioneDab));
    // Pinning keeps this row selected through the next results.
    pinnedRow = selectedRow = row;
}

void CAppGuiMemories::MoveRowTo(int32_t row, int32_t j)
{
    if (row < 0 || row >= rowsShown || j < 0 || j >= bankCount)
        return;
    // Search mode is cleared, and the update is posted with only the bank changed from the listed
    // record.
    searchMode = false;
    const AppMemoryRecord& r = rows[row];
    host->UpdateMemory(r.ID, r.FreqHz, r.Name, r.ChDescDab, r.idModo, banks[j].idBanco, r.IdStazioneDab, r.longitude,
                       r.latitude);
}

void CAppGuiMemories::CopyRowTo(int32_t row, int32_t j)
{
    if (row < 0 || row >= rowsShown || j < 0 || j >= bankCount)
        return;
    const AppMemoryRecord& r = rows[row];
    // Adds a new memory in bank j; the listed memory stays.
    host->AddMemory(r.FreqHz, r.Name, r.ChDescDab, r.idModo, banks[j].idBanco, r.longitude, r.latitude);
}

void CAppGuiMemories::SortRows(const ImGuiTableSortSpecs* specs)
{
    if (rowsShown > 1) {
        // The comparator reads the specs through this global, which is set only for the sort.
        AppGuiSortSpecs = specs;
        std::qsort(rows.get(), static_cast<size_t>(rowsShown), sizeof(AppMemoryRecord), AppGuiCompareMemories);
        AppGuiSortSpecs = nullptr;
        // The selection follows its memory to its new place.
        const int32_t moved = RowOfId(selectedId);
        if (pinnedRow == selectedRow)
            pinnedRow = moved;
        selectedRow = moved;
    }
    // Resetting the handed id makes the next HandSelectionToMap mark the selection again.
    geoHandedId = -1;
}

int32_t CAppGuiMemories::RowOfId(int64_t id) const
{
    // Ids -1 and 0 mean no memory.
    if (id == -1 || id == 0)
        return -1;
    // The scan covers the whole buffer up to the first zeroed row, not just rowsShown.
    for (int32_t i = 0; i < kMemoryRowsBuffer && rows[i].ID != 0; ++i)
        if (rows[i].ID == id)
            return i;
    return -1;
}

int32_t CAppGuiMemories::SelectMemory()
{
    managerSelectedRow = RowOfId(selectedId);
    // With no row found, a null record empties the form.
    MemFormFillFromRecord(&form, managerSelectedRow >= 0 ? &rows[managerSelectedRow] : nullptr);
    managerBankButton = currentButton;
    const int32_t code = managerSelectedRow >= 0 ? rows[managerSelectedRow].idModo : host->DemodCode();
    // The +1 is needed because entry 0 of the manager's mode combo is "-". Example: ModeIndexOf 2
    // gives 3, and an unknown mode (-1) gives 0.
    managerModeIndex = host->ModeIndexOf(code) + 1;
    return managerSelectedRow;
}

void CAppGuiMemories::HandSelectionToMap()
{
    // The map is marked once per selection change, not every frame.
    if (selectedId == geoHandedId)
        return;
    if (selectedId > 0 && host->GeoPlotterOpen()) {
        for (int32_t i = 0; i < rowsShown && rows[i].ID != 0; ++i)
            if (rows[i].ID == selectedId) {
                host->MarkMemoryOnMap(rows[i].Name, rows[i].longitude, rows[i].latitude);
                break;
            }
    }
    // This is updated even when the map is closed or no row matches.
    geoHandedId = selectedId;
}
