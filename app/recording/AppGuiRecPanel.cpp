/*
 * Draws the Recording/Playback panel every frame and drives the recording scheduler behind it.
 * AppGuiRecPanelInit must run first. It builds the scheduler's clock, recorder, store and disk in
 * gEnv, passes them to appRecorderScheduler.Init, and registers the "recPanel", player and
 * "recSched" state-dump sections. AppGuiRecPlayPanel reads the data source and appRecPanel, and
 * its buttons call the RecPanel* actions and the scheduler. After the collapsible part it goes on
 * whether the panel is open or not: it starts recordings, runs the scheduler engine and window,
 * and shows popups, frame checks, loss tracking and the player window. StateTexts fills the lines
 * between the buttons and the date section.
 */
#include "app/recording/AppGuiRecPanel.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/core/AppGuiPlacement.h"
#include "app/dialogs/AppFileBrowserDialog.h"
#include "app/recording/AppGuiPlayer.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/panels/AppGuiColumnLayout.h"
#include "app/core/AppGuiPopup.h"
#include "app/recording/AppGuiRecSchedState.h"
#include "app/recording/AppGuiRecSchedWindow.h"
#include "app/style/AppGuiStyle.h"
#include "app/recording/AppPlayerModel.h"
#include "app/recording/AppRecPanelModel.h"
#include "app/recording/AppRecSchedGlue.h"
#include "app/settings/AppSettings.h"
#include "app/style/AppGuiTooltip.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"
#include "source/AcquisitionBlock.h"
#include "source/RecSchedDbStore.h"
#include "source/RecSchedTime.h"

namespace {

// The panel's buttons where the column has room for two a line.
const ImVec2 kButtonSize(90, 20);

// gEnv owns these four objects, so the addresses handed to appRecorderScheduler.Init still point
// to live objects after AppGuiRecPanelInit returns. Calling Init again replaces gEnv and destroys
// the previous set.
struct SchedulerEnv {
    explicit SchedulerEnv(CDataSourceOrvane* ds) : recorder(ds) {}
    CAppRecSchedClock clock;
    CDataSourceRecSchedRecorder recorder;
    CRecSchedDbStore store;
    CRecSchedDisk disk;
};
std::unique_ptr<SchedulerEnv> gEnv;
// Open flag for the scheduler's switch-off confirmation popup. It is set again each frame while
// sched.bConfirmPopupOpen holds.
bool gConfirmOpen = false;

// Uses a monotonic clock, so the elapsed recording time and the `now` passed to the model do not
// jump when the wall clock is changed.
int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Pushes three colours scaled by the style's alpha only when highlighted, and pops the same three
// after the button. The push and pop must stay paired within the same condition.
bool CustomButton(const char* label, bool highlighted, const ImVec2& size)
{
    if (highlighted) {
        const float a = ImGui::GetStyle().Alpha;
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton, a));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered, a));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive, a));
    }
    const bool pressed = ImGui::Button(label, size);
    if (highlighted)
        ImGui::PopStyleColor(3);
    return pressed;
}

