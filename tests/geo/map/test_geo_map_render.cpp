// Map drawing against an independent numpy version: the field pixels of a
// random grid in whole-world, shifted and zoomed views; the land layer
// against a winding-number test on pixel centres; the markers' colours as
// the finished image shows them (GDI colours with red and blue exchanged).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "geo/map/AppGuiLoadFiles.h"
#include "geo/map/GeoDrawRequest.h"
#include "geo/forecast/GeoForecastField.h"
#include "geo/map/GeoMapRenderer.h"
#include "geo/udp/WsjtxCallerTable.h"

namespace fs = std::filesystem;

namespace {

// Each name carries the process id, so test runs in parallel processes never share a file, while
// cases within one run reuse and overwrite the same name.
fs::path TempPath(const std::string& name)
{
    return fs::temp_directory_path() / ("orvane_geo_render_" + std::to_string(getpid()) + "_" + name);
}

// A file that cannot be opened yields an empty vector, which the callers' size checks then report
// as a mismatch.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Arguments are joined with single blanks and not quoted, so every path handed in must be free of
// blanks; a failed ASSERT here leaves only this helper, and the test goes on to its own size
// check.
void RunReference(const std::string& args)
{
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR + "/geo_draw_reference.py " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Argument order is centre latitude, centre longitude, latitude span, longitude span, then
// longitude shift before latitude shift; the grid size always comes from the forecast constants,
// so every view reads the same grid layout.
GeoDrawRequest View(int w, int h, float latC, float lonC, float latS, float lonS, float lonShift, float latShift)
{
    GeoDrawRequest r;
    r.width = w;
    r.height = h;
    r.gridRows = FORECAST_GRID_ROWS;
    r.gridCols = FORECAST_GRID_COLS;
    r.latCenter = latC;
    r.lonCenter = lonC;
    r.latSpan = latS;
    r.lonSpan = lonS;
    r.lonShift = lonShift;
    r.latShift = latShift;
    r.homeLon = 1000.0f;  // off the image
    r.homeLat = 1000.0f;
    return r;
}

// Nine significant digits are enough for any float to read back exactly, so the reference script
// sees the very values the renderer was given.
std::string Num(float v)
{
    char b[64];
    std::snprintf(b, sizeof(b), "%.9g", v);
    return b;
}

// RGB of pixel (x, y) of an RGBA image, y counted from the image's first row.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// The size_t cast keeps the offset from overflowing int; e.g. w = 720, x = 2, y = 1 gives byte
// (720 + 2) * 4 = 2888, and the fourth byte (alpha) is not read.
Rgb At(const uint8_t* img, int w, int x, int y)
{
    const uint8_t* p = img + (static_cast<size_t>(y) * w + x) * 4;
    return Rgb{p[0], p[1], p[2]};
}

}  // namespace

TEST(GeoMapRender, FieldPixelsMatchReference)
{
    // A fixed seed makes the grid the same on every run, and values from -10 to 110 fall both
    // below and above every case's value range.
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> value(-10.0f, 110.0f);
    std::vector<float> grid(FORECAST_GRID_SIZE);
    for (auto& v : grid)
        v = value(rng);
    // Two cells without a value, so renderer and reference must agree on missing data; the indices
    // need a grid of more than 50000 cells.
    grid[1234] = std::nanf("");
    grid[50000] = std::nanf("");
    const fs::path gridFile = TempPath("grid.f32");
    {
        std::ofstream f(gridFile, std::ios::binary);
        // Raw floats in native byte order, four bytes each, in the layout the reference reads as
        // f32.
        f.write(reinterpret_cast<const char*>(grid.data()), static_cast<std::streamsize>(grid.size() * 4));
    }
    // Palette is the index given to GeoPaletteKeys and the script alike; background is one grey
    // level for all three channels.
    struct Case {
        const char* name;
        GeoDrawRequest r;
        int palette;
        float vmin, vmax;
        int background;
    };
    const Case cases[] = {
        {"whole world", View(720, 360, 0, 0, 180, 360, 0, 0), 0, 0, 100, 0},
        {"shift -90", View(500, 250, 0, 0, 180, 360, -90, 0), 1, 0, 100, 255},
        {"shift +90", View(500, 250, 0, 0, 180, 360, 90, 0), 0, 10, 90, 40},
        {"lat shift", View(400, 200, 0, 0, 180, 360, 45, -30), 1, 0, 100, 0},
        {"zoomed", View(640, 320, 20, 10, 30, 60, 0, 0), 0, 20, 80, 0},
        {"zoomed ignores shift", View(300, 150, -40, -120, 45, 90, -90, 0), 1, 0, 100, 128},
        {"one pixel wide", View(1, 50, 0, 0, 180, 360, 0, 0), 0, 0, 100, 0},
        {"odd size", View(333, 97, 5, 170, 20, 20, 0, 0), 1, 0, 100, 0},
    };
    // Without a caller table or polygons only the field can appear; Allocate must come before
    // Begin, as the last test shows.
    CGeoMapRenderer renderer(nullptr, nullptr);
    ASSERT_TRUE(renderer.Allocate());
    for (const Case& c : cases) {
        GeoDrawRequest r = c.r;
        r.projection = 1;  // the coloured field only
        GeoPaletteKeys(c.palette, &r.keyColors, &r.keyCount);
        r.valueMin = c.vmin;
        r.valueMax = c.vmax;
        r.background = c.background;
        // Begin keeps the grid pointer, so the grid must stay alive until Render is done.
        ASSERT_TRUE(renderer.Begin(r, grid.data())) << c.name;
        renderer.Render();
        const fs::path out = TempPath("field.rgba");
        RunReference("field " + gridFile.string() + " " + out.string() + " " + std::to_string(r.width) + " " +
                     std::to_string(r.height) + " " + Num(r.latCenter) + " " + Num(r.lonCenter) + " " +
                     Num(r.latSpan) + " " + Num(r.lonSpan) + " " + Num(r.lonShift) + " " + Num(r.latShift) + " " +
                     std::to_string(c.palette) + " " + Num(c.vmin) + " " + Num(c.vmax) + " " +
                     std::to_string(c.background));
        const std::vector<uint8_t> want = ReadBytes(out);
        // Sizes must agree first, or the loop below would index Pixels past its end.
        ASSERT_EQ(want.size(), renderer.ImageBytes()) << c.name;
        size_t bad = 0, first = 0;
        // bad counts every differing byte, and the post-increment equals 0 only once, so first
        // keeps the earliest; e.g. byte 2885 at width 720 is pixel 721, printed as (1,1).
        for (size_t i = 0; i < want.size(); ++i)
            if (want[i] != renderer.Pixels()[i] && bad++ == 0)
                first = i;
        EXPECT_EQ(bad, 0u) << c.name << ": first difference at byte " << first << " (pixel " << first / 4 % r.width
                           << "," << first / 4 / r.width << ")";
    }
    fs::remove(gridFile);
}

TEST(GeoMapRender, LandLayerMatchesWindingNumber)
{
    // A concave shape, a self-crossing star (winding fill), a small island
    // and a shape over the date line.
    std::vector<GeoPolygon> polygons(3);
    polygons[0].rings.push_back({{-100, 10}, {-60, 10}, {-60, 50}, {-80, 30}, {-100, 50}});
    std::vector<GeoPoint> star;
    for (int k = 0; k < 5; ++k) {
        // A step of 4π/5 (144°) visits every second corner of a pentagon, drawing a self-crossing
        // star whose centre has winding number 2: a nonzero-winding fill covers it where an
        // even-odd fill would leave a hole.
        const double a = k * 4 * M_PI / 5;
        star.push_back({static_cast<float>(20 + 35 * std::sin(a)), static_cast<float>(-10 + 35 * std::cos(a))});
    }
    polygons[1].rings.push_back(star);
    // The island is a second ring of the star's polygon, lying apart from it.
    polygons[1].rings.push_back({{120, -40}, {135, -40}, {128, -28}});
    polygons[2].rings.push_back({{150, 60}, {179.5f, 60}, {179.5f, 75}, {150, 75}});
    const fs::path rings = TempPath("rings.txt");
    {
        // One ring per line, each point written as its longitude then its latitude.
        std::ofstream f(rings);
        for (const auto& p : polygons)
            for (const auto& ring : p.rings) {
                for (const auto& pt : ring)
                    f << Num(pt.longitude) << " " << Num(pt.latitude) << " ";
                f << "\n";
            }
    }
    // A constant field gives every pixel without land one and the same colour.
    std::vector<float> grid(FORECAST_GRID_SIZE, 50.0f);
    const struct {
        GeoDrawRequest r;
    } views[] = {{View(720, 360, 0, 0, 180, 360, 0, 0)}, {View(600, 300, 10, 20, 90, 180, 0, 0)}};
    // The renderer keeps a pointer to polygons, which must outlive every Render.
    CGeoMapRenderer renderer(nullptr, &polygons);
    ASSERT_TRUE(renderer.Allocate());
    for (const auto& v : views) {
        GeoDrawRequest r = v.r;
        GeoPaletteKeys(0, &r.keyColors, &r.keyCount);
        r.valueMin = 0;
        r.valueMax = 100;
        r.background = 0;
        ASSERT_TRUE(renderer.Begin(r, grid.data()));
        renderer.Render();
        const fs::path out = TempPath("mask.u8");
        RunReference("mask " + rings.string() + " " + out.string() + " " + std::to_string(r.width) + " " +
                     std::to_string(r.height) + " " + Num(r.latCenter) + " " + Num(r.lonCenter) + " " +
                     Num(r.latSpan) + " " + Num(r.lonSpan));
        const std::vector<uint8_t> mask = ReadBytes(out);
        ASSERT_EQ(mask.size(), static_cast<size_t>(r.width) * r.height);
        // The constant field's colour, blended with the black background.
        const Rgb sea = At(renderer.Pixels(), r.width, 0, 0);
        size_t agree = 0, land = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                // Any pixel that differs from the sea counts as drawn land.
                const bool drawn = !(At(renderer.Pixels(), r.width, x, y) == sea);
                const bool inside = mask[static_cast<size_t>(y) * r.width + x] != 0;
                agree += drawn == inside ? 1 : 0;
                land += inside ? 1 : 0;
            }
        // Up to 1% may disagree along edges, where the centre test and the fill can differ; at 720
        // x 360 that is 2592 pixels.
        const double share = static_cast<double>(agree) / (static_cast<double>(r.width) * r.height);
        EXPECT_GE(share, 0.99) << "agreement " << share;
        // Without this floor an empty mask and an empty land layer would agree everywhere and
        // pass.
        EXPECT_GT(land, 2000u);
    }
    fs::remove(rings);
}

