// Plots in a headless GUI frame: the frame as a GUI item, fits and limits,
// input on free and locked axes, ticks and their labels, queries, tags, item
// colours, and bad input (empty, NaN, zero-size, clipped plots).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ui/ImGuiHeadless.h"
#include "ui/plot/PlotPicture.h"
#include "ui/plot/implot_internal.h"

namespace {

// Compares all four components with exact float equality and no tolerance, so it holds only when
// both colours carry identical bits; a NaN component never compares equal.
bool Same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Midpoint of the rectangle, e.g. Min (10, 20) and Max (110, 220) give (60, 120); tests aim the
// pointer here to land well inside the plot area or an axis strip.
ImVec2 Center(const ImRect& r) { return ImVec2((r.Min.x + r.Max.x) * 0.5f, (r.Min.y + r.Max.y) * 0.5f); }

// Each test gets a fresh plot context on top of an 800 by 600 headless GUI, so plot state, item
// colours and limits never carry over between tests.
class PlotFrame : public ::testing::Test {
protected:
    // gui_ is constructed before the body runs, so the GUI exists by the time the plot context is
    // created on top of it.
    PlotFrame() : gui_(ImVec2(800, 600)) { ctx_ = ImPlot::CreateContext(); }
    ~PlotFrame() override {
        // The plot context is destroyed in the body, before gui_ (a member) is torn down. The
        // grouped formatter is global and outlives the context, so it is reset here; otherwise one
        // installed by a test would leak into the next.
        ImPlot::DestroyContext(ctx_);
        ImPlot::SetGroupedNumberFormatter(nullptr);
    }

    // One frame with one plot of the given setup; `inside` runs between the
    // setup and EndPlot, `after` right after EndPlot (GUI item queries).
    void Frame(const std::function<void()>& setup, const std::function<void()>& inside = {},
               const std::function<void()>& after = {}, ImVec2 size = ImVec2(600, 300), ImPlotFlags flags = 0) {
        // BeginPlot's result is kept in visible_. When it is false no callback runs, EndPlot is
        // not called, and plot_ keeps whatever the last visible frame stored, so tests must check
        // visible_ before trusting plot_.
        gui_.Frame([&] {
            visible_ = ImPlot::BeginPlot("##test", size, flags);
            if (!visible_) return;
            // The plot pointer is captured right after BeginPlot so tests can read the plot's
            // rects, axes and tags once the frame is over.
            plot_ = ImPlot::GetCurrentPlot();
            if (setup) setup();
            if (inside) inside();
            ImPlot::EndPlot();
            // Running after EndPlot makes the GUI's last item the plot's frame, so item queries
            // such as IsItemHovered and GetItemRectMin refer to the whole plot.
            if (after) after();
        });
    }

    // Headless GUI whose display is 800 by 600; the test's mouse input and frames go through it.
    ImGuiHeadless gui_;
    ImPlotContext* ctx_ = nullptr;
    // Last plot seen by Frame; it is stale after a frame in which the plot was not visible.
    ImPlotPlot* plot_ = nullptr;
    bool visible_ = false;
};

// Returns n evenly spaced values from a to b inclusive, e.g. Ramp(101, 100, 200) gives 100, 101,
// ..., 200. It needs n of at least 2, since the step divides by n - 1. With the integer ends used
// here both end points come out exact, which the exact-equality checks rely on.
std::vector<double> Ramp(int n, double a, double b) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = a + (b - a) * i / (n - 1);
    return v;
}

TEST_F(PlotFrame, PressMakesTheFrameActiveAndHoveredAfterEndPlot) {
    // A first frame lays the plot out; only then are its rects known and the pointer can be aimed
    // at them.
    Frame({});
    ASSERT_TRUE(visible_);
    const ImRect plot_rect = plot_->PlotRect;
    const ImRect frame_rect = plot_->FrameRect;
    gui_.MoveMouse(Center(plot_rect));
    bool hovered = false, active = false;
    ImVec2 item_min, item_max;
    // Runs after EndPlot, so it describes the plot's frame item. The checks therefore compare
    // against FrameRect, which includes the axis and label space, and not against PlotRect.
    auto query = [&] {
        hovered = ImGui::IsItemHovered();
        active = ImGui::IsItemActive();
        item_min = ImGui::GetItemRectMin();
        item_max = ImGui::GetItemRectMax();
    };
    Frame({}, {}, query);
    EXPECT_TRUE(hovered);
    EXPECT_FALSE(active);
    EXPECT_EQ(item_min.x, frame_rect.Min.x);
    EXPECT_EQ(item_max.y, frame_rect.Max.y);

    // The press and the frame that sees it are enough: the frame becomes active in that same
    // frame, while hovering and IsPlotHovered stay true.
    gui_.PressMouse(ImGuiMouseButton_Left);
    bool plot_hovered = false;
    Frame({}, [&] { plot_hovered = ImPlot::IsPlotHovered(); }, query);
    EXPECT_TRUE(active);
    EXPECT_TRUE(hovered);
    EXPECT_TRUE(plot_hovered);

    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame({}, {}, query);
    EXPECT_FALSE(active);

    // The right button makes it active too (the settings menu opens on it).
    gui_.PressMouse(ImGuiMouseButton_Right);
    // Only the right button is down here; the frame still reports itself active.
    Frame({}, {}, query);
    EXPECT_TRUE(active);
    gui_.ReleaseMouse(ImGuiMouseButton_Right);
    Frame({}, {}, query);
    EXPECT_FALSE(active);
}

TEST_F(PlotFrame, PointerOutsideIsNotHovered) {
    Frame({});
    // 700, 500 lies inside the 800 by 600 window but beyond the 600 by 300 plot. Both flags start
    // true, so a query that never ran would also fail the test.
    gui_.MoveMouse(ImVec2(700, 500));  // inside the window, outside the plot
    bool hovered = true, plot_hovered = true;
    Frame({}, [&] { plot_hovered = ImPlot::IsPlotHovered(); }, [&] { hovered = ImGui::IsItemHovered(); });
    EXPECT_FALSE(hovered);
    EXPECT_FALSE(plot_hovered);
}

TEST_F(PlotFrame, AutoFitIsExactlyTheDataRange) {
    // The NaN at ys[50] and the infinite x at xs[10] must be left out of the fit. The extremes 100
    // and 200 sit at xs[0] and xs[100], and -3 and 7 at ys[0] and ys[100], so neither bad value
    // hides an extreme.
    std::vector<double> xs = Ramp(101, 100, 200), ys = Ramp(101, -3, 7);
    ys[50] = NAN;  // a gap: ignored by the fit
    xs[10] = INFINITY;
    auto setup = [] { ImPlot::SetupAxes(nullptr, nullptr, ImPlotAxisFlags_AutoFit, ImPlotAxisFlags_AutoFit); };
    auto inside = [&] { ImPlot::PlotLine("data", xs.data(), ys.data(), int(xs.size())); };
    Frame(setup, inside);
    // A second frame is needed because the first still shows the limits in force before any fit.
    // Exact equality shows the fit adds no padding.
    Frame(setup, inside);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Min, 100);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Max, 200);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Min, -3);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Max, 7);
}

