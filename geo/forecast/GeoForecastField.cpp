#include "geo/forecast/GeoForecastField.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "geo/forecast/NetCdfHeaderCheck.h"
#include "platform/ForkCall.h"
#include "platform/ipp/ipps.h"

namespace {

constexpr int kWorkRows = FORECAST_LONS + 2;   // 92: longitudes with the wrap rows
constexpr int kWorkCols = FORECAST_LATS;       // 91
constexpr int kZoomRows = kWorkRows * 4;       // 368
constexpr int kZoomCols = kWorkCols * 4;       // 364
constexpr size_t kFieldValues = size_t{FORECAST_LATS} * FORECAST_LONS;
// Values of "alt" read at most (they are only checked).
constexpr size_t kAltValuesRead = 1024;
// Longest "units" attribute read.
constexpr size_t kMaxUnitsBytes = 4096;
// A read taking longer is taken for a hang of the library.
constexpr int kReadTimeoutMs = 10000;

// Closes the file on every path out of the reader.
struct NcFile {
    int id = -1;
    ~NcFile()
    {
        if (id >= 0)
            nc_close(id);
    }
    int Close()
    {
        const int s = nc_close(id);
        id = -1;
        return s;
    }
};

struct VarShape {
    int ndims = 0;
    size_t lens[NC_MAX_VAR_DIMS] = {};
    size_t Count() const
    {
        size_t n = 1;
        for (int i = 0; i < ndims; ++i)
            n *= lens[i];
        return n;
    }
};

// Reads a "units" text attribute: at most FORECAST_UNITS_SIZE - 1 characters
// into `out` (terminated); true when it begins with `prefix`.
int ReadUnits(int ncid, int varid, char* out, const char* prefix, bool& matches)
{
    size_t len = 0;
    int s = nc_inq_attlen(ncid, varid, "units", &len);
    if (s != NC_NOERR)
        return s;
    // A unit text is a few characters; a declared length beyond this is
    // not read.
    if (len > kMaxUnitsBytes)
        return NC_ERANGE;
    std::string text(len, '\0');
    s = nc_get_att_text(ncid, varid, "units", text.data());
    if (s != NC_NOERR)
        return s;
    const size_t keep = std::min(len, static_cast<size_t>(FORECAST_UNITS_SIZE - 1));
    std::memset(out, 0, FORECAST_UNITS_SIZE);
    std::memcpy(out, text.data(), keep);
    matches = text.compare(0, std::strlen(prefix), prefix) == 0;
    return NC_NOERR;
}

// What the reading copy hands back (shared memory).
struct ForecastRead {
    int result;
    int finished;
    char message[160];                        // console text, printed by the caller
    char units[3][FORECAST_UNITS_SIZE];       // tec, HmF2, NmF2
    float tec[kFieldValues], hmf2[kFieldValues], nmf2[kFieldValues];
};

void Note(ForecastRead& out, const char* format, int status)
{
    const size_t used = std::strlen(out.message);
    std::snprintf(out.message + used, sizeof out.message - used, format, status);
}

// The netCDF part of the read: layout, values and units into `out`.
int ReadFields(const char* path, ForecastRead& out)
{
    NcFile file;
    int s = nc_open(path, NC_NOWRITE, &file.id);
    if (s != NC_NOERR) {
        file.id = -1;
        Note(out, "NetCDF Error nc_open %d\n", s);
        return FORECAST_NETCDF_ERROR;
    }
    int ndims = 0, nvars = 0, ngatts = 0, unlimdim = -1;
    s = nc_inq(file.id, &ndims, &nvars, &ngatts, &unlimdim);
    if (s != NC_NOERR) {
        Note(out, "NetCDF Error nc_inq %d\n", s);
        return FORECAST_NETCDF_ERROR;
    }
    if (nvars != 6 && unlimdim != -1)
        return FORECAST_VARIABLE_COUNT;

    const char* names[6] = {"lon", "lat", "alt", "tec", "NmF2", "HmF2"};
    int ids[6];
    for (int i = 0; i < 6; ++i) {
        s = nc_inq_varid(file.id, names[i], &ids[i]);
        if (s != NC_NOERR) {
            Note(out, "NetCDF Error nc_inq_varid %d\n", s);
            return FORECAST_NETCDF_ERROR;
        }
    }
    enum { LON, LAT, ALT, TEC, NMF2, HMF2 };
    VarShape shape[6];
    for (int i = 0; i < 6; ++i) {
        s = nc_inq_varndims(file.id, ids[i], &shape[i].ndims);
        if (s == NC_NOERR)
            s = GetNetCDFVarDims(file.id, ids[i], shape[i].lens);
        if (s != NC_NOERR) {
            Note(out, "NetCDF Error nc_inq_varid %d\n", s);
            return FORECAST_NETCDF_ERROR;
        }
    }
    // Coordinates one-dimensional of the expected lengths, fields exactly
    // 91 x 90, "alt" one-dimensional: every read below fits its buffer.
    if (shape[LAT].ndims != 1 || shape[LAT].lens[0] != FORECAST_LATS || shape[LON].ndims != 1 ||
        shape[LON].lens[0] != FORECAST_LONS || shape[ALT].ndims != 1)
        return FORECAST_GRID_SIZE_ERROR;
    for (int f : {TEC, NMF2, HMF2})
        if (shape[f].ndims != 2 || shape[f].lens[0] != FORECAST_LATS || shape[f].lens[1] != FORECAST_LONS)
            return FORECAST_GRID_SIZE_ERROR;

    // "alt" is only checked, and a file may declare any length for it: only
    // its first values are read.
    const size_t altCount = std::min(shape[ALT].lens[0], kAltValuesRead);
    std::vector<float> lat(FORECAST_LATS), lon(FORECAST_LONS), alt(std::max<size_t>(1, altCount));
    const std::pair<int, float*> reads[6] = {{LAT, lat.data()}, {LON, lon.data()}, {ALT, alt.data()},
                                             {TEC, out.tec}, {HMF2, out.hmf2}, {NMF2, out.nmf2}};
    for (const auto& r : reads) {
        if (r.first == ALT) {
            const size_t start = 0;
            s = altCount == 0 ? NC_NOERR : nc_get_vara_float(file.id, ids[ALT], &start, &altCount, r.second);
        } else {
            s = nc_get_var_float(file.id, ids[r.first], r.second);
        }
        if (s != NC_NOERR) {
            Note(out, "NetCDF Error nc_get_var_float %d\n", s);
            return FORECAST_NETCDF_ERROR;
        }
    }

    struct UnitCheck {
        int var;
        char* out;
        const char* prefix;
    };
    char scratch[FORECAST_UNITS_SIZE];
    const UnitCheck checks[6] = {{LAT, scratch, "degrees_north"}, {LON, scratch, "degrees_east"},
                                 {ALT, scratch, "km"},           {TEC, out.units[0], "TECu"},
                                 {HMF2, out.units[1], "km"},     {NMF2, out.units[2], "m-3"}};
    bool unitsOk = true;
    for (const auto& c : checks) {
        bool matches = false;
        s = ReadUnits(file.id, ids[c.var], c.out, c.prefix, matches);
        if (s != NC_NOERR) {
            Note(out, c.var == ALT ? "NetCDF Error  %d" : "NetCDF Error  %d\n", s);
            return FORECAST_NETCDF_ERROR;
        }
        unitsOk = unitsOk && matches;
    }
    if (!unitsOk)
        return FORECAST_UNITS_ERROR;
    s = file.Close();
    if (s != NC_NOERR) {
        Note(out, "NetCDF Error  %d\n", s);
        return FORECAST_NETCDF_ERROR;
    }
    return FORECAST_OK;
}

} // namespace

