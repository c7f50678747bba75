// The six channel windows of the running program: built once at start-up
// (after the GUI contexts, before streaming starts), drawn each frame by the
// per-frame manager, told of enable changes by the status-change step and
// deleted at shutdown before the settings files are written.
#pragma once

#include <cstdint>

#include "base/GuiStatus.h"

class CAppGuiChannelSingle;
class CDataSourceOrvane;
class CKalvexAudioEnumMux;

// Window slots (ChannelWindowSlot): 0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2,
// 4 HF 1 & 2, 5 VHF 1 & 2.
constexpr int kChannelWindowCount = 6;

// Builds the windows in the order HF 1, HF 2, VHF 1, VHF 2, HF 1 & 2,
// VHF 1 & 2, registers each window's user object with the data source
// (logical channels 0, 1, 3, 4, 2, 5), installs the per-frame, enable and
// shutdown hooks of the application shell and the "channels" section of the
// state dump. Returns false (message on stderr, nothing left built) when a
// window cannot be built.
bool ChannelWindowsCreate(CDataSourceOrvane* source, GuiStatus* status, CKalvexAudioEnumMux* audio);

// Draws every enabled window (order HF 1, HF 2, HF 1 & 2, VHF 1, VHF 2,
// VHF 1 & 2).
void ChannelWindowsShow(GuiStatus& status);

// The window of a slot, or null before creation / after deletion.
CAppGuiChannelSingle* ChannelWindow(int slot);

// Deletes the windows (each saves its settings slot) in the order HF 1,
// HF 2, VHF 1, VHF 2, HF 1 & 2, VHF 1 & 2. The data source must be closed.
void ChannelWindowsDelete();
