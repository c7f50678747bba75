// First-use places of the windows the program opens beside its "General
// Settings" column. The GUI library puts a window it has no place for at
// (60, 60), over the column, where the next click in the column raises the
// column over it. A stored place (the window-layout file) still wins.
#pragma once

#include <imgui.h>

// Width of the "General Settings" column on the main viewport's left edge.
inline constexpr float kAppSettingsColumnWidth = 200.0f;
// Title of the column's window; the test aids name its items
// "<title>/<label>".
inline constexpr const char* kAppSettingsColumnTitle = "General Settings";

// Slots: each is 30 pixels further right and down than the one before, so
// that windows opened together stay apart.
inline constexpr int kAppGuiSlotSettings = 0;
inline constexpr int kAppGuiSlotAbout = 1;
inline constexpr int kAppGuiSlotHelp = 2;
inline constexpr int kAppGuiSlotStyleEditor = 3;
inline constexpr int kAppGuiSlotScheduler = 4;

// The Memories Manager and the Geo Plotter of each channel window (window
// slot 0 HF 1 ... 5 VHF 1 & 2): two slots per channel window after the tool
// windows, the Geo Plotter's after its Memories Manager's, so that the
// windows of every channel window keep their own places.
inline constexpr int AppGuiSlotMemoriesManager(int windowSlot) { return 5 + 2 * windowSlot; }
inline constexpr int AppGuiSlotGeoPlotter(int windowSlot) { return 6 + 2 * windowSlot; }
// The undocked QRZ lookup window of each channel window, after them all.
inline constexpr int AppGuiSlotQrzLookup(int windowSlot) { return 17 + windowSlot; }

// Sets the next window's first-use position to the slot beside the column
// (ImGuiCond_FirstUseEver).
void AppGuiPlaceBesideColumn(int slot);

// The same with a first-use size: `wanted` where the main window has that
// room right of and below the slot's place, else the room there, but no
// less than `least`; a window of that least size that would still reach past
// the main window's right or bottom edge starts further up and left (never
// over the column).
void AppGuiPlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least);

// The rule behind it, without the GUI library: the place and size of a
// window of slot `slot` in a main window whose work area starts at `origin`
// and is `area` large.
struct AppGuiFirstUsePlace {
    ImVec2 pos;
    ImVec2 size;
};
AppGuiFirstUsePlace AppGuiFirstUsePlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least, ImVec2 origin,
                                                    ImVec2 area);
