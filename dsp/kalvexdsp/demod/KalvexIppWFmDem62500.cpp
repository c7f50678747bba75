/*
 * Decodes mono wide-band FM at 62500 Hz. Each block is FM-demodulated, prefixed by the last
 * _overlapLen MPX samples of the previous block, transformed, and low-pass filtered in the
 * spectrum. The last block-length filtered samples, real part times gain, are de-emphasised and
 * copied into both channels. UpdateSize keeps block length, filter length and FFT size together
 * and clears the history.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem62500.h"

#include <cstdio>
#include <cstring>

CKalvexIppWFmDem62500::CKalvexIppWFmDem62500(float audioBw, float fraction)
    : CKalvexIppFmDem(audioBw, fraction, kRate, 1.0f)
{
    try {
        // 0.384 x 62500 = 24000 Hz wide, with filter length 2048 - 1984 = 64.
        _firLpR = std::make_unique<CKalvexIppWFmCplxFir>(kFftSize, kFftSize - kDefaultBlock, 0.0f,
                                                         0.384f * kRate, kRate);
        _deEmphObj = std::make_unique<CKalvexIppWFmDeEmphReal>(kRate, 50.0f);
        // Stays disabled until SetDeenphasis gives a time constant of at least 1 us.
        _deEmphObj->SetEnabled(0);
        _fft = std::make_unique<CKalvexIppCFft>(kFftSize);
        _fft->Initialize();
        // All buffers are kFftSize long, and UpdateSize never reallocates them.
        _pOverlap = ippsMalloc_32f(kFftSize);
        _pMpx = ippsMalloc_32f(kFftSize);
        _pFftIn = ippsMalloc_32fc(kFftSize);
        _pSpectrum = ippsMalloc_32fc(kFftSize);
        _pFiltered = ippsMalloc_32fc(kFftSize);
        _pOut = ippsMalloc_32f(kFftSize);
        if (!_pOverlap || !_pMpx || !_pFftIn || !_pSpectrum || !_pFiltered || !_pOut) {
            SetMessage("CKalvexIppWFmDem62500::CKalvexIppWFmDem62500() ERROR bad alloc\n");
            ThrowMessage();
        }
        _bUsable = true;
        Reset();
    } catch (const std::exception& e) {
        _bUsable = false;
        std::printf("CKalvexIppWFmDem62500::CKalvexIppWFmDem62500() EXCEPTION -> %s\n", e.what());
    }
}

CKalvexIppWFmDem62500::~CKalvexIppWFmDem62500()
{
    ippsFree(_pOverlap);
    ippsFree(_pMpx);
    ippsFree(_pFftIn);
    ippsFree(_pSpectrum);
    ippsFree(_pFiltered);
    ippsFree(_pOut);
}

bool CKalvexIppWFmDem62500::CheckSize(int32_t blockLen)
{
    if (!_firLpR) {
        SetMessage("CKalvexIppWFmDem2::CheckSize() _firLpR ERROR: %s\n", "no filter");
        return false;
    }
    if (!_firLpR->CheckSize(blockLen)) {
        SetMessage("CKalvexIppWFmDem2::CheckSize() _firLpR ERROR: %s\n", _firLpR->GetMessage());
        return false;
    }
    return true;
}

void CKalvexIppWFmDem62500::UpdateSize(int32_t blockLen)
{
    if (!CheckSize(blockLen))
        ThrowInvalidArgument();
    _firLpR->UpdateSize(blockLen);
    // The FFT is rebuilt only when the filter asks for a different transform size.
    if (_fft->GetFftSize() != _firLpR->GetFilterFftSize()) {
        _fft->UpdateSize(_firLpR->GetFilterFftSize());
        _fft->Initialize();
    }
    _block = blockLen;
    // The overlap is as long as the filter; Reset clears it so the new length never reads old
    // samples.
    _overlapLen = _firLpR->GetFirLen();
    Reset();
}

void CKalvexIppWFmDem62500::Reset()
{
    if (!_bUsable)
        return;
    _firLpR->Reset();
    std::memset(_pOverlap, 0, sizeof(Ipp32f) * kFftSize);
    _deEmphObj->Reset();
}

bool CKalvexIppWFmDem62500::CheckDeenphasis(float tauUs)
{
    if (_deEmphObj && _deEmphObj->CheckTau(tauUs))
        return true;
    SetMessage("CKalvexIppWFmDem62500::CheckDeenphasis() _deEmphObj ERROR: %s\n",
               _deEmphObj ? _deEmphObj->GetMessage() : "no filter");
    return false;
}

void CKalvexIppWFmDem62500::SetDeenphasis(float tauUs)
{
    if (!CheckDeenphasis(tauUs))
        ThrowInvalidArgument();
    _deEmphObj->SetEnabled(tauUs >= 1.0f ? 1 : 0);
    _deEmphObj->SetTau(tauUs);
}

int32_t CKalvexIppWFmDem62500::Process(const Ipp32fc* input, Ipp32fc* output, int32_t count)
{
    // The count must equal the current block length, 1984 by default.
    if (count != _block) {
        SetMessage("CKalvexIppWFmDem62500::Process() ERROR: block must be %d samples (got %d)\n", _block, count);
        ThrowInvalidArgument();
    }
    if (!_bUsable) {
        ippsZero_32fc(output, count);
        return count;
    }
    // With the defaults L = 64, N = 1984, M = 2048: the overlap receives FFT input 1984..2047, the
    // last 64 MPX samples, and the output reads filtered samples 64..2047.
    const int32_t L = _overlapLen, N = _block, M = L + N;
    Demodulate(input, _pMpx, N);
    for (int32_t i = 0; i < L; ++i)
        _pFftIn[i] = Ipp32fc{_pOverlap[i], 0.0f};
    for (int32_t i = 0; i < N; ++i)
        _pFftIn[L + i] = Ipp32fc{_pMpx[i], 0.0f};
    // Keep the last L samples of the overlap-save input for the next block.
    for (int32_t i = 0; i < L; ++i)
        _pOverlap[i] = _pFftIn[M - L + i].re;
    _fft->Fwd(_pFftIn, _pSpectrum);
    _firLpR->ApplySpectrum(_pSpectrum, _pFiltered);
    for (int32_t n = 0; n < N; ++n)
        _pOut[n] = _pFiltered[L + n].re * _gain;
    _deEmphObj->Filter(_pOut, N);
    for (int32_t n = 0; n < N; ++n)
        output[n] = Ipp32fc{_pOut[n], _pOut[n]};
    return N;
}
