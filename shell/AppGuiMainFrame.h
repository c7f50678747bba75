// The program's part of every GUI frame.
#pragma once

#include <imgui.h>

#include "app/core/AppGuiPlacement.h"

// The start-up message box has not yet been acknowledged (or found empty).
extern bool bStartupPopupPending;
// Open flag of the later geo-error message box.
extern bool bGeoPopupOpen;
// Open flag of the message box after a stream that failed.
extern bool bStreamPopupOpen;

// Draws the "General Settings" column on the left edge of the main viewport
// (200 pixels wide, the work area's height) with its panels (Source
// Selection, ADC Channels Selection, Miscellaneous, Debug with
// "--kx4-debug-features", Testing Features with "--kx4-testing-features"),
// lets the per-frame manager draw the application objects' windows, then
// shows the warning message boxes: the start-up problems until
// acknowledged, later a stream that failed and the geo download problems
// (when warnings are on).
// Called between NewFrame and Render with the main viewport and its
// work-area size.
void AppGuiMainFrame(const ImGuiViewport* viewport, const ImVec2& workSize);

// The warning message boxes of the main frame (its last step).
void AppGuiWarningPopups();
