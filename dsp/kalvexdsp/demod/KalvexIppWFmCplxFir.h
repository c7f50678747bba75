// Band filter of the wide-band FM multiplex, run in the frequency domain on
// a spectrum the caller has already transformed: all bands of one block
// share one forward FFT (overlap-save).
//
// The filter is the complex windowed-sinc band-pass of CKalvexIppCplxFir
// given by its centre and full width in Hz at a sample rate. For a block of
// B new samples the filter length is L = (next power of two >= B) - B and
// the FFT size B + L; the caller transforms the L samples kept from the
// previous block followed by the B new ones, and ApplySpectrum returns the
// inverse transform of the product, whose last B samples are the filtered
// block (the first L are discarded).
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppCFft.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFir.h"

class CKalvexIppWFmCplxFir : public CKalvexIppCplxFir {
public:
    // fftSize: capacity and initial FFT size (a power of two); firLen: the
    // initial filter length; centre and width in Hz at rate. fixedSize: the
    // filter keeps its lengths (CheckSize passes, UpdateSize does nothing).
    // Errors are printed "CKalvexIppWFmCplxFir ERROR: %s".
    CKalvexIppWFmCplxFir(int32_t fftSize, int32_t firLen, float centreHz, float widthHz, float rate,
                         bool fixedSize = false);
    ~CKalvexIppWFmCplxFir() override;

    // Block length B: L = nextpow2(B) - B must be 64..2048
    // ("CKalvexIppWFmCplxFir::CheckSize() ERROR firlen out of range\n"), the
    // FFT size a multiple of L ("... fftsize must be multiple of %d\n"), at
    // least 2 L ("... overlap factor  must be >= %d\n") and accepted by the
    // FFT within the capacity ("CKalvexIppWFmCplxFir::CheckSize() -> %s").
    bool CheckSize(int32_t blockLen) override;
    // Applies a block length: a new filter length regenerates the window, a
    // new FFT size prints "CKalvexIppWFmCplxFir::UpdateSize(%d), fftsize(%d)\n"
    // and re-creates the FFT; then Reset rebuilds the filter. A length
    // CheckSize refuses throws std::invalid_argument.
    void UpdateSize(int32_t blockLen) override;
    // Centre and width in Hz at rate (CheckFir's rules); builds at once.
    void SetBand(float centreHz, float widthHz, float rate);
    void Reset() override;
    void GenerateBPFilter() override;

    // Product of the caller's spectrum (GetFilterFftSize() bins) with the
    // filter's spectrum, transformed back into output (GetFilterFftSize()
    // samples); spectrum and output may not overlap.
    virtual void ApplySpectrum(const Ipp32fc* spectrum, Ipp32fc* output);

    int32_t GetFilterFftSize() const { return _fftW.GetFftSize(); }
    int32_t GetBlockLen() const { return _fftW.GetFftSize() - _firLen; }

    // Filter length for a block length (0 when none fits).
    static int32_t FirLenFor(int32_t blockLen);

private:
    CKalvexIppCFft _fftW;
    int32_t _fftCapacity = 0;
    bool _bFixedSize = false;
    bool _bFftDirty = false;
    Ipp32fc* _pSpectrum = nullptr; // filter spectrum at the FFT size
    Ipp32fc* _pWork = nullptr;     // taps padded / product
};
