// First-use places of the windows the program opens beside its "General
// Settings" column. The GUI library puts a window it has no place for at
// (60, 60), over the column, where the next click in the column raises the
// column over it. A stored place (the window-layout file) still wins.
//
// Every tool window starts inside the main window, never larger than it:
// in a main window smaller than the first-start size a window that would
// reach past the right or bottom edge starts further up and left, off the
// column where there is room, over it where there is not, so that its
// close box and its lowest buttons can be reached.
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

// A window of a first-use size: sets the next window's first-use place and
// size (ImGuiCond_FirstUseEver) by the rule below: `wanted` where the main
// window has that room right of and below the slot's place, else the room
// there, but no less than `least` and never more than the main window.
void AppGuiPlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least);

// A window that sizes itself to its content (or whose size its own code
// sets): before its Begin, the first-use place of the slot; after its End
// (or after Begin), with the window's name, the same rule applied to the
// size it measured on its first frame, which the window then keeps hidden
// for one more frame, so that it shows first where the rule puts it (a
// window whose first frame was not hidden, as one that sets its own size,
// is placed on it and not shown in it). A window that measures itself gets
// `AppGuiToolWindowLimit` as its largest size (SetNextWindowSizeConstraints)
// so that it scrolls rather than grows past the main window.
void AppGuiPlaceBesideColumn(int slot);
void AppGuiKeepMeasuredWindowInside(const char* name, int slot);

// The largest size of a tool window in the current main window: its work
// area less the gap kept to each edge.
ImVec2 AppGuiToolWindowLimit();

// The channel windows (window slot 0 HF 1 ... 5 VHF 1 & 2) cascade from
// their own first place, 10 pixels right of the column and 10 down, 30
// pixels further per slot, at a first-use size of 800 x 600 and no smaller
// than 500 x 400. They take their first-use place and size by the same rule
// as the tool windows, so that in a main window smaller than the first-start
// size they start inside it too, never larger than it.
inline const ImVec2 kAppChannelWindowWanted(800.0f, 600.0f);
inline const ImVec2 kAppChannelWindowLeast(500.0f, 400.0f);
void AppGuiPlaceChannelWindow(int windowSlot);

// The rule behind it, without the GUI library: the place and size of a
// window of slot `slot` in a main window whose work area starts at `origin`
// and is `area` large.
struct AppGuiFirstUsePlace {
    ImVec2 pos;
    ImVec2 size;
};
AppGuiFirstUsePlace AppGuiFirstUsePlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least, ImVec2 origin,
                                                    ImVec2 area);
AppGuiFirstUsePlace AppGuiFirstUsePlaceChannelWindow(int windowSlot, ImVec2 wanted, ImVec2 least, ImVec2 origin,
                                                     ImVec2 area);

// Windows kept within reach when the main window shrinks: every window left
// reaching past the smaller work area is moved in so that its title bar,
// the close box at the title bar's right end and as much of the rest as
// fits are inside, 10 pixels from the edges, as a window starts. One that
// stood beside the column stays beside it and is made narrower as far as
// `least` allows; only then it moves over the column. One larger than the
// area is made as large as the area (no smaller than `least`). A window
// wholly inside is left alone. A window that cannot be made narrower than
// the area keeps its right end, with the close box, inside; one that cannot
// be made lower keeps its title bar inside.
struct AppGuiWindowBox {
    ImVec2 pos;
    ImVec2 size;
};
AppGuiWindowBox AppGuiKeepWindowInside(AppGuiWindowBox box, ImVec2 least, ImVec2 origin, ImVec2 area);

// The smallest main window the window system lets the user make: the
// column, a channel window at its least size beside it and the edge gaps
// wide (200 + 10 + 500 + 10); as high as the column's content with its
// "Source Selection", "ADC Channels Selection" and "Miscellaneous" panels
// open together (479 pixels and the window's padding), which also holds a
// channel window at its least height with the edge gaps.
inline constexpr int kAppMainWindowMinWidth = 720;
inline constexpr int kAppMainWindowMinHeight = 500;

// Whether a work area is one the windows are kept within: one smaller than
// the smallest main window is a minimised window (or one where no window
// manager holds the limit), whose windows are left where they were.
bool AppGuiWorkAreaHasRoom(ImVec2 area);

// What the work area did since the windows were last kept within it
// (`last`, zero before the first time): no room now, the same size, or a
// new size (smaller or larger), after which every window is kept within
// reach again.
enum class AppGuiReachChange { NoRoom, Same, Resized };
AppGuiReachChange AppGuiReachChangeOf(ImVec2 last, ImVec2 area);

// Called by the frame code once per frame, before the windows are drawn:
// when the main window's work area has changed size since the last frame,
// smaller or larger, applies AppGuiKeepWindowInside to every window the
// user can move that was drawn before (open or closed, so that one opened
// again shows within reach too), with the style's smallest window size as
// `least`: a window left out of reach by a smaller area comes back when it
// grows. A work area without room changes nothing: the places the windows
// had when it lost its room are given back when it has room again, and
// then, at a new size, kept within it. A window whose own size limits grew
// it back past the area on its next frame is moved once more, at the size
// it kept.
void AppGuiKeepWindowsWithinReach();

// Called by the frame code once per frame, after the windows are drawn:
// a window shown for the first time in this run, after its own code placed
// it (a place stored by a larger main window in the window-layout file, its
// first-use place, a rule of its own), gets AppGuiKeepWindowInside too; one
// that this moves is not shown in this frame, so that it shows first where
// the rule puts it. In a work area without room this waits until it has.
void AppGuiKeepNewWindowsWithinReach();

// The place of the window `name`: where it is when it exists, else where
// the window-layout file stored it; false when neither. A window's own
// placement rule reads it before the window's Begin, before the library
// pulls a far-off stored place towards the main window's edge.
bool AppGuiWindowPlace(const char* name, ImVec2* pos);