TEST_F(PlotFrame, FirstFrameFitsWhenNoLimitsAreGiven) {
    const std::vector<float> v{2, 4, 8, 6};
    // Values plotted against their index with xscale 0.5 and xstart 10 give x = 10, 10.5, 11,
    // 11.5, so the first-frame fit spans x 10 to 11.5 and y 2 to 8.
    Frame({}, [&] { ImPlot::PlotLine("v", v.data(), 4, 0.5, 10.0); });
    Frame({}, [&] { ImPlot::PlotLine("v", v.data(), 4, 0.5, 10.0); });
    EXPECT_DOUBLE_EQ(plot_->Axes[ImAxis_X1].Range.Min, 10.0);
    EXPECT_DOUBLE_EQ(plot_->Axes[ImAxis_X1].Range.Max, 11.5);
    EXPECT_DOUBLE_EQ(plot_->Axes[ImAxis_Y1].Range.Min, 2.0);
    EXPECT_DOUBLE_EQ(plot_->Axes[ImAxis_Y1].Range.Max, 8.0);
}

TEST_F(PlotFrame, RangeFitOnlyCountsPointsInsideTheOtherAxis) {
    const std::vector<double> xs = Ramp(21, 0, 20), ys = Ramp(21, 0, 20);
    auto setup = [] {
        // With RangeFit, the Y fit counts only points whose x lies in the X range. X is forced to
        // 0..10 every frame, so of the y = x points 0..20 only 0..10 count.
        ImPlot::SetupAxes(nullptr, nullptr, 0, ImPlotAxisFlags_AutoFit | ImPlotAxisFlags_RangeFit);
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 10, ImPlotCond_Always);
    };
    auto inside = [&] { ImPlot::PlotLine("y=x", xs.data(), ys.data(), 21); };
    Frame(setup, inside);
    Frame(setup, inside);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Min, 0);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Max, 10);
}

TEST_F(PlotFrame, LockedAxesIgnoreDragWheelAndDoubleClick) {
    const std::vector<double> xs = Ramp(64, 14000, 14300), ys = Ramp(64, -120, -20);
    auto setup = [] {
        // Both axes are locked against input: X is refitted to the data on every frame, and Y is
        // overwritten with -140..0 on every frame, even though the data only spans -120..-20.
        ImPlot::SetupAxis(ImAxis_X1, nullptr, ImPlotAxisFlags_AutoFit | ImPlotAxisFlags_NoSideSwitch);
        ImPlot::SetupAxis(ImAxis_Y1, nullptr, ImPlotAxisFlags_Opposite | ImPlotAxisFlags_NoHighlight);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -140, 0, ImPlotCond_Always);
    };
    // The limits in force while items draw, every frame (input acts before).
    std::vector<ImPlotRect> seen;
    auto inside = [&] {
        ImPlot::PlotLine("FFT", xs.data(), ys.data(), 64);
        seen.push_back(ImPlot::GetPlotLimits());
    };
    // Nine frames in all: two to settle, then hover, press, drag, wheel, release, and a second
    // press and release forming a double click. Each frame records the limits through inside.
    Frame(setup, inside);
    Frame(setup, inside);
    const ImVec2 c = Center(plot_->PlotRect);
    gui_.MoveMouse(c);
    Frame(setup, inside);
    gui_.PressMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    // Drags 80 pixels right and 40 down while the left button is held; on a free plot this would
    // pan both axes.
    gui_.MoveMouse(ImVec2(c.x + 80, c.y + 40));  // drag
    Frame(setup, inside);
    gui_.Wheel(3);
    Frame(setup, inside);
    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    gui_.PressMouse(ImGuiMouseButton_Left);  // second click: double click
    Frame(setup, inside);
    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    ASSERT_EQ(seen.size(), 9u);
    // Checking every frame, and not just the last, catches a change that a later frame would undo,
    // such as a pan followed by a refit.
    for (size_t f = 1; f < seen.size(); ++f) {  // frame 0 shows the initial limits before the first fit
        SCOPED_TRACE(f);
        EXPECT_EQ(seen[f].X.Min, 14000);
        EXPECT_EQ(seen[f].X.Max, 14300);
        EXPECT_EQ(seen[f].Y.Min, -140);
        EXPECT_EQ(seen[f].Y.Max, 0);
    }
}

TEST_F(PlotFrame, OnceLimitsThenTheUserPansZoomsAndFits) {
    const std::vector<double> xs = Ramp(11, 200, 300), ys = Ramp(11, 5, 6);
    auto setup = [] {
        // Once limits apply on the plot's first frame only. The data (x 200..300, y 5..6) lies
        // wholly outside 0..100 by 0..1, so any initial fit to the data would show in the range.
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 100, ImPlotCond_Once);
        ImPlot::SetupAxisLimits(ImAxis_Y1, 0, 1, ImPlotCond_Once);
    };
    auto inside = [&] { ImPlot::PlotLine("line", xs.data(), ys.data(), 11); };
    Frame(setup, inside);
    Frame(setup, inside);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Min, 0);  // Once limits, no initial fit
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Max, 100);
    const ImRect pr = plot_->PlotRect;
    // Converts pixels to X units at the Once range. For example, a 500-pixel-wide plot area gives
    // 0.2 units per pixel, so a 50-pixel drag moves the range by 10.
    const double units_per_px = 100.0 / pr.GetWidth();
    const ImVec2 c = Center(pr);
    gui_.MoveMouse(c);
    Frame(setup, inside);
    gui_.PressMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    // A drag to the right pulls the content with the pointer, so the X range slides left. With 0.2
    // units per pixel, 0..100 becomes -10..90.
    gui_.MoveMouse(ImVec2(c.x + 50, c.y));
    Frame(setup, inside);
    EXPECT_NEAR(plot_->Axes[ImAxis_X1].Range.Min, -50 * units_per_px, 1e-9);
    EXPECT_NEAR(plot_->Axes[ImAxis_X1].Range.Max, 100 - 50 * units_per_px, 1e-9);
    EXPECT_NEAR(plot_->Axes[ImAxis_Y1].Range.Size(), 1.0, 1e-12);  // no vertical movement
    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);

    // Wheel: zoom in about the pointer.
    const double before = plot_->Axes[ImAxis_X1].Range.Size();
    // One wheel notch zooms both axes about the pointer by a factor of 0.9 in size, so an X size
    // of 100 becomes 90 and the Y size of 1 becomes 0.9.
    gui_.Wheel(1);
    Frame(setup, inside);
    EXPECT_NEAR(plot_->Axes[ImAxis_X1].Range.Size(), before * 0.9, 1e-9);
    EXPECT_NEAR(plot_->Axes[ImAxis_Y1].Range.Size(), 0.9, 1e-9);

    // Double click: fit to the data (applied at the end of the frame).
    gui_.PressMouse(ImGuiMouseButton_Left);
    // Two press and release pairs in a row make a double click. The read comes after the final
    // release frame, so the fit has been applied by then.
    Frame(setup, inside);
    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    gui_.PressMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame(setup, inside);
    // The double-click fit lands exactly on the data range, with no padding, even though the Once
    // limits are still passed in on every frame.
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Min, 200);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Max, 300);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Min, 5);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Max, 6);
}

