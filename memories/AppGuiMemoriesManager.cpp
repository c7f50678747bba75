// The Memories Manager's actions on the memories object, without drawing:
// the mode choice and the search conditions, the six buttons, the importer
// watch, and filling the form from the tuning or from a station-list entry.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/DemodCode.h"
#include "base/AppTextUtf8.h"
#include "app/core/AppGuiFrameShared.h"
#include "app/core/AppGuiWarnings.h"
#include "base/AppFormat.h"
#include "db/TrevaskLauncher.h"
#include "memories/AppGuiDatabase.h"
#include "memories/AppGuiMemories.h"
#include "memories/AppMemoriesHost.h"

// At most 32 host modes are copied; MemFormModeTarget maps the search flag and the combo index to
// a mode value.
int32_t CAppGuiMemories::ManagerModeTarget() const
{
    int32_t modes[32] = {};
    const int32_t n = std::min<int32_t>(host->ModeCount(), 32);
    for (int32_t i = 0; i < n; ++i)
        modes[i] = host->ModeAt(i);
    return MemFormModeTarget(searchMode, managerModeIndex, modes, n);
}

bool CAppGuiMemories::ManagerModeChoice()
{
    // In DAB+ the manager edits DAB memories: its mode is DAB+.
    if (host->DemodCode() == EDEMOD_DAB)
        managerModeIndex = host->ModeIndexOf(EDEMOD_DAB) + 1;
    const int32_t target = ManagerModeTarget();
    const bool changed = modeValue != target;
    if (changed) {
        // A new mode clears the no-mode and importer-not-found warnings.
        managerWarnings &= ~(kMemWarnNoMode | kMemWarnNoTrevask);
        modeValue = target;
    }
    if (!searchMode)
        return changed;
    // Search conditions from the form; any change (the mode's too) lists
    // the table again.
    MemSearchConditions c;
    // The current search fields are copied in, so MemFormUpdateSearch can report whether the form
    // changes them.
    c.mode = modeValue;
    c.freqHz = searchFreq;
    std::snprintf(c.name, sizeof c.name, "%s", searchName);
    std::snprintf(c.channelText, sizeof c.channelText, "%s", searchChannel);
    const bool formChanged = MemFormUpdateSearch(&c, modeValue, form);
    if (changed || formChanged) {
        searchFreq = c.freqHz;
        std::snprintf(searchName, sizeof searchName, "%s", c.name);
        std::snprintf(searchChannel, sizeof searchChannel, "%s", c.channelText);
        // The table is listed again only on a change, not on every frame.
        host->RefreshMemories(true, false);
    }
    return changed;
}

void CAppGuiMemories::ManagerToggleSearch()
{
    // Dropping managerPostSeq stops any pending Add or Save from later putting its error on the
    // form.
    managerWriteError.clear();
    managerPostSeq = 0;
    searchMode = !searchMode;
    selectedId = -1;
    geoHandedId = -1;
    // With the selection cleared, SelectMemory empties the form.
    SelectMemory();
    managerModeIndex = 0;
    // Leaving search mode lists the bank again without the search conditions.
    if (!searchMode)
        host->RefreshMemories(true, false);
}

void CAppGuiMemories::ManagerClear()
{
    managerWriteError.clear();
    managerPostSeq = 0;
    selectedId = -1;
    geoHandedId = -1;
    SelectMemory();
    managerModeIndex = 0;
}

bool CAppGuiMemories::ManagerReadForm(double* freqHz, MemFormPosition* position)
{
    double kHz = 0.0;
    // The form is in kHz and CheckFrequency takes display units. Example: "7100" with a 1000 Hz
    // unit checks 7100.0, and the result is 7100000 Hz.
    if (!MemFormReadFrequencyKHz(form.freqText, &kHz) ||
        !host->CheckFrequency(kHz * 1000.0 / DisplayUnitHz(host->DisplayUnit()), host->CenterMode())) {
        GeoErrorFlags |= kGeoErrDataInvalid;
        return false;
    }
    *freqHz = kHz * 1000.0;
    *position = MemFormReadPosition(form);
    // The frequency and position are already written out when the missing mode makes this fail.
    if (modeValue < 1) {
        managerWarnings |= kMemWarnNoMode;
        return false;
    }
    return true;
}

uint64_t CAppGuiMemories::ManagerLastSeq() const
{
    CAppGuiDatabase* worker = host->Database();
    // Without a worker this is 0, so no request is awaited.
    return worker != nullptr ? worker->LastSeq() : 0;
}

bool CAppGuiMemories::ManagerAdd()
{
    double hz = 0.0;
    MemFormPosition p;
    // Add is refused in search mode, or once the table's total reaches kMemBankRowsMax.
    if (searchMode || total >= kMemBankRowsMax || !ManagerReadForm(&hz, &p))
        return false;
    managerWriteError.clear();
    const uint64_t before = ManagerLastSeq();
    host->AddMemory(hz, form.name, form.channelText, modeValue, CurrentBank(), p.longitude, p.latitude);
    const uint64_t posted = ManagerLastSeq();
    // If AddMemory posted nothing (the sequence is unchanged), managerPostSeq stays 0 and
    // TakeResult waits for nothing.
    managerPostSeq = posted != before ? posted : 0;
    // Clearing the selection means the result after the add refills the form empty.
    selectedId = -1;
    return true;
}

