/*
 * Maps one flat colour table onto the records that hold the colours. Indexes 0..54 are GUI library
 * colours, matched by identifier to this build's ImGuiCol values. The two docking entries of that
 * range live in the extension record. Indexes from AppGuiCol_AppBackground up are the program's
 * own colours, also in the extension record. Names, identifiers and defaults are parallel tables
 * in table order. AppGuiBindLiveStyles points the live pointers at the current contexts' styles.
 * The colour getters read through those pointers and fall back to the current context or
 * kBadColor.
 */
#include "app/style/AppGuiStyle.h"

#include <cstring>

namespace {

struct LibraryColor {
    const char* id;    // identifier in the 1.89 docking series
    const char* name;  // display name
};

// The 55 library colours in the style files' order.
constexpr LibraryColor kLibraryColors[kAppGuiLibraryColors] = {
    {"Text", "Text"},
    {"TextDisabled", "Text Disabled"},
    {"WindowBg", "Window Background"},
    {"ChildBg", "Child Background"},
    {"PopupBg", "Popup Background"},
    {"Border", "Border"},
    {"BorderShadow", "Border Shadow"},
    {"FrameBg", "Frame Background"},
    {"FrameBgHovered", "Frame Background Hovered"},
    {"FrameBgActive", "Frame Background Active"},
    {"TitleBg", "Title Background"},
    {"TitleBgActive", "Title Background Active"},
    {"TitleBgCollapsed", "Title Background Collapsed"},
    {"MenuBarBg", "Menu Bar Background"},
    {"ScrollbarBg", "Scrollbar Background"},
    {"ScrollbarGrab", "Scrollbar Grab"},
    {"ScrollbarGrabHovered", "Scrollbar Grab Hovered"},
    {"ScrollbarGrabActive", "Scrollbar Grab Active"},
    {"CheckMark", "Check Mark"},
    {"SliderGrab", "Slider Grab"},
    {"SliderGrabActive", "Slider Grab Active"},
    {"Button", "Button"},
    {"ButtonHovered", "Button Hovered"},
    {"ButtonActive", "Button Active"},
    {"Header", "Header"},
    {"HeaderHovered", "Header Hovered"},
    {"HeaderActive", "Header Active"},
    {"Separator", "Separator"},
    {"SeparatorHovered", "Separator Hovered"},
    {"SeparatorActive", "Separator Active"},
    {"ResizeGrip", "Resize Grip"},
    {"ResizeGripHovered", "Resize Grip Hovered"},
    {"ResizeGripActive", "Resize Grip Active"},
    {"Tab", "Tab"},
    {"TabHovered", "Tab Hovered"},
    {"TabActive", "Tab Active"},
    {"TabUnfocused", "Tab Unfocused"},
    {"TabUnfocusedActive", "Tab Unfocused Active"},
    {"DockingPreview", "Docking Preview"},
    {"DockingEmptyBg", "Docking Empty Background"},
    {"PlotLines", "Plot Lines"},
    {"PlotLinesHovered", "Plot Lines Hovered"},
    {"PlotHistogram", "Plot Histogram"},
    {"PlotHistogramHovered", "Plot Histogram Hovered"},
    {"TableHeaderBg", "Table Header Background"},
    {"TableBorderStrong", "Table Border Strong"},
    {"TableBorderLight", "Table Border Light"},
    {"TableRowBg", "Table Row Background"},
    {"TableRowBgAlt", "Table Row Background Alt"},
    {"TextSelectedBg", "Text Selected Background"},
    {"DragDropTarget", "Drag Drop Target"},
    {"NavHighlight", "Nav Highlight"},
    {"NavWindowingHighlight", "Nav Windowing Highlight"},
    {"NavWindowingDimBg", "Nav Windowing Dim Background"},
    {"ModalWindowDimBg", "Modal Window Dim Background"},
};

// Indexed by table index minus AppGuiCol_AppBackground; the order must match the AppGuiCol_ values
// and kProgramColorDefaults.
constexpr const char* kProgramColorNames[kAppGuiProgramColors] = {
    "App Background",
    "Custom Button",
    "Custom Button Hovered",
    "Custom Button Active",
    "Notify Text",
    "Smeter Background",
    "Smeter Text",
    "Smeter Bar High Level",
    "Smeter Bar Low Level",
    "Smeter Bar Background",
    "Value Status On",
    "Value Status Mid",
    "Value Status Off",
    "Cursor/Bandwidth Info",
    "Marker",
    "Tuning Line",
    "Tuning Line Off",
    "Bandwidth",
    "Bandwidth Off",
    "Playback Button Icons",
    "Playback Button Marked",
    "Playback Button Marked Hovered",
    "Playback Button Marked Active",
};

// Program colours of the built-in default style.
const ImVec4 kProgramColorDefaults[kAppGuiProgramColors] = {
    {0.17f, 0.17f, 0.17f, 1.00f},  // App Background
    {0.70f, 0.35f, 0.00f, 1.00f},  // Custom Button
    {0.78f, 0.39f, 0.00f, 1.00f},  // Custom Button Hovered
    {1.00f, 0.50f, 0.00f, 1.00f},  // Custom Button Active
    {0.87f, 0.68f, 0.00f, 1.00f},  // Notify Text
    {1.00f, 0.96f, 0.78f, 1.00f},  // Smeter Background
    {0.11f, 0.11f, 0.11f, 0.94f},  // Smeter Text
    {0.63f, 0.19f, 0.00f, 1.00f},  // Smeter Bar High Level
    {0.27f, 0.51f, 0.13f, 1.00f},  // Smeter Bar Low Level
    {1.00f, 0.96f, 0.78f, 1.00f},  // Smeter Bar Background
    {0.27f, 0.51f, 0.13f, 1.00f},  // Value Status On
    {0.70f, 0.35f, 0.00f, 1.00f},  // Value Status Mid
    {0.63f, 0.19f, 0.00f, 1.00f},  // Value Status Off
    {1.00f, 1.00f, 1.00f, 1.00f},  // Cursor/Bandwidth Info
    {0.98f, 0.98f, 0.00f, 0.80f},  // Marker
    {0.80f, 0.80f, 0.80f, 0.20f},  // Tuning Line
    {0.49f, 0.29f, 0.29f, 0.35f},  // Tuning Line Off
    {0.71f, 0.80f, 0.74f, 0.23f},  // Bandwidth
    {0.80f, 0.80f, 0.80f, 0.31f},  // Bandwidth Off
    {0.98f, 0.98f, 0.10f, 1.00f},  // Playback Button Icons
    {0.70f, 0.35f, 0.00f, 1.00f},  // Playback Button Marked
    {0.78f, 0.39f, 0.00f, 1.00f},  // Playback Button Marked Hovered
    {1.00f, 0.50f, 0.00f, 1.00f},  // Playback Button Marked Active
};

// Table entry -> ImGuiCol_ of this build, matched once by identifier.
struct ColorMap {
    // -1 where this build has no colour with the entry's identifier.
    int toImGui[kAppGuiLibraryColors];
    // -1 for a library colour that no table entry names.
    int toTable[ImGuiCol_COUNT];
    // Compares every table identifier with every ImGuiCol name (55 × ImGuiCol_COUNT string
    // compares) and keeps the first match. This cost is paid once, through Map.
    ColorMap()
    {
        for (int& v : toImGui)
            v = -1;
        for (int& v : toTable)
            v = -1;
        for (int t = 0; t < kAppGuiLibraryColors; ++t) {
            for (int c = 0; c < ImGuiCol_COUNT; ++c) {
                if (std::strcmp(kLibraryColors[t].id, ImGui::GetStyleColorName(c)) == 0) {
                    toImGui[t] = c;
                    toTable[c] = t;
                    break;
                }
            }
        }
    }
};

// The function-local static builds the map on the first lookup and reuses it afterwards.
const ColorMap& Map()
{
    static const ColorMap map;
    return map;
}

// Returned by AppGuiGetColorVec4 for an index outside both ranges, or when no GUI style is
// reachable.
const ImVec4 kBadColor(1.0f, 0.0f, 1.0f, 1.0f);

}  // namespace