TEST_F(PlotFrame, WheelOverThePlotDoesNotScrollTheWindow) {
    // A window taller than the display scrolls with the wheel, except over a
    // plot, locked or not.
    float scroll = -1;
    // One frame: a 400 by 200 plot, then a 2000-pixel-high dummy so the window's content is far
    // taller than the 600-pixel display and the window can scroll. The scroll position is read at
    // the end of the frame.
    auto frame = [&](bool locked) {
        gui_.Frame([&] {
            if (ImPlot::BeginPlot("##wheel", ImVec2(400, 200))) {
                if (locked) {
                    ImPlot::SetupAxisLimits(ImAxis_X1, 0, 1, ImPlotCond_Always);
                    ImPlot::SetupAxisLimits(ImAxis_Y1, 0, 1, ImPlotCond_Always);
                }
                plot_ = ImPlot::GetCurrentPlot();
                ImPlot::EndPlot();
            }
            ImGui::Dummy(ImVec2(10, 2000));
            scroll = ImGui::GetScrollY();
        });
    };
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        // Moving off the window first clears any hover left over from the previous iteration. The
        // first frame then lays the plot out so its rect can be aimed at.
        gui_.MoveMouse(ImVec2(-100, -100));
        frame(locked);
        gui_.MoveMouse(Center(plot_->PlotRect));
        frame(locked);
        // A second frame with the pointer over the plot lets the hover settle before the wheel
        // turns.
        frame(locked);
        // A negative wheel turn would scroll the window down. The extra frame after it lets any
        // scroll the wheel caused show up in GetScrollY.
        gui_.Wheel(-2);
        frame(locked);
        frame(locked);
        EXPECT_EQ(scroll, 0.0f);
    }
    // Below the plot the window scrolls.
    gui_.MoveMouse(ImVec2(200, 500));
    // 200, 500 lies below the 200-pixel-high plot but still inside the window, so the same wheel
    // turn now reaches the window.
    frame(false);
    gui_.Wheel(-2);
    frame(false);
    frame(false);
    EXPECT_GT(scroll, 0.0f);
}

TEST_F(PlotFrame, CustomTicksKeepTheirValuesAndLabels) {
    const char* labels[3] = {"lo", "mid", "hi"};
    auto setup = [&] {
        ImPlot::SetupAxisLimits(ImAxis_Y1, -140, 0, ImPlotCond_Always);
        // Fifteen evenly spaced ticks over -140..0 give a step of 140 / 14 = 10, i.e. -140, -130,
        // ..., 0. All of them are major and labelled with their values.
        ImPlot::SetupAxisTicks(ImAxis_Y1, -140, 0, 15);
        const double xt[3] = {1, 2, 3};
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 4, ImPlotCond_Always);
        // Ticks at 1, 2 and 3 with the given texts. On a 0..4 range, 2 is the middle, so tick 1
        // must sit within a pixel of the plot area's centre.
        ImPlot::SetupAxisTicks(ImAxis_X1, xt, 3, labels);
    };
    Frame(setup);
    const ImPlotTicker& y = plot_->Axes[ImAxis_Y1].Ticker;
    ASSERT_EQ(y.TickCount(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_NEAR(y.Ticks[i].PlotPos, -140 + 10.0 * i, 1e-9);
        EXPECT_TRUE(y.Ticks[i].Major);
    }
    EXPECT_STREQ(y.GetText(0), "-140");
    EXPECT_STREQ(y.GetText(14), "0");
    // Y pixels run from the bottom edge up to the top edge.
    EXPECT_FLOAT_EQ(y.Ticks[0].PixelPos, IM_ROUND(plot_->PlotRect.Max.y));
    // Tick pixels are compared with the rounded edge positions, because tick positions are snapped
    // to whole pixels.
    EXPECT_FLOAT_EQ(y.Ticks[14].PixelPos, IM_ROUND(plot_->PlotRect.Min.y));
    const ImPlotTicker& x = plot_->Axes[ImAxis_X1].Ticker;
    ASSERT_EQ(x.TickCount(), 3);
    EXPECT_STREQ(x.GetText(1), "mid");
    EXPECT_NEAR(x.Ticks[1].PixelPos, Center(plot_->PlotRect).x, 1.0);
}

TEST_F(PlotFrame, GeneratedTicksAreNiceAndInsideTheRange) {
    // Range width 275. The generated majors fall on multiples of 50 (14050 up to 14250), and every
    // tick, major or minor, must stay inside the range.
    auto setup = [] { ImPlot::SetupAxisLimits(ImAxis_X1, 14012.5, 14287.5, ImPlotCond_Always); };
    Frame(setup);
    const ImPlotAxis& ax = plot_->Axes[ImAxis_X1];
    int majors = 0;
    for (int i = 0; i < ax.Ticker.TickCount(); ++i) {
        const ImPlotTick& t = ax.Ticker.Ticks[i];
        EXPECT_GE(t.PlotPos, ax.Range.Min);
        EXPECT_LE(t.PlotPos, ax.Range.Max);
        if (!t.Major) continue;
        ++majors;
        char expect[32];
        // The default label equals the value printed with %g, e.g. 14050 prints as "14050".
        std::snprintf(expect, sizeof(expect), "%g", t.PlotPos);
        EXPECT_STREQ(ax.Ticker.GetText(i), expect);
        EXPECT_EQ(std::fmod(t.PlotPos, 50.0), 0.0) << t.PlotPos;  // steps of 50 over 600 pixels
    }
    EXPECT_GE(majors, 3);
}

// Writes "[value, decimal sign, group sign, flag]" into a buffer of at least 32 bytes. For
// example, 14050 with ',' and '.' and no one-decimal flag gives "[14050,.0]", the exact text the
// checks rebuild.
void BracketFormatter(char* dest, double value, char dec, char grp, bool one_decimal) {
    std::snprintf(dest, 32, "[%.0f%c%c%d]", value, dec, grp, one_decimal ? 1 : 0);
}

TEST_F(PlotFrame, NumberFormatRewritesGeneratedLabelsWithTheInstalledFormatter) {
    // The formatter is global, not per plot, which is why the fixture's destructor clears it
    // again.
    ImPlot::SetGroupedNumberFormatter(BracketFormatter);
    const char* labels[2] = {"keep", "me"};
    auto setup = [&] {
        // Number format is switched on with ',' passed as the formatter's decimal sign and '.' as
        // its group sign, which gives the ",." in the expected labels.
        ImPlot::SetupNumberFormat(true, ',', '.');
        ImPlot::SetupAxisLimits(ImAxis_X1, 14000, 14300, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, 0, 1, ImPlotCond_Always);
        const double yt[2] = {0, 1};
        // Y ticks with texts of their own, used to show that the formatter rewrites only generated
        // labels.
        ImPlot::SetupAxisTicks(ImAxis_Y1, yt, 2, labels);
    };
    Frame(setup);
    EXPECT_TRUE(plot_->NumberFormat);
    const ImPlotAxis& ax = plot_->Axes[ImAxis_X1];
    bool saw = false;
    for (int i = 0; i < ax.Ticker.TickCount(); ++i) {
        if (!ax.Ticker.Ticks[i].Major) continue;
        char expect[32];
        std::snprintf(expect, sizeof(expect), "[%.0f,.0]", ax.Ticker.Ticks[i].PlotPos);
        EXPECT_STREQ(ax.Ticker.GetText(i), expect);
        saw = true;
    }
    EXPECT_TRUE(saw);
    EXPECT_STREQ(plot_->Axes[ImAxis_Y1].Ticker.GetText(0), "keep");  // given labels stay
    // The settings persist over frames until changed.
    Frame({});
    // No setup call in this frame, yet the flag stays set, so the setting is stored in the plot
    // and not reset each frame.
    EXPECT_TRUE(plot_->NumberFormat);
    Frame([] { ImPlot::SetupNumberFormat(false, '.', ','); });
    EXPECT_FALSE(plot_->NumberFormat);
    // The mouse-text number format is a separate setting; it turns on its own flag and stores ','
    // as the plot's decimal sign.
    Frame([] { ImPlot::SetupMouseTextNumberFormat(',', '.'); });
    EXPECT_TRUE(plot_->MouseTextNumberFormat);
    EXPECT_EQ(plot_->DecimalSep, ',');
}

