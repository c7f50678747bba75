// Forecast field reader: fixtures written as CDL by a Python script and
// turned into netCDF by ncgen; the regridded grids against the scipy
// reference; refused files leave the grids unchanged.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "geo/forecast/GeoForecastField.h"
#include "geo/forecast/NetCdfHeaderCheck.h"
#include "geo/GeoTestDir.h"
#include "FifoGuard.h"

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
                const bool nc4 = e.path().stem().string().ends_with("_nc4");
                ASSERT_EQ(std::system(("ncgen " + std::string(nc4 ? "-k nc4 " : "") + "-o " + nc.string() + " " +
                                       e.path().string()).c_str()),
                          0);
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

    // Exit code of a read with the address space limited to `extra` bytes
    // beyond what the program holds: 0 for a good read, 10 + the result else.
    int ReadWithinAddressSpace(const std::string& name, size_t extra)
    {
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_AS, &r);
        const int result = Read(name);
        return result == FORECAST_OK && std::strcmp(tecUnits, "TECu") == 0 ? 0 : 10 + result;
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
    // The same values as a classic file and as a netCDF-4 one.
    for (const char* name : {"good", "good_nc4"}) {
        std::fill(tec.begin(), tec.end(), -5.0f);
        ASSERT_EQ(Read(name), FORECAST_OK) << name;
        ExpectClose(tec, Ref("good_tec.f64"), "tec");
        ExpectClose(hmf2, Ref("good_HmF2.f64"), "HmF2");
        ExpectClose(nmf2, Ref("good_NmF2.f64"), "NmF2");
        EXPECT_STREQ(tecUnits, "TECu");
        EXPECT_STREQ(hmf2Units, "km");
        EXPECT_STREQ(nmf2Units, "m-3");
    }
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

// Files that crash (cut17, dims_beyond, string_type) or hang (cut16,
// attr_beyond) the netCDF library when it opens them, or declare data far
// beyond their bytes: refused as a read error, the grids unchanged.
TEST_F(ForecastField, HostileFilesAreRefused)
{
    const fs::path hostile = fs::path(ORVANE_TEST_SOURCE_DIR) / "data" / "netcdf_hostile";
    for (const char* name : {"cut17", "cut16", "dims_beyond", "string_type", "attr_beyond", "record_beyond",
                             "hdf5_cut"}) {
        fs::copy_file(hostile / (std::string(name) + ".nc"), *dir / (std::string(name) + ".nc"),
                      fs::copy_options::overwrite_existing);
        EXPECT_EQ(Read(name), FORECAST_NETCDF_ERROR) << name;
        for (size_t i = 0; i < FORECAST_GRID_SIZE; i += 97) {
            ASSERT_EQ(tec[i], -5.0f) << name;
            ASSERT_EQ(nmf2[i], -7.0f) << name;
        }
    }
}

// A named pipe at the forecast file's name: the header check and the read
// are refused at once with the reason, never waiting for a writer, the grids
// unchanged.
TEST_F(ForecastField, APipeAtTheFileNameIsRefusedAtOnce)
{
    const std::string pipe = (*dir / "pipe.nc").string();
    ASSERT_TRUE(test_aids::MakeFifo(pipe));
    bool hung = false;
    const NetCdfHeaderVerdict v =
        test_aids::WithFifoGuard(pipe, [&] { return CheckNetCdfHeader(pipe.c_str()); }, &hung);
    EXPECT_FALSE(hung) << "the header check waited for a writer";
    EXPECT_EQ(v.kind, NetCdfKind::Refused);
    EXPECT_EQ(v.reason, pipe + ": not a regular file");

    testing::internal::CaptureStdout();
    const int result = test_aids::WithFifoGuard(pipe, [&] { return Read("pipe"); }, &hung);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(hung) << "the read waited for a writer";
    EXPECT_EQ(result, FORECAST_NETCDF_ERROR);
    EXPECT_NE(printed.find(pipe + ": not a regular file"), std::string::npos) << printed;
    for (size_t i = 0; i < FORECAST_GRID_SIZE; i += 97) {
        ASSERT_EQ(tec[i], -5.0f);
        ASSERT_EQ(nmf2[i], -7.0f);
    }
}

