// The DAB panels: the DAB character set of labels, the statistics page's
// rule and cumulative histogram against numpy, the TII rows, the channel
// line and the audio text; and, drawn headless for a VHF window, a click on
// a service row that selects it, a row whose id does not fit 16 bits that
// selects nothing, and the page buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../dsp/kalvexdsp/channel/ChannelGraphTestUtil.h"
#include "../../ui/ImGuiHeadless.h"
#include "RunCommand.h"
#include "app/settings/AppChannelSettings.h"
#include "base/AppFormat.h"
#include "base/AppLocaleFormat.h"
#include "base/AppDemodSettings.h"
#include "base/DemodCode.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/dab/AppGuiDabPanels.h"
#include "dab/JvDspDabDecoder.h"
#include "channel/dab/ChannelDabCopies.h"
#include "channel/dab/DabPanelModel.h"
#include "channel/window/TuningTables.h"
#include "source/DataSourceOrvane.h"
#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"

namespace {

TEST(DabLabel, CharacterTableGivesTheNationalLettersAndEndsAtZero)
{
    const char label[17] = {'\x24', '\xA9', '\x80', 'A', '\x00', 'B', 0};
    EXPECT_EQ(DabLabelToUtf8(label), "\xC5\x82\xE2\x82\xAC\xC3\xA1" "A"); // U+0142 U+20AC U+00E1
    struct Case {
        uint8_t code;
        uint16_t cp;
    };
    for (const Case& c : {Case{0x24, 0x0142}, Case{0xA9, 0x20AC}, Case{0x80, 0x00E1}, Case{0x5C, 0x016E},
                          Case{0x7F, 0x0126}, Case{0x01, 0x0118}, Case{0x1E, 0x017C}, Case{0xAB, 0x0024},
                          Case{0xFF, 0x0127}, Case{0x41, 0x0041}})
        EXPECT_EQ(kDabCharTable[c.code], c.cp) << std::hex << int(c.code);
    for (uint8_t end : {0x00, 0x0A, 0x0B, 0x1F}) {
        const char l[17] = {'X', static_cast<char>(end), 'Y', 0};
        EXPECT_EQ(DabLabelToUtf8(l), "X") << int(end);
    }
    // At most 16 bytes, and a small buffer is never overrun.
    const char full[17] = "ABCDEFGHIJKLMNOP";
    char big[17];
    std::memcpy(big, full, 17);
    EXPECT_EQ(DabLabelToUtf8(big), "ABCDEFGHIJKLMNOP");
    char out[4];
    const char euro[17] = {'\xA9', '\xA9', 0};
    EXPECT_STREQ(DabLabelToUtf8(euro, out, sizeof out), "\xE2\x82\xAC");
}

std::string Numpy(const std::string& script)
{
    return test_aids::RunCommand({ORVANE_PYTHON, "-c", script}).out;
}

TEST(DabStats, RuleAndCumulativeHistogramAgreeWithNumpy)
{
    struct Case {
        const char* name;
        float base, spread;
    };
    for (const Case& c : {Case{"typical", 14.0f, 5.0f}, Case{"low", 0.1f, 0.3f}, Case{"high", 35.0f, 3.0f}}) {
        std::mt19937 rng(7);
        std::normal_distribution<float> d(c.base, c.spread);
        std::vector<float> v(1536);
        for (float& x : v)
            x = c.name == std::string("low") ? std::fabs(std::fmod(d(rng), 0.45f)) : d(rng);
        const DabSnrStats s = DabComputeSnrStats(v.data(), static_cast<int>(v.size()));
        std::ostringstream list;
        list.precision(9);
        for (size_t i = 0; i < v.size(); ++i)
            list << (i ? "," : "") << v[i];
        const std::string py =
            "import numpy as np\n"
            "v=np.array([" + list.str() + "],dtype=np.float32)\n"
            "g=max(float(v.max()),0.0)\n"
            "top=int(np.float32(g)+np.float32(0.5))-1\n"
            "top=10 if top<0 else top\n"
            "M=int((top+10)/10)*10\n"
            "w=v.copy(); w[0]=M\n"
            "h,e=np.histogram(w,bins=64,range=(float(w.min()),float(w.max())))\n"
            "print(float(v.astype(np.float64).mean()), top, M)\n"
            "print(\" \".join(str(int(x)) for x in np.cumsum(h)))\n";
        std::istringstream in(Numpy(py));
        double mean = 0;
        int top = -1, M = -1;
        in >> mean >> top >> M;
        ASSERT_EQ(top, s.top) << c.name;
        EXPECT_EQ(static_cast<float>(M), s.xMax) << c.name;
        EXPECT_NEAR(mean, s.mean, 1e-3) << c.name;
        ASSERT_EQ(s.cumulative.size(), 64u);
        for (int b = 0; b < 64; ++b) {
            int want = -1;
            in >> want;
            EXPECT_EQ(static_cast<int>(s.cumulative[b]), want) << c.name << " bin " << b;
        }
        EXPECT_EQ(s.cumulative.back(), 1536.0f);
    }
    // Every value below 0.5 dB: top 10, range 0 ... 20.
    std::vector<float> low(1536, 0.3f);
    const DabSnrStats s = DabComputeSnrStats(low.data(), 1536);
    EXPECT_EQ(s.top, 10);
    EXPECT_EQ(s.xMax, 20.0f);
}

TEST(DabPanelText, TiiRowsPopupLabelAudioLineAndChannel)
{
    DABTiiEntry e{};
    e.mainId = 7;
    e.subId = 3;
    e.pattern = 0x93;
    e.level = 12.34f;
    e.delay = 41;
    DabTiiRowText t = DabTiiRow(e);
    EXPECT_STREQ(t.main, "07 ");
    EXPECT_STREQ(t.sub, "03");
    EXPECT_STREQ(t.pattern, "93");
    EXPECT_STREQ(t.snr, "12.3 dB");
    EXPECT_STREQ(t.delay, "  41");
    EXPECT_STREQ(t.note, "");
    e.reduced = 1;
    t = DabTiiRow(e);
    EXPECT_STREQ(t.main, "07*");
    EXPECT_STREQ(t.note, "Multiple Main detected");

    EXPECT_EQ(DabPopupLabel("  Radio One ##2  "), "Radio One ");
    EXPECT_EQ(DabPopupLabel("\tNews\n"), "News");
    EXPECT_EQ(DabAudioModeText(1, 1, 2), "48kHz heAACv2 + PS");
    EXPECT_EQ(DabAudioModeText(0, 0, 0), "32kHz heAACv1 ");

    // Nearest channel, also between two channels (first of equal distances).
    for (int k = 0; k + 1 < kDabChannelCount; ++k) {
        const double a = kDabChannelTable[k].hz, b = kDabChannelTable[k + 1].hz;
        EXPECT_EQ(DabNearestChannelIndex(a), k);
        EXPECT_EQ(DabNearestChannelIndex(a + (b - a) * 0.4), k);
        EXPECT_EQ(DabNearestChannelIndex(a + (b - a) * 0.6), k + 1);
    }
    int first = 0, count = 0;
    DabSpectrumRange(1536.0f, &first, &count);
    EXPECT_EQ(count, 1228);
    EXPECT_EQ(first, 154);
    EXPECT_STREQ(DabProgrammeTypeName(0), "    ");
    EXPECT_STREQ(DabProgrammeTypeName(31), "");
    EXPECT_STREQ(DabCodeRateName(5), "4/7");
}

// Sets the number format of the named locale for the test's life, and back
// to the environment's after it.
class NumberLocale {
public:
    explicit NumberLocale(const char* name) : ok(AppSetNumberLocale(name)) {}
    ~NumberLocale() { AppSetNumberFormat(AppNumberFormatFromEnvironment()); }
    const bool ok;
};

// The impulse response's level axis: -40 dB up to 0 dB, or up to the
// multiple of 5 dB at or above a strongest point above 0 dB (the smoothed
// response of an isolated path peaks near +2 dB), 5 dB per division.
TEST(DabCirAxis, TopFollowsPeaksAboveZero)
{
    const struct {
        std::vector<float> values;
        double top;
        int ticks;
    } cases[] = {
        {{-40.0f, -12.0f, -3.0f}, 0.0, 9},
        {{-40.0f, 0.0f}, 0.0, 9},
        {{-20.0f, 2.09f, 1.0f}, 5.0, 10},
        {{4.45f, -30.0f}, 5.0, 10},
        {{5.0f}, 5.0, 10},
        {{5.01f, 4.0f}, 10.0, 11},
        {{NAN, 1.0f, INFINITY}, 5.0, 10},
        {{1000.0f}, 40.0, 17},
        {{}, 0.0, 9},
    };
    for (const auto& c : cases) {
        const DabCirAxis a = DabCirAxisFor(c.values.data(), static_cast<int>(c.values.size()));
        EXPECT_EQ(a.bottom, -40.0);
        EXPECT_EQ(a.top, c.top) << (c.values.empty() ? 0.0f : c.values[0]);
        EXPECT_EQ(a.ticks, c.ticks) << (c.values.empty() ? 0.0f : c.values[0]);
    }
}

TEST(DabPanelText, InformationAreaNumbersFollowTheUserNumberFormat)
{
    struct Case {
        const char* locale;
        const char* snr;
        const char* channel;
        const char* volume;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", "12,3 dB", "(178.352,000 kHz)", "Volume -12,50dBFs"},
                          Case{"en_US.UTF-8", "12.3 dB", "(178,352.000 kHz)", "Volume -12.50dBFs"},
                          Case{"C", "12.3 dB", "(178352.000 kHz)", "Volume -12.50dBFs"}}) {
        NumberLocale loc(c.locale);
        if (!loc.ok) {
            ADD_FAILURE() << c.locale << " is not installed (scripts/setup-deps.sh)";
            continue;
        }
        EXPECT_EQ(DabSnrText(12.34f), c.snr) << c.locale;
        EXPECT_EQ(DabChannelFreqText(178352000.0), c.channel) << c.locale;
        EXPECT_EQ(DabVolumeText(-12.5f), c.volume) << c.locale;
        // printf forms, as the page shows them whatever the locale.
        EXPECT_EQ(DabFreqErrorText(-312.4f), " -312 Hz") << c.locale;
        EXPECT_EQ(DabFibText(7), " 7/12") << c.locale;
    }
}

