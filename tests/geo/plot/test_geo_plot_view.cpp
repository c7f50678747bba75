// The geo plot's map view in the headless GUI harness: drag, Shift-drag
// rectangle, click zoom, wheel limits, right-click reset, pick radius, and
// the view arithmetic on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiHeadless.h"

namespace {

// Fixture that shows a 720 x 360 image at the window origin, so one pixel is half a degree in both
// directions and pixel (0, 0) is longitude -180, latitude 90.
struct PlotFixture : ::testing::Test {
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::vector<GeoPolygon> polygons;
    std::unique_ptr<AppGuiGEOplot> plot;
    ImGuiHeadless gui{ImVec2(1000, 600)};

    void SetUp() override
    {
        appGuiSettings.bInvertMouseWheel = false;
        appGuiSettings.bQrzLookup = false;
        plot = std::make_unique<AppGuiGEOplot>(0, &polygons, &exchange, &table, &list);
        // A 720 x 360 image on screen at the window origin.
        plot->shownSize = ImVec2(720, 360);
        plot->textureWidth = 720;
        plot->textureHeight = 360;
    }

    // Each helper changes the mouse or wheel state, then runs one frame of DrawMap so the plot
    // reacts to it.
    void Frame()
    {
        gui.Frame([&] { plot->DrawMap(ImVec2(0, 0), ImVec2(1, -1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0)); });
    }
    void Move(float x, float y)
    {
        gui.MoveMouse(ImVec2(x, y));
        Frame();
    }
    void Press(ImGuiMouseButton b)
    {
        gui.PressMouse(b);
        Frame();
    }
    void Release(ImGuiMouseButton b)
    {
        gui.ReleaseMouse(b);
        Frame();
    }
    void Wheel(float n)
    {
        gui.Wheel(n);
        Frame();
    }
    // Checks the view's centre and span, in degrees, against the expected values within tol.
    void ExpectView(float lonC, float latC, float lonS, float latS, float tol = 1e-3f)
    {
        EXPECT_NEAR(plot->viewLonCenter, lonC, tol);
        EXPECT_NEAR(plot->viewLatCenter, latC, tol);
        EXPECT_NEAR(plot->viewLonSpan, lonS, tol);
        EXPECT_NEAR(plot->viewLatSpan, latS, tol);
    }
};

}  // namespace

TEST_F(PlotFixture, DragInWholeWorldRotatesLongitude)
{
    Move(100, 100);
    Press(ImGuiMouseButton_Left);
    // The same point is given twice so one frame sees the mouse at rest after the move, before the
    // release.
    Move(190, 100);  // 90 pixels of 720 = 45 degrees
    Move(190, 100);
    Release(ImGuiMouseButton_Left);
    EXPECT_NEAR(plot->viewLonShift, 45.0f, 1e-3f);
    EXPECT_NEAR(plot->viewLatShift, 0.0f, 1e-3f);
    ExpectView(0, 0, 360, 180);
    EXPECT_EQ(plot->mouseState, 0);
    // Dragging the whole world changes only the longitude shift, keeps the full 360 x 180 view,
    // returns mouseState to idle and asks for a redraw.
    EXPECT_EQ(plot->redrawRequest, 1);
    // Far past the date line: wraps.
    Press(ImGuiMouseButton_Left);
    // 360 pixels more is 180 degrees: 45 + 180 = 225, which wraps to -135.
    Move(190 + 360, 100);
    Move(190 + 360, 100);
    Release(ImGuiMouseButton_Left);
    EXPECT_NEAR(plot->viewLonShift, 45.0f + 180.0f - 360.0f, 1e-3f);
    // Latitude never beyond +-90.
    Move(300, 300);
    Press(ImGuiMouseButton_Left);
    // 200 pixels up would be 100 degrees of latitude shift; that is refused and the shift stays 0.
    Move(300, 300 - 200);  // +100 degrees north: refused
    Move(300, 300 - 200);
    Release(ImGuiMouseButton_Left);
    EXPECT_NEAR(plot->viewLatShift, 0.0f, 1e-3f);
}

