// Tooltips of the program's windows: the tooltip of the item just drawn,
// shown only while the user's "Show Tooltips" setting is on (the Settings
// window's own help texts ignore the setting and use SetItemTooltip); the
// tooltip of a read-out, which completes what the read-out shows and so
// shows whatever the setting says; and the "(?)" help marker, whose text
// shows whatever the setting says too.
#pragma once

#include "ui/ImGuiCompat.h"

// Shows `text` as the tooltip of the item just drawn when the item is
// hovered (IsItemHovered with `flags`) and tooltips are on.
void AppGuiTooltip(const char* text, ImGuiHoveredFlags flags = 0);

// The same with a printf format.
void AppGuiTooltipF(const char* fmt, ...) IM_FMTARGS(1);

// Shows `text` as a tooltip when `hovered` and tooltips are on: for a widget
// that tells by itself whether the pointer is on it (one drawn in parts,
// where the last item is not the whole widget).
void AppGuiTooltipIf(bool hovered, const char* text);

// Shows `text` as the tooltip of the item just drawn when the item is
// hovered (IsItemHovered with `flags`), whatever the "Show Tooltips" setting
// says: for a read-out whose tooltip tells what the read-out itself leaves
// out (a whole path, the format of a date, the unit of a duration).
void AppGuiReadoutTooltip(const char* text, ImGuiHoveredFlags flags = 0);

// "(?)" in the disabled text colour with `text` as its tooltip.
void AppGuiHelpMarker(const char* text);
