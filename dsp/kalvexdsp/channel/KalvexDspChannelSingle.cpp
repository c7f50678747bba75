/*
 * Builds and runs the node chain of one receiver channel. The constructor checks the record and
 * settles on a usable block length. It then creates the converter, the channel noise blanker, the
 * zoom decimators and the channel spectrum, each fed by the one before, and finally sub-channel 0
 * from the record's filter-table row. ProcessInputData pushes each block into the converter, which
 * drives the chain, while the control methods take the channel lock and change nodes in place. The
 * record is shared state: building the sub-channel may rewrite its IF row, and a frequency shift
 * writes its offset back.
 */
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

namespace {

// Fallback block length for a record whose own length fails UsableBlockLen.
constexpr int32_t kDefaultBlockLen = 2048;

// The record's block length when it can drive the graph (a power of two
// from 64 to 16384, as the spectrum's FFT needs), else the default.
int32_t UsableBlockLen(int32_t len)
{
    // (len & (len - 1)) == 0 holds only for powers of two. For example, 1024 is kept, 1000 fails
    // because 1000 & 999 is nonzero, and 32768 is out of range; both of the last two give 2048.
    if (len >= 64 && len <= 16384 && (len & (len - 1)) == 0)
        return len;
    return kDefaultBlockLen;
}

AppDemodRecord* CheckedRecord(AppDemodRecord* record)
{
    // Runs in the member initializer list, so a null record throws before the constructor body
    // dereferences it or builds any node.
    if (!record)
        throw std::invalid_argument("CKalvexDspChannelSingle() ERROR: no demodulation record");
    return record;
}

} // namespace

void CKalvexDspChannelSingle::MakeName(int32_t index, char* name, size_t size)
{
    // Index 0 gives "HF1", 1 gives "HF2", 2 gives "VHF1" and 3 gives "VHF2"; snprintf truncates to
    // size.
    if (index < 2)
        std::snprintf(name, size, "HF%d", index + 1);
    else
        std::snprintf(name, size, "VHF%d", index - 1);
}

CKalvexDspChannelSingle::CKalvexDspChannelSingle(int32_t index, AppDemodRecord* record, void* /*reserved*/,
                                                 const wchar_t* deviceId)
    : CDspChannelSingle(index), _pRecord(CheckedRecord(record)), _pRecordCopy(record), _index(index)
{
    MakeName(index, _name, sizeof(_name));
    // Only reports the problem: record->nBlockLen itself is left unchanged, and the fallback is
    // used only to size the nodes.
    if (UsableBlockLen(record->nBlockLen) != record->nBlockLen)
        std::printf("CKalvexDspChannelSingle[%d] ERROR: block length %d not usable, using %d\n", index,
                    record->nBlockLen, kDefaultBlockLen);
    const int32_t L = UsableBlockLen(record->nBlockLen);
    // Copies of the packed record's fields (no reference may bind to them).
    const double channelRate = record->nSampleRate;
    const int32_t zoom = record->nZoom;

    // Converter: a live packet in, blocks of L out.
    _converter = std::make_unique<CKalvexDspDataConverter>(index, 2048 << KalvexChannelSourceRateIndex());
    _converter->SetOutputBlock(L);

    // Channel noise blanker (disabled), then the zoom decimators and the
    // channel spectrum.
    _noiseBlanker = std::make_unique<CKalvexDspNoiseBlanker>(_converter.get(), index, false, L, (float)channelRate,
                                                             10.0f, true);
    _zoomDecimators = std::make_unique<CKalvexDspZoomDecimators>(_noiseBlanker.get(), index, channelRate, L, zoom);
    _spectrum = std::make_unique<CKalvexDspSpectrum>(_zoomDecimators.get(), index, EDspSpectrumCh, L,
                                                     _zoomDecimators->GetOverlapFactor(), L, true);

    // The GUI's copy of the spectrum input.
    _capacity = L;
    // Two floats per block sample, so L = 2048 gives 4096 zeroed floats.
    _spectrumCopy.assign(2 * (size_t)L, 0.0f);

    // Sub-channel, and its auxiliary output when a device was named.
    _BuildSubChannel(deviceId);
    // The auxiliary output is enabled only when the sub-channel was built, a non-empty id was
    // given and the sub-channel has an auxiliary output.
    if (_subChannels[0] && deviceId && deviceId[0] != L'\0' && _subChannels[0]->GetAudioOutAux())
        _subChannels[0]->GetAudioOutAux()->SetEnable(true);
}

