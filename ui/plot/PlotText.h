// Text drawing the GUI library does not offer: text turned by 90 degrees
// (read from bottom to top) for Y axis labels.
#pragma once

#include <imgui.h>

// Size of the turned text: (line height, text width).
ImVec2 PlotCalcTextSizeVertical(const char* text, const char* text_end = nullptr);
// Draws the turned text with its bottom-left corner (start of the text) at
// `pos`: the text runs upward from there.
void PlotAddTextVertical(ImDrawList* draw_list, ImVec2 pos, ImU32 col, const char* text,
                         const char* text_end = nullptr);
