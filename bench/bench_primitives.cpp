// Throughput of the signal-processing primitive layer against plain FFTW
// and plain loops. Rates are input samples per second on one core
// ("items_per_second").
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "platform/ipp/ipps.h"

namespace {

// Seeds the generator with a fixed value, so every call with the same n returns the same samples;
// the complex-multiply benchmarks rely on this to build their second operand as the first one
// reversed.
std::vector<Ipp32fc> RandomCplx(int n)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> d;
    std::vector<Ipp32fc> v(n);
    for (auto& c : v)
        c = Ipp32fc{d(rng), d(rng)};
    return v;
}

// Owns one buffer from ippsMalloc_8u and returns it with ippsFree on destruction; copying is
// deleted so that two objects can never free the same pointer.
template <class T>
struct AlignedBuf {
    T* p;
    // The byte count n * sizeof(T) is narrowed to int, so n must stay small enough that the
    // product fits.
    explicit AlignedBuf(int n) : p(reinterpret_cast<T*>(ippsMalloc_8u(static_cast<int>(n * sizeof(T))))) {}
    ~AlignedBuf() { ippsFree(p); }
    AlignedBuf(const AlignedBuf&) = delete;
    AlignedBuf& operator=(const AlignedBuf&) = delete;
};

// ---- FFT -------------------------------------------------------------------------

