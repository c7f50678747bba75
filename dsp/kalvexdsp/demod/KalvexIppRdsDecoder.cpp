/*
 * Turns blocks of complex RDS base-band into station data. Each block is resampled,
 * matched-filtered and its magnitudes stored, then cut into whole symbol periods that update a
 * timing profile. The sample at the profile peak goes through the carrier loop, its sign is
 * differenced into a bit, and the bits shift through four registers that are tested for a group.
 * Samples that do not fill a period stay at the front of the filtered and magnitude buffers for
 * the next call. The FIR delay line, profile, pending count and registers all carry over between
 * calls, and _ClearState resets them together.
 */
#include "dsp/kalvexdsp/demod/KalvexIppRdsDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Matched filter of the bi-phase RDS symbol at 47500 Hz (40 samples per
// symbol): the time-reversed transmitted symbol, +h(t) then -h(t - td/2),
// with h the data-shaping response of IEC 62106 1.4 (cos(pi f td / 4) up to
// f = 2 / td). Antisymmetric about tap 61 up to tap 122; tap 17 is the
// mirror image of tap 105.
const float CKalvexIppRdsDecoder::kMatchedFilter[kMatchedTaps] = {
    -0.149943, -0.165826, -0.165789, -0.148502, -0.114256, -0.0650645, -0.00461447, 0.0619489,
    0.128395, 0.187915, 0.233729, 0.25975, 0.261234, 0.23538, 0.181799, 0.102806,
    0.00350245, -0.0698675, -0.140739, -0.208026, -0.264011, -0.300767, -0.310866, -0.288165,
    -0.22862, -0.131055, 0.00215763, 0.164593, 0.345478, 0.529673, 0.697956, 0.827625,
    0.893427, 0.86877, 0.727187, 0.44398, -0.0020459, -0.626857, -1.43957, -2.44107,
    -3.62292, -4.96673, -6.44396, -8.01633, -9.63671, -11.2506, -12.798, -14.2161,
    -15.4415, -16.4134, -17.0766, -17.384, -17.2995, -16.7999, -15.8766, -14.5363,
    -12.8019, -10.7114, -8.31702, -5.68306, -2.88374, 0.0, 2.88374, 5.68306,
    8.31702, 10.7114, 12.8019, 14.5363, 15.8766, 16.7999, 17.2995, 17.384,
    17.0766, 16.4134, 15.4415, 14.2161, 12.798, 11.2506, 9.63671, 8.01633,
    6.44396, 4.96673, 3.62292, 2.44107, 1.43957, 0.626857, 0.0020459, -0.44398,
    -0.727187, -0.86877, -0.893427, -0.827625, -0.697956, -0.529673, -0.345478, -0.164593,
    -0.00215763, 0.131055, 0.22862, 0.288165, 0.310866, 0.300767, 0.264011, 0.208026,
    0.140739, 0.0698675, -0.00350245, -0.102806, -0.181799, -0.23538, -0.261234, -0.25975,
    -0.233729, -0.187915, -0.128395, -0.0619489, 0.00461447, 0.0650645, 0.114256, 0.148502,
    0.165789, 0.165826, 0.149943, 0.120842, 0.0822564, 0.0385313, 0.0, 0.0,
};

