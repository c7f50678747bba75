/*
 * Turns the int32 I/Q packets of one channel into demodulator input on the sample thread.
 * ProcessInputData scales each packet to float and splits it into blocks. ProcessBlock queues each
 * block in a linear FIFO and drains it in 4000-sample chunks through the 128/125 resampler into
 * the demodulator. The FIFO is compacted when a full block would no longer fit. Every query takes
 * the channel lock and copies the demodulator's or frame decoder's current results out.
 */
#include "dab/JvDspDabDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dab/DabFiles.h"
#include "dab/DabVec.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "platform/FlushDenormals.h"
#include "platform/RegularFile.h"

namespace {

// words[i] * k into both a and b (b may be null); a may be words itself.
DAB_VECTOR_CLONES
void Convert(const int32_t* words, float* a, float* b, size_t count, float k)
{
    // The work is element by element with float and int32 of equal size, so when a is words itself
    // each word is read before its slot is overwritten.
    for (size_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(words[i]) * k;
        a[i] = f;
        if (b != nullptr)
            b[i] = f;
    }
}

} // namespace

CJvDspDabDecoder::CJvDspDabDecoder(int32_t channelIdx, AppDemodRecord* /*settings*/)
    : CDspChannelSingle(channelIdx), _fifo(kFifoSamples, Ipp32fc{0, 0})
{
    // The FIFO and the demodulator (with its data files) are built by now.
    _channelIdx = channelIdx;
    _blockSize = kBlockSamples;
    // Only down-converters 2 and 3 are accepted; any other index throws before the taps file is
    // opened.
    if (channelIdx < 2 || channelIdx > 3)
        throw std::runtime_error("CJvDABDemodulator: invalid channel (must be VHF)");
    FILE* f = FopenRegularFile(DAB_TAPS_FILE, "rb");
    if (!f)
        throw std::runtime_error("CJvDABDemodulator: File JVDAB_RESAMPLER_COEFS_FNAME not found");
    _taps.assign(DAB_RESAMPLER_TAPS, Ipp32fc{0, 0});
    const size_t n = std::fread(_taps.data(), 1, DAB_TAPS_FILE_BYTES, f);
    std::fclose(f);
    // The resampler taps must fill the file's full byte count; a short file throws rather than
    // running with zero taps.
    if (n != static_cast<size_t>(DAB_TAPS_FILE_BYTES))
        throw std::runtime_error("CJvDABDemodulator: Cant read file JVDAB_RESAMPLER_COEFS_FNAME");
    _divisorBase = 1073741824.0f;
    if (!_resampler.Init(_taps.data(), DAB_RESAMPLER_TAPS))
        throw std::runtime_error("CJvDABDemodulator: can't initialize resampler");
}

CJvDspDabDecoder::~CJvDspDabDecoder() = default;

void CJvDspDabDecoder::Start()
{
    std::printf("CJvDspDabDecoder::Start()\n");
    _demod.Reset();
}

void CJvDspDabDecoder::Stop() { std::printf("CJvDspDabDecoder::Stop()\n"); }

void CJvDspDabDecoder::Reset()
{
    // Emptying the FIFO by zeroing both indices under the lock means ProcessBlock never sees a
    // half-reset queue.
    KalvexChannelLock g(this);
    _wr = _rd = 0;
    _demod.Reset();
}

void CJvDspDabDecoder::ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs)
{
    if (nInputs > 1)
        throw std::runtime_error("CJvDABDemodulator: ProcessInputData can process only single channels");
    if (samples == nullptr || nSamplesPerInput == 0)
        return;
    // The decoder's probabilities and filter states run into subnormal
    // floats; flushed to zero they cost no micro-code assists.
    const CFlushDenormals flush;
    // Conversion in place: int32 -> float / (2^30 x channel scale). The
    // scale is the data source's, read through the link its owner set at
    // start-up; one that is not set yet (0) counts as 1.
    float scale = KalvexChannelSourceScale(_channelIdx);
    // The negated test also catches NaN, since NaN > 0 is false, so zero, negative, NaN and
    // infinite scales all fall back to 1.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    // With scale 1, k = 2^-30, so a word of 2^30 becomes 1.0f.
    const float k = 1.0f / (_divisorBase * scale);
    // Blocks longer than the packet of the 2 MS/s rate go in packet-sized
    // pieces.
    int32_t* c = samples;
    uint32_t left = nSamplesPerInput;
    while (left > 0) {
        const int n = static_cast<int>(std::min<uint32_t>(left, kBlockSamples));
        ProcessBlock(c, n, k);
        c += 2 * n;
        left -= static_cast<uint32_t>(n);
    }
}

