// The RDS panel of a wide-band FM sub-channel: the station data the window
// copied out of the RDS decoder this frame (programme identification,
// programme service name, radiotext) and the constellation of the received
// RDS symbols. The texts come from the air: they are converted through the
// RDS character table and drawn as text, never used as a format.
#pragma once

#include <cstdint>
#include <string>

#include <imgui.h>

constexpr int kRdsConstellationPoints = 150;

struct RdsPanelData {
    uint16_t pi = 0;
    char ps[65] = {};   // RDS character codes, zero-terminated
    char rt[65] = {};
    int32_t constCount = 0;
    float constI[kRdsConstellationPoints] = {};
    float constQ[kRdsConstellationPoints] = {};

    // The texts as UTF-8 (IEC 62106 basic character table).
    std::string PsUtf8() const;
    std::string RtUtf8() const;
    // "RDS PI Code: %04X".
    std::string PiText() const;
    void Clear();
};

// Child "RDSchild": the programme service name, the PI line and the
// radiotext in a read-only multi-line field as wide as the child and 2.2
// font heights high, in the 13-pixel text font (the current font when that
// is not loaded). Draws nothing unless wfm.
// out, when given, receives the child's visible rectangle and the PI
// line's rectangle (screen pixels; left untouched when nothing is drawn).
struct RdsTextRects {
    ImVec2 childMin{0, 0}, childMax{0, 0};
    ImVec2 piMin{0, 0}, piMax{0, 0};
    bool drawn = false;
};
void DrawRdsText(const RdsPanelData& data, ImVec2 size, bool wfm, RdsTextRects* out = nullptr);
// Width of the PI line in the font DrawRdsText uses (its widest line: the
// service name has at most 8 characters), for the panel's layout.
float RdsTextMinWidth();

// Child "RDSChild": the square constellation plot "RDSConst", both axes
// fixed to -2 ... 2, with its title and tick labels -2 ... 2 drawn as
// overlays; decimal and group are the window's separators for the cursor
// number format.
void DrawRdsConstellation(const RdsPanelData& data, ImVec2 size, char decimal = '.', char group = ',');
