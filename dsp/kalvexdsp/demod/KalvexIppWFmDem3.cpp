/*
 * Runs the CKalvexIppWFmDem2 block processing at the input rate: D = 1, every frame of each block
 * returned, no de-emphasis applied here.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem3.h"

#include <cstdio>
#include <cstring>

CKalvexIppWFmDem3::CKalvexIppWFmDem3(float audioBw, float fraction, float inRate, float outRate)
    : CKalvexIppWFmDem2(audioBw, fraction, inRate, outRate)
{
    if (!_bUsable)
        return;
    try {
        // Replaces the base constructor's rate setup with D = 1 and output rate equal to input
        // rate.
        SetSampleRate(inRate);
        Reset();
    } catch (const std::exception& e) {
        _bUsable = false;
        std::printf("CKalvexIppWFmDem2::CKalvexIppWFmDem2() EXCEPTION -> %s\n", e.what());
    }
}

void CKalvexIppWFmDem3::Reset()
{
    CKalvexIppWFmDem2::Reset();
    if (_deEmphObj)
        _deEmphObj->Reset();
}

void CKalvexIppWFmDem3::SetSampleRate(float sampleRate)
{
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    _ConfigureBands(sampleRate);
    _outRate = sampleRate;
    _decimation = 1;
    _decPhase = 0;
}

int32_t CKalvexIppWFmDem3::Process(const Ipp32fc* input, Ipp32fc* output, int32_t count)
{
    _CheckBlock(count, "CKalvexIppWFmDem3::Process()");
    if (!_bUsable) {
        ippsZero_32fc(output, kBlock);
        // Also zeroes the RDS buffer when it exists.
        ippsZero_32fc(_pRdsBase ? _pRdsBase : output, kBlock);
        _rdsCount = 0;
        return kBlock;
    }
    _ProcessBlock(input);
    std::memcpy(output, _pStereo, sizeof(Ipp32fc) * kBlock);
    return kBlock;
}
