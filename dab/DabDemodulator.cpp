/*
 * Demodulates the DAB baseband stream through a state machine fed in fixed blocks: Process copies
 * a block into a FIFO and ProcessInput runs states until one needs more samples. Acquisition goes
 * Init, Settle, MeasurePower, NullSearch, CoarseSync, FineSync and PhaseReference; then
 * DataSymbols and Tii follow, and Track sends each later null back to FineSync. Any failure goes
 * through Restart to Init. Null-symbol powers give the noise estimate, whose inverse amplitude
 * scales the deinterleaved carriers; their differential products become soft bits for
 * _frameDecoder, one FIC and one CIF at a time. The frequency interleaver table is built once and
 * shared by all instances.
 */
#include "dab/DabDemodulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dab/DabVec.h"

namespace {
// Entry n is the bin of carrier n in the centred 2048-bin spectrum; it is written once, under
// g_freqOnce.
int32_t g_freqTable[DAB_CARRIERS];
std::once_flag g_freqOnce;

void InitDABFreqInterleaver()
{
    // EN 300 401 clause 14.6.1, mode I: PI(i) = (13 PI(i-1) + 511) mod 2048;
    // the values in 256..1792 other than 1024 are the carriers in order.
    int pi = 0, n = 0;
    // The recurrence has full period 2048, so each accepted value appears once and no carrier is
    // repeated.
    for (int i = 1; i <= 2048 && n < DAB_CARRIERS; ++i) {
        pi = (13 * pi + 511) % 2048;
        if (pi >= 256 && pi <= 1792 && pi != 1024)
            g_freqTable[n++] = pi;
    }
}

// Subtracted from every dB value of the symbol spectrum display.
constexpr float kDbOffset = 66.22f;

// Sum of |X[b]|^2 over bins from .. to - 1 in double precision, in eight
// partial sums so that the additions do not wait on each other.
double PowerSum(const Ipp32fc* X, int from, int to)
{
    double part[8] = {};
    int b = from;
    for (; b + 8 <= to; b += 8)
        for (int k = 0; k < 8; ++k)
            part[k] += static_cast<double>(X[b + k].re) * X[b + k].re + static_cast<double>(X[b + k].im) * X[b + k].im;
    double sum = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    // Covers bins left when the span is not a multiple of eight; both callers' spans (768 and 1536
    // bins) leave none.
    for (; b < to; ++b)
        sum += static_cast<double>(X[b].re) * X[b].re + static_cast<double>(X[b].im) * X[b].im;
    return sum;
}

// One symbol's differential demodulation: the products conj(a) b of the
// previous and the current symbol's carriers as soft bits (real parts
// first, scaled by -1/sqrt 2), |b|^2 added to the carrier sums, and the
// products themselves where constel is not null.
DAB_VECTOR_CLONES
void DiffDemodSymbol(const float* __restrict a, const float* __restrict b, float* __restrict carrierSum,
                     float* __restrict soft, float* __restrict constel)
{
    for (int n = 0; n < DAB_CARRIERS; ++n) {
        const float ar = a[2 * n], ai = a[2 * n + 1], br = b[2 * n], bi = b[2 * n + 1];
        carrierSum[n] += br * br + bi * bi;
        const float re = ar * br + ai * bi;
        const float im = ar * bi - ai * br;
        // Negated, so a positive real or imaginary product gives a soft value favouring 0 under
        // the decoder's sign rule, where positive favours 1.
        soft[n] = -0.7071f * re;
        soft[DAB_CARRIERS + n] = -0.7071f * im;
    }
    // Only callers that pass a constellation row get the raw products, with the same sign as the
    // soft values before scaling.
    if (constel != nullptr)
        for (int n = 0; n < DAB_CARRIERS; ++n) {
            const float ar = a[2 * n], ai = a[2 * n + 1], br = b[2 * n], bi = b[2 * n + 1];
            constel[2 * n] = ar * br + ai * bi;
            constel[2 * n + 1] = ar * bi - ai * br;
        }
}
} // namespace

