#include "channel/dab/ChannelDabHooks.h"

#include "app/settings/AppGuiSettingsRules.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/ChannelWindows.h"

namespace {

// VHF 1 (slot 2) in DAB+ with DAB synchronisation shown: its frequency
// error as the window shows it.
bool Vhf1DabReading(double* freqErrorHz)
{
    const CAppGuiChannelSingle* w = ChannelWindow(2);
    if (w == nullptr || !w->IsDabCode() || !w->dabMode || !w->dabSync)
        return false;
    if (freqErrorHz != nullptr)
        *freqErrorHz = w->dabFreqError;
    return true;
}

} // namespace

void ChannelDabStartup()
{
    AppVhf1DabReading = Vhf1DabReading;
}

void ChannelDabShutdown()
{
    AppVhf1DabReading = nullptr;
}