// Shows one of three states. While recording, it shows the kB written and the time since
// nRecStartMs, plus the schedule length when the scheduler owns the recording. Otherwise, while
// the scheduler runs, it shows the next schedule and the time remaining. Otherwise it shows
// "Scheduler Off". The status-bit and packet-loss lines follow in every state.
void StateTexts(CDataSourceOrvane& ds, CAppRecorderScheduler& sched, RecPanelState& p)
{
    const bool recording = ds._bRecording;
    if (recording) {
        // Without an acquisition block the written size reads as 0 kB.
        const int64_t kb = ds._pAcqBlock != nullptr ? ds._pAcqBlock->nKBytesWritten.load() : 0;
        AppGuiNotifyText(RecPanelRecordingText(kb).c_str());
        // An nRecStartMs of 0 or less counts as "start not known" and shows zero elapsed.
        std::string elapsed = RecPanelElapsedText(p.nRecStartMs > 0 ? SteadyMs() - p.nRecStartMs : 0);
        if (sched.bRunning && sched.bRecordingActive) {
            bool tooLong = false;
            elapsed += RecPanelScheduleLengthText(sched.currentSchedule, appGuiSettings.nMaxRecordingMinutes, &tooLong);
            if (tooLong)
                elapsed += " Max Time exceeded!";
        }
        AppGuiNotifyText(elapsed.c_str());
    } else if (sched.bRunning) {
        // A negative ID marks that no schedule is left to run.
        if (sched.nextSchedule.ID < 0) {
            AppGuiNotifyText("All schedules done");
        } else {
            ImGui::Text("Next recording [ID %d]:", static_cast<int>(sched.nextSchedule.ID));
            ImGui::TextUnformatted(RecPanelNextStartText(sched.nextSchedule).c_str());
            // For example, 4 minutes and 30 seconds give 4*60+30 = 270 seconds. That is within
            // 300, so the line is drawn as a notice instead of plain text.
            const int64_t remaining = static_cast<int64_t>(sched.nMinutesToNext) * 60 + sched.nSecondsToNext;
            const std::string text = "Remaining: " + RecPanelRemainingText(remaining);
            if (remaining <= 300)
                AppGuiNotifyText(text.c_str());
            else
                ImGui::TextUnformatted(text.c_str());
        }
    } else {
        ImGui::TextUnformatted("Scheduler Off");
    }
    if (sched.nStatusBits != 0) {
        AppGuiNotifyText(RecSchedStatusText(sched.nStatusBits));
        // Names the notice line just drawn, so the state dump can find it under the column.
        AppStateItemIn(kAppSettingsColumnTitle, "Scheduler status");
    }
    // RecLossText returns an empty string when there is no loss to report, and then no line is
    // drawn.
    const std::string loss = RecLossText(p.loss);
    if (!loss.empty()) {
        AppGuiNotifyText(loss.c_str());
        AppStateItemIn(kAppSettingsColumnTitle, "Packets lost");
    }
}

}  // namespace

void AppGuiRecPanelInit(CDataSourceOrvane* source)
{
    // Replaces any earlier environment before the scheduler gets the new objects' addresses.
    gEnv = std::make_unique<SchedulerEnv>(source);
    appRecorderScheduler.Init(&guiStatus, &gEnv->clock, &gEnv->recorder, &gEnv->store, &gEnv->disk,
                              AppRecSchedSettings(appGuiSettings));
    // The lambda captures the source pointer by value and reads appRecPanel only when the dump is
    // written, so the values are those at dump time.
    AppStateAddSection("recPanel", [source](AppJsonWriter& j) {
        const RecPanelState& p = appRecPanel;
        j.BeginObject();
        j.Bool("recording", source->_bRecording);
        // The state texts the panel shows while a manual recording runs.
        if (source->_bRecording) {
            // Uses the same kB and elapsed rules as StateTexts, so the dump matches the panel's
            // text.
            const int64_t kb = source->_pAcqBlock != nullptr ? source->_pAcqBlock->nKBytesWritten.load() : 0;
            j.String("recordingText", RecPanelRecordingText(kb));
            j.String("elapsedText", RecPanelElapsedText(p.nRecStartMs > 0 ? SteadyMs() - p.nRecStartMs : 0));
        } else {
            j.Null("recordingText");
            j.Null("elapsedText");
        }
        j.String("path", p.szRecPath);
        j.Bool("userChosen", p.bUserChosen);
        j.Int("lastRecordingMs", p.nLastRecMs);
        j.Int("lastRecordingSeenMs", p.nLastRecSeenMs);
        // Writes null until a low-disk reading exists (a tickMs below zero).
        AppGuiWriteLowDiskReadings(j, "lowDiskStop", p.lowDiskReading, p.lowDiskReadingBefore,
                                   p.nLowDiskFrameBeforeTickMs);
        j.Bool("schedulerRunning", appRecorderScheduler.bRunning);
        // Packets missing from the current or last recording, and the line
        // the panel shows for them (null when none).
        j.Uint("packetsLost", p.loss.nLost);
        const std::string loss = RecLossText(p.loss);
        if (loss.empty())
            j.Null("lossText");
        else
            j.String("lossText", loss);
        j.Bool("warning", p.bWarning);
        j.String("warningText", p.warningText);
        j.Bool("error", p.bError);
        j.String("errorText", p.errorText);
        j.EndObject();
    });
    AppGuiPlayerRegisterState(source);
    AppGuiRecSchedRegisterState();
}