// Defined after kProgramColorDefaults in this file, so it is initialised from a filled table.
AppGuiStyleExt appGuiStyleExt = AppGuiStyleExtDefaults();
// Null until AppGuiBindLiveStyles runs with a GUI context.
ImGuiStyle* pLiveImGuiStyle = nullptr;
// Starts bound, so program colours can be read before any binding.
AppGuiStyleExt* pLiveImGuiStyleExt = &appGuiStyleExt;
ImPlotStyle* pLivePlotStyle = nullptr;

// Entries past the program colours (the spare slots) are zeroed.
AppGuiStyleExt AppGuiStyleExtDefaults()
{
    AppGuiStyleExt ext{};
    ext.lib = ImGuiStyleExt{};
    for (int i = 0; i < kAppGuiExtColors; ++i)
        ext.Colors[i] = i < kAppGuiProgramColors ? kProgramColorDefaults[i] : ImVec4(0, 0, 0, 0);
    return ext;
}

// Must run after the GUI and plot contexts exist; a missing context leaves its pointer null. It
// also points the compatibility layer's docking colours at this record's lib part.
void AppGuiBindLiveStyles()
{
    pLiveImGuiStyle = ImGui::GetCurrentContext() != nullptr ? &ImGui::GetStyle() : nullptr;
    pLivePlotStyle = ImPlot::GetCurrentContext() != nullptr ? &ImPlot::GetStyle() : nullptr;
    pLiveImGuiStyleExt = &appGuiStyleExt;
    ImGuiCompat::gStyleExt = &appGuiStyleExt.lib;
}