CKalvexIppRdsDecoder::CKalvexIppRdsDecoder(float inRate, float /*unused*/, float outRate)
    : _inRate(inRate)
{
    try {
        // A rate pair the resampler refuses surfaces as an exception carrying the resampler's
        // text.
        _resampler = std::make_unique<CKalvexWSincResamplerCplx>(inRate, outRate);
    } catch (const std::exception& e) {
        SetMessage("CKalvexIppRdsDecoder::CheckSampleRate() ERROR %s\n", e.what());
        ThrowMessage();
    }
    _pll = std::make_unique<CKalvexIppWFmRdsPLL>(CKalvexIppWFmRdsPLL::kSymbolRate, 0.8f, 5.0f, 0.0f, 1);

    Ipp32fc taps[kMatchedTaps];
    for (int32_t i = 0; i < kMatchedTaps; ++i)
        taps[i] = Ipp32fc{kMatchedFilter[i], 0.0f};
    // The FIR state keeps its delay line between Process calls, so filtering runs continuously
    // across blocks. It is set to null on failure so the destructor skips freeing it.
    const IppStatus st = ippsFIRInitAlloc_32fc(&_pFirState, taps, kMatchedTaps, nullptr);
    if (st < 0) {
        _pFirState = nullptr;
        SetMessage("CKalvexIppRdsDecoder::CKalvexIppRdsDecoder() %s\n", ippGetStatusString(st));
        ThrowMessage();
    }

    // At 62500 Hz: 2000 / 62500 x 1187.5 = 38.0, which rounds to 38 symbols per block; at 31250 Hz
    // the result is 76.
    _symbolsPerBlock = (int32_t)(kBlockLen / inRate * 1187.5f + 0.5f);
    // 2000 x 47500 / 62500 = 1520 resampled samples per block, and 1520 / 38 = 40 samples per
    // symbol; at 31250 Hz, 3040 / 76 also gives 40.
    _samplesPerSymbol = std::max(1, (int32_t)(kBlockLen * outRate / inRate + 0.5f) / std::max(1, _symbolsPerBlock));
    // Two extra symbol periods leave room for the samples (always fewer than one period) that wait
    // from the previous call.
    _workCap = _resampler->MaxOutput(kBlockLen) + 2 * _samplesPerSymbol;
    _pResampled = ippsMalloc_32fc(_workCap);
    _pFiltered = ippsMalloc_32fc(_workCap);
    _pMags = ippsMalloc_32f(_workCap);
    _pProfile = ippsMalloc_32f(_samplesPerSymbol);
    _pConst = ippsMalloc_32fc(kConstellationLen);
    if (!_pResampled || !_pFiltered || !_pMags || !_pProfile || !_pConst) {
        SetMessage("CKalvexIppRdsDecoder::CKalvexIppRdsDecoder() bad alloc\n");
        ThrowMessage();
    }
    // Clearing _updatePending here means a Reset straight after construction does not restart the
    // resampler.
    _ClearState();
    _pll->Reset();
    _updatePending = 0;
}

CKalvexIppRdsDecoder::~CKalvexIppRdsDecoder()
{
    if (_pFirState)
        ippsFIRFree_32fc(_pFirState);
    ippsFree(_pResampled);
    ippsFree(_pFiltered);
    ippsFree(_pMags);
    ippsFree(_pProfile);
    ippsFree(_pConst);
}

bool CKalvexIppRdsDecoder::CheckSize(int32_t n)
{
    if (!_resampler->CheckSize(n)) {
        SetMessage("CKalvexIppRdsDecoder::CheckSize() ERROR %s\n", _resampler->GetMessage());
        return false;
    }
    return true;
}

void CKalvexIppRdsDecoder::_ClearState()
{
    std::memset(&_station, 0, sizeof(_station));
    _textAB = 0;
    ippsZero_32fc(_pConst, kConstellationLen);
    ippsZero_32f(_pProfile, _samplesPerSymbol);
    _pending = 0;
    _timingIdx = _prevTimingIdx = 0;
    _regA = _regB = _regC = _regD = 0;
    // A countdown of 1 makes the group test run at the next bit, so a cleared decoder searches for
    // sync bit by bit.
    _countdown = 1;
    _lastSign = 0;
    _bitCount = 0;
    _groupCount = 0;
    // Zeroing the delay line stops old samples from leaking into the first filtered outputs after
    // a reset.
    if (_pFirState) {
        Ipp32fc zeros[kMatchedTaps] = {};
        ippsFIRSetDlyLine_32fc(_pFirState, zeros);
    }
}

