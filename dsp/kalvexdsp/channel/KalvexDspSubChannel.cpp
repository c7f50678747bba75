#include "dsp/kalvexdsp/channel/KalvexDspSubChannel.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"

CKalvexDspSubChannel::CKalvexDspSubChannel(CKalvexDspChannelSingle* channel, CKalvexDspObj* converter,
                                           int32_t subIdx, AppDemodRecord* record, const wchar_t* deviceId,
                                           const FirSetRow& row, const SubchRateEntry& entry)
    : _pChannel(channel),
      _index(subIdx),
      _nco(converter, channel->GetIndex(), record->bSubChanActive != 0, converter->GetOutBufferLen())
{
    const int32_t id = channel->GetIndex();
    const int32_t block = _nco.GetOutBufferLen();
    // Copies of the packed record's fields (no reference may bind to them).
    const double channelRate = record->nSampleRate;
    const int32_t code = record->nDemodCode;

    _decimators = std::make_unique<CKalvexDspDecimators>(&_nco, id, channelRate, (double)row.subRate,
                                                         row.shownFraction, block, block, row.fftSize, row.overlap,
                                                         entry.chunkLen);
    _subSpectrum = std::make_unique<CKalvexDspSubSpectrum>(_decimators.get(), id, row.fftSize, row.overlap,
                                                           row.fftSize);
    _demod = std::make_unique<CKalvexDspAnalogDemObj>(channel->GetName(), _decimators.get(), id, (float)entry.rate,
                                                      code, entry.blockLen, entry.firMode,
                                                      row.ifBandwidth, row.ifOffset);
    _AttachWFmStereo(id, row, entry);
    _audioOut = std::make_unique<CKalvexDspAudioOut>(_demod.get(), id, EDspAudioOutMain, nullptr, true);
    _audioOutAux = std::make_unique<CKalvexDspAudioOut>(_demod.get(), id, EDspAudioOutAux, deviceId, false);

    _subSpectrumCopyCap = row.fftSize;
    _subSpectrumCopy.assign(2 * (size_t)_subSpectrumCopyCap, 0.0f);
    _pSecondBuffer = ippsMalloc_32fc(row.fftSize);
    if (_pSecondBuffer) {
        std::memset(_pSecondBuffer, 0, sizeof(Ipp32fc) * (size_t)row.fftSize);
        _secondBufferCap = row.fftSize;
    }
    _bReady = true;
}

CKalvexDspSubChannel::~CKalvexDspSubChannel()
{
    _bReady = false;
    _subSpectrumCopy.clear();
    _subSpectrumCopy.shrink_to_fit();
    ippsFree(_pSecondBuffer);
    _pSecondBuffer = nullptr;
    _audioOutAux.reset();
    _audioOut.reset();
    _demod.reset();
    // The demodulator is gone: nothing points at the stereo decoder now.
    _wfmStereo.reset();
    _subSpectrum.reset();
    _decimators.reset();
    // The NCO (a member) goes last, with the object.
}

void CKalvexDspSubChannel::_AttachWFmStereo(int32_t id, const FirSetRow& row, const SubchRateEntry& entry)
{
    // As the demodulator's own WFM path: below 62500 Hz the discriminator
    // runs at 62500 Hz with a 50 kHz audio bandwidth and the fraction 0.8;
    // otherwise at the rate with the row's IF bandwidth and the decimators'
    // pass-band fraction. The container itself runs at max(rate, 62500).
    const float rate = (float)entry.rate;
    const bool low = rate < CKalvexDspWFmDem3::kMonoRate;
    const float audioBw = low ? 50000.0f : row.ifBandwidth;
    const float fraction = low ? 0.8f : _demod->GetPassbandFraction();
    // Switched on only where the demodulator itself switched WFM on; later
    // mode changes switch it through the demodulator.
    const bool wfm = _demod->IsModeValid() && _demod->GetDemodCode() == EDEMOD_WFM;
    try {
        auto stereo = std::make_unique<CKalvexWFmStereoRds>(id, wfm, audioBw, fraction, rate);
        CKalvexDspWFmDem3* container = stereo->GetContainer();
        if (!container || container->GetInBufferLen() <= 0 || !stereo->GetRdsDecoder()) {
            std::printf("%s[%d] ERROR: subchan[%i] wide-band FM stereo decoder not built, WFM plays mono\n",
                        _pChannel->GetName(), id, _index);
            return;
        }
        _wfmStereo = std::move(stereo);
        _demod->SetWFmStereo(container);
    } catch (const std::exception& e) {
        std::printf("%s[%d] EXCEPTION: subchan[%i] wide-band FM stereo decoder: %s\n", _pChannel->GetName(), id,
                    _index, e.what());
        _wfmStereo.reset();
    }
}
