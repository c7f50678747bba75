// The program's live style records and its extended colour table.
//
// The colour table has 103 entries, numbered as in the style files: the GUI
// library's 55 colours of its 1.89 docking series (0..54), the program's 23
// colours AppGuiCol_* (55..77) and 25 spare entries (78..102) that nothing
// reads. The library built into this program (1.86) has 53 colours, numbered
// differently from entry 38 on: its ImGuiCol_* values index its own style
// record, and the two docking colours, the program colours and the spares
// live in the style extension record (AppGuiStyleExt), together with the
// 1.89 style fields that 1.86 lacks.
//
// Colours in drawing code: ImGuiCol_* (0..52) and AppGuiCol_* (55..102) do
// not overlap, so AppGuiGetColorVec4/AppGuiGetColorU32 take either. Never
// index ImGuiStyle::Colors with an AppGuiCol_* value.
#pragma once

#include <cstdint>

#include "ui/ImGuiCompat.h"
#include "ui/plot/implot.h"

enum AppGuiCol_ : int {
    AppGuiCol_AppBackground = 55,
    AppGuiCol_CustomButton,
    AppGuiCol_CustomButtonHovered,
    AppGuiCol_CustomButtonActive,
    AppGuiCol_NotifyText,
    AppGuiCol_SmeterBackground,
    AppGuiCol_SmeterText,
    AppGuiCol_SmeterBarHighLevel,
    AppGuiCol_SmeterBarLowLevel,
    AppGuiCol_SmeterBarBackground,
    AppGuiCol_ValueStatusOn,
    AppGuiCol_ValueStatusMid,
    AppGuiCol_ValueStatusOff,
    AppGuiCol_CursorBandwidthInfo,
    AppGuiCol_Marker,
    AppGuiCol_TuningLine,
    AppGuiCol_TuningLineOff,
    AppGuiCol_Bandwidth,
    AppGuiCol_BandwidthOff,
    AppGuiCol_PlaybackButtonIcons,
    AppGuiCol_PlaybackButtonMarked,
    AppGuiCol_PlaybackButtonMarkedHovered,
    AppGuiCol_PlaybackButtonMarkedActive,  // 77
    AppGuiCol_SpareFirst,                  // 78: first entry nothing reads
    AppGuiCol_COUNT = 103,
};

inline constexpr int kAppGuiLibraryColors = 55;   // table entries 0..54
inline constexpr int kAppGuiProgramColors = 23;   // 55..77
inline constexpr int kAppGuiExtColors = AppGuiCol_COUNT - AppGuiCol_AppBackground;  // 55..102
inline constexpr int kAppGuiTableDockingPreview = 38;
inline constexpr int kAppGuiTableDockingEmptyBg = 39;
static_assert(AppGuiCol_SpareFirst == 78);
static_assert(static_cast<int>(AppGuiCol_AppBackground) >= static_cast<int>(ImGuiCol_COUNT),
              "program colours must not overlap the library's");

// What the GUI style record of the style files holds beyond 1.86's ImGuiStyle.
struct AppGuiStyleExt {
    ImGuiStyleExt lib;                    // 1.89 fields and docking colours
    ImVec4 Colors[kAppGuiExtColors];      // table entries 55..102
};

// The live records: the GUI library's style of the current context, the one
// extension record and the plot library's style. Bound by AppGuiBindLiveStyles
// once both library contexts exist; the extension pointer is valid from the
// start.
extern ImGuiStyle* pLiveImGuiStyle;
extern AppGuiStyleExt* pLiveImGuiStyleExt;
extern ImPlotStyle* pLivePlotStyle;
extern AppGuiStyleExt appGuiStyleExt;

// Points the live pointers at the current contexts' styles (a missing
// context leaves its pointer null) and makes ImGui::GetStyleExt() the live
// extension.
void AppGuiBindLiveStyles();

// The extension record with the built-in default style's program colours,
// 1.89 defaults for the library fields and zero spares.
AppGuiStyleExt AppGuiStyleExtDefaults();

// Display name of a table entry: spaced names for 0..77, "Unknown" for every
// other index.
const char* AppGuiGetStyleColorName(int tableIndex);

// The 1.89 identifier of a library colour (0..54; "DockingPreview"), null
// for other indexes.
const char* AppGuiLibraryColorId(int tableIndex);

// This build's ImGuiCol_ value of table entry 0..54, matched by identifier;
// -1 for the two docking colours and for other indexes.
int AppGuiTableToImGuiCol(int tableIndex);
// The table entry of a ImGuiCol_ value of this build, -1 when out of range.
int AppGuiImGuiColToTable(int imguiCol);

// The colour of a table entry inside the given records, null outside 0..102.
ImVec4* AppGuiStyleColorSlot(ImGuiStyle& gui, AppGuiStyleExt& ext, int tableIndex);
const ImVec4* AppGuiStyleColorSlot(const ImGuiStyle& gui, const AppGuiStyleExt& ext, int tableIndex);

// The live colour of a library colour (ImGuiCol_ value of this build) or of a
// program colour (AppGuiCol_ value). Any other value gives opaque magenta, so
// a wrong index shows on screen instead of reading past a table.
ImVec4 AppGuiGetColorVec4(int col);
// Packed colour with the style's global alpha and alpha_mul applied (needs
// a current GUI context).
ImU32 AppGuiGetColorU32(int col, float alpha_mul = 1.0f);
// Pushes a program colour in place of a library colour.
void AppGuiPushStyleColor(ImGuiCol target, int col);
// A line of text in the notification colour (AppGuiCol_NotifyText).
void AppGuiNotifyText(const char* text);