// The expected tick label of a value under ',' decimal and '.' group
// separators: one decimal when it is not whole, digits grouped by three.
std::string GermanTick(double v)
{
    const bool whole = std::fabs(v - std::round(v)) < 1e-9;
    char raw[64];
    std::snprintf(raw, sizeof raw, whole ? "%.0f" : "%.1f", v);
    std::string s(raw), sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    const size_t point = s.find('.');
    std::string digits = s.substr(0, point), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    if (point != std::string::npos)
        out += "," + s.substr(point + 1);
    return sign + out;
}

class DabPanelsDrawn : public ::testing::Test {
protected:
    void SetUp() override
    {
        appGuiChannelSettings = AppGuiChannelSettingsDefaults();
        appDemodSettings = AppDemodSettingsDefaults();
        ChannelDataSource = nullptr;
        _cwd = std::filesystem::current_path();
        std::filesystem::current_path(ORVANE_RUN_DIR); // the decoder's data files
    }
    void TearDown() override { std::filesystem::current_path(_cwd); }
    std::filesystem::path _cwd;
};

TEST_F(DabPanelsDrawn, RowClickSelectsTheServiceAndWideIdsSelectNothing)
{
    TestSource src(3);
    AppDemodRecord rec = MakeRecord(2000000, 11, 0);
    CAppGuiChannelSingle w(2, &rec, &src.status, true, "VHF 1", nullptr, false);
    ASSERT_NE(w.DabDecoder(), nullptr);
    ChannelDabCopies& c = *w.dabCopy;
    c.serviceCount = 2;
    c.services[0].id = 0x5A01;
    std::strcpy(c.services[0].label, "Alpha");
    c.services[1].id = 0x15A02; // a 32-bit id: listed by its low 16 bits
    std::strcpy(c.services[1].label, "Data");
    std::strcpy(c.label, "Mux\x24");
    c.fibCount = 12;

    ImGuiHeadless gui(ImVec2(1200, 600));
    ImPlot::CreateContext();
    AppStateEnableItems(true);
    auto frame = [&] {
        gui.Frame([&] {
            AppStateClearItems();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 400));
            ImGui::Begin("VHF 1");
            DrawDabPanels(w, ImVec2(1100, 300), nullptr);
            ImGui::End();
        });
    };
    auto click = [&](const std::string& item) {
        ImVec2 a, b;
        if (!AppStateFindItem("VHF 1/dab/" + item, &a, &b))
            return false;
        gui.MoveMouse(ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f));
        frame();
        gui.PressMouse(ImGuiMouseButton_Left);
        frame();
        gui.ReleaseMouse(ImGuiMouseButton_Left);
        frame();
        return true;
    };
    frame();
    frame();
    EXPECT_EQ(w.currentDabService, 0u);
    ASSERT_TRUE(click("row5A01"));
    EXPECT_EQ(w.currentDabService, 0x5A01u);
    ASSERT_TRUE(click("row5A02"));
    EXPECT_EQ(w.currentDabService, 0x5A01u) << "an id above 0xFFFF must select nothing";
    // The same row again: selected again, nothing else.
    ASSERT_TRUE(click("row5A01"));
    EXPECT_EQ(w.currentDabService, 0x5A01u);
    // Pages.
    for (int p = 1; p < 6; ++p) {
        ASSERT_TRUE(click(kDabPageNames[p])) << kDabPageNames[p];
        EXPECT_EQ(w.subView.dabPage, p);
    }
    ASSERT_TRUE(click("List"));
    EXPECT_EQ(w.subView.dabPage, 0);
    AppStateEnableItems(false);
    ImPlot::DestroyContext();
}

