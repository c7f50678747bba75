// Updates of CKalvexDspChannelSingle: channel rate, demodulation, IF row and
// IF filter of the sub-channel. Each takes the channel lock, so it never
// meets a half-processed block, and writes what it applied back into the
// demodulator record only when everything succeeded.
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelOps.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/demod/KalvexDspRdsDecoder.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

namespace {

// Formats two ints and an optional double, in that order, into at most 255 characters and throws.
// Formats that use fewer values leave the extra ones unread. Each caller's catch prints the text
// and returns false.
[[noreturn]] void Fail(const char* fmt, int32_t a, int32_t b, double c = 0.0)
{
    char text[256];
    std::snprintf(text, sizeof(text), fmt, a, b, c);
    throw std::runtime_error(text);
}

} // namespace

// Walks from the demodulator to its WFM stereo part, then to the child buffer EDspWFmBufDspRds,
// then to the child named kName. A missing link at any step, or a child that is not an RDS
// decoder, gives nullptr.
CKalvexDspRdsDecoder* KalvexFindRdsDecoder(CKalvexDspAnalogDemObj* dem)
{
    CKalvexDspWFmDem3* wfm = dem ? dem->GetWFmStereo() : nullptr;
    if (!wfm)
        return nullptr;
    const int32_t b = wfm->FindChild(EDspWFmBufDspRds);
    CKalvexDspObj* buf = b >= 0 ? wfm->GetChild(b) : nullptr;
    if (!buf)
        return nullptr;
    const int32_t r = buf->FindChild(CKalvexDspRdsDecoder::kName);
    return r >= 0 ? dynamic_cast<CKalvexDspRdsDecoder*>(buf->GetChild(r)) : nullptr;
}

// Resets whichever of the SAM, QSAM and RDS stages exist, so tracking state from before a retune
// is dropped.
void CKalvexDspChannelSingle::_ResetSubchTracking(CKalvexDspSubChannel* sub)
{
    CKalvexDspAnalogDemObj* dem = sub ? sub->GetDemodulator() : nullptr;
    if (!dem)
        return;
    if (dem->GetSamDem())
        dem->GetSamDem()->Reset();
    if (dem->GetQSamDem())
        dem->GetQSamDem()->Reset();
    if (CKalvexDspRdsDecoder* rds = KalvexFindRdsDecoder(dem))
        rds->Reset(false);
}

// Every table and component check comes before the first change to the sub-channel, so an invalid
// rate, code or row throws with nothing touched. Failures later in the sequence throw too.
void CKalvexDspChannelSingle::_ReconfigureSubChannel(CKalvexDspSubChannel* sub, int32_t rateIdx, int32_t code,
                                                     int32_t row)
{
    const FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows)
        Fail("NOT VALID channel samplerate or demodulation for srchanidx = %i, demod code = %i", rateIdx, code);
    if (row < 0 || row >= FIRSET_ROWS || !FirSetRowValid(rows[row]))
        Fail("NOT VALID IFBW row for srchanidx = %i, demod code = %i", rateIdx, code);
    const FirSetRow& R = rows[row];
    const SubchRateEntry* T = FindSubchRateEntry(rateIdx, R.subRate);
    if (!T)
        Fail("NOT VALID FIR SET for srchanidx = %i, demod code = %i, srsubchan = %.1f Hz", rateIdx, code, R.subRate);
    const double channelRate = ChannelRateOfIndex(rateIdx);
    // The decimation factor is channel rate / row sub-rate, rounded. For example, 192000 Hz and
    // 24000 Hz give D = 8.
    const int32_t D = (int32_t)std::lround(channelRate / (double)R.subRate);

    CKalvexDspDecimators* dec = sub->GetDecimators();
    CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
    CKalvexDspAudioOut* out = sub->GetAudioOut();
    CKalvexDspAudioOut* aux = sub->GetAudioOutAux();
    if (!dec || !dem || !out || !aux)
        throw std::runtime_error("sub-channel incomplete");

    // Audio outputs: DAB+ plays through its own decoder.
    if (code == EDEMOD_DAB) {
        // For DAB, the main output stops and the auxiliary one stops only if enabled; neither is
        // reopened below.
        out->Stop();
        if (aux->GetEnable())
            aux->Stop();
    }
    // Decimators: the row's pass band.
    dec->SetCutOff(R.shownFraction);
    // The cut-off is set before the reset. The output blocks are then sized from fftSize / overlap
    // and the entry's chunkLen, and a refusal throws with the decimators' message.
    dec->Reset(false);
    // Decimation and the blocks of the sub-spectrum and the demodulator.
    if (!dec->ResizeOutBuffers(channelRate, D, R.fftSize / R.overlap, T->chunkLen))
        throw std::runtime_error(dec->GetMessage());
    // Demodulator and the audio outputs at its new rate.
    if (code != EDEMOD_DAB) {
        // For other codes, the demodulator takes the entry's rate and FIR mode and the row's IF
        // bandwidth and offset, then reopens the outputs at that rate.
        dem->Update((float)T->rate, R.ifBandwidth, R.ifOffset, T->firMode);
        dem->ResizeDem(T->blockLen);
        out->Open();
        if (aux->GetEnable())
            aux->Open();
    }
}

