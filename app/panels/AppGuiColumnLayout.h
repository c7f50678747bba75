// The "General Settings" column's items laid out to the room the column
// has: its width less the padding, and less the scroll bar whenever the
// panels are taller than the main window (the column is 200 pixels wide;
// with a scroll bar 170 are left for its lines). A label that does not fit
// on one line wraps at its blanks, a header tightens the space around its
// arrow, a row of buttons shares the room, and a radio button that would
// end past the right edge starts the next line.
#pragma once

#include <imgui.h>

// Rules, without the GUI library.

// The frame padding a framed header takes so that its arrow (font size) and
// its label fit `room`: the style's padding where there is room for it,
// less where there is not, never below 0.
float AppGuiHeaderPadding(float room, float fontSize, float labelWidth, float stylePadding);

// The width of each of `count` buttons on one line of `room` with `spacing`
// between them: `wanted` while they fit, else an equal share of the room.
float AppGuiButtonWidthInRow(float room, float spacing, int count, float wanted);

// Whether an item `width` wide fits after an item ending at `lineEnd` and
// `spacing`, on a line whose room ends at `right`.
bool AppGuiFitsOnLine(float lineEnd, float spacing, float width, float right);

// Drawing.

// ImGui::CollapsingHeader with its padding from AppGuiHeaderPadding.
bool AppGuiColumnHeader(const char* label);

// A framed header like AppGuiColumnHeader's that cannot be collapsed: a
// leaf, which a click leaves as it is, with a bullet where the arrow would
// be when `bullet` is set (a section held open while it is busy), else a
// blank.
void AppGuiFixedHeader(const char* label, bool bullet);

// ImGui::SeparatorText with its side padding narrowed (AppGuiHeaderPadding
// without an arrow) so that the label and its padding fit the room.
void AppGuiColumnSeparatorText(const char* label);

// ImGui::Checkbox whose label wraps at its blanks within the room left on
// the line; the box and the whole label take the click.
bool AppGuiColumnCheckbox(const char* label, bool* value);

// ImGui::SameLine when an item `width` wide still fits on the line after the
// last item, else nothing (the next item starts a new line).
void AppGuiColumnSameLine(float width);

// The width of a radio button with this label.
float AppGuiRadioButtonWidth(const char* label);