void CKalvexDspChannelSingle::_BuildSubChannel(const wchar_t* deviceId)
{
    AppDemodRecord* rec = _pRecord;
    // The rate index from the record's sample rate, together with the demodulation code, selects
    // the filter table the row is taken from.
    const int32_t rateIdx = ChannelRateIndex(rec->nSampleRate);
    FirSetRow* rows = GetFirSetTable(rateIdx, rec->nDemodCode);
    int32_t row = rec->nIfBwRow;
    // A row is usable only if the table exists, the index lies in 0..FIRSET_ROWS-1, the row is
    // valid and its shownFraction is nonzero.
    const bool rowOk = rows && row >= 0 && row < FIRSET_ROWS && FirSetRowValid(rows[row]) &&
                       rows[row].shownFraction != 0.0f;
    if (!rowOk) {
        std::printf("CKalvexDspChannelSingle[%d] ERROR: subchan[%i] not initializated, WRONG DEMODULATION(%d) or "
                    "IFBW(%d)\n",
                    _index, 0, rec->nDemodCode, rec->nIfBwRow);
        // Without a table there is nothing to fall back to, so the slot stays null and every
        // control operation reports the missing sub-channel.
        if (!rows)
            return;
        row = FirSetNearestValidRow(row, rows);
        if (!FirSetRowValid(rows[row]) || rows[row].shownFraction == 0.0f)
            return;
        // The record is overwritten with the substitute row so that it matches what actually runs.
        rec->nIfBwRow = row;
        std::printf("CKalvexDspChannelSingle[%d] INFO: subchan[%i] find new valid IFBW(%d)\n", _index, 0, row);
    }
    // The row's sub-channel rate must have an entry for this channel rate; otherwise no
    // sub-channel is built.
    const SubchRateEntry* entry = FindSubchRateEntry(rateIdx, rows[row].subRate);
    if (!entry) {
        std::printf("CKalvexDspChannelSingle[%d] ERROR: subchan[%i] not initializated, WRONG DEMODULATION(%d) or "
                    "IFBW(%d)\n",
                    _index, 0, rec->nDemodCode, row);
        return;
    }
    try {
        _subChannels[0] = std::make_unique<CKalvexDspSubChannel>(this, _converter.get(), 0, rec, deviceId,
                                                                 rows[row], *entry);
    } catch (const std::exception& e) {
        std::printf("CKalvexDspChannelSingle[%d] EXCEPTION: subchan[%i] %s\n", _index, 0, e.what());
        // After a constructor exception the slot stays empty and the channel runs with its
        // spectrum path only.
        _subChannels[0].reset();
    }
}

CKalvexDspChannelSingle::~CKalvexDspChannelSingle()
{
    // Holding the lock keeps a block from being processed while nodes are freed.
    KalvexChannelLock lock(this);
    _spectrumCopy.clear();
    _spectrumCopy.shrink_to_fit();
    // The sub-channel goes first because it holds the converter pointer; the channel nodes then go
    // from last to first, so each is freed before the node that feeds it.
    for (auto& s : _subChannels)
        s.reset();
    _spectrum.reset();
    _zoomDecimators.reset();
    _noiseBlanker.reset();
    _converter.reset();
}

CKalvexDspSubChannel* CKalvexDspChannelSingle::GetSubChannel(int subchIdx)
{
    // With KALVEX_MAX_SUBCHANNELS at 1, only index 0 can return a sub-channel.
    if (subchIdx < 0 || subchIdx >= KALVEX_MAX_SUBCHANNELS)
        return nullptr;
    return _subChannels[subchIdx].get();
}

CKalvexDspSubChannel* CKalvexDspChannelSingle::_SubOrReport(const char* op, int subchIdx)
{
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    if (!sub)
        std::printf("%s() ERROR: subchan[%i] is NULL\n", op, subchIdx);
    return sub;
}

void CKalvexDspChannelSingle::ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs)
{
    // Called before any early return, so every call counts as entering the sample thread.
    KalvexDspEnterSampleThread();
    if (!samples || nSamplesPerInput == 0 || !_converter)
        return;
    if (nInputs != 1) {
        std::printf("%s[%d] ERROR: ProcessInputData() %u inputs, a single channel takes 1\n", _name, _index,
                    nInputs);
        return;
    }
    if (nSamplesPerInput > (uint32_t)(INT32_MAX / 2)) {
        std::printf("%s[%d] ERROR: ProcessInputData() %u samples\n", _name, _index, nSamplesPerInput);
        return;
    }
    // _lastBlockLen starts at 0, so the first call always resizes; after that the converter is
    // resized only when the packet length changes.
    if (nSamplesPerInput != _lastBlockLen) {
        _converter->ResizeInput((int32_t)nSamplesPerInput);
        _lastBlockLen = nSamplesPerInput;
    }
    _converter->Output(samples, (int32_t)nSamplesPerInput);
}