TEST_F(PlotFrame, ConversionsAndQueriesAgreeWithThePlotArea) {
    auto setup = [] {
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 10, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -140, 0, ImPlotCond_Always);
    };
    Frame(setup);
    const ImVec2 c = Center(plot_->PlotRect);
    // The pointer is placed at the plot area's centre, as laid out by the first frame, before the
    // frame that reads the mouse position.
    gui_.MoveMouse(c);
    ImVec2 pos, size, lo, hi;
    ImPlotPoint back, mouse;
    ImVec2 clip_min, clip_max;
    ImPlotRect limits;
    Frame(setup, [&] {
        pos = ImPlot::GetPlotPos();
        size = ImPlot::GetPlotSize();
        // The lowest limits map to the bottom-left corner of the plot area and the highest to the
        // top-right, because Y pixels grow downward.
        lo = ImPlot::PlotToPixels(0, -140);
        hi = ImPlot::PlotToPixels(ImPlotPoint(10, 0));
        // A pixel a quarter of the way across and halfway down maps back to x = 2.5 (a quarter of
        // 10) and y = -70 (halfway through -140..0).
        back = ImPlot::PixelsToPlot(ImVec2(pos.x + size.x * 0.25f, pos.y + size.y * 0.5f));
        mouse = ImPlot::GetPlotMousePos();
        // Subtracts the linear map from pointer pixel to X value. The remainder is 0 only if
        // GetPlotMousePos uses the same map as the plot area.
        mouse.x -= 10.0 * (ImGui::GetIO().MousePos.x - pos.x) / size.x;  // 0 when consistent
        limits = ImPlot::GetPlotLimits();
        ImDrawList* dl = ImPlot::GetPlotDrawList();
        clip_min = dl->GetClipRectMin();
        clip_max = dl->GetClipRectMax();
    });
    const ImRect& pr = plot_->PlotRect;
    EXPECT_EQ(pos.x, pr.Min.x);
    EXPECT_EQ(size.y, pr.GetHeight());
    EXPECT_FLOAT_EQ(lo.x, pr.Min.x);
    EXPECT_FLOAT_EQ(lo.y, pr.Max.y);
    EXPECT_FLOAT_EQ(hi.x, pr.Max.x);
    EXPECT_FLOAT_EQ(hi.y, pr.Min.y);
    EXPECT_NEAR(back.x, 2.5, 1e-9);
    EXPECT_NEAR(back.y, -70, 1e-9);
    EXPECT_NEAR(mouse.x, 0.0, 1e-9);
    // The expected Y uses the pointer's whole-pixel row, floor(c.y), measured up from the bottom
    // edge as a fraction of the height and scaled onto -140..0.
    EXPECT_NEAR(mouse.y, -140.0 + 140.0 * (pr.Max.y - std::floor(c.y)) / pr.GetHeight(), 1e-9);
    EXPECT_EQ(limits.X.Max, 10);
    EXPECT_EQ(limits.Y.Min, -140);
    // The draw list is clipped to the data area while the plot is open.
    EXPECT_FLOAT_EQ(clip_min.x, pr.Min.x);
    EXPECT_FLOAT_EQ(clip_max.y, pr.Max.y);
}

TEST_F(PlotFrame, ZeroPaddingWithoutDecorationsFillsTheFrame) {
    auto setup = [] {
        ImPlot::SetupAxes(nullptr, nullptr, ImPlotAxisFlags_NoTickLabels, ImPlotAxisFlags_NoTickLabels);
    };
    // The style variable is pushed before BeginPlot and popped after the frame, so it is in force
    // for the whole layout.
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotPadding, ImVec2(0, 0));
    Frame(setup, {}, {}, ImVec2(300, 200), ImPlotFlags_NoTitle);
    ImPlot::PopStyleVar();
    EXPECT_EQ(plot_->PlotRect.Min.x, plot_->FrameRect.Min.x);
    EXPECT_EQ(plot_->PlotRect.Max.x, plot_->FrameRect.Max.x);
    EXPECT_EQ(plot_->PlotRect.Max.y, plot_->FrameRect.Max.y);
    // The frame keeps the requested 300-pixel width. With zero padding and no title or tick
    // labels, the plot area reaches the frame's left, right and bottom edges.
    EXPECT_EQ(plot_->FrameRect.GetWidth(), 300);
}

TEST_F(PlotFrame, OppositeYAxisReservesItsWidestLabelOnTheRight) {
    auto setup = [] {
        ImPlot::SetupAxis(ImAxis_X1, nullptr, ImPlotAxisFlags_AutoFit);
        // The Y axis sits on the right, so its tick labels take space on the right side of the
        // frame and none on the left.
        ImPlot::SetupAxis(ImAxis_Y1, nullptr, ImPlotAxisFlags_Opposite);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -140, 0, ImPlotCond_Always);
        ImPlot::SetupAxisTicks(ImAxis_Y1, -140, 0, 15);
    };
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotPadding, ImVec2(0, 0));
    Frame(setup, {}, {}, ImVec2(600, 300), ImPlotFlags_CanvasOnly);
    ImPlot::PopStyleVar();
    // The widest Y tick label as measured by the ticker; this is the width the layout must
    // reserve.
    const float widest = ImPlot::GetCurrentContext() ? plot_->Axes[ImAxis_Y1].Ticker.MaxSize.x : 0;
    EXPECT_GT(widest, 0);
    // The space between the plot area's right edge and the frame's right edge is exactly the
    // widest label plus the horizontal label padding.
    EXPECT_FLOAT_EQ(plot_->FrameRect.Max.x - plot_->PlotRect.Max.x, widest + ImPlot::GetStyle().LabelPadding.x);
    EXPECT_EQ(plot_->PlotRect.Min.x, plot_->FrameRect.Min.x);
    // The Y axis's hover strip starts where the plot area ends, so hovering the labels does not
    // overlap the data area.
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].HoverRect.Min.x, plot_->PlotRect.Max.x);
}