TEST(GeoMapRender, BlendOfLandAndSeaPerByte)
{
    std::vector<GeoPolygon> polygons(1);
    polygons[0].rings.push_back({{-90, -45}, {90, -45}, {90, 45}, {-90, 45}});
    std::vector<float> grid(FORECAST_GRID_SIZE, 37.0f);
    for (const int background : {0, 255}) {
        // A fresh renderer per background, so nothing from the previous pass remains.
        CGeoMapRenderer renderer(nullptr, &polygons);
        ASSERT_TRUE(renderer.Allocate());
        GeoDrawRequest r = View(360, 180, 0, 0, 180, 360, 0, 0);
        GeoPaletteKeys(1, &r.keyColors, &r.keyCount);
        r.valueMin = 0;
        r.valueMax = 100;
        r.background = background;
        ASSERT_TRUE(renderer.Begin(r, grid.data()));
        renderer.Render();
        // Rebuilds the scale from the same keys and range, giving the field colour apart from the
        // renderer.
        ColorScale s;
        s.minimum = 0;
        s.maximum = 100;
        s.keys = r.keyColors;
        s.keyCount = r.keyCount;
        s.Build();
        const uint32_t field = s.Color(37.0f);
        // The colour's low byte is compared with image byte 0, the next with byte 1, bits 16 to 23
        // with byte 2.
        const int f[3] = {static_cast<int>(field & 0xFF), static_cast<int>((field >> 8) & 0xFF),
                          static_cast<int>((field >> 16) & 0xFF)};
        // Land is three parts field to one part 0xB4 grey, divided as integers: a channel of 100
        // gives (300 + 180) / 4 = 120.
        const Rgb landWant{(3 * f[0] + 0xB4) / 4, (3 * f[1] + 0xB4) / 4, (3 * f[2] + 0xB4) / 4};
        // Sea is field over background at the same 3:1; a channel of 100 gives 75 on black and
        // (300 + 255) / 4 = 138 on white.
        const Rgb seaWant{(3 * f[0] + background) / 4, (3 * f[1] + background) / 4, (3 * f[2] + background) / 4};
        // At 360 x 180 for the whole world, pixel (180, 90) is longitude 0, latitude 0, inside the
        // square; the two corner pixels lie outside it.
        EXPECT_EQ(At(renderer.Pixels(), 360, 180, 90), landWant);   // inside the square
        EXPECT_EQ(At(renderer.Pixels(), 360, 10, 10), seaWant);
        EXPECT_EQ(At(renderer.Pixels(), 360, 350, 170), seaWant);
        // Byte 3 is the first pixel's alpha, fully opaque.
        EXPECT_EQ(renderer.Pixels()[3], 255);
    }
}

