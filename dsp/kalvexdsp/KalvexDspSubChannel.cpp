/*
 * Builds the processing chain of one sub-channel in dependency order: the NCO fed by the channel
 * converter, decimators fed by the NCO, and a sub-spectrum and a demodulator both fed by the
 * decimators. The main and auxiliary audio outputs are fed by the demodulator. The sizes come from
 * the filter row and the rate entry. The destructor releases the spectrum buffers and then the
 * nodes in reverse order, so that no node outlives the node it was built on.
 */
#include "dsp/kalvexdsp/KalvexDspSubChannel.h"

#include <cstring>

#include "dsp/kalvexdsp/KalvexDspChannelSingle.h"

CKalvexDspSubChannel::CKalvexDspSubChannel(CKalvexDspChannelSingle* channel, CKalvexDspObj* converter,
                                           int32_t subIdx, AppDemodRecord* record, const wchar_t* deviceId,
                                           const FirSetRow& row, const SubchRateEntry& entry)
    : _pRecord(record),
      _pChannel(channel),
      _index(subIdx),
      _nco(converter, channel->GetIndex(), record->bSubChanActive != 0, converter->GetOutBufferLen())
{
    // Every node of the chain is tagged with the parent channel's index.
    const int32_t id = channel->GetIndex();
    // The decimators take the NCO's output block length as both input and maximum length, so the
    // two stay the same size.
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
    _audioOut = std::make_unique<CKalvexDspAudioOut>(_demod.get(), id, EDspAudioOutMain, nullptr, true);
    _audioOutAux = std::make_unique<CKalvexDspAudioOut>(_demod.get(), id, EDspAudioOutAux, deviceId, false);

    _subSpectrumCopyCap = row.fftSize;
    // Room for 2 x fftSize floats.
    _subSpectrumCopy.assign(2 * (size_t)_subSpectrumCopyCap, 0.0f);
    _pSecondBuffer = ippsMalloc_32fc(row.fftSize);
    // If the allocation fails, the pointer stays null and the capacity is left unset, but the
    // sub-channel is still marked ready.
    if (_pSecondBuffer) {
        std::memset(_pSecondBuffer, 0, sizeof(Ipp32fc) * (size_t)row.fftSize);
        _secondBufferCap = row.fftSize;
    }
    _bReady = true;
}

CKalvexDspSubChannel::~CKalvexDspSubChannel()
{
    // The sub-channel is marked not ready before anything is freed.
    _bReady = false;
    _subSpectrumCopy.clear();
    _subSpectrumCopy.shrink_to_fit();
    ippsFree(_pSecondBuffer);
    _pSecondBuffer = nullptr;
    _audioOutAux.reset();
    _audioOut.reset();
    _demod.reset();
    _subSpectrum.reset();
    _decimators.reset();
    // The NCO (a member) goes last, with the object.
}
