/*
 * Reads the ';'-separated map file into shapes and runs that read once on a worker thread. The
 * constructor creates the folders, records a missing map as bit 0x1 and starts the worker.
 * OnRunning calls LoadFilesCallback, which calls AppGuiGeoShapeRead. That function splits each
 * line, cuts the WKT body into exterior-ring texts with SplitWktRings and parses each ring with
 * separaPerVirgola. Bits from the constructor and from the read are ORed into loadStatus, and
 * loadDone is raised only while loadStatus stays 0.
 */
#include "geo/map/AppGuiLoadFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/Folders.h"
#include "platform/RegularFile.h"

std::vector<GeoPolygon> g_geoPolygons;

namespace {

// One float after optional blanks, independent of the C locale.
const char* ReadFloat(const char* p, const char* end, float& out)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    // std::from_chars rejects a leading '+', so it is skipped here; a '-' is left for from_chars
    // to read.
    if (p < end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, out);
    // Returns the position just past the number, or null when no number starts there. For example,
    // " 12.5 41" gives 12.5 and points at " 41".
    return r.ec == std::errc() ? r.ptr : nullptr;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string piece;
    std::istringstream in(text);
    // getline yields no trailing empty piece: "a;b;" gives two parts and an empty text gives none.
    while (std::getline(in, piece, sep))
        parts.push_back(piece);
    return parts;
}

} // namespace

std::vector<std::string> SplitWktRings(const std::string& body)
{
    std::vector<std::string> rings;
    std::string text;
    int depth = 0;
    // Depth counts only "((" and "))" pairs. For "((1 2, 3 4), (5 6, 7 8))" the text collects "1
    // 2, 3 4), 5 6, 7 8", which is then cut at its first ')' to "1 2, 3 4".
    for (size_t j = 0; j < body.size(); ++j) {
        const char c = body[j];
        const char next = j + 1 < body.size() ? body[j + 1] : '\0';
        if (c == '(' && next == '(') {
            ++depth;
        } else if (c == ')' && next == ')') {
            --depth;
            // In a MULTIPOLYGON the closing ")))" drops depth below zero and pushes an empty text,
            // which yields no points and is dropped by the two-point test of the reader.
            if (depth <= 0) {
                // The first ')' ends the exterior ring; what follows are holes.
                const size_t close = text.find(')');
                if (close != std::string::npos && close > 0)
                    text.resize(close);
                rings.push_back(text);
                text.clear();
            } else {
                text += ')';
            }
        } else if (depth > 0 && c != '(') {
            text += c;
        }
    }
    return rings;
}

std::vector<GeoPoint> separaPerVirgola(const std::string& ring)
{
    std::vector<GeoPoint> points;
    for (const std::string& piece : Split(ring, ',')) {
        const char* end = piece.data() + piece.size();
        GeoPoint p{};
        const char* q = ReadFloat(piece.data(), end, p.longitude);
        if (q != nullptr)
            q = ReadFloat(q, end, p.latitude);
        // Text after the latitude is ignored; a piece without two numbers is reported, with no
        // newline, and left out.
        if (q == nullptr) {
            std::printf("separaPerVirgola(...) error!!");
            continue;
        }
        points.push_back(p);
    }
    return points;
}

int16_t AppGuiGeoShapeRead(std::vector<GeoPolygon>* polygons, const char* path)
{
    std::string text, refusal;
    if (!ReadRegularFile(path != nullptr ? path : GEO_MAP_FILE, &text, &refusal)) {
        // An errno of EINVAL prints the refusal text from ReadRegularFile; any other failure
        // prints the fixed message.
        if (errno == EINVAL)
            std::printf("AppGuiGeoShapeRead %s\n", refusal.c_str());
        else
            std::printf("AppGuiGeoShapeRead Impossibile aprire il file mappe.csv\n");
        return 1;
    }
    std::istringstream in(std::move(text));
    // The vector is tested only after the file was read, so a missing file returns 1 even with no
    // vector; in both failures the vector keeps its old contents.
    if (polygons == nullptr) {
        std::printf("AppGuiGeoShapeRead puntatore argomento nullo, manca il vettore dei poligoni\n");
        return 0x40;
    }
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(Split(line, ';'));
    }

    polygons->clear();
    for (const auto& fields : lines) {
        GeoPolygon shape;
        const std::string first = fields.empty() ? std::string() : fields[0];
        size_t start = std::string::npos;
        // The body starts after the keyword and one blank (8), or after "MULTIPOLYGON (" (14).
        // "MULTIPOLYGON" does not begin with "POLYGON", so the order of the tests does not matter.
        if (first.size() >= 7 && first.compare(0, 7, "POLYGON") == 0)
            start = 8;
        else if (first.size() >= 12 && first.compare(0, 12, "MULTIPOLYGON") == 0)
            start = 14;
        // A bare "POLYGON" (7 characters) gives start 8, past the end, where substr would throw,
        // so such a line is skipped.
        if (start == std::string::npos || start > first.size())
            continue;
        for (const std::string& ringText : SplitWktRings(first.substr(start))) {
            std::vector<GeoPoint> ring = separaPerVirgola(ringText);
            // A ring needs at least two points.
            if (ring.size() >= 2)
                shape.rings.push_back(std::move(ring));
        }
        // The name is cut to 63 bytes, and the zero-initialised array keeps the terminator.
        if (fields.size() >= 2)
            std::memcpy(shape.name, fields[1].data(), std::min(fields[1].size(), sizeof shape.name - 1));
        if (!shape.rings.empty())
            polygons->push_back(std::move(shape));
    }
    return 0;
}

int32_t LoadFilesCallback(void* polygons, void* /*wrthList*/)
{
    return static_cast<int32_t>(AppGuiGeoShapeRead(static_cast<std::vector<GeoPolygon>*>(polygons)));
}

CAppGuiLoadFiles::CAppGuiLoadFiles(std::vector<GeoPolygon>* polygons, WrthList* wrthList)
    : CKalvexExpiring(&LoadFilesCallback, polygons, wrthList, false)
{
    // Forecast files readable by everyone; the session key and the replies
    // carrying it, the owner's alone.
    MakeFolders(GEO_NC_FOLDER, kFolderShared);
    MakeFolders(GEO_XML_FOLDER, kFolderPrivate);
    // This bit is set before the worker starts, so with a missing map loadDone never becomes 1.
    if (!CheckRegularFile(GEO_MAP_FILE))
        loadStatus |= GEO_LOAD_MAP_MISSING;
    AutoStart();
}

// Stops the worker before the members it updates are destroyed.
CAppGuiLoadFiles::~CAppGuiLoadFiles() { StopThread(); }

void CAppGuiLoadFiles::OnRunning()
{
    // A missing callback counts as success (0).
    const int32_t r = _callback != nullptr ? _callback(_userData, _arg) : 0;
    loadStatus |= r;
    _status |= r;
    // loadStatus also holds the constructor's bit, so loadDone and _done are set only when neither
    // the map test nor the read reported a bit.
    if (loadStatus.load() == 0) {
        loadDone = 1;
        _done = true;
    }
}
