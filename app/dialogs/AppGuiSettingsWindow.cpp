/*
 * Draws the Settings window with five tabs that write straight into the AppGuiSettings record
 * passed to AppGuiShowSettings, into guiStatus and into a few globals defined here. Most text
 * inputs go through EnterInput, which keeps an edit copy per ImGui ID and hands text back only on
 * Enter; entry helpers such as AppPpmEntry or AppPortEntry then return a value or nothing, and
 * only a value is stored. Decimal inputs take the user's decimal point while a LocaleDecimalInputs
 * object lives. Items are named "Settings/<id>" through NameItem for the state dump.
 */
#include "app/dialogs/AppGuiSettingsWindow.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include <imgui_internal.h>

#include "base/AppDateTime.h"
#include "base/AppDemodSettings.h"
#include "app/core/AppGuiPlacement.h"
#include "app/dialogs/AppFileBrowserDialog.h"
#include "base/AppFormat.h"
#include "app/settings/AppGuiSettingsRules.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/testaids/AppStateDump.h"
#include "base/AppTextUtf8.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumerators.h"
#include "app/recording/AppRecLabelFilter.h"
#include "app/core/AppGuiFrameShared.h"
#include "ui/ImGuiCompat.h"
#include "platform/audio/AudioDeviceId.h"
#include "source/AppRecorderScheduler.h"
#include "source/DataSourceOrvane.h"
#include "base/GuiStatus.h"

// Bound to the window's close button: Begin clears it when the user closes the window.
bool bAppGuiSettingsOpen = false;
// One-shot request: the next drawn frame focuses the window and clears it again.
bool bAppGuiSettingsFocus = false;
// Set only when a new maximum recording time is stored; nothing here clears it.
bool bAppGuiMaxRecTimeChanged = false;
// Reference frequency of the "Signal at Freq." calibration, kept across frames and changed only by
// a valid entry in its "Hz" input.
double dAppGuiCalRefFreqHz = kAppRefFreqDefaultHz;
// Refreshed on every frame the Geo Plotter tab is drawn, from AppGuiNoaaFolderUrl.
std::string sAppGuiSettingsNoaaAddressShown;
// Optional hook; while null the address line of the Geo Plotter tab stays empty.
std::string (*AppGuiNoaaFolderUrl)() = nullptr;

