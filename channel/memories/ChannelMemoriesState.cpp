/*
 * Adds and removes the "memories" section of the state dump and writes it. For each channel window
 * that has a memories object, one JSON object is written from its CAppGuiMemories. It holds the
 * banks, the button bank ids, up to ten rows, the selection, the manager's flags and form text,
 * and the database worker's errors and busy flag. Register and Remove pair up by the section name.
 */
#include "channel/memories/ChannelMemoriesState.h"

#include "base/AppJsonWriter.h"
#include "app/testaids/AppStateDump.h"
#include "memories/AppGuiDatabase.h"
#include "memories/AppGuiMemories.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/ChannelWindows.h"

namespace {

// At most this many rows are written, however many are shown; "rowsShown" and "total" still report
// the full counts.
constexpr int kDumpRows = 10;

void WriteMemoriesSection(AppJsonWriter& j)
{
    j.BeginArray();
    for (int slot = 0; slot < kChannelWindowCount; ++slot) {
        CAppGuiChannelSingle* w = ChannelWindow(slot);
        if (w == nullptr || !w->memories)
            continue;
        const CAppGuiMemories& m = *w->memories;
        j.BeginObject();
        j.String("name", w->name);
        j.Int("slot", slot);
        j.BeginArray("banks");
        // Banks are written up to bankCount. bankIds always covers all kButtons entries.
        for (int32_t b = 0; b < m.bankCount; ++b) {
            j.BeginObject();
            j.Int("id", m.banks[b].idBanco);
            j.Text("desc", m.banks[b].Desc, sizeof m.banks[b].Desc);
            j.EndObject();
        }
        j.EndArray();
        j.BeginArray("bankIds");
        for (int i = 0; i < CAppGuiMemories::kButtons; ++i)
            j.Int(nullptr, m.bankIds[i]);
        j.EndArray();
        j.Int("currentButton", m.currentButton);
        // The raw button index is written alongside the bank that CurrentBank() resolves.
        j.Int("currentBank", m.CurrentBank());
        j.Int("filter", m.filter);
        j.Bool("searchMode", m.searchMode);
        j.Int("rowsShown", m.rowsShown);
        j.Int("total", m.total);
        j.BeginArray("rows");
        for (int32_t r = 0; r < m.rowsShown && r < kDumpRows; ++r) {
            j.BeginObject();
            j.Int("ID", m.rows[r].ID);
            j.Int("FreqHz", m.rows[r].FreqHz);
            j.Text("Name", m.rows[r].Name, sizeof m.rows[r].Name);
            j.Int("idModo", m.rows[r].idModo);
            j.EndObject();
        }
        j.EndArray();
        j.Int("selectedId", m.selectedId);
        j.Int("selectedRow", m.selectedRow);
        j.Int("results", m.results);
        // The worker's Errors() bits and the object's lastErrors are combined with bitwise OR, so
        // a bit set in either source shows. Without a database only lastErrors counts.
        j.Int("errors", (w->database ? w->database->Errors() : 0) | m.lastErrors);
        j.Bool("busy", w->database && w->database->Busy());
        j.Bool("managerOpen", m.managerOpen);
        j.Int("managerWarnings", m.managerWarnings);
        j.Bool("importerRunning", m.importerRunning);
        j.Bool("trevaskFound", m.trevaskFound);
        j.Bool("dbUnavailableShown", m.managerDbLineShown);
        j.Int("managerSelectedRow", m.managerSelectedRow);
        j.Text("formFrequency", m.form.freqText, sizeof m.form.freqText);
        j.Text("formName", m.form.name, sizeof m.form.name);
        j.Text("formLatDeg", m.form.latDeg, sizeof m.form.latDeg);
        j.EndObject();
    }
    j.EndArray();
}

} // namespace

void ChannelMemoriesStateRegister()
{
    AppStateAddSection("memories", WriteMemoriesSection);
}

void ChannelMemoriesStateRemove()
{
    AppStateRemoveSection("memories");
}
