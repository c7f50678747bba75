// Checks of CKalvexDspChannelSingle: whether a channel rate, demodulation,
// IF row or IF filter is possible before the matching update. They print
// their reason and change nothing; the lock keeps the sample thread out of
// the nodes they read.
#include <cmath>
#include <cstdio>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"

namespace {

// Decimation channel rate / sub-channel rate, to nearest.
int32_t DecFactor(int32_t rateIdx, float subRate)
{
    // A zero, negative or NaN sub-rate gives factor 0, which CheckDecFactor then judges; a channel
    // rate of 1000000 and a sub-rate of 31250 give 32.
    if (!(subRate > 0.0f))
        return 0;
    return (int32_t)std::lround((double)ChannelRateOfIndex(rateIdx) / (double)subRate);
}

} // namespace

bool CKalvexDspChannelSingle::CheckSubChanDemodulation(int32_t rateIdx, int subchIdx, int32_t code)
{
    // The lock is re-entrant, so CheckChannelSampleRate can call this while already holding it.
    KalvexChannelLock lock(this);
    // The channel index must be 0..3 before it is used to judge the demodulation code.
    if (_index < 0 || _index > 3) {
        std::printf("CheckSubChanDemodulation() ERROR: loading demodulation setting failed!\n");
        return false;
    }
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    if (!sub) {
        std::printf("CheckSubChanDemodulation() ERROR: subchan[%i] is NULL\n", subchIdx);
        return false;
    }
    if (!ChannelAcceptsDemodCode(_index, code)) {
        std::printf("CheckSubChanDemodulation() ERROR: NOT VALID DEMODULATION for channel[%i].subchannel[%d]\n",
                    _index, subchIdx);
        return false;
    }
    // Null when this rate index and demodulation code have no FIR set table.
    const FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows) {
        std::printf("CheckSubChanDemodulation() ERROR: NOT VALID channel samplerate or demodulation for srchanidx = "
                    "%i, demod code = %i\n",
                    rateIdx, code);
        return false;
    }
    // The record's current IF row is checked against the table; a negative result means no usable
    // row.
    const int32_t row = FirSetUsableRow(_pRecord->nIfBwRow, rows);
    if (row < 0) {
        std::printf("CheckSubChanDemodulation() ERROR: NOT VALID IFBW for this SUB-CHANNEL SAMPLE RATE\n");
        return false;
    }
    // DAB passes once a usable row exists, with no sub-channel rate entry or demodulator check.
    if (code == EDEMOD_DAB)
        return true;
    // The sub-channel rate entry comes from the rate index and the row's sub-rate; it supplies the
    // rate and FIR mode the demodulator is checked with.
    const SubchRateEntry* T = FindSubchRateEntry(rateIdx, rows[row].subRate);
    if (!T) {
        std::printf("CheckSubChanDemodulation() ERROR: NOT VALID FIR SET for srchanidx = %i, demod code = %i, "
                    "srsubchan = %.1f Hz\n",
                    rateIdx, code, (double)rows[row].subRate);
        return false;
    }
    CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
    // A sub-channel without a demodulator fails the check.
    return dem && dem->Check(code, (float)T->rate, rows[row].ifBandwidth, rows[row].ifOffset, T->firMode);
}

bool CKalvexDspChannelSingle::CheckChannelSampleRate(int32_t rateIdx, int32_t* result)
{
    KalvexChannelLock lock(this);
    // The local dummy lets a null result pointer share the code that writes through r.
    int32_t dummy = 0;
    int32_t& r = result ? *result : dummy;
    // r stays 0 for every failure that does not set it, -1 when the demodulation check fails, -2
    // when no IF row is usable, and 1 on success.
    r = 0;
    CKalvexDspSubChannel* sub = GetSubChannel(0);
    if (!sub)
        return false;
    const int32_t code = _pRecord->nDemodCode;
    // The current demodulation code is checked at the new rate index first; it prints its own
    // reason.
    if (!CheckSubChanDemodulation(rateIdx, 0, code)) {
        r = -1;
        return false;
    }
    const FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows) {
        std::printf("CheckChannelSampleRate() ERROR: NOT VALID channel samplerate or demodulation for srchanidx = "
                    "%i, demod code = %i\n",
                    rateIdx, code);
        return false;
    }
    const int32_t row = FirSetUsableRow(_pRecord->nIfBwRow, rows);
    if (row < 0) {
        std::printf("CheckSubChanDemodulation() ERROR: NOT VALID IFBW (%i) for SUB-CHANNEL[%i] SAMPLE RATE \n",
                    _pRecord->nIfBwRow, 0);
        r = -2;
        return false;
    }
    CKalvexDspDecimators* dec = sub->GetDecimators();
    // The decimation factor is the channel rate of the index over the row's sub-rate, to nearest;
    // a missing decimator fails without printing a message.
    const bool decOk = dec && dec->CheckDecFactor(DecFactor(rateIdx, rows[row].subRate));
    if (!decOk && dec)
        std::printf("%s\n", dec->GetMessage());
    // For DAB only the decimator decides the result.
    if (code == EDEMOD_DAB) {
        r = decOk ? 1 : 0;
        return r == 1;
    }
    const SubchRateEntry* T = FindSubchRateEntry(rateIdx, rows[row].subRate);
    if (!T) {
        std::printf("CheckSubChanDemodulation() ERROR: NOT VALID FIR SET for srchanidx = %i, demod code = %i, "
                    "srsubchan = %.1f Hz\n",
                    rateIdx, code, (double)rows[row].subRate);
        return false;
    }
    CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
    const bool demOk =
        dem && dem->Check(code, (float)T->rate, rows[row].ifBandwidth, rows[row].ifOffset, T->firMode);
    // Both the decimators and the demodulator must accept the new rate for result 1.
    r = (decOk && demOk) ? 1 : 0;
    return r == 1;
}

