// Steps of the program's start-up that need no window: reading the settings
// files, opening the receiver and applying the saved style. Each works on
// the live records; folder is where the files are (empty: the working
// directory).
#pragma once

#include <filesystem>

#include "source/DataSourceOrvane.h"

class CKalvexAudioEnumMux;

// Reads "orvanesettings.gst" into AppGuiSettings (a missing or damaged file
// keeps the defaults) and copies its four audio-device numbers into the
// audio device list's channel selection (when a list is given).
void AppGuiReadProgramSettings(const std::filesystem::path& folder, CKalvexAudioEnumMux* audio);

// Reads "orvane.gst" (GuiStatus and the window settings block) and
// "orvanedemod.gst", and copies GuiStatus into its shadow copy.
void AppGuiReadStatusAndDemod(const std::filesystem::path& folder);

// With fileMode the receiver is not touched. Otherwise it is opened and the
// result kept in nDeviceOpenResult. Either way, or when opening failed
// (negative result), the status says file mode, no device, and the testing
// features are switched off; after a successful open the status says
// receiver present and source receiver, and the board's serial number,
// firmware and hardware version are copied. Ends by taking a new shadow copy.
void AppGuiOpenReceiver(bool fileMode, CDataSourceOrvane& source, GuiStatus* status);

// Binds the live style records, applies the plot library's classic colours,
// then loads the style stored in the window settings block from the working
// directory and stores the index the loader returns there. Needs the GUI
// contexts.
void AppGuiApplyStartupStyle();