TEST_F(DabPanelsDrawn, StatsPageTicksUseTheWindowsSeparators)
{
    // The window takes its separators from the user's locale when it is
    // built.
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    struct Restore {
        bool had;
        std::string value;
        ~Restore() { had ? setenv("LC_ALL", value.c_str(), 1) : unsetenv("LC_ALL"); }
    } restore{old != nullptr, saved};
    NumberLocale loc("de_DE.UTF-8");
    ASSERT_TRUE(loc.ok) << "de_DE.UTF-8 is not installed (scripts/setup-deps.sh)";

    TestSource src(3);
    AppDemodRecord rec = MakeRecord(2000000, 11, 0);
    CAppGuiChannelSingle w(2, &rec, &src.status, true, "VHF 1", nullptr, false);
    ASSERT_EQ(w.freqSel.DecimalPoint(), ',');
    ASSERT_EQ(w.freqSel.GroupSeparator(), '.');
    // 1536 carriers around 14 dB: x range 0 ... 20, y range 0 ... 1536.
    w.carriers.assign(1536, 0.0f);
    for (int k = 0; k < 1536; ++k)
        w.carriers[static_cast<size_t>(k)] = 8.0f + 0.007f * static_cast<float>(k);
    w.subView.dabPage = 4;

    ImGuiHeadless gui(ImVec2(1200, 600));
    ImPlot::CreateContext();
    ImPlot::SetGroupedNumberFormatter(FormatGroupedNumber); // as the program sets it at start
    for (int f = 0; f < 3; ++f)
        gui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 500));
            ImGui::Begin("VHF 1");
            DrawDabPanels(w, ImVec2(1100, 450), nullptr);
            ImGui::End();
        });
    const ImPlotPlot* stats = nullptr;
    for (const auto& [id, plot] : ImPlot::GetCurrentContext()->Plots)
        if (plot->Axes[ImAxis_X1].Label == "dB" && plot->Axes[ImAxis_Y1].Label == "CDF")
            stats = plot.get();
    ASSERT_NE(stats, nullptr) << "the Stats page's plot was not drawn";
    int grouped = 0, labels = 0;
    for (ImAxis a : {ImAxis_X1, ImAxis_Y1}) {
        const ImPlotTicker& t = stats->Axes[a].Ticker;
        for (int k = 0; k < t.TickCount(); ++k) {
            if (!t.Ticks[k].ShowLabel || t.Ticks[k].TextOffset < 0)
                continue;
            ++labels;
            const double v = t.Ticks[k].PlotPos;
            EXPECT_EQ(std::string(t.GetText(k)), GermanTick(v)) << "axis " << a << " value " << v;
            grouped += std::fabs(v) >= 1000.0 ? 1 : 0;
        }
    }
    EXPECT_GT(labels, 4);
    EXPECT_GT(grouped, 0) << "no tick of 1000 or more: the grouping was not exercised";
    ImPlot::SetGroupedNumberFormatter(nullptr);
    ImPlot::DestroyContext();
}

