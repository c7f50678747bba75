#include "app/core/AppGuiStatusChange.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/panels/AppGuiChannelPanelModel.h"

GuiStatus guiStatusShadow = GuiStatusDefaults();
bool bForceStatusChange = false;
AppGuiChannelEnableFn AppGuiChannelEnableHandler = nullptr;
AppGuiStatusChangeCounts appGuiStatusChangeCounts;
AppGuiStreamFailure appGuiStreamFailure;

namespace {

void Stop(CDataSourceOrvane* source)
{
    ++appGuiStatusChangeCounts.stops;
    source->Stop();
}

// 0, or why the start failed.
int32_t Start(CDataSourceOrvane* source)
{
    ++appGuiStatusChangeCounts.starts;
    return source->Start() ? 0 : source->StartError();
}

// File mode after a failure of the receiver: the enabled channels stay
// ticked (and selectable), as after opening a recording, so that choosing
// the receiver again starts the same ones.
void FileModeKeepingChannels(GuiStatus& s)
{
    s.nFileSource = 1;
    for (int slot = 0; slot < kAppChannelSlots; ++slot)
        AppGuiChannelSelectable[slot] = *AppGuiChannelEnable(s, slot) != 0;
}

void Report(int32_t error, bool atStart)
{
    appGuiStreamFailure.lastError = error;
    appGuiStreamFailure.lastAtStart = atStart;
    appGuiStreamFailure.reportPending = true;
}

// The DDCs in use: DDC 0 for HF 1 or the HF pair, DDC 1 for HF 2, DDC 2 for
// VHF 1 or the VHF pair, DDC 3 for VHF 2.
bool DdcInUse(const GuiStatus& s, int ddc)
{
    switch (ddc) {
    case KX4CH_HF1: return s.hf1Enable || s.hf12Enable;
    case KX4CH_HF2: return s.hf2Enable != 0;
    case KX4CH_VHF1: return s.vhf1Enable || s.vhf12Enable;
    case KX4CH_VHF2: return s.vhf2Enable != 0;
    default: return false;
    }
}

bool EnablesOrRateDiffer(const GuiStatus& a, const GuiStatus& b)
{
    return a.hf1Enable != b.hf1Enable || a.hf2Enable != b.hf2Enable || a.hf12Enable != b.hf12Enable ||
           a.vhf1Enable != b.vhf1Enable || a.vhf2Enable != b.vhf2Enable || a.vhf12Enable != b.vhf12Enable ||
           a.srchanidx != b.srchanidx;
}

}  // namespace

void AppGuiCopyStatusShadow() { std::memcpy(&guiStatusShadow, &guiStatus, sizeof(GuiStatus)); }

bool AppGuiStatusChanged()
{
    return bForceStatusChange || std::memcmp(&guiStatusShadow, &guiStatus, sizeof(GuiStatus)) != 0;
}

bool AppGuiApplyChannelStatus(const GuiStatus& shadow, GuiStatus& status, CDataSourceOrvane* source)
{
    if (AppGuiChannelEnableHandler != nullptr) {
        // Window order HF 1, HF 2, HF 1 & 2, VHF 1, VHF 2, VHF 1 & 2.
        const struct {
            int slot;
            uint8_t GuiStatus::*enable;
        } windows[] = {
            {0, &GuiStatus::hf1Enable},  {1, &GuiStatus::hf2Enable},  {4, &GuiStatus::hf12Enable},
            {2, &GuiStatus::vhf1Enable}, {3, &GuiStatus::vhf2Enable}, {5, &GuiStatus::vhf12Enable},
        };
        for (const auto& w : windows)
            if (status.*w.enable != shadow.*w.enable)
                AppGuiChannelEnableHandler(w.slot, status.*w.enable, status.nFileSource);
    }
    for (int ddc = 0; ddc < 4; ++ddc) {
        // "!(a == b)" so that a NaN on either side counts as a change.
        if (DdcInUse(status, ddc) && !(status.dDDCFreq[ddc] == shadow.dDDCFreq[ddc]) && source != nullptr)
            source->SetChannelFrequency(ddc);
    }
    return status.nVHFBandIdx != shadow.nVHFBandIdx;
}

