// Wide-band FM stereo kernel (multiplex per ITU-R BS.450, RDS per IEC 62106).
//
// One call of Process takes one work block of N = 1536 complex samples at
// the input rate and
//  1. demodulates it with the FM discriminator (the base class) into the
//     multiplex signal (MPX);
//  2. transforms the 512 MPX samples kept from the previous block followed
//     by the N new ones with one 2048-point FFT;
//  3. filters that one spectrum into the bands (overlap-save, the last N
//     samples of each inverse transform are valid):
//       L+R    centre 0,      width 30000 Hz
//       L-R    centre 38000,  width 30000 Hz (stereo)
//       pilot  centre 19000,  width 300 Hz   (stereo)
//       RDS    centre 57000,  width 5000 Hz  (RDS);
//  4. detects the pilot: the largest bin power of the 2000 Hz from 18000 Hz
//     must exceed 31.622 (15 dB) times the largest of the 1000 Hz from
//     17000 Hz and from 20000 Hz;
//  5. with the pilot present (and stereo not forced off) locks the pilot PLL
//     and decodes left = (S + D) x 1.1111112 g, right = (S - D) x 1.1111112 g
//     with S = Re(L+R) / 2 and D = Re(L-R band x 38 kHz reference);
//     otherwise left = right = S g (g: the output gain of the base);
//  6. mixes the RDS band to base-band with the pilot's 57 kHz reference
//     (pilot present) or a free 57000 Hz oscillator, scaled so that the
//     block's largest magnitude is 0.5.
// Stereo needs a rate of at least 125000 Hz, RDS at least 250000 Hz.
//
// Stereo frames are complex samples: left in the real part, right in the
// imaginary part. This base form returns every D-th frame (D = rate / output
// rate) and applies its de-emphasis itself; CKalvexIppWFmDem3 returns every
// frame at the input rate and leaves de-emphasis to its container.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"
#include "dsp/kalvexdsp/kernels/KalvexIppSubNco.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmCplxFir.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDeEmph.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmPilotPLL.h"

class CKalvexIppWFmDem2 : public CKalvexIppFmDem {
public:
    static constexpr int32_t kFftSize = 2048;
    static constexpr int32_t kBlock = 1536;
    static constexpr int32_t kOverlap = kFftSize - kBlock;
    static constexpr float kStereoGain = 1.1111112f;
    static constexpr float kPilotRatio = 31.622f;
    static constexpr float kMinRate = 62500.0f;
    static constexpr float kMinStereoRate = 125000.0f;
    static constexpr float kMinRdsRate = 250000.0f;
    static constexpr int32_t kPilotBins = 65;
    static constexpr int32_t kNeighbourBins = 64;

    // audioBw, fraction: the discriminator's parameters (the base class);
    // inRate: the input rate; outRate: the rate of the frames Process
    // returns. Failures are printed "CKalvexIppWFmDem2::CKalvexIppWFmDem2()
    // EXCEPTION -> %s\n" and leave a kernel whose Process outputs silence.
    CKalvexIppWFmDem2(float audioBw, float fraction, float inRate, float outRate);
    ~CKalvexIppWFmDem2() override;

    // The four filters in the order L+R, L-R, pilot, RDS
    // ("CKalvexIppWFmDem2::CheckSize() _firLpR ERROR: %s\n" ...); the kernel
    // works on blocks of kBlock only.
    bool CheckSize(int32_t blockLen) override;
    // The filters' UpdateSize and the bin tables.
    void UpdateSize(int32_t blockLen) override;
    // Filters, pilot PLL, oscillator (as the rate allows), pilot-present
    // flag and overlap cleared.
    void Reset() override;
    // The discriminator's parameters; the bandwidth is kept for rate
    // changes.
    void SetParams(float bandwidth, float fraction, float sampleRate) override;
    // The rate rules (texts "CKalvexIppWFmDem2::CheckSampleRate() ...").
    virtual bool CheckSampleRate(float sampleRate);
    // This base form keeps the output rate, D = rate / output rate rounded.
    // Refused rates throw std::invalid_argument with CheckSampleRate's text.
    virtual void SetSampleRate(float sampleRate);
    // Store the flag and reset the kernel when it changed.
    virtual void SetForceMono(uint8_t mono);
    virtual void SetRds(uint8_t on);
    // One block of kBlock samples (other counts throw
    // std::invalid_argument); writes the stereo frames, returns their number.
    virtual int32_t Process(const Ipp32fc* input, Ipp32fc* output, int32_t count);
    // The band filtering of the current spectrum.
    virtual void FilterStereo();
    virtual void FilterMono();