// Example: AppGuiCol_AppBackground gives "App Background". Spare slots and out-of-range indexes
// give "Unknown".
const char* AppGuiGetStyleColorName(int tableIndex)
{
    if (tableIndex >= 0 && tableIndex < kAppGuiLibraryColors)
        return kLibraryColors[tableIndex].name;
    if (tableIndex >= AppGuiCol_AppBackground && tableIndex < AppGuiCol_SpareFirst)
        return kProgramColorNames[tableIndex - AppGuiCol_AppBackground];
    return "Unknown";
}

const char* AppGuiLibraryColorId(int tableIndex)
{
    if (tableIndex >= 0 && tableIndex < kAppGuiLibraryColors)
        return kLibraryColors[tableIndex].id;
    return nullptr;
}

// -1 out of range, or when this build has no colour with that identifier.
int AppGuiTableToImGuiCol(int tableIndex)
{
    if (tableIndex < 0 || tableIndex >= kAppGuiLibraryColors)
        return -1;
    return Map().toImGui[tableIndex];
}

int AppGuiImGuiColToTable(int imguiCol)
{
    if (imguiCol < 0 || imguiCol >= ImGuiCol_COUNT)
        return -1;
    return Map().toTable[imguiCol];
}

// The docking entries are checked before the library range, so they always go to ext.lib, even
// when this build matched them to an ImGuiCol. A library colour this build lacks gives nullptr,
// which SetTableColors skips. The program range runs up to AppGuiCol_COUNT, so spare slots are
// writable too.
ImVec4* AppGuiStyleColorSlot(ImGuiStyle& gui, AppGuiStyleExt& ext, int tableIndex)
{
    if (tableIndex == kAppGuiTableDockingPreview)
        return &ext.lib.DockingPreview;
    if (tableIndex == kAppGuiTableDockingEmptyBg)
        return &ext.lib.DockingEmptyBg;
    if (tableIndex >= 0 && tableIndex < kAppGuiLibraryColors) {
        const int c = AppGuiTableToImGuiCol(tableIndex);
        return c >= 0 ? &gui.Colors[c] : nullptr;
    }
    if (tableIndex >= AppGuiCol_AppBackground && tableIndex < AppGuiCol_COUNT)
        return &ext.Colors[tableIndex - AppGuiCol_AppBackground];
    return nullptr;
}

// Casts away const only to reuse the lookup; the caller gets a const pointer.
const ImVec4* AppGuiStyleColorSlot(const ImGuiStyle& gui, const AppGuiStyleExt& ext, int tableIndex)
{
    return AppGuiStyleColorSlot(const_cast<ImGuiStyle&>(gui), const_cast<AppGuiStyleExt&>(ext), tableIndex);
}

// Below the program range, col is an ImGuiCol value used directly, not a table index. The program
// range is tested first, so it wins if the two overlap.
ImVec4 AppGuiGetColorVec4(int col)
{
    if (col >= AppGuiCol_AppBackground && col < AppGuiCol_COUNT)
        return pLiveImGuiStyleExt->Colors[col - AppGuiCol_AppBackground];
    if (col >= 0 && col < ImGuiCol_COUNT) {
        if (pLiveImGuiStyle != nullptr)
            return pLiveImGuiStyle->Colors[col];
        if (ImGui::GetCurrentContext() != nullptr)
            return ImGui::GetStyle().Colors[col];
    }
    return kBadColor;
}

// Only the alpha is scaled: alpha 0.8 with alpha_mul 0.5 gives 0.4. ImGui::GetColorU32 then also
// applies the global style alpha.
ImU32 AppGuiGetColorU32(int col, float alpha_mul)
{
    ImVec4 c = AppGuiGetColorVec4(col);
    c.w *= alpha_mul;
    return ImGui::GetColorU32(c);
}

// The caller owns the matching ImGui::PopStyleColor.
void AppGuiPushStyleColor(ImGuiCol target, int col)
{
    ImGui::PushStyleColor(target, AppGuiGetColorVec4(col));
}

void AppGuiNotifyText(const char* text)
{
    // The pop right after the text keeps the notify colour from reaching later items.
    AppGuiPushStyleColor(ImGuiCol_Text, AppGuiCol_NotifyText);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}