TEST_F(PlotFixture, ShiftDragZoomsToATwoToOneRectangle)
{
    Move(200, 200);
    gui.SetKeyShift(true);
    Press(ImGuiMouseButton_Left);
    // Shift held at the press starts rectangle mode (state 3).
    EXPECT_EQ(plot->mouseState, 3);
    Move(300, 210);  // 100 x 10 pixels: rectangle 20 x 10
    EXPECT_EQ(plot->zoomRectVisible, 1);
    // The rectangle keeps a 2:1 shape with its height set by the mouse: 10 px high gives 20 px
    // wide, so the corner moves from (200, 200) to (220, 210).
    EXPECT_NEAR(plot->zoomRectCorner.x, 220.0f, 1e-3f);
    EXPECT_NEAR(plot->zoomRectCorner.y, 210.0f, 1e-3f);
    Release(ImGuiMouseButton_Left);
    gui.SetKeyShift(false);
    // 20 px = 10 degrees, 10 px = 5 degrees; centre of the rectangle.
    const float lon = -180.0f + 210.0f / 720.0f * 360.0f;
    const float lat = 90.0f - 205.0f / 360.0f * 180.0f;
    ExpectView(lon, lat, 10, 5);
    // A 10-degree span uses the smallest pick radius, 0.5.
    EXPECT_FLOAT_EQ(plot->pickRadius, 0.5f);
}

TEST_F(PlotFixture, ShiftClickZoomsByThreeQuartersAboutThePoint)
{
    Move(360, 180);  // the image centre: (0, 0)
    gui.SetKeyShift(true);
    Press(ImGuiMouseButton_Left);
    Release(ImGuiMouseButton_Left);
    gui.SetKeyShift(false);
    // One Shift-click zooms in by 3/4 about the point: 360 x 0.75 = 270, 180 x 0.75 = 135.
    ExpectView(0, 0, 270, 135);
    // Shift + right: zooms out again about the press point.
    gui.SetKeyShift(true);
    Press(ImGuiMouseButton_Right);
    // Shift with the right button enters state 4, zoom out.
    EXPECT_EQ(plot->mouseState, 4);
    Release(ImGuiMouseButton_Right);
    gui.SetKeyShift(false);
    // Zooming out by 4/3 returns 270 x 135 to 360 x 180; the wider tolerance allows for float
    // rounding.
    ExpectView(0, 0, 360, 180, 0.01f);
}

TEST_F(PlotFixture, WheelZoomStopsAtTwoByOneDegrees)
{
    Move(400, 150);
    for (int i = 0; i < 40; ++i)
        Wheel(1.0f);
    // The spans stop at 2 x 1 degrees however many steps are taken.
    EXPECT_FLOAT_EQ(plot->viewLonSpan, 2.0f);
    EXPECT_FLOAT_EQ(plot->viewLatSpan, 1.0f);
    const float c = plot->viewLonCenter;
    Wheel(1.0f);
    EXPECT_FLOAT_EQ(plot->viewLonSpan, 2.0f);
    EXPECT_FLOAT_EQ(plot->viewLatSpan, 1.0f);
    // Further wheel steps at the limit change neither span nor centre, yet zoomLevel keeps
    // counting each step: 41 after 41 steps.
    EXPECT_FLOAT_EQ(plot->viewLonCenter, c);
    EXPECT_EQ(plot->zoomLevel, 41);
}

TEST_F(PlotFixture, WheelOutCentresOnTheLastZoomInPoint)
{
    Move(540, 90);  // lon 90, lat 45
    for (int i = 0; i < 3; ++i)
        Wheel(1.0f);
    // wheelCenter holds the point of the last zoom-in, here lon 90, lat 45.
    const GeoLonLat centre = plot->wheelCenter;
    const float lonC = plot->viewLonCenter, latC = plot->viewLatCenter, span = plot->viewLonSpan;
    Move(100, 300);  // the mouse elsewhere
    Wheel(-1.0f);
    EXPECT_EQ(plot->zoomLevel, 2);
    // 4/3, the inverse of the zoom-in factor 3/4.
    const float g = 1.3333334f;
    EXPECT_NEAR(plot->viewLonSpan, span * g, 0.01f);
    // Zooming out scales the view about the stored wheelCenter, not about the new mouse position:
    // centre = wheelCenter + 4/3 x (old centre - wheelCenter).
    EXPECT_NEAR(plot->viewLonCenter, centre.lon + g * (lonC - centre.lon), 0.01f);
    EXPECT_NEAR(plot->viewLatCenter, centre.lat + g * (latC - centre.lat), 0.01f);
}

