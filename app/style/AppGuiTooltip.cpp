/*
 * Shows tooltips for the item just drawn. Three helpers show one with ImGui::SetTooltip when the
 * item is hovered; all but the read-out helper also need the global show-tooltips setting. The
 * help marker draws "(?)" with a wrapped tooltip and ignores the setting.
 */
#include "app/style/AppGuiTooltip.h"

#include <cstdarg>

#include "app/settings/AppSettings.h"

namespace {
// Width of a help marker's text before it wraps, in font heights.
constexpr float kHelpWrapFonts = 35.0f;
}  // namespace

void AppGuiTooltipIf(bool hovered, const char* text)
{
    // The text goes through "%s", so a percent sign in it is shown as written and is not read as a
    // format.
    if (hovered && appGuiSettings.bShowTooltips)
        ImGui::SetTooltip("%s", text);
}

void AppGuiReadoutTooltip(const char* text, ImGuiHoveredFlags flags)
{
    if (ImGui::IsItemHovered(flags))
        ImGui::SetTooltip("%s", text);
}

void AppGuiTooltip(const char* text, ImGuiHoveredFlags flags)
{
    AppGuiTooltipIf(appGuiSettings.bShowTooltips && ImGui::IsItemHovered(flags), text);
}

void AppGuiTooltipF(const char* fmt, ...)
{
    if (!appGuiSettings.bShowTooltips || !ImGui::IsItemHovered())
        return;
    va_list ap;
    va_start(ap, fmt);
    ImGui::SetTooltipV(fmt, ap);
    va_end(ap);
}

void AppGuiHelpMarker(const char* text)
{
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        // The wrap width grows with the font: with a 16-pixel font the text wraps at 560 pixels.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kHelpWrapFonts);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}
