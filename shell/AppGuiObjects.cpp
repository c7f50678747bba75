#include "shell/AppGuiObjects.h"

#include "base/AppFormat.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/recording/AppGuiRecPanel.h"
#include "app/settings/AppSettingsFiles.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "app/dialogs/AppGuiSettingsWindow.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/GeoShell.h"
#include "ui/plot/implot.h"

void AppGuiCreateObjects(CDataSourceOrvane* source, GuiStatus* status)
{
    // The channel check boxes start usable while the receiver is the source.
    for (bool& b : AppGuiChannelSelectable)
        b = status != nullptr && status->nFileSource == 0;
    // Plot tick labels and read-outs use the program's grouped number texts.
    ImPlot::SetGroupedNumberFormatter(FormatGroupedNumber);
    // The channel graphs read the rate index and the channel scales through
    // this link; it must be set before the first channel is built.
    if (source != nullptr && status != nullptr)
        KalvexSetChannelSource(status, source->_fChannelScale);
    // The geo and WSJT-X services: readers, listeners and forwarders.
    GeoShellStartup();
    AppGuiNoaaFolderUrl = NoaaForecastFolderUrl;
    // The recording scheduler works on this data source.
    if (source != nullptr)
        AppGuiRecPanelInit(source);
}

bool AppGuiShutdownAndSave(CDataSourceOrvane* source, const std::filesystem::path& folder)
{
    if (source != nullptr)
        source->Close();
    // The windows go after the data source is closed, so no sample block
    // reaches a deleted channel, and before the files are written.
    if (AppGuiChannelWindowsDelete != nullptr)
        AppGuiChannelWindowsDelete();
    // The geo and WSJT-X services go after the channel windows.
    GeoShellShutdown();
    guiStatus.nFileSource = 0;
    return AppGuiWriteSettingsFiles(folder);
}
