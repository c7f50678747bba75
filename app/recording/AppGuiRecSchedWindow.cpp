/*
 * Draws the "Recordings Scheduler" window: the information lines, the sortable schedule table, the
 * editor with its spin fields, the action buttons and the delete confirmations. Edits go into
 * appRecSchedEditor, and the RecSchedEditor* functions apply them to the scheduler. While the
 * scheduler runs, editing, sorting and every action except Run are disabled. The space estimate is
 * updated on every call, even with the window closed. After the window, confirmed deletions are
 * carried out, and the list is re-sorted or its next occurrences recomputed when a reevaluation is
 * pending or Sort was pressed.
 */
#include "app/recording/AppGuiRecSchedWindow.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/style/AppGuiTooltip.h"
#include "base/AppFormat.h"
#include "app/recording/AppRecLabelFilter.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiPlacement.h"
#include "app/core/AppGuiPopup.h"
#include "app/dialogs/AppGuiSettingsWindow.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "db/UpdateDB.h"
#include "ui/ImGuiCompat.h"
#include "source/Kx4File.h"
#include "source/RecSchedTime.h"

// The editor's state is shared with the state dump, which writes its fields and its warning.
RecSchedEditor appRecSchedEditor;

namespace {

// First-use size: the table's eight columns and the editor's rows, down to
// the button row and the warning line below it, without scrolling.
const ImVec2 kSchedulerSize(720, 560);

// Open flags for the two delete confirmations, which are shown after the window ends.
bool gDeleteAsk = false;
bool gDeleteAllAsk = false;
// False until the editor has first been filled with the current local time.
bool gEditorInit = false;

// The window's title; the test aids name its items
// "Recordings Scheduler/<what>".
constexpr const char* kSchedulerTitle = "Recordings Scheduler";

// The schedule table's columns and their widths.
constexpr int kTableColumns = 8;
constexpr const char* kTableHeads[kTableColumns] = {"Enable",   "Daily", "Start Date", "Start Time",
                                                    "Time",     "Duration", "Label",   "ID"};
// Fixed widths in the same order as kTableHeads.
constexpr float kTableWidths[kTableColumns] = {50, 50, 100, 100, 50, 100, 100, 50};

// Index 0 is a placeholder so the spin IDs 1 to 8 index the names directly. Any other ID yields an
// empty name.
const char* SpinName(int id)
{
    static const char* const names[] = {"",           "Start Day",    "Start Month",      "Start Year",
                                        "Start Hour", "Start Minute", "Start Second",     "Duration Minutes",
                                        "Duration Seconds"};
    return id >= 1 && id <= 8 ? names[id] : "";
}

// A two-digit field with Down and Up buttons. It is as wide as its largest
// value's digits (the year's four) and one more for the text cursor after
// them, plus the frame padding on either side.
int32_t TwoDigitSpin(int id, int32_t value, const char* after, int32_t minimum, int32_t maximumExcl)
{
    // The returned value changes only through typing, the mouse wheel or the arrows. Every route
    // goes through RecSchedSpinValue with the given range, whose upper bound is exclusive.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    char label[32];
    std::snprintf(label, sizeof label, "##wd%d", id);
    char widest[16];
    // The width comes from the largest allowed value. For the year, 3999 has 4 digits, so the
    // width is that of "00000". For minutes, 59 gives "000".
    const int digits = std::snprintf(widest, sizeof widest, "%02d", maximumExcl - 1);
    const std::string zeros(static_cast<std::size_t>(digits + 1), '0');
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::SetNextItemWidth(ImGui::CalcTextSize(zeros.c_str()).x + 2.0f * pad.x);
    int32_t v = value;
    if (ImGui::InputText(label, text, sizeof text, ImGuiInputTextFlags_CharsDecimal)) {
        const int32_t typed = static_cast<int32_t>(std::strtol(text, nullptr, 10));
        // A typed number is kept only when stepping 0 by it through RecSchedSpinValue gives the
        // same number back. Otherwise the incoming value stays.
        v = RecSchedSpinValue(0, typed, minimum, maximumExcl) == typed ? typed : value;
    }
    AppStateItemIn(kSchedulerTitle, SpinName(id));
    // The value's text where the field writes it, for the checks that it
    // shows whole (recorded along with the field).
    char item[64];
    // This is the name AppStateItemIn just gave the field; it is used to look up the rectangle
    // recorded for it.
    std::snprintf(item, sizeof item, "Recordings Scheduler/%s", SpinName(id));
    ImVec2 fieldMin, fieldMax;
    // Runs only when state items are recorded. The text rectangle starts at the field's corner
    // plus the frame padding, sized to the incoming value's two-digit text.
    if (AppStateItemsEnabled() && AppStateFindItem(item, &fieldMin, &fieldMax)) {
        std::snprintf(text, sizeof text, "%02d", value);
        const ImVec2 at(fieldMin.x + pad.x, fieldMin.y + pad.y);
        const ImVec2 size = ImGui::CalcTextSize(text);
        std::snprintf(item, sizeof item, "Recordings Scheduler/%s/text", SpinName(id));
        AppStateItemRect(item, at, ImVec2(at.x + size.x, at.y + size.y));
    }
    // The wheel over the field steps it and leaves the window where it is.
    ImGuiCompat::ClaimMouseWheel();
    const float wheel = ImGuiCompat::ItemMouseWheel();
    if (ImGui::IsItemHovered() && wheel != 0.0f) {
        const int32_t step = wheel > 0 ? 1 : -1;
        v = RecSchedSpinValue(v, appGuiSettings.bInvertMouseWheel ? -step : step, minimum, maximumExcl);
    }
    ImGui::SameLine(0, 1);
    // The "bt" and "bp" IDs keep each spin's Down and Up buttons distinct from each other and from
    // the other spins.
    std::snprintf(label, sizeof label, "Down##bt%d", id);
    if (ImGui::ArrowButton(label, ImGuiDir_Down))
        v = RecSchedSpinValue(v, -1, minimum, maximumExcl);
    ImGui::SameLine(0, 1);
    std::snprintf(label, sizeof label, "Up##bp%d", id);
    if (ImGui::ArrowButton(label, ImGuiDir_Up))
        v = RecSchedSpinValue(v, 1, minimum, maximumExcl);
    if (after != nullptr && after[0] != '\0') {
        ImGui::SameLine();
        ImGui::TextUnformatted(after);
    }
    return v;
}

}  // namespace

