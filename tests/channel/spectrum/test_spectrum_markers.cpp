// Measuring aids of the spectrum: pointer read-out with its falling peak,
// markers with peak hold and signal tracking, marker pick-up on the
// frequency axis, the settings-menu choices and the texts.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/AppLocaleFormat.h"
#include "channel/spectrum/AppGuiSpectrumView.h"
#include "channel/spectrum/SpectrumMarkers.h"

namespace {

// A 2048-point spectrum around 14200 kHz (1 kHz a point) at -100 dB with a
// few lines.
struct Fixture {
    std::vector<double> axis;
    std::vector<float> values;
    Fixture(int n = 2048, double f0 = 13176.0)
    {
        for (int i = 0; i < n; ++i) {
            axis.push_back(f0 + i);
            values.push_back(-100.0f);
        }
    }
    SpectrumTrace Trace() const
    {
        SpectrumTrace t;
        t.values = values.data();
        t.axis = axis.data();
        t.n = static_cast<int32_t>(values.size());
        t.unitScale = 0.001;
        return t;
    }
};

class Markers : public ::testing::Test {
protected:
    void SetUp() override { AppSetNumberFormat(AppNumberFormat{".", "", ""}); }
    void TearDown() override { AppSetNumberLocale(""); }
};

TEST_F(Markers, NearestPointTakesTheFirstOfEqualDistancesAndNothingFarAway)
{
    const double axis[] = {0.0, 1.0, 2.0, 3.0};
    EXPECT_EQ(NearestAxisPoint(axis, 4, 1.4), 1);
    EXPECT_EQ(NearestAxisPoint(axis, 4, 1.5), 1) << "tie keeps the lower index";
    EXPECT_EQ(NearestAxisPoint(axis, 4, -7.0), 0);
    EXPECT_EQ(NearestAxisPoint(axis, 4, 99.0), 3);
    EXPECT_EQ(NearestAxisPoint(axis, 4, 2000003.5), 0) << "2000000 units away or more: point 0";
    EXPECT_EQ(NearestAxisPoint(axis, 0, 1.0), 0);
}

TEST_F(Markers, ReadoutShowsTheLevelUnderThePointerEverySeventhFrame)
{
    Fixture s;
    s.values[1024] = -30.0f;
    SpectrumMeasure m;
    double peakU = 0.0;
    // First frame of a new pointer position: shown at once.
    EXPECT_EQ(m.ReadoutStep(400.0f, 14200.2, s.Trace(), &peakU), -30.0);
    EXPECT_EQ(m.readoutShown, -30.0);
    EXPECT_EQ(peakU, 14200.2);
    // The same pointer position: the text keeps its value for six frames.
    s.values[1024] = -40.0f;
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(m.ReadoutStep(400.0f, 14200.2, s.Trace(), &peakU), -40.0);
        EXPECT_EQ(m.readoutShown, -30.0) << f;
    }
    m.ReadoutStep(400.0f, 14200.2, s.Trace(), &peakU);
    EXPECT_EQ(m.readoutShown, -40.0);
    // A moved pointer restarts the counter.
    s.values[1030] = -50.0f;
    m.ReadoutStep(401.0f, 14206.0, s.Trace(), &peakU);
    EXPECT_EQ(m.readoutShown, -50.0);
}

TEST_F(Markers, ReadoutPeakSearchesFivePointsAndFallsSlowly)
{
    Fixture s;
    s.values[1029] = -20.0f;  // 5 points right of the pointer's point 1024
    s.values[1030] = -10.0f;  // 6 points: outside
    SpectrumMeasure m;
    m.TogglePeakDetector();
    double peakU = 0.0;
    EXPECT_EQ(m.ReadoutStep(10.0f, 14200.0, s.Trace(), &peakU), -20.0);
    EXPECT_EQ(peakU, s.axis[1029]);
    s.values[1029] = -100.0f;
    EXPECT_NEAR(m.ReadoutStep(10.0f, 14200.0, s.Trace(), &peakU), -20.1, 1e-9);
    EXPECT_NEAR(m.ReadoutStep(10.0f, 14200.0, s.Trace(), &peakU), -20.2, 1e-9);
    // A higher value takes over at once.
    s.values[1020] = -5.0f;
    EXPECT_EQ(m.ReadoutStep(10.0f, 14200.0, s.Trace(), &peakU), -5.0);
    // Near the ends only the points that exist are searched.
    Fixture e(20, 0.0);
    e.values[0] = -1.0f;
    SpectrumMeasure m2;
    m2.TogglePeakDetector();
    EXPECT_EQ(m2.ReadoutStep(1.0f, 3.0, e.Trace(), &peakU), -1.0);
    EXPECT_EQ(peakU, 0.0);
}