void AppGuiCheckStreamFailure(CDataSourceOrvane* source)
{
    // Non-zero only while the streaming flag is still set: the stop below
    // clears it, so each failure is handled once.
    const int32_t error = source->StreamingError();
    if (error == 0)
        return;
    GuiStatus& s = *source->_pGuiStatus;
    std::printf("AppGuiOnStatusChange() - acquisition ended with error %d: source set to File mode\n", error);
    ++appGuiStreamFailure.count;
    appGuiStreamFailure.awaitingRestart = true;
    Report(error, false);
    if (s.nFileSource == 0) {
        FileModeKeepingChannels(s);
    } else {
        Stop(source);  // file mode never streams; stopped here all the same
    }
}

void AppGuiOnStatusChange(CDataSourceOrvane* source)
{
    AppGuiCheckStreamFailure(source);
    if (!AppGuiStatusChanged())
        return;
    ++appGuiStatusChangeCounts.handled;
    GuiStatus& s = guiStatus;
    const GuiStatus& shadow = guiStatusShadow;
    if (s.hf1Enable != shadow.hf1Enable)
        std::printf("hf1Enable cambiato\n");
    if (s.nVHFBandIdx != shadow.nVHFBandIdx)
        std::printf("nVHFBandIdx has CHANGED\n");

    // The outcome of the last start issued here: 0, or its error.
    int32_t startError = 0;
    bool started = false;
    if (s.nFileSource != shadow.nFileSource) {
        if (s.nFileSource != 1)
            source->StopPlayback();
        if (s.nFileSource != 0) {
            Stop(source);
        } else {
            startError = Start(source);
            started = true;
        }
    }

    bool restart = false;
    if (s.nFileSource == 0 && EnablesOrRateDiffer(s, shadow)) {
        Stop(source);
        std::printf("AppGuiOnStatusChange() - Stopped (status changed)\n");
        restart = true;
    }

    const bool changeAdcRate = AppGuiApplyChannelStatus(shadow, s, source);
    if (changeAdcRate && s.bDevicePresent != 0 && s.nFileSource == 0) {
        Stop(source);
        std::printf("AppGuiOnStatusChange() - Stopped (bChangeADCRate==true)\n");
        startError = Start(source);
        started = true;
        std::printf("AppGuiOnStatusChange() - Started\n");
    } else if (restart) {
        startError = Start(source);
        started = true;
        std::printf("AppGuiOnStatusChange() - Started\n");
    }

    if (started && appGuiStreamFailure.awaitingRestart) {
        if (startError == 0) {
            appGuiStreamFailure.awaitingRestart = false;
        } else if (s.nFileSource == 0) {
            // The user was told to choose the receiver again: a start that
            // fails is told as well, and leaves the choice open once more.
            std::printf("AppGuiOnStatusChange() - start after a stream failure failed (%d): source set to File mode\n",
                        startError);
            ++appGuiStreamFailure.startFailures;
            Report(startError, true);
            FileModeKeepingChannels(s);
        }
    }

    AppGuiCopyStatusShadow();
    bForceStatusChange = false;
}

void AppGuiSetFreqCalibration(double factor, CDataSourceOrvane* source)
{
    GuiStatus& s = *source->_pGuiStatus;
    if (s.nFileSource != 0)
        return;
    // The data source makes no NCO word from a factor beyond 1000 ppm; such
    // a factor is not stored either, so later retunes keep working.
    if (!std::isfinite(factor) || std::fabs(factor - 1.0) > 1e-3) {
        std::printf("AppGuiSetFreqCalibration(%g): factor out of range, ignored\n", factor);
        return;
    }
    s.dFreqCalFactor = factor;
    for (int ddc = 0; ddc < 4; ++ddc)
        if (DdcInUse(s, ddc))
            source->_SetNCOFreg(ddc);
}
