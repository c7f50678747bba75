#include "app/AppGuiObjects.h"

#include "app/AppSettingsFiles.h"

void AppGuiCreateObjects(CDataSourceOrvane* /*source*/, GuiStatus* /*status*/, CKalvexAudioEnumMux* /*audio*/) {}

bool AppGuiShutdownAndSave(CDataSourceOrvane* source, const std::filesystem::path& folder)
{
    if (source != nullptr)
        source->Close();
    guiStatus.nFileSource = 0;
    return AppGuiWriteSettingsFiles(folder);
}