namespace {

// First-use size: wide enough for the longest row (the Recording tab's),
// tall enough for the General tab without scrolling.
const ImVec2 kSettingsWindowSize(640, 740);

// X position of the controls of the General tab rows, so they line up in one column.
constexpr float kGeneralColumn = 285.0f;
// Indexed by position in szChannelName: entry i labels channel name i (0 to 5).
constexpr const char* kChannelLabels[6] = {"HF 1", "HF 2", "VHF 1", "VHF 2", "HF 1 & 2", "VHF 1 & 2"};
// The four rows of the Audio and UDP sections, indexed by the channel passed to the audio and UDP
// calls.
constexpr const char* kReceiverChannelLabels[4] = {"HF 1 or HF 1 & 2", "HF 2", "VHF 1 or VHF1 & 2", "VHF 2"};

// Example file name of the Recording tab, rebuilt when one of its inputs
// changed (and at the first showing).
char szRecExample[128] = {};
// True at start so the first showing of the Recording tab fills szRecExample.
bool bRecExampleRebuild = true;

// Help text as a tooltip after the normal hover delay, whatever the
// tooltip option says.
void Help(const char* text) { ImGui::SetItemTooltip("%s", text); }

// Names the item just drawn "Settings/<id>" for the state dump, without the
// "##" of its identifier.
void NameItem(const char* id)
{
    // The name is only built when the state dump collects items, so normal frames skip the string
    // work.
    if (!AppStateItemsEnabled())
        return;
    // Example: "##pos" gives "Settings/pos", "Clear" gives "Settings/Clear"; only the text after
    // the first "##" is kept.
    const char* hash = std::strstr(id, "##");
    std::string name = "Settings/";
    name += hash != nullptr ? hash + 2 : id;
    AppStateItem(name.c_str());
}

// A row label followed by its control at column x.
void RowLabel(const char* label, float x)
{
    // Aligns the label with the framed control that follows on the same line.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(x);
}

// Check box that shows its state in words: "On<suffix>" / "Off<suffix>".
bool OnOffBox(const char* suffix, bool* value, const char* yes = "On", const char* no = "Off")
{
    // The visible text follows the value, e.g. "On##pos" or "Off##pos"; the suffix is also the
    // dump name.
    char label[64];
    std::snprintf(label, sizeof label, "%s%s", *value ? yes : no, suffix);
    const bool changed = ImGui::Checkbox(label, value);
    NameItem(suffix);
    return changed;
}

// A text input that works on a copy: while it is not being edited the copy
// shows `shown`; returns true with the typed text in *out on Enter.
bool EnterInput(const char* id, const char* shown, std::size_t capacity, ImGuiInputTextFlags flags, float width,
                std::string* out, ImGuiInputTextCallback filter = nullptr)
{
    // One buffer per input ID for the program's lifetime; entries are added on first use and never
    // removed.
    static std::unordered_map<ImGuiID, std::array<char, 600>> copies;
    const ImGuiID key = ImGui::GetID(id);
    std::array<char, 600>& buf = copies[key];
    // Capacity is capped at the buffer's 600 bytes; e.g. capacity 16 allows 15 characters plus the
    // terminator.
    const std::size_t size = capacity < buf.size() ? capacity : buf.size();
    // While another item is active the copy is rewritten from `shown` each frame, so changes from
    // elsewhere appear; during editing the user's text is left alone.
    if (ImGui::GetActiveID() != key)
        AppCopyTextCut(buf.data(), size, shown, size - 1);
    if (width > 0.0f)
        ImGui::SetNextItemWidth(width);
    const bool entered = ImGui::InputText(id, buf.data(), size, flags | ImGuiInputTextFlags_EnterReturnsTrue,
                                          filter);
    NameItem(id);
    // The typed text is written out only on Enter; a caller's `out` keeps its old content
    // otherwise.
    if (entered && out != nullptr)
        *out = buf.data();
    return entered;
}

// While it lives, the decimal inputs accept the user's decimal point
// (numbers read with ParseFloatWithLocalSetting); other inputs keep '.'.
class LocaleDecimalInputs {
public:
    // Saves the context's decimal point so the destructor can restore it for inputs drawn after
    // this scope.
    LocaleDecimalInputs() : _saved(ImGui::GetCurrentContext()->PlatformLocaleDecimalPoint)
    {
        const std::string point = AppGetNumberFormat().decimalPoint;
        // Only a single-byte point fits the context's char; a longer one keeps the saved point.
        if (point.size() == 1)
            ImGui::GetCurrentContext()->PlatformLocaleDecimalPoint = point[0];
    }
    ~LocaleDecimalInputs() { ImGui::GetCurrentContext()->PlatformLocaleDecimalPoint = _saved; }
    LocaleDecimalInputs(const LocaleDecimalInputs&) = delete;
    LocaleDecimalInputs& operator=(const LocaleDecimalInputs&) = delete;

private:
    char _saved;
};

// Formats with the user's number settings; 64 bytes covers the values shown here.
std::string FormatLocal(double value, int decimals)
{
    char text[64] = {};
    FormatFloatWithLocalSetting(text, sizeof text, value, decimals, false);
    return text;
}

// ------------------------------------------------------------ General tab

void GeneralTab(AppGuiSettings* s)
{
    // Each channel name row takes typed text only on Enter, cut to kAppChannelNameMaxBytes.
    ImGui::SeparatorText("Channel Names");
    for (int i = 0; i < 6; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%s:", kChannelLabels[i]);
        RowLabel(label, 100.0f);
        char id[16];
        // The ID carries only the index so it stays unique among the six rows, whatever the label
        // says.
        std::snprintf(id, sizeof id, "##%i", i);
        std::string typed;
        if (EnterInput(id, s->szChannelName[i], kAppChannelNameLen, 0, -1.0f, &typed))
            AppCopyTextCut(s->szChannelName[i], sizeof s->szChannelName[i], typed.c_str(), kAppChannelNameMaxBytes);
    }

    ImGui::SeparatorText("Graphics ");
    RowLabel("Remember Window Settings:", kGeneralColumn);
    OnOffBox("##pos", &s->bRememberWindow);
    Help("Save the dimension and the position of the main window\nof the software (full feature only on main "
         "monitor).");
    RowLabel("Show Tooltips:", kGeneralColumn);
    OnOffBox("##tooltip", &s->bShowTooltips);
    Help("Allows you to enable/disable the display of tooltips (except on the Settings window).\n");
    RowLabel("Display Warning Pop-up Messages:", kGeneralColumn);
    OnOffBox("##Warningmess", &s->bShowWarningPopups);
    Help("It is recommended to disable this option when using remote \nfunctionalities. With this option enabled, "
         "remote connections\nwill not be automatically restored when network errors occur.\n");
    RowLabel("Show 'Bias On' Messages:", kGeneralColumn);
    OnOffBox("##viewBias", &s->bShowBiasOn);
    Help("If enabled, shows a 'Bias On' message on the\nADC Channels Selection and on the Channel Spectrum.\n");
    RowLabel("Display the S-meter Edge:", kGeneralColumn);
    // Bit 0 of nDisplayFlags set means the edge is hidden; e.g. flags 3 with the box turned on
    // becomes 2, and only that bit changes.
    bool edge = (s->nDisplayFlags & 1u) == 0;
    if (OnOffBox("##borderSM", &edge))
        s->nDisplayFlags = static_cast<uint16_t>(edge ? (s->nDisplayFlags & ~1u) : (s->nDisplayFlags | 1u));
    Help("Displays or not the top and left edges of the S-meter.\n");
    RowLabel("Shadow of Playback Buttons:", kGeneralColumn);
    static constexpr const char* kShadows[4] = {"Bottom Left", "Bottom Right", "Top Left", "Top Right"};
    // An out-of-range stored value shows as the first entry but is written back only if the user
    // picks one.
    int shadow = s->nPlaybackButtonShadow >= 0 && s->nPlaybackButtonShadow < 4 ? s->nPlaybackButtonShadow : 0;
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::Combo("##Skin", &shadow, kShadows, 4))
        s->nPlaybackButtonShadow = static_cast<int16_t>(shadow);
    Help("Allows you to choose the shadow position for the playback panel buttons.\n");

