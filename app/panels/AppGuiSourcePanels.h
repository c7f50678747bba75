// The "Source Selection" and "ADC Channels Selection" panels of the General
// Settings column.
#pragma once

#include "source/DataSourceOrvane.h"

void AppGuiSourcePanel(GuiStatus& status, CDataSourceOrvane* source = &dataSourceOrvane);
void AppGuiAdcChannelsPanel(GuiStatus& status, CDataSourceOrvane* source = &dataSourceOrvane);