void CKalvexIppRdsDecoder::Reset()
{
    // Only _symbolsPerBlock is recomputed here; the samples per symbol and the buffer sizes stay
    // as constructed.
    if (_updatePending) {
        _resampler->Reset();
        _symbolsPerBlock = (int32_t)(kBlockLen / _inRate * 1187.5f + 0.5f);
        _updatePending = 0;
    }
    _ClearState();
    _pll->Reset();
}

int32_t CKalvexIppRdsDecoder::Process(const Ipp32fc* input, int32_t count)
{
    static const char* where = "CKalvexIppRdsDecoder::Process()";
    if (!input || count <= 0)
        return 0;
    // A size the resampler refuses throws, with the CheckSize message already set.
    if (!CheckSize(count))
        ThrowInvalidArgument();
    const int32_t sps = _samplesPerSymbol;
    // The capacity passed is what remains after the waiting samples, because the filtered output
    // is appended at _pFiltered + _pending.
    const int32_t produced = _resampler->Process(input, count, _pResampled, _workCap - _pending);
    if (produced > 0) {
        CheckIpp(ippsFIR_32fc(_pResampled, _pFiltered + _pending, produced, _pFirState), where, "ippsFIR_32fc");
        CheckIpp(ippsMagnitude_32fc(_pFiltered + _pending, _pMags + _pending, produced), where,
                 "ippsMagnitude_32fc");
        _pending += produced;
    }
    // For example, 1520 new samples plus 15 waiting gives 1535 / 40 = 38 periods, and 15 samples
    // wait for the next call.
    const int32_t periods = _pending / sps;
    if (periods <= 0)
        return produced;

    // The oldest points drop out of the constellation.
    const int32_t shift = std::min(periods, kConstellationLen);
    if (shift < kConstellationLen)
        std::memmove(_pConst, _pConst + shift, sizeof(Ipp32fc) * (kConstellationLen - shift));

    for (int32_t k = 0; k < periods; ++k) {
        const int32_t start = k * sps;
        for (int32_t j = 0; j < sps; ++j) {
            const float m = _pMags[start + j];
            // The profile is an average weighting each new magnitude by 1/32. A non-finite
            // magnitude counts as 0 so that it cannot stay in the profile.
            _pProfile[j] = 0.03125f * (std::isfinite(m) ? m : 0.0f) + 0.96875f * _pProfile[j];
        }
        Ipp32f mx = 0.0f;
        int q = 0;
        CheckIpp(ippsMaxIndx_32f(_pProfile, sps, &mx, &q), where, "ippsMaxIndx_32f");
        // _prevTimingIdx holds the peak phase of the previous period, p, which the branches below
        // compare with the new peak q.
        const int32_t p = _prevTimingIdx;
        // The period's constellation slot (periods beyond the last 150 leave
        // no point).
        const int32_t slot = kConstellationLen - periods + k;
        // With 40 samples per symbol, p = 37 and q = 2 takes the first branch, and p = 3 and q =
        // 36 takes the second.
        if (p >= sps - 5 && q < 6) {
            // The timing moved past the period end: no symbol this period.
        } else if (p <= 5 && q >= sps - 5) {
            // It moved back across the period start: the symbol at the old
            // phase, then the one at the new phase.
            _TakeSymbol(_pFiltered[start + p], slot);
            _TakeSymbol(_pFiltered[start + q], slot);
        } else {
            _TakeSymbol(_pFiltered[start + q], slot);
        }
        _timingIdx = q;
        _prevTimingIdx = q;
    }
    // The leftover samples move to the front of both buffers, because the profile reads magnitudes
    // at the same indices as the filtered samples.
    const int32_t used = periods * sps;
    _pending -= used;
    if (_pending > 0) {
        std::memmove(_pFiltered, _pFiltered + used, sizeof(Ipp32fc) * _pending);
        std::memmove(_pMags, _pMags + used, sizeof(Ipp32f) * _pending);
    }
    return produced;
}

