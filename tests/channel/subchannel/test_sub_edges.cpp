// The sub-spectrum plot's pointer logic without a window: the passband
// edges asked for by edge drags, the wheel and passband drags, and the mouse
// state machine driving a child that records its handler calls.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channel/subchannel/AppGuiSubchannelViewChild.h"
#include "channel/subchannel/SubSpectrumMath.h"

namespace {

// An axis whose tuned point lies midway between points 49 and 50 (even
// count) or on point 50 (odd count), in kHz, exactly symmetric.
std::vector<float> Axis(int n)
{
    std::vector<float> a(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        a[static_cast<size_t>(i)] = static_cast<float>(2 * i - (n - 1)) * 0.25f;
    return a;
}

struct EdgeCase {
    const char* what;
    int edge;
    float x;
    bool step, symmetric;
    int code;
    float lo, hi;
    int n, m;
    bool applies;
    int low, high;
};

TEST(SubEdges, EdgeMovesAndWheel)
{
    const EdgeCase cases[] = {
        // Edge drags.
        {"high edge to x", 2, 70.5f, false, false, 6, 40, 60, 100, 49, true, 40, 70},
        {"high edge left of the low edge", 2, 39.0f, false, false, 6, 40, 60, 100, 49, false, 0, 0},
        {"high edge beyond the axis", 2, 100.0f, false, false, 6, 40, 60, 100, 49, false, 0, 0},
        {"low edge to x", 1, 12.9f, false, false, 1, 40, 60, 100, 49, true, 12, 60},
        {"low edge right of the high edge", 1, 61.0f, false, false, 1, 40, 60, 100, 49, false, 0, 0},
        {"low edge just left of point 0 truncates to 0", 1, -0.5f, false, false, 1, 40, 60, 100, 49, true, 0, 60},
        {"low edge at -1", 1, -1.0f, false, false, 1, 40, 60, 100, 49, false, 0, 0},
        // The wheel (x = -step): up widens.
        {"wheel up in USB: only the high edge", 0, -1.0f, true, false, 6, 40, 60, 100, 49, true, 40, 61},
        {"wheel up in LSB: only the low edge", 0, -1.0f, true, false, 5, 40, 60, 100, 49, true, 39, 60},
        {"wheel up in AM: both", 0, -1.0f, true, false, 1, 40, 60, 100, 49, true, 39, 61},
        {"wheel down in AM: both narrow", 0, 2.0f, true, false, 1, 40, 60, 100, 49, true, 42, 58},
        {"wheel at the axis ends", 0, -1.0f, true, false, 1, 0, 60, 100, 49, false, 0, 0},
        {"wheel without step keeps the edges", 0, -1.0f, false, false, 1, 40, 60, 100, 49, true, 40, 60},
        // Shift + wheel: symmetric.
        {"USB puts the low edge on the tuned point", 0, -1.0f, true, true, 6, 40, 60, 100, 49, true, 49, 61},
        {"USB below the tuned point mirrors the low edge", 0, -1.0f, true, true, 6, 30, 45, 100, 49, true, 49, 68},
        {"LSB puts the high edge on the tuned point", 0, -1.0f, true, true, 5, 40, 60, 100, 49, true, 39, 49},
        {"LSB above the tuned point mirrors the high edge", 0, -1.0f, true, true, 5, 55, 70, 100, 49, true, 28, 49},
        // Even count: the tuned point lies midway between 49 and 50, so the
        // pair (l, h) is symmetric when l + h = 99.
        {"AM, high edge farther", 0, -1.0f, true, true, 1, 40, 60, 100, 49, true, 38, 61},
        {"AM, low edge farther", 0, -1.0f, true, true, 1, 30, 60, 100, 49, true, 29, 70},
        // Odd count: the tuned point is point 50, l + h = 100.
        {"AM odd count, high edge farther", 0, -1.0f, true, true, 1, 40, 62, 101, 50, true, 37, 63},
        {"AM odd count, low edge farther", 0, -1.0f, true, true, 1, 30, 62, 101, 50, true, 29, 71},
    };
    for (const EdgeCase& c : cases) {
        const std::vector<float> axis = Axis(c.n);
        SubEdges e;
        const bool ok = SubEdgeDragEdges(c.edge, c.x, c.step, c.symmetric, c.code, c.lo, c.hi, c.n, axis.data(), c.m,
                                         &e);
        EXPECT_EQ(ok, c.applies) << c.what;
        if (ok && c.applies) {
            EXPECT_EQ(e.low, c.low) << c.what;
            EXPECT_EQ(e.high, c.high) << c.what;
        }
    }
}

TEST(SubEdges, SymmetricWheelKeepsTheCentreBothWays)
{
    // Widening and narrowing step by step stays centred on the tuned point.
    for (int n : {100, 101}) {
        const std::vector<float> axis = Axis(n);
        const int m = n == 100 ? 49 : 50;
        const int sum = n - 1;  // low + high of a centred passband
        float lo = 30.0f, hi = static_cast<float>(sum - 30);
        for (float x : {-1.0f, -3.0f, 2.0f, 1.0f, -5.0f}) {
            SubEdges e;
            ASSERT_TRUE(SubEdgeDragEdges(0, x, true, true, 1, lo, hi, n, axis.data(), m, &e));
            EXPECT_EQ(e.low + e.high, sum) << n << " x " << x;
            lo = static_cast<float>(e.low);
            hi = static_cast<float>(e.high);
        }
    }
}

TEST(SubEdges, PassbandDragAndIndexClamp)
{
    SubEdges e;
    EXPECT_TRUE(SubPassbandDragEdges(40, 60, 5, 100, &e));
    EXPECT_EQ(e.low, 45);
    EXPECT_EQ(e.high, 65);
    EXPECT_TRUE(SubPassbandDragEdges(40, 60, -40, 100, &e));
    EXPECT_EQ(e.low, 0);
    EXPECT_FALSE(SubPassbandDragEdges(40, 60, -41, 100, &e));  // low edge leaves the axis
    EXPECT_FALSE(SubPassbandDragEdges(40, 60, 40, 100, &e));   // high edge reaches n
    EXPECT_TRUE(SubPassbandDragEdges(40, 60, 39, 100, &e));
    EXPECT_EQ(e.high, 99);

    EXPECT_EQ(SubClampIndex(-3.7, 205), 0);
    EXPECT_EQ(SubClampIndex(12.9, 205), 12);
    EXPECT_EQ(SubClampIndex(204.2, 205), 204);
    EXPECT_EQ(SubClampIndex(1e9, 205), 204);
    EXPECT_EQ(SubClampIndex(NAN, 205), 0);
    EXPECT_EQ(SubClampIndex(5.0, 0), 0);
}

TEST(SubEdges, EdgeLabelsShownWhereTheyFitApart)
{
    // Plot area 100 ... 350, labels 30 pixels wide (half 15, a = 20).
    struct Case {
        const char* what;
        float xl, xh;
        bool offsetZero;
        bool low, high;
    };
    const Case cases[] = {
        {"centred, both inside", 150.0f, 300.0f, true, true, true},
        {"centred, edges at the ends", 110.0f, 340.0f, true, false, false},
        {"centred, one edge inside is enough", 110.0f, 300.0f, true, true, true},
        {"offset, low only", 150.0f, 340.0f, false, true, false},
        {"offset, high at right - a", 110.0f, 330.0f, false, false, true},
        {"labels just apart", 200.0f, 230.0f, true, true, true},
        {"labels would overlap", 200.0f, 229.0f, true, false, false},
        {"overlap in a narrow plot, offset", 130.0f, 140.0f, false, false, false},
    };
    for (const Case& c : cases) {
        const SubEdgeLabels r = SubEdgeLabelsShown(c.xl, c.xh, 100.0f, 350.0f, 15.0f, 15.0f, c.offsetZero);
        EXPECT_EQ(r.low, c.low) << c.what;
        EXPECT_EQ(r.high, c.high) << c.what;
    }
}

// ------------------------------------------------------------ state machine

class RecordingChild : public CAppGuiSubchannelViewChild {
public:
    RecordingChild() : CAppGuiSubchannelViewChild(nullptr, 0, "test") {}
    void Draw(ImVec2, float*) override {}
    void MouseManage(ImVec2) override {}
    void DrawPlot(ImDrawList*) override {}
    bool OnClick(ImVec2 p) override { return Log("click " + F(p.x) + " " + F(p.y)); }
    bool OnDrag(int dx) override { return Log("drag " + std::to_string(dx)); }
    bool OnPassbandDrag(int dx) override { return Log("passband " + std::to_string(dx)); }
    bool OnDragEnd() override { return Log("end"); }
    bool OnEdgeDrag(int edge, ImVec2 p, bool step, bool sym) override
    {
        return Log("edge " + std::to_string(edge) + " " + F(p.x) + (step ? " step" : "") + (sym ? " sym" : ""));
    }
    void OnReset() override {}
    void AllocBuffers() override { initialised = true; }
    void FreeBuffers() override { initialised = false; }

    static std::string F(float v)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
    bool Log(const std::string& s)
    {
        calls.push_back(s);
        return true;
    }
    std::vector<std::string> calls;
};

// A plot child window whose inner rectangle starts at x 100, is 250 wide
// and runs from y 175 to 400 (225 high); one point per pixel from x 100
// (point = x - 100), 200 points, passband 80 ... 120.
struct Pointer {
    SubMouseInput in;
    Pointer()
    {
        in.innerLeft = 100.0f;
        in.innerTop = 175.0f;
        in.innerBottom = 400.0f;
        in.innerWidth = 250.0f;
        in.itemSpacing = 8.0f;
        in.points = 200;
        in.low = 80.0f;
        in.high = 120.0f;
        in.plotHovered = true;
    }
    SubMouseInput& At(float x, float y = 300.0f)
    {
        in.mouse = ImVec2(x, y);
        in.point = x - 100.0f;
        in.units = y - 175.0f;
        in.wheel = 0.0f;
        return in;
    }
};

TEST(SubMouse, ClickWithoutMovementTunesDragDoesNot)
{
    RecordingChild c;
    Pointer p;
    c.MouseStep(p.At(150));
    SubMouseInput& down = p.At(150);
    down.leftHeld = down.plotActive = true;
    down.leftClicked = ImVec2(150, 300);
    c.MouseStep(down);
    EXPECT_EQ(c.mouseState, 1);
    SubMouseInput& up = p.At(150);
    up.leftHeld = up.plotActive = false;
    c.MouseStep(up);
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(c.calls[0], "click 50 125");
    EXPECT_EQ(c.mouseState, 0);

    // Press, move 7 then 3 more pixels, release: two drags and the end, no click.
    c.calls.clear();
    SubMouseInput& d2 = p.At(150);
    d2.leftHeld = d2.plotActive = true;
    c.MouseStep(d2);
    c.MouseStep(p.At(157));
    c.MouseStep(p.At(157));  // no movement: nothing
    c.MouseStep(p.At(160));
    SubMouseInput& u2 = p.At(160);
    u2.leftHeld = false;
    c.MouseStep(u2);
    const std::vector<std::string> expect = {"drag 7", "drag 3", "end"};
    EXPECT_EQ(c.calls, expect);
}

TEST(SubMouse, EdgeHoverDragAndReleaseBeyondThePlot)
{
    RecordingChild c;
    Pointer p;
    SubMouseOutput o = c.MouseStep(p.At(218));  // point 118: near the high edge
    EXPECT_EQ(c.hoveredEdge, 2);
    EXPECT_EQ(o.cursor, 1);
    o = c.MouseStep(p.At(150));
    EXPECT_EQ(c.hoveredEdge, 0);
    EXPECT_EQ(o.cursor, 0);
    c.MouseStep(p.At(184));  // point 84: low edge
    EXPECT_EQ(c.hoveredEdge, 1);

    // Drag the low edge: every frame with movement moves it; released
    // left of the plot it goes to point 0.
    SubMouseInput& down = p.At(184);
    down.leftHeld = down.plotActive = true;
    down.leftClicked = ImVec2(184, 300);
    c.MouseStep(down);
    c.MouseStep(p.At(170));
    c.MouseStep(p.At(90));  // beyond the left end, still held: point -10
    SubMouseInput& up = p.At(90);
    up.leftHeld = false;
    c.MouseStep(up);
    const std::vector<std::string> expect = {"edge 1 70", "edge 1 -10", "end", "edge 1 0"};
    EXPECT_EQ(c.calls, expect);
}

TEST(SubMouse, CloseEdgesPickBySide)
{
    RecordingChild c;
    Pointer p;
    p.in.low = 100.0f;
    p.in.high = 103.0f;
    c.MouseStep(p.At(197));  // left of both
    EXPECT_EQ(c.hoveredEdge, 1);
    c.MouseStep(p.At(205));  // right of both: 5 points from the low edge too
    EXPECT_EQ(c.hoveredEdge, 2);
}

TEST(SubMouse, RightDragShiftsThePassband)
{
    RecordingChild c;
    Pointer p;
    SubMouseInput& down = p.At(150);
    down.rightHeld = down.plotActive = true;
    down.rightClicked = ImVec2(150, 300);
    c.MouseStep(down);
    EXPECT_EQ(c.mouseState, 3);
    SubMouseOutput o = c.MouseStep(p.At(154));
    EXPECT_EQ(o.cursor, 1);
    c.MouseStep(p.At(151));
    SubMouseInput& up = p.At(151);
    up.rightHeld = false;
    o = c.MouseStep(up);
    EXPECT_EQ(o.cursor, 0);
    EXPECT_EQ(c.mouseState, 0);
    const std::vector<std::string> expect = {"passband 4", "passband -3"};
    EXPECT_EQ(c.calls, expect);
}

TEST(SubMouse, WheelAndArea)
{
    RecordingChild c;
    Pointer p;
    SubMouseInput& w = p.At(150);
    w.wheel = 2.0f;
    SubMouseOutput o = c.MouseStep(w);
    EXPECT_TRUE(o.claimWheel);
    SubMouseInput& w2 = p.At(150);
    w2.wheel = 1.0f;
    w2.invertWheel = true;
    w2.shift = true;
    c.MouseStep(w2);
    w2.invertWheel = false;
    w2.shift = false;
    // On the active plot the wheel clears the active item instead.
    SubMouseInput& w3 = p.At(150);
    w3.wheel = 1.0f;
    w3.plotActive = true;
    o = c.MouseStep(w3);
    EXPECT_TRUE(o.clearActive);
    w3.plotActive = false;
    const std::vector<std::string> expect = {"edge 0 -2 step", "edge 0 1 step sym"};
    EXPECT_EQ(c.calls, expect);

    // Above the plot child, or (idle) outside its 250 pixels, nothing
    // happens.
    c.calls.clear();
    SubMouseInput& a = p.At(150, 174);
    a.wheel = 1.0f;
    c.MouseStep(a);
    SubMouseInput& b = p.At(92 + 16 + 250, 300);  // int(100 - 8) + 2 x 8 + 250: the right limit
    b.wheel = 1.0f;
    c.MouseStep(b);
    SubMouseInput& d = p.At(93, 300);
    d.wheel = 1.0f;
    o = c.MouseStep(d);
    EXPECT_EQ(c.calls, std::vector<std::string>{"edge 0 -1 step"});
    // During a drag the pointer may leave the plot's width.
    c.calls.clear();
    SubMouseInput& down = p.At(150);
    down.leftHeld = down.plotActive = true;
    down.leftClicked = ImVec2(150, 300);
    c.MouseStep(down);
    c.MouseStep(p.At(600));
    EXPECT_EQ(c.calls, std::vector<std::string>{"drag 450"});
}

TEST(SubMouse, AreaFollowsThePlotAsLaidOut)
{
    // A narrow window's plot (120 wide) in a tall panel (300 high): the
    // pointer counts over the whole child, top rows included, and not right
    // of it (over the controls beside it).
    struct Case {
        float x, y;
        bool counts;
    };
    const Case cases[] = {
        {150.0f, 101.0f, true},   // 1 below the top
        {150.0f, 100.0f, true},   // the top row
        {150.0f, 99.0f, false},
        {150.0f, 400.0f, true},   // the bottom row
        {150.0f, 401.0f, false},
        {227.0f, 300.0f, true},   // int(100 - 8) + 2 x 8 + 120 = 228 is the right limit
        {228.0f, 300.0f, false},
        {300.0f, 300.0f, false},  // inside the 250 pixels the plot would have had
        {93.0f, 300.0f, true},
        {92.0f, 300.0f, false},
    };
    for (const Case& k : cases) {
        RecordingChild c;
        Pointer p;
        p.in.innerTop = 100.0f;
        p.in.innerWidth = 120.0f;
        SubMouseInput& in = p.At(k.x, k.y);
        in.wheel = 1.0f;
        const SubMouseOutput o = c.MouseStep(in);
        EXPECT_EQ(o.claimWheel, k.counts) << k.x << "," << k.y;
        EXPECT_EQ(c.calls.size(), k.counts ? 1u : 0u) << k.x << "," << k.y;
    }
    // The high edge (point 120, x 220) is picked up at the plot's top row.
    RecordingChild c;
    Pointer p;
    p.in.innerTop = 100.0f;
    p.in.innerWidth = 120.0f;
    const SubMouseOutput o = c.MouseStep(p.At(220.0f, 102.0f));
    EXPECT_EQ(c.hoveredEdge, 2);
    EXPECT_EQ(o.cursor, 1);
}

}  // namespace
