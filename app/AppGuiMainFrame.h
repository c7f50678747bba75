// The program's part of every GUI frame.
#pragma once

#include <imgui.h>

inline constexpr float kAppSettingsColumnWidth = 200.0f;

// Draws the "General Settings" column on the left edge of the main viewport
// (200 pixels wide, the work area's height) with its panels, then lets the
// application objects draw their windows. Called between NewFrame and
// Render with the main viewport and its work-area size.
void AppGuiMainFrame(const ImGuiViewport* viewport, const ImVec2& workSize);