// Concurrent first callers wait in call_once until the table is complete; later calls only check
// the flag.
const int32_t* DabFreqInterleaver()
{
    std::call_once(g_freqOnce, InitDABFreqInterleaver);
    return g_freqTable;
}

// Building the table here keeps the interleaving in the symbol loop down to the call_once check.
CDABDemodulator::CDABDemodulator()
    : _fifo(kFifoSamples, Ipp32fc{0, 0}), _fft1024(10), _work(4096, Ipp32fc{0, 0}), _prsSpectrum(2048, Ipp32fc{0, 0}),
      _sync(this), _fft2048(11), _symbolSpectrum(2048, -160.0f), _symbolPower(2048, 0.0f), _tiiAverage(2048, 0.0f),
      _tiiSpectrum(2048, -160.0f), _slots(static_cast<size_t>(DAB_SYMBOLS) * DAB_CARRIERS, Ipp32fc{0, 0}),
      _constellation(3 * DAB_CARRIERS, Ipp32fc{0, 0}), _iPlane(6144, 0.0f), _qPlane(6144, 0.0f),
      _carrierPower(DAB_CARRIERS, 0.0f), _carrierSum(DAB_CARRIERS, 0.0f), _softTmp(2 * DAB_CARRIERS, 0.0f),
      _tiiFft(2048, Ipp32fc{0, 0})
{
    DabFreqInterleaver();
    _state = DemodState::Init;
}

// Return protocol of every state: 1 means more samples are needed, 0 means run again at once, and
// a negative value rewinds the read index by that many samples.
int CDABDemodulator::RunState()
{
    switch (_state) {
    case DemodState::Init: return stm_init();
    case DemodState::Settle: return stm_wait();
    case DemodState::MeasurePower: return stm_power();
    case DemodState::NullSearch: return stm_nullsearch();
    case DemodState::CoarseSync: return stm_coarsesync();
    case DemodState::FineSync: return stm_finesync();
    case DemodState::PhaseReference: return stm_prs();
    case DemodState::DataSymbols: return stm_frame();
    case DemodState::Tii: return stm_tii();
    case DemodState::Track: return stm_track();
    }
    _state = DemodState::Init; // not a state: start again
    return 0;
}

// Zeroing _snr makes the next UpdateSnr take its ratio without smoothing.
void CDABDemodulator::Reset()
{
    _wr = _rd = 0;
    _state = DemodState::Init;
    _snr = 0.0f;
    _frameDecoder.ResetEnsemble();
    _tiiDetected = 0;
    std::memset(_tiiTrack, 0, sizeof _tiiTrack);
    _tiiInfo.count = 0;
}

int CDABDemodulator::Process(const Ipp32fc* samples)
{
    // The block is refused before copying when the FIFO's end has no room for kBlock samples.
    if (_wr + kBlock > kFifoSamples) {
        std::printf("CDABDemodulator::Process. ERROR. DataFifo Overrun!\n");
        return -1;
    }
    std::memcpy(&_fifo[static_cast<size_t>(_wr)], samples, sizeof(Ipp32fc) * kBlock);
    return ProcessInput();
}

int CDABDemodulator::ProcessInput()
{
    if (_wr + kBlock > kFifoSamples)
        return -1;
    _wr += kBlock;
    // States run back to back on buffered samples until one reports that it lacks input.
    for (;;) {
        const int r = RunState();
        if (r == 1)
            break;
        // For example, -40 moves _rd back 40 so those samples are read again; a rewind past the
        // FIFO start is only reported.
        if (r < 0) {
            if (_rd + r < 0)
                std::printf("CDABDemodulator::Process. Errore nella funzione dataFifo.Readback(%d)\n", -r);
            else
                _rd += r;
        }
    }
    // When the tail can no longer hold a compact read from _rd or a new block at _wr, the unread
    // samples move to the front; e.g. _rd = 900 and _wr = 1000 leave 100 samples at 0..99.
    if (!(kFifoSamples - _rd >= kCompactSamples && kFifoSamples - _wr >= kBlock)) {
        const int n = _wr - _rd;
        std::memmove(_fifo.data(), _fifo.data() + _rd, sizeof(Ipp32fc) * static_cast<size_t>(n));
        _rd = 0;
        _wr = n;
    }
    return 0;
}

