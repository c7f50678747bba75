// The two style blocks of a style file and their mapping to the live records.
//
// GUI block, 1888 bytes: the GUI library's style record as its 1.89.7
// docking series lays it out (little-endian, natural alignment):
//
//   0 Alpha                      108 IndentSpacing
//   4 DisabledAlpha              112 ColumnsMinSpacing
//   8 WindowPadding (2 floats)   116 ScrollbarSize
//  16 WindowRounding             120 ScrollbarRounding
//  20 WindowBorderSize           124 GrabMinSize
//  24 WindowMinSize              128 GrabRounding
//  32 WindowTitleAlign           132 LogSliderDeadzone
//  40 WindowMenuButtonPosition   136 TabRounding
//  44 ChildRounding              140 TabBorderSize
//  48 ChildBorderSize            144 TabMinWidthForCloseButton
//  52 PopupRounding              148 ColorButtonPosition (int32)
//  56 PopupBorderSize            152 ButtonTextAlign
//     (int32: -1 none, 0 left,   160 SelectableTextAlign
//      1 right)                  168 SeparatorTextBorderSize
//  60 FramePadding               172 SeparatorTextAlign
//  68 FrameRounding              180 SeparatorTextPadding
//  72 FrameBorderSize            188 DisplayWindowPadding
//  76 ItemSpacing                196 DisplaySafeAreaPadding
//  84 ItemInnerSpacing           204 MouseCursorScale
//  92 CellPadding                208 AntiAliasedLines, 209 ..UseTex,
// 100 TouchExtraPadding              210 AntiAliasedFill (bytes), 211 pad
//                                212 CurveTessellationTol
//                                216 CircleTessellationMaxError
//                                220 Colors[103] (4 floats each)
//                               1868 HoverStationaryDelay, 1872 HoverDelayShort,
//                               1876 HoverDelayNormal, 1880 HoverFlagsForTooltipMouse,
//                               1884 HoverFlagsForTooltipNav (int32)
//
// Plot block, 516 bytes: the plot library's style record (0.14 series), the
// same layout as ImPlotStyle.
//
// Encoding writes every field explicitly (padding bytes 0). Decoding checks
// every value that anything reads and takes a block only when all of them
// are valid; a rejected block leaves the records untouched. The 25 spare
// colours are carried as they are. Radius-like values that the GUI library
// cannot draw are rounded on decoding (AppGuiStyleSnapRadii).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/style/AppGuiStyle.h"

inline constexpr std::size_t kAppGuiStyleBlockSize = 1888;
inline constexpr std::size_t kAppPlotStyleBlockSize = 516;
inline constexpr std::size_t kAppGuiStyleColorsOffset = 220;

using AppGuiStyleBlock = uint8_t[kAppGuiStyleBlockSize];
using AppPlotStyleBlock = uint8_t[kAppPlotStyleBlockSize];

void AppGuiStyleEncode(const ImGuiStyle& gui, const AppGuiStyleExt& ext, AppGuiStyleBlock& out);
// Gives the reason a style block or file was refused to a caller that asked
// for it (`error` not null).
void AppGuiStyleSetError(std::string* error, const std::string& text);
// True, and both records replaced, when every value of the block is valid.
// error (optional) names the first bad field.
bool AppGuiStyleDecode(const AppGuiStyleBlock& in, ImGuiStyle* gui, AppGuiStyleExt* ext,
                       std::string* error = nullptr);

// The radius-like values, rounded so that the GUI library can draw them:
// the seven roundings of the GUI style below half a pixel become 0; the plot
// marker size below half a pixel becomes 0, from half a pixel up to one
// pixel it becomes 1.
void AppGuiStyleSnapRadii(ImGuiStyle* gui);
void AppPlotStyleSnapRadii(ImPlotStyle* plot);

void AppPlotStyleEncode(const ImPlotStyle& plot, AppPlotStyleBlock& out);
bool AppPlotStyleDecode(const AppPlotStyleBlock& in, ImPlotStyle* plot, std::string* error = nullptr);

// Where the GUI block's fields lie, for tests of the layout: number of
// fields, and per field its offset and size in the block.
struct AppGuiStyleFieldInfo {
    const char* name;
    uint32_t offset;
    uint32_t size;
};
int AppGuiStyleFieldCount();
AppGuiStyleFieldInfo AppGuiStyleField(int i);
int AppPlotStyleFieldCount();
AppGuiStyleFieldInfo AppPlotStyleField(int i);
