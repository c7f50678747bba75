/*
 * Draws the S-meter as one library item and turns its mouse input into squelch changes. DrawSMeter
 * lays out the bar from the widget's box and stores barLeft, barRight and shift in SMeterState,
 * the state that SMeterLevelAt, SMeterGesture and the squelch marker all read. The bar always
 * spans 127 dB. SMeterSegmentAt and SMeterFill fill it one scale segment at a time. Each frame,
 * SMeterGesture runs after the bar is laid out and before the marker is drawn, so a click shows
 * its marker in that same frame.
 */
#include "channel/subchannel/SMeter.h"

#include <algorithm>
#include <cstdio>

#include <imgui_internal.h>

#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"

// Segments run between neighbouring entries in dBm. The widths add up to -127 … 0, which is 127
// dB, the span the bar's pixel scale assumes.
const SMeterScaleEntry SMeterScale[kSMeterScaleSize] = {
    {0, -127, 1},  {1, -121, 1},  {2, -115, 1},  {3, -109, 1}, {4, -103, 1}, {5, -97, 1},
    {6, -91, 1},   {7, -85, 1},   {8, -79, 1},   {9, -73, 1},  {10, -63, 0}, {20, -53, 1},
    {30, -43, 0},  {40, -33, 1},  {50, -23, 0},  {60, -13, 1}, {70, -3, 0},  {73, 0, 0},
};

// This is the inverse of the marker's x in DrawSMeter. barRight maps to shift and barLeft to
// shift-127. For example, with a bar from 100 to 354 and shift 0, x=227 gives -63.5.
float SMeterLevelAt(const SMeterState& s, float x)
{
    return s.shift - (s.barRight - x) * 127.0f / (s.barRight - s.barLeft);
}

void SMeterGesture(SMeterState& s, const SMeterInput& in)
{
    switch (s.mode) {
    case 0:
        // If both buttons are down in one frame, the right-button check below overrides this and
        // mode ends up 2.
        if (in.leftHeld) {
            s.pressPos = in.leftClickPos;
            s.mode = 1;
        }
        if (in.rightHeld)
            s.mode = 2;
        break;
    case 1:
        // Input counts as not held once the pointer leaves the meter, so dragging off the meter
        // also ends the gesture. A gesture that moved is dropped.
        if (!in.leftHeld) {
            // Only a click that did not move places the squelch.
            if (in.pointerX == s.pressPos.x) {
                s.squelchLevel = SMeterLevelAt(s, s.pressPos.x);
                s.squelchOn = true;
            }
            s.mode = 0;
        }
        break;
    case 2:
        // A right click anywhere on the meter switches the squelch off when the button is let go.
        if (!in.rightHeld) {
            s.squelchOn = false;
            s.mode = 0;
        }
        break;
    default:
        s.mode = 0;
    }
}

// seg.x0 adds up the pixel widths of the segments before i. For i=1 with shift 0 and px=2 this
// gives start -121, end -115 and x0 12. If i is past the last segment, start and end stay 0.
SMeterSegment SMeterSegmentAt(int i, float shift, float px)
{
    SMeterSegment seg{0, 0, 0.0f};
    for (int k = 0; k <= i && k + 1 < kSMeterScaleSize; ++k) {
        const int32_t s = static_cast<int32_t>(SMeterScale[k].dBm + shift);
        const int32_t e = static_cast<int32_t>(SMeterScale[k + 1].dBm + shift);
        if (k == i) {
            seg.start = s;
            seg.end = e;
            break;
        }
        seg.x0 += static_cast<float>(e - s) * px;
    }
    return seg;
}

float SMeterFill(const SMeterSegment& seg, float level, float px)
{
    // The negated test also returns 0 for a NaN level.
    if (!(level > static_cast<float>(seg.start)))
        return 0.0f;
    // For example, segment -127 … -121 with level -124 and px 2 gives 6 pixels. A level above end
    // fills the whole segment.
    return (std::min(level, static_cast<float>(seg.end)) - static_cast<float>(seg.start)) * px;
}

namespace {

float GuiTextWidth(const char* text) { return ImGui::CalcTextSize(text).x; }

}  // namespace

