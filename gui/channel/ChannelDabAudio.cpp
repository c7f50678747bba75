#include "gui/channel/ChannelDabAudio.h"

#include "app/AppGuiManageFrame.h"
#include "app/AppSettings.h"
#include "dab/JvDspDabDecoder.h"
#include "gui/channel/AppGuiChannel.h"

void ApplyDabAudioSettings(CAppGuiChannelSingle& w)
{
    if (!w.dab)
        return;
    const bool mute = w.closed || w.muteButton ||
                      (appGuiSettings.bChannelsAutoMute && w.Slot() != AppGuiFocusList.requested);
    if (w.lastDabMute != static_cast<int32_t>(mute)) {
        w.dab->SetMute(mute); // under the decoder's lock
        w.lastDabMute = mute;
    }
    // The decoder limits the level to 0 dB and refuses non-finite values.
    if (w.set.dabVolume != w.lastDabVolume) {
        w.dab->SetVolume(w.set.dabVolume);
        w.lastDabVolume = w.set.dabVolume;
    }
}
