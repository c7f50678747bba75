/*
 * Holds the unit tables and the arithmetic behind the spectrum read-out and the markers:
 * nearest-point search over a frequency axis, per-frame level steps with peak hold or signal
 * tracking, marker pick-up and dragging, and text formatting. SpectrumMeasure keeps state across
 * frames (held levels, refresh counters, last pointer x), so ReadoutStep and MarkerStep are meant
 * to run once per drawn frame. The 0.1 fall and the refresh interval are counted per call.
 * Frequencies are stored in Hz and converted to axis units through the trace's unitScale.
 */
#include "channel/spectrum/SpectrumMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/AppLocaleFormat.h"

// Each table ends with a -1/nullptr entry, and the label lookups below bound their indices to the
// real entries.
const FrequencyUnitEntry FrequencyUnitTable[] = {
    {1.0f, "Hz"}, {1000.0f, "kHz"}, {1000000.0f, "MHz"}, {-1.0f, nullptr},
};

const LevelUnitEntry LevelUnitTable[] = {
    {0.0f, "dBm"}, {1.0f, "dB"}, {2.0f, "dBuV"}, {3.0f, "dBFs"}, {-1.0f, nullptr},
};

// An out-of-range unit gives an empty label rather than a null pointer, so the result can go
// straight into snprintf.
const char* LevelUnitLabel(int32_t unit)
{
    return unit >= 0 && unit < 4 ? LevelUnitTable[unit].label : "";
}

const char* FrequencyUnitLabel(int32_t unit)
{
    return unit >= 0 && unit < 3 ? FrequencyUnitTable[unit].label : "";
}