void DrawSMeter(SMeterState& state, const char* /*label*/, ImVec2 size, float level, int32_t ddcIndex)
{
    state.labels.clear();
    // A meter narrower than 90 pixels draws nothing and keeps the labels empty.
    if (size.x < 90.0f)
        return;
    // Down-converters 2 and 3 read 20 dB lower, so their scale runs -147 … -20.
    state.shift = (ddcIndex == 2 || ddcIndex == 3) ? -20.0f : 0.0f;
    state.colBackground = AppGuiGetColorU32(AppGuiCol_SmeterBackground);
    state.colBarBackground = AppGuiGetColorU32(AppGuiCol_SmeterBarBackground);
    state.colText = AppGuiGetColorU32(AppGuiCol_SmeterText);
    const ImU32 colLow = AppGuiGetColorU32(AppGuiCol_SmeterBarLowLevel);
    const ImU32 colHigh = AppGuiGetColorU32(AppGuiCol_SmeterBarHighLevel);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 itemSize = ImGui::CalcItemSize(size, ImGui::CalcItemWidth(),
                                                ImGui::GetFontSize() + style.FramePadding.y * 2.0f);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + itemSize.x, pos.y + itemSize.y));
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0))
        return;
    ImDrawList* dl = window->DrawList;
    const float itemW = bb.GetWidth();
    dl->AddRectFilled(bb.Min, bb.Max, state.colBackground, style.FrameRounding);

    // The bar's side margins are at least 10 pixels. It lies between half and three quarters of
    // the item's height.
    const float mx = std::max(10.0f, itemW / 30.0f);
    const float my = bb.GetHeight() * 0.25f;
    state.barLeft = bb.Min.x + mx;
    state.barRight = bb.Max.x - mx;
    const float barTop = bb.Min.y + 2.0f * my;
    const float barBottom = bb.Max.y - my;
    ImGui::RenderFrame(ImVec2(state.barLeft, barTop), ImVec2(state.barRight, barBottom), state.colBarBackground,
                       true, style.FrameRounding);

    const float px = (state.barRight - state.barLeft) / 127.0f;
    // This is the x offset of the highIndex entry, which does not depend on shift. The 0.5 leaves
    // room for rounding in the summed x0, so the segment that starts there still gets the high
    // colour.
    const float threshold = static_cast<float>(SMeterScale[state.highIndex].dBm + 127) * px - 0.5f;
    const float textH = ImGui::GetTextLineHeight();
    const bool wide = itemW >= kSMeterWideWidth;
    for (int i = 0; i + 1 < kSMeterScaleSize; ++i) {
        const SMeterSegment seg = SMeterSegmentAt(i, state.shift, px);
        const float fill = SMeterFill(seg, level, px);
        if (fill > 0.0f)
            dl->AddRectFilled(ImVec2(state.barLeft + seg.x0, barTop), ImVec2(state.barLeft + seg.x0 + fill, barBottom),
                              seg.x0 >= threshold ? colHigh : colLow);
        // Narrow meters mark only every third segment start.
        if (wide || i % 3 == 0) {
            const float x = state.barLeft + seg.x0;
            dl->AddLine(ImVec2(x, barBottom), ImVec2(x, barBottom + 4.0f), state.colText, 0.2f);
        }
    }
    for (int k = 0; k <= 12; ++k) {
        if (!SMeterDbmTickDrawn(k, wide))
            continue;
        const float x = SMeterDbmTickX(state.barLeft, px, k);
        dl->AddLine(ImVec2(x, barTop), ImVec2(x, barTop - 4.0f), state.colText, 0.2f);
    }
    // The labels one blank apart, inside the meter's box by the frame
    // padding.
    SMeterScaleLabels(state.barLeft, state.barRight, state.shift, bb.Min.x + style.FramePadding.x,
                      bb.Max.x - style.FramePadding.x, itemW, GuiTextWidth(" "), GuiTextWidth, state.labels);
    for (const SMeterLabel& label : state.labels) {
        const float y = label.dbmScale ? barTop - (style.ItemSpacing.y + textH) : barBottom + style.ItemSpacing.y;
        dl->AddText(ImVec2(label.left, y), state.colText, label.text);
    }
    // These bevel lines are drawn only while bit 0 of the display flags is clear.
    if ((appGuiSettings.nDisplayFlags & 1u) == 0) {
        const ImU32 light = 0xFFA8A8A8u, dark = 0xFF626262u;
        dl->AddLine(ImVec2(bb.Min.x + 2, bb.Min.y + 2), ImVec2(bb.Max.x, bb.Min.y + 2), light, 0.005f);
        dl->AddLine(ImVec2(bb.Min.x + 2, bb.Min.y + 2), ImVec2(bb.Min.x + 2, bb.Max.y), light, 0.005f);
        dl->AddLine(ImVec2(bb.Min.x + 3, bb.Max.y), ImVec2(bb.Min.x + 3, bb.Min.y + 2), dark, 0.005f);
        dl->AddLine(ImVec2(bb.Min.x + 2, bb.Min.y + 2), bb.Min, light, 0.005f);
    }
    char value[16];
    FormatFloatWithLocalSetting(value, sizeof value, level, 1, true);
    // The widest value: the lowest level of a down-converter's scale.
    char widest[16];
    // Layout uses the widest possible value instead of the current one, so the unit stays put as
    // the level changes.
    FormatFloatWithLocalSetting(widest, sizeof widest, -147.0f, 1, true);
    const SMeterReadout readout =
        SMeterReadoutLayout(state.barLeft, bb.Max.x - style.FramePadding.x, GuiTextWidth("Level: "),
                            GuiTextWidth(widest), GuiTextWidth("dBm"), GuiTextWidth(" "));
    char text[32];
    std::snprintf(text, sizeof text, "%s%s", readout.withLabel ? "Level: " : "", value);
    const float ty = bb.Min.y + 1.0f + 0.2f * textH;
    dl->AddText(ImVec2(state.barLeft, ty), state.colText, text);
    dl->AddText(ImVec2(readout.unitLeft, ty), state.colText, "dBm");

    const bool hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
    SMeterInput in;
    in.leftHeld = hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.rightHeld = hovered && ImGui::IsMouseDown(ImGuiMouseButton_Right);
    in.leftClickPos = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
    in.pointerX = ImGui::GetIO().MousePos.x;
    SMeterGesture(state, in);

    // The x is SMeterLevelAt solved for x. d is negative because barTop lies above barBottom, so
    // the triangle reaches up and to the left from the squelch x.
    if (state.squelchOn) {
        const float x = state.barRight + (state.squelchLevel - state.shift) * (state.barRight - state.barLeft) / 127.0f;
        const float y0 = static_cast<float>(static_cast<int>(barBottom - 1.0f));
        const float d = static_cast<float>(static_cast<int>(barTop - barBottom + 3.0f));
        dl->AddTriangle(ImVec2(x, y0), ImVec2(x + d, y0), ImVec2(x, y0 + d), state.colText, 1.0f);
    }
}
