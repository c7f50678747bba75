// Ionosphere forecast field: reads the three 91 x 90 fields of a forecast
// netCDF file (total electron content "tec", F2 peak density "NmF2", F2 peak
// height "HmF2") after checking its layout and units, and regrids each to
// the 364 x 360 grids of the map (4 rows per latitude, 4 columns per
// longitude) by a bilinear 4x enlargement with the longitude axis wrapped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int FORECAST_LATS = 91;
constexpr int FORECAST_LONS = 90;
constexpr int FORECAST_GRID_ROWS = 364;   // latitude, in the file's order
constexpr int FORECAST_GRID_COLS = 360;   // longitude
constexpr size_t FORECAST_GRID_SIZE = size_t{FORECAST_GRID_ROWS} * FORECAST_GRID_COLS;
constexpr int FORECAST_UNITS_SIZE = 32;

// ReadNetCDF results.
constexpr int FORECAST_OK = 0;
constexpr int FORECAST_NETCDF_ERROR = 1;
constexpr int FORECAST_VARIABLE_COUNT = 2;
constexpr int FORECAST_GRID_SIZE_ERROR = 3;
constexpr int FORECAST_UNITS_ERROR = 4;
constexpr int FORECAST_REGRID_ERROR = 16;

// Lengths of each dimension of a variable, in order (lens holds at least
// NC_MAX_VAR_DIMS entries); the netCDF status.
int GetNetCDFVarDims(int ncid, int varid, size_t* lens);

// Writes the source column by column: dst[k * (count / rowLength) + i] =
// src[i * rowLength + k].
void TransposeGrid(const float* src, int count, int rowLength, float* dst);

class CGeoForecastField {
public:
    // Fills the three grids (FORECAST_GRID_SIZE floats each) and the unit
    // texts (FORECAST_UNITS_SIZE bytes each, terminated). On results 1 to 4
    // the grids keep their values; on 16 the grid whose regridding failed
    // does. The file is closed on every path.
    // A file whose header fails CheckNetCdfHeader gives 1 without the
    // netCDF library seeing it; the library reads the others in a forked
    // copy of the program, whose crash, or silence for 10 s, gives 1 as
    // well. Of "alt" at most the first 1024 values are read, and of a
    // "units" attribute at most 4096 bytes (a longer one gives 1).
    int ReadNetCDF(const char* path, float* tecField, float* hmf2Field, float* nmf2Field, char* tecUnits,
                   char* hmf2Units, char* nmf2Units);

    // 91 x 90 source -> 364 x 360 destination; 0 or 16.
    int InterpolateGEOdata(const float* source, float* destination);

    // Resize of a single-channel float image (steps in bytes): super-sampling
    // when the destination is smaller in both directions, else bilinear with
    // replicated edges. The layer's status (0 = success).
    static int _IppResizeImage_C1R(const float* src, int srcWidth, int srcHeight, int srcStep, float* dst,
                                   int dstWidth, int dstHeight, int dstStep);

    // Raised by another thread, ends a read in progress at once (its forked
    // copy is killed; the read gives 1). Null: none.
    const std::atomic<bool>* cancel = nullptr;
    // Shows the process id of the forked copy while it reads, 0 otherwise.
    // Null: not shown.
    std::atomic<int>* childPid = nullptr;

    // Work images, kept between reads: 92 x 91 and 368 x 364.
    std::vector<float> regridSrc;
    std::vector<float> regridDst;
};
