#include "ImportHfcc.h"

#include <memory>
#include <sqlite3.h>
#include <stdexcept>

#include "base/DemodCode.h"
#include "ConsoleHelpers.h"
#include "Importers.h"
#include "ProgressTimer.h"
#include "TextConv.h"
#include "db/DbConnection.h"
#include "platform/RegularFile.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The sites file beside the schedule: none (or no regular file) leaves the
// site table as it is.
FilePtr OpenSites(const std::string& path)
{
    return FilePtr(FopenRegularFile(path.c_str(), "rb"), &std::fclose);
}

bool StartsWith(const std::string& s, const char* prefix, size_t n)
{
    return s.size() >= n && s.compare(0, n, prefix) == 0;
}

std::string ColumnText(sqlite3_stmt* st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return std::string();
    const unsigned char* t = sqlite3_column_text(st, i);
    return t != nullptr ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)))
                        : std::string();
}

float DmsHalf(int32_t deg, int32_t min, float sec, bool negative)
{
    double v = deg + min / 60.0 + static_cast<double>(sec) / 3600.0;
    if (negative)
        v = -v;
    return static_cast<float>(v);
}

} // namespace

float Dms_Longitude(const DmsPosition& p)
{
    return DmsHalf(p.lonDeg, p.lonMin, p.lonSec, p.lonLetter == 'W');
}

float Dms_Latitude(const DmsPosition& p)
{
    return DmsHalf(p.latDeg, p.latMin, p.latSec, p.latLetter == 'S');
}

