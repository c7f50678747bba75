// Measuring aids over the channel spectrum: the pointer read-out (frequency
// and level under the mouse, optionally as a slowly falling peak), four
// frequency markers with peak hold or signal tracking, the choices of the
// spectrum's right-click settings menu and the marker picked up on the
// frequency axis.
//
// Everything here is arithmetic on the spectrum values and the frequency
// axis; SpectrumMarkersDraw.cpp draws it over the plot.
#pragma once

#include <cstdint>
#include <string>

struct FrequencyUnitEntry {
    float value;
    const char* label;
};
// 0 "Hz", 1 "kHz", 2 "MHz", ending {-1, nullptr}.
extern const FrequencyUnitEntry FrequencyUnitTable[];

struct LevelUnitEntry {
    float value;
    const char* label;
};
// 0 "dBm", 1 "dB", 2 "dBuV", 3 "dBFs", ending {-1, nullptr}.
extern const LevelUnitEntry LevelUnitTable[];
// The label of a level unit; "" outside the table.
const char* LevelUnitLabel(int32_t unit);
const char* FrequencyUnitLabel(int32_t unit);

struct SpectrumMarker {
    bool on = false;
    int32_t unit = 1;           // FrequencyUnitTable index of the label
    double freq = 0.0;          // Hz
    double level = 0.0;         // dB, 0 while unset
    double shownLevel = 0.0;    // refreshed every seventh frame
    int32_t refresh = 6;
    float colour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
};

constexpr int kSpectrumMarkers = 4;
constexpr int kReadoutSearch = 5;   // points either side of the read-out
constexpr int kMarkerSearch = 25;   // points either side of a marker

// A spectrum as the aids see it: n values and their frequencies in the
// display unit (unitScale: display units per Hz).
struct SpectrumTrace {
    const float* values = nullptr;
    const double* axis = nullptr;
    int32_t n = 0;
    double unitScale = 0.001;
    // The point nearest to a frequency in Hz (the view's FindNearestBin).
    int32_t NearestBin(double hz) const;
    bool Inside(double u) const { return n > 0 && u >= axis[0] && u <= axis[n - 1]; }
};

// The result of one marker step, for drawing.
struct MarkerFrame {
    int32_t bin = 0;         // the point nearest to the marker frequency
    double u = 0.0;          // frequency shown (display unit; tracking may move it)
    double level = 0.0;      // the level of this frame
    bool tagInside = false;  // the marker frequency lies within the axis: its tag is drawn
    bool inside = false;     // u lies within the axis: the triangle is drawn
};

class SpectrumMeasure {
public:
    // --- pointer read-out ---
    // One frame with the pointer at pixel x over frequency u (display unit).
    // Returns the level; *peakU is u or, with the peak detector, the
    // frequency of the point that gave the peak.
    double ReadoutStep(float pointerX, double u, const SpectrumTrace& t, double* peakU);

    // --- markers ---
    // One frame of marker m (0..3), which must be on.
    MarkerFrame MarkerStep(int m, const SpectrumTrace& t);

    // Marker selection on the frequency axis: the first marker that is on
    // and lies strictly within 1/100 of the axis range of the point p
    // (index into the axis, clamped to 0..n-1); -1 when none. Stores the
    // result as the selected marker.
    int32_t SelectMarkerAt(float p, const SpectrumTrace& t);
    // A spectrum drag with a marker selected: the marker moves by deltaHz
    // and its level restarts from the raw value.
    void DragSelected(double deltaHz);
    void ClearSelection() { selected = -1; }

    // --- settings menu ---
    // Toggles marker m and places it at the menu frequency (display unit,
    // unitScale display units per Hz).
    void ToggleMarker(int m, double unitScale = 0.001);
    void ToggleTracking();
    void TogglePeakDetector();
    void ClearAll();

    SpectrumMarker markers[kSpectrumMarkers];
    bool peakDetector = false;
    bool tracking = false;
    double menuFreq = 0.0;      // display unit
    int32_t selected = -1;

    double readoutLevel = 0.0;
    int32_t readoutRefresh = 6;
    double readoutShown = 0.0;
    float lastPointerX = -1.0e30f;
};

// The DAB read-out's distance: the pointer's offset in kHz from the middle
// of the shown span (pointer and span ends in kHz), truncated to an int.
int32_t DabReadoutOffset(double pointerKHz, double shownMinKHz, double shownMaxKHz);

// The "Bias On" note is shown while the antenna bias of the window's
// down-converter (biasOn[channel & 3]) is on and the user wants the note.
bool BiasNoteShown(const uint8_t biasOn[4], int32_t channel, bool showSetting);

// The point of an axis nearest to c (same unit): the first of equal
// distances; 0 when every point lies 2000000 units or more away.
int32_t NearestAxisPoint(const double* axis, int32_t n, double c);

// Read-out text: "<x>kHz <level><unit>", with " d:<d>kHz" in DAB mode.
std::string ReadoutText(double x, double shownLevel, int32_t levelUnit, bool dab, int32_t d);
// Marker text "Mkr<n> <u><unit> <level><level unit>".
std::string MarkerText(int n, double u, int32_t freqUnit, double shownLevel, int32_t levelUnit);
