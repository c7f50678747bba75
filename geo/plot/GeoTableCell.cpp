/*
 * Right-aligns a cell's text by moving the cursor across the spare width; text wider than the cell
 * starts at the left.
 */
#include "geo/plot/GeoTableCell.h"

#include "ui/ImGuiCompat.h"

void GeoTextRightAligned(const char* text, float inset)
{
    const float w = ImGui::CalcTextSize(text).x;
    const float avail = ImGui::GetContentRegionAvail().x - inset;
    if (avail > w)
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
    ImGui::TextUnformatted(text);
}
