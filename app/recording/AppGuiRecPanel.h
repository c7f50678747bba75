// The "Recording/Playback" panel of the General Settings column: manual
// recordings, the scheduler's switch and window button, the state texts,
// date and time, and opening recordings for playback. The rules and actions
// are in AppRecPanelModel.h.
#pragma once

#include "source/DataSourceOrvane.h"

// Binds the recording scheduler to the program (clock, data source,
// station database, disk, settings); run once at start-up.
void AppGuiRecPanelInit(CDataSourceOrvane* source = &dataSourceOrvane);

// The panel, drawn every frame (its checks and the scheduler engine run
// also while it is collapsed).
void AppGuiRecPlayPanel(GuiStatus& status, CDataSourceOrvane* source = &dataSourceOrvane);
