/*
 * Draws text turned a quarter turn counter-clockwise by laying out each glyph's textured quad with
 * its axes swapped. A glyph's offset along the line becomes distance up the screen, and its offset
 * below the line becomes distance to the right. The pen moves up by each glyph's advance. The size
 * query is the unturned size with width and height swapped.
 */
#include "PlotText.h"

#include <imgui_internal.h>

#include <cstring>

ImVec2 PlotCalcTextSizeVertical(const char* text, const char* text_end) {
    const ImVec2 s = ImGui::CalcTextSize(text, text_end);
    return ImVec2(s.y, s.x);
}

void PlotAddTextVertical(ImDrawList* draw_list, ImVec2 pos, ImU32 col, const char* text, const char* text_end) {
    if (draw_list == nullptr || text == nullptr) return;
    if (text_end == nullptr) text_end = text + std::strlen(text);
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    // The pen start is rounded so glyph quads land on whole pixels like normal ImGui text.
    pos.x = IM_ROUND(pos.x);
    pos.y = IM_ROUND(pos.y);
    const char* s = text;
    while (s < text_end) {
        unsigned int c = (unsigned int)*s;
        // ASCII bytes step by one. Other bytes are decoded as UTF-8, and a decoded 0 stops
        // drawing.
        if (c < 0x80) {
            s += 1;
        } else {
            s += ImTextCharFromUtf8(&c, s, text_end);
            if (c == 0) break;
        }
        const ImFontGlyph* glyph = font->FindGlyph((ImWchar)c);
        // Glyphs missing from the font are skipped without moving the pen.
        if (glyph == nullptr) continue;
        if (glyph->Visible) {
            // Glyph box in unturned coordinates (x along the text, y down),
            // turned so that x runs up the screen and y runs right.
            const float x0 = glyph->X0 * scale, x1 = glyph->X1 * scale;
            const float y0 = glyph->Y0 * scale, y1 = glyph->Y1 * scale;
            const ImVec2 a(pos.x + y0, pos.y - x0);  // top-left of glyph
            const ImVec2 b(pos.x + y0, pos.y - x1);  // top-right
            const ImVec2 c2(pos.x + y1, pos.y - x1); // bottom-right
            const ImVec2 d(pos.x + y1, pos.y - x0);  // bottom-left
            draw_list->PrimReserve(6, 4);
            draw_list->PrimQuadUV(a, b, c2, d, ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V0),
                                  ImVec2(glyph->U1, glyph->V1), ImVec2(glyph->U0, glyph->V1), col);
        }
        pos.y -= glyph->AdvanceX * scale;
    }
}