// The pointer stays valid until the next compaction, at the end of ProcessInput; a null result
// leaves _rd unchanged.
const Ipp32fc* CDABDemodulator::Take(int n)
{
    if (Unread() < n)
        return nullptr;
    const Ipp32fc* p = _fifo.data() + _rd;
    _rd += n;
    return p;
}

// Power of one 1024-sample block, taken over bins 128..895 of its centred spectrum.
float CDABDemodulator::BlockPower(const Ipp32fc* x)
{
    Ipp32fc* X = _fft1024.pFTT;
    _fft1024.Fwd(x, X);
    _fft1024.shift(X);
    return static_cast<float>(PowerSum(X, 128, 896) / 769.0);
}

// Power of bins 256..1791 of a centred 2048-bin spectrum, halved.
float CDABDemodulator::SymbolPowerOfSpectrum(const Ipp32fc* X) const
{
    return static_cast<float>(PowerSum(X, 256, 1792) / 1537.0 * 0.5);
}

// _meanPower is an exponential average with weight 0.02, and _prevPower and _bbpPower hold the
// last two powers, newest first; CoarseTimingOffset compares against both.
void CDABDemodulator::UpdatePowers(float p)
{
    _meanPower = 0.98f * _meanPower + 0.02f * p;
    _bbpPower = _prevPower;
    _prevPower = p;
}

// Piecewise gain on |s|, continuous at 0.40625, where both branches give 208; e.g. s = 0.5 gives
// 1024 * 0.5 - 208 = 304, and the result is capped at 816. A non-finite ratio, such as one from a
// zero denominator, gives 0.
int CDABDemodulator::CoarseTimingOffset(float p) const
{
    const float s = (p - _bbpPower) / (_meanPower - _prevPower);
    const float a = std::fabs(s);
    const float g = a < 0.40625f ? a * 512.0f : a * 1024.0f - 208.0f;
    const float sign = s >= 0.0f ? 1.0f : -1.0f;
    if (!std::isfinite(g))
        return 0;
    return static_cast<int>(std::min(816.0f, g) * sign + 0.5f);
}

void CDABDemodulator::SetNoise(float noise)
{
    // A clean null would give an infinite SNR and infinite soft bits.
    const float floor = std::max(_meanPower * 1e-6f, 1e-30f);
    // _noiseAmp's inverse scales the carriers in stm_prs and stm_frame, so soft values are
    // relative to the noise amplitude.
    _noisePower = std::isfinite(noise) ? std::max(noise, floor) : floor;
    UpdateSnr();
    _noiseAmp = std::sqrt(_noisePower);
    _invNoiseAmp = 1.0f / _noiseAmp;
}

void CDABDemodulator::UpdateSnr()
{
    // The power ratio is floored at 2, so r is at least 1; e.g. mean 10 and noise 1 give r = 9,
    // which is averaged half and half with the previous value.
    const float r = std::max(2.0f, _meanPower / _noisePower) - 1.0f;
    _snr = _snr == 0.0f ? r : 0.5f * _snr + 0.5f * r;
}

void CDABDemodulator::FreqDeinterleave(const Ipp32fc* spectrum, Ipp32fc* dst) const
{
    const int32_t* t = DabFreqInterleaver();
    for (int n = 0; n < DAB_CARRIERS; ++n)
        dst[n] = spectrum[t[n]];
}

