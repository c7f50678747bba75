// Helpers shared by the control operations of CKalvexDspChannelSingle
// (KalvexDspChannelChecks.cpp, KalvexDspChannelUpdates.cpp,
// KalvexDspChannelSetters.cpp).
#pragma once

class CKalvexDspAnalogDemObj;
class CKalvexDspRdsDecoder;

// The RDS decoder node of the demodulator's wide-band FM stereo decoder
// ("EDspWFmDem" -> "EDspWFmBufDspRds" -> "EDspWFmRds"); null while no stereo
// decoder is attached.
CKalvexDspRdsDecoder* KalvexFindRdsDecoder(CKalvexDspAnalogDemObj* dem);