void HfccSites_Load(sqlite3* codesDb, const std::string& schedulePath, bool& loaded)
{
    loaded = false;
    std::string error;
    if (Db_Exec(codesDb, "BEGIN IMMEDIATE", &error) != SQLITE_OK ||
        Db_Exec(codesDb, "DELETE FROM tbl_HFCC_Sites", &error) != SQLITE_OK) {
        Db_Exec(codesDb, "ROLLBACK");
        ConsoleIO_EndLine();
        char message[260];
        std::snprintf(message, sizeof message, DB_CODES_ERROR_FMT, error.c_str());
        Console_Print(message, CONSOLE_RED);
        return;
    }
    const DbScalar top =
        Db_QueryScalar(codesDb, "SELECT CASE WHEN MAX(id) IS NULL THEN 0 ELSE MAX(id) END AS maxID FROM tbl_HFCC_Sites");
    if (top.kind != 1 ||
        Db_ExecBound(codesDb, "UPDATE SQLITE_SEQUENCE SET seq = ? WHERE name = 'tbl_HFCC_Sites'", {top.value}) !=
            SQLITE_OK) {
        Db_Exec(codesDb, "ROLLBACK");
        ConsoleIO_EndLine();
        char message[260];
        std::snprintf(message, sizeof message, DB_CODES_ERROR_FMT, "tbl_HFCC_Sites: index reseed");
        Console_Print(message, CONSOLE_RED);
        return;
    }

    const size_t sep = schedulePath.find_last_of("\\/");
    const std::string sitePath = (sep == std::string::npos ? schedulePath : schedulePath.substr(0, sep)) + "/site.txt";
    FilePtr file = OpenSites(sitePath);
    if (!file) {
        Db_Exec(codesDb, "COMMIT");
        loaded = true;
        return;
    }

    bool ok = true;
    {
        CDbStatement insert;
        ok = insert.Prepare(codesDb,
                            "INSERT INTO tbl_HFCC_Sites(code, siteName, ADM, latitude, longitude) VALUES(?, ?, ?, ?, ?)") ==
             SQLITE_OK;
        std::string line;
        int separators = 0;
        int lineNo = 0;
        while (ok && File_ReadLine(file.get(), line)) {
            ++lineNo;
            if (StartsWith(line, ";--+------------------------------+---+-----+------", 51)) {
                ++separators;
                continue;
            }
            if (separators != 2 || line.empty())
                continue;
            if (line.size() < 45) {
                // A short line cannot hold a site's coordinates.
                ConsoleIO_EndLine();
                Console_Print("site.txt: line " + std::to_string(lineNo) + " is too short, skipped.", CONSOLE_RED);
                continue;
            }
            sqlite3_stmt* s = insert.Get();
            sqlite3_reset(s);
            const std::string fields[5] = {line.substr(0, 3), line.substr(4, 30), line.substr(35, 3),
                                           line.substr(39, 5), line.substr(45, 6)};
            for (int i = 0; i < 5; ++i)
                sqlite3_bind_text64(s, i + 1, fields[i].data(), fields[i].size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
    }
    if (!ok || Db_Exec(codesDb, "COMMIT") != SQLITE_OK) {
        Db_Exec(codesDb, "ROLLBACK");
        Timer_Stop();
        ConsoleIO_EndLine();
        Console_Print("Bulk insert failed.. check file: Site.txt, press ENTER to continue.", CONSOLE_RED, true);
        Console_WaitEnter();
        return;
    }
    loaded = true;
}

HfccSiteMap HfccSites_Read(sqlite3* codesDb)
{
    HfccSiteMap sites;
    CDbStatement st;
    if (st.Prepare(codesDb, "SELECT code, siteName, latitude, longitude FROM tbl_HFCC_Sites ORDER BY id") != SQLITE_OK)
        return sites;
    while (sqlite3_step(st.Get()) == SQLITE_ROW) {
        if (sqlite3_column_type(st.Get(), 0) == SQLITE_NULL)
            continue;
        HfccSite site {ColumnText(st.Get(), 1), ColumnText(st.Get(), 2), ColumnText(st.Get(), 3)};
        sites.emplace(ColumnText(st.Get(), 0), std::move(site));
    }
    return sites;
}

DmsPosition HfccSites_ParseCoordinate(const std::string& latitude, const std::string& longitude)
{
    DmsPosition p;
    // Each step stops the parse at its first failure; what was read stands.
    try {
        int32_t v;
        if (!Text_ToInt(Text_Cut(longitude, 0, 3), v))
            return p;
        p.lonDeg = v;
        if (!Text_ToInt(Text_Cut(longitude, 4, 2), v))
            return p;
        p.lonMin = v;
        p.lonLetter = longitude.at(3);
        if (!Text_ToInt(Text_Cut(latitude, 0, 2), v))
            return p;
        p.latDeg = v;
        if (!Text_ToInt(Text_Cut(latitude, 3, 2), v))
            return p;
        p.latMin = v;
        p.latLetter = latitude.at(2);
    } catch (const std::out_of_range&) {
    }
    return p;
}

std::string Days_FromDigitsSu(std::string text)
{
    return Days_FromDigits(text, true);
}

std::string Days_NormaliseHfcc(std::string text)
{
    const std::string t = Text_Trim(std::move(text));
    if (t.empty())
        return "Mo,Tu,We,Th,Fr,Sa,Su";
    if (t.find('-') != std::string::npos) {
        const std::vector<std::string> pieces = Text_Split("-", t);
        int32_t a, b;
        if (!Text_ToInt(pieces[0], a) || !Text_ToInt(pieces[1], b) || a == 0 || b == 0)
            return std::string();
        std::string digits;
        auto add = [&](int64_t from, int64_t to) {
            for (int64_t n = from; n <= to; ++n)
                digits += std::to_string(n);
        };
        if (a <= b) {
            add(a, b);
        } else {
            add(a, 7);
            add(1, b);
        }
        return Days_FromDigitsSu(digits);
    }
    if (Text_IsAllDigits(t))
        return Days_FromDigitsSu(t);
    return std::string();
}

MemoryRow Hfcc_ConvertLine(const std::string& line, const ImportContext& ctx, const HfccSiteMap& sites)
{
    if (line.size() < 151)
        throw std::length_error("line too short");
    MemoryRow r = ctx.NewRow();
    r.FreqHz = Freq_ToHz(line.substr(0, 5), "HFCC");
    r.TimeUTC = Text_FormatTimeRange(line.substr(6, 4) + " " + line.substr(11, 4));
    const std::string site = line.substr(47, 3);
    const auto it = sites.find(site);
    std::string lat, lon;
    if (it != sites.end()) {
        r.Name = it->second.name;
        lat = it->second.latitude;
        lon = it->second.longitude;
    }
    const DmsPosition p = HfccSites_ParseCoordinate(lat, lon);
    const float la = Dms_Latitude(p);
    const float lo = Dms_Longitude(p);
    r.latitude = la == 0.0f ? -361.0 : Import_SixDecimals(la);
    r.longitude = lo == 0.0f ? -361.0 : Import_SixDecimals(lo);
    r.idModo = EDEMOD_AM;
    r.Days = Days_NormaliseHfcc(line.substr(72, 7));
    r.ITU = line.substr(113, 3);
    r.ITUdsc = Lookup_Country(r.ITU, ctx.codes);
    r.LANG = line.substr(102, 10);
    r.LANGdsc = ctx.codes.LanguageIso639_3(r.LANG);
    r.StartDate = Date_DdMmYyToIso(Text_Trim(line.substr(80, 6)));
    r.StopDate = Date_DdMmYyToIso(Text_Trim(line.substr(87, 6)));
    r.Note = line.substr(151, 7);
    return r;
}

void Hfcc_RecordLoop(ImportContext& ctx)
{
    bool loaded = false;
    HfccSites_Load(ctx.codesDb, ctx.path, loaded);
    const HfccSiteMap sites = HfccSites_Read(ctx.codesDb);

    const FilePtr file = File_OpenRead(ctx.path);
    std::string line;
    int rulers = 0;
    while (File_ReadLine(file.get(), line)) {
        ++ctx.processed;
        if (StartsWith(line, ";----+----+----", 15)) {
            ++rulers;
            continue;
        }
        if (rulers != 2 || line.empty())
            continue;
        ctx.Record([&] { return Hfcc_ConvertLine(line, ctx, sites); });
    }
}

void Import_Hfcc(int64_t idBanco, const std::string& bankName, const std::string& path, bool& quit)
{
    Import_Run(*ImportType_ForLetter('h'), idBanco, bankName, path, quit, Hfcc_RecordLoop);
}
