// The "Settings" window: five tabs that edit the options record and the
// receiver's frequency calibration while the program runs. Every change goes
// straight into the live records; they are saved at exit.
#pragma once

#include <string>

#include "app/settings/AppSettings.h"

// The window's flags: shown (its close box clears it), a request to take the
// focus once (set by the Miscellaneous panel, cleared by the window).
extern bool bAppGuiSettingsOpen;
extern bool bAppGuiSettingsFocus;

// Set when the maximum recording time was changed here; the recording
// scheduler window takes it and clears it.
extern bool bAppGuiMaxRecTimeChanged;

// The reference frequency of the "Signal at Freq." calibration (Hz), kept
// for the run.
extern double dAppGuiCalRefFreqHz;

// The forecast address the Geo Plotter tab showed when it was last drawn
// (empty before).
extern std::string sAppGuiSettingsNoaaAddressShown;

// The forecast folder address the geo services download from; installed by
// the shell when it starts them, null otherwise (the tab then shows no
// address).
extern std::string (*AppGuiNoaaFolderUrl)();

// Draws the window for one frame; call while bAppGuiSettingsOpen is set.
void AppGuiShowSettings(AppGuiSettings* settings);