void BM_FFT_C_Ours(benchmark::State& state)
{
    // state.range(0) is the FFT order, so the registered range 8..16 in steps of 2 gives lengths
    // 256, 1024, 4096, 16384 and 65536.
    const int order = static_cast<int>(state.range(0));
    const int n = 1 << order;
    IppsFFTSpec_C_32fc* spec = nullptr;
    // IPP_FFT_DIV_INV_BY_N scales only the inverse transform, so the forward transform timed here
    // is unscaled, like the FFTW forward plan it is compared with.
    ippsFFTInitAlloc_C_32fc(&spec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    int bufSize = 0;
    // The work buffer size depends on the spec, so it is queried after the spec exists and
    // allocated once, outside the timed loop.
    ippsFFTGetBufSize_C_32fc(spec, &bufSize);
    AlignedBuf<Ipp8u> buf(bufSize);
    AlignedBuf<Ipp32fc> x(n), y(n);
    const auto r = RandomCplx(n);
    std::copy(r.begin(), r.end(), x.p);
    for (auto _ : state) {
        // Input and output are separate buffers, so every iteration transforms the same input.
        ippsFFTFwd_CToC_32fc(x.p, y.p, spec, buf.p);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * n);
    ippsFFTFree_C_32fc(spec);
}

void BM_FFT_C_PlainFftwEstimate(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    fftwf_complex* x = fftwf_alloc_complex(n);
    fftwf_complex* y = fftwf_alloc_complex(n);
    // FFTW_ESTIMATE builds the plan without timing trial transforms, so planning cost stays small
    // and the arrays are filled only after the plan exists.
    fftwf_plan plan = fftwf_plan_dft_1d(n, x, y, FFTW_FORWARD, FFTW_ESTIMATE);
    const auto r = RandomCplx(n);
    for (int i = 0; i < n; ++i) {
        x[i][0] = r[i].re;
        x[i][1] = r[i].im;
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(plan);
    fftwf_free(x);
    fftwf_free(y);
}

void BM_FFT_R_PackOurs(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const int n = 1 << order;
    IppsFFTSpec_R_32f* spec = nullptr;
    ippsFFTInitAlloc_R_32f(&spec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    int bufSize = 0;
    ippsFFTGetBufSize_R_32f(spec, &bufSize);
    AlignedBuf<Ipp8u> buf(bufSize);
    AlignedBuf<float> x(n), y(n);
    for (int i = 0; i < n; ++i)
        x.p[i] = std::sin(0.1f * i);
    for (auto _ : state) {
        // The packed real-input result fits in n floats, whereas the FFTW r2c variant below writes
        // n/2+1 complex values; both count n input samples per call.
        ippsFFTFwd_RToPack_32f(x.p, y.p, spec, buf.p);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * n);
    ippsFFTFree_R_32f(spec);
}

void BM_FFT_R_PlainFftwR2c(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    float* x = fftwf_alloc_real(n);
    fftwf_complex* y = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, x, y, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.1f * i);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(plan);
    fftwf_free(x);
    fftwf_free(y);
}

// ---- rotator / NCO: tone generation and complex multiply ----------------------------

constexpr int kBlock = 2048;

void BM_Nco_Ours(benchmark::State& state)
{
    AlignedBuf<Ipp32fc> tone(kBlock), x(kBlock), y(kBlock);
    const auto r = RandomCplx(kBlock);
    std::copy(r.begin(), r.end(), x.p);
    float phase = 0.0f;
    for (auto _ : state) {
        // The tone has magnitude 1 and a relative frequency of 0.984 cycles per sample, and the
        // call updates phase, so each block continues where the previous one ended.
        ippsTone_Direct_32fc(tone.p, kBlock, 1.0f, 0.984f, &phase, ippAlgHintNone);
        ippsMul_32fc(x.p, tone.p, y.p, kBlock);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Nco_PlainSinCosLoop(benchmark::State& state)
{
    std::vector<std::complex<float>> x(kBlock), y(kBlock);
    const auto r = RandomCplx(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[i] = {r[i].re, r[i].im};
    double phase = 0.0;
    // Same frequency as the tone above, in radians per sample: 2π·0.984.
    const double w = 2.0 * M_PI * 0.984;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const double p = phase + w * i;
            y[i] = x[i] * std::complex<float>(static_cast<float>(std::cos(p)), static_cast<float>(std::sin(p)));
        }
        // Wraps the accumulated phase into [0, 2π) once per block so that the double keeps its
        // precision over long runs.
        phase = std::fmod(phase + w * kBlock, 2.0 * M_PI);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Nco_PlainRecursiveRotator(benchmark::State& state)
{
    std::vector<std::complex<float>> x(kBlock), y(kBlock);
    const auto r = RandomCplx(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[i] = {r[i].re, r[i].im};
    // The per-sample rotation step for the same 0.984 cycles per sample; multiplying by it once
    // per sample replaces a sin and cos call.
    const std::complex<float> step = std::polar(1.0f, static_cast<float>(2.0 * M_PI * 0.984));
    std::complex<float> rot = 1.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            y[i] = x[i] * rot;
            rot *= step;
        }
        // Repeated float multiplies let the magnitude of rot drift from 1, so it is renormalised
        // once per 2048-sample block.
        rot /= std::abs(rot);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_CplxMul_Ours(benchmark::State& state)
{
    AlignedBuf<Ipp32fc> a(kBlock), b(kBlock), y(kBlock);
    const auto r = RandomCplx(kBlock);
    std::copy(r.begin(), r.end(), a.p);
    // b is a reversed copy of a, which gives two different operands from a single call to
    // RandomCplx.
    std::copy(r.rbegin(), r.rend(), b.p);
    for (auto _ : state) {
        ippsMul_32fc(a.p, b.p, y.p, kBlock);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_CplxMul_PlainStdComplex(benchmark::State& state)
{
    std::vector<std::complex<float>> a(kBlock), b(kBlock), y(kBlock);
    const auto r = RandomCplx(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        a[i] = {r[i].re, r[i].im};
        b[i] = {r[kBlock - 1 - i].re, r[kBlock - 1 - i].im};
    }
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            y[i] = a[i] * b[i];
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// ---- int32 -> float input conversion (2048 complex = 4096 words) ----------------------

void BM_Convert32s_Ours(benchmark::State& state)
{
    // 2048 complex samples are 4096 interleaved words, and items_per_second counts words here, not
    // complex samples.
    const int n = 2 * kBlock;
    AlignedBuf<Ipp32s> in(n);
    AlignedBuf<float> out(n);
    for (int i = 0; i < n; ++i)
        in.p[i] = (i * 2654435761u) >> 1;
    for (auto _ : state) {
        ippsConvert_32s32f(in.p, out.p, n);
        // With a subtrahend of 0 this divides every float by the same divisor as the plain loop
        // below, so both produce the same output.
        ippsNormalize_32f(out.p, out.p, n, 0.0f, 1073741824.0f * 1.25f);
        benchmark::DoNotOptimize(out.p);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Convert32s_PlainLoop(benchmark::State& state)
{
    const int n = 2 * kBlock;
    std::vector<Ipp32s> in(n);
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i)
        in[i] = (i * 2654435761u) >> 1;
    const float div = 1073741824.0f * 1.25f;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float>(in[i]) / div;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- FIR ------------------------------------------------------------------------------

void FirBench(benchmark::State& state, bool complexTaps)
{
    const int taps = static_cast<int>(state.range(0));
    auto h = RandomCplx(taps);
    // Clearing the imaginary parts makes the taps real while the data stays complex; the same IPP
    // complex FIR runs on both tap sets.
    if (!complexTaps)
        for (auto& t : h)
            t.im = 0.0f;
    IppsFIRState_32fc* s = nullptr;
    // The state keeps the filter's delay line, so each timed call continues filtering from the
    // previous block.
    ippsFIRInitAlloc_32fc(&s, h.data(), taps, nullptr);
    AlignedBuf<Ipp32fc> x(kBlock), y(kBlock);
    const auto r = RandomCplx(kBlock);
    std::copy(r.begin(), r.end(), x.p);
    for (auto _ : state) {
        ippsFIR_32fc(x.p, y.p, kBlock, s);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    ippsFIRFree_32fc(s);
}

void BM_Fir_CplxTaps(benchmark::State& state) { FirBench(state, true); }
void BM_Fir_RealTapsCplxData(benchmark::State& state) { FirBench(state, false); }

void BM_Fir_PlainLoopCplxTaps(benchmark::State& state)
{
    const int taps = static_cast<int>(state.range(0));
    const auto hr = RandomCplx(taps);
    // buf holds taps history samples followed by one block; on the first iteration the history is
    // all zeros.
    std::vector<std::complex<float>> h(taps), buf(taps + kBlock), y(kBlock);
    for (int i = 0; i < taps; ++i)
        h[i] = {hr[i].re, hr[i].im};
    const auto r = RandomCplx(kBlock);
    for (auto _ : state) {
        // Moves the last taps samples of the previous block to the front, so outputs near the
        // start of the new block still see their older inputs.
        std::copy(buf.end() - taps, buf.end(), buf.begin());
        for (int i = 0; i < kBlock; ++i)
            buf[taps + i] = {r[i].re, r[i].im};
        for (int n = 0; n < kBlock; ++n) {
            std::complex<float> acc = 0;
            for (int k = 0; k < taps; ++k)
                acc += h[k] * buf[taps + n - k];
            y[n] = acc;
        }
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Decimate-by-two stage with the longest half-band filter (79 taps).
void BM_FirMR_HalfBandDecimate2(benchmark::State& state)
{
    const int taps = static_cast<int>(state.range(0));
    std::vector<Ipp32fc> h(taps);
    for (int i = 0; i < taps; ++i)
        h[i] = Ipp32fc{0.01f * (i % 7), 0.0f};
    IppsFIRState_32fc* s = nullptr;
    // Up-factor 1 and down-factor 2 with both phases 0, so each iteration consumes two inputs and
    // yields one output.
    ippsFIRMRInitAlloc_32fc(&s, h.data(), taps, 1, 0, 2, 0, nullptr);
    AlignedBuf<Ipp32fc> x(kBlock), y(kBlock / 2);
    const auto r = RandomCplx(kBlock);
    std::copy(r.begin(), r.end(), x.p);
    for (auto _ : state) {
        // 1024 iterations consume the 2048 input samples and fill the 1024-sample output, so items
        // count the 2048 inputs.
        ippsFIR_32fc(x.p, y.p, kBlock / 2, s);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    ippsFIRFree_32fc(s);
}

// 2.000 -> 2.048 MS/s resampler: 3000 taps, up 128, down 125, 4000 in per call.
void BM_FirMR_Resample128over125(benchmark::State& state)
{
    const int taps = 3000;
    std::vector<Ipp32fc> h(taps);
    for (int i = 0; i < taps; ++i)
        h[i] = Ipp32fc{std::sin(0.001f * i) * 0.01f, 0.0f};
    IppsFIRState_32fc* s = nullptr;
    // Each iteration consumes 125 inputs and produces 128 outputs.
    ippsFIRMRInitAlloc_32fc(&s, h.data(), taps, 128, 0, 125, 0, nullptr);
    AlignedBuf<Ipp32fc> x(4000), y(4096);
    const auto r = RandomCplx(4000);
    std::copy(r.begin(), r.end(), x.p);
    for (auto _ : state) {
        // 32 iterations use exactly 32·125 = 4000 inputs and write 32·128 = 4096 outputs, which
        // matches both buffer sizes.
        ippsFIR_32fc(x.p, y.p, 32, s);
        benchmark::DoNotOptimize(y.p);
    }
    state.SetItemsProcessed(state.iterations() * 4000);
    ippsFIRFree_32fc(s);
}

void BM_Iir_Biquad_Real(benchmark::State& state)
{
    // Order 2 takes six coefficients: three numerator values, then three denominator values with
    // the leading one set to 1.
    const float taps[6] = {0.2f, 0.4f, 0.2f, 1.0f, -0.5f, 0.3f};
    IppsIIRState_32f* s = nullptr;
    ippsIIRInitAlloc_32f(&s, taps, 2, nullptr);
    // The input is the constant 0.5; the state keeps the filter's history, so the output continues
    // from block to block.
    std::vector<float> x(kBlock, 0.5f), y(kBlock);
    for (auto _ : state) {
        ippsIIR_32f(x.data(), y.data(), kBlock, s);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    ippsIIRFree_32f(s);
}

} // namespace

// DenseRange(8, 16, 2) runs orders 8, 10, 12, 14 and 16 for each FFT variant.
BENCHMARK(BM_FFT_C_Ours)->DenseRange(8, 16, 2);
BENCHMARK(BM_FFT_C_PlainFftwEstimate)->DenseRange(8, 16, 2);
BENCHMARK(BM_FFT_R_PackOurs)->DenseRange(8, 16, 2);
BENCHMARK(BM_FFT_R_PlainFftwR2c)->DenseRange(8, 16, 2);
BENCHMARK(BM_Nco_Ours);
BENCHMARK(BM_Nco_PlainSinCosLoop);
BENCHMARK(BM_Nco_PlainRecursiveRotator);
BENCHMARK(BM_CplxMul_Ours);
BENCHMARK(BM_CplxMul_PlainStdComplex);
BENCHMARK(BM_Convert32s_Ours);
BENCHMARK(BM_Convert32s_PlainLoop);
BENCHMARK(BM_Fir_CplxTaps)->Arg(64)->Arg(128)->Arg(256)->Arg(512);
BENCHMARK(BM_Fir_RealTapsCplxData)->Arg(64)->Arg(128)->Arg(256)->Arg(512);
// The plain loop costs taps multiplies per output, so it runs only at the smallest and largest tap
// counts.
BENCHMARK(BM_Fir_PlainLoopCplxTaps)->Arg(64)->Arg(512);
// The tap counts passed here give the half-band lengths, up to the longest, 79.
BENCHMARK(BM_FirMR_HalfBandDecimate2)->Arg(7)->Arg(23)->Arg(79);
BENCHMARK(BM_FirMR_Resample128over125);
BENCHMARK(BM_Iir_Biquad_Real);

BENCHMARK_MAIN();
