// The "Testing Features" panel (only with "--kx4-testing-features" and a
// receiver present) and the "Debug" panel (only with
// "--kx4-debug-features") of the General Settings column.
#pragma once

#include "source/DataSourceOrvane.h"

void AppGuiTestingPanel(GuiStatus& status, CDataSourceOrvane* source = &dataSourceOrvane);
void AppGuiDebugPanel();

// State of the two panels for the state dump ("testing" and "debug").
void AppGuiTestingPanelRegisterState();
