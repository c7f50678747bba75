// One sub-channel of a receiver channel: the branch that taps the channel's
// input converter and ends in two audio outputs.
//
//   converter -> "EDspNco" -> "EDspDecimators" -> "EDspSubSpectrum"
//                                              -> "EDspAnalogDem" -> "CKalvexDspAudioOut"
//                                                                 -> "CKalvexDspAudioOutAux"
//
// The demodulator's wide-band FM stereo decoder with its RDS branch
// ("EDspWFmDem" -> "EDspWFmBufDspRds" -> "EDspWFmRds") is owned here and
// attached to the demodulator (SetWFmStereo), which drives it: it switches
// it on in WFM and off in every other mode, and hands it the rate and the
// discriminator parameters with every Update / InitUpdate, so the channel's
// re-configurations (rate, mode, IF row, filter) keep it in step.
//
// Built by the channel (CKalvexDspChannelSingle) for a valid filter row R
// and the rate-table entry T of R's sub-channel rate; destroyed with it.
// Every node carries the channel index as its id. The NCO is enabled as the
// record's sub-channel enable byte says, and switches the whole branch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/AppDemodSettings.h"
#include "dsp/kalvexdsp/demod/KalvexDspAnalogDemObj.h"
#include "dsp/kalvexdsp/audio/KalvexDspAudioOut.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNco.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubSpectrum.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "dsp/kalvexdsp/channel/KalvexSubchRateTable.h"
#include "dsp/kalvexdsp/demod/KalvexWFmStereoRds.h"
#include "platform/ipp/ipps.h"

class CKalvexDspChannelSingle;

inline constexpr char EDspAudioOutMain[] = "CKalvexDspAudioOut";
inline constexpr char EDspAudioOutAux[] = "CKalvexDspAudioOutAux";

class CKalvexDspSubChannel {
public:
    // channel: the owner (its name and index label the nodes); converter:
    // the parent of the NCO; row, entry: R and T. deviceId: the auxiliary
    // output's device (null or empty: the default device, output disabled).
    // Throws what the node constructors throw (audio output allocation).
    CKalvexDspSubChannel(CKalvexDspChannelSingle* channel, CKalvexDspObj* converter, int32_t subIdx,
                         AppDemodRecord* record, const wchar_t* deviceId, const FirSetRow& row,
                         const SubchRateEntry& entry);
    // Frees the buffers, then the audio outputs, the demodulator, the
    // stereo decoder, the sub-spectrum, the decimators and the NCO, in that
    // order.
    ~CKalvexDspSubChannel();

    CKalvexDspSubChannel(const CKalvexDspSubChannel&) = delete;
    CKalvexDspSubChannel& operator=(const CKalvexDspSubChannel&) = delete;

    int32_t GetIndex() const { return _index; }
    bool IsReady() const { return _bReady; }

    CKalvexDspNco& GetNco() { return _nco; }
    CKalvexDspDecimators* GetDecimators() { return _decimators.get(); }
    CKalvexDspSubSpectrum* GetSubSpectrum() { return _subSpectrum.get(); }
    CKalvexDspAnalogDemObj* GetDemodulator() { return _demod.get(); }
    // The stereo decoder attached to the demodulator (null only when it
    // could not be built; the demodulator then plays WFM in mono).
    CKalvexWFmStereoRds* GetWFmStereo() { return _wfmStereo.get(); }
    CKalvexDspAudioOut* GetAudioOut() { return _audioOut.get(); }
    CKalvexDspAudioOut* GetAudioOutAux() { return _audioOutAux.get(); }

    // The GUI's copy of the sub-spectrum input (complex, capacity samples).
    std::vector<float>& GetSubSpectrumCopy() { return _subSpectrumCopy; }
    int32_t GetSubSpectrumCopyCap() const { return _subSpectrumCopyCap; }
    // A second buffer of the same size for the channel window's own use.
    Ipp32fc* GetSecondBuffer() { return _pSecondBuffer; }
    int32_t GetSecondBufferCap() const { return _secondBufferCap; }

    // The AGC setting last applied through the channel (mode, value); -1
    // before the first.
    int32_t _lastAgcMode = -1;
    int32_t _lastAgcValue = -1;

private:
    // Builds the stereo decoder for the demodulator's rate and filter row
    // and attaches it; a decoder that cannot be built is reported and left
    // out (WFM then plays through the demodulator's mono path).
    void _AttachWFmStereo(int32_t id, const FirSetRow& row, const SubchRateEntry& entry);

    CKalvexDspChannelSingle* _pChannel = nullptr;
    std::vector<float> _subSpectrumCopy;
    int32_t _subSpectrumCopyCap = 0;
    Ipp32fc* _pSecondBuffer = nullptr;
    int32_t _secondBufferCap = 0;
    int32_t _index = 0;
    // Declared parent first: members are destroyed leaves first.
    CKalvexDspNco _nco;
    std::unique_ptr<CKalvexDspDecimators> _decimators;
    std::unique_ptr<CKalvexDspSubSpectrum> _subSpectrum;
    // Before the demodulator, which holds a plain pointer to its container:
    // it goes after it.
    std::unique_ptr<CKalvexWFmStereoRds> _wfmStereo;
    std::unique_ptr<CKalvexDspAnalogDemObj> _demod;
    std::unique_ptr<CKalvexDspAudioOut> _audioOut;
    std::unique_ptr<CKalvexDspAudioOut> _audioOutAux;
    bool _bReady = false;
};
