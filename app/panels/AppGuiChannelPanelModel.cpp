/*
 * Holds the channel panel's state and rules apart from its drawing. That covers which of the six
 * slots can be selected, the bit masks and player flag shared with other windows, and the
 * decisions on source, channel exclusion and sample rate. AppGuiChannelEnable maps a slot to its
 * enable byte in GuiStatus, and the other functions edit the record through it. A rate change
 * takes two calls: AppGuiRateChosen stores the index and opens the popup, and AppGuiRateAnswered
 * applies it only on a yes answer.
 */
#include "app/panels/AppGuiChannelPanelModel.h"

#include "app/core/AppGuiPopup.h"
#include "source/AcquisitionBlock.h"
#include "source/AppRecorderScheduler.h"

bool AppGuiChannelSelectable[kAppChannelSlots] = {};
uint16_t AppGuiBringToFrontBits = 0;
uint16_t AppGuiDabChannelBits = 0;
bool bAppGuiPlayerOpen = false;

// Slots 0 to 5 give a pointer into s, and any other slot gives null, so callers that dereference
// must pass a valid slot.
uint8_t* AppGuiChannelEnable(GuiStatus& s, int slot)
{
    switch (slot) {
    case 0: return &s.hf1Enable;
    case 1: return &s.hf2Enable;
    case 2: return &s.vhf1Enable;
    case 3: return &s.vhf2Enable;
    case 4: return &s.hf12Enable;
    case 5: return &s.vhf12Enable;
    default: return nullptr;
    }
}

bool AppGuiRecordingInProgress(const CDataSourceOrvane& source)
{
    // The scheduler's flag counts as recording even when the source has no acquisition block.
    return (source._pAcqBlock != nullptr && source._bRecording) || appRecorderScheduler.bRecordingActive;
}

bool AppGuiPlaybackActive(const CDataSourceOrvane& source) { return source._bPlayback; }

void AppGuiSourceChosen(GuiStatus& status, int32_t newSource, CDataSourceOrvane* source)
{
    status.nFileSource = newSource;
    // Source 1 makes every slot unselectable and disabled. Any other value makes all slots
    // selectable and stops a running playback, which closes the player.
    if (newSource == 1) {
        for (int slot = 0; slot < kAppChannelSlots; ++slot) {
            AppGuiChannelSelectable[slot] = false;
            *AppGuiChannelEnable(status, slot) = 0;
        }
        return;
    }
    for (bool& b : AppGuiChannelSelectable)
        b = true;
    if (source != nullptr && AppGuiPlaybackActive(*source)) {
        source->StopPlayback();
        bAppGuiPlayerOpen = false;
    }
}

void AppGuiChannelExclusion(GuiStatus& s, int slot)
{
    // Slots 4 and 5 are the combined pairs. Enabling slot 0 or 1 clears slot 4, and enabling slot
    // 4 clears slots 0 and 1. Pass the slot that was just toggled.
    switch (slot) {
    case 0:
    case 1:
        if (*AppGuiChannelEnable(s, slot))
            s.hf12Enable = 0;
        break;
    case 2:
    case 3:
        if (*AppGuiChannelEnable(s, slot))
            s.vhf12Enable = 0;
        break;
    case 4:
        if (s.hf12Enable)
            s.hf1Enable = s.hf2Enable = 0;
        break;
    case 5:
        if (s.vhf12Enable)
            s.vhf1Enable = s.vhf2Enable = 0;
        break;
    default:
        break;
    }
}

bool AppGuiChannelPanelDisabled(const GuiStatus& status, bool recording, bool playback)
{
    // The panel is locked while recording with a device present, and also with no device unless a
    // playback is running.
    return (status.bDevicePresent && recording) || (!status.bDevicePresent && !playback);
}

bool AppGuiRateButtonsDisabled(const GuiStatus& status, uint16_t dabChannelBits)
{
    return status.nFileSource != 0 || dabChannelBits != 0;
}

void AppGuiRateChosen(AppGuiRateChoice& choice, const GuiStatus& status, int32_t rateIdx)
{
    // Choosing the current rate opens no popup.
    if (rateIdx == status.srchanidx)
        return;
    choice.pending = rateIdx;
    choice.popupOpen = true;
}

void AppGuiRateAnswered(const AppGuiRateChoice& choice, GuiStatus& status, int answer)
{
    // Any answer other than yes leaves srchanidx unchanged.
    if (answer == kAppPopupYes)
        status.srchanidx = choice.pending;
}