int GetNetCDFVarDims(int ncid, int varid, size_t* lens)
{
    int ndims = 0;
    int s = nc_inq_varndims(ncid, varid, &ndims);
    if (s != NC_NOERR)
        return s;
    if (ndims < 0 || ndims > NC_MAX_VAR_DIMS)
        return NC_EMAXDIMS;
    int dimids[NC_MAX_VAR_DIMS];
    s = nc_inq_vardimid(ncid, varid, dimids);
    if (s != NC_NOERR)
        return s;
    for (int i = 0; i < ndims; ++i) {
        s = nc_inq_dimlen(ncid, dimids[i], &lens[i]);
        if (s != NC_NOERR)
            return s;
    }
    return NC_NOERR;
}

void TransposeGrid(const float* src, int count, int rowLength, float* dst)
{
    const int rows = count / rowLength;
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < rowLength; ++k)
            dst[static_cast<size_t>(k) * rows + i] = src[static_cast<size_t>(i) * rowLength + k];
}

int CGeoForecastField::ReadNetCDF(const char* path, float* tecField, float* hmf2Field, float* nmf2Field,
                                  char* tecUnits, char* hmf2Units, char* nmf2Units)
{
    // The netCDF library crashes or hangs on some malformed headers: it
    // sees only files whose header holds together, and reads them in a
    // copy of the process, so that what the checks cannot see ends only
    // the copy.
    const NetCdfHeaderVerdict verdict = CheckNetCdfHeader(path);
    if (verdict.kind == NetCdfKind::Refused) {
        std::printf("NetCDF Error nc_open %d (%s)\n", NC_ENOTNC, verdict.reason.c_str());
        return FORECAST_NETCDF_ERROR;
    }
    // The library's own set-up (no file read) is done here once, so that
    // each copy starts with it done.
    static std::once_flag initialized;
    std::call_once(initialized, [] { nc_initialize(); });
    SharedBlock<ForecastRead> read;
    char* units[3] = {tecUnits, hmf2Units, nmf2Units};
    for (int i = 0; i < 3; ++i)
        std::memcpy(read->units[i], units[i], FORECAST_UNITS_SIZE);
    const ForkCallResult run = ForkCall([&] {
        read->result = ReadFields(path, *read);
        read->finished = 1;
        return 0;
    }, kReadTimeoutMs, cancel, childPid);
    if (run.outcome != ForkCallOutcome::Finished || run.exitCode != 0 || read->finished != 1) {
        std::printf("NetCDF Error reading %s: %s\n", path,
                    run.outcome == ForkCallOutcome::TimedOut    ? "no answer, stopped"
                    : run.outcome == ForkCallOutcome::Cancelled ? "stopped by the closing plot"
                    : run.outcome == ForkCallOutcome::NotStarted ? "no reader process"
                                                                   : "the reader crashed");
        return FORECAST_NETCDF_ERROR;
    }
    std::fputs(read->message, stdout);
    // The unit texts read before a failure are kept, as read.
    for (int i = 0; i < 3; ++i)
        std::memcpy(units[i], read->units[i], FORECAST_UNITS_SIZE);
    if (read->result != FORECAST_OK)
        return read->result;
    int result = InterpolateGEOdata(read->tec, tecField);
    result |= InterpolateGEOdata(read->hmf2, hmf2Field);
    result |= InterpolateGEOdata(read->nmf2, nmf2Field);
    return result;
}

