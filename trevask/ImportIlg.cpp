#include "ImportIlg.h"

#include <memory>
#include <stdexcept>

#include "base/DemodCode.h"
#include "Importers.h"
#include "TextConv.h"

std::pair<std::string, std::string> Ilg_Regions(std::string text)
{
    static const char* const regions[][2] = {
        {"NA", "North America"}, {"CA", "America & Caribbean"}, {"SA", "South America"},
        {"EU", "Europe"},        {"AF", "Africa"},              {"ME", "Middle East"},
        {"AS", "Asia"},          {"AU", "Australia"},           {"PA", "Pacific"},
    };
    const std::string t = Text_Trim(Text_CutAtDot(std::move(text)));
    std::pair<std::string, std::string> r;
    for (const auto& region : regions) {
        if (t.find(region[0]) == std::string::npos)
            continue;
        if (!r.first.empty()) {
            r.first += "/";
            r.second += " / ";
        }
        r.first += region[0];
        r.second += region[1];
    }
    return r;
}

DmsPosition Ilg_ParseCoordinates(const std::string& text)
{
    DmsPosition p;
    const std::vector<std::string> pieces = Text_Split(",", text);
    try {
        int32_t v;
        const std::string& lon = pieces[0];
        if (!Text_ToInt(Text_Cut(lon, 0, 3), v))
            return p;
        p.lonDeg = v;
        if (!Text_ToInt(Text_Cut(lon, 3, 2), v))
            return p;
        p.lonMin = v;
        if (!Text_ToInt(Text_Cut(lon, 6, 2), v))
            return p;
        p.lonSec = static_cast<float>(v);
        if (lon.size() > 9)
            p.lonLetter = lon[9];
        if (pieces.size() < 2)
            return p;
        const std::string& lat = pieces[1];
        if (!Text_ToInt(Text_Cut(lat, 0, 2), v))
            return p;
        p.latDeg = v;
        if (!Text_ToInt(Text_Cut(lat, 3, 2), v))
            return p;
        p.latMin = v;
        if (!Text_ToInt(Text_Cut(lat, 6, 2), v))
            return p;
        p.latSec = static_cast<float>(v);
        if (lat.size() > 8)
            p.latLetter = lat[8];
    } catch (const std::out_of_range&) {
    }
    return p;
}

std::string Ilg_Days(std::string text)
{
    return Days_FromDigitsSu(std::move(text));
}

MemoryRow Ilg_ConvertLine(const std::string& line, const ImportContext& ctx)
{
    if (line.size() < 391)
        throw std::length_error("line too short");
    MemoryRow r = ctx.NewRow();
    r.FreqHz = Freq_ToHz(line.substr(0, 7), "ILG");
    r.TimeUTC = Text_FormatTimeRange(line.substr(39, 9));
    r.Name = Text_Trim(Text_EraseDots(Text_Trim(line.substr(8, 30))));
    r.idModo = EDEMOD_AM;
    const DmsPosition p = Ilg_ParseCoordinates(Text_Trim(line.substr(282, 20)));
    // A position that cannot be read stays 0 in this format.
    r.latitude = Import_SixDecimals(Dms_Latitude(p));
    r.longitude = Import_SixDecimals(Dms_Longitude(p));
    r.Days = Ilg_Days(line.substr(49, 7));
    r.ITU = line.substr(246, 3);
    r.ITUdsc = Text_Trim(line.substr(250, 18));
    r.LANGdsc = Text_Trim(line.substr(57, 18));
    std::tie(r.TARGET, r.TARGETdsc) = Ilg_Regions(Text_Trim(line.substr(190, 18)));
    r.StartDate = Date_DdMmYyToIso(Text_Trim(line.substr(384, 6)));
    r.StopDate = Date_DdMmYyToIso(Text_Trim(line.substr(391, 6)));
    r.Note = Text_Trim(line.substr(305, 20));
    return r;
}

void Ilg_RecordLoop(ImportContext& ctx)
{
    const auto file = File_OpenRead(ctx.path);
    std::string line;
    while (File_ReadLine(file.get(), line)) {
        ++ctx.processed;
        if (line.size() >= 2 && line.find(";#") != std::string::npos)
            continue;
        ctx.Record([&] { return Ilg_ConvertLine(line, ctx); });
    }
}

void Import_Ilg(int64_t idBanco, const std::string& bankName, const std::string& path, bool& quit)
{
    Import_Run(*ImportType_ForLetter('i'), idBanco, bankName, path, quit, Ilg_RecordLoop);
}