// This is a linear scan in which the first point of least distance wins. When n is 0 or less, or
// every point lies 2,000,000 or more from c, the result stays 0.
int32_t NearestAxisPoint(const double* axis, int32_t n, double c)
{
    double best = 2000000.0;
    int32_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double d = std::fabs(axis[i] - c);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

int32_t SpectrumTrace::NearestBin(double hz) const
{
    // hz is scaled into axis units first, e.g. 1,500,000 Hz at unitScale 0.001 searches for 1500.
    return NearestAxisPoint(axis, n, hz * unitScale);
}

namespace {

// The strongest point within `reach` points of k that exceeds *level;
// *level and *u follow it. Only points 0..n-1 are looked at.
void SearchPeak(const SpectrumTrace& t, int32_t k, int32_t reach, double* level, double* u)
{
    // The search window is cut to the array, e.g. k 2 with reach 5 looks at points 0 to 7.
    const int32_t lo = std::max(0, k - reach);
    const int32_t hi = std::min(t.n - 1, k + reach);
    for (int32_t j = lo; j <= hi; ++j) {
        if (t.values[j] > *level) {
            *level = t.values[j];
            *u = t.axis[j];
        }
    }
}

// int(hz) as the view's point search takes it, kept inside the int32 range.
double TruncHz(double hz)
{
    // A non-finite value becomes 0. Others are clamped to int32 and truncated toward zero, e.g.
    // 1234.9 gives 1234 and -3.7 gives -3.
    if (!std::isfinite(hz))
        return 0.0;
    return std::trunc(std::clamp(hz, -2147483648.0, 2147483647.0));
}

// Shown level refreshed every seventh frame.
void Refresh(int32_t& counter, double& shown, double level)
{
    // Six calls only count up, from 0 to 6, and the seventh copies the level. Setting the counter
    // to 6 forces the copy on the next call.
    if (counter > 5) {
        shown = level;
        counter = 0;
    } else {
        ++counter;
    }
}

}  // namespace

double SpectrumMeasure::ReadoutStep(float pointerX, double u, const SpectrumTrace& t, double* peakU)
{
    // A moved pointer restarts the peak and shows the new level at once.
    if (pointerX != lastPointerX) {
        readoutLevel = 0.0;
        readoutShown = 0.0;
        readoutRefresh = 6;
        lastPointerX = pointerX;
    }
    *peakU = u;
    if (t.n <= 0 || t.values == nullptr || t.axis == nullptr)
        return 0.0;
    // u is in axis units, so it is turned back into Hz for NearestBin, which scales it again.
    const int32_t k = t.NearestBin(TruncHz(u / t.unitScale));
    double level = t.values[k];
    if (peakDetector) {
        SearchPeak(t, k, kReadoutSearch, &level, peakU);
        // A zero held level means no history. Below a held peak the level falls 0.1 per frame,
        // e.g. a held -40 against a current -55 gives -40.1.
        if (readoutLevel != 0.0 && level < readoutLevel)
            level = readoutLevel - 0.1;  // the peak falls slowly
    }
    readoutLevel = level;
    Refresh(readoutRefresh, readoutShown, level);
    return level;
}

MarkerFrame SpectrumMeasure::MarkerStep(int m, const SpectrumTrace& t)
{
    MarkerFrame f;
    if (m < 0 || m >= kSpectrumMarkers || t.n <= 0 || t.values == nullptr || t.axis == nullptr)
        return f;
    SpectrumMarker& mk = markers[m];
    // f.u starts at the marker's own frequency, and SearchPeak moves it to the peak point when a
    // search runs.
    f.u = mk.freq * t.unitScale;
    f.bin = t.NearestBin(TruncHz(mk.freq));
    f.tagInside = t.Inside(f.u);
    double level = t.values[f.bin];
    if (tracking || peakDetector) {
        double peak = t.values[f.bin];
        SearchPeak(t, f.bin, kMarkerSearch, &peak, &f.u);
        if (tracking) {
            // Signal tracking: 1/100 of the way to the local maximum a frame.
            if (mk.level != 0.0)
                peak = (mk.level * 99.0 + peak) / 100.0;
        } else if (mk.level != 0.0 && peak < mk.level) {
            peak = mk.level - 0.1;  // peak hold falls 0.1 dB a frame
        }
        level = peak;
    }
    mk.level = level;
    Refresh(mk.refresh, mk.shownLevel, level);
    f.level = level;
    f.inside = t.Inside(f.u);
    return f;
}

int32_t SpectrumMeasure::SelectMarkerAt(float p, const SpectrumTrace& t)
{
    selected = -1;
    if (t.n <= 0 || t.axis == nullptr || !std::isfinite(p))
        return selected;
    // A press on the axis labels may lie outside the points.
    const int32_t k = std::clamp(static_cast<int32_t>(std::clamp(p, -1.0f, static_cast<float>(t.n))), 0, t.n - 1);
    const double f = t.axis[k];
    // The tolerance is 1% of the axis span, and the lowest-numbered active marker within it is
    // picked.
    const double tolerance = (t.axis[t.n - 1] - t.axis[0]) / 100.0;
    for (int m = 0; m < kSpectrumMarkers; ++m) {
        const double u = markers[m].freq * t.unitScale;
        if (markers[m].on && u > f - tolerance && u < f + tolerance) {
            selected = m;
            break;
        }
    }
    return selected;
}

void SpectrumMeasure::DragSelected(double deltaHz)
{
    if (selected < 0 || selected >= kSpectrumMarkers)
        return;
    // Clearing the level restarts peak hold and tracking from the marker's new place.
    markers[selected].level = 0.0;
    markers[selected].freq += deltaHz;
}

void SpectrumMeasure::ToggleMarker(int m, double unitScale)
{
    if (m < 0 || m >= kSpectrumMarkers || unitScale <= 0.0)
        return;
    SpectrumMarker& mk = markers[m];
    mk.on = !mk.on;
    // The frequency is set from the menu position whichever way the marker toggles. menuFreq is in
    // axis units.
    mk.freq = menuFreq / unitScale;
    // A marker placed anew starts from the level at its new place, not
    // from the peak it held elsewhere.
    mk.level = 0.0;
    mk.refresh = 6;
}

void SpectrumMeasure::ToggleTracking()
{
    tracking = !tracking;
    // Tracking and the peak detector exclude each other. Turning one on turns the other off, while
    // turning one off leaves the other alone.
    if (tracking)
        peakDetector = false;
}

void SpectrumMeasure::TogglePeakDetector()
{
    peakDetector = !peakDetector;
    if (peakDetector)
        tracking = false;
}

void SpectrumMeasure::ClearAll()
{
    for (SpectrumMarker& mk : markers) {
        mk.on = false;
        mk.level = 0.0;
    }
}

int32_t DabReadoutOffset(double pointerKHz, double shownMinKHz, double shownMaxKHz)
{
    // This is the pointer's offset from the middle of the shown range, truncated to whole kHz. A
    // non-finite result, or one beyond 2e9, gives 0 so the int cast cannot overflow.
    const double d = pointerKHz - (shownMinKHz + shownMaxKHz) * 0.5;
    if (!std::isfinite(d) || std::fabs(d) > 2.0e9)
        return 0;
    return static_cast<int32_t>(d);
}

bool BiasNoteShown(const uint8_t biasOn[4], int32_t channel, bool showSetting)
{
    // channel & 3 keeps the index inside the four entries for any channel number.
    return showSetting && biasOn != nullptr && biasOn[channel & 3] != 0;
}

std::string ReadoutText(double x, double shownLevel, int32_t levelUnit, bool dab, int32_t d)
{
    char text[128];
    // snprintf truncates to the 128-byte buffer, so a long locale text cannot overrun it.
    if (dab)
        std::snprintf(text, sizeof text, "%skHz %s%s d:%dkHz", LocalFloatText(x, 3, true).c_str(),
                      LocalFloatText(shownLevel, 1, true).c_str(), LevelUnitLabel(levelUnit), d);
    else
        std::snprintf(text, sizeof text, "%skHz %s%s", LocalFloatText(x, 3, true).c_str(),
                      LocalFloatText(shownLevel, 1, true).c_str(), LevelUnitLabel(levelUnit));
    return text;
}

std::string MarkerText(int n, double u, int32_t freqUnit, double shownLevel, int32_t levelUnit)
{
    char text[128];
    std::snprintf(text, sizeof text, "Mkr%d %s%s %s%s", n, LocalFloatText(u, 3, true).c_str(),
                  FrequencyUnitLabel(freqUnit), LocalFloatText(shownLevel, 1, true).c_str(), LevelUnitLabel(levelUnit));
    return text;
}
