// The geo and WSJT-X services' step of the per-frame manager: forecast
// exchange with the download workers, UDP listeners and forwarders
// (UdpStateBits), broadcast-list credentials (bWrthApply). Runs on the GUI
// thread once per frame after the channel windows.
#pragma once

#include "base/GuiStatus.h"

void AppGuiManageGeoServices(GuiStatus& status);
