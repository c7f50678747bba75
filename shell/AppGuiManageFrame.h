// The per-frame manager of the application objects (the state it shares
// with them is in AppGuiFrameShared.h).
#pragma once

#include "app/core/AppGuiFrameShared.h"
#include "base/GuiStatus.h"

// Called once per frame by the main frame after the General Settings
// panels: channel windows, focus upkeep, then the geo and WSJT-X services
// (AppGuiManageGeoServices).
void AppGuiManageFrame(GuiStatus& status);
