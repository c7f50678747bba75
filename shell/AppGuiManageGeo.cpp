#include "shell/AppGuiManageGeo.h"

#include "app/settings/AppSettings.h"
#include "geo/GeoShell.h"

void AppGuiManageGeoServices(GuiStatus& /*status*/) { GeoShellManageFrame(appGuiSettings); }
