// The DAB part of a VHF window's per-frame intake: the ensemble and service
// rows every seventh frame, the remembered service of the nearest DAB
// channel, the audio state, the TII list and the carriers of one symbol.
// Each decoder read takes the decoder's lock itself.
#include <algorithm>
#include <cstring>

#include "app/core/AppGuiFrameShared.h"
#include "app/settings/AppSettings.h"
#include "dab/JvDspDabDecoder.h"
#include "channel/window/AppGuiChannel.h"

void CAppGuiChannelSingle::CopyDabState()
{
    if (!dab)
        return;
    CJvDspDabDecoder& d = *dab;
    ChannelDabCopies& c = *dabCopy;
    // The demodulated carriers of the first data symbol (the decoder keeps
    // its capture on).
    c.iqCount = d.GetIqPlanes(c.i, c.q, 1536);
    // Ensemble block every seventh frame.
    if (frameCounter >= 6) {
        frameCounter = 0;
        DABEnsembleInfo e{};
        d.GetEnsembleInfo(&e);
        c.fibCount = e.nFibOk;
        std::memcpy(c.label, e.label, sizeof c.label);
        c.label[DAB_LABEL_LEN] = '\0';
        c.serviceCount = std::clamp(e.nServices, 0, DAB_MAX_SERVICES);
        for (int k = 0; k < c.serviceCount; ++k) {
            const DABServiceInfo& s = e.services[k];
            ChannelDabServiceRow& row = c.services[k];
            row.id = s.SId;
            std::memcpy(row.label, s.label, sizeof row.label);
            row.label[DAB_LABEL_LEN] = '\0';
            row.programmeType = s.PTy;
            row.hasSubchannel = s.hasComponent;
            row.subchannel = DABSubchInfo{};
            if (s.hasComponent != 0 && s.SubChId < 64)
                d.GetSubchInfo(s.SubChId, &row.subchannel);
        }
        std::sort(c.services, c.services + c.serviceCount,
                  [](const ChannelDabServiceRow& a, const ChannelDabServiceRow& b) { return a.id < b.id; });
    } else {
        ++frameCounter;
    }
    // The remembered service of the nearest DAB channel (none while the
    // window is not on it yet).
    const int k = InfoDabChannelIndex();
    const int32_t remembered = k >= 0 ? set.dabService[k] : 0;
    if (remembered != 0 && static_cast<uint32_t>(remembered) != currentDabService)
        SetDabService(static_cast<uint32_t>(remembered));
    // Audio state of the selected service.
    DABAudioInfo a{};
    d.GetAudioInfo(&a);
    if (a.superframeSynced != 0) {
        c.superframeSynced = 1;
        c.dacRate = a.dacRate;
        c.sbr = a.sbrFlag;
        c.channelMode = a.psFlag != 0 ? 2 : a.aacChannelMode;
        c.surround = a.mpegSurroundConfig;
        c.audioUnits = a.nAuDecoded;
    } else {
        c.superframeSynced = c.dacRate = c.sbr = c.channelMode = c.surround = 0;
        c.audioUnits = 0;
    }
    DABPlusStats plus{};
    d.GetPlusStats(&plus);
    c.audioUnitsGood = plus.ausGood;
    // TII list by delay.
    DABTiiInfo t{};
    d.GetTiiInfo(&t);
    c.tiiCount = std::clamp(t.count, 0, DAB_MAX_TII);
    std::copy(t.entries, t.entries + c.tiiCount, c.tii);
    if (c.tiiCount >= 2)
        std::stable_sort(c.tii, c.tii + c.tiiCount,
                         [](const DABTiiEntry& x, const DABTiiEntry& y) { return x.delay < y.delay; });
}

void CAppGuiChannelSingle::ApplyDabAudio()
{
    if (!dab)
        return;
    // Mute: a closed window, the mute button, or auto-mute away from the
    // focus; pushed on change (the decoder prints it).
    const bool mute = closed || muteButton || (appGuiSettings.bChannelsAutoMute && Slot() != AppGuiFocusList.requested);
    if (lastDabMute != static_cast<int32_t>(mute)) {
        dab->SetMute(mute);
        lastDabMute = mute;
    }
    // Volume in dB, at most 0 dB (the decoder limits it and refuses a
    // non-finite level).
    const float volume = set.dabVolume;
    if (volume != lastDabVolume) {
        dab->SetVolume(std::min(volume, 0.0f));
        lastDabVolume = volume;
    }
}