void CJvDspDabDecoder::ProcessBlock(int32_t* words, int n, float k)
{
    // Converted in place and, when the FIFO has room, into the FIFO in the
    // same pass.
    float* fl = reinterpret_cast<float*>(words);
    const size_t count = 2 * static_cast<size_t>(n);
    // A block that does not fit is still converted in place, because the caller's buffer is floats
    // afterwards, but it is not queued and is counted as dropped.
    if (_wr + n <= kFifoSamples) {
        Convert(words, fl, reinterpret_cast<float*>(_fifo.data() + _wr), count, k);
        _wr += n;
    } else {
        Convert(words, fl, nullptr, count, k);
        ++_droppedBlocks;
    }
    // Each chunk of 4000 queued samples yields 4096 resampled ones. The loop stops with fewer than
    // 4000 left between _rd and _wr.
    while (_wr - _rd >= kChunkSamples) {
        const Ipp32fc* chunk = _fifo.data() + _rd;
        _rd += kChunkSamples;
        // The resampler writes straight into the demodulator's FIFO.
        Ipp32fc* slot = _demod.InputSlot();
        // When the demodulator offers a slot, the resampler writes there and ProcessInput consumes
        // it. Otherwise the output goes to the resampler's own buffer and is passed in. A negative
        // result from either path counts as an overrun.
        if (slot != nullptr) {
            _resampler.Process(chunk, slot);
            if (_demod.ProcessInput() < 0)
                ++_demodOverruns;
        } else {
            _resampler.Process(chunk);
            if (_demod.Process(_resampler.Output()) < 0)
                ++_demodOverruns;
        }
    }
    // After draining, _rd <= _wr, so this fires when _wr exceeds kChunkSamples. Moving the
    // remainder (under 4000 samples) to the front leaves _wr below 4000, so a next block of 16384
    // fits in 20384.
    if (!(kFifoSamples - _wr >= kBlockSamples && kFifoSamples - _rd >= kChunkSamples)) {
        const int left = _wr - _rd;
        std::memmove(_fifo.data(), _fifo.data() + _rd, sizeof(Ipp32fc) * static_cast<size_t>(left));
        _rd = 0;
        _wr = left;
    }
}

void CJvDspDabDecoder::GetCIR(float* cir2048)
{
    KalvexChannelLock g(this);
    std::memcpy(cir2048, _demod.SyncEstimator().CirDisplay(), sizeof(float) * 2048);
}

void CJvDspDabDecoder::SelectService(uint32_t sid)
{
    // Service ids above 16 bits are ignored without touching the frame decoder.
    if (sid > 0xFFFF)
        return;
    KalvexChannelLock g(this);
    _demod.FrameDecoder().SelectService(sid);
}

void CJvDspDabDecoder::SetMute(bool mute)
{
    KalvexChannelLock g(this);
    _demod.FrameDecoder().SetMute(mute);
}

void CJvDspDabDecoder::SetVolume(float db)
{
    KalvexChannelLock g(this);
    _demod.FrameDecoder().SetVolume(db);
}

bool CJvDspDabDecoder::IsSynced()
{
    KalvexChannelLock g(this);
    return _demod.IsSynced();
}

int CJvDspDabDecoder::GetState()
{
    KalvexChannelLock g(this);
    return static_cast<int>(_demod.State());
}

void CJvDspDabDecoder::GetSymbolSpectrum(float* dst, int n)
{
    // n is clamped to 0..2048 before the copy, so a negative n copies nothing.
    n = std::clamp(n, 0, 2048);
    KalvexChannelLock g(this);
    std::memcpy(dst, _demod.SymbolSpectrum(), sizeof(float) * static_cast<size_t>(n));
}

void CJvDspDabDecoder::GetTiiSpectrum(float* dst2048)
{
    KalvexChannelLock g(this);
    std::memcpy(dst2048, _demod.TiiSpectrum(), sizeof(float) * 2048);
}

float CJvDspDabDecoder::GetFrequencyError()
{
    KalvexChannelLock g(this);
    return _demod.FineFrequency();
}

float CJvDspDabDecoder::GetSnrDb()
{
    KalvexChannelLock g(this);
    const float s = _demod.SnrLinear();
    // The linear ratio is converted to dB; for example, s = 100 gives 20 dB.
    return 10.0f * std::log10(s);
}

int CJvDspDabDecoder::GetIqPlanes(float* iDst, float* qDst, int n)
{
    // The count is clamped to 0..6144 before both copies, and the clamped value is what the caller
    // gets back.
    n = std::clamp(n, 0, 6144);
    KalvexChannelLock g(this);
    std::memcpy(iDst, _demod.IPlane(), sizeof(float) * static_cast<size_t>(n));
    std::memcpy(qDst, _demod.QPlane(), sizeof(float) * static_cast<size_t>(n));
    return n;
}

void CJvDspDabDecoder::GetCarrierPower(float* dst1536)
{
    KalvexChannelLock g(this);
    std::memcpy(dst1536, _demod.CarrierPower(), sizeof(float) * DAB_CARRIERS);
}

void CJvDspDabDecoder::GetEnsembleInfo(DABEnsembleInfo* dst)
{
    KalvexChannelLock g(this);
    *dst = _demod.FrameDecoder().ensemble;
}

bool CJvDspDabDecoder::GetSubchInfo(int subchId, DABSubchInfo* dst)
{
    // Out-of-range ids return false before the lock is taken, leaving dst untouched.
    if (subchId < 0 || subchId >= DAB_MAX_SUBCH)
        return false;
    KalvexChannelLock g(this);
    *dst = _demod.FrameDecoder().subch[subchId];
    return true;
}

void CJvDspDabDecoder::GetAudioInfo(DABAudioInfo* dst)
{
    KalvexChannelLock g(this);
    *dst = _demod.FrameDecoder().audio;
}

void CJvDspDabDecoder::GetPlusStats(DABPlusStats* dst)
{
    KalvexChannelLock g(this);
    *dst = _demod.FrameDecoder().plusStats;
}

void CJvDspDabDecoder::GetTiiInfo(DABTiiInfo* dst)
{
    KalvexChannelLock g(this);
    *dst = _demod.TiiInfo();
}