    ImGui::SeparatorText("Features");
    RowLabel("Invert Mouse Wheel:", kGeneralColumn);
    OnOffBox("##mousewheel", &s->bInvertMouseWheel);
    Help("Reverses the mouse wheel operation.\n");
    RowLabel("Channels Auto Mute:", kGeneralColumn);
    OnOffBox("##mute", &s->bChannelsAutoMute);
    Help("If enabled, only the audio of the selected channel is played.\nIf disabled, the audio of all channels is "
         "played.\n");
    RowLabel("Auto Update of the Mode in Memory:", kGeneralColumn);
    OnOffBox("##modeupdate", &s->bAutoUpdateMemoryMode);
    Help("This option allows to automatically update the mode\nof the selected memory when clicking on a mode "
         "button.\nWhen this option is disabled, use the context menu of\nmode buttons to update the mode of the "
         "selected memory.\n");
    RowLabel("Center Selected Memory:", kGeneralColumn);
    OnOffBox("##centertab", &s->bCenterSelectedMemory);
    Help("Vertically centers the selected memory within the memories list.\n");
    RowLabel("Highlight 'Same Freq' & 'Inside IFBW':", kGeneralColumn);
    OnOffBox("##ifbwmem", &s->bHighlightMemories);
    Help("Memories with the same frequency as the selected memory and\nmemories within the IFBW are highligthed in "
         "the memories list.\n");

    ImGui::SeparatorText("Frequency Calibration");
    // Lives until the end of the tab, so the "Hz" and ppm inputs below read the user's decimal
    // point.
    const LocaleDecimalInputs localeInputs;
    ImGui::TextUnformatted("To calibrate, first press Clear, then use one of the two semi\nautomatic calibration "
                           "systems: DAB+ Mux or Signal at Freq.\nIf desired, you can always enter a ppm value "
                           "manually.\n\n");
    // Clear sets a factor of 1.0 and marks the calibration cleared, which enables both
    // semi-automatic buttons below.
    const bool clear = ImGui::Button("Clear");
    NameItem("Clear");
    if (clear) {
        AppGuiSetFreqCalibration(1.0);
        guiStatus.fCalCleared = 1.0f;
    }
    Help("Allows you to clear the calibration value.");

    // The DAB+ Mux method reads the VHF 1 window's DAB frequency error while
    // that window is in DAB+ and synchronised.
    double dabError = 0.0;
    // With no hook installed there is no reading and the button stays disabled.
    const bool dabReading = AppVhf1DabReading != nullptr && AppVhf1DabReading(&dabError);
    // Enabled only with a reading, a cleared calibration and VHF 1 on; a successful calibration
    // resets fCalCleared, so a second run needs another Clear.
    ImGui::BeginDisabled(!dabReading || guiStatus.fCalCleared == 0.0f || guiStatus.vhf1Enable == 0);
    // The reading is checked again because the click happens in the same frame the disabled state
    // was decided.
    if (ImGui::Button("Use DAB+ Mux on VHF1") && dabReading) {
        // The mux factor is computed from the VHF 1 down-converter frequency (index 2) and the
        // measured error; no factor leaves the calibration as it is.
        if (const auto factor = AppDabMuxFactor(guiStatus.dDDCFreq[2], dabError)) {
            AppGuiSetFreqCalibration(*factor);
            guiStatus.fCalCleared = 0.0f;
        }
    }
    NameItem("Use DAB+ Mux on VHF1");
    ImGui::EndDisabled();
    Help("Allows you to start the DAB+ Mux calibration.\nFirst clear the calibration, then wait a few seconds for "
         "the DAB+\nFreq.Error (Hz value) to stabilize and finally start the DAB+ Mux\ncalibration.");

    // The focused channel window's tuned frequency: its down-converter plus
    // its sub-channel offset (a pair window reads its first input and the
    // record it shares with that input's window).
    const int32_t focusDdc = AppWindowSlotDdc(AppGuiFocusList.requested);
    // A negative down-converter index means no usable focused window: the button and the "Hz"
    // input stay disabled.
    ImGui::BeginDisabled(focusDdc < 0 || guiStatus.fCalCleared == 0.0f);
    if (ImGui::Button("Use Signal at Freq.") && focusDdc >= 0) {
        // Example: a down-converter at 10 000 000 Hz with a sub-channel offset of 500 Hz gives 10
        // 000 500 Hz as the measured frequency.
        const double measured =
            guiStatus.dDDCFreq[focusDdc] + appDemodSettings.records[focusDdc].dSubChanOffset;
        if (const auto factor = AppSignalAtFreqFactor(dAppGuiCalRefFreqHz, measured)) {
            AppGuiSetFreqCalibration(*factor);
            guiStatus.fCalCleared = 0.0f;
        }
    }
    NameItem("Use Signal at Freq.");
    Help("Allows you to start the Signal at Freq. calibration.\nFirst clear the calibration, then enter the "
         "frequency of the reference\nsignal and tune it using a low IFBW, finally start the Signal at Freq.\n"
         "calibration.\n");
    ImGui::SameLine();
    std::string typed;
    // The "Hz" input lies inside the disabled block, so the reference can be edited only when the
    // button is usable.
    if (EnterInput("Hz", FormatLocal(dAppGuiCalRefFreqHz, 0).c_str(), 64, ImGuiInputTextFlags_CharsDecimal, 100.0f,
                   &typed)) {
        if (const auto ref = AppRefFreqEntry(typed.c_str()))
            dAppGuiCalRefFreqHz = *ref;
    }
    ImGui::EndDisabled();