void AppGuiRecSchedWindow(CAppRecorderScheduler& s, bool* open, bool* toFront, bool manualRecording)
{
    RecSchedEditor& e = appRecSchedEditor;
    // A new maximum recording time changes which schedules are too long.
    if (bAppGuiMaxRecTimeChanged) {
        bAppGuiMaxRecTimeChanged = false;
        e.reevaluate = true;
    }
    // Recs, After and the low-space bit follow the schedules and the disk
    // only while no manual recording runs, the window open or not: it opens
    // during a recording with the estimate made before it.
    RecSchedEditorUpdateSpace(e, s, manualRecording);
    // A closed window stops here, after the space update.
    if (open == nullptr || !*open)
        return;
    // The editor is reset on first use and whenever the scheduler asks for it, using the local
    // time.
    if (!gEditorInit || s.bEditorResetRequested) {
        CAppDateTime now(false, false);
        RecSchedEditorReset(e, now.dt);
        gEditorInit = true;
        s.bEditorResetRequested = false;
    }
    AppGuiPlaceBesideColumn(kAppGuiSlotScheduler, kSchedulerSize, kSchedulerSize);
    // ImGui::End must still be called when Begin returns false, for example when the window is
    // collapsed.
    if (!ImGui::Begin(kSchedulerTitle, open)) {
        ImGui::End();
        return;
    }
    if (toFront != nullptr && *toFront) {
        ImGui::SetWindowFocus();
        *toFront = false;
    }
    if ((nDbErrorFlags & UPDATEDB_UNUSABLE) != 0)
        ImGui::TextUnformatted("Schedules database not available.");
    const RecSchedSettings& st = s.Settings();

    ImGui::SeparatorText("Information");
    ImGui::Text("Recordings Folder: %s", st.szRecordingsFolder);
    ImGui::Text("Max Recording Time: %d min", st.nMaxRecordingMinutes);
    // A limit of 0 turns the low-disk check off, and the estimate is hidden.
    if (st.nLowDiskLimitGB != 0) {
        ImGui::Text("Low Disk Space Limit: %dGB  (Free: %.1fGB, Recs: %.1fGB, After: %.1fGB)", st.nLowDiskLimitGB,
                    static_cast<double>(s.fFreeGB), static_cast<double>(e.recsGB),
                    static_cast<double>(e.afterGB));
        AppGuiTooltip(
            "Free : free space on the disk.\nRecs : space required by valid scheduled recordings.\nAfter: estimated "
            "free space remaining after making valid scheduled recordings.\nNB: daily scheduled recordings are "
            "counted once and conflicts are not analyzed.");
    } else {
        ImGui::TextUnformatted("Low disk space check disabled!");
    }

    ImGui::SeparatorText("Scheduled Recordings");
    const bool running = s.bRunning;
    ImGui::BeginDisabled(running);
    ImGui::Checkbox("Auto Sort  ", &appGuiSettings.bSchedulerAutoSort);
    AppStateItemIn(kSchedulerTitle, "Auto Sort");
    AppGuiTooltip("If enabled, recordings are automatically sorted by start date and time.");
    ImGui::SameLine();
    const bool sortPressed = ImGui::Button("Sort");
    AppStateItemIn(kSchedulerTitle, "Sort");
    AppGuiTooltip("Sort recordings by start date and time.");
    ImGui::EndDisabled();

    bool anyMarked = false;
    ImGui::BeginChild("ChildSchedTab", ImVec2(0, 180), true);
    if (ImGui::BeginTable("##tablesched", kTableColumns, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                                                            ImGuiTableFlags_ScrollY | ImGuiTableFlags_Sortable)) {
        // The column's user ID is its index, the key AppGuiCompareSchedules
        // sorts by.
        for (int c = 0; c < kTableColumns; ++c)
            ImGui::TableSetupColumn(kTableHeads[c], ImGuiTableColumnFlags_WidthFixed, kTableWidths[c],
                                    static_cast<ImGuiID>(c));
        // The header row, each cell named for the test aids
        // ("Recordings Scheduler/head/Label"); no sorting while running.
        ImGui::BeginDisabled(running);
        // The header row is built cell by cell, rather than in one call, so each header can be
        // registered under "head/<name>".
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::TableGetHeaderRowHeight());
        for (int c = 0; c < kTableColumns; ++c) {
            // TableSetColumnIndex returns false for a column that is not visible, and that header
            // is skipped.
            if (!ImGui::TableSetColumnIndex(c))
                continue;
            ImGui::PushID(c);
            ImGui::TableHeader(kTableHeads[c]);
            char head[48];
            std::snprintf(head, sizeof head, "head/%s", kTableHeads[c]);
            AppStateItemIn(kSchedulerTitle, head);
            ImGui::PopID();
        }
        ImGui::EndDisabled();
        // Clicks on the headers reach the scheduler through RecSchedEditorHeaderSort.
        RecSchedEditorHeaderSort(e, s, ImGui::TableGetSortSpecs());
        // Only the rows in view are drawn (all rows are one line high).
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(s.schedules.size()));
        while (clipper.Step())
        for (int32_t i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // The row is copied. When a checkbox toggles the stored schedule, the rest of the row
            // is still drawn from this frame's values.
            const RecScheduleRecord r = s.schedules[static_cast<std::size_t>(i)];
            ImGui::PushID(i);
            ImGui::TableNextRow();
            // Rows whose pending is 0 are drawn disabled. The block ends before the Selectable, so
            // these rows can still be selected.
            ImGui::BeginDisabled(r.pending == 0);
            ImGui::TableNextColumn();
            bool enabled = (r.Status & RECSCHED_STATUS_DISABLED) == 0;
            ImGui::BeginDisabled(running);
            if (ImGui::Checkbox("##enable", &enabled))
                RecSchedEditorToggle(e, s, i, RECSCHED_STATUS_DISABLED);
            ImGui::TableNextColumn();
            bool daily = (r.Status & RECSCHED_STATUS_DAILY) != 0;
            if (ImGui::Checkbox("##fulldate", &daily))
                RecSchedEditorToggle(e, s, i, RECSCHED_STATUS_DAILY);
            ImGui::EndDisabled();
            ImGui::TableNextColumn();
            if ((r.Status & RECSCHED_STATUS_DAILY) != 0)
                ImGui::TextUnformatted("-");
            else
                ImGui::Text("%02d/%02d/%04d", r.start.nDay, r.start.nMonth, r.start.nYear);
            ImGui::TableNextColumn();
            ImGui::Text("%02d:%02d:%02d", r.start.nHour, r.start.nMinute, r.start.nSecond);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(r.TimeType == RECSCHED_TIME_UTC ? "UTC" : "Local");
            ImGui::TableNextColumn();
            ImGui::Text("%02d:%02d", static_cast<int>(r.durationMinutes), static_cast<int>(r.durationSeconds));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(r.NameRec);
            ImGui::TableNextColumn();
            const bool conflict = r.conflicts[0] != '\0';
            char id[48];
            // The suffix is " **" when a row has both a conflict and an excess length, " *" when
            // it has one, and nothing otherwise. For example, ID 12 with a conflict only reads "12
            // *".
            std::snprintf(id, sizeof id, "%lld%s", static_cast<long long>(r.ID),
                          conflict && r.tooLong ? " **" : (conflict || r.tooLong) ? " *" : "");
            ImGui::EndDisabled();
            // Selecting a row stores its ID and index and loads it into the editor, replacing any
            // unsaved edits.
            if (ImGui::Selectable(id, s.nSelectedID == r.ID, ImGuiSelectableFlags_SpanAllColumns)) {
                s.nSelectedID = r.ID;
                s.nSelectedIndex = i;
                RecSchedEditorLoad(e, r);
            }
            {
                char row[32];
                std::snprintf(row, sizeof row, "Row %lld", static_cast<long long>(r.ID));
                AppStateItemIn(kSchedulerTitle, row);
            }
            if ((conflict || r.tooLong) && ImGui::IsItemHovered())
                ImGui::SetTooltip("%s%s%s", r.tooLong ? "Max Recording Time exceeded\n" : "",
                                  conflict ? "conflict:" : "", conflict ? r.conflicts : "");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    // Checks every schedule, not only the rows drawn by the clipper, so the note appears even when
    // the marked rows are scrolled out of view.
    for (const RecScheduleRecord& r : s.schedules)
        anyMarked = anyMarked || r.conflicts[0] != '\0' || r.tooLong != 0;
    if (anyMarked)
        ImGui::TextUnformatted("(*) Recording conflict found and/or Max Recording Time exceeded. It will not\n    "
                               "prevent the scheduler from working but its behavior may not be as expected.");

    ImGui::SeparatorText("Recordings Editing");
    ImGui::BeginDisabled(running);
    // The spins edit a copy. The editor is updated, and the stop recomputed, only when the date,
    // time or duration actually changed.
    AppDateTime start = e.start;
    const AppDateTime before = start;
    int32_t durM = e.durationMinutes, durS = e.durationSeconds;
    // Daily schedules carry no date, so the date spins are disabled unless fullDate is set.
    ImGui::BeginDisabled(!e.fullDate);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Start Date:");
    ImGui::SameLine();
    // The upper bounds are exclusive: day 1–31, month 1–12, year 2025–3999.
    start.nDay = TwoDigitSpin(1, start.nDay, "/", 1, 32);
    ImGui::SameLine();
    start.nMonth = TwoDigitSpin(2, start.nMonth, "/", 1, 13);
    ImGui::SameLine();
    start.nYear = TwoDigitSpin(3, start.nYear, "(dd/mm/yyyy)", 2025, 4000);
    ImGui::EndDisabled();
    // Adjusts the combined date after all three spins, since day and month are bounded separately.
    RecSchedClampDate(start);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Start Time:");
    ImGui::SameLine();
    start.nHour = TwoDigitSpin(4, start.nHour, ":", 0, 24);
    ImGui::SameLine();
    start.nMinute = TwoDigitSpin(5, start.nMinute, ":", 0, 60);
    ImGui::SameLine();
    start.nSecond = TwoDigitSpin(6, start.nSecond, "(hh:mm:ss)", 0, 60);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Duration:");
    ImGui::SameLine();
    // The duration's minutes may reach 60; the seconds stop at 59.
    durM = TwoDigitSpin(7, durM, ":", 0, 61);
    ImGui::SameLine();
    durS = TwoDigitSpin(8, durS, "(mm:ss)", 0, 60);
    ImGui::SameLine();
    if (ImGui::Button("Clear Sec")) {
        durS = 0;
        start.nSecond = 0;
    }
    if (RecCompare(start, before) != 0 || durM != e.durationMinutes || durS != e.durationSeconds) {
        e.start = start;
        e.durationMinutes = durM;
        e.durationSeconds = durS;
        RecSchedEditorUpdateStop(e);
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Time:");
    ImGui::SameLine();
    if (ImGui::RadioButton("Local", !e.utc))
        e.utc = false;
    AppStateItemIn(kSchedulerTitle, "Local");
    ImGui::SameLine();
    if (ImGui::RadioButton("UTC", e.utc))
        e.utc = true;
    AppStateItemIn(kSchedulerTitle, "UTC");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Label:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    // The filter callback limits the characters while typing. Only when Enter is pressed is the
    // label cut at kRecSchedLabelChars.
    if (ImGui::InputText("##RecName", e.label, sizeof e.label,
                         ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_EnterReturnsTrue,
                         AppGuiRecLabelFilter))
        e.label[kRecSchedLabelChars] = '\0';
    AppStateItemIn(kSchedulerTitle, "Label");
    AppGuiTooltip(
        "Allowed characters: lowercase and uppercase letters, digits, hyphens '-', underscores '_' and spaces ' '. "
        "Max 22 chars.\nPress ENTER to validate.");
    ImGui::SameLine();
    char name[512];
    AppDateTime preview = e.start;
    // A daily schedule has no date of its own, so the file-name preview uses today's date, read in
    // UTC or local time to match the editor.
    if (!e.fullDate) {
        CAppDateTime today(e.utc, false);
        preview = RecWithDate(e.start, today.dt);
    }
    MakeRecFileName(name, sizeof name, e.label, preview, e.utc, true, st.szRecordingsFolder);
    ImGui::Text(" (File name: %s)", name);
    ImGui::EndDisabled();

    // The editor is checked before the buttons are drawn. Add and Save stay clickable but act only
    // when the check passes.
    const bool valid = RecSchedEditorCheck(e);
    const bool empty = s.schedules.empty();
    // The index must fall inside the list; otherwise Save and Delete are disabled and the delete
    // popup is not shown.
    const bool selected = s.nSelectedIndex >= 0 && s.nSelectedIndex < static_cast<int32_t>(s.schedules.size());
    ImGui::BeginDisabled(running);
    if (ImGui::Button("Clear")) {
        CAppDateTime now(false, false);
        RecSchedEditorReset(e, now.dt);
    }
    AppStateItemIn(kSchedulerTitle, "Clear");
    AppGuiTooltip("Sets the current date and time inside the Recordings Editing section and clears the other data.");
    ImGui::SameLine();
    if (ImGui::Button("Add") && valid)
        RecSchedEditorAdd(e, s);
    AppStateItemIn(kSchedulerTitle, "Add");
    AppGuiTooltip("Adds a new scheduled recording with the data of the Recordings Editing section.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!selected);
    if (ImGui::Button("Save") && valid)
        RecSchedEditorSave(e, s);
    AppStateItemIn(kSchedulerTitle, "Save");
    AppGuiTooltip("Saves Recordings Editing data to the selected scheduled recording.");
    ImGui::SameLine();
    ImGui::BeginDisabled(empty);
    if (ImGui::Button("Delete"))
        gDeleteAsk = true;
    AppStateItemIn(kSchedulerTitle, "Delete");
    AppGuiTooltip("Deletes the selected scheduled recording.");
    // Closes the empty-list block; the next EndDisabled closes the selection block around Save and
    // Delete.
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(empty);
    if (ImGui::Button("Delete All"))
        gDeleteAllAsk = true;
    AppStateItemIn(kSchedulerTitle, "Delete All");
    AppGuiTooltip("Deletes all scheduled recordings.");
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::SameLine();
    // During a manual recording Run is disabled, unless the scheduler is already running and must
    // stay stoppable. While it runs, the button is drawn in the highlight colour.
    ImGui::BeginDisabled(manualRecording && !running);
    if (running) {
        const float a = ImGui::GetStyle().Alpha;
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton, a));
    }
    if (ImGui::Button("Run"))
        s.ToggleScheduler();
    AppStateItemIn(kSchedulerTitle, "Run");
    if (running)
        ImGui::PopStyleColor();
    AppGuiTooltip("Start/Stop the scheduler.");
    ImGui::EndDisabled();

    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    const std::string warning = RecSchedWindowWarning(e, s);
    if (!warning.empty())
        ImGui::TextUnformatted(warning.c_str());
    ImGui::PopStyleColor();
    ImGui::DockSpace(ImGui::GetID("dockSpaceSched"), ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    ImGui::End();

    // The confirmation is shown only while the selection is still valid; otherwise the request is
    // dropped. The selected schedule's ID is read when the question is built.
    if (gDeleteAsk && selected) {
        char text[96];
        std::snprintf(text, sizeof text, "Delete the selected schedule (ID %i)?\n\n",
                      static_cast<int>(s.schedules[static_cast<std::size_t>(s.nSelectedIndex)].ID));
        if (AppGuiPopup("Warning!", text, &gDeleteAsk, kAppPopupYes | kAppPopupNo) == kAppPopupYes)
            RecSchedEditorDelete(e, s);
    } else {
        gDeleteAsk = false;
    }
    if (gDeleteAllAsk &&
        AppGuiPopup("Warning!", "Delete all scheduled recordings?\n\n", &gDeleteAllAsk, kAppPopupYes | kAppPopupNo) ==
            kAppPopupYes)
        RecSchedEditorDeleteAll(e, s);

    // Sorting, automatic or by the button, reorders the list and finds the selected ID's new
    // index; if it is not found, the selection is cleared. Without sorting, only the next
    // occurrences are recomputed and the selected index is looked up again.
    if (e.reevaluate || sortPressed) {
        e.reevaluate = false;
        if (appGuiSettings.bSchedulerAutoSort || sortPressed) {
            s.nSelectedIndex = s.SortAndFindNext(s.nSelectedID, -1);
            if (s.nSelectedIndex < 0)
                s.nSelectedID = -1;
        } else {
            s.ComputeNextOccurrences();
            s.nSelectedIndex = s.FindNextScheduleRec(-1, s.nSelectedID);
        }
    }
}