void CKalvexDspChannelSingle::UpdateSubchDemodulator(int subchIdx, bool enable)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("UpdateSubchDemodulator", subchIdx);
    if (sub)
        sub->GetNco().SetEnable(enable);
}

void CKalvexDspChannelSingle::UpdateSubchFrequencyShift(int subchIdx, double shiftHz)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("UpdateSubchFrequencyShift", subchIdx);
    if (!sub)
        return;
    try {
        // The record is updated only after the NCO and tracking reset succeed, so a throw leaves
        // dSubChanOffset at its previous value.
        sub->GetNco().SetFrequency(CKalvexDspNco::FrequencyForShift(shiftHz, (double)_pRecord->nSampleRate));
        // SAM lock state cleared, RDS decoder restarted.
        _ResetSubchTracking(sub);
        _pRecord->dSubChanOffset = shiftHz;
    } catch (const std::exception& e) {
        std::printf("UpdateSubchFrequencyShift() EXCEPTION: %s\n", e.what());
    }
}

bool CKalvexDspChannelSingle::GetChannelSpectrum(float* dst, int32_t bins)
{
    // No lock is taken here; the lock object is passed to CopyToGui together with the reusable
    // copy buffer.
    if (!_spectrum)
        return false;
    bool second = false;
    const bool newData = _spectrum->CopyToGui(_pCritSec, _spectrumCopy, dst, bins, &second);
    // This only raises the flag; ClearSecondSpectrumFlag is what lowers it.
    if (second)
        _bSecondSpectrum = true;
    return newData;
}

float CKalvexDspChannelSingle::GetSubChannelSMeter(int subchIdx)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    // Returns the -300 sentinel when there is no sub-channel or no demodulator, so a reading can
    // always be shown.
    if (!sub || !sub->GetDemodulator())
        return KALVEX_SMETER_NO_SUBCHANNEL;
    return sub->GetDemodulator()->GetSMeterLevel();
}

void CKalvexDspChannelSingle::SetSubChannelAgc(int subchIdx, int32_t mode, float value)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelAgc", subchIdx);
    if (!sub || !sub->GetDemodulator())
        return;
    try {
        CKalvexDspAgc* agc = sub->GetDemodulator()->GetAgc();
        // A non-finite value counts as 0, and the cast truncates toward zero: 12.7 becomes 12 and
        // -3.9 becomes -3.
        const int32_t v = std::isfinite(value) ? (int32_t)value : 0;
        // A repeated call with the same mode and integer value, or one made while AGC is disabled,
        // changes nothing.
        if (!agc || !agc->GetEnable() || (v == sub->_lastAgcValue && mode == sub->_lastAgcMode))
            return;
        CKalvexIppAgc* kernel = agc->GetKernel();
        if (mode != 0)
            kernel->SetThreshold(v == 0 ? 0.0f : CKalvexIppAgc::ThresholdFromValue((float)v));
        else
            kernel->SetManualGain((float)v);
        kernel->SetAgc(mode > 0, mode);
        agc->Reset(false);
        // The last values are stored only after every step succeeded, so a call that threw will be
        // applied again when it is repeated.
        sub->_lastAgcMode = mode;
        sub->_lastAgcValue = v;
    } catch (const std::exception& e) {
        std::printf("SetSubChannelAgc() EXCEPTION: %s\n", e.what());
    }
}

void CKalvexDspChannelSingle::SetSubChannelNoiseReduction(int subchIdx, bool on, float p1, float p2)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelNoiseReduction", subchIdx);
    if (!sub || !sub->GetDemodulator())
        return;
    try {
        // The enable flag is set first; if it throws, the parameters are left untouched.
        sub->GetDemodulator()->EnableNoiseReduction(on);
        sub->GetDemodulator()->SetNrParams(p1, p2);
    } catch (const std::exception& e) {
        std::printf("SetSubChannelNoiseReduction() EXCEPTION: %s\n", e.what());
    }
}

void CKalvexDspChannelSingle::SetSubChannelAutoNotch(int subchIdx, bool on, float p1, float p2)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelAutoNotch", subchIdx);
    if (!sub || !sub->GetDemodulator())
        return;
    try {
        // This follows the same order as noise reduction: the enable flag first, then both
        // parameters.
        sub->GetDemodulator()->EnableAutoNotch(on);
        sub->GetDemodulator()->SetAnParams(p1, p2);
    } catch (const std::exception& e) {
        std::printf("SetSubChannelAutoNotch() EXCEPTION: %s\n", e.what());
    }
}