    // The ppm input is always enabled: a valid entry sets the factor directly and leaves the
    // calibration marked as not cleared.
    if (EnterInput("##ppm", FormatLocal(AppCalFactorToPpm(guiStatus.dFreqCalFactor), 3).c_str(), 64,
                   ImGuiInputTextFlags_CharsDecimal, 100.0f, &typed)) {
        if (const auto factor = AppPpmEntry(typed.c_str(), guiStatus.dFreqCalFactor)) {
            AppGuiSetFreqCalibration(*factor);
            guiStatus.fCalCleared = 0.0f;
        }
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("ppm");
}

// ------------------------------------------------------------ Audio tab

std::string DeviceDescription(CKalvexAudioEnum& list, int32_t index)
{
    // A null description shows as an empty name.
    const wchar_t* d = list.GetDevDescription(index);
    return d != nullptr ? AudioWideToUtf8(d) : std::string();
}

void AudioTab(AppGuiSettings* s)
{
    CKalvexAudioEnumMux& audio = GetAudioEnumMux();
    const int32_t count = audio.GetDevCount();

    ImGui::SeparatorText("Audio Card List");
    if (ImGui::BeginTable("tabAudioCard", 2, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 30.0f);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 500.0f);
        ImGui::TableHeadersRow();
        // Rows are numbered from 1; a default device shows "DEFAULT" even when its readiness would
        // also say "READY".
        for (int32_t i = 0; i < count; ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("%d", i + 1);
            ImGui::TableNextColumn();
            const char* state = audio.IsDefaultDev(i) ? "- DEFAULT" : audio.IsDevAvailable(i) ? "- READY"
                                                                                               : "- NOT READY";
            ImGui::Text("%s %s", DeviceDescription(audio, i).c_str(), state);
        }
        ImGui::EndTable();
    }