void CDABDemodulator::FreqDeinterleaveScaled(const Ipp32fc* spectrum, Ipp32fc* dst, float scale) const
{
    const int32_t* t = DabFreqInterleaver();
    for (int n = 0; n < DAB_CARRIERS; ++n)
        dst[n] = Ipp32fc{spectrum[t[n]].re * scale, spectrum[t[n]].im * scale};
}

void CDABDemodulator::UpdateSpectrumDisplay(const Ipp32fc* X)
{
    // Only the power is kept per symbol; the dB values are made when the
    // window reads them.
    for (int b = 0; b < 2048; ++b)
        _symbolPower[b] = X[b].re * X[b].re + X[b].im * X[b].im;
    _symbolSpectrumStale = true;
}

const float* CDABDemodulator::SymbolSpectrum()
{
    if (_symbolSpectrumStale) {
        for (int b = 0; b < 2048; ++b)
            _symbolSpectrum[b] = 10.0f * std::log10(_symbolPower[b] + 1e-20f) - kDbOffset;
        _symbolSpectrumStale = false;
    }
    return _symbolSpectrum.data();
}

int CDABDemodulator::Restart()
{
    // Counts the failed acquisitions; every state that gives up comes through here.
    ++_restarts;
    _state = DemodState::Init;
    return 0;
}

// ---- states ---------------------------------------------------------------

int CDABDemodulator::stm_init()
{
    // Clears the acquisition and display state; Settle then discards 48 blocks of 1024 samples
    // before any power is measured.
    _frameCounter = 0;
    _nullPower[0] = _nullPower[1] = 0.0f;
    _nullSmoothed[0] = _nullSmoothed[1] = 0.0f;
    _fineFreqSmoothed = 0.0f;
    _tiiNoiseRef = 0.0f;
    _sync.ResetAcquisition();
    std::fill(_symbolSpectrum.begin(), _symbolSpectrum.end(), -160.0f);
    _symbolSpectrumStale = false;
    std::fill(_tiiSpectrum.begin(), _tiiSpectrum.end(), -160.0f);
    std::fill(_constellation.begin(), _constellation.end(), Ipp32fc{0, 0});
    std::fill(_iPlane.begin(), _iPlane.end(), 0.0f);
    std::fill(_qPlane.begin(), _qPlane.end(), 0.0f);
    std::fill(_carrierPower.begin(), _carrierPower.end(), 0.0f);
    _tiiDetected = 0;
    _step = 0;
    _limit = 48;
    _N = 1024;
    _state = DemodState::Settle;
    return 0;
}

int CDABDemodulator::stm_wait()
{
    if (!Take(_N))
        return 1;
    if (++_step >= _limit) {
        _prevPower = _bbpPower = 0.0f;
        _meanPower = 0.0f;
        _step = 0;
        _limit = 48;
        _N = 1024;
        _state = DemodState::MeasurePower;
    }
    return 0;
}

int CDABDemodulator::stm_power()
{
    const Ipp32fc* x = Take(_N);
    if (!x)
        return 1;
    // MeasurePower sums 48 block powers, and their mean seeds _meanPower for NullTest.
    const float p = BlockPower(x);
    _meanPower += p;
    if (++_step >= _limit) {
        _meanPower /= 48.0f;
        _prevPower = p / 48.0f;
        _bbpPower = 0.0f;
        _step = 0;
        _limit = 200;
        _N = 1024;
        _nullFound = false;
        _state = DemodState::NullSearch;
    }
    return 0;
}

int CDABDemodulator::stm_nullsearch()
{
    const Ipp32fc* x = Take(_N);
    if (!x)
        return 1;
    const float p = BlockPower(x);
    ++_step;
    // NullSearch gives NullTest up to 200 blocks to accept one; CoarseSync then counts blocks from
    // that null.
    if (NullTest(p)) {
        _nullPower[0] = p;
        _step = 0;
        _limit = 200;
        _N = 1024;
        _nullFound = false;
        _frameCounter = 0;
        _state = DemodState::CoarseSync;
    } else if (_step >= _limit) {
        UpdatePowers(p);
        return Restart();
    }
    UpdatePowers(p);
    return 0;
}