TEST_F(DabPanelsDrawn, MuteAndVolumeReachTheDecoderWhenTheyChange)
{
    TestSource src(3);
    AppDemodRecord rec = MakeRecord(2000000, 11, 0);
    CAppGuiChannelSingle w(2, &rec, &src.status, true, "VHF 1", nullptr, false);
    ASSERT_NE(w.DabDecoder(), nullptr);
    CDABXAudio2& out = w.DabDecoder()->Demodulator().FrameDecoder().Audio();
    appGuiSettings.bChannelsAutoMute = false;
    w.set.dabVolume = -20.0f;
    w.muteButton = false;
    w.ApplyDabAudio();
    EXPECT_NEAR(out.Volume(), 0.1f, 1e-6);
    EXPECT_FALSE(out.Mute());
    w.muteButton = true;
    w.ApplyDabAudio();
    EXPECT_TRUE(out.Mute());
    EXPECT_NEAR(out.Volume(), 0.1f, 1e-6); // kept for the unmute
    w.muteButton = false;
    w.set.dabVolume = 5.0f; // above 0 dB: applied as 0 dB
    w.ApplyDabAudio();
    EXPECT_FALSE(out.Mute());
    EXPECT_FLOAT_EQ(out.Volume(), 1.0f);
    // A closed window is muted.
    w.closed = true;
    w.ApplyDabAudio();
    EXPECT_TRUE(out.Mute());
}


