// Copy-out of the wide-band FM state that the GUI shows (stereo indicator,
// RDS station data, RDS constellation). The sample path writes this state
// under the channel lock, so every copy here takes the same lock (re-entrant:
// a channel operation that already holds it may call these too) and hands
// the GUI its own copy; nothing returned points into the DSP objects.
#pragma once

#include <cstdint>

#include "base/DemodCode.h"

class CDspChannel;
class CKalvexDspWFmDem3;
class CKalvexDspRdsDecoder;

// -1 unless demodCode is WFM and the container exists and is enabled; else
// 1 when its stereo kernel runs and the pilot is detected, 0 otherwise.
int32_t KalvexWFmCopyStereoStatus(CDspChannel& channel, int32_t demodCode, const CKalvexDspWFmDem3* wfm);

// Station data for the RDS panel. With *psCap < 9 or *rtCap < 65: *pi = 0,
// the capacities become 9 and 65, nothing else is written, returns -1.
// Otherwise, when demodCode is WFM, the container is enabled, its stereo
// kernel runs with RDS at 250000 Hz or more and the decoder has a station:
// PI, the 8-character programme service name and the 64-character radiotext,
// each zero-terminated, and the radiotext length is returned; in every other
// case *pi = 0, both texts empty and 0 is returned.
int32_t KalvexWFmCopyRdsStation(CDspChannel& channel, int32_t demodCode, const CKalvexDspWFmDem3* wfm,
                                const CKalvexDspRdsDecoder* rds, uint16_t* pi, char* ps, int32_t* psCap, char* rt,
                                int32_t* rtCap);

// Constellation points (I and Q arrays of *count capacity): with a capacity
// below 150 sets *count = 150 and returns 0; without RDS running returns
// -1 and *count = 0; else copies the 150 points scaled to a largest
// magnitude of 1, sets *count = 150 and returns 1.
int32_t KalvexWFmCopyRdsConstellation(CDspChannel& channel, int32_t demodCode, const CKalvexDspWFmDem3* wfm,
                                      CKalvexDspRdsDecoder* rds, float* i, float* q, int32_t* count);
