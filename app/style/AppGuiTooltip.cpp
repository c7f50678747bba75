#include "app/style/AppGuiTooltip.h"

#include <cstdarg>

#include "app/settings/AppSettings.h"

namespace {
// Width of a help marker's text before it wraps, in font heights.
constexpr float kHelpWrapFonts = 35.0f;
}  // namespace

void AppGuiTooltip(const char* text, ImGuiHoveredFlags flags)
{
    if (appGuiSettings.bShowTooltips && ImGui::IsItemHovered(flags))
        ImGui::SetTooltip("%s", text);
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
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kHelpWrapFonts);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}
