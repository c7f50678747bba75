// Helpers shared by the control operations of CKalvexDspChannelSingle
// (KalvexDspChannelChecks.cpp, KalvexDspChannelUpdates.cpp,
// KalvexDspChannelSetters.cpp).
#pragma once

#include "dsp/kalvexdsp/channel/DspChannel.h"

class CKalvexDspAnalogDemObj;
class CKalvexDspRdsDecoder;

// Holds a channel's lock for a scope (the lock is re-entrant).
class KalvexChannelLock {
public:
    explicit KalvexChannelLock(CDspChannel* c) : _c(c) { _c->Lock(); }
    ~KalvexChannelLock() { _c->Unlock(); }
    KalvexChannelLock(const KalvexChannelLock&) = delete;
    KalvexChannelLock& operator=(const KalvexChannelLock&) = delete;

private:
    CDspChannel* _c;
};

// The RDS decoder node of the demodulator's wide-band FM stereo decoder
// ("EDspWFmDem" -> "EDspWFmBufDspRds" -> "EDspWFmRds"); null while no stereo
// decoder is attached.
CKalvexDspRdsDecoder* KalvexFindRdsDecoder(CKalvexDspAnalogDemObj* dem);
