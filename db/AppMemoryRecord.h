// One memory row of the station database as the channel windows show it. The
// database worker fills buffers of these rows and the memories object copies
// them whole, so both sides share this one layout.
#pragma once

#include <cstdint>

// Latitude and longitude of a memory without a stored position.
constexpr float MEMORY_NO_POSITION = -361.0f;

struct AppMemoryRecord {
    int64_t ID;                 // row id; the final sort tie-break uses its low 32 bits
    int32_t idBanco;            // bank id
    int32_t FreqHz;             // frequency in Hz
    int32_t idModo;             // demodulation code
    char ModeDesc[6];           // mode label
    char Name[64];
    char ChDescDab[64];         // DAB ensemble / channel text
    int32_t IdStazioneDab;      // DAB station id
    float latitude;             // degrees; MEMORY_NO_POSITION when none
    float longitude;            // degrees; MEMORY_NO_POSITION when none
    char TimeUTC[64];           // time text
    char Days[64];              // days text
    char ITU[6];
    char LANG[6];
    char TARGET[6];
    char StartDate[12];
    char StopDate[12];
};
