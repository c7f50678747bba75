/*
 * Decodes wide-band FM stereo and RDS. Each 1536-sample block is FM-demodulated and joined to the
 * 512 MPX samples kept from the previous block. One 2048-point FFT of that frame is shared by the
 * band filters and the pilot detector. _ProcessBlock leaves stereo frames in _pStereo and the
 * normalised RDS base-band in _pRdsBase; Process then decimates both from one phase and
 * de-emphasises the audio. Rate setters must pass CheckSampleRate, and _ConfigureBands keeps
 * filters, PLL, oscillator, input rate and bin tables at one rate.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Returns a zero-filled IPP buffer of n complex samples, or null on failure; the constructor tests
// every pointer afterwards.
Ipp32fc* AllocCplx(int32_t n)
{
    Ipp32fc* p = ippsMalloc_32fc(n);
    if (p)
        std::memset(p, 0, sizeof(Ipp32fc) * n);
    return p;
}

// Also zero-filled, so the first FFT frame starts from a silent overlap.
Ipp32f* AllocReal(int32_t n)
{
    Ipp32f* p = ippsMalloc_32f(n);
    if (p)
        std::memset(p, 0, sizeof(Ipp32f) * n);
    return p;
}

} // namespace

CKalvexIppWFmDem2::CKalvexIppWFmDem2(float audioBw, float fraction, float inRate, float outRate)
    : CKalvexIppFmDem(audioBw, fraction, inRate, 1.0f), _outRate(outRate), _inRate(inRate), _audioBw(audioBw)
{
    try {
        // The output rate is rounded before the test: 0.4 Hz rounds to 0 and is refused, while 0.5
        // Hz rounds to 1 and passes.
        if ((int)std::floor(outRate + 0.5f) < 1) {
            SetMessage("CKalvexIppWFmDem2::CKalvexIppWFmDem2() ERROR samplerateOut must be > 0\n");
            ThrowMessage();
        }
        // All four band filters are built whatever the input rate allows, so later rate changes
        // only configure them and never allocate.
        _firLpR = std::make_unique<CKalvexIppWFmCplxFir>(kFftSize, kOverlap, 0.0f, 30000.0f, inRate);
        _firLmR = std::make_unique<CKalvexIppWFmCplxFir>(kFftSize, kOverlap, 38000.0f, 30000.0f, inRate);
        _firPilot = std::make_unique<CKalvexIppWFmCplxFir>(kFftSize, kOverlap, 19000.0f, 300.0f, inRate);
        _firRds = std::make_unique<CKalvexIppWFmCplxFir>(kFftSize, kOverlap, 57000.0f, 5000.0f, inRate);
        _pilotSyncObj = std::make_unique<CKalvexIppWFmPilotPLL>(inRate, 0.8f, 5.0f, 19000.0f, kBlock);
        _rdsNcoObj = std::make_unique<CKalvexIppSubNco>(57000.0f, inRate, kBlock);
        _deEmphObj = std::make_unique<CKalvexIppWFmDeEmph>(outRate, 50.0f);
        _fft = std::make_unique<CKalvexIppCFft>(kFftSize);
        _fft->Initialize();

        // The band buffers are kFftSize long because ApplySpectrum gets the whole spectrum and
        // _ProcessBlock reads them from offset kOverlap.
        _pOverlap = AllocReal(kOverlap);
        _pMpx = AllocReal(kBlock);
        _pFftIn = AllocCplx(kFftSize);
        _pSpectrum = AllocCplx(kFftSize);
        _pLpR = AllocCplx(kFftSize);
        _pLmR = AllocCplx(kFftSize);
        _pPilotOut = AllocCplx(kFftSize);
        _pRdsOut = AllocCplx(kFftSize);
        _pStereo = AllocCplx(kBlock);
        _pRdsMixed = AllocCplx(kBlock);
        _pRdsBase = AllocCplx(kBlock);
        // _pP1 bounds the pilot region and _pP2 holds both neighbour regions; _BinTables clamps
        // the bin counts to these sizes.
        _pP1 = AllocReal(kPilotBins);
        _pP2 = AllocReal(kNeighbourBins);
        if (!_pOverlap || !_pMpx || !_pFftIn || !_pSpectrum || !_pLpR || !_pLmR || !_pPilotOut || !_pRdsOut ||
            !_pStereo || !_pRdsMixed || !_pRdsBase || !_pP1 || !_pP2) {
            SetMessage("CKalvexIppWFmDem2::CKalvexIppWFmDem2() ERROR bad alloc\n");
            ThrowMessage();
        }
        // Set before the checks below because CheckSampleRate refuses an unusable kernel; any
        // throw resets the flag in the handler.
        _bUsable = true;
        if (!CheckSize(kBlock))
            ThrowMessage();
        UpdateSize(kBlock);
        if (!CheckSampleRate(inRate))
            ThrowMessage();
        // The qualified call runs this class's setup, with D from the output rate; a derived
        // constructor applies its own SetSampleRate afterwards.
        CKalvexIppWFmDem2::SetSampleRate(inRate);
        // Reset of this class leaves the de-emphasis state alone, so it is cleared here.
        _deEmphObj->Reset();
    } catch (const std::exception& e) {
        _bUsable = false;
        std::printf("CKalvexIppWFmDem2::CKalvexIppWFmDem2() EXCEPTION -> %s\n", e.what());
    }
}

CKalvexIppWFmDem2::~CKalvexIppWFmDem2()
{
    for (Ipp32f* p : {_pOverlap, _pMpx, _pP1, _pP2})
        ippsFree(p);
    for (Ipp32fc* p : {_pFftIn, _pSpectrum, _pLpR, _pLmR, _pPilotOut, _pRdsOut, _pStereo, _pRdsMixed, _pRdsBase})
        ippsFree(p);
}

// Filters come first, and any not yet built is skipped; the first one that refuses supplies the
// message, and only then must the length be exactly kBlock.
bool CKalvexIppWFmDem2::CheckSize(int32_t blockLen)
{
    struct {
        CKalvexIppWFmCplxFir* fir;
        const char* name;
    } const filters[] = {{_firLpR.get(), "_firLpR"},
                         {_firLmR.get(), "_firLmR"},
                         {_firPilot.get(), "_firPilot"},
                         {_firRds.get(), "_firRds"}};
    for (const auto& f : filters) {
        if (f.fir && !f.fir->CheckSize(blockLen)) {
            SetMessage("CKalvexIppWFmDem2::CheckSize() %s ERROR: %s\n", f.name, f.fir->GetMessage());
            return false;
        }
    }
    if (blockLen != kBlock) {
        SetMessage("CKalvexIppWFmDem2::CheckSize() ERROR block length must be %d\n", kBlock);
        return false;
    }
    return true;
}

void CKalvexIppWFmDem2::UpdateSize(int32_t blockLen)
{
    // Refused lengths throw with CheckSize's message before any filter changes size.
    if (!CheckSize(blockLen))
        ThrowInvalidArgument();
    for (auto* f : {_firLpR.get(), _firLmR.get(), _firPilot.get(), _firRds.get()})
        if (f)
            f->UpdateSize(blockLen);
    _BinTables();
}

void CKalvexIppWFmDem2::Reset()
{
    if (!_bUsable)
        return;
    _firLpR->Reset();
    // Only the parts the current flags and rate use are reset: with force-mono on, the L-R filter,
    // pilot filter and PLL keep their state until a Reset with stereo possible. De-emphasis is not
    // touched.
    if (IsStereoPossible()) {
        _firLmR->Reset();
        _firPilot->Reset();
        _pilotSyncObj->Reset();
    }
    if (IsRdsPossible()) {
        _firRds->Reset();
        _rdsNcoObj->Reset();
    }
    _pilotPresent = 0;
    _stereoIndicator = 0;
    _decPhase = 0;
    std::memset(_pOverlap, 0, sizeof(Ipp32f) * kOverlap);
}

void CKalvexIppWFmDem2::SetParams(float bandwidth, float fraction, float sampleRate)
{
    CKalvexIppFmDem::SetParams(bandwidth, fraction, sampleRate);
    // Kept because _ConfigureBands calls the base SetParams again on every rate change.
    _audioBw = bandwidth;
}

bool CKalvexIppWFmDem2::CheckSampleRate(float sampleRate)
{
    // The rate is rounded before the limit, so 62499.6 Hz counts as 62500 and passes; NaN and
    // infinities fail isfinite first.
    if (!std::isfinite(sampleRate) || (int)std::floor(sampleRate + 0.5f) <= 62499) {
        SetMessage("CKalvexIppWFmDem2::CheckSampleRate() ERROR samplerate must be >=  %d\n", 62500);
        return false;
    }
    if (!_bUsable) {
        SetMessage("CKalvexIppWFmDem2::CheckSampleRate() ERROR kernel not built\n");
        return false;
    }
    if (!_firLpR->CheckFir(0.0f, 30000.0f, sampleRate)) {
        SetMessage("CKalvexIppWFmDem2::CheckSampleRate() _firLpR ERROR: %s\n", _firLpR->GetMessage());
        return false;
    }
    // Stereo and RDS parts are checked only where the rate enables them, as in _ConfigureBands;
    // between 62500 and 125000 Hz only the L+R filter must accept the rate.
    if (sampleRate >= kMinStereoRate) {
        if (!_firLmR->CheckFir(38000.0f, 30000.0f, sampleRate)) {
            SetMessage("CKalvexIppWFmDem2::CheckSampleRate() _firLmR ERROR: %s\n", _firLmR->GetMessage());
            return false;
        }
        if (!_firPilot->CheckFir(19000.0f, 300.0f, sampleRate)) {
            SetMessage("CKalvexIppWFmDem2::CheckSampleRate() _firPilot ERROR: %s\n", _firPilot->GetMessage());
            return false;
        }
        if (!_pilotSyncObj->CheckSampleRate(sampleRate)) {
            SetMessage("CKalvexIppWFmDem2::CheckSampleRate() _pilotSyncObj ERROR: %s\n",
                       _pilotSyncObj->GetMessage());
            return false;
        }
    }
    if (sampleRate >= kMinRdsRate) {
        if (!_firRds->CheckFir(57000.0f, 5000.0f, sampleRate)) {
            SetMessage("CKalvexIppWFmDem2::CheckSampleRate() _firRds ERROR: %s\n", _firRds->GetMessage());
            return false;
        }
        if (!(std::fabs(57000.0f / sampleRate) < 1.0f)) {
            SetMessage("CKalvexIppWFmDem2::CheckSampleRate() _rdsNcoObj ERROR: %s\n",
                       "CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < sampleRate\n");
            return false;
        }
    }
    return true;
}

void CKalvexIppWFmDem2::_ConfigureBands(float rate)
{
    // Every band the rate allows is configured, whatever the force-mono and
    // RDS switches say, so that switching them on later finds the filters at
    // the current rate.
    _firLpR->SetBand(0.0f, 30000.0f, rate);
    if (rate >= kMinStereoRate) {
        _firLmR->SetBand(38000.0f, 30000.0f, rate);
        _firPilot->SetBand(19000.0f, 300.0f, rate);
        _pilotSyncObj->SetSampleRate(rate);
    }
    if (rate >= kMinRdsRate) {
        _firRds->SetBand(57000.0f, 5000.0f, rate);
        _rdsNcoObj->SetFrequency(57000.0f, rate);
    }
    // _inRate must change before _BinTables, which derives the bin width from it; IsStereoPossible
    // and IsRdsPossible read it too.
    _inRate = rate;
    CKalvexIppFmDem::SetParams(_audioBw, _fraction, rate);
    _BinTables();
}

void CKalvexIppWFmDem2::SetSampleRate(float sampleRate)
{
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    _ConfigureBands(sampleRate);
    // The rounded ratio, at least 1: 250000 / 62500 gives 4, 125000 / 48000 = 2.60 gives 3, and an
    // output rate above the input rate gives 1.
    _decimation = std::max(1, (int32_t)std::lround(sampleRate / _outRate));
    _decPhase = 0;
}

void CKalvexIppWFmDem2::SetForceMono(uint8_t mono)
{
    // Equal values return early and keep the filter and PLL state; a changed flag is stored before
    // Reset, so Reset already sees it.
    if (mono == _forceMono)
        return;
    _forceMono = mono;
    Reset();
}

void CKalvexIppWFmDem2::SetRds(uint8_t on)
{
    if (on == _rdsOn)
        return;
    _rdsOn = on;
    Reset();
}

bool CKalvexIppWFmDem2::CheckDeenphasis(float tauUs)
{
    // _deEmphObj is null only after a failed construction, reported as "no filter".
    if (_deEmphObj && _deEmphObj->CheckTau(tauUs))
        return true;
    SetMessage("CKalvexIppWFmDem2::CheckDeenphasis() _deEmphObj ERROR: %s\n",
               _deEmphObj ? _deEmphObj->GetMessage() : "no filter");
    return false;
}

void CKalvexIppWFmDem2::SetDeenphasis(float tauUs)
{
    if (!CheckDeenphasis(tauUs))
        ThrowInvalidArgument();
    // Values below 1 us disable the filter, but the time constant is still passed on.
    _deEmphObj->SetEnabled(tauUs >= 1.0f ? 1 : 0);
    _deEmphObj->SetTau(tauUs);
}

void CKalvexIppWFmDem2::_BinTables()
{
    const float w = _inRate / (float)kFftSize;
    // A zero or NaN rate fails this test and the old tables stay.
    if (!(w > 0.0f))
        return;
    // Bins truncated as the detector defines them, kept inside the positive
    // half of the spectrum and inside the detector buffers.
    const int32_t half = kFftSize / 2;
    // At 250000 Hz, w = 122.07 Hz gives bin 147 (147.5), 16 pilot bins (16.4), bins 139 and 163
    // for 17000 and 20000 Hz, and 8 neighbour bins (8.2).
    _bin18000 = std::clamp((int32_t)(18000.0f / w), 0, half - 1);
    _bins2000 = std::clamp((int32_t)(2000.0f / w), 1, std::min(kPilotBins, half - _bin18000));
    _bin17000 = std::clamp((int32_t)(17000.0f / w), 0, half - 1);
    _bin20000 = std::clamp((int32_t)(20000.0f / w), 0, half - 1);
    const int32_t room = std::min(half - _bin17000, half - _bin20000);
    // Both neighbour regions share _pP2 and must each end before bin 1024, hence the half-buffer
    // cap and the smaller of the two rooms.
    _bins1000 = std::clamp((int32_t)(1000.0f / w), 1, std::min(kNeighbourBins / 2, room));
    _bins1000x2 = 2 * _bins1000;
}

void CKalvexIppWFmDem2::_CheckBlock(int32_t count, const char* where)
{
    if (count != kBlock) {
        SetMessage("%s ERROR: block must be %d samples (got %d)\n", where, kBlock, count);
        ThrowInvalidArgument();
    }
}

void CKalvexIppWFmDem2::FilterStereo()
{
    static const char* where = "CKalvexIppWFmDem2::FilterStereo()";
    // Pilot detection on the block's spectrum (bin powers, no window).
    Ipp32f p1 = 0.0f, p2 = 0.0f;
    // P1 is the largest power of the pilot region. P2 is the largest over the 17000 Hz region at
    // _pP2[0] and the 20000 Hz region at _pP2[_bins1000].
    CheckIpp(ippsPowerSpectr_32fc(_pSpectrum + _bin18000, _pP1, _bins2000), where, "ippsPowerSpectr_32fc");
    CheckIpp(ippsMax_32f(_pP1, _bins2000, &p1), where, "ippsMax_32f");
    CheckIpp(ippsPowerSpectr_32fc(_pSpectrum + _bin17000, _pP2, _bins1000), where, "ippsPowerSpectr_32fc");
    CheckIpp(ippsPowerSpectr_32fc(_pSpectrum + _bin20000, _pP2 + _bins1000, _bins1000), where,
             "ippsPowerSpectr_32fc");
    CheckIpp(ippsMax_32f(_pP2, _bins1000x2, &p2), where, "ippsMax_32f");
    _pilotP1 = p1;
    _pilotP2 = p2;
    // P1 / P2 > 31.622 written without the division (P2 may be 0).
    _pilotPresent = (p1 > 0.0f && p1 > kPilotRatio * p2) ? 1 : 0;

    // All bands come from the same spectrum; the pilot band feeds the PLL and the L-R band is
    // mixed with its 38 kHz reference in _ProcessBlock.
    _firPilot->ApplySpectrum(_pSpectrum, _pPilotOut);
    _firLpR->ApplySpectrum(_pSpectrum, _pLpR);
    _firLmR->ApplySpectrum(_pSpectrum, _pLmR);
    if (IsRdsPossible())
        _firRds->ApplySpectrum(_pSpectrum, _pRdsOut);
}

void CKalvexIppWFmDem2::FilterMono()
{
    // Clearing the flag keeps _ProcessBlock on the mono path and the RDS band on the free
    // oscillator.
    _pilotPresent = 0;
    _firLpR->ApplySpectrum(_pSpectrum, _pLpR);
    if (IsRdsPossible())
        _firRds->ApplySpectrum(_pSpectrum, _pRdsOut);
}

void CKalvexIppWFmDem2::_ProcessBlock(const Ipp32fc* input)
{
    static const char* where = "CKalvexIppWFmDem2::Process()";
    const int32_t N = kBlock;
    Demodulate(input, _pMpx, N);

    // FFT input: the kept overlap, then the new block (imaginary parts 0).
    for (int32_t i = 0; i < kOverlap; ++i)
        _pFftIn[i] = Ipp32fc{_pOverlap[i], 0.0f};
    for (int32_t i = 0; i < N; ++i)
        _pFftIn[kOverlap + i] = Ipp32fc{_pMpx[i], 0.0f};
    // Saves MPX samples 1024..1535 as the head of the next frame; this must follow the copy of the
    // old overlap into _pFftIn.
    std::memcpy(_pOverlap, _pMpx + (N - kOverlap), sizeof(Ipp32f) * kOverlap);
    _fft->Fwd(_pFftIn, _pSpectrum);

    const bool stereo = IsStereoPossible();
    if (stereo)
        FilterStereo();
    else
        FilterMono();

    // Only samples kOverlap..kFftSize-1 of each filtered band are valid, one per new input sample.
    const Ipp32fc* lpr = _pLpR + kOverlap;
    const float g = _gain;
    if (stereo && _pilotPresent && !_forceMono) {
        // The PLL runs only on blocks with a detected pilot; its references are then read for the
        // N samples of this block.
        _pilotSyncObj->Process(_pPilotOut + kOverlap, N);
        const Ipp32fc* lmr = _pLmR + kOverlap;
        const Ipp32fc* r38 = _pilotSyncObj->GetRef38();
        const float k = _stereoGain * g;
        for (int32_t n = 0; n < N; ++n) {
            const float s = 0.5f * lpr[n].re;
            const float d = lmr[n].re * r38[n].re - lmr[n].im * r38[n].im; // Re{band x ref}
            // Left goes to the real part and right to the imaginary part.
            _pStereo[n] = Ipp32fc{(s + d) * k, (s - d) * k};
        }
    } else {
        for (int32_t n = 0; n < N; ++n) {
            const float s = 0.5f * lpr[n].re * g;
            _pStereo[n] = Ipp32fc{s, s};
        }
    }
    // The indicator stays 0 when forced mono, because FilterMono clears the pilot flag.
    _stereoIndicator = _pilotPresent;

    _rdsCount = N;
    if (IsRdsPossible()) {
        const Ipp32fc* band = _pRdsOut + kOverlap;
        // The pilot-locked 57 kHz reference is used only when this block ran the PLL; otherwise
        // the free oscillator mixes the band.
        if (stereo && _pilotPresent && !_forceMono)
            CheckIpp(ippsMul_32fc(band, _pilotSyncObj->GetRef57(), _pRdsMixed, N), where, "ippsMul_32fc");
        else
            _rdsNcoObj->ApplySubNco(band, _pRdsMixed, N);
        float pmax = 0.0f;
        for (int32_t n = 0; n < N; ++n) {
            const float p = _pRdsMixed[n].re * _pRdsMixed[n].re + _pRdsMixed[n].im * _pRdsMixed[n].im;
            if (p > pmax)
                pmax = p;
        }
        if (!(pmax >= 1e-15f)) // also catches a NaN maximum
            pmax = 1e-15f;
        // A peak power of 4 gives the factor 0.25, so the largest magnitude becomes 0.5; an
        // all-zero block takes the 1e-15 floor and stays zero.
        CheckIpp(ippsMulC_32fc(_pRdsMixed, Ipp32fc{0.5f / std::sqrt(pmax), 0.0f}, _pRdsBase, N), where,
                 "ippsMulC_32fc");
    } else {
        ippsZero_32fc(_pRdsBase, N);
    }
}

int32_t CKalvexIppWFmDem2::Process(const Ipp32fc* input, Ipp32fc* output, int32_t count)
{
    // Checked before the usable flag, so a wrong count throws even on a failed kernel.
    _CheckBlock(count, "CKalvexIppWFmDem2::Process()");
    if (!_bUsable) {
        // As many zero frames as a decimated block gives: ceil(1536 / D), so 384 for D = 4 and 308
        // for D = 5.
        const int32_t n = (kBlock + _decimation - 1) / _decimation;
        ippsZero_32fc(output, n);
        _rdsCount = 0;
        return n;
    }
    _ProcessBlock(input);
    // Every D-th frame (phase kept across blocks), de-emphasised here.
    int32_t produced = 0, phase = _decPhase, rdsPhase = _decPhase;
    CheckIpp(ippsSampleDown_32fc(_pStereo, kBlock, output, &produced, _decimation, &phase),
             "CKalvexIppWFmDem2::Process()", "ippsSampleDown_32fc");
    int32_t rdsProduced = 0;
    // _pRdsMixed is scratch here; the copy back makes GetRdsBaseband return rdsProduced samples at
    // the output rate.
    CheckIpp(ippsSampleDown_32fc(_pRdsBase, kBlock, _pRdsMixed, &rdsProduced, _decimation, &rdsPhase),
             "CKalvexIppWFmDem2::Process()", "ippsSampleDown_32fc");
    std::memcpy(_pRdsBase, _pRdsMixed, sizeof(Ipp32fc) * rdsProduced);
    _rdsCount = rdsProduced;
    _decPhase = phase;
    // De-emphasis runs after decimation, at the output rate its filter was built for.
    _deEmphObj->Filter(output, produced);
    return produced;
}
