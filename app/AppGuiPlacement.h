// First-use places of the windows the program opens beside its "General
// Settings" column. The GUI library puts a window it has no place for at
// (60, 60), over the column, where the next click in the column raises the
// column over it. A stored place (the window-layout file) still wins.
#pragma once

// Slots: each is 30 pixels further right and down than the one before, so
// that windows opened together stay apart.
inline constexpr int kAppGuiSlotSettings = 0;
inline constexpr int kAppGuiSlotAbout = 1;
inline constexpr int kAppGuiSlotHelp = 2;
inline constexpr int kAppGuiSlotStyleEditor = 3;
inline constexpr int kAppGuiSlotScheduler = 4;

// Sets the next window's first-use position to the slot beside the column
// (ImGuiCond_FirstUseEver).
void AppGuiPlaceBesideColumn(int slot);
