// Forecast files for the reader tests: the CDL text of a forecast whose
// three fields are constant (a constant field regrids to the same constant
// everywhere), optionally with a chosen "tec" unit text and any number of
// extra scalar variables (a netCDF-4 file with tens of thousands of them
// takes the library seconds to open), and ncgen to turn it into a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace geotest {

struct ConstantForecast {
    double tec = 10.0, nmf2 = 1e12, hmf2 = 300.0;
    std::string tecUnits = "TECu";
    int extraVariables = 0;
};

inline std::string ConstantForecastCdl(const ConstantForecast& fields)
{
    std::ostringstream f;
    f << "netcdf constant {\ndimensions:\n lat = 91 ;\n lon = 90 ;\n alt = 1 ;\nvariables:\n"
         " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
         " float alt(alt) ;\n  alt:units = \"km\" ;\n float tec(lat, lon) ;\n  tec:units = \""
      << fields.tecUnits
      << "\" ;\n float NmF2(lat, lon) ;\n  NmF2:units = \"m-3\" ;\n float HmF2(lat, lon) ;\n  HmF2:units = \"km\" ;\n";
    // Scalars without values: netCDF-4 stores only their headers.
    for (int i = 0; i < fields.extraVariables; ++i)
        f << " short extra" << i << " ;\n";
    f << "data:\n";
    const auto series = [&](const char* name, int n, double first, double step) {
        f << " " << name << " = ";
        for (int i = 0; i < n; ++i)
            f << first + step * i << (i + 1 < n ? ", " : " ;\n");
    };
    series("lat", 91, -90.0, 2.0);
    series("lon", 90, -180.0, 4.0);
    series("alt", 1, 350.0, 0.0);
    series("tec", 91 * 90, fields.tec, 0.0);
    series("NmF2", 91 * 90, fields.nmf2, 0.0);
    series("HmF2", 91 * 90, fields.hmf2, 0.0);
    f << "}\n";
    return f.str();
}

// Writes the file at `nc` (netCDF-4 when `nc4`, else classic) through a
// CDL file beside it; false when ncgen failed.
inline bool WriteConstantForecast(const std::filesystem::path& nc, const ConstantForecast& fields, bool nc4)
{
    std::filesystem::path cdl = nc;
    cdl.replace_extension(".cdl");
    {
        std::ofstream out(cdl);
        out << ConstantForecastCdl(fields);
        if (!out)
            return false;
    }
    const std::string cmd =
        std::string("ncgen ") + (nc4 ? "-k nc4 " : "") + "-o '" + nc.string() + "' '" + cdl.string() + "'";
    return std::system(cmd.c_str()) == 0;
}

} // namespace geotest
