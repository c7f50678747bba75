// The sub-channel view of a channel window: the kHz axis of the sub-spectrum
// (0 = the frequency the demodulator is tuned to), the passband in points,
// the filter, IF-row and demodulation changes with the switch between the
// signal-processing channel and the DAB decoder, and the remembered filter
// tables.
//
// This file and AppGuiSubchannelView.cpp hold the arithmetic and the state
// changes, which draw nothing; the sub-spectrum plot, its mouse handling and
// the demodulator tabs are drawn by the plot child.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "channel/subchannel/AppGuiPlotSubSpectrum.h"

struct AppBwEntry;
struct FirSetRow;
class CAppGuiChannelSingle;

// Who edited a passband last, shared by the windows of the four channel
// numbers (the pair windows use the entries of channel 0 or 2). A window
// whose rate, code and IF row equal the editor's re-reads the shared
// filter-set row once (AdoptFilterEdit).
struct SubchannelFilterEdit {
    int32_t lastChannel = -1;
    struct Entry {
        uint8_t adopted = 0;
        int32_t rateIdx = -1;
        int32_t code = 0;
        int32_t row = -1;
    } channel[4];
};
extern SubchannelFilterEdit AppGuiFilterEdit;

class CAppGuiSubchannelView {
public:
    // Height of the plot in plot units and the y of the passband's lower
    // corner (below the plot, so the band covers the full height).
    static constexpr float kPlotUnits = 225.0f;
    static constexpr float kPassbandBottom = 260.0f;

    explicit CAppGuiSubchannelView(CAppGuiChannelSingle* window);

    // The axis buffer for the point count, then ComputeAxis; an exception is
    // printed and swallowed.
    void ResetAxis();
    void ComputeAxis();
    // Passband of sub-channel sub from the current filter-set row.
    void UpdateFilterMarkers(int sub);
    // Index of the axis value nearest to hz (first index on ties); 0 without
    // points.
    int32_t FindNearestBin(int32_t hz) const;
    // Span and point count from the current filter-set row, then the axis,
    // the passband and the window's redraw flag.
    void RefreshAxis();
    // Applies IF row row; false (nothing changed) when the channel refuses.
    bool SetIFBandwidth(int32_t row);
    // New passband in points; true when applied.
    bool SetFilterEdges(int32_t low, int32_t high);
    // Applies a filter given in kHz and remembers it.
    void ApplyFilterEdges(float bandwidthKHz, float offsetKHz);
    // Tunes the demodulator to the tuned frequency plus offset (kHz).
    void TuneToBin(double offsetKHz);
    // Selects the demodulation at position index of the window's mode list;
    // false when refused.
    bool SetModo(int index);
    // The remembered filter table of (rate index, code): seven rows of
    // {bandwidth Hz, offset Hz}; nullptr for a rate index outside 0..3.
    static AppBwEntry* GetBwTable(int32_t rateIdx, int32_t code);

    // The data-source user follows the sub-channel code: DAB+ installs the
    // decoder of a VHF window, any other code the signal-processing channel.
    // Runs first in the demodulator tabs each frame (and before the intake,
    // so the first frame of a stored DAB+ window reads the decoder).
    void SyncDabUser();
    // Takes over another window's passband edit when this window shows the
    // same rate, code and IF row (once per edit); true when it refreshed.
    bool AdoptFilterEdit();
    // Re-checks and re-applies the current IF row (the plot child's enable).
    void ReapplyIFBandwidth();

    // Pixel and point mapping inside the plot rectangle (x0, y0, w, h).
    float PointOfPixel(float x, float x0, float w) const;
    float PixelOfPoint(float p, float x0, float w) const;
    static float UnitsOfPixel(float y, float y0, float h) { return (y - y0) / h * kPlotUnits; }
    static float PixelOfUnits(float u, float y0, float h) { return u / kPlotUnits * h + y0; }

    int32_t CurrentSub() const;
    int32_t RateIndex() const;

    // Per frame (AppGuiSubchannelViewTabs.cpp): the data-source user, then
    // the plot child draws the DAB panels or, under the sub-channel tab bar,
    // the analog panel; data is the window's sub-spectrum buffer.
    void DrawDemodTabs(ImVec2 size, float* data);
    // Makes child index the current sub-channel and draws it.
    void SelectChild(int index, ImVec2 size, float* data);

    // The sub-channel children, one per sub-channel.
    static constexpr int kSubChildren = 1;
    CAppGuiPlotSubSpectrum children[kSubChildren]{{this, 0}};

    CAppGuiChannelSingle* window = nullptr;
    float centerPoint = 0.0f;
    float shownPoints = 0.0f;
    float span = 50.0f;  // kHz
    // Per sub-channel: low edge x (points), low y (0), high edge x, high y.
    float passband[1][4] = {{0.0f, 0.0f, 0.0f, kPassbandBottom}};
    int32_t pointCount = 0;
    std::vector<float> axis;  // kHz of each point
    int32_t id = 0;
    bool axisAllocated = false;
    bool enabled = true;
    char name[32] = "CAppGuiSubchannelView";
    float marginLeft = 0.0f, marginRight = 0.0f, frameWidth = 0.0f;
    int32_t dabPage = 0;
    bool rdsShown = false;

private:
    const FirSetRow* CurrentRow() const;
};
