/*
 * Registers three state-dump sections that write JSON snapshots of the Miscellaneous panel and the
 * windows it opens. Each writer opens exactly one object, fills it from global state and closes
 * it. The "styles" writer combines the current style index from the channel settings with the
 * panel's flags. The "settingsWindow" writer walks the options record plus a few calibration
 * globals, giving passwords only as lengths. The "about" writer reads the clipboard only after
 * "Copy Info" has run. The sections reach the dump only after AppGuiMiscRegisterState has been
 * called.
 */
#include "app/panels/AppGuiMiscState.h"

#include <cstring>

#include <imgui.h>

#include "app/settings/AppChannelSettings.h"
#include "app/panels/AppGuiAboutText.h"
#include "app/panels/AppGuiAboutWindow.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/panels/AppGuiMiscPanel.h"
#include "app/dialogs/AppGuiSettingsWindow.h"
#include "app/style/AppGuiStyleFiles.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "db/UpdateDB.h"
#include "base/GuiStatus.h"

namespace {

void WriteStyles(AppJsonWriter& j)
{
    const AppGuiMiscPanelState& p = appGuiMiscPanel;
    const int32_t current = appGuiChannelSettings.nStyleIndex;
    // The display name can be null for an index with no name; it is then written as an empty
    // string so the key is always present.
    const char* name = AppGuiStyleDisplayName(current);
    j.BeginObject();
    j.Int("current", current);
    j.String("name", name != nullptr ? name : "");
    j.Bool("editorOpen", p.editorOpen);
    j.Bool("editorChanged", p.editorChanged);
    j.Bool("saveAs", p.saveAs);
    j.EndObject();
}

// Passes the field's array size along, so the writer stops at the end of the buffer even when the
// text has no terminator.
void WriteText(AppJsonWriter& j, const char* key, const char* field, std::size_t size) { j.Text(key, field, size); }

void WriteSettingsWindow(AppJsonWriter& j)
{
    const AppGuiSettings& s = appGuiSettings;
    j.BeginObject();
    j.Bool("open", bAppGuiSettingsOpen);
    j.BeginArray("channelNames");
    // Each channel name becomes an unnamed array element (null key), written with its own array
    // size as the bound.
    for (const auto& n : s.szChannelName)
        j.Text(nullptr, n, sizeof n);
    j.EndArray();
    j.Bool("bRememberWindow", s.bRememberWindow);
    j.Bool("bShowTooltips", s.bShowTooltips);
    j.Bool("bInvertMouseWheel", s.bInvertMouseWheel);
    j.Bool("bChannelsAutoMute", s.bChannelsAutoMute);
    j.Uint("nDisplayFlags", s.nDisplayFlags);
    j.Int("nPlaybackButtonShadow", s.nPlaybackButtonShadow);
    j.Double("dFreqCalFactor", guiStatus.dFreqCalFactor);
    j.Double("fCalCleared", guiStatus.fCalCleared);
    // The reference frequency comes from a global, not from the options record, so it shows the
    // Settings window's current value.
    j.Double("refFreqHz", dAppGuiCalRefFreqHz);
    j.Int("nCwPitch", s.nCwPitch);
    j.Int("nRttyPitch", s.nRttyPitch);
    j.Int("nWfmDeemphasis", s.nWfmDeemphasis);
    j.BeginArray("nAudioDevice");
    // A fixed count of four entries is written, one per channel index 0 to 3.
    for (int ch = 0; ch < 4; ++ch)
        j.Int(nullptr, s.nAudioDevice[ch]);
    j.EndArray();
    j.Int("nLowDiskLimitGB", s.nLowDiskLimitGB);
    j.Int("nMaxRecordingMinutes", s.nMaxRecordingMinutes);
    j.Bool("bRecChooseFile", s.bRecChooseFile);
    j.Bool("bRecFileTimeUtc", s.bRecFileTimeUtc);
    WriteText(j, "szRecFileLabel", s.szRecFileLabel, sizeof s.szRecFileLabel);
    WriteText(j, "szHomeCallsign", s.szHomeCallsign, sizeof s.szHomeCallsign);
    j.BeginArray("wsjtx");
    for (int ch = 0; ch < 4; ++ch) {
        // The block pointer is used without a null test, so it is expected to be non-null for
        // channels 0 to 3.
        const AppGuiWsjtxUdp* w = AppGuiWsjtxBlock(&s, ch);
        j.BeginObject();
        j.Int("nPort", w->nPort);
        j.Bool("bListen", w->bListen);
        j.Bool("bForward", w->bForward);
        j.Int("nForwardPort", w->nForwardPort);
        j.Text("szForwardAddr", w->szForwardAddr, sizeof w->szForwardAddr);
        j.EndObject();
    }
    j.EndArray();
    j.String("noaaAddressShown", sAppGuiSettingsNoaaAddressShown);
    j.Bool("bQrzLookup", s.bQrzLookup);
    WriteText(j, "szQrzUser", s.szQrzUser, sizeof s.szQrzUser);
    // Passwords never leave the program: only their length.
    j.Uint("qrzPasswordLength", strnlen(s.szQrzPassword, sizeof s.szQrzPassword));
    j.Bool("bWrthList", s.bWrthList);
    WriteText(j, "szWrthUser", s.szWrthUser, sizeof s.szWrthUser);
    j.Uint("wrthPasswordLength", strnlen(s.szWrthPassword, sizeof s.szWrthPassword));
    j.EndObject();
}

void WriteAbout(AppJsonWriter& j)
{
    j.BeginObject();
    j.Bool("open", bAppGuiAboutOpen);
    j.Bool("helpOpen", bAppGuiHelpOpen);
    j.Int("dbVersion", nDbVersion);
    j.String("info", AppAboutInfoText(nDbVersion, rxSerialNumber, rxFirmwareVersion, rxHardwareVersion));
    // The clipboard is read only once "Copy Info" wrote it (an empty X
    // selection makes the window library print an error).
    const char* clip =
        bAppGuiAboutInfoCopied && ImGui::GetCurrentContext() != nullptr ? ImGui::GetClipboardText() : nullptr;
    j.String("clipboard", clip != nullptr ? clip : "");
    j.EndObject();
}

}  // namespace

// Only registers the callbacks; the dump calls each writer by its section name when a dump is
// taken.
void AppGuiMiscRegisterState()
{
    AppStateAddSection("styles", WriteStyles);
    AppStateAddSection("settingsWindow", WriteSettingsWindow);
    AppStateAddSection("about", WriteAbout);
}
