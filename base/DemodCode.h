// Demodulation codes. The numbers are stored in the settings files, in the
// station database and in imported schedules, so they never change.
#pragma once

#include <cstdint>

enum EDemodCode : int32_t {
    EDEMOD_NONE = 0,   // "?"
    EDEMOD_AM = 1,
    EDEMOD_SAM = 2,
    EDEMOD_CW = 3,
    EDEMOD_RTTY = 4,
    EDEMOD_LSB = 5,
    EDEMOD_USB = 6,
    EDEMOD_FM = 7,
    EDEMOD_WFM = 8,
    EDEMOD_DSB = 9,
    EDEMOD_IQ = 10,
    EDEMOD_DAB = 11,   // DAB+
};

constexpr int32_t EDEMOD_FIRST = EDEMOD_AM;
constexpr int32_t EDEMOD_LAST = EDEMOD_DAB;

constexpr bool EDemodCodeIsValid(int32_t code)
{
    return code >= EDEMOD_FIRST && code <= EDEMOD_LAST;
}

// The label of a code as the mode buttons and tables show it; "?" for 0 and
// for any number outside 1..11.
constexpr const char* EDemodCodeName(int32_t code)
{
    constexpr const char* names[] = {"?", "AM", "SAM", "CW", "RTTY", "LSB", "USB",
                                     "FM", "WFM", "DSB", "IQ", "DAB+"};
    return (code >= 0 && code <= EDEMOD_LAST) ? names[code] : names[0];
}