TEST_F(PlotFrame, XAxisItemIdAndAreaServeTheProgramsOwnButton) {
    auto setup = [] { ImPlot::SetupAxis(ImAxis_X1, nullptr, ImPlotAxisFlags_AutoFit); };
    Frame(setup);
    const ImPlotAxis& x = plot_->Axes[ImAxis_X1];
    // The X axis's ID is the plot's ID plus one. A caller can build its own button on this ID and
    // the axis's hover strip below the plot area.
    EXPECT_EQ(x.ID, plot_->ID + 1);
    EXPECT_EQ(x.HoverRect.Min.y, plot_->PlotRect.Max.y);
    EXPECT_GT(x.HoverRect.GetHeight(), 0);
    gui_.MoveMouse(Center(x.HoverRect));
    bool held = false, pressed = false;
    auto axis_button = [&] {
        ImPlotAxis& ax = ImPlot::GetCurrentPlot()->Axes[ImAxis_X1];
        // Marks the axis ID as alive this frame, so the GUI does not drop it as active while the
        // button is held without a regular item being submitted.
        ImGui::KeepAliveID(ax.ID);
        bool hov = false;
        // With PressedOnClick, the press is reported in the frame the button goes down, and held
        // stays true until release. AllowItemOverlap lets the button share its area with the
        // plot's own item.
        pressed = ImGui::ButtonBehavior(ax.HoverRect, ax.ID, &hov, &held,
                                        ImGuiButtonFlags_PressedOnClick | ImGuiButtonFlags_AllowItemOverlap |
                                            ImGuiButtonFlags_FlattenChildren | ImGuiButtonFlags_MouseButtonLeft);
    };
    Frame(setup, axis_button);
    gui_.PressMouse(ImGuiMouseButton_Left);
    Frame(setup, axis_button);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(held);
    Frame(setup, axis_button);
    EXPECT_TRUE(held);
    // The plot notices that its axis ID is held by the caller's button and marks the axis as held.
    EXPECT_TRUE(plot_->Axes[ImAxis_X1].Held);  // highlighted as held
    gui_.ReleaseMouse(ImGuiMouseButton_Left);
    Frame(setup, axis_button);
    EXPECT_FALSE(held);
}

TEST_F(PlotFrame, TagsAreQueuedWithTheirTexts) {
    auto setup = [] { ImPlot::SetupAxisLimits(ImAxis_X1, 14000, 14300, ImPlotCond_Always); };
    const ImVec4 col(0.98f, 0.98f, 0.0f, 0.8f);
    int vertices_with = 0, vertices_without = 0;
    Frame(setup, [&] {
        ImPlot::TagX(14100, col, "%d", 2);
        ImPlot::TagX(14150.5, col);
        // 20000 is outside 14000..14300. The tag is still queued, so the tag count is 3, but it is
        // not drawn.
        ImPlot::TagX(20000, col, "%d", 3);  // outside: queued, not drawn
    });
    ASSERT_EQ(plot_->Tags.size(), 3u);
    EXPECT_EQ(plot_->Tags[0].Text, "2");
    // A tag with no format is labelled with its value, 14150.5.
    EXPECT_EQ(plot_->Tags[1].Text, "14150.5");
    EXPECT_TRUE(Same(plot_->Tags[0].Color, col));
    // These two frames bypass Frame because they read the window's draw list after the plot ends.
    // plot_ is not updated by them.
    gui_.Frame([&] {
        if (ImPlot::BeginPlot("##test", ImVec2(600, 300))) {
            setup();
            ImPlot::TagX(14100, col, "%d", 2);
            ImPlot::EndPlot();
        }
        vertices_with = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    });
    gui_.Frame([&] {
        if (ImPlot::BeginPlot("##test", ImVec2(600, 300))) {
            setup();
            ImPlot::EndPlot();
        }
        vertices_without = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    });
    // The only difference between the two frames is the tag at 14100, so the extra vertices are
    // the drawn tag.
    EXPECT_GT(vertices_with, vertices_without);
}

TEST_F(PlotFrame, FirstItemTakesTheColormapsFirstColour) {
    const std::vector<double> v{1, 2, 3};
    ImVec4 first, second, first_again;
    // Items with no style set take colours from the colormap in order of first appearance: 0 for
    // "FFT", 1 for "other".
    Frame({}, [&] {
        ImPlot::PlotLine("FFT", v.data(), 3);
        first = ImPlot::GetLastItemColor();
        ImPlot::PlotLine("other", v.data(), 3);
        second = ImPlot::GetLastItemColor();
    });
    EXPECT_TRUE(Same(first, ImPlot::GetColormapColor(0)));
    EXPECT_TRUE(Same(second, ImPlot::GetColormapColor(1)));
    // Colours stay with their items; after busting the cache they are given
    // again in order of appearance.
    Frame({}, [&] {
        // Colours are remembered by item label, so "other" keeps colour 1 even when it is the only
        // item in the frame.
        ImPlot::PlotLine("other", v.data(), 3);
        second = ImPlot::GetLastItemColor();
    });
    EXPECT_TRUE(Same(second, ImPlot::GetColormapColor(1)));
    // Busting the item cache forgets the remembered colours. "other" is then the first item to
    // appear and takes colour 0.
    ImPlot::BustItemCache();
    Frame({}, [&] {
        ImPlot::PlotLine("other", v.data(), 3);
        first_again = ImPlot::GetLastItemColor();
    });
    EXPECT_TRUE(Same(first_again, ImPlot::GetColormapColor(0)));
    // An explicit line style wins.
    Frame({}, [&] {
        // An explicit line colour replaces the colormap colour for this item.
        ImPlot::SetNextLineStyle(ImVec4(1, 0, 0, 1), 2.0f);
        ImPlot::PlotLine("FFT", v.data(), 3);
        first = ImPlot::GetLastItemColor();
    });
    EXPECT_TRUE(Same(first, ImVec4(1, 0, 0, 1)));
}

TEST_F(PlotFrame, CumulativeHistogramOfSixtyFourBinsReachesTheCount) {
    std::vector<float> snr(1536);
    // Values run 0, 0.3, ..., 28.8 in a repeating cycle of 97. snr[0] = 30 raises the maximum to
    // exactly 30, so the default data range is 0..30, split into 64 bins.
    for (size_t i = 0; i < snr.size(); ++i) snr[i] = float(i % 97) * 0.3f;
    snr[0] = 30;
    double largest = 0;
    auto setup = [] {
        ImPlot::SetupAxes("dB", "CDF");
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 30, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, 0, 1536, ImPlotCond_Always);
    };
    Frame(setup, [&] {
        ImPlot::SetNextFillStyle(ImPlot::GetColormapColor(3), 1.0f);
        // In a cumulative histogram the last bin holds every sample. PlotHistogram returns the
        // largest bin count, which is therefore the full 1536.
        largest = ImPlot::PlotHistogram("SNR", snr.data(), int(snr.size()), 64, 1.0, ImPlotRange(),
                                        ImPlotHistogramFlags_Cumulative);
    });
    EXPECT_EQ(largest, 1536.0);
    EXPECT_TRUE(Same(ImPlot::GetLastItemColor(), ImPlot::GetColormapColor(3)));
}

