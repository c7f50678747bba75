// The state the per-frame manager shares with the windows it drives: the
// focus order of the channel windows, the WSJT-X UDP state bits, the
// broadcast-list apply flag, the geo error bits, and the hooks through which
// the channel windows, once built, are drawn and deleted by the shell.
#pragma once

#include <cstdint>
#include <vector>

#include "base/GuiStatus.h"

// Focus order of the channel windows (focus ids 0 HF 1, 1 HF 2, 2 VHF 1,
// 3 VHF 2, 4 HF 1 & 2, 5 VHF 1 & 2). The requested id is what the channel
// windows read as the focused channel; -1 when none.
struct AppGuiFocusListState {
    std::vector<int32_t> ids;
    int32_t requested = -1;
    int32_t current = -1;
    bool changed = false;
};
extern AppGuiFocusListState AppGuiFocusList;

// Bit ch (0..3): the WSJT-X listener of channel ch runs; bit 4 + ch: its
// forwarder is open.
extern uint16_t UdpStateBits;
// Push the broadcast-list credentials to its worker on the next frame.
extern bool bWrthApply;
// Geo error bits (kGeoErr* of AppGuiWarnings.h).
extern int16_t GeoErrorFlags;

// A channel window gained the focus (its id) or found none focused (-1).
void AppGuiSetFocusedChannel(int32_t id);
// A window was disabled: its id leaves the list; the first remaining id
// becomes current and requested when the requested one left, -1 when the
// list is empty.
void AppGuiRemoveFocusChannel(int32_t id);

// Draws the channel windows (the first part of AppGuiManageFrame); installed by
// the channel windows when they are built, null before and after.
extern void (*AppGuiChannelWindowsFrame)(GuiStatus& status);

// Deletes the channel windows (each saves its settings slot); installed by
// the channel windows when they are built, null otherwise.
extern void (*AppGuiChannelWindowsDelete)();
