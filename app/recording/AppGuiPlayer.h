// The "Player" window: the transport strip of an opened recording along the
// bottom of the main window (file line, seek bar with markers A and B,
// BACKWARD, PLAY/PAUSE, STOP, FORWARD, LOOP, SAVE, MARKER A, MARKER B).
// Drawing only; the transport logic is PlayerModel (AppPlayerModel.h).
#pragma once

#include <imgui.h>

#include "source/DataSourceOrvane.h"

// Draws the window for one frame; called by the Recording/Playback panel
// while the player's open flag (bAppGuiPlayerOpen) is set.
void AppGuiShowPlayer(CDataSourceOrvane& ds);

// The seek bar "##player": value between first and last, with bars for the
// markers A and B (null: none). True when the value changed.
bool AppGuiPlayerSeekBar(int32_t* value, int32_t first, int32_t last, const int32_t* markerA,
                         const int32_t* markerB, float markerWidth);

// A transport button: the label in the player's icon font, no frame
// padding, the given rounding; shadow 0..3 ("Bottom Left", "Bottom Right",
// "Top Left", "Top Right"); marked (1) draws it in the marked colours.
bool AppGuiPlayerButton(const char* label, const ImVec2& size, int shadow, int marked, float rounding);

// The button face with its shadow strip.
bool AppGuiCustomButton(const char* label, const ImVec2& size, bool marked, int shadow);

// Registers the "player" section of the state dump.
void AppGuiPlayerRegisterState(CDataSourceOrvane* ds);