TEST_F(PlotFrame, ScatterWithSquareMarkersDraws) {
    const std::vector<double> i{-1, 0, 1, 1.5}, q{1, 0, -1, 0.5};
    int base = 0, with = 0;
    auto limits = [] {
        ImPlot::SetupAxisLimits(ImAxis_X1, -2, 2, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -2, 2, ImPlotCond_Always);
    };
    // The frame's vertex count with nothing plotted, to show the window draw list already holds
    // the frame's own shapes.
    Frame(limits, [&] { base = ImGui::GetWindowDrawList()->VtxBuffer.Size; });
    Frame(limits, [&] {
        const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        ImPlot::SetNextMarkerStyle(ImPlotMarker_Square, 0.2f);
        ImPlot::PlotScatter("Data 1", i.data(), q.data(), 4);
        // Only the vertices added by the scatter call are counted. All four points lie inside
        // -2..2, so none is culled.
        with = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
    });
    EXPECT_GT(base, 0);
    EXPECT_GE(with, 4 * 4);  // at least a filled quad per point
}

TEST_F(PlotFrame, DenseLineDrawsAStrokePerColumnWithTheDataExtent) {
    // 20,000 points over a plot some 600 px wide: one stroke of two
    // triangles per column is drawn, and the trace still reaches the lowest
    // and highest value.
    const int n = 20000;
    // Values stay within -1 and 1 and inside the -1.5..1.5 limits, so no part of the trace is
    // clipped.
    std::vector<double> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        xs[size_t(i)] = i;
        ys[size_t(i)] = std::sin(i * 0.37) * std::cos(i * 0.011);
    }
    const double lo = *std::min_element(ys.begin(), ys.end()), hi = *std::max_element(ys.begin(), ys.end());
    auto setup = [] {
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 19999, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -1.5, 1.5, ImPlotCond_Always);
    };
    int drawn = 0;
    // Start values such that any vertex moves them. They accumulate over both frames, which draw
    // the same stroke, since the limits are fixed.
    float top = 1e9f, bottom = -1e9f;
    ImVec2 want_top, want_bottom;
    auto inside = [&] {
        ImDrawList* dl = ImPlot::GetPlotDrawList();
        const int before = dl->VtxBuffer.Size;
        ImPlot::PlotLine("dense", xs.data(), ys.data(), n);
        drawn = dl->VtxBuffer.Size - before;
        for (int v = before; v < dl->VtxBuffer.Size; ++v) {
            top = std::min(top, dl->VtxBuffer[v].pos.y);
            bottom = std::max(bottom, dl->VtxBuffer[v].pos.y);
        }
        // The expected pixel rows of the highest and lowest values. Y pixels grow downward, so the
        // highest value gives the smallest y.
        want_top = ImPlot::PlotToPixels(0, hi);
        want_bottom = ImPlot::PlotToPixels(0, lo);
    };
    Frame(setup, inside);
    Frame(setup, inside);
    // One column per whole pixel of width, plus one for a partial column at each edge. The bound
    // allows four vertices, one quad, per column.
    const int columns = int(plot_->PlotRect.GetWidth()) + 2;
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 4 * columns) << "a quad per column";
    // The stroke reaches both extremes, and half the line's width beyond.
    EXPECT_LE(top, want_top.y - 0.5f + 0.01f);
    EXPECT_GE(bottom, want_bottom.y + 0.5f - 0.01f);
    EXPECT_GE(top, want_top.y - 0.5f - 0.01f);
    EXPECT_LE(bottom, want_bottom.y + 0.5f + 0.01f);
}

// Pictures handed to the upload of the dense-line tests; refused while
// `g_refuse_upload` is set.
struct Uploaded {
    // Size of the picture in pixels; rgba holds w * h packed colours, row by row.
    int w, h;
    std::vector<uint32_t> rgba;
};
// Pictures in upload order. The texture ID handed out for the k-th one is 1000 + k, so Painted
// maps an ID back to entry ID - 1001.
std::vector<Uploaded> g_uploaded;
// While set, FakeUpload returns an empty picture, which makes the line fall back to triangles.
bool g_refuse_upload = false;
// The picture fills 0.75 of the texture's width and 0.5 of its height, so Painted divides the UV
// by these to find the texel.
const ImVec2 kUvMax(0.75f, 0.5f);  // as from a texture larger than the picture

PlotPicture FakeUpload(int w, int h, const uint32_t* rgba) {
    // The default-constructed picture carries no texture.
    if (g_refuse_upload) return {};
    // Copies all w * h pixels now, since the caller's buffer need not outlive the call.
    g_uploaded.push_back({w, h, std::vector<uint32_t>(rgba, rgba + size_t(w) * size_t(h))});
    return PlotPicture{reinterpret_cast<ImTextureID>(intptr_t(1000 + g_uploaded.size())), kUvMax};
}

// What the quads among indices [i0, i1) of `dl` paint, pixel by pixel, as
// the rasteriser fills them: corners snapped to 1/256 pixel, a pixel
// covered when its centre lies in the quad (left edge and, the window being
// upside down to the rasteriser, bottom edge included) and in the clip
// rectangle; its colour is the vertex colour, or for a picture the texel its
// centre samples (nearest). Transparent texels paint nothing.
std::map<std::pair<int, int>, uint32_t> Painted(const ImDrawList& dl, int i0, int i1, int* quads = nullptr) {
    // Every 6 indices are read as one axis-aligned quad whose opposite corners are indices 0 and
    // 2, the layout rectangles use in the GUI's draw lists. The index range is clamped to each
    // command's part. Later quads overwrite earlier ones at the same pixel. Snapping mirrors the
    // rasteriser's 1/256-pixel precision.
    auto snap = [](float v) { return float(std::nearbyint(double(v) * 256.0) / 256.0); };
    std::map<std::pair<int, int>, uint32_t> px;
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
        const int from = std::max(int(cmd.IdxOffset), i0), to = std::min(int(cmd.IdxOffset + cmd.ElemCount), i1);
        for (int t = from; t + 5 < to; t += 6) {
            const ImDrawVert& a = dl.VtxBuffer[int(cmd.VtxOffset) + dl.IdxBuffer[t]];
            const ImDrawVert& b = dl.VtxBuffer[int(cmd.VtxOffset) + dl.IdxBuffer[t + 2]];
            const intptr_t id = reinterpret_cast<intptr_t>(cmd.TextureId);
            // IDs above 1000 come from FakeUpload. at() makes an unknown ID throw instead of
            // reading past the list.
            const Uploaded* pic = id > 1000 ? &g_uploaded.at(size_t(id - 1001)) : nullptr;
            if (quads) ++*quads;
            const float x0 = snap(a.pos.x), x1 = snap(b.pos.x), y0 = snap(a.pos.y), y1 = snap(b.pos.y);
            const ImVec4 clip = cmd.ClipRect;
            // A row is covered when its centre lies below y0 and at or above y1, with the bottom
            // edge included. For example, y0 = 5.5 and y1 = 7.5 give rows 6 and 7, with centres
            // 6.5 and 7.5.
            for (int y = int(std::floor(y0 - 0.5f)) + 1; y + 0.5f <= y1; ++y)
                for (int x = int(std::ceil(x0 - 0.5f)); x + 0.5f < x1; ++x) {
                    // The clip rectangle includes its left and top edges but not its right and
                    // bottom ones, tested at the pixel centre.
                    if (x + 0.5f < clip.x || x + 0.5f >= clip.z || y + 0.5f < clip.y || y + 0.5f >= clip.w) continue;
                    uint32_t col = a.col;
                    if (pic != nullptr) {
                        EXPECT_EQ(a.col, IM_COL32_WHITE);
                        // UV is interpolated linearly at the pixel centre between the two corners.
                        // A quad of zero width or height never gets here, because its loops are
                        // empty.
                        const float u = a.uv.x + (b.uv.x - a.uv.x) * (x + 0.5f - a.pos.x) / (b.pos.x - a.pos.x);
                        const float v = a.uv.y + (b.uv.y - a.uv.y) * (y + 0.5f - a.pos.y) / (b.pos.y - a.pos.y);
                        // Nearest sampling: scales UV back from kUvMax to picture pixels and
                        // truncates. For example, u = 0.375 on a 100-pixel-wide picture gives
                        // texel 50.
                        const int tx = int(u / kUvMax.x * float(pic->w)), ty = int(v / kUvMax.y * float(pic->h));
                        if (tx < 0 || tx >= pic->w || ty < 0 || ty >= pic->h) {
                            ADD_FAILURE() << "texel " << tx << "," << ty << " outside the picture";
                            continue;
                        }
                        col = pic->rgba[size_t(ty) * size_t(pic->w) + size_t(tx)];
                    }
                    // Only the alpha byte is tested, so a fully transparent texel leaves the pixel
                    // unpainted.
                    if (col >> IM_COL32_A_SHIFT) px[{x, y}] = col;
                }
        }
    }
    return px;
}

