// World map loader: at start-up makes sure the folders of downloaded geo
// files exist and reads the world map "GeoFiles/mappe.csv" once, on a
// one-shot worker thread, into the shared vector of shapes that every geo
// plot draws as land.
//
// Map file: one shape a line, fields split at ';': field 1 the geometry in
// Well-Known Text ("POLYGON ((...))" or "MULTIPOLYGON (((...)), ...)", the
// keyword followed by exactly one blank), field 2 the name, later fields
// ignored. Only the exterior ring of each polygon is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/threading/WinActiveObject.h"

struct WrthList;

struct GeoPoint {
    float longitude;
    float latitude;
};

struct GeoPolygon {
    std::vector<std::vector<GeoPoint>> rings;   // exterior rings, one per polygon
    char name[64] = {};                         // at most 63 characters
};

constexpr const char* GEO_MAP_FILE = "GeoFiles/mappe.csv";
constexpr const char* GEO_NC_FOLDER = "GeoFiles/nc";
constexpr const char* GEO_XML_FOLDER = "GeoFiles/xml/";

// Status bits (the same values as the shell's GeoErrorFlags).
constexpr int32_t GEO_LOAD_MAP_MISSING = 0x1;
constexpr int32_t GEO_LOAD_NO_VECTOR = 0x40;

// The process-wide shape vector: filled once by the loader, then only read.
extern std::vector<GeoPolygon> g_geoPolygons;

// Ring texts of a WKT body (the text after "POLYGON " or "MULTIPOLYGON ("):
// the exterior ring of each polygon, interior rings cut off.
std::vector<std::string> SplitWktRings(const std::string& body);
// Coordinate pairs "lon lat" separated by ','; a bad pair is reported and
// skipped.
std::vector<GeoPoint> separaPerVirgola(const std::string& ring);
// Reads the map file into the vector: 0, 1 (file cannot be opened) or 0x40
// (no vector). `path` defaults to GEO_MAP_FILE.
int16_t AppGuiGeoShapeRead(std::vector<GeoPolygon>* polygons, const char* path = nullptr);
// The loader's callback: the map read, widened.
int32_t LoadFilesCallback(void* polygons, void* wrthList);

class CAppGuiLoadFiles : public CKalvexExpiring {
public:
    // Creates the folders, tests the map file (bit 0x1 when it cannot be
    // opened) and starts the one-shot load.
    CAppGuiLoadFiles(std::vector<GeoPolygon>* polygons, WrthList* wrthList);
    ~CAppGuiLoadFiles() override;

    void OnRunning() override;

    std::atomic<int32_t> loadStatus{0};
    std::atomic<uint8_t> loadDone{0};
};