// The switch into DAB+ asks for one tune to the nearest DAB channel. While
// the board may not move there the tune is held: the window stays where it
// is, the information area names no channel and no service is remembered
// for one; the frame's retry makes the tune as soon as it may be made.
TEST_F(DabPanelsDrawn, HeldChannelTuneIsMadeOnceTheBoardMayMove)
{
    constexpr double k5A = 174928000.0;
    struct Case {
        const char* what;
        double vhf1Hz, vhf2Hz;  // vhf2Hz 0: VHF 2 off
        bool recording;
    } cases[] = {
        {"a recording holds the centre", 98200000.0, 0.0, true},
        {"VHF 2 keeps the shared clock on 112-162 MHz", 150000000.0, 140000000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSource src(3);
        src.status.vhf1Enable = 1;
        src.status.vhf2Enable = c.vhf2Hz != 0.0 ? 1 : 0;
        src.status.dDDCFreq[2] = c.vhf1Hz;
        src.status.dDDCFreq[3] = c.vhf2Hz;
        CDataSourceOrvane board(&src.status);
        AppDemodRecord rec = MakeRecord(2000000, EDEMOD_AM, 0);
        CAppGuiChannelSingle w(2, &rec, &src.status, true, "VHF 1", nullptr, false);
        ChannelDataSource = &board;
        board._bRecording = c.recording;
        int dabIndex = -1;
        for (int i = 0; i < w.ModeCount(); ++i)
            if (w.ModeAt(i) == EDEMOD_DAB)
                dabIndex = i;
        ASSERT_GE(dabIndex, 0);

        ASSERT_TRUE(w.subView.SetModo(dabIndex));
        EXPECT_TRUE(w.IsDabCode());
        EXPECT_TRUE(w.dabTunePending);
        EXPECT_EQ(w.TunedHz(), c.vhf1Hz);
        EXPECT_EQ(double{src.status.dDDCFreq[2]}, c.vhf1Hz);
        EXPECT_EQ(w.InfoDabChannelIndex(), -1);
        const DabChannelLineText held = DabChannelLine(w.InfoDabChannelIndex(), w.TunedHz());
        EXPECT_EQ(held.line, "CH:- - - ");
        EXPECT_EQ(held.freq, DabChannelFreqText(c.vhf1Hz));
        // A service chosen meanwhile is remembered for no channel.
        w.set.dabService[0] = 0;
        w.SetDabService(0x5A01);
        EXPECT_EQ(w.set.dabService[0], 0);
        // The user's Snap tune goes to the same channel and is refused too;
        // the frame's retry changes nothing while the board may not move.
        EXPECT_FALSE(w.CheckFrequency(176000.0, w.set.center));  // kHz, nearest 5A
        w.TuneToDabChannel();
        EXPECT_TRUE(w.dabTunePending);
        EXPECT_EQ(double{src.status.dDDCFreq[2]}, c.vhf1Hz);

        // The recording ends, or VHF 2 moves to the other clock band.
        board._bRecording = false;
        if (c.vhf2Hz != 0.0)
            src.status.dDDCFreq[3] = 100000000.0;
        w.TuneToDabChannel();
        EXPECT_FALSE(w.dabTunePending);
        EXPECT_EQ(double{src.status.dDDCFreq[2]}, k5A);
        EXPECT_EQ(w.TunedHz(), k5A);
        EXPECT_EQ(w.InfoDabChannelIndex(), 0);
        EXPECT_EQ(DabChannelLine(w.InfoDabChannelIndex(), w.TunedHz()).line, "CH:5A ");
        ChannelDataSource = nullptr;
    }
}

// Leaving DAB+ while a tune is held drops it: no tune follows later.
TEST_F(DabPanelsDrawn, HeldChannelTuneIsDroppedWhenTheModeChanges)
{
    TestSource src(3);
    src.status.vhf1Enable = 1;
    src.status.dDDCFreq[2] = 98200000.0;
    CDataSourceOrvane board(&src.status);
    AppDemodRecord rec = MakeRecord(2000000, EDEMOD_AM, 0);
    CAppGuiChannelSingle w(2, &rec, &src.status, true, "VHF 1", nullptr, false);
    ChannelDataSource = &board;
    board._bRecording = true;
    int dabIndex = -1, amIndex = -1;
    for (int i = 0; i < w.ModeCount(); ++i) {
        if (w.ModeAt(i) == EDEMOD_DAB)
            dabIndex = i;
        if (w.ModeAt(i) == EDEMOD_AM)
            amIndex = i;
    }
    ASSERT_GE(dabIndex, 0);
    ASSERT_GE(amIndex, 0);
    ASSERT_TRUE(w.subView.SetModo(dabIndex));
    ASSERT_TRUE(w.dabTunePending);
    ASSERT_TRUE(w.subView.SetModo(amIndex));
    board._bRecording = false;
    w.TuneToDabChannel();
    EXPECT_FALSE(w.dabTunePending);
    EXPECT_EQ(double{src.status.dDDCFreq[2]}, 98200000.0);
    ChannelDataSource = nullptr;
}

} // namespace