TEST_F(PlotFrame, DenseLinePictureCoversTheStrokesPixels) {
    // A dense line drawn as a picture paints exactly the pixels its strokes
    // paint as triangles, in the line's colour, with one quad per group of
    // columns. Without a texture it is drawn as triangles again; at a
    // framebuffer scale other than 1 no picture is made.
    const int n = 5000;
    std::vector<float> ys(n);
    for (int i = 0; i < n; ++i)
        ys[size_t(i)] = float(std::sin(i * 0.37) * std::cos(i * 0.011)) + (i % 997 == 0 ? 3.0f : 0.0f);
    auto setup = [] {
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 4999, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -1.5, 2.5, ImPlotCond_Always);  // the spikes leave the plot
    };
    // An opaque and a half-transparent colour, each with three line widths: six cases that must
    // all match.
    for (const ImVec4& colour : {ImVec4(0.3f, 0.45f, 0.7f, 1.0f), ImVec4(1.0f, 0.5f, 0.25f, 0.5f)})
        for (float weight : {1.0f, 1.5f, 3.0f}) {
            SCOPED_TRACE(::testing::Message() << "alpha " << colour.w << " weight " << weight);
            const ImDrawList* dl = nullptr;
            int i0 = 0, i1 = 0;
            auto inside = [&] {
                ImDrawList* list = ImPlot::GetPlotDrawList();
                dl = list;
                i0 = list->IdxBuffer.Size;
                ImPlot::SetNextLineStyle(colour, weight);
                ImPlot::PlotLine("dense", ys.data(), n);
                i1 = list->IdxBuffer.Size;
            };
            // Installs the upload hook for exactly one frame, clearing pictures from the previous
            // case first. It then rasterises only the indices the line added. With nullptr, no
            // picture can be made.
            auto paint = [&](PlotPictureUpload upload, int* quads = nullptr) {
                PlotSetPictureUpload(upload);
                g_uploaded.clear();
                Frame(setup, inside);
                PlotSetPictureUpload(nullptr);
                return Painted(*dl, i0, i1, quads);
            };
            // Settles the layout so the following frames draw at the same plot size.
            Frame(setup, inside);
            const auto triangles = paint(nullptr);
            int quads = 0;
            const auto picture = paint(FakeUpload, &quads);
            ASSERT_EQ(g_uploaded.size(), 1u);
            EXPECT_GT(triangles.size(), 1000u);
            // Map equality requires the same set of pixels and the same colour at each one, so the
            // picture reproduces the triangles, blending colour included.
            EXPECT_TRUE(picture == triangles) << picture.size() << " pixels painted, " << triangles.size()
                                              << " by the triangles";
            const int columns = int(plot_->PlotRect.GetWidth()) + 2;
            // The quad count is bounded by the columns rounded up to whole groups of
            // kGroupColumns, plus one.
            EXPECT_LE(quads, (columns + PlotStrokePicture::kGroupColumns - 1) / PlotStrokePicture::kGroupColumns + 1);

            g_refuse_upload = true;
            const auto refused = paint(FakeUpload);
            g_refuse_upload = false;
            EXPECT_TRUE(refused == triangles) << "no texture: triangles";

            // At a framebuffer scale of 2 no upload happens at all; g_uploaded was cleared inside
            // paint, so it must stay empty.
            gui_.IO().DisplayFramebufferScale = ImVec2(2, 2);
            paint(FakeUpload);
            gui_.IO().DisplayFramebufferScale = ImVec2(1, 1);
            EXPECT_TRUE(g_uploaded.empty()) << "no picture at scale 2";
        }
}

TEST_F(PlotFrame, StridedAndOffsetLines) {
    struct Pair {
        float x, y;
    };
    // Interleaved x, y pairs. Starting at &p[0].x and &p[0].y with a stride of sizeof(Pair) bytes
    // reads x = 0..3 and y = 5..8.
    const Pair p[4] = {{0, 5}, {1, 6}, {2, 7}, {3, 8}};
    auto setup = [] { ImPlot::SetupAxes(nullptr, nullptr, ImPlotAxisFlags_AutoFit, ImPlotAxisFlags_AutoFit); };
    // Count 4, no flags, offset 0 and a byte stride; each step moves one whole Pair.
    auto inside = [&] { ImPlot::PlotLine("pairs", &p[0].x, &p[0].y, 4, 0, 1, int(sizeof(Pair))); };
    Frame(setup, inside);
    Frame(setup, inside);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Min, 0);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Max, 3);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Min, 5);
    EXPECT_EQ(plot_->Axes[ImAxis_Y1].Range.Max, 8);
}