int CGeoForecastField::InterpolateGEOdata(const float* source, float* destination)
{
    const size_t srcSize = size_t{kWorkRows} * kWorkCols;
    const size_t dstSize = size_t{kZoomRows} * kZoomCols;
    if (regridSrc.size() != srcSize)
        regridSrc.assign(srcSize, 0.0f);
    if (regridDst.size() != dstSize)
        regridDst.assign(dstSize, 0.0f);
    float* work = regridSrc.data();
    // Rows 1..90: longitudes 0..89, each row the 91 latitudes.
    TransposeGrid(source, static_cast<int>(kFieldValues), FORECAST_LONS, work + kWorkCols);
    // Wrap the longitude axis so that the grid closes around the globe.
    ippsCopy_32f(work + size_t{FORECAST_LONS} * kWorkCols, work, kWorkCols);
    ippsCopy_32f(work + kWorkCols, work + size_t{FORECAST_LONS + 1} * kWorkCols, kWorkCols);
    const int status = _IppResizeImage_C1R(work, kWorkCols, kWorkRows, kWorkCols * 4, regridDst.data(), kZoomCols,
                                           kZoomRows, kZoomCols * 4);
    if (status != 0) {
        std::printf("InterpolateGEOdata Error  %d", status);
        return FORECAST_REGRID_ERROR;
    }
    // Rows 1..360 of the enlarged image are the longitudes; back to
    // latitude rows.
    TransposeGrid(regridDst.data() + kZoomCols, FORECAST_GRID_COLS * kZoomCols, kZoomCols, destination);
    return 0;
}

int CGeoForecastField::_IppResizeImage_C1R(const float* src, int srcWidth, int srcHeight, int srcStep, float* dst,
                                           int dstWidth, int dstHeight, int dstStep)
{
    const IppiSize srcSize{srcWidth, srcHeight};
    const IppiSize dstSize{dstWidth, dstHeight};
    const bool super = dstWidth < srcWidth && dstHeight < srcHeight;
    const IppiInterpolationType method = super ? ippSuper : ippLinear;
    int specSize = 0, initSize = 0, bufSize = 0;
    Ipp8u* spec = nullptr;
    Ipp8u* init = nullptr;
    Ipp8u* buffer = nullptr;
    IppStatus status = ippiResizeGetSize_32f(srcSize, dstSize, method, 0, &specSize, &initSize);
    if (status == ippStsNoErr) {
        spec = ippsMalloc_8u(specSize);
        init = initSize > 0 ? ippsMalloc_8u(initSize) : nullptr;
        if (spec == nullptr || (initSize > 0 && init == nullptr))
            status = ippStsNoMemErr;
    }
    auto* p = reinterpret_cast<IppiResizeSpec_32f*>(spec);
    if (status == ippStsNoErr)
        status = super ? ippiResizeSuperInit_32f(srcSize, dstSize, p) : ippiResizeLinearInit_32f(srcSize, dstSize, p);
    ippsFree(init);
    if (status == ippStsNoErr)
        status = ippiResizeGetBufferSize_32f(p, dstSize, 1, &bufSize);
    if (status == ippStsNoErr) {
        buffer = ippsMalloc_8u(bufSize);
        if (buffer == nullptr)
            status = ippStsNoMemErr;
    }
    if (status == ippStsNoErr)
        status = super ? ippiResizeSuper_32f_C1R(src, srcStep, dst, dstStep, {0, 0}, dstSize, p, buffer)
                       : ippiResizeLinear_32f_C1R(src, srcStep, dst, dstStep, {0, 0}, dstSize, ippBorderRepl,
                                                  nullptr, p, buffer);
    ippsFree(spec);
    ippsFree(buffer);
    if (status != ippStsNoErr)
        std::printf("AppGuiGEOplot::_IppResizeImage_C1R ERROR %s\n", ippGetStatusString(status));
    return status;
}
