// A geographic position in degrees, minutes and seconds with hemisphere
// letters. Stored byte for byte in "orvanesettings.gst" as the home position,
// so its layout is a file format: 26 bytes, packed, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DmsPosition {
    int32_t nLonDegrees;     // 0..180, without sign
    int32_t nLonMinutes;     // 0..59, without sign
    float fLonSeconds;       // 0..below 60, without sign
    char cLonHemisphere;     // 'E' or 'W'
    int32_t nLatDegrees;     // 0..90, without sign
    int32_t nLatMinutes;     // 0..59, without sign
    float fLatSeconds;       // 0..below 60, without sign
    char cLatHemisphere;     // 'N' or 'S'
};
#pragma pack(pop)

static_assert(sizeof(DmsPosition) == 26, "DmsPosition is a 26-byte file record");
static_assert(offsetof(DmsPosition, nLonMinutes) == 4);
static_assert(offsetof(DmsPosition, fLonSeconds) == 8);
static_assert(offsetof(DmsPosition, cLonHemisphere) == 12);
static_assert(offsetof(DmsPosition, nLatDegrees) == 13);
static_assert(offsetof(DmsPosition, nLatMinutes) == 17);
static_assert(offsetof(DmsPosition, fLatSeconds) == 21);
static_assert(offsetof(DmsPosition, cLatHemisphere) == 25);
