// The DAB panels of a VHF window in DAB+ mode, drawn below the mode row in
// place of the analog panel: the page column ("List", "FFT", "TII", "CIR",
// "Stats", "IQ", "M-List") with the chosen page, and the information area
// (ensemble, tuned service, channel, receiver status, DAB audio controls).
// Everything shown comes from the window's DAB copies of this frame; the
// panels call back into the window only to select a service and to reach
// the memory table. Labels from the air are converted through the DAB
// character set and drawn as text, never used as a format.
#pragma once

#include <imgui.h>

class CAppGuiChannelSingle;

// size: the panel's area; data: the sub-channel data of the frame (the
// data-symbol spectrum in DAB+ mode).
void DrawDabPanels(CAppGuiChannelSingle& w, ImVec2 size, const float* data);

// The width the information area needs to show every value of this frame:
// its labels and the channel line in their fonts, the value rows ending 200
// pixels from the left edge, the volume slider; boxes' padding and borders
// included. Needs a frame (measures text).
float DabInfoAreaNeed(const CAppGuiChannelSingle& w);
// The width of its narrow form, which shows the same values in less width:
// the labels in the 16-pixel font, the channel line's frequency on a line
// of its own, the value rows ending at the audio box's edge when that is
// nearer than 200 pixels; the status buttons, the audio mode line and the
// volume slider whole. Narrower than this the area scrolls sideways.
float DabInfoAreaLeast(const CAppGuiChannelSingle& w);

// The page buttons, in order; page 6 is "M-List".
constexpr int kDabPageCount = 7;
extern const char* const kDabPageNames[kDabPageCount];
