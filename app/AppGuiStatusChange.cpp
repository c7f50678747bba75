#include "app/AppGuiStatusChange.h"

#include <cstring>

GuiStatus guiStatusShadow = GuiStatusDefaults();
bool bForceStatusChange = false;

void AppGuiCopyStatusShadow() { std::memcpy(&guiStatusShadow, &guiStatus, sizeof(GuiStatus)); }

bool AppGuiStatusChanged()
{
    return bForceStatusChange || std::memcmp(&guiStatusShadow, &guiStatus, sizeof(GuiStatus)) != 0;
}

void AppGuiOnStatusChange()
{
    if (!AppGuiStatusChanged())
        return;
    AppGuiCopyStatusShadow();
    bForceStatusChange = false;
}