// Every cut of a good file, in its header or in its data, is refused by the
// header check; so is every header with a count, length or offset made
// absurd. The genuine files of the three classic versions and of netCDF-4
// pass it.
TEST_F(ForecastField, HeaderCheckOnCutsAndDeclaredSizes)
{
    for (const char* kind : {"classic", "64-bit-offset", "cdf5"}) {
        const fs::path nc = *dir / (std::string("good_") + kind + ".nc");
        ASSERT_EQ(std::system(("ncgen -k " + std::string(kind) + " -o " + nc.string() + " " + (*dir / "good.cdl").string())
                                  .c_str()),
                  0);
        const std::string bytes = ReadFile(nc);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(CheckNetCdfHeaderBytes(data, bytes.size(), bytes.size()).kind, NetCdfKind::Classic) << kind;
        for (size_t cut = 0; cut < bytes.size(); cut += cut < 2000 ? 1 : 997)
            ASSERT_EQ(CheckNetCdfHeaderBytes(data, cut, cut).kind, NetCdfKind::Refused) << kind << " " << cut;
        // Every aligned 4-byte field of the header set to 0x7FFFFFF0: never a
        // crash; where it is a count, a length or an offset, refused.
        int refused = 0;
        for (size_t at = 4; at + 4 <= 1200; at += 4) {
            std::string bad = bytes;
            const char big[4] = {0x7F, static_cast<char>(0xFF), static_cast<char>(0xFF), static_cast<char>(0xF0)};
            bad.replace(at, 4, big, 4);
            refused += CheckNetCdfHeaderBytes(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), bad.size()).kind ==
                       NetCdfKind::Refused;
        }
        EXPECT_GT(refused, 50) << kind;   // name characters and attribute values may change freely
    }
    const std::string nc4 = ReadFile(*dir / "good_nc4.nc");
    const auto* data4 = reinterpret_cast<const uint8_t*>(nc4.data());
    EXPECT_EQ(CheckNetCdfHeaderBytes(data4, nc4.size(), nc4.size()).kind, NetCdfKind::Hdf5);
    EXPECT_EQ(CheckNetCdfHeaderBytes(data4, nc4.size(), nc4.size() / 2).kind, NetCdfKind::Refused);
    for (size_t cut = 0; cut < 100; ++cut) {
        // Copied, so that AddressSanitizer sees a read beyond the cut.
        const std::vector<uint8_t> head(data4, data4 + cut);
        ASSERT_EQ(CheckNetCdfHeaderBytes(head.data(), head.size(), cut).kind, NetCdfKind::Refused) << cut;
    }
    EXPECT_EQ(CheckNetCdfHeader((*dir / "page.nc").c_str()).kind, NetCdfKind::Refused);
}

// Classic files with a long global attribute, written by the netCDF
// library: a header within the 4 MB read is checked as any other; one beyond
// it is refused as too large, not as malformed; a file that ends inside its
// header is malformed.
TEST_F(ForecastField, HeaderBeyondTheBoundIsTooLarge)
{
    constexpr size_t kMB = size_t{1} << 20;
    struct Case {
        const char* name;
        size_t attributeBytes;
        size_t cutTo;        // 0: the whole file
        const char* reason;  // null: accepted
    } cases[] = {
        {"attr_3mb", 3 * kMB, 0, nullptr},
        {"attr_5mb", 5 * kMB, 0, "header too large (over 4 MB)"},
        {"attr_5mb_cut_4mb5", 5 * kMB, 9 * kMB / 2, "header too large (over 4 MB)"},
        {"attr_5mb_cut_3mb", 5 * kMB, 3 * kMB, "malformed global attributes"},
    };
    for (const auto& c : cases) {
        const fs::path path = *dir / (std::string(c.name) + ".nc");
        const std::string text(c.attributeBytes, 'h');
        int nc = -1, dim = -1, var = -1;
        ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &nc), NC_NOERR) << c.name;
        ASSERT_EQ(nc_def_dim(nc, "x", 2, &dim), NC_NOERR);
        ASSERT_EQ(nc_def_var(nc, "v", NC_FLOAT, 1, &dim, &var), NC_NOERR);
        ASSERT_EQ(nc_put_att_text(nc, NC_GLOBAL, "history", text.size(), text.data()), NC_NOERR);
        ASSERT_EQ(nc_enddef(nc), NC_NOERR);
        const float values[2] = {1, 2};
        ASSERT_EQ(nc_put_var_float(nc, var, values), NC_NOERR);
        ASSERT_EQ(nc_close(nc), NC_NOERR);
        ASSERT_GT(fs::file_size(path), c.attributeBytes);
        if (c.cutTo != 0)
            fs::resize_file(path, c.cutTo);
        const NetCdfHeaderVerdict v = CheckNetCdfHeader(path.c_str());
        if (c.reason == nullptr) {
            EXPECT_EQ(v.kind, NetCdfKind::Classic) << c.name << ": " << v.reason;
        } else {
            EXPECT_EQ(v.kind, NetCdfKind::Refused) << c.name;
            EXPECT_EQ(v.reason, c.reason) << c.name;
        }
        fs::remove(path);
    }
}

// Random changes to a good file's header: each file is refused or read,
// none ends the program (the reader runs in a copy of the process).
TEST_F(ForecastField, MutatedHeadersNeverCrashTheReader)
{
    const std::string good = ReadFile(*dir / "good.nc");
    std::mt19937 rng(2024);
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        std::string bad = good;
        for (int k = 0; k < 1 + i % 4; ++k) {
            const size_t at = rng() % 1000;
            bad[at] = static_cast<char>(i % 3 == 0 ? 0xFF : rng() & 0xFF);
        }
        WriteFile(*dir / "mutated.nc", bad);
        const int r = Read("mutated");
        EXPECT_TRUE(r == FORECAST_OK || r == FORECAST_NETCDF_ERROR || r == FORECAST_VARIABLE_COUNT ||
                    r == FORECAST_GRID_SIZE_ERROR || r == FORECAST_UNITS_ERROR)
            << r;
        refused += r != FORECAST_OK;
    }
    EXPECT_GT(refused, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// A netCDF-4 file of some 100 KB declaring "alt" of 250,000,000 values (1 GB
// of floats): read within an address space of 512 MB beyond what the test
// program already holds.
TEST_F(ForecastField, DeclaredAltLengthIsNotRead)
{
    EXPECT_EXIT(std::exit(ReadWithinAddressSpace("alt_huge_nc4", size_t{512} << 20)), ::testing::ExitedWithCode(0), "");
}
#endif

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
