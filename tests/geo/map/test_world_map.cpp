// World map loader: WKT lines (a table of edge cases), the shipped map, and
// the one-shot loader with and without its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "geo/map/AppGuiLoadFiles.h"
#include "geo/GeoTestDir.h"

using namespace geotest;
namespace fs = std::filesystem;

namespace {

// The file name carries the process id, and the read must return 0 for every line in the table,
// even those giving no shape.
std::vector<GeoPolygon> ReadText(const std::string& text)
{
    const fs::path p = fs::temp_directory_path() / ("orvane_map_" + std::to_string(getpid()) + ".csv");
    WriteFile(p, text);
    std::vector<GeoPolygon> shapes(1);   // replaced by the read
    EXPECT_EQ(AppGuiGeoShapeRead(&shapes, p.c_str()), 0);
    fs::remove(p);
    return shapes;
}

} // namespace

TEST(WorldMap, WktLines)
{
    // A name longer than the reader keeps; only its first 63 characters survive.
    const std::string name80(80, 'n');
    // Each row gives one line, the shapes it must yield, the point counts of the first shape's
    // rings and its name: holes are dropped, a MULTIPOLYGON keeps each part's outer ring, a
    // keyword without a blank before its brackets is refused, a ring needs two points, a bad point
    // leaves two of three points, a trailing carriage return leaves the name, and the header line
    // or a truncated line gives nothing.
    struct Case {
        std::string line;
        int shapes;
        std::vector<size_t> ringSizes;   // of the first shape
        std::string name;
    } cases[] = {
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0));Box", 1, {5}, "Box"},
        {"POLYGON ((0 0, 10 0, 10 10, 0 0), (2 2, 3 2, 3 3, 2 2));Holed;extra;fields", 1, {4}, "Holed"},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 7 7, 5 5)));Two", 1, {4, 5}, "Two"},
        {"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0), (0.2 0.2, 0.3 0.2, 0.2 0.2)), ((5 5, 6 5, 5 5)));Holes", 1, {4, 3},
         "Holes"},
        {"MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)));NoBlank", 0, {}, ""},
        {"POLYGON((0 0, 1 0, 1 1, 0 0));NoBlank", 0, {}, ""},
        {"POLYGON ((0 0, 1 0));Two points", 1, {2}, "Two points"},
        {"POLYGON ((0 0));One point", 0, {}, ""},
        {"POLYGON ((1 1, 2 x, 3 3));Bad point", 1, {2}, "Bad point"},
        {"POLYGON ((  -1.5   2.25 ,3 4 ));Blanks\r", 1, {2}, "Blanks"},
        {"WKT;name", 0, {}, ""},
        {"POLYGON", 0, {}, ""},
        {"MULTIPOLYGON (", 0, {}, ""},
        {"", 0, {}, ""},
        {"POLYGON ((0 0, 1 1));" + name80, 1, {2}, name80.substr(0, 63)},
        {"POLYGON ((0 0, 1 1))", 1, {2}, ""},
    };
    // Every case is written with a trailing newline.
    for (const auto& c : cases) {
        const auto shapes = ReadText(c.line + "\n");
        ASSERT_EQ(static_cast<int>(shapes.size()), c.shapes) << c.line;
        if (c.shapes == 0)
            continue;
        ASSERT_EQ(shapes[0].rings.size(), c.ringSizes.size()) << c.line;
        for (size_t r = 0; r < c.ringSizes.size(); ++r)
            EXPECT_EQ(shapes[0].rings[r].size(), c.ringSizes[r]) << c.line;
        EXPECT_EQ(std::string(shapes[0].name), c.name) << c.line;
    }
    // Blanks around numbers and before a comma are read as separators.
    const auto blanks = ReadText("POLYGON ((  -1.5   2.25 ,3 4 ));B\n");
    ASSERT_EQ(blanks.size(), 1u);
    EXPECT_FLOAT_EQ(blanks[0].rings[0][0].longitude, -1.5f);
    EXPECT_FLOAT_EQ(blanks[0].rings[0][0].latitude, 2.25f);
    EXPECT_FLOAT_EQ(blanks[0].rings[0][1].longitude, 3.0f);
    // Several lines keep file order.
    const auto many = ReadText("WKT;name\nPOLYGON ((0 0, 1 1));A\r\nPOLYGON ((2 2, 3 3));B");
    ASSERT_EQ(many.size(), 2u);
    EXPECT_STREQ(many[0].name, "A");
    EXPECT_STREQ(many[1].name, "B");
}