bool CAppGuiMemories::ManagerSave()
{
    double hz = 0.0;
    MemFormPosition p;
    if (searchMode || managerSelectedRow < 0 || managerSelectedRow >= rowsShown || !ManagerReadForm(&hz, &p))
        return false;
    const AppMemoryRecord& r = rows[managerSelectedRow];
    // An out-of-range manager bank button falls back to the current button.
    const int32_t button = managerBankButton >= 0 && managerBankButton < kButtons ? managerBankButton : currentButton;
    managerWriteError.clear();
    const uint64_t before = ManagerLastSeq();
    // The listed record keeps its ID and DAB station id; everything else comes from the form.
    host->UpdateMemory(r.ID, hz, form.name, form.channelText, modeValue, bankIds[button], r.IdStazioneDab,
                       p.longitude, p.latitude);
    const uint64_t posted = ManagerLastSeq();
    managerPostSeq = posted != before ? posted : 0;
    // The map keeps showing the memory as it was listed until the reload.
    if (selectedId > 0 && host->GeoPlotterOpen())
        host->MarkMemoryOnMap(r.Name, r.longitude, r.latitude);
    return true;
}

bool CAppGuiMemories::ManagerDeleteConfirmed()
{
    if (managerSelectedRow < 0 || managerSelectedRow >= rowsShown)
        return false;
    // The row comes from the manager's selection, not from the table's selectedRow.
    host->DeleteMemory(rows[managerSelectedRow].ID);
    selectedId = -1;
    return true;
}

void CAppGuiMemories::ManagerImport()
{
    CTrevaskLauncher& launcher = CTrevaskLauncher::Shared();
    // While the importer runs, the same button stops it.
    if (launcher.IsRunning()) {
        launcher.Stop();
        return;
    }
    switch (launcher.Start()) {
    case CTrevaskLauncher::kNotFound:
        managerWarnings |= kMemWarnNoTrevask;
        break;
    // A failed start raises no warning; only a missing importer does.
    case CTrevaskLauncher::kFailed:
    case CTrevaskLauncher::kStarted:
        break;
    }
}

void CAppGuiMemories::PollImporter()
{
    // An import may have changed any bank: reload banks and rows.
    if (importerWatch.Poll(CTrevaskLauncher::Shared()))
        host->RenameBank(0, "--");
    importerRunning = importerWatch.running;
}

void CAppGuiMemories::ResetMemorySelection()
{
    searchMode = false;
    managerSelectedRow = -1;
    managerFocus = true;
    selectedId = -1;
    geoHandedId = -1;
    managerBankButton = currentButton;
    // The +1 skips the combo's "-" entry.
    managerModeIndex = host->ModeIndexOf(host->DemodCode()) + 1;
    form.Clear();
    MemFormSetFrequency(&form, host->TunedHz());
    if (host->DemodCode() == EDEMOD_DAB) {
        std::string ensemble, service;
        // Labels as UTF-8, cut between characters to the fields.
        if (host->DabLabels(&ensemble, &service)) {
            AppCopyTextCut(form.channelText, sizeof form.channelText, ensemble.c_str());
            AppCopyTextCut(form.name, sizeof form.name, service.c_str());
        }
    } else {
        char name[sizeof form.name];
        // The default name is built from the form's frequency text and cut to the name field.
        std::snprintf(name, sizeof name, "Freq. %s kHz", form.freqText);
        std::snprintf(form.name, sizeof form.name, "%s", name);
    }
    managerOpen = true;
    confirmOpen = false;
}

void CAppGuiMemories::FillFromGeoSelection(double freqKHz, const char* name, const DmsPosition& position)
{
    searchMode = false;
    managerSelectedRow = -1;
    managerFocus = true;
    selectedId = -1;
    geoHandedId = -1;
    managerBankButton = currentButton;
    managerModeIndex = host->ModeIndexOf(host->DemodCode()) + 1;
    form.Clear();
    // The station list gives kHz, and the form is set in Hz.
    MemFormSetFrequency(&form, freqKHz * 1000.0);
    AppCopyTextCut(form.name, sizeof form.name, name);
    const int32_t latDeg = position.nLatDegrees, latMin = position.nLatMinutes, lonDeg = position.nLonDegrees,
                  lonMin = position.nLonMinutes;
    const float latSec = position.fLatSeconds, lonSec = position.fLonSeconds;
    std::snprintf(form.latDeg, sizeof form.latDeg, "%i", latDeg);
    std::snprintf(form.latMin, sizeof form.latMin, "%i", latMin);
    std::snprintf(form.latSec, sizeof form.latSec, "%f", static_cast<double>(latSec));
    std::snprintf(form.lonDeg, sizeof form.lonDeg, "%i", lonDeg);
    std::snprintf(form.lonMin, sizeof form.lonMin, "%i", lonMin);
    std::snprintf(form.lonSec, sizeof form.lonSec, "%f", static_cast<double>(lonSec));
    // Any hemisphere other than 'S' or 'W' becomes 'N' or 'E'.
    form.latHemisphere = position.cLatHemisphere == 'S' ? 'S' : 'N';
    form.lonHemisphere = position.cLonHemisphere == 'W' ? 'W' : 'E';
    managerOpen = true;
    confirmOpen = false;
}