int CDABDemodulator::stm_coarsesync()
{
    const Ipp32fc* x = Take(_N);
    if (!x)
        return 1;
    const float p = BlockPower(x);
    ++_step;
    if (NullTest(p)) {
        _coarseOffset = CoarseTimingOffset(p);
        _nullPower[1] = _prevPower;
        // The second null must fall 190 to 194 blocks after the first; a null at any other
        // spacing, or none within 200 blocks, restarts.
        if (_step >= 190 && _step <= 194) {
            // The null block stays at the start of _work, and FineSync appends 2092 -
            // _coarseOffset samples; with offset 0, _work holds 3116 samples and the 2048-sample
            // reference starts at 1068.
            std::memcpy(_work.data(), x, sizeof(Ipp32fc) * 1024);
            _fill = 1024;
            _minNullPower = std::min(_nullPower[0], _nullPower[1]);
            UpdatePowers(p);
            SetNoise(_minNullPower);
            _N = 2092 - _coarseOffset;
            _state = DemodState::FineSync;
            ++_fineSyncAttempts;
            return 0;
        }
        UpdatePowers(p);
        return Restart();
    }
    UpdatePowers(p);
    if (_step >= _limit)
        return Restart();
    return 0;
}

int CDABDemodulator::stm_finesync()
{
    const Ipp32fc* x = Take(_N);
    if (!x)
        return 1;
    // Keeps the copy within _work's 4096 samples; e.g. the smallest offset, -816, needs 1024 +
    // 2908 = 3932.
    if (_fill + _N > static_cast<int>(_work.size()))
        return Restart();
    std::memcpy(_work.data() + _fill, x, sizeof(Ipp32fc) * static_cast<size_t>(_N));
    _fill = 1068 - _coarseOffset;
    const Ipp32fc* prs = _work.data() + _fill;
    Ipp32fc* X = _fft2048.pFTT;
    _fft2048.Fwd(prs, X);
    _fft2048.shift(X);
    UpdatePowers(SymbolPowerOfSpectrum(X));
    // A failed estimate restarts acquisition.
    if (!_sync.Estimate(prs))
        return Restart();
    const float est = _sync.TimeOffset();
    _timeOffset = static_cast<int>(est + 0.5f);
    _fineFreqRaw = _sync.FreqOffset();
    // The first estimate is taken as is; later ones are averaged with weight 0.1.
    _fineFreqSmoothed = _fineFreqSmoothed == 0.0f ? _fineFreqRaw : 0.1f * _fineFreqRaw + 0.9f * _fineFreqSmoothed;
    _state = DemodState::PhaseReference;
    // A negative offset also rewinds the FIFO, so the data symbols start that many samples
    // earlier; a positive one is read forward in stm_prs.
    return _timeOffset < 0 ? _timeOffset : 0;
}

int CDABDemodulator::stm_prs()
{
    const int m = _timeOffset;
    // For m <= 0 the reference is already in _work, m samples before _fill; for m > 0 its last m
    // samples come from the FIFO, e.g. m = 10 keeps 2038 samples and appends 10.
    if (m <= 0) {
        if (_fill + m < 0)
            return Restart();
        std::memmove(_work.data(), _work.data() + _fill + m, sizeof(Ipp32fc) * 2048);
    } else {
        if (m > 2048)
            return Restart();
        if (Unread() < m)
            return 1; // wait for the extra samples
        const Ipp32fc* x = Take(m);
        std::memmove(_work.data(), _work.data() + _fill + m, sizeof(Ipp32fc) * static_cast<size_t>(2048 - m));
        std::memcpy(_work.data() + (2048 - m), x, sizeof(Ipp32fc) * static_cast<size_t>(m));
    }
    _fill = 0;
    // The phase restarts at zero on the reference, and the increment turns _fineFreqRaw into a
    // per-sample step over the 2048-sample symbol.
    _nco.phase = 0.0f;
    _nco.increment = -CDABNco::kTwoPi * _fineFreqRaw / 2048.0f;
    _nco.Apply(_work.data());
    Ipp32fc* X = _fft2048.pFTT;
    _fft2048.Fwd(_work.data(), X);
    _fft2048.shift(X);
    std::copy(X, X + 2048, _prsSpectrum.begin());
    Ipp32fc* slot = _slots.data();
    // Slot 0 holds the reference scaled by the inverse noise amplitude; data slots get an extra
    // 0.7071.
    FreqDeinterleaveScaled(X, slot, _invNoiseAmp);
    UpdateSpectrumDisplay(X);
    // _symbol counts the symbols stored, the reference being 0.
    _symbol = 1;
    _demodulated = 0;
    _cifsDecoded = 0;
    _limit = 76;
    _N = DAB_SYMBOL_SAMPLES;
    _state = DemodState::DataSymbols;
    return 0;
}

