// The rules of the "Source Selection" and "ADC Channels Selection" panels,
// apart from their drawing: which check boxes may be used, what a source
// switch changes, the exclusion of single channels and their synchronous
// pair, when the panels are disabled, and the sample-rate confirmation.
// The panels only edit GuiStatus; the status-change handling after the
// frame drives the data source.
#pragma once

#include <cstdint>

#include "source/DataSourceOrvane.h"
#include "base/GuiStatus.h"

// Window slots (ChannelWindowSlot): 0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2,
// 4 HF 1 & 2, 5 VHF 1 & 2.
inline constexpr int kAppChannelSlots = 6;

// A channel check box may be used (by window slot): all set when the
// source becomes the receiver, all cleared when it becomes a file; the
// Recording/Playback panel sets them when a recording plays.
extern bool AppGuiChannelSelectable[kAppChannelSlots];
// Bit by window slot: bring that channel window to the front on its next
// frame (the window clears its bit).
extern uint16_t AppGuiBringToFrontBits;
// Bit by window channel: its sub-channel runs DAB+ (kept by the channel
// windows); the rate buttons are disabled while it is not 0.
extern uint16_t AppGuiDabChannelBits;
// The player window is open (cleared when the source becomes the receiver).
extern bool bAppGuiPlayerOpen;

// The enable byte of a window slot in the status.
uint8_t* AppGuiChannelEnable(GuiStatus& status, int slot);

// A recording is in progress: the data source records into a file, or the
// recording scheduler runs a scheduled recording.
bool AppGuiRecordingInProgress(const CDataSourceOrvane& source);
// Playback of a recording is active.
bool AppGuiPlaybackActive(const CDataSourceOrvane& source);

// The user chose a source (0 receiver "KX4", 1 file) different from the
// current one: to file the check boxes are locked and every channel is
// switched off; to the receiver the check boxes are unlocked, and playback
// is stopped with the player closed.
void AppGuiSourceChosen(GuiStatus& status, int32_t newSource, CDataSourceOrvane* source);

// Exclusion after the check box of window slot `slot` was drawn: a single
// channel that is on switches its pair off; a pair that is on switches both
// singles off.
void AppGuiChannelExclusion(GuiStatus& status, int slot);

// The whole channel panel is disabled: receiver present and a recording in
// progress, or receiver absent and no playback.
bool AppGuiChannelPanelDisabled(const GuiStatus& status, bool recording, bool playback);
// The rate buttons are disabled: file mode, or a channel runs DAB+.
bool AppGuiRateButtonsDisabled(const GuiStatus& status, uint16_t dabChannelBits);

// The sample-rate choice waiting for confirmation.
struct AppGuiRateChoice {
    bool initialised = false;
    int32_t pending = 0;
    bool popupOpen = false;
};
// A rate button was chosen: a rate other than the current one waits for
// the confirmation popup.
void AppGuiRateChosen(AppGuiRateChoice& choice, const GuiStatus& status, int32_t rateIdx);
// The popup's answer (AppGuiPopup result): "Yes" takes the pending rate.
void AppGuiRateAnswered(const AppGuiRateChoice& choice, GuiStatus& status, int answer);

inline constexpr char kAppRateWarning[] =
    "Changing the Sampling Rate will restart the demodulators.\n\nDo you want to continue?\n\n";