TEST_F(PlotFrame, BadDataIsDrawnSafely) {
    // ±1e308 are the finite extremes among the infinities; they are the only values in this set
    // the fit may use.
    const std::vector<double> nan(16, NAN), inf{INFINITY, -INFINITY, 1e308, -1e308};
    const std::vector<float> empty;
    auto setup = [] { ImPlot::SetupAxes(nullptr, nullptr, ImPlotAxisFlags_AutoFit, ImPlotAxisFlags_AutoFit); };
    double h1 = -1, h2 = -1;
    auto inside = [&] {
        ImPlot::PlotLine("nan", nan.data(), 16);
        ImPlot::PlotLine("inf", inf.data(), 4);
        ImPlot::PlotLine("empty", empty.data(), 0);
        // A null pointer with a nonzero count; these calls must not break the frame.
        ImPlot::PlotLine<double>("null", nullptr, 100);
        ImPlot::PlotLine<double>("null xy", nullptr, nullptr, 100);
        ImPlot::PlotScatter("nan", nan.data(), nan.data(), 16);
        // PlotHistogram returns the largest bin count, which is 0 with no samples and with only
        // NaN samples.
        h1 = ImPlot::PlotHistogram("empty", empty.data(), 0, 64);
        h2 = ImPlot::PlotHistogram("nan", nan.data(), 16, 64, 1.0, ImPlotRange(), ImPlotHistogramFlags_Cumulative);
    };
    Frame(setup, inside);
    Frame(setup, inside);
    EXPECT_EQ(h1, 0);
    EXPECT_EQ(h2, 0);
    // Only the finite extremes count; the limits stay finite and ordered.
    const ImPlotRange y = plot_->Axes[ImAxis_Y1].Range;
    EXPECT_TRUE(std::isfinite(y.Min) && std::isfinite(y.Max));
    EXPECT_LT(y.Min, y.Max);
    // The infinities are left out while 1e308 counts, so the Y maximum is exactly 1e308 and the
    // range stays finite and ordered.
    EXPECT_EQ(y.Max, 1e308);
}

TEST_F(PlotFrame, NonFiniteLimitsAreRefused) {
    auto setup = [] { ImPlot::SetupAxisLimits(ImAxis_X1, NAN, INFINITY, ImPlotCond_Always); };
    // Establishes 1..2 first, so the next frame shows whether non-finite limits replace it.
    Frame([] { ImPlot::SetupAxisLimits(ImAxis_X1, 1, 2, ImPlotCond_Always); });
    Frame(setup);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Min, 1);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Max, 2);
    // Equal limits would give an empty range, so the plot widens it on both sides of 5.
    Frame([] { ImPlot::SetupAxisLimits(ImAxis_X1, 5, 5, ImPlotCond_Always); });  // empty: widened
    EXPECT_LT(plot_->Axes[ImAxis_X1].Range.Min, 5);
    EXPECT_GT(plot_->Axes[ImAxis_X1].Range.Max, 5);
    Frame([] { ImPlot::SetupAxisLimits(ImAxis_X1, 9, 3, ImPlotCond_Always); });  // reversed: swapped
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Min, 3);
    EXPECT_EQ(plot_->Axes[ImAxis_X1].Range.Max, 9);
}

TEST_F(PlotFrame, ZeroSizeAndClippedPlotsAreNotVisible) {
    // A width below one pixel makes BeginPlot return false. visible_ then shows that nothing ran.
    Frame({}, {}, {}, ImVec2(0.5f, 100));
    EXPECT_FALSE(visible_);
    Frame({}, {}, {}, ImVec2(200, 0.25f));
    EXPECT_FALSE(visible_);
    bool clipped_visible = true;
    gui_.Frame([&] {
        // y 5000 is far below the 600-pixel display, so the plot is clipped away, BeginPlot
        // returns false and no plot is left current.
        ImGui::SetCursorPosY(5000);  // far below the window
        clipped_visible = ImPlot::BeginPlot("##below", ImVec2(200, 100));
        if (clipped_visible) ImPlot::EndPlot();
    });
    EXPECT_FALSE(clipped_visible);
    EXPECT_EQ(ImPlot::GetCurrentPlot(), nullptr);
    // A failed BeginPlot leaves nothing that blocks the next plot.
    Frame({});  // the next plot works as usual
    EXPECT_TRUE(visible_);
}

TEST_F(PlotFrame, TitleAndAxisLabelsTakeSpace) {
    // Data area relative to the frame, with and without the title.
    ImRect with_title, without;
    // SetupFinish lays the plot out inside the frame, so the rects can be read before EndPlot. The
    // result is relative to the frame's top-left corner, which makes the two plots comparable.
    auto relative = [] {
        ImPlot::SetupAxes("freq", "level");
        ImPlot::SetupFinish();
        const ImPlotPlot* p = ImPlot::GetCurrentPlot();
        return ImRect(p->PlotRect.Min.x - p->FrameRect.Min.x, p->PlotRect.Min.y - p->FrameRect.Min.y,
                      p->PlotRect.Max.x - p->FrameRect.Min.x, p->PlotRect.Max.y - p->FrameRect.Min.y);
    };
    gui_.Frame([&] {
        // Two plots in one frame share the title text but differ after ##, so they are separate
        // plots; only the first shows its title.
        if (ImPlot::BeginPlot("Spectrum##a", ImVec2(600, 250))) {
            with_title = relative();
            ImPlot::EndPlot();
        }
        if (ImPlot::BeginPlot("Spectrum##b", ImVec2(600, 250), ImPlotFlags_NoTitle)) {
            without = relative();
            ImPlot::EndPlot();
        }
    });
    const float line = ImGui::GetFontSize();
    // The title takes one font line plus the vertical label padding at the top, and leaves the
    // bottom edge where it was.
    EXPECT_NEAR(with_title.Min.y - without.Min.y, line + ImPlot::GetStyle().LabelPadding.y, 1.0f);
    EXPECT_EQ(with_title.Max.y, without.Max.y);
    // The X label and tick labels below: two lines and their paddings.
    EXPECT_NEAR(250 - without.Max.y, ImPlot::GetStyle().PlotPadding.y + 2 * (line + 5), 1.0f);
    // The turned Y label and the tick labels on the left.
    EXPECT_GT(without.Min.x, ImPlot::GetStyle().PlotPadding.x + line + 5);
}

TEST_F(PlotFrame, MouseTextShowsWhileHovered) {
    auto setup = [] { ImPlot::SetupAxes("freq", "level"); };
    Frame(setup);
    gui_.MoveMouse(Center(plot_->PlotRect));
    int with = 0, without = 0;
    // The pointer sits at the plot area's centre, so the plot is hovered and draws its mouse text.
    // The vertex count is read after EndPlot.
    Frame(setup, {}, [&] { with = ImGui::GetWindowDrawList()->VtxBuffer.Size; });
    EXPECT_TRUE(plot_->Hovered);
    // Same size and pointer, with mouse text turned off, so the difference in vertices is the
    // mouse text alone.
    Frame(setup, {}, [&] { without = ImGui::GetWindowDrawList()->VtxBuffer.Size; }, ImVec2(600, 300),
          ImPlotFlags_NoMouseText);
    EXPECT_GT(with, without);
}

TEST_F(PlotFrame, DemoAndStyleEditorRun) {
    bool open = true;
    // Three frames built by hand with BeginFrame and EndFrame, because the demo and the style
    // editor open windows of their own.
    for (int i = 0; i < 3; ++i) {
        gui_.BeginFrame();
        ImPlot::ShowDemoWindow(&open);
        ImGui::Begin("Style");
        ImPlot::ShowStyleEditor();
        ImGui::End();
        gui_.EndFrame();
    }
    EXPECT_TRUE(open);
    // After the demo's frames no plot is left current. The context holds at least three plots, so
    // the demo did draw.
    EXPECT_EQ(ImPlot::GetCurrentPlot(), nullptr);
    EXPECT_GE(ImPlot::GetCurrentContext()->Plots.size(), 3u);  // the demo's plots were drawn
}

}  // namespace