// The record's rate and row are written only after every step succeeds. An exception returns false
// with the record unchanged.
bool CKalvexDspChannelSingle::UpdateChannelSampleRate(int32_t rateIdx)
{
    KalvexChannelLock lock(this);
    try {
        const int32_t rate = ChannelRateOfIndex(rateIdx);
        if (rate == 0)
            Fail("srchanidx = %i out of range (%i)", rateIdx, 3);
        // The zoom decimators are updated only when their rate index differs from the requested
        // one.
        if (_zoomDecimators && _zoomDecimators->GetRateIdx() != rateIdx && !_zoomDecimators->UpdateSampleRate(rate))
            throw std::runtime_error(_zoomDecimators->GetMessage());

        if (CKalvexDspSubChannel* sub = GetSubChannel(0)) {
            const int32_t code = _pRecord->nDemodCode;
            const FirSetRow* rows = GetFirSetTable(rateIdx, code);
            // A negative row means the stored row has no usable entry in the table for this rate
            // and code.
            const int32_t row = FirSetUsableRow(_pRecord->nIfBwRow, rows);
            if (row < 0)
                Fail("NOT VALID channel samplerate or demodulation for srchanidx = %i, demod code = %i", rateIdx,
                     code);
            std::printf(">> UPDATE SUBCHANNEL %s[%d]: new channelsr = %d [Hz] <<\n", _name, 0, rate);
            const bool rateChanged = rate != _pRecord->nSampleRate;
            // Missing decimators count as a change, so reconfiguration runs and throws
            // "sub-channel incomplete".
            const bool subRateChanged = !sub->GetDecimators() ||
                                        sub->GetDecimators()->GetSubChannelRate() != (double)rows[row].subRate;
            // When neither rate changed, reconfiguration is skipped, but the NCO is still retuned
            // and tracking is still reset.
            if (rateChanged || subRateChanged)
                _ReconfigureSubChannel(sub, rateIdx, code, row);
            // The NCO frequency is recomputed from the record's offset at the new channel rate on
            // every call.
            sub->GetNco().SetFrequency(CKalvexDspNco::FrequencyForShift(_pRecord->dSubChanOffset, (double)rate));
            _ResetSubchTracking(sub);
            _pRecord->nIfBwRow = row;
        }
        _pRecord->nSampleRate = rate;
        if (_noiseBlanker)
            _noiseBlanker->GetKernel().SetSampleRate((float)rate);
        return true;
    } catch (const std::exception& e) {
        std::printf("UpdateChannelSampleRate() EXCEPTION: %s\n", e.what());
        return false;
    }
}