    // De-emphasis in microseconds (0 none, 50, 75): the check writes
    // "CKalvexIppWFmDem2::CheckDeenphasis() _deEmphObj ERROR: %s\n"; the
    // setter enables the filter for >= 1 us and sets the time constant.
    bool CheckDeenphasis(float tauUs);
    void SetDeenphasis(float tauUs);

    bool IsUsable() const { return _bUsable; }
    bool IsStereoPossible() const { return !_forceMono && _inRate >= kMinStereoRate; }
    bool IsRdsPossible() const { return _rdsOn && _inRate >= kMinRdsRate; }
    int32_t GetStereoIndicator() const { return _stereoIndicator; }
    uint8_t GetForceMono() const { return _forceMono; }
    uint8_t GetRds() const { return _rdsOn; }
    float GetInputRate() const { return _inRate; }
    float GetOutputRate() const { return _outRate; }
    int32_t GetDecimation() const { return _decimation; }
    // Last pilot detector powers (P1: pilot region, P2: neighbours).
    float GetPilotPower() const { return _pilotP1; }
    float GetNeighbourPower() const { return _pilotP2; }
    // Bin tables: first bin and count of the pilot region and of the two
    // neighbour regions.
    int32_t GetBin18000() const { return _bin18000; }
    int32_t GetBins2000() const { return _bins2000; }
    int32_t GetBin17000() const { return _bin17000; }
    int32_t GetBin20000() const { return _bin20000; }
    int32_t GetBins1000() const { return _bins1000; }
    // RDS base-band of the last block (GetRdsCount() samples).
    const Ipp32fc* GetRdsBaseband() const { return _pRdsBase; }
    int32_t GetRdsCount() const { return _rdsCount; }
    CKalvexIppWFmDeEmph& GetDeEmphasis() { return *_deEmphObj; }

protected:
    // The work above for one block at the input rate: stereo frames into
    // _pStereo, RDS base-band into _pRdsBase (zeros without RDS).
    void _ProcessBlock(const Ipp32fc* input);
    // The filter bands for a rate (as far as the rate allows).
    void _ConfigureBands(float rate);
    void _BinTables();
    void _CheckBlock(int32_t count, const char* where);

    float _outRate = 0.0f;
    int32_t _decimation = 1;
    float _stereoGain = kStereoGain;
    std::unique_ptr<CKalvexIppWFmCplxFir> _firLpR;
    std::unique_ptr<CKalvexIppWFmCplxFir> _firLmR;
    std::unique_ptr<CKalvexIppWFmCplxFir> _firPilot;
    std::unique_ptr<CKalvexIppWFmCplxFir> _firRds;
    Ipp32f* _pOverlap = nullptr;
    Ipp32f* _pMpx = nullptr;
    Ipp32fc* _pFftIn = nullptr;
    Ipp32fc* _pSpectrum = nullptr;
    Ipp32fc* _pLpR = nullptr;
    Ipp32fc* _pLmR = nullptr;
    Ipp32fc* _pPilotOut = nullptr;
    Ipp32fc* _pRdsOut = nullptr;
    Ipp32fc* _pStereo = nullptr;
    Ipp32fc* _pRdsMixed = nullptr;
    Ipp32fc* _pRdsBase = nullptr;
    Ipp32f* _pP1 = nullptr;
    Ipp32f* _pP2 = nullptr;
    int32_t _bin18000 = 0, _bins2000 = 0, _bin17000 = 0, _bin20000 = 0, _bins1000 = 0, _bins1000x2 = 0;
    int32_t _pilotPresent = 0;
    int32_t _stereoIndicator = 0;
    uint8_t _forceMono = 0;
    uint8_t _rdsOn = 1;
    std::unique_ptr<CKalvexIppWFmPilotPLL> _pilotSyncObj;
    std::unique_ptr<CKalvexIppSubNco> _rdsNcoObj;
    std::unique_ptr<CKalvexIppWFmDeEmph> _deEmphObj;
    float _inRate = 0.0f;
    float _audioBw = 0.0f;
    float _pilotP1 = 0.0f;
    float _pilotP2 = 0.0f;
    int32_t _rdsCount = 0;
    int32_t _decPhase = 0;
    bool _bUsable = false;
    std::unique_ptr<CKalvexIppCFft> _fft;
};
