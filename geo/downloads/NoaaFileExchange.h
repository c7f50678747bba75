// Per-channel record through which the shell hands forecast requests to the
// channel's forecast downloader and the results back to the geo plot.
#pragma once

#include <cstdint>

#include "base/AppDateTime.h"

struct NoaaFileExchange {
    int16_t changeCounter = 0;   // from the downloader; moves with every new file
    int16_t lastResult = 0;      // low 16 bits of the last download result (bit 0x2: forecast not available)
    uint8_t live = 1;            // 1 live (current time), 0 browse (requestTime)
    uint8_t keepAllFiles = 0;    // 1 one file per forecast, 0 one file overwritten
    uint8_t refresh = 1;         // post even when unchanged; cleared after each frame's post
    char fileName[64] = {};      // path of the last downloaded file
    AppDateTime requestTime{};   // requested forecast time (UTC), browse mode
    AppDateTime fileTime{};      // valid time of fileName; weekday not set
};

// The four channels' exchanges (index 0 HF 1 .. 3 VHF 2), for the whole run.
extern NoaaFileExchange g_noaaExchange[4];

// Start values: as the struct, with requestTime the current UTC time.
void NoaaFileExchangeInit(NoaaFileExchange& exchange);