TEST_F(Markers, MarkerLevelsByMode)
{
    struct Case {
        const char* what;
        bool peak, tracking;
        double first, second;  // levels after the carrier frame and after it left
    };
    // Carrier at point 1034 (10 points right of the marker), then gone.
    const Case cases[] = {
        {"raw value at the marker's point", false, false, -100.0, -100.0},
        {"peak hold falls 0.1 dB a frame", true, false, -30.0, -30.1},
        {"tracking moves 1/100 of the way", false, true, -30.0, (-30.0 * 99.0 - 100.0) / 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture s;
        SpectrumMeasure m;
        m.peakDetector = c.peak;
        m.tracking = c.tracking;
        m.menuFreq = 14200.0;
        m.ToggleMarker(0);
        EXPECT_EQ(m.markers[0].freq, 14200000.0);
        s.values[1034] = -30.0f;
        MarkerFrame f = m.MarkerStep(0, s.Trace());
        EXPECT_EQ(f.bin, 1024);
        EXPECT_NEAR(f.level, c.first, 1e-9);
        EXPECT_TRUE(f.inside);
        s.values[1034] = -100.0f;
        f = m.MarkerStep(0, s.Trace());
        EXPECT_NEAR(f.level, c.second, 1e-9);
        EXPECT_EQ(m.markers[0].level, f.level);
    }
}

TEST_F(Markers, PeakHoldFallsFrameByFrameUntilAHigherValueComes)
{
    Fixture s;
    SpectrumMeasure m;
    m.TogglePeakDetector();
    m.menuFreq = 14200.0;
    m.ToggleMarker(0);
    s.values[1024] = -20.0f;
    m.MarkerStep(0, s.Trace());
    s.values[1024] = -90.0f;
    for (int f = 1; f <= 50; ++f)
        EXPECT_NEAR(m.MarkerStep(0, s.Trace()).level, -20.0 - 0.1 * f, 1e-9) << f;
    // Search range: 25 points either side; point 1050 lies outside it.
    s.values[1050] = 0.0f;
    EXPECT_NEAR(m.MarkerStep(0, s.Trace()).level, -25.1, 1e-9);
    s.values[1049] = -1.0f;
    const MarkerFrame f = m.MarkerStep(0, s.Trace());
    EXPECT_EQ(f.level, -1.0);
    EXPECT_EQ(f.u, s.axis[1049]) << "the shown point follows the peak";
    EXPECT_EQ(m.markers[0].freq, 14200000.0) << "the stored frequency stays";
}

TEST_F(Markers, MarkerOutsideTheAxisKeepsItsLineWithTheEndPoint)
{
    Fixture s;
    s.values[2047] = -42.0f;
    SpectrumMeasure m;
    m.menuFreq = 99999.0;
    m.ToggleMarker(2);
    const MarkerFrame f = m.MarkerStep(2, s.Trace());
    EXPECT_FALSE(f.inside);
    EXPECT_FALSE(f.tagInside);
    EXPECT_EQ(f.bin, 2047);
    EXPECT_EQ(f.level, -42.0) << "the level of the end point";
    // Every point 2000000 units or more away: point 0.
    s.values[0] = -55.0f;
    m.menuFreq = 2100000.0;
    m.ToggleMarker(3);
    const MarkerFrame g = m.MarkerStep(3, s.Trace());
    EXPECT_EQ(g.bin, 0);
    EXPECT_EQ(g.level, -55.0);
}

TEST_F(Markers, SelectionOnTheAxisIsClampedAndStrict)
{
    Fixture s;  // axis 13176 ... 15223 kHz: tolerance 20.47 kHz
    SpectrumMeasure m;
    m.menuFreq = 14200.0;
    m.ToggleMarker(1);
    m.menuFreq = 14205.0;
    m.ToggleMarker(3);
    EXPECT_EQ(m.SelectMarkerAt(1024.0f, s.Trace()), 1) << "first in order 1...4";
    EXPECT_EQ(m.SelectMarkerAt(1044.0f, s.Trace()), 1);
    EXPECT_EQ(m.SelectMarkerAt(1049.0f, s.Trace()), 3);
    EXPECT_EQ(m.SelectMarkerAt(1100.0f, s.Trace()), -1);
    EXPECT_EQ(m.selected, -1);
    // A press on the axis labels outside the points reads point 0 or N-1.
    m.menuFreq = 13180.0;
    m.ToggleMarker(0);
    EXPECT_EQ(m.SelectMarkerAt(-300.0f, s.Trace()), 0);
    EXPECT_EQ(m.SelectMarkerAt(1.0e9f, s.Trace()), -1);
    EXPECT_EQ(m.SelectMarkerAt(std::nanf(""), s.Trace()), -1);
    // Markers that are off are not picked up.
    m.ToggleMarker(0);
    EXPECT_EQ(m.SelectMarkerAt(0.0f, s.Trace()), -1);
}

TEST_F(Markers, DragMovesTheSelectedMarkerAndRestartsItsLevel)
{
    SpectrumMeasure m;
    m.menuFreq = 14200.0;
    m.ToggleMarker(0);
    m.markers[0].level = -30.0;
    m.DragSelected(5000.0);
    EXPECT_EQ(m.markers[0].freq, 14200000.0) << "nothing selected";
    m.selected = 0;
    m.DragSelected(-2500.0);
    EXPECT_EQ(m.markers[0].freq, 14197500.0);
    EXPECT_EQ(m.markers[0].level, 0.0);
    m.ClearSelection();
    EXPECT_EQ(m.selected, -1);
}

TEST_F(Markers, MenuChoices)
{
    SpectrumMeasure m;
    m.menuFreq = 7100.5;
    m.ToggleMarker(1);
    EXPECT_TRUE(m.markers[1].on);
    EXPECT_EQ(m.markers[1].freq, 7100500.0);
    // Choosing it again switches it off and moves it to the menu frequency.
    m.menuFreq = 7200.0;
    m.ToggleMarker(1);
    EXPECT_FALSE(m.markers[1].on);
    EXPECT_EQ(m.markers[1].freq, 7200000.0);
    // Tracking and peak detector exclude each other.
    m.ToggleTracking();
    EXPECT_TRUE(m.tracking);
    m.TogglePeakDetector();
    EXPECT_TRUE(m.peakDetector);
    EXPECT_FALSE(m.tracking);
    m.ToggleTracking();
    EXPECT_FALSE(m.peakDetector);
    m.ToggleTracking();
    EXPECT_FALSE(m.tracking);
    EXPECT_FALSE(m.peakDetector);
    // Clear All.
    for (int k = 0; k < kSpectrumMarkers; ++k) {
        m.ToggleMarker(k);
        m.markers[k].level = -10.0;
    }
    m.ClearAll();
    for (const SpectrumMarker& mk : m.markers) {
        EXPECT_FALSE(mk.on);
        EXPECT_EQ(mk.level, 0.0);
    }
    m.ToggleMarker(-1);
    m.ToggleMarker(4);
}

TEST_F(Markers, Texts)
{
    EXPECT_EQ(ReadoutText(14200.0, -30.04, 0, false, 0), "14200.000kHz -30.0dBm");
    EXPECT_EQ(ReadoutText(227360.5, -71.26, 3, true, -12), "227360.500kHz -71.3dBFs d:-12kHz");
    EXPECT_EQ(MarkerText(2, 14200.0, 1, -30.0, 2), "Mkr2 14200.000kHz -30.0dBuV");
    EXPECT_EQ(MarkerText(4, 1.5, 2, 0.0, 1), "Mkr4 1.500MHz 0.0dB");
    EXPECT_STREQ(LevelUnitLabel(7), "");
    EXPECT_STREQ(FrequencyUnitLabel(0), "Hz");
    // The user's decimal separator.
    AppSetNumberFormat(AppNumberFormat{",", ".", "\3"});
    EXPECT_EQ(MarkerText(1, 14200.0, 1, -30.0, 0), "Mkr1 14.200,000kHz -30,0dBm");
}

TEST_F(Markers, DabOffsetFromTheMiddleOfTheShownSpan)
{
    EXPECT_EQ(DabReadoutOffset(227360.0, 226592.0, 228128.0), 0);
    EXPECT_EQ(DabReadoutOffset(227000.0, 226592.0, 228128.0), -360);
    EXPECT_EQ(DabReadoutOffset(227900.7, 226592.0, 228128.0), 540);
    EXPECT_EQ(DabReadoutOffset(std::nan(""), 0.0, 1.0), 0);
}

TEST_F(Markers, BiasNoteFollowsTheWindowsDownConverterAndTheSetting)
{
    const uint8_t bias[4] = {0, 0, 1, 0};
    EXPECT_TRUE(BiasNoteShown(bias, 2, true)) << "VHF 1 (and the VHF pair, channel 2)";
    EXPECT_FALSE(BiasNoteShown(bias, 2, false)) << "the user switched the note off";
    EXPECT_FALSE(BiasNoteShown(bias, 3, true));
    EXPECT_FALSE(BiasNoteShown(bias, 0, true));
    EXPECT_FALSE(BiasNoteShown(nullptr, 2, true));
}

// Level labels with "Y Axis" on: the least step of divisions that holds a
// 13-pixel text line and a pixel; the label of -0 is "0".
TEST(SpectrumLevelLabels, StepHoldsALineOfTextAndZeroHasNoSign)
{
    const struct {
        float height;
        int divisions;
        int step;
    } cases[] = {{280.0f, 14, 1}, {196.0f, 14, 1}, {182.0f, 14, 2}, {100.0f, 14, 2}, {97.0f, 14, 3},
                 {40.0f, 14, 5}, {10.0f, 14, 14}, {0.0f, 14, 14}, {100.0f, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumLevelLabelStep(c.height, c.divisions, 13.0f), c.step) << c.height << " " << c.divisions;
    EXPECT_EQ(SpectrumLevelLabel(-0.0), "0");
    EXPECT_EQ(SpectrumLevelLabel(-150.0), "-150");
    EXPECT_EQ(SpectrumLevelLabel(20.0), "20");
}

}  // namespace