void AppGuiRecPlayPanel(GuiStatus& status, CDataSourceOrvane* source)
{
    // With no data source nothing runs this frame, including the scheduler engine.
    if (source == nullptr)
        return;
    CDataSourceOrvane& ds = *source;
    CAppRecorderScheduler& sched = appRecorderScheduler;
    RecPanelState& p = appRecPanel;
    // Settings are pushed to the scheduler every frame, so changes made in the settings take
    // effect without a restart.
    sched.SetSettings(AppRecSchedSettings(appGuiSettings));
    const bool recording = ds._bRecording;
    bool startPressed = false;

    // While recording or while the scheduler runs, the header is fixed open and the saved open
    // state is forced true, so the panel stays open after it ends.
    const bool busy = recording || sched.bRunning;
    if (busy) {
        AppGuiFixedHeader("Recording/Playback", true);
        appGuiSettings.bPanelRecPlayOpen = true;
    } else {
        // The saved open state is applied only on first use; after that, the header's return value
        // is stored back each frame.
        ImGui::SetNextItemOpen(appGuiSettings.bPanelRecPlayOpen, ImGuiCond_Once);
        appGuiSettings.bPanelRecPlayOpen = AppGuiColumnHeader("Recording/Playback");
    }
    AppStateItemIn(kAppSettingsColumnTitle, "Recording/Playback");
    if (appGuiSettings.bPanelRecPlayOpen) {
        // The state and time lines wrap at their blanks where the column is
        // too narrow for them (with its scroll bar).
        ImGui::PushTextWrapPos(0.0f);
        // Recording controls, their state texts and the clocks are disabled when nFileSource is 1;
        // the EndDisabled after the UTC line closes this block.
        ImGui::BeginDisabled(status.nFileSource == 1);
        ImGui::SeparatorText("Recording");
        // Two buttons a line, sharing the room when it is narrower than two
        // of their own width (the column with its scroll bar).
        const ImVec2 button(AppGuiButtonWidthInRow(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x,
                                                   2, kButtonSize.x),
                            kButtonSize.y);
        // Pressing only sets startPressed. The start itself happens below the panel, in the same
        // frame.
        ImGui::BeginDisabled(!RecPanelStartEnabled(status, recording, sched.bRunning));
        startPressed = ImGui::Button("Start Rec", button);
        AppStateItemIn(kAppSettingsColumnTitle, "Start Rec");
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(!recording);
        // Highlighted while a recording runs; the only press it accepts then is the stop.
        if (CustomButton("Stop Rec", recording, button))
            RecPanelStop(p, ds, sched);
        AppStateItemIn(kAppSettingsColumnTitle, "Stop Rec");
        ImGui::EndDisabled();
        // Opening the window reloads the schedules. Closing it clears the scheduler's status bits,
        // which removes the status line.
        const bool schedPressed = CustomButton("Scheduler", p.bSchedWindowOpen, button);
        AppStateItemIn(kAppSettingsColumnTitle, "Scheduler");
        // A right-click asks AppGuiRecSchedWindow to focus the window; that function clears the
        // flag once it has done so.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            p.bSchedWindowToFront = true;
        if (schedPressed) {
            p.bSchedWindowOpen = !p.bSchedWindowOpen;
            if (p.bSchedWindowOpen)
                sched.ReloadSchedules(false);
            else
                sched.nStatusBits = 0;
        }
        if (p.bSchedWindowOpen)
            AppGuiTooltip("Right-click to bring window to front.\n");
        ImGui::SameLine();
        ImGui::BeginDisabled(!RecPanelRunEnabled(recording, sched.bRunning));
        if (CustomButton("Run", sched.bRunning, button))
            sched.ToggleScheduler();
        AppStateItemIn(kAppSettingsColumnTitle, "Run");
        ImGui::EndDisabled();
        StateTexts(ds, sched, p);

        ImGui::SeparatorText("Date and Time");
        // The first constructor argument selects UTC, the same way bRecFileTimeUtc is passed
        // further down.
        CAppDateTime local(false, false), utc(true, false);
        const AppDateTime l = local.dt, u = utc.dt;
        ImGui::Text("%02d/%02d/%04d %02d:%02d:%02d Local", l.nDay, l.nMonth, l.nYear, l.nHour, l.nMinute, l.nSecond);
        ImGui::Text("%02d/%02d/%04d %02d:%02d:%02d UTC ", u.nDay, u.nMonth, u.nYear, u.nHour, u.nMinute, u.nSecond);
        ImGui::EndDisabled();

        // The playback controls are disabled when nFileSource is 0.
        ImGui::BeginDisabled(status.nFileSource == 0);
        ImGui::SeparatorText("Playback");
        if (ImGui::Button("File...", button))
            p.bPlayDialogOpen = true;
        AppStateItemIn(kAppSettingsColumnTitle, "File...");
        ImGui::PushID("PlayerChk");
        // bPlayerEnabled is computed at the end of the previous frame, so the checkbox follows a
        // channel change one frame late.
        ImGui::BeginDisabled(!p.bPlayerEnabled);
        ImGui::Checkbox("Playback Panel", &bAppGuiPlayerOpen);
        AppStateItemIn(kAppSettingsColumnTitle, "Playback Panel");
        // A right-click on the checkbox asks the player to come to the front.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            appPlayer.bFrontRequest = true;
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::EndDisabled();
        ImGui::PopTextWrapPos();
    }

    // Starting a recording (also while the panel is collapsed).
    const int64_t now = SteadyMs();
    if (startPressed) {
        // When choosing the file is on, the start waits for the dialog, which may return a path
        // frames later. Otherwise the automatic file name uses UTC or local time according to
        // bRecFileTimeUtc.
        if (appGuiSettings.bRecChooseFile) {
            p.bRecDialogOpen = true;
        } else {
            CAppDateTime clock(appGuiSettings.bRecFileTimeUtc, false);
            RecPanelStartAutomatic(p, ds, sched, appGuiSettings, clock.dt, now);
        }
    }
    if (p.bRecDialogOpen) {
        if (const char* path = AppGuiFileDialog(&p.bRecDialogOpen, ".kx4", true))
            RecPanelStartChosen(p, ds, path, now);
    }

    // The scheduler's engine; in file mode its window closes.
    sched.RecSchedulerManage();
    if (status.nFileSource == 1) {
        sched.nStatusBits = RecPanelFileModeStatusBits(sched.nStatusBits);
        p.bSchedWindowOpen = false;
    }
    // The last argument is true only for a manual recording: one that is running without being the
    // scheduler's own active recording.
    AppGuiRecSchedWindow(sched, &p.bSchedWindowOpen, &p.bSchedWindowToFront,
                         recording && !(sched.bRunning && sched.bRecordingActive));
    if (sched.bConfirmPopupOpen) {
        gConfirmOpen = true;
        // AppGuiPopup returns 0 until the user answers. A Yes answer passes true to
        // ConfirmSwitchOff, and any other answer passes false.
        const int answer = AppGuiPopup("Warning!", "\nA recording is active. Stop recording now?\n\n", &gConfirmOpen,
                                       kAppPopupYes | kAppPopupNo);
        if (answer != 0)
            sched.ConfirmSwitchOff(answer == kAppPopupYes);
    }

    RecPanelFrameChecks(p, ds, sched, appGuiSettings, now);
    const bool scheduled = sched.bRunning && sched.bRecordingActive;
    // Loss is tracked against the scheduler's file name during a scheduled recording, and against
    // the panel's path otherwise.
    RecLossUpdate(p.loss, ds._bRecording, ds.RecordingsStarted(), ds.RecPacketsLost(), scheduled,
                  scheduled ? sched.szRecFileName : p.szRecPath);
    // The popup clears bWarning through its open flag when it is dismissed.
    if (p.bWarning)
        AppGuiPopup("Warning!", p.warningText.c_str(), &p.bWarning, kAppPopupOk);

    if (p.bPlayDialogOpen) {
        if (const char* path = AppGuiFileDialog(&p.bPlayDialogOpen, ".kx4", false))
            RecPanelOpenPlayback(p, ds, path);
    }
    if (p.bError)
        AppGuiPopup("Error!", p.errorText.c_str(), &p.bError, kAppPopupOk);

    // Without any channel the player is closed as well as disabled, so AppGuiShowPlayer is not
    // called.
    p.bPlayerEnabled = RecPanelAnyChannel(status);
    if (!p.bPlayerEnabled)
        bAppGuiPlayerOpen = false;
    if (bAppGuiPlayerOpen)
        AppGuiShowPlayer(ds);
}