TEST(GeoMapRender, MarkersShowWithRedAndBlueExchanged)
{
    WsjtxCallerTable table;
    WsjtxCallerRecord c{};
    c.id = 1;
    c.longitude = -40.0f;
    c.latitude = 20.0f;
    table.callers.push_back(c);
    WsjtxLocatorLink link{};
    link.longitude = 60.0f;
    link.latitude = -30.0f;
    link.id = 1;
    table.links.push_back(link);
    std::vector<float> grid(FORECAST_GRID_SIZE, 0.0f);
    const struct {
        int projection, table;
        uint8_t showCallers;
    } cases[] = {{0, 0, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 1}};
    for (const auto& k : cases) {
        CGeoMapRenderer renderer(&table, nullptr);
        ASSERT_TRUE(renderer.Allocate());
        GeoDrawRequest r = View(720, 360, 0, 0, 180, 360, 0, 0);
        GeoPaletteKeys(0, &r.keyColors, &r.keyCount);
        r.valueMin = 0;
        r.valueMax = 100;
        r.projection = k.projection;
        r.table = k.table;
        r.showCallers = k.showCallers;
        r.homeLon = 10.0f;
        r.homeLat = 45.0f;
        r.markLon = 100.0f;
        r.markLat = 10.0f;
        r.mark2Lon = -150.0f;
        r.mark2Lat = -60.0f;
        ASSERT_TRUE(renderer.Begin(r, grid.data()));
        renderer.Render();
        // ToPixel is the renderer's own mapping, so each check lands on the marker's centre pixel.
        const auto centre = [&](float lon, float lat) {
            const POINT p = renderer.ToPixel(lon, lat);
            return At(renderer.Pixels(), 720, p.x, p.y);
        };
        // With an all-zero grid every uncovered pixel has this colour.
        const Rgb sea = At(renderer.Pixels(), 720, 1, 1);
        const bool markers = k.projection == 0;
        const bool callers = markers && k.table == 0 && k.showCallers != 0;
        EXPECT_EQ(centre(10.0f, 45.0f), markers ? (Rgb{224, 224, 224}) : sea);
        EXPECT_EQ(centre(-40.0f, 20.0f), callers ? (Rgb{255, 153, 51}) : sea);
        EXPECT_EQ(centre(60.0f, -30.0f), callers ? (Rgb{255, 153, 51}) : sea);
        EXPECT_EQ(centre(100.0f, 10.0f), markers ? (Rgb{255, 255, 0}) : sea);
        EXPECT_EQ(centre(-150.0f, -60.0f), markers ? (Rgb{255, 255, 0}) : sea);
        if (callers) {
            // The diamond's outline (caller pen) five pixels above its centre.
            const POINT p = renderer.ToPixel(-40.0f, 20.0f);
            // The outline is the fill halved per channel as integers: 255, 153, 51 give 127, 76,
            // 25.
            EXPECT_EQ(At(renderer.Pixels(), 720, p.x, p.y - 5), (Rgb{127, 76, 25}));
        }
    }
}