// An invalid sub-channel index returns false through _SubOrReport, before the try block.
bool CKalvexDspChannelSingle::UpdateSubChanDemodulation(int32_t rateIdx, int subchIdx, int32_t code)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("UpdateSubChanDemodulation", subchIdx);
    if (!sub)
        return false;
    try {
        const FirSetRow* rows = GetFirSetTable(rateIdx, code);
        if (!rows)
            Fail("NOT VALID channel samplerate or demodulation for srchanidx = %i, demod code = %i", rateIdx, code);
        int32_t row = _pRecord->nIfBwRow;
        // If the stored row is invalid for the new code, it is replaced by the nearest valid row,
        // and a warning is printed.
        if (row < 0 || row >= FIRSET_ROWS || !FirSetRowValid(rows[row])) {
            const int32_t nearest = FirSetNearestValidRow(row, rows);
            if (!FirSetRowValid(rows[nearest]))
                Fail("NOT VALID IFBW for srchanidx = %i, demod code = %i", rateIdx, code);
            // The pass band in force before, and the one the new code gets.
            const FirSetRow* oldRows = GetFirSetTable(rateIdx, _pRecord->nDemodCode);
            // The old bandwidth serves only the warning. It is 0 when the old code has no table or
            // the row is out of range.
            const bool oldOk = oldRows && row >= 0 && row < FIRSET_ROWS;
            const double oldBw = oldOk ? (double)oldRows[row].subRate * oldRows[row].shownFraction : 0.0;
            std::printf(">> UPDATE SUBCHANNEL %s[%d] WARNING: new demodulation = %s, ifbw = %.1f Hz => force ifbw = "
                        "%.1f Hz <<\n",
                        _name, subchIdx, EDemodCodeName(code), oldBw,
                        (double)rows[nearest].subRate * rows[nearest].shownFraction);
            row = nearest;
        }
        std::printf(">> UPDATE SUBCHANNEL %s[%d]: new demodulation = %s, ifbw = %.4f Hz <<\n", _name, subchIdx,
                    EDemodCodeName(code), (double)rows[row].subRate);
        if (code != EDEMOD_DAB) {
            // The demodulator switches before the sub-channel is rebuilt. If it refuses the code,
            // the call throws and the record keeps the old code and row.
            sub->GetDemodulator()->UpdateDemodulation(code);
            if (!sub->GetDemodulator()->IsModeValid())
                Fail("demodulator refused code %i (srchanidx = %i)", code, rateIdx);
        }
        _ReconfigureSubChannel(sub, rateIdx, code, row);
        // The row and code are recorded only after reconfiguration succeeded.
        _pRecord->nIfBwRow = row;
        _pRecord->nDemodCode = code;
        return true;
    } catch (const std::exception& e) {
        std::printf("UpdateSubChanDemodulation() EXCEPTION: %s\n", e.what());
        return false;
    }
}

// Validates the row against the table of the recorded demodulation code and always rebuilds the
// sub-channel, even when the row is unchanged.
bool CKalvexDspChannelSingle::UpdateSubchIFBandwidth(int32_t rateIdx, int subchIdx, int32_t row)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("UpdateSubchIFBandwidth", subchIdx);
    if (!sub)
        return false;
    try {
        const int32_t code = _pRecord->nDemodCode;
        const FirSetRow* rows = GetFirSetTable(rateIdx, code);
        if (!rows || row < 0 || row >= FIRSET_ROWS || !FirSetRowValid(rows[row]))
            Fail("NOT VALID IFBW row %i for srchanidx = %i", row, rateIdx);
        std::printf(">> UPDATE SUBCHANNEL %s[%d]: new subchannelsr %f [Hz], IFBW = %.4f [Hz] <<\n", _name, subchIdx,
                    (double)rows[row].subRate, (double)rows[row].subRate * rows[row].shownFraction);
        _ReconfigureSubChannel(sub, rateIdx, code, row);
        _pRecord->nIfBwRow = row;
        return true;
    } catch (const std::exception& e) {
        std::printf("UpdateSubchIFBandwidth() EXCEPTION: %s\n", e.what());
        return false;
    }
}

// DAB is refused without a message. Only the demodulator's filter changes, and the decimators keep
// the row's pass band.
bool CKalvexDspChannelSingle::UpdateSubChanFilterParams(int32_t rateIdx, int subchIdx, float bandwidth, float offset)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("UpdateSubChanFilterParams", subchIdx);
    if (!sub)
        return false;
    const int32_t code = _pRecord->nDemodCode;
    if (code == EDEMOD_DAB)
        return false;
    try {
        if (!std::isfinite(bandwidth) || !std::isfinite(offset))
            Fail("bandwidth and offset must be numbers (srchanidx = %i, demod code = %i)", rateIdx, code);
        const int32_t row = _pRecord->nIfBwRow;
        const SubchRateEntry* T = GetSubchRateEntryForRow(rateIdx, code, row);
        if (!T)
            Fail("NOT VALID FIR SET for srchanidx = %i, demod code = %i", rateIdx, code);
        sub->GetDemodulator()->Update((float)T->rate, bandwidth, offset, T->firMode);
        // The write's result is not checked here; the call still returns true.
        FirSetWriteEntry(rateIdx, code, row, bandwidth, offset);
        return true;
    } catch (const std::exception& e) {
        std::printf("UpdateSubChanFilterParams() EXCEPTION: %s\n", e.what());
        return false;
    }
}

// Writes the table entry under the channel lock and returns FirSetWriteEntry's result.
bool CKalvexDspChannelSingle::SetFirSetEntry(int32_t rateIdx, int32_t code, int32_t row, float bandwidth,
                                             float offset)
{
    KalvexChannelLock lock(this);
    return FirSetWriteEntry(rateIdx, code, row, bandwidth, offset);
}
