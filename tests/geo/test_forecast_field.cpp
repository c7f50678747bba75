// Forecast field reader: fixtures written as CDL by a Python script and
// turned into netCDF by ncgen; the regridded grids against the scipy
// reference; refused files leave the grids unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "geo/GeoForecastField.h"
#include "GeoTestDir.h"

using namespace geotest;
namespace fs = std::filesystem;

namespace {

class ForecastField : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new fs::path(EnterFreshFolder("forecast_field"));
        ASSERT_EQ(std::system((std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR + "/forecast_fixtures.py " +
                               dir->string()).c_str()),
                  0);
        for (const auto& e : fs::directory_iterator(*dir)) {
            if (e.path().extension() == ".cdl") {
                const fs::path nc = fs::path(e.path()).replace_extension(".nc");
                ASSERT_EQ(std::system(("ncgen -o " + nc.string() + " " + e.path().string()).c_str()), 0);
            }
        }
    }
    static void TearDownTestSuite()
    {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(*dir);
        delete dir;
    }

    int Read(const std::string& name)
    {
        return field.ReadNetCDF((*dir / (name + ".nc")).c_str(), tec.data(), hmf2.data(), nmf2.data(), tecUnits,
                                hmf2Units, nmf2Units);
    }

    static std::vector<double> Ref(const std::string& name)
    {
        std::vector<double> v(FORECAST_GRID_SIZE);
        std::ifstream f(*dir / name, std::ios::binary);
        f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
        EXPECT_TRUE(f.good()) << name;
        return v;
    }

    static void ExpectClose(const std::vector<float>& got, const std::vector<double>& ref, const char* what)
    {
        double worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const double scale = std::max(1.0, std::fabs(ref[i]));
            worst = std::max(worst, std::fabs(got[i] - ref[i]) / scale);
        }
        EXPECT_LT(worst, 1e-5) << what;
    }

    static fs::path* dir;
    CGeoForecastField field;
    std::vector<float> tec = std::vector<float>(FORECAST_GRID_SIZE, -5.0f);
    std::vector<float> hmf2 = std::vector<float>(FORECAST_GRID_SIZE, -6.0f);
    std::vector<float> nmf2 = std::vector<float>(FORECAST_GRID_SIZE, -7.0f);
    char tecUnits[FORECAST_UNITS_SIZE] = {};
    char hmf2Units[FORECAST_UNITS_SIZE] = {};
    char nmf2Units[FORECAST_UNITS_SIZE] = {};
};

fs::path* ForecastField::dir = nullptr;

} // namespace

TEST_F(ForecastField, RandomFieldMatchesTheScipyReference)
{
    ASSERT_EQ(Read("good"), FORECAST_OK);
    ExpectClose(tec, Ref("good_tec.f64"), "tec");
    ExpectClose(hmf2, Ref("good_HmF2.f64"), "HmF2");
    ExpectClose(nmf2, Ref("good_NmF2.f64"), "NmF2");
    EXPECT_STREQ(tecUnits, "TECu");
    EXPECT_STREQ(hmf2Units, "km");
    EXPECT_STREQ(nmf2Units, "m-3");
    EXPECT_EQ(field.regridSrc.size(), 92u * 91u);
    EXPECT_EQ(field.regridDst.size(), 368u * 364u);
}

TEST_F(ForecastField, ConstantFieldStaysConstant)
{
    ASSERT_EQ(Read("constant"), FORECAST_OK);
    for (size_t i = 0; i < FORECAST_GRID_SIZE; ++i) {
        ASSERT_FLOAT_EQ(tec[i], 7.5f) << i;
        ASSERT_FLOAT_EQ(hmf2[i], 300.0f) << i;
        ASSERT_FLOAT_EQ(nmf2[i], 2e11f) << i;
    }
}

TEST_F(ForecastField, AcceptedVariants)
{
    ASSERT_EQ(Read("seven"), FORECAST_OK);   // seven variables, no unlimited dimension
    ASSERT_EQ(Read("long_units"), FORECAST_OK);
    // Cut to 31 characters and terminated.
    EXPECT_EQ(std::strlen(tecUnits), 31u);
    EXPECT_EQ(std::string(tecUnits), std::string("TECu (1e16 electrons per square metre of column)").substr(0, 31));
}

TEST_F(ForecastField, RefusedFilesLeaveTheGridsUnchanged)
{
    fs::path html = *dir / "page.nc";
    WriteFile(html, "<html><body>404 Not Found</body></html>");
    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"seven_unlimited", FORECAST_VARIABLE_COUNT},
        {"lon91", FORECAST_GRID_SIZE_ERROR},
        {"field_short", FORECAST_GRID_SIZE_ERROR},
        {"alt_2d", FORECAST_GRID_SIZE_ERROR},
        {"tec_units", FORECAST_UNITS_ERROR},
        {"nmf2_units", FORECAST_UNITS_ERROR},
        {"missing_hmf2", FORECAST_NETCDF_ERROR},
        {"page", FORECAST_NETCDF_ERROR},
        {"no_such_file", FORECAST_NETCDF_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.name), c.expected) << c.name;
        for (size_t i = 0; i < FORECAST_GRID_SIZE; i += 97) {
            ASSERT_EQ(tec[i], -5.0f) << c.name;
            ASSERT_EQ(hmf2[i], -6.0f) << c.name;
            ASSERT_EQ(nmf2[i], -7.0f) << c.name;
        }
    }
}

TEST(ForecastRegrid, TransposeAndWrapSeam)
{
    // 2 x 3 -> 3 x 2.
    const float src[6] = {1, 2, 3, 4, 5, 6};
    float dst[6] = {};
    TransposeGrid(src, 6, 3, dst);
    const float expected[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst[i], expected[i]);

    // A field that is 0 at the first longitude and 89 at the last: the first
    // output column blends the two (through the wrap row), no seam value
    // outside [0, 89].
    std::vector<float> f(91 * 90);
    for (int la = 0; la < 91; ++la)
        for (int lo = 0; lo < 90; ++lo)
            f[static_cast<size_t>(la) * 90 + lo] = static_cast<float>(lo);
    std::vector<float> out(FORECAST_GRID_SIZE);
    CGeoForecastField field;
    ASSERT_EQ(field.InterpolateGEOdata(f.data(), out.data()), 0);
    // Column c is row c + 1 of the 4x image, which samples work row
    // (c + 1.5) / 4 - 0.5; work row 0 is the last longitude (wrap), row 1 the
    // first.
    const struct {
        int column;
        float value;
    } seam[] = {{0, 89.0f}, {1, 89.0f * 0.875f}, {2, 89.0f * 0.625f}, {3, 89.0f * 0.375f}, {4, 89.0f * 0.125f}, {5, 0.125f},
                {6, 0.375f}, {359, 88.625f}};
    for (const auto& s : seam)
        for (int row : {0, 200, 363})
            EXPECT_NEAR(out[static_cast<size_t>(row) * 360 + s.column], s.value, 1e-4) << s.column;
}
