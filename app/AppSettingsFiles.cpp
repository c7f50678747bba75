#include "app/AppSettingsFiles.h"

#include "app/AppDemodSettings.h"
#include "app/AppSettings.h"
#include "app/AppStatusFile.h"

bool AppGuiWriteSettingsFiles(const std::filesystem::path& folder)
{
    const bool status = AppGuiSaveStatusFile(folder, guiStatus, &appGuiChannelSettings);
    const bool settings = AppGuiSaveSettingsFile(folder, appGuiSettings);
    const bool demod = AppGuiSaveDemodFile(folder, appDemodSettings);
    return status && settings && demod;
}
