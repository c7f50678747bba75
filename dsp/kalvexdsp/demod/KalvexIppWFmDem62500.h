// Mono wide-band FM kernel at exactly 62500 Hz (no room for the stereo
// sub-carrier): FM discriminator, a 24 kHz wide low-pass run by overlap-save
// in the frequency domain (FFT 2048, filter length 2048 - block, 64 for the
// 1984-sample block), real part x gain, optional de-emphasis, and the same
// sample in both channels of the output frames (left = right).
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/kalvexdsp/kernels/KalvexIppCFft.h"
#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmCplxFir.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDeEmph.h"

class CKalvexIppWFmDem62500 : public CKalvexIppFmDem {
public:
    static constexpr float kRate = 62500.0f;
    static constexpr int32_t kFftSize = 2048;
    static constexpr int32_t kDefaultBlock = 1984;

    // Failures are printed "CKalvexIppWFmDem62500::CKalvexIppWFmDem62500()
    // EXCEPTION -> %s\n" and leave a kernel that outputs silence.
    CKalvexIppWFmDem62500(float audioBw, float fraction);
    ~CKalvexIppWFmDem62500() override;

    // The low-pass must accept the block ("CKalvexIppWFmDem2::CheckSize()
    // _firLpR ERROR: %s\n").
    bool CheckSize(int32_t blockLen) override;
    // New block length (filter length 2048 - block); clears the history.
    void UpdateSize(int32_t blockLen) override;
    // Clears the overlap and the de-emphasis state.
    void Reset() override;
    // One block of GetBlockLen() samples -> as many stereo frames (left in
    // the real part, right in the imaginary part); other counts throw
    // std::invalid_argument.
    int32_t Process(const Ipp32fc* input, Ipp32fc* output, int32_t count);

    // "CKalvexIppWFmDem62500::CheckDeenphasis() _deEmphObj ERROR: %s\n".
    bool CheckDeenphasis(float tauUs);
    void SetDeenphasis(float tauUs);

    bool IsUsable() const { return _bUsable; }
    int32_t GetBlockLen() const { return _block; }
    CKalvexIppWFmDeEmphReal& GetDeEmphasis() { return *_deEmphObj; }

private:
    std::unique_ptr<CKalvexIppWFmCplxFir> _firLpR;
    std::unique_ptr<CKalvexIppWFmDeEmphReal> _deEmphObj;
    std::unique_ptr<CKalvexIppCFft> _fft;
    int32_t _block = kDefaultBlock;
    int32_t _overlapLen = kFftSize - kDefaultBlock;
    Ipp32f* _pOverlap = nullptr; // up to 2048 - 1 floats
    Ipp32f* _pMpx = nullptr;
    Ipp32fc* _pFftIn = nullptr;
    Ipp32fc* _pSpectrum = nullptr;
    Ipp32fc* _pFiltered = nullptr;
    Ipp32f* _pOut = nullptr;
    bool _bUsable = false;
};