bool CKalvexDspChannelSingle::CheckSubchIFBandwidth(int32_t rateIdx, int subchIdx, int32_t row)
{
    KalvexChannelLock lock(this);
    const int32_t code = _pRecord->nDemodCode;
    const FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows) {
        std::printf("CheckSubchIFBandwidth() ERROR: NOT VALID channel samplerate or demodulation for srchanidx = %i, "
                    "demod code = %i\n",
                    rateIdx, code);
        return false;
    }
    // The row index is bounded before rows is indexed with it.
    if (row < 0 || row > FIRSET_ROWS - 1) {
        std::printf("CheckSubchIFBandwidth() ERROR: NOT VALID IFBW INDEX, for srchanidx = %i, demod code = %i, ifbw "
                    "row = %i\n",
                    rateIdx, code, row);
        return false;
    }
    const FirSetRow& R = rows[row];
    if (!FirSetRowValid(R)) {
        std::printf("CheckSubchIFBandwidth() ERROR: NOT VALID IFBW sample rate, for srchanidx = %i, demod code = %i, "
                    "ifbw row = %i\n",
                    rateIdx, code, row);
        return false;
    }
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    if (!sub) {
        std::printf("CheckSubchIFBandwidth() ERROR: subchan[%i] is NULL\n", subchIdx);
        return false;
    }
    CKalvexDspDecimators* dec = sub->GetDecimators();
    if (!dec)
        return false;
    // Unlike the other checks, the factor uses the record's current sample rate rather than the
    // rate index: 2000000 Hz over 62500 Hz gives 32.
    const int32_t D = (int32_t)std::lround((double)_pRecord->nSampleRate / (double)R.subRate);
    // A factor equal to the current one is accepted without asking CheckDecFactor.
    if (D != dec->GetDecFactor() && !dec->CheckDecFactor(D)) {
        std::printf("%s\n", dec->GetMessage());
        return false;
    }
    // The half-band check uses the row's shown fraction; its message is printed without an added
    // newline.
    if (!dec->CheckHBFilter(R.shownFraction)) {
        std::printf("%s", dec->GetMessage());
        return false;
    }
    if (code == EDEMOD_DAB)
        return true;
    const SubchRateEntry* T = FindSubchRateEntry(rateIdx, R.subRate);
    if (!T) {
        std::printf("CheckSubchIFBandwidth() ERROR: NOT VALID FIR SET for srchanidx = %i, demod code = %i, srsubchan "
                    "= %.1f Hz\n",
                    rateIdx, code, (double)R.subRate);
        return false;
    }
    CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
    return dem && dem->Check(code, (float)T->rate, R.ifBandwidth, R.ifOffset, T->firMode);
}

bool CKalvexDspChannelSingle::CheckSubChanFilterParams(int32_t rateIdx, int subchIdx, float bandwidth, float offset)
{
    KalvexChannelLock lock(this);
    const int32_t code = _pRecord->nDemodCode;
    const FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows) {
        std::printf("CheckSubChanFilterParams() ERROR: NOT VALID channel samplerate or demodulation for srchanidx = "
                    "%i, demod code = %i\n",
                    rateIdx, code);
        return false;
    }
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    if (!sub) {
        std::printf("CheckSubChanFilterParams() ERROR: subchan[%i] is NULL\n", subchIdx);
        return false;
    }
    if (code == EDEMOD_DAB)
        return true;
    // The record's current row supplies only the rate entry; the bandwidth and offset checked are
    // the caller's, not the row's.
    const int32_t row = _pRecord->nIfBwRow;
    const SubchRateEntry* T = GetSubchRateEntryForRow(rateIdx, code, row);
    if (!T) {
        // The row is bounds-checked here only to print its sub-rate in the message.
        const double rate = (row >= 0 && row < FIRSET_ROWS) ? (double)rows[row].subRate : 0.0;
        std::printf("CheckSubChanFilterParams() ERROR: NOT VALID FIR SET for srchanidx = %i, demod code = %i, "
                    "srsubchan = %.1f Hz\n",
                    rateIdx, code, rate);
        return false;
    }
    // Non-finite bandwidth or offset fails without a message, after the table lookups.
    if (!std::isfinite(bandwidth) || !std::isfinite(offset))
        return false;
    CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
    return dem && dem->Check(code, (float)T->rate, bandwidth, offset, T->firMode);
}
