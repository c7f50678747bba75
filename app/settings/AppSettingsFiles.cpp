/*
 * Saves the three settings files from the live records, keeping each result in its own constant so
 * that one failure never skips the later writes, as && on the calls would.
 */
#include "app/settings/AppSettingsFiles.h"

#include "base/AppDemodSettings.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"

bool AppGuiWriteSettingsFiles(const std::filesystem::path& folder)
{
    const bool status = AppGuiSaveStatusFile(folder, guiStatus, &appGuiChannelSettings);
    const bool settings = AppGuiSaveSettingsFile(folder, appGuiSettings);
    const bool demod = AppGuiSaveDemodFile(folder, appDemodSettings);
    return status && settings && demod;
}
