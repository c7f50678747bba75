/*
 * Lays out the settings column's items to the width the column actually has. Three plain functions
 * hold the arithmetic: header padding, a shared button width and a fits-on-line test. The drawing
 * functions feed them the live room, font size and text widths from ImGui. The header and
 * separator functions change the style's padding for one item only and restore it right after that
 * item, so nothing drawn later sees the narrowed padding.
 */
#include "app/panels/AppGuiColumnLayout.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/ImGuiCompat.h"

float AppGuiHeaderPadding(float room, float fontSize, float labelWidth, float stylePadding)
{
    // A framed header needs its arrow, the label and the padding on both
    // sides of the label.
    const float spare = room - fontSize - labelWidth;
    // The padding is half the spare room, floored, capped at the style's padding and never below
    // 0. Example: room 170, font 13, label 140, padding 4 gives spare 17, half 8, result 4; a
    // label of 155 gives spare 2 and padding 1; a wider label makes spare negative and the result
    // 0.
    return std::max(0.0f, std::min(stylePadding, std::floor(spare / 2.0f)));
}

float AppGuiButtonWidthInRow(float room, float spacing, int count, float wanted)
{
    // With no buttons the wanted width comes back unchanged, which also keeps the division below
    // from dividing by zero.
    if (count <= 0)
        return wanted;
    // Example: room 170, spacing 8, 3 buttons, wanted 60: (170 − 16) / 3 = 51.3, floored to 51, so
    // each button is 51 wide; the result never drops below 1.
    const float share = std::floor((room - spacing * static_cast<float>(count - 1)) / static_cast<float>(count));
    return std::max(1.0f, std::min(wanted, share));
}

bool AppGuiFitsOnLine(float lineEnd, float spacing, float width, float right)
{
    return lineEnd + spacing + width <= right;
}

namespace {

// The frame padding of a column header with this label, pushed; popped by
// the caller.
void PushHeaderPadding(const char* label)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The true argument measures only the shown text, without anything after "##".
    const float text = ImGui::CalcTextSize(label, nullptr, true).x;
    const float padding =
        AppGuiHeaderPadding(ImGui::GetContentRegionAvail().x, ImGui::GetFontSize(), text, style.FramePadding.x);
    // Only the horizontal padding changes, so the header keeps its height.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, style.FramePadding.y));
}

}  // namespace

bool AppGuiColumnHeader(const char* label)
{
    PushHeaderPadding(label);
    const bool open = ImGui::CollapsingHeader(label);
    ImGui::PopStyleVar();
    return open;
}

void AppGuiFixedHeader(const char* label, bool bullet)
{
    PushHeaderPadding(label);
    // The CollapsingHeader flags include NoTreePushOnOpen, so no TreePop follows and the return
    // value is not needed.
    ImGui::TreeNodeEx(label, ImGuiTreeNodeFlags_CollapsingHeader | ImGuiTreeNodeFlags_Leaf |
                                 (bullet ? ImGuiTreeNodeFlags_Bullet : ImGuiTreeNodeFlags_None));
    ImGui::PopStyleVar();
}

void AppGuiColumnSeparatorText(const char* label)
{
    ImGuiStyleExt& ext = ImGui::GetStyleExt();
    const ImVec2 kept = ext.SeparatorTextPadding;
    // Font size 0 is passed because a separator has no arrow.
    ext.SeparatorTextPadding.x = AppGuiHeaderPadding(ImGui::GetContentRegionAvail().x, 0.0f,
                                                     ImGui::CalcTextSize(label, nullptr, true).x, kept.x);
    ImGui::SeparatorText(label);
    ext.SeparatorTextPadding = kept;
}

bool AppGuiColumnCheckbox(const char* label, bool* value)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight();
    const float room = ImGui::GetContentRegionAvail().x;
    const char* end = ImGui::FindRenderedTextEnd(label);
    const float wrap = room - box - style.ItemInnerSpacing.x;
    // The plain check box is kept when the label fits, or when no positive width is left to wrap
    // into.
    if (ImGui::CalcTextSize(label, end).x <= wrap || wrap <= 0.0f)
        return ImGui::Checkbox(label, value);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return false;
    // The item is built the way ImGui builds its own widgets: ItemSize takes the space and ItemAdd
    // registers it. The function returns false when the window skips items or the item is clipped.
    const ImGuiID id = window->GetID(label);
    const ImVec2 text = ImGui::CalcTextSize(label, end, false, wrap);
    const ImVec2 pos = window->DC.CursorPos;
    const float height = std::max(box, text.y + 2.0f * style.FramePadding.y);
    // The bounding box spans the box, the inner spacing and the wrapped text, so a click on the
    // label also toggles.
    const ImRect bb(pos, ImVec2(pos.x + box + style.ItemInnerSpacing.x + text.x, pos.y + height));
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id))
        return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if (pressed) {
        *value = !*value;
        // This marks the item edited, so IsItemEdited and the rest of ImGui see the change as they
        // would for ImGui::Checkbox.
        ImGui::MarkItemEdited(id);
    }
    const ImRect check(pos, ImVec2(pos.x + box, pos.y + box));
    ImGui::RenderNavHighlight(bb, id);
    const ImGuiCol frame = held && hovered ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg;
    ImGui::RenderFrame(check.Min, check.Max, ImGui::GetColorU32(frame), true, style.FrameRounding);
    if (*value) {
        // The check mark is inset by a sixth of the box, at least 1: a box of 20 gives an inset of
        // 3 and a mark 14 wide.
        const float pad = std::max(1.0f, std::floor(box / 6.0f));
        ImGui::RenderCheckMark(window->DrawList, ImVec2(check.Min.x + pad, check.Min.y + pad),
                               ImGui::GetColorU32(ImGuiCol_CheckMark), box - 2.0f * pad);
    }
    // The label starts after the box and the inner spacing, lowered by the frame padding so its
    // first line sits level with the box.
    ImGui::RenderTextWrapped(ImVec2(check.Max.x + style.ItemInnerSpacing.x, pos.y + style.FramePadding.y), label, end,
                             wrap);
    return pressed;
}

void AppGuiColumnSameLine(float width)
{
    const float lineEnd = ImGui::GetItemRectMax().x;
    // The cursor stands at the start of the next line: the room's right end
    // lies the available width further on.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // When the item does not fit, no SameLine is called, so the next item starts a new line.
    if (AppGuiFitsOnLine(lineEnd, ImGui::GetStyle().ItemSpacing.x, width, right))
        ImGui::SameLine();
}

float AppGuiRadioButtonWidth(const char* label)
{
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
}