TEST_F(PlotFixture, RightClickResetsTheView)
{
    // Sets a zoomed view and zero shift first, so the right-click reset has something to undo.
    plot->OnRectZoom(GeoLonLat{10, 10}, GeoLonLat{50, 30});
    plot->viewLonShift = 0;
    Move(300, 100);
    Press(ImGuiMouseButton_Right);
    Release(ImGuiMouseButton_Right);
    ExpectView(0, 0, 360, 180);
    EXPECT_EQ(plot->viewLonShift, 0.0f);
    EXPECT_EQ(plot->zoomLevel, 0);
    // The reset restores the full world, zoom level 0 and the widest pick radius, 4.
    EXPECT_FLOAT_EQ(plot->pickRadius, 4.0f);
}

TEST_F(PlotFixture, ZoomedDragStopsAtTheWorldsEdge)
{
    // A 90 x 45 degree view sitting against the west edge of the world.
    plot->OnRectZoom(GeoLonLat{-180, 0}, GeoLonLat{-90, 45});
    ExpectView(-135, 22.5f, 90, 45);
    // Dragging right moves the view west: refused at -180.
    EXPECT_TRUE(plot->OnDragMove(100, 0));
    ExpectView(-135, 22.5f, 90, 45);
    // Dragging left moves it east.
    plot->OnDragMove(-72, 0);  // 72 / 720 x 90 = 9 degrees
    ExpectView(-126, 22.5f, 90, 45);
}

TEST_F(PlotFixture, CursorPositionForTheStatusLine)
{
    // Pixel 180 is -180 + 90 = -90 degrees; pixel 90 from the top is 90 - 45 = 45 degrees.
    Move(180, 90);
    EXPECT_NEAR(plot->cursorLon, -90.0f, 1e-3f);
    EXPECT_NEAR(plot->cursorLat, 45.0f, 1e-3f);
    Move(800, 90);  // right of the image
    EXPECT_EQ(plot->cursorLon, kGeoNoPosition);
    EXPECT_EQ(plot->cursorLat, kGeoNoPosition);
}

TEST(GeoPlotViewMath, RectZoomRefusesBelowTwoDegrees)
{
    WsjtxCallerTable table;
    NoaaFileExchange ex;
    WrthList list;
    AppGuiGEOplot plot(1, nullptr, &ex, &table, &list);
    // A rectangle 1.5 degrees wide is below the 2-degree limit and is refused, leaving the full
    // span.
    EXPECT_FALSE(plot.OnRectZoom(GeoLonLat{10, 10}, GeoLonLat{11.5f, 11}));
    EXPECT_FLOAT_EQ(plot.viewLonSpan, 360.0f);
    // A rectangle over the east edge is moved inside.
    EXPECT_TRUE(plot.OnRectZoom(GeoLonLat{170, 0}, GeoLonLat{200, 20}));
    // 200 is clamped to 180, so the span is 180 - 170 = 10 and the centre 175.
    EXPECT_FLOAT_EQ(plot.viewLonSpan, 10.0f);  // 200 clamped to 180
    EXPECT_FLOAT_EQ(plot.viewLonCenter, 175.0f);
}

TEST(GeoPlotViewMath, PickRadiusTable)
{
    WsjtxCallerTable table;
    NoaaFileExchange ex;
    WrthList list;
    AppGuiGEOplot plot(1, nullptr, &ex, &table, &list);
    const struct {
        float span, radius;
    } cases[] = {{360, 4}, {288, 3}, {270, 2}, {261, 2}, {180, 1}, {90, 0.5f}, {10, 0.5f}, {330, 4}};
    for (const auto& c : cases) {
        plot.viewLonSpan = c.span;
        plot.UpdatePickRadius();
        EXPECT_FLOAT_EQ(plot.pickRadius, c.radius) << c.span;
    }
    EXPECT_FLOAT_EQ(AppGuiGEOplot::PointDistance(GeoLonLat{0, 0}, GeoLonLat{3, 4}), std::sqrt(50.0f));
}