TEST(WorldMap, RefusedCalls)
{
    std::vector<GeoPolygon> shapes(2);
    EXPECT_EQ(AppGuiGeoShapeRead(&shapes, "/nonexistent-orvane/mappe.csv"), 1);
    EXPECT_EQ(shapes.size(), 2u);   // left as it was
    // A null destination gives 0x40 with the shipped file present, a code apart from the missing
    // file's 1.
    EXPECT_EQ(AppGuiGeoShapeRead(nullptr, (std::string(ORVANE_SOURCE_DIR) + "/geo/GeoFiles/mappe.csv").c_str()), 0x40);
}

TEST(WorldMap, ShippedMapHasTheCountries)
{
    std::vector<GeoPolygon> shapes;
    ASSERT_EQ(AppGuiGeoShapeRead(&shapes, (std::string(ORVANE_SOURCE_DIR) + "/geo/GeoFiles/mappe.csv").c_str()), 0);
    EXPECT_GE(shapes.size(), 170u);
    size_t points = 0;
    for (const auto& s : shapes) {
        EXPECT_GT(std::strlen(s.name), 0u);
        for (const auto& ring : s.rings) {
            // A closed ring repeats its first point, so a triangle already has four points.
            EXPECT_GE(ring.size(), 4u) << s.name;
            for (const auto& p : ring) {
                // ASSERT stops at the first point outside ±180 longitude or ±90 latitude instead
                // of flooding the output.
                ASSERT_GE(p.longitude, -180.0f) << s.name;
                ASSERT_LE(p.longitude, 180.0f) << s.name;
                ASSERT_GE(p.latitude, -90.0f) << s.name;
                ASSERT_LE(p.latitude, 90.0f) << s.name;
            }
            points += ring.size();
        }
    }
    EXPECT_GT(points, 5000u);
}

TEST(WorldMap, TheLoaderMakesItsFoldersForTheirFilesWhateverTheUmask)
{
    // Forecast files for everyone to read, the session key and the
    // replies carrying it for the owner alone: no other account may write
    // into either, with a umask of 0 too.
    const fs::path dir = EnterFreshFolder("map_folders");
    fs::remove_all(dir / "GeoFiles");
    // With a umask of 0, the folder modes come only from what the loader asks for; the old mask
    // comes back right after.
    const mode_t oldMask = umask(0);
    {
        std::vector<GeoPolygon> shapes;
        CAppGuiLoadFiles loader(&shapes, nullptr);
        // The loader works in the background; the block waits until it stops and then destroys it
        // before the modes are read.
        ASSERT_TRUE(WaitFor([&] { return loader.GetState() == EACTIVE_STOPPED; }));
    }
    umask(oldMask);
    const struct {
        const char* folder;
        unsigned mode;
    } folders[] = {{"GeoFiles", 0755}, {"GeoFiles/nc", 0755}, {"GeoFiles/xml", 0700}};
    for (const auto& f : folders) {
        struct stat st {};
        ASSERT_EQ(stat((dir / f.folder).c_str(), &st), 0) << f.folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.folder;
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so those must be clear as
        // well.
        EXPECT_EQ(st.st_mode & 07777, f.mode) << f.folder;
    }
}

TEST(WorldMap, LoaderRunsOnceAndReportsAMissingFile)
{
    const fs::path dir = EnterFreshFolder("map_loader");
    fs::remove_all(dir / "GeoFiles");
    {
        std::vector<GeoPolygon> shapes;
        CAppGuiLoadFiles loader(&shapes, nullptr);
        ASSERT_TRUE(WaitFor([&] { return loader.GetState() == EACTIVE_STOPPED; }));
        // Without the map the load reports it missing, marks nothing done and leaves the shapes
        // empty, yet the folders are still made.
        EXPECT_EQ(loader.loadStatus.load(), GEO_LOAD_MAP_MISSING);
        EXPECT_EQ(loader.loadDone.load(), 0);
        EXPECT_TRUE(shapes.empty());
        EXPECT_TRUE(fs::is_directory(dir / "GeoFiles" / "nc"));
        EXPECT_TRUE(fs::is_directory(dir / "GeoFiles" / "xml"));
    }
    // With the shipped map copied in, a second loader reads it: status 0, done 1.
    fs::copy_file((std::string(ORVANE_SOURCE_DIR) + "/geo/GeoFiles/mappe.csv").c_str(), dir / "GeoFiles" / "mappe.csv");
    std::vector<GeoPolygon> shapes;
    CAppGuiLoadFiles loader(&shapes, nullptr);
    ASSERT_TRUE(WaitFor([&] { return loader.GetState() == EACTIVE_STOPPED; }));
    EXPECT_EQ(loader.loadStatus.load(), 0);
    EXPECT_EQ(loader.loadDone.load(), 1);
    EXPECT_GE(shapes.size(), 170u);
}