void CKalvexIppRdsDecoder::_TakeSymbol(const Ipp32fc& sample, int32_t slot)
{
    const Ipp32fc y = _pll->ProcessOne(sample);
    if (slot >= 0 && slot < kConstellationLen)
        _pConst[slot] = y;
    // The bit is 1 when the symbol sign differs from the last one. _lastSign starts at 0, so the
    // first positive symbol gives a 1.
    const uint8_t s = (y.re > 0.0f) ? 1 : 0;
    const uint8_t bit = (s != _lastSign) ? 1 : 0;
    _lastSign = s;
    _PushBit(bit);
}

void CKalvexIppRdsDecoder::_PushBit(uint8_t bit)
{
    // Each register keeps 26 bits, and the top bit of D, C and B feeds into C, B and A, so A holds
    // the oldest block of the four.
    constexpr uint32_t mask = (1u << 26) - 1;
    _regA = ((_regA << 1) | ((_regB >> 25) & 1u)) & mask;
    _regB = ((_regB << 1) | ((_regC >> 25) & 1u)) & mask;
    _regC = ((_regC << 1) | ((_regD >> 25) & 1u)) & mask;
    _regD = ((_regD << 1) | (bit & 1u)) & mask;
    ++_bitCount;
    if (_bitObserver)
        _bitObserver(_bitObserverUser, bit);
    // The observer has already seen the bit; the group test waits until the countdown reaches 0.
    if (--_countdown > 0)
        return;
    if (RdsIsGroup(_regA, _regB, _regC, _regD)) {
        ++_groupCount;
        if (RdsDecodeGroup(_station, _textAB, _regA, _regB, _regC, _regD))
            ippsZero_32fc(_pConst, kConstellationLen);
        // After a decoded group, the next test comes 104 bits later, when the following group
        // fills all four registers.
        _countdown = kGroupBits;
    } else {
        _countdown = 1;
    }
}

int CKalvexIppRdsDecoder::GetConstellation(Ipp32fc* destination, int32_t& capacity)
{
    if (!destination)
        return -1;
    // Too small a capacity reports the needed size, 150, and copies nothing.
    if (capacity < kConstellationLen) {
        capacity = kConstellationLen;
        return 0;
    }
    float pmax = 0.0f;
    for (int32_t i = 0; i < kConstellationLen; ++i)
        pmax = std::max(pmax, _pConst[i].re * _pConst[i].re + _pConst[i].im * _pConst[i].im);
    // The negated test also catches a NaN maximum. An all-zero constellation gets the floor 1e-15
    // instead of dividing by 0.
    if (!(pmax >= 1e-15f))
        pmax = 1e-15f;
    // For example, a largest point of 3 + 4j has power 25, giving a scale of 0.2.
    const float scale = 1.0f / std::sqrt(pmax);
    // The scaling is applied to the stored points in place; symbols added later are unscaled until
    // the next call.
    for (int32_t i = 0; i < kConstellationLen; ++i) {
        _pConst[i].re *= scale;
        _pConst[i].im *= scale;
    }
    std::memcpy(destination, _pConst, sizeof(Ipp32fc) * kConstellationLen);
    capacity = kConstellationLen;
    return 1;
}

bool CKalvexIppRdsDecoder::GetStationInfo(uint16_t& pi, char* ps, int32_t psCap, char* rt, int32_t rtCap) const
{
    // PS is 8 characters and radiotext 64, each with a terminator at index 8 or 64, which requires
    // the minimum capacities of 9 and 65.
    if (!ps || !rt || psCap < 9 || rtCap < 65)
        return false;
    pi = _station.pi;
    std::memcpy(ps, _station.ps, 8);
    ps[8] = 0;
    std::memcpy(rt, _station.rt, 64);
    rt[64] = 0;
    return true;
}
