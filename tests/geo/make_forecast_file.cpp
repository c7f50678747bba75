// Writes a netCDF-4 forecast file whose three fields are constant, with any
// number of extra scalar variables, for tests that need one too costly to
// write in each run (ncgen takes about a minute of processor time for tens
// of thousands of variables): the build writes it once into the build tree.
// Usage: make_forecast_file <out.nc> <tec> <extra variables>
// The file is written beside its place and renamed into it once ncgen has
// finished, so a file at <out.nc> is always whole.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "geo/ForecastCdl.h"

namespace fs = std::filesystem;

namespace {

bool ParseNumber(const char* text, double* value)
{
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_forecast_file <out.nc> <tec> <extra variables>\n");
        return 2;
    }
    const fs::path out = argv[1];
    geotest::ConstantForecast fields;
    double extra = 0.0;
    if (!ParseNumber(argv[2], &fields.tec) || !ParseNumber(argv[3], &extra) || extra < 0.0 || extra > 1e6 ||
        extra != static_cast<double>(static_cast<int>(extra))) {
        std::fprintf(stderr, "make_forecast_file: bad tec value or variable count\n");
        return 2;
    }
    fields.extraVariables = static_cast<int>(extra);
    fs::path partial = out;
    partial += ".partial";
    if (!geotest::WriteConstantForecast(partial, fields, true)) {
        std::fprintf(stderr, "make_forecast_file: ncgen failed writing %s\n", partial.c_str());
        return 1;
    }
    std::error_code ec;
    fs::rename(partial, out, ec);
    if (ec) {
        std::fprintf(stderr, "make_forecast_file: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
