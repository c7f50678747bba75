// One station heard by WSJT-X on a receiver channel: a row of the channel's
// caller table, merged from decodes and WSPR spots.
#pragma once

#include <cstdint>

#include "base/AppDateTime.h"

// Message types of a caller row.
constexpr int32_t WSJTX_TYPE_DECODE = 2;
constexpr int32_t WSJTX_TYPE_WSPR = 10;

// Time of day (UTC) a caller was heard.
struct WsjtxCallTime {
    int32_t hour;
    int32_t minute;
    int32_t second;
};

struct WsjtxCallerRecord {
    int32_t id;                 // table-wide row id
    int32_t type;               // WSJTX_TYPE_DECODE or WSJTX_TYPE_WSPR
    char caller[16];            // calling station, terminated
    char locator[16];           // Maidenhead locator as received
    char called[16];            // called station or "CQ" text; empty for WSPR
    uint32_t dialFrequency;     // Hz
    float longitude;            // degrees east; -361 none
    float latitude;             // degrees north; -361 none
    double deltaTime;           // seconds
    int32_t snr;                // dB
    int32_t deltaFrequency;     // Hz above the dial frequency (decodes)
    int64_t wsprFrequency;      // Hz (WSPR spots)
    int32_t power;              // dBm (WSPR spots)
    WsjtxCallTime firstCall;    // first message
    WsjtxCallTime lastCall;     // latest message
    int32_t count;              // messages merged into the row
    AppDateTime lastLookup;     // last callsign lookup; year 0 = never
};