    ImGui::SeparatorText("Audio Card Setting");
    for (int ch = 0; ch < 4; ++ch) {
        // The ID scope keeps "L", "R", "Mute" and "##combosel" distinct across the four rows.
        ImGui::PushID(ch);
        char label[32];
        std::snprintf(label, sizeof label, "%s:", kReceiverChannelLabels[ch]);
        RowLabel(label, 150.0f);
        const int32_t dev = audio.GetChannelDev(ch);
        AppAudioSides sides{audio.GetChannelMask(ch), audio.GetChannelMute(ch)};
        // With no device assigned (negative index) the side buttons are disabled, but the device
        // box next to them stays usable.
        ImGui::BeginDisabled(dev < 0);
        // A lit button uses the custom button colours; the three pushes are matched by the pop of
        // three.
        const auto sideButton = [](const char* text, ImVec2 size, bool lit) {
            if (lit) {
                AppGuiPushStyleColor(ImGuiCol_Button, AppGuiCol_CustomButton);
                AppGuiPushStyleColor(ImGuiCol_ButtonHovered, AppGuiCol_CustomButtonHovered);
                AppGuiPushStyleColor(ImGuiCol_ButtonActive, AppGuiCol_CustomButtonActive);
            }
            const bool pressed = ImGui::Button(text, size);
            if (lit)
                ImGui::PopStyleColor(3);
            return pressed;
        };
        // Changes are collected into a copy and applied after the buttons, only for the parts that
        // differ.
        AppAudioSides next = sides;
        if (sideButton("L", ImVec2(20, 20), AppAudioLeftHeard(sides)))
            next = AppAudioClickLeft(sides);
        ImGui::SameLine();
        if (sideButton("R", ImVec2(20, 20), AppAudioRightHeard(sides)))
            next = AppAudioClickRight(sides);
        ImGui::SameLine();
        sideButton("Mute", ImVec2(50, 20), sides.mute);
        // Mute toggles on a left press over the button rather than through the button's return; a
        // disabled item does not report hover by default, so a row without a device cannot toggle
        // it.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            next.mute = !sides.mute;
        ImGui::EndDisabled();
        if (next.mask != sides.mask)
            audio.SetChannelMask(ch, next.mask);
        if (next.mute != sides.mute)
            audio.SetChannelMute(ch, next.mute);

        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        std::string preview;
        // The preview stays empty for no device or an index outside the list.
        if (dev >= 0 && dev < count) {
            preview = DeviceDescription(audio, dev);
            // Descriptions of 260 bytes or more show a marker with the device index instead.
            if (preview.size() >= 260) {
                char err[64];
                std::snprintf(err, sizeof err, "##ERR name%i too long", dev);
                preview = err;
            }
        }
        if (ImGui::BeginCombo("##combosel", preview.c_str())) {
            // One more pass than there are devices: the last item, index -1, offers "no device".
            for (int32_t k = 0; k <= count; ++k) {
                // The devices by their description, "-" (no device) last.
                const int32_t item = k < count ? k : -1;
                const std::string text = item >= 0 ? DeviceDescription(audio, item) : std::string("-");
                // The ID comes from the device index, so two devices with the same description
                // stay separate items.
                ImGui::PushID(item);
                if (ImGui::Selectable(text.c_str(), item == dev)) {
                    // The choice goes to the audio mux and is stored in the settings so that it is
                    // saved.
                    audio.SetChannelDev(ch, item);
                    s->nAudioDevice[ch] = item;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }

    ImGui::SeparatorText("Pitch");
    const LocaleDecimalInputs localeInputs;
    // The record is packed: its fields are read and written by value.
    const auto pitchRow = [](const char* label, const char* id, int32_t pitch) {
        RowLabel(label, 150.0f);
        std::string typed;
        if (EnterInput(id, FormatLocal(pitch, 1).c_str(), 64, ImGuiInputTextFlags_CharsDecimal, 100.0f, &typed)) {
            // An invalid entry keeps the old pitch.
            if (const auto v = AppPitchEntry(typed.c_str(), pitch))
                pitch = *v;
        }
        ImGui::SameLine();
        ImGui::TextUnformatted("Hz");
        return pitch;
    };
    s->nCwPitch = pitchRow("CW Frequency:", "##pitchCW", s->nCwPitch);
    s->nRttyPitch = pitchRow("RTTY Frequency:", "##pitchRTTY", s->nRttyPitch);

    ImGui::SeparatorText("WFM De-emphasis");
    // Copied through an int because RadioButton writes an int; values 0, 50 and 75 match the
    // labels.
    int deemphasis = s->nWfmDeemphasis;
    ImGui::RadioButton("None", &deemphasis, 0);
    ImGui::SameLine();
    ImGui::RadioButton("50us", &deemphasis, 50);
    ImGui::SameLine();
    ImGui::RadioButton("75us", &deemphasis, 75);
    s->nWfmDeemphasis = deemphasis;
}

// ------------------------------------------------------------ Recording tab

int32_t DiskLimitInput(int32_t value, bool invertWheel)
{
    char text[32];
    // The text is rebuilt from the value on every frame, so the box always shows the stored limit.
    std::snprintf(text, sizeof text, "%d", value);
    ImGui::SetNextItemWidth(42.0f);
    char id[16];
    std::snprintf(id, sizeof id, "##wd%d", 0);
    ImGui::InputText(id, text, sizeof text, ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_EnterReturnsTrue);
    // Typing takes effect at once.
    int32_t next = AppDiskLimitFromText(text, value);
    if (ImGui::IsItemHovered()) {
        // Claims the wheel so the window does not scroll while the limit changes.
        ImGuiCompat::ClaimMouseWheel();
        next = AppDiskLimitWheel(next, ImGuiCompat::ItemMouseWheel(), invertWheel);
    }
    Help("Free disk space limit below which recordings are prevented.\nSet to 0GB to disable this security "
         "feature.");
    ImGui::SameLine();
    // Holding an arrow button repeats its step.
    ImGui::PushButtonRepeat(true);
    char down[16];
    std::snprintf(down, sizeof down, "Down##bt%d", 0);
    if (ImGui::ArrowButton(down, ImGuiDir_Down))
        next = AppDiskLimitDown(next);
    ImGui::SameLine(0.0f, 1.0f);
    char up[16];
    std::snprintf(up, sizeof up, "Up##bp%d", 0);
    if (ImGui::ArrowButton(up, ImGuiDir_Up))
        next = AppDiskLimitUp(next);
    ImGui::PopButtonRepeat();
    ImGui::SameLine();
    ImGui::TextUnformatted("GB");
    return next;
}

void RebuildRecExample(const AppGuiSettings& s)
{
    // The clock is read in UTC or local time, the same choice the example name reports.
    CAppDateTime now(s.bRecFileTimeUtc, false);
    const std::string name = AppRecExampleFileName(now.dt, s.bRecFileTimeUtc, s.szRecFileLabel);
    // Cut to fit the 128-byte buffer.
    std::snprintf(szRecExample, sizeof szRecExample, "%s", name.c_str());
}

void RecordingTab(AppGuiSettings* s)
{
    // Recording from either the Start Rec button or the scheduler disables the shared settings.
    const bool recording = dataSourceOrvane._bRecording || appRecorderScheduler.bRecordingActive;
    ImGui::BeginDisabled(recording);
    ImGui::SeparatorText("Shared Settings");
    ImGui::TextUnformatted("Settings shared between the Start Rec button and the Recording Scheduler.");
    ImGui::NewLine();
    RowLabel("Low Disk Space Limit:", 200.0f);
    s->nLowDiskLimitGB = DiskLimitInput(s->nLowDiskLimitGB, s->bInvertMouseWheel);
    // A limit of 0 turns the low disk check off, which is stated next to the control.
    if (s->nLowDiskLimitGB == 0) {
        ImGui::SameLine();
        AppGuiNotifyText("  Low disk space check disabled!");
    }
    RowLabel("Max Recording Time:", 200.0f);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%d", s->nMaxRecordingMinutes);
    std::string typed;
    // A valid value is stored and the change is flagged in bAppGuiMaxRecTimeChanged.
    if (EnterInput("##maxdurationrec", shown, 16, ImGuiInputTextFlags_CharsDecimal, 85.0f, &typed)) {
        if (const auto v = AppMaxRecMinutesEntry(typed.c_str(), s->nMaxRecordingMinutes)) {
            s->nMaxRecordingMinutes = *v;
            bAppGuiMaxRecTimeChanged = true;
        }
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("min");
    RowLabel("Recordings Folder:", 200.0f);
    // Browse only opens the dialog; it is drawn on every later frame until it closes.
    if (ImGui::Button("Browse...", ImVec2(85, 22)))
        bAppGuiFolderDialogOpen = true;
    if (bAppGuiFolderDialogOpen) {
        // A null result means no folder was chosen in this frame.
        if (const char* folder = AppGuiFolderDialog(s->szRecordingsFolder)) {
            // Automatic recording names add up to 50 characters to the
            // folder: a folder that leaves no room for them is not taken.
            if (std::strlen(folder) + 50 < sizeof s->szRecordingsFolder)
                std::snprintf(s->szRecordingsFolder, sizeof s->szRecordingsFolder, "%s", folder);
            else
                std::printf("Recordings folder refused: the path is too long\n");
        }
    }
    // The path is shown as stored, so a refused folder leaves the old one visible.
    ImGui::Text("(Path: %s)", s->szRecordingsFolder);
    ImGui::EndDisabled();

    ImGui::SeparatorText("Start Rec Settings");
    ImGui::TextUnformatted("Settings only for the Start Rec button.");
    ImGui::NewLine();
    RowLabel("Choose File when Starting Recording:", 300.0f);
    // `changed` gathers every input that affects the example name so it is rebuilt only then.
    bool changed = OnOffBox("##RECManualPath", &s->bRecChooseFile, "Yes", "No");
    Help("Recording file choice when using the Start Rec button.\n Yes: choose the file where to save the "
         "recording when starting it.\n No : use a predefined file name based on the date, time and an optional "
         "label.");
    if (s->bRecChooseFile) {
        ImGui::SameLine();
        AppGuiNotifyText("  Low disk space check not available!");
    }
    // The automatic naming settings are disabled while the user picks the file at the start.
    ImGui::BeginDisabled(s->bRecChooseFile);
    RowLabel("Time to Use in Filename:", 300.0f);
    int utc = s->bRecFileTimeUtc ? 1 : 0;
    changed |= ImGui::RadioButton("Local", &utc, 0);
    ImGui::SameLine();
    changed |= ImGui::RadioButton("UTC", &utc, 1);
    // Stored every frame from the radio pair, whether or not it changed.
    s->bRecFileTimeUtc = utc == 1;
    RowLabel("Recording File Label:", 300.0f);
    // The callback filter limits which characters can be typed; the result is cut to
    // kAppRecLabelMaxChars.
    if (EnterInput("##RecmanName", s->szRecFileLabel, 128, ImGuiInputTextFlags_CallbackCharFilter, 180.0f, &typed,
                   AppGuiRecLabelFilter)) {
        AppCopyTextCut(s->szRecFileLabel, sizeof s->szRecFileLabel, typed.c_str(), kAppRecLabelMaxChars);
        changed = true;
    }
    Help("Allowed characters: lowercase and uppercase letters, digits, hyphens '-', underscores '_' and spaces ' '. "
         "Max 22 chars.");
    // The example's time is the one at its last rebuild; it does not advance on its own.
    if (changed || bRecExampleRebuild) {
        RebuildRecExample(*s);
        bRecExampleRebuild = false;
    }
    if (!s->bRecChooseFile)
        ImGui::Text("(File name example: %s)", szRecExample);
    ImGui::EndDisabled();
}

// ------------------------------------------------------------ Geo Plotter tab

void DmsInput(const char* id, AppDmsField field, DmsPosition* pos, const char* unit)
{
    char shown[32];
    // Shown without decimals.
    std::snprintf(shown, sizeof shown, "%0.0f", AppDmsFieldValue(*pos, field));
    std::string typed;
    // An entry only changes the field it was given.
    if (EnterInput(id, shown, 32, ImGuiInputTextFlags_CharsDecimal, 40.0f, &typed))
        AppDmsEntry(typed.c_str(), field, pos);
    ImGui::SameLine(0.0f, 2.0f);
    ImGui::TextUnformatted(unit);
    ImGui::SameLine();
}

void RunningState(bool running)
{
    ImGui::SameLine();
    if (running)
        ImGui::TextUnformatted("ON");
    else
        AppGuiNotifyText("OFF");
}

void GeoTab(AppGuiSettings* s)
{
    ImGui::SeparatorText("NOAA File");
    // The address the downloads use, as GeoFiles/services.conf sets it.
    sAppGuiSettingsNoaaAddressShown = AppGuiNoaaFolderUrl != nullptr ? AppGuiNoaaFolderUrl() : std::string();
    // Shown as text only; it cannot be edited here.
    ImGui::TextUnformatted(sAppGuiSettingsNoaaAddressShown.c_str());
    ImGui::Checkbox("Enable file download", &s->bNoaaDownload);

    ImGui::SeparatorText("Home Tooltip");
    RowLabel("Callsign:", 100.0f);
    ImGui::SetNextItemWidth(140.0f);
    // Written straight into the settings field as the user types, with no Enter needed.
    ImGui::InputText("##homecallsign", s->szHomeCallsign, sizeof s->szHomeCallsign);
    NameItem("##homecallsign");
    DmsPosition& home = s->homePosition;
    RowLabel("Latitude:", 100.0f);
    DmsInput("##homelatdeg", AppDms_LatDegrees, &home, "\xC2\xB0");
    DmsInput("##homelatprimi", AppDms_LatMinutes, &home, "'");
    DmsInput("##homelatsec", AppDms_LatSeconds, &home, "\"");
    // 1 means south; any other stored letter shows as north.
    int ns = home.cLatHemisphere == 'S' ? 1 : 0;
    // Drawn in order: the second button on the line of the first.
    bool nsChanged = ImGui::RadioButton("N", &ns, 0);
    NameItem("##homeN");
    ImGui::SameLine();
    // The button is drawn before the OR, so it is drawn even when the first one changed.
    nsChanged = ImGui::RadioButton("S", &ns, 1) || nsChanged;
    NameItem("##homeS");
    if (nsChanged)
        home.cLatHemisphere = ns == 1 ? 'S' : 'N';
    RowLabel("Longitude:", 100.0f);
    DmsInput("##homelondeg", AppDms_LonDegrees, &home, "\xC2\xB0");
    DmsInput("##homelonprimi", AppDms_LonMinutes, &home, "'");
    DmsInput("##homelongsec", AppDms_LonSeconds, &home, "\"");
    // 1 means west; any other stored letter shows as east.
    int ew = home.cLonHemisphere == 'W' ? 1 : 0;
    // Drawn in order: the second button on the line of the first.
    bool ewChanged = ImGui::RadioButton("E", &ew, 0);
    NameItem("##homeE");
    ImGui::SameLine();
    ewChanged = ImGui::RadioButton("W", &ew, 1) || ewChanged;
    NameItem("##homeW");
    if (ewChanged)
        home.cLonHemisphere = ew == 1 ? 'W' : 'E';

    ImGui::SeparatorText("WSJT-X UDP Settings");
    // Read once for both sections: bit ch is the listening state of channel ch, bit 4 + ch its
    // forwarding state.
    const uint32_t udpBits = UdpStateBits;
    ImGui::TextUnformatted("Enable UDP:");
    for (int ch = 0; ch < 4; ++ch) {
        // Each channel has its own UDP block inside the settings.
        AppGuiWsjtxUdp* w = AppGuiWsjtxBlock(s, ch);
        char id[48];
        std::snprintf(id, sizeof id, "%s##ench%d", kReceiverChannelLabels[ch], ch + 1);
        ImGui::AlignTextToFramePadding();
        ImGui::Checkbox(id, &w->bListen);
        NameItem(id);
        ImGui::SameLine(180.0f);
        ImGui::TextUnformatted("Port:");
        ImGui::SameLine();
        char shown[16];
        std::snprintf(shown, sizeof shown, "%d", w->nPort);
        std::snprintf(id, sizeof id, "##wsjtxport_ch%d", ch + 1);
        std::string typed;
        const bool entered = EnterInput(id, shown, 16, ImGuiInputTextFlags_CharsDecimal, 40.0f, &typed);
        // A valid port is stored and listening is turned off; in that frame no running state is
        // shown.
        if (entered && AppPortEntry(typed.c_str(), w->nPort)) {
            w->nPort = *AppPortEntry(typed.c_str(), w->nPort);
            w->bListen = false;   // listening restarts when the box is ticked again
        } else if (w->bListen) {
            RunningState((udpBits >> ch) & 1u);
        }
    }
    ImGui::TextUnformatted("Enable Forwarding:");
    for (int ch = 0; ch < 4; ++ch) {
        AppGuiWsjtxUdp* w = AppGuiWsjtxBlock(s, ch);
        char id[48];
        std::snprintf(id, sizeof id, "%s##enforwch%d", kReceiverChannelLabels[ch], ch + 1);
        ImGui::AlignTextToFramePadding();
        ImGui::Checkbox(id, &w->bForward);
        NameItem(id);
        ImGui::SameLine(180.0f);
        ImGui::TextUnformatted("IP:");
        ImGui::SameLine();
        std::snprintf(id, sizeof id, "##wsjtxfwip_ch%d", ch + 1);
        std::string typed;
        // Set when the address or port was stored this frame, which hides the running state until
        // the next frame.
        bool stored = false;
        if (EnterInput(id, w->szForwardAddr, 64, ImGuiInputTextFlags_CharsDecimal, 140.0f, &typed)) {
            // A rejected address leaves the stored one and the forwarding box unchanged.
            if (const auto addr = AppForwardAddressEntry(typed.c_str())) {
                std::snprintf(w->szForwardAddr, sizeof w->szForwardAddr, "%s", addr->c_str());
                w->bForward = false;
                stored = true;
            }
        }
        ImGui::SameLine(360.0f);
        ImGui::TextUnformatted("Port:");
        ImGui::SameLine();
        char shown[16];
        std::snprintf(shown, sizeof shown, "%d", w->nForwardPort);
        std::snprintf(id, sizeof id, "##wsjtxfwport_ch%d", ch + 1);
        if (EnterInput(id, shown, 16, ImGuiInputTextFlags_CharsDecimal, 40.0f, &typed)) {
            if (const auto port = AppPortEntry(typed.c_str(), w->nForwardPort)) {
                w->nForwardPort = *port;
                w->bForward = false;
                stored = true;
            }
        }
        // Forwarding state comes from the upper four bits of the same snapshot.
        if (!stored && w->bForward)
            RunningState((udpBits >> (4 + ch)) & 1u);
    }
}

// ------------------------------------------------------------ Network Services tab

// User name and password rows of one service; true when one was stored.
bool LoginRows(const char* userId, char (&user)[32], const char* passwordId, char (&password)[32])
{
    // Each field is cut to kAppLoginMaxBytes before it is stored.
    bool changed = false;
    std::string typed;
    RowLabel("User:", 100.0f);
    if (EnterInput(userId, user, 32, 0, 200.0f, &typed)) {
        AppCopyTextCut(user, sizeof user, typed.c_str(), kAppLoginMaxBytes);
        changed = true;
    }
    RowLabel("Password:", 100.0f);
    // The password input hides the typed characters.
    if (EnterInput(passwordId, password, 32, ImGuiInputTextFlags_Password, 200.0f, &typed)) {
        AppCopyTextCut(password, sizeof password, typed.c_str(), kAppLoginMaxBytes);
        changed = true;
    }
    // The typed copy of a password is not kept beyond this frame.
    std::fill(typed.begin(), typed.end(), '\0');
    return changed;
}

void NetworkTab(AppGuiSettings* s)
{
    ImGui::SeparatorText("QRZ Lookup Settings");
    ImGui::TextUnformatted("https://www.qrz.com (need Subscription)");
    ImGui::Checkbox("Enable Service##QRZ", &s->bQrzLookup);
    // The result is not used: changes to this service need no further step here.
    LoginRows("##userQRZ", s->szQrzUser, "##passwordQRZ", s->szQrzPassword);

    ImGui::SeparatorText("WRTH Broadcasting Service");
    ImGui::TextUnformatted("https://www.wrth.com (need Subscription)");
    bool changed = ImGui::Checkbox("Enable Service##WRTH", &s->bWrthList);
    // Any change to the second service's box or its login rows sets bWrthApply.
    changed |= LoginRows("##userWRTH", s->szWrthUser, "##passwordWRTH", s->szWrthPassword);
    if (changed)
        bWrthApply = true;

    ImGui::SeparatorText("Disclaimer");
    ImGui::TextUnformatted("Quorvel Srl does not maintain these services,\nplease contact respective websites for "
                           "access.");
}

}  // namespace

void AppGuiShowSettings(AppGuiSettings* settings)
{
    // A null record draws nothing, not even the window.
    if (settings == nullptr)
        return;
    ImGuiWindowClass windowClass;
    // The window can neither be split by another docked window nor have windows docked over it.
    windowClass.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoDockingSplitMe | ImGuiDockNodeFlags_NoDockingOverMe;
    windowClass.DockingAllowUnclassed = true;
    ImGui::SetNextWindowClass(&windowClass);
    // First-use placement beside the column of the settings slot with the default size.
    AppGuiPlaceBesideColumn(kAppGuiSlotSettings, kSettingsWindowSize, kSettingsWindowSize);
    // The user can resize the window between 400 and 1000 in each direction.
    ImGui::SetNextWindowSizeConstraints(ImVec2(400, 400), ImVec2(1000, 1000));
    if (ImGui::Begin("Settings", &bAppGuiSettingsOpen, ImGuiWindowFlags_NoDocking)) {
        // The focus request is used once, then cleared.
        if (bAppGuiSettingsFocus) {
            ImGui::SetWindowFocus();
            bAppGuiSettingsFocus = false;
        }
        if (ImGui::BeginTabBar("TabSettings")) {
            struct Tab {
                const char* name;
                void (*draw)(AppGuiSettings*);
            };
            // Drawn in this order; each entry is a tab label and the function that draws its
            // content.
            static constexpr Tab kTabs[] = {{"General", GeneralTab},
                                            {"Audio", AudioTab},
                                            {"Recording", RecordingTab},
                                            {"Geo Plotter", GeoTab},
                                            {"Network Services", NetworkTab}};
            for (const Tab& tab : kTabs) {
                const bool open = ImGui::BeginTabItem(tab.name);
                char item[48];
                // Each tab is named for the state dump whether it is open or not.
                std::snprintf(item, sizeof item, "tab/%s", tab.name);
                NameItem(item);
                if (open) {
                    // Each open tab starts with the reminder that text inputs take effect on
                    // Enter.
                    AppGuiNotifyText("Press ENTER to validate the text box settings.");
                    ImGui::NewLine();
                    tab.draw(settings);
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
        }
        // Submitted inside the window after the tab bar, with a central node that lets input pass
        // through.
        ImGui::DockSpace(ImGui::GetID("dockSpace1"), ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    }
    // End is called whether or not Begin returned true.
    ImGui::End();
}