int CDABDemodulator::stm_frame()
{
    const Ipp32fc* x = Take(_N);
    if (!x)
        return 1;
    // Guard interval skipped with continuous phase.
    _nco.phase = std::fmod(_nco.phase + DAB_GUARD_SAMPLES * _nco.increment, CDABNco::kTwoPi);
    // Mixed into the transform's spare buffer and transformed out of place
    // (no copy inside the transform); the mixing's alternating sign puts
    // zero frequency in the middle without a shift afterwards.
    Ipp32fc* X = _fft2048.pFTT;
    _nco.ApplyHalfShift(x + DAB_GUARD_SAMPLES, _fft2048.pFFTAux);
    _fft2048.Fwd(_fft2048.pFFTAux, X);
    Ipp32fc* slot = _slots.data() + static_cast<size_t>(_symbol) * DAB_CARRIERS;
    FreqDeinterleaveScaled(X, slot, 0.7071f * _invNoiseAmp);
    UpdatePowers(SymbolPowerOfSpectrum(X));
    UpdateSpectrumDisplay(X);
    ++_symbol;
    if (_symbol == 1 + DAB_FIC_SYMBOLS + 1) {
        // The FIC symbols (data symbols 1 to 3) are demodulated and decoded as
        // soon as the symbol after them is in.
        for (int n = 0; n < DAB_CARRIERS; ++n) {
            // _carrierSum starts from the reference's power, DiffDemodSymbol adds each later
            // symbol's power, and the sum is divided by 76 at the frame's end.
            const Ipp32fc z = _slots[static_cast<size_t>(n)];
            _carrierSum[n] = z.re * z.re + z.im * z.im;
        }
        DifferentialDemod(1, DAB_FIC_SYMBOLS + 1);
        // Symbol i's soft bits replaced slot i - 1, so the FIC's soft bits begin at the start of
        // _slots.
        _frameDecoder.DecodeFic(reinterpret_cast<const float*>(_slots.data()));
        _demodulated = DAB_FIC_SYMBOLS + 1;
    }
    if (_demodulated > DAB_FIC_SYMBOLS) {
        // MSC symbols are demodulated as they come, and each CIF (18 symbols,
        // EN 300 401 clause 14.4) is decoded as soon as its last symbol is
        // in: the frame's decoding is spread over the frame instead of
        // falling on the packet that completes it.
        DifferentialDemod(_demodulated, _symbol);
        _demodulated = _symbol;
        // CIF c is complete once _demodulated exceeds DAB_FIC_SYMBOLS + kSymbolsPerCif * (c + 1);
        // with 3 FIC symbols and 18 per CIF, CIF 0 is decoded once _demodulated > 21, its bits
        // being in slots 3..20.
        while (_cifsDecoded < DAB_CIFS_PER_FRAME &&
               _demodulated > DAB_FIC_SYMBOLS + kSymbolsPerCif * (_cifsDecoded + 1))
            _frameDecoder.DecodeMscCif(reinterpret_cast<const float*>(_slots.data()), _cifsDecoded++);
    }
    if (_symbol < DAB_SYMBOLS)
        return 0;
    ++_framesDecoded;
    // Dividing by each carrier's mean power makes the constellation planes independent of the
    // carrier's gain.
    for (int n = 0; n < DAB_CARRIERS; ++n) {
        const float avg = _carrierSum[n] / 76.0f;
        _carrierPower[n] = 10.0f * std::log10(avg + 1e-20f);
        const float inv = avg > 0.0f ? 1.0f / avg : 0.0f;
        for (int k = 0; k < 3; ++k) {
            const Ipp32fc c = _constellation[static_cast<size_t>(k) * DAB_CARRIERS + n];
            _iPlane[static_cast<size_t>(k) * DAB_CARRIERS + n] = c.re * inv;
            _qPlane[static_cast<size_t>(k) * DAB_CARRIERS + n] = c.im * inv;
        }
    }
    // The TII state reads the last 208 samples again whenever that many lie before _rd.
    if (_rd >= 208)
        _rd -= 208;
    _step = 0;
    _limit = 1;
    _N = 2864;
    _state = DemodState::Tii;
    return 0;
}