TEST(GeoMapRender, BusyCallerTableSkipsOnlyItsLayer)
{
    WsjtxCallerTable table;
    WsjtxCallerRecord c{};
    c.longitude = 0.0f;
    c.latitude = 0.0f;
    table.callers.push_back(c);
    // The renderer's waits on the table then all time out.
    ASSERT_EQ(WaitWithTimeout(&table), 0);  // held by someone else for the whole drawing
    std::vector<float> grid(FORECAST_GRID_SIZE, 0.0f);
    CGeoMapRenderer renderer(&table, nullptr);
    ASSERT_TRUE(renderer.Allocate());
    GeoDrawRequest r = View(360, 180, 0, 0, 180, 360, 0, 0);
    GeoPaletteKeys(0, &r.keyColors, &r.keyCount);
    r.valueMax = 100;
    r.showCallers = 1;
    r.homeLon = 50.0f;
    r.homeLat = 0.0f;
    ASSERT_TRUE(renderer.Begin(r, grid.data()));
    renderer.Render();
    // valueMin stays at its default here; the caller layer is dropped after two timed-out waits on
    // the table.
    EXPECT_EQ(renderer.TableTimeouts(), 2);
    // The caller at (0, 0) is absent, matching the sea, while the home marker at (50, 0) is still
    // drawn, so only the table's layer is skipped.
    EXPECT_EQ(At(renderer.Pixels(), 360, renderer.ToPixel(0, 0).x, renderer.ToPixel(0, 0).y),
              At(renderer.Pixels(), 360, 1, 1));
    EXPECT_EQ(At(renderer.Pixels(), 360, renderer.ToPixel(50, 0).x, renderer.ToPixel(50, 0).y),
              (Rgb{224, 224, 224}));
    // Releases the lock taken before Render.
    WsjtxReleaseTable(&table);
}

TEST(GeoMapRender, RequestsOutsideTheLimitsAreRefused)
{
    std::vector<float> grid(FORECAST_GRID_SIZE, 0.0f);
    CGeoMapRenderer renderer(nullptr, nullptr);
    GeoDrawRequest r = View(100, 50, 0, 0, 180, 360, 0, 0);
    EXPECT_FALSE(renderer.Begin(r, grid.data()));  // not allocated
    ASSERT_TRUE(renderer.Allocate());
    EXPECT_TRUE(renderer.Begin(r, grid.data()));
    // A valid Begin came just before, so each refusal comes from the size alone: zero width, width
    // 2001, negative height.
    for (const auto& wh : {std::pair{0, 50}, std::pair{2001, 50}, std::pair{100, -1}}) {
        r.width = wh.first;
        r.height = wh.second;
        EXPECT_FALSE(renderer.Begin(r, grid.data()));
    }
}
