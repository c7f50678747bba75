// The application objects: built once at start-up, torn down at exit with
// the settings files written.
#pragma once

#include <filesystem>

#include "app/core/AppGuiFrameShared.h"
#include "source/DataSourceOrvane.h"

// Builds the application objects for the data source and the live status:
// the channel check boxes' usable state, the plot number format, the
// channel graphs' view of the data source (before the first channel is
// built), the geo and WSJT-X services and the recording scheduler. The
// channel windows are built afterwards (ChannelWindowsCreate).
void AppGuiCreateObjects(CDataSourceOrvane* source, GuiStatus* status);

// Closes the receiver, deletes the application objects, sets the status's
// source to the receiver (so that the next start never begins in file mode)
// and writes "orvane.gst", "orvanesettings.gst" and "orvanedemod.gst" into
// folder (empty: the working directory). Returns true when all three files
// were written.
bool AppGuiShutdownAndSave(CDataSourceOrvane* source = &dataSourceOrvane, const std::filesystem::path& folder = {});
