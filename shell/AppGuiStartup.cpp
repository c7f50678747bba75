#include "shell/AppGuiStartup.h"

#include <algorithm>
#include <cstring>

#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/style/AppGuiStyleSave.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"

namespace {

// Copies at most capacity - 1 characters and terminates.
template <std::size_t N, std::size_t M>
void CopyText(char (&dest)[N], const char (&src)[M], std::size_t count)
{
    const std::size_t n = std::min({count, N - 1, static_cast<std::size_t>(strnlen(src, M))});
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

}  // namespace

void AppGuiReadProgramSettings(const std::filesystem::path& folder, CKalvexAudioEnumMux* audio)
{
    AppGuiLoadSettingsFile(folder, &appGuiSettings);
    if (audio == nullptr)
        return;
    for (int ch = 0; ch < KALVEX_AUDIO_SEL_CHANNELS; ++ch)
        audio->SetChannelDev(ch, appGuiSettings.nAudioDevice[ch]);
}

void AppGuiReadStatusAndDemod(const std::filesystem::path& folder)
{
    AppGuiLoadStatusFile(folder, &guiStatus, &appGuiChannelSettings);
    AppGuiCopyStatusShadow();
    AppGuiLoadDemodFile(folder, &appDemodSettings);
}

void AppGuiOpenReceiver(bool fileMode, CDataSourceOrvane& source, GuiStatus* status)
{
    bool opened = false;
    if (!fileMode) {
        nDeviceOpenResult = source.Open();
        opened = nDeviceOpenResult >= 0;
    }
    if (opened) {
        status->bDevicePresent = 1;
        status->nFileSource = 0;
        CopyText(rxSerialNumber, source._szSerialNumber, sizeof rxSerialNumber - 1);
        CopyText(rxFirmwareVersion, source._szFwVersion, 8);
        CopyText(rxHardwareVersion, source._szHwVersion, sizeof rxHardwareVersion - 1);
    } else {
        status->bDevicePresent = 0;
        status->nFileSource = 1;
        bOptTestingFeatures = false;
    }
    AppGuiCopyStatusShadow();
}

void AppGuiApplyStartupStyle()
{
    AppGuiBindLiveStyles();
    if (pLivePlotStyle != nullptr)
        ImPlot::StyleColorsClassic(pLivePlotStyle);
    appGuiChannelSettings.nStyleIndex = AppGuiLoadStyle(appGuiChannelSettings.nStyleIndex);
}
