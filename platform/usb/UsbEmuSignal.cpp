#include "platform/usb/UsbEmuSignal.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kFullScale = 1073741824.0;   // 2^30
constexpr double kPassband = 0.45;             // of the output rate, each side
constexpr size_t kGaussTableSize = 1 << 16;

// Samples per block of the oscillator tables: a sample of a block is the
// block's start phasor times a table entry, independent of the samples
// before it (no chain of multiplications along the packet), and the start
// phasor turns once per block.
constexpr uint32_t kBlock = 128;

// The sample word of v (full scale 1.0 = 2^30), rounded to nearest with ties
// to even, as nearbyint does in the default rounding mode, and held to the
// int32 range, without a library call or a conversion instruction: adding
// 1.5 * 2^52 to a value within +-2^31 leaves no fraction bits, and the low
// 32 bits of the sum's pattern are the integer in two's complement.
inline int32_t toWord(double v)
{
    const double s = std::max(std::min(v * kFullScale, 2147483647.0), -2147483648.0);
    const double shifted = s + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// The same for a value known to lie within the int32 range after scaling:
// no clamping, so the loop over a block has no branch.
inline int32_t toWordInRange(double v)
{
    const double shifted = v * kFullScale + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// A well-mixed 64-bit value for each input value (the finaliser of the
// SplitMix64 generator).
inline uint64_t noiseHash(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double wrapFrequency(double f, double clk)
{
    double w = std::fmod(f, clk);
    if (w >= clk / 2)
        w -= clk;
    else if (w < -clk / 2)
        w += clk;
    return w;
}

}  // namespace

int EmuRateIndexOf(uint32_t ctlReg)
{
    switch (ctlReg & 0xFu) {
    case 7: return 0;
    case 3: return 1;
    case 1: return 2;
    case 0: return 3;
    default: return -1;
    }
}

uint32_t EmuSamplesPerPacket(uint32_t ctlReg)
{
    const int ri = EmuRateIndexOf(ctlReg);
    return ri < 0 ? 0 : 2048u << ri;
}

uint32_t EmuPacketBytes(uint32_t ctlReg)
{
    return static_cast<uint32_t>(std::popcount(EmuStreamedMask(ctlReg))) * EmuSamplesPerPacket(ctlReg) * 8u;
}

CEmuSignal::CEmuSignal()
{
    // Unit normal table from a fixed-seed Box-Muller pass: the noise is the
    // same on every run, which keeps the tests repeatable.
    _gauss.resize(kGaussTableSize + 2 * kBlock);
    uint64_t s = 0x2545F4914F6CDD1Dull;
    auto uni = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
    };
    for (size_t i = 0; i < kGaussTableSize; i += 2) {
        const double r = std::sqrt(-2.0 * std::log(uni()));
        const double a = 2.0 * std::numbers::pi * uni();
        _gauss[i] = static_cast<float>(r * std::cos(a));
        _gauss[i + 1] = static_cast<float>(r * std::sin(a));
    }
    for (size_t i = 0; i < 2 * kBlock; ++i)
        _gauss[kGaussTableSize + i] = _gauss[i];
    for (float g : _gauss)
        _gaussMax = std::max(_gaussMax, static_cast<double>(std::fabs(g)));
    Restart();
}

void CEmuSignal::SetScene(const std::vector<EmuCarrier>& carriers, double noiseAmplitude)
{
    _carriers = carriers;
    _noise = noiseAmplitude;
    Restart();
}

void CEmuSignal::Restart()
{
    _counter = 0;
    _phase.assign(4 * _carriers.size() * 2, 0.0);
    if (_iqFile)
        std::rewind(_iqFile.get());
}

void CEmuSignal::SetIqFile(const std::string& path)
{
    if (path != _iqPath || !_iqFile) {
        _iqPath = path;
        std::string error;
        _iqFile.reset(FopenRegularFile(path.c_str(), "rb", &error));
        if (!_iqFile)
            std::fprintf(stderr, "Emulated board: cannot open I/Q file %s, VHF channels stay silent\n", error.c_str());
    }
    if (_iqFile)
        std::rewind(_iqFile.get());
}

void CEmuSignal::ReadIqPacket(uint32_t samples)
{
    _iqBuf.assign(2 * static_cast<size_t>(samples), 0);
    if (!_iqFile)
        return;
    if (_iqReadHook)
        _iqReadHook();
    size_t got = 0;
    bool rewound = false;
    while (got < samples) {
        const size_t n = std::fread(_iqBuf.data() + 2 * got, 8, samples - got, _iqFile.get());
        got += n;
        if (got < samples) {
            // End of the file: loop, unless it holds no whole sample at all.
            if (n == 0 && rewound) {
                std::fprintf(stderr, "Emulated board: I/Q file %s holds no sample\n", _iqPath.c_str());
                _iqFile.reset();
                return;
            }
            std::rewind(_iqFile.get());
            rewound = n == 0;
        }
    }
}

double CEmuSignal::MixedFrequency(double fHz, int32_t ncoWord, double adcClockHz)
{
    if (adcClockHz <= 0)
        return 0;
    const double shift = static_cast<double>(ncoWord) / 4294967296.0 * adcClockHz;
    return wrapFrequency(fHz + shift, adcClockHz);
}

int32_t CEmuSignal::NcoWordOf(const EmuStreamParams& params, int ddc) const
{
    // With the sync bits the second DDC of a band runs on the first one's NCO.
    if (ddc == 1 && (params.ctlReg & 0x100u))
        return params.ncoWord[0];
    if (ddc == 3 && (params.ctlReg & 0x200u))
        return params.ncoWord[2];
    return params.ncoWord[ddc];
}

void CEmuSignal::Advance(const EmuStreamParams& params, uint32_t samples)
{
    const int ri = EmuRateIndexOf(params.ctlReg);
    if (ri >= 0 && params.adcClockHz > 0) {
        const double rate = 250000.0 * (1 << ri);
        for (int d = 0; d < 4; ++d) {
            const int32_t nco = NcoWordOf(params, d);
            for (size_t c = 0; c < _carriers.size(); ++c) {
                for (int sgn = 0; sgn < 2; ++sgn) {
                    const double f = (sgn == 0 ? 1.0 : -1.0) * _carriers[c].freqHz;
                    const double fo = MixedFrequency(f, nco, params.adcClockHz);
                    double& ph = _phase[(d * _carriers.size() + c) * 2 + sgn];
                    ph = std::fmod(ph + fo * samples / rate, 1.0);
                }
            }
        }
    }
    _counter += samples;
}

void CEmuSignal::Skip(const EmuStreamParams& params)
{
    if (params.mode == EmuDataMode::IqFile && (EmuStreamedMask(params.ctlReg) & 0xCu))
        ReadIqPacket(EmuSamplesPerPacket(params.ctlReg));
    Advance(params, EmuSamplesPerPacket(params.ctlReg));
}

void CEmuSignal::SetUpOscillators(const EmuStreamParams& params, int d, double rate)
{
    // The carriers of this input inside the passband: amplitude, phase at
    // the packet's start in cycles, frequency in cycles per sample.
    std::vector<Oscillator>& osc = _osc[d];
    osc.clear();
    const bool inputOn = (params.frontEnd[0] >> d) & 1;
    const int32_t nco = NcoWordOf(params, d);
    if (inputOn && params.adcClockHz > 0) {
        for (size_t c = 0; c < _carriers.size(); ++c) {
            if (_carriers[c].input != d)
                continue;
            for (int sgn = 0; sgn < 2; ++sgn) {
                const double f = (sgn == 0 ? 1.0 : -1.0) * _carriers[c].freqHz;
                const double fo = MixedFrequency(f, nco, params.adcClockHz);
                if (std::fabs(fo) > kPassband * rate)
                    continue;
                osc.push_back({_carriers[c].amplitude, _phase[(d * _carriers.size() + c) * 2 + sgn], fo / rate});
            }
        }
    }
    // Each oscillator's table: its rotation over the samples of a block,
    // cosines then sines, and its rotation over a whole block; made again
    // only when a frequency changed.
    std::vector<double>& table = _table[d];
    std::vector<double>& tableFreq = _tableFreq[d];
    const size_t n = osc.size();
    bool same = tableFreq.size() == n;
    for (size_t j = 0; same && j < n; ++j)
        same = tableFreq[j] == osc[j].cyclesPerSample;
    if (same)
        return;
    tableFreq.resize(n);
    table.resize((2 * kBlock + 2) * n);
    for (size_t j = 0; j < n; ++j) {
        tableFreq[j] = osc[j].cyclesPerSample;
        double* t = &table[(2 * kBlock + 2) * j];
        for (uint32_t i = 0; i <= kBlock; ++i) {
            const double a = 2.0 * std::numbers::pi * std::fmod(osc[j].cyclesPerSample * i, 1.0);
            if (i < kBlock) {
                t[i] = std::cos(a);
                t[kBlock + i] = std::sin(a);
            } else {
                t[2 * kBlock] = std::cos(a);
                t[2 * kBlock + 1] = std::sin(a);
            }
        }
    }
}

void CEmuSignal::MakeScene(const int* ddc, int32_t* const* out, int count, uint32_t spp, size_t stride)
{
    // One pass over the packet, a block at a time, every down-converter of
    // the block before the next block: the block's rows of the packet are
    // written while they are in the cache.
    const double sigma = _noise / std::sqrt(2.0);
    // Each oscillator's phasor at the start of the block: from the exact
    // phase at the packet's start, then turned by a block's rotation from
    // block to block (the packet's few turns add no error worth a
    // renormalisation; the next packet starts from the exact phase again).
    for (int n = 0; n < count; ++n) {
        const int d = ddc[n];
        _phasor[d].resize(2 * _osc[d].size());
        for (size_t j = 0; j < _osc[d].size(); ++j) {
            _phasor[d][2 * j] = _osc[d][j].amplitude * std::cos(2.0 * std::numbers::pi * _osc[d][j].phase);
            _phasor[d][2 * j + 1] = _osc[d][j].amplitude * std::sin(2.0 * std::numbers::pi * _osc[d][j].phase);
        }
    }
    // Whether a sample can leave the int32 range at all: the carriers'
    // amplitudes and the largest noise value, summed (far from it in any
    // usual scene, which then needs no clamping).
    double peak = sigma * _gaussMax;
    for (int n = 0; n < count; ++n) {
        double sum = peak;
        for (const Oscillator& o : _osc[ddc[n]])
            sum += std::fabs(o.amplitude);
        peak = std::max(peak, sum);
    }
    const bool mayClip = peak * kFullScale >= 2147483000.0;
    double acc[2 * kBlock];   // I and Q of each sample
    for (uint32_t b = 0; b < spp; b += kBlock) {
        const uint32_t len = std::min(kBlock, spp - b);
        for (int n = 0; n < count; ++n) {
            const int d = ddc[n];
            // Noise: a stretch of the unit normal table, I and Q in turn,
            // from a place given by a hash of the down-converter and the
            // block's first sample number in the stream (the table holds a
            // block's worth more at its end, so the stretch never wraps).
            const uint64_t h = noiseHash((static_cast<uint64_t>(d) << 56) + _counter + b);
            const float* g = &_gauss[h & (kGaussTableSize - 1)];
            for (uint32_t i = 0; i < 2 * len; ++i)
                acc[i] = sigma * g[i];
            for (size_t j = 0; j < _osc[d].size(); ++j) {
                double& pr = _phasor[d][2 * j];
                double& pi = _phasor[d][2 * j + 1];
                const double* tr = &_table[d][(2 * kBlock + 2) * j];
                const double* ti = tr + kBlock;
                for (uint32_t i = 0; i < len; ++i) {
                    acc[2 * i] += pr * tr[i] - pi * ti[i];
                    acc[2 * i + 1] += pr * ti[i] + pi * tr[i];
                }
                const double wr = tr[2 * kBlock], wi = tr[2 * kBlock + 1];
                const double r = pr * wr - pi * wi;
                pi = pr * wi + pi * wr;
                pr = r;
            }
            int32_t* ob = out[n] + static_cast<size_t>(b) * stride;
            if (mayClip) {
                for (uint32_t i = 0; i < len; ++i) {
                    ob[i * stride] = toWord(acc[2 * i]);
                    ob[i * stride + 1] = toWord(acc[2 * i + 1]);
                }
            } else {
                for (uint32_t i = 0; i < len; ++i) {
                    ob[i * stride] = toWordInRange(acc[2 * i]);
                    ob[i * stride + 1] = toWordInRange(acc[2 * i + 1]);
                }
            }
        }
    }
}

void CEmuSignal::Generate(const EmuStreamParams& params, int32_t* out)
{
    const uint32_t spp = EmuSamplesPerPacket(params.ctlReg);
    const unsigned mask = EmuStreamedMask(params.ctlReg);
    if (spp == 0 || mask == 0)
        return;
    const size_t stride = 2 * static_cast<size_t>(std::popcount(mask));
    const double rate = 250000.0 * (1 << EmuRateIndexOf(params.ctlReg));

    if (params.mode == EmuDataMode::IqFile && (mask & 0xCu))
        ReadIqPacket(spp);
    // Tagged words and file samples, down-converter by down-converter; the
    // scene's down-converters are set up here and made below.
    int sceneDdc[4];
    int32_t* sceneOut[4];
    int scenes = 0;
    size_t k = 0;
    for (int d = 0; d < 4; ++d) {
        if (!(mask & (1u << d)))
            continue;
        int32_t* o = out + 2 * k;
        ++k;
        if (params.mode == EmuDataMode::IqFile && d >= 2) {
            for (uint32_t i = 0; i < spp; ++i) {
                o[i * stride] = _iqBuf[2 * i];
                o[i * stride + 1] = _iqBuf[2 * i + 1];
            }
            continue;
        }
        if (params.mode == EmuDataMode::Tagged) {
            for (uint32_t i = 0; i < spp; ++i) {
                o[i * stride] = EmuTaggedWord(d, 0, _counter + i);
                o[i * stride + 1] = EmuTaggedWord(d, 1, _counter + i);
            }
            continue;
        }
        SetUpOscillators(params, d, rate);
        sceneDdc[scenes] = d;
        sceneOut[scenes] = o;
        ++scenes;
    }
    if (scenes > 0)
        MakeScene(sceneDdc, sceneOut, scenes, spp, stride);
    Advance(params, spp);
}
