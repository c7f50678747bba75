// The map drawing worker's hand-over: sizes clamped to 2000, nothing posted
// for an empty plot, identical requests drawn once unless forced, the latest
// of several waiting requests drawn, results taken only when complete.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "geo/map/AppGuiLoadFiles.h"
#include "geo/forecast/GeoForecastField.h"
#include "geo/map/KalvexGeoDrawActive.h"
#include "geo/udp/WsjtxCallerTable.h"

namespace {

// A request spanning 180 by 360 degrees with palette 0's keys and a top value of 100; the tests
// copy it and change one field, such as lonShift, to make a request that differs.
GeoDrawRequest WholeWorld()
{
    GeoDrawRequest r;
    r.latSpan = 180.0f;
    r.lonSpan = 360.0f;
    GeoPaletteKeys(0, &r.keyColors, &r.keyCount);
    r.valueMax = 100.0f;
    return r;
}

// Waits up to 10 s for a result; returns its size or (0, 0).
std::pair<int, int> WaitResult(CKalvexGeoDrawActive& d, std::vector<uint8_t>& buf)
{
    int w = 0, h = 0;
    // 2000 polls 5 ms apart make the 10 s limit; callers pass a buffer of kGeoImageBytesMax bytes
    // for the image.
    for (int i = 0; i < 2000; ++i) {
        if (d.TakeResult(buf.data(), buf.size(), &w, &h))
            return {w, h};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {0, 0};
}

// Waits until `count` drawings are done and the worker is idle again.
bool WaitDraws(CKalvexGeoDrawActive& d, int count)
{
    for (int i = 0; i < 2000; ++i) {
        // All four must hold together, so the counts checked afterwards come from a worker with no
        // request left to draw, not one that merely reached count.
        if (d.drawCount.load() >= count && d.GetState() == EACTIVE_IDLE && d.request.load() == 0 &&
            d.pending.load() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(GeoDrawWorker, SizesAndRepeats)
{
    WsjtxCallerTable table;
    std::vector<GeoPolygon> polygons;
    std::vector<float> grid(FORECAST_GRID_SIZE, 20.0f);
    std::vector<uint8_t> image(kGeoImageBytesMax);
    auto d = std::make_unique<CKalvexGeoDrawActive>(&table, &polygons);
    d->Start();

    // A zero height or a negative width posts nothing and returns false, as postCount staying 0
    // confirms.
    EXPECT_FALSE(d->Resize(640.0f, 0.0f, grid.data(), WholeWorld(), false));
    EXPECT_FALSE(d->Resize(-3.0f, 200.0f, grid.data(), WholeWorld(), false));
    EXPECT_EQ(d->postCount.load(), 0);

    // The width of 2500 is clamped to 2000 and the height of 1200.7 is cut to 1200, the size the
    // result must have.
    ASSERT_TRUE(d->Resize(2500.0f, 1200.7f, grid.data(), WholeWorld(), false));
    EXPECT_EQ(WaitResult(*d, image), (std::pair<int, int>{2000, 1200}));
    // The vector starts zeroed, so 255 in byte 3 shows the drawing wrote into it.
    EXPECT_EQ(image[3], 255);

    // The same request again: nothing; forced: drawn again.
    ASSERT_TRUE(WaitDraws(*d, 1));
    // 2600 clamps to 2000 and 1200.2 cuts to 1200, the size already drawn, so this is the same
    // request; the 30 ms sleep gives a wrongly posted drawing time to raise drawCount.
    EXPECT_FALSE(d->Resize(2600.0f, 1200.2f, grid.data(), WholeWorld(), false));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(d->drawCount.load(), 1);
    EXPECT_TRUE(d->Resize(2600.0f, 1200.2f, grid.data(), WholeWorld(), true));
    ASSERT_TRUE(WaitDraws(*d, 2));
    EXPECT_EQ(d->drawCount.load(), 2);

    // A changed grid value is a new request.
    grid[777] = 21.0f;
    // Changing one cell of the grid is enough to make the request new.
    EXPECT_TRUE(d->Resize(2600.0f, 1200.2f, grid.data(), WholeWorld(), false));
    ASSERT_TRUE(WaitDraws(*d, 3));
    GeoDrawRequest moved = WholeWorld();
    moved.lonShift = -90.0f;
    EXPECT_TRUE(d->Resize(2600.0f, 1200.2f, grid.data(), moved, false));
    ASSERT_TRUE(WaitDraws(*d, 4));
    // Four posts: the first drawing, the forced one, the changed grid and the shifted longitude.
    EXPECT_EQ(d->postCount.load(), 4);
}

TEST(GeoDrawWorker, LatestWaitingRequestWins)
{
    WsjtxCallerTable table;
    std::vector<float> grid(FORECAST_GRID_SIZE, 0.0f);
    std::vector<uint8_t> image(kGeoImageBytesMax);
    CKalvexGeoDrawActive d(&table, nullptr);
    // Not started: every post waits; the last one must be drawn.
    EXPECT_TRUE(d.Resize(300.0f, 100.0f, grid.data(), WholeWorld(), false));
    EXPECT_TRUE(d.Resize(400.0f, 150.0f, grid.data(), WholeWorld(), false));
    EXPECT_TRUE(d.Resize(500.0f, 250.0f, grid.data(), WholeWorld(), false));
    // Started only after all three posts, so the worker draws just the last one, 500 by 250, once.
    d.Start();
    EXPECT_EQ(WaitResult(d, image), (std::pair<int, int>{500, 250}));
    ASSERT_TRUE(WaitDraws(d, 1));
    EXPECT_EQ(d.drawCount.load(), 1);
}

TEST(GeoDrawWorker, PostsWhileDrawingAndCallersChanging)
{
    WsjtxCallerTable table;
    std::vector<GeoPolygon> polygons(1);
    polygons[0].rings.push_back({{-50, -20}, {50, -20}, {0, 40}});
    std::vector<float> grid(FORECAST_GRID_SIZE, 10.0f);
    std::vector<uint8_t> image(kGeoImageBytesMax);
    CKalvexGeoDrawActive d(&table, &polygons);
    d.Start();
    std::atomic<bool> stop{false};
    // Merges callers into the table under its lock while the frames below draw with callers shown,
    // so drawing and merging run at the same time.
    std::thread udp([&] {
        int n = 0;
        while (!stop) {
            WsjtxCallerRecord r{};
            // Caller numbers cycle through 300 values, so most merges hit records already in the
            // table.
            std::snprintf(r.caller, sizeof(r.caller), "K%dABC", n % 300);
            r.longitude = static_cast<float>(n % 360 - 180);
            r.latitude = static_cast<float>(n % 180 - 90);
            if (WaitWithTimeout(&table) == 0) {
                WsjtxMergeCaller(&table, r);
                WsjtxReleaseTable(&table);
            }
            ++n;
        }
    });
    GeoDrawRequest r = WholeWorld();
    r.showCallers = 1;
    int taken = 0;
    for (int frame = 0; frame < 200; ++frame) {
        // The width cycles from 400 to 406, and force is set anyway, so every frame posts a
        // drawing.
        d.Resize(400.0f + frame % 7, 200.0f, grid.data(), r, true);
        int w = 0, h = 0;
        if (d.TakeResult(image.data(), image.size(), &w, &h)) {
            ++taken;
            // Results lag the posts, so a taken image may be any recent width; only the lower
            // bound is checked.
            EXPECT_GE(w, 400);
            EXPECT_EQ(h, 200);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    udp.join();
    EXPECT_GT(taken, 0);
}