void CDABDemodulator::DifferentialDemod(int from, int to)
{
    // Differential demodulation (EN 300 401 clause 14.5) of symbols from ..
    // to - 1 into soft bits in slot i - 1: real parts are the first 1536 bits
    // of a symbol, imaginary parts the rest. Slot i is still the received
    // symbol when its product is formed.
    for (int i = from; i < to; ++i) {
        Ipp32fc* prev = _slots.data() + static_cast<size_t>(i - 1) * DAB_CARRIERS;
        const Ipp32fc* cur = _slots.data() + static_cast<size_t>(i) * DAB_CARRIERS;
        // Only the products of symbols 1..3 are kept, one row each, for the constellation display.
        Ipp32fc* constel = i <= 3 ? _constellation.data() + static_cast<size_t>(i - 1) * DAB_CARRIERS : nullptr;
        DiffDemodSymbol(reinterpret_cast<const float*>(prev), reinterpret_cast<const float*>(cur), _carrierSum.data(),
                        _softTmp.data(), reinterpret_cast<float*>(constel));
        // Writing through _softTmp leaves slot i - 1 whole until its product is done, so the loop
        // must run in increasing i.
        std::memcpy(prev, _softTmp.data(), sizeof(float) * 2 * DAB_CARRIERS);
    }
}

int CDABDemodulator::stm_track()
{
    const Ipp32fc* x = Take(_N);
    if (!x)
        return 1;
    const float p = BlockPower(x);
    ++_step;
    // Track looks for the next null within _limit blocks, and each null found goes straight to
    // FineSync.
    if (NullTest(p)) {
        _coarseOffset = CoarseTimingOffset(p);
        const int q = _frameCounter & 1;
        _nullPower[q] = _prevPower;
        // Null powers of even and odd frames are kept apart, and both smoothed values are updated
        // every second frame.
        if (q == 0) {
            for (int k = 0; k < 2; ++k)
                _nullSmoothed[k] = _frameCounter == 0
                                       ? _nullPower[k]
                                       : static_cast<float>(0.1 * _nullPower[k] + 0.9 * _nullSmoothed[k]);
        }
        _minNullPower = std::min(_nullPower[0], _nullPower[1]);
        UpdatePowers(p);
        // The noise moves a quarter of the way towards the lower null power; e.g. noise 4 and
        // minimum 8 give 5.
        SetNoise(0.75f * _noisePower + 0.25f * _minNullPower);
        ++_frameCounter;
        std::memcpy(_work.data(), x, sizeof(Ipp32fc) * 1024);
        _fill = 1024;
        _N = 2092 - _coarseOffset;
        _state = DemodState::FineSync;
        ++_fineSyncAttempts;
        return 0;
    }
    UpdatePowers(p);
    if (_step >= _limit)
        return Restart();
    return 0;
}
