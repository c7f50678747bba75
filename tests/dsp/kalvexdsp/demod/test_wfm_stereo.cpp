// Wide-band FM stereo: the multiplex band filter, de-emphasis, pilot PLL,
// the stereo kernel's checks and pilot detector, and the container end to
// end on FM signals from fm_mpx_gen.py (separation, detection, thresholds,
// mono paths).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmCplxFir.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDeEmph.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem3.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmDem62500.h"
#include "dsp/kalvexdsp/demod/KalvexIppWFmPilotPLL.h"

namespace {

constexpr double kRate = 250000.0;

// Left and right channels of the frames delivered after skipSeconds.
struct StereoCapture {
    std::vector<double> left, right;
    size_t firstStereoInput = 0; // input samples fed when the indicator first read 1
    bool everStereo = false;
};

StereoCapture RunStereo(WFmRdsChain& chain, const std::vector<float>& iq, double skipSeconds)
{
    StereoCapture cap;
    const size_t skipFrames = (size_t)(skipSeconds * 62500.0);
    size_t frameCount = 0;
    chain.Feed(
        iq.data(), iq.size() / 2,
        [&](const float* f, int32_t n, size_t) {
            for (int32_t i = 0; i < n; ++i, ++frameCount)
                if (frameCount >= skipFrames) {
                    cap.left.push_back(f[2 * i]);
                    cap.right.push_back(f[2 * i + 1]);
                }
        },
        [&](size_t fed) {
            if (!cap.everStereo && chain.wfm->GetStereoIndicator() == 1) {
                cap.everStereo = true;
                cap.firstStereoInput = fed;
            }
        });
    return cap;
}

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-30)); }

} // namespace

// ---------------------------------------------------------------- filters

TEST(WFmCplxFir, CheckSizeRules)
{
    struct Case {
        int32_t block;
        bool ok;
        const char* text;
    } const cases[] = {
        {1536, true, ""},
        {1984, true, ""},
        {960, true, ""}, // 1024 - 960 = 64
        {1024, false, "CKalvexIppWFmCplxFir::CheckSize() ERROR firlen out of range\n"},
        {2000, false, "CKalvexIppWFmCplxFir::CheckSize() ERROR firlen out of range\n"},
        {1200, false, "CKalvexIppWFmCplxFir::CheckSize() ERROR fftsize must be multiple of 848\n"},
        {3072, false,
         "CKalvexIppWFmCplxFir::CheckSize() -> CKalvexIppCplxFir::CheckFftSize() ERROR: fftsize must be <= 2048\n"},
    };
    CKalvexIppWFmCplxFir fir(2048, 512, 0.0f, 30000.0f, 250000.0f);
    for (const auto& c : cases) {
        EXPECT_EQ(fir.CheckSize(c.block), c.ok) << c.block;
        if (!c.ok) {
            EXPECT_STREQ(fir.GetMessage(), c.text) << c.block;
        }
    }
    CKalvexIppWFmCplxFir fixed(2048, 512, 0.0f, 30000.0f, 250000.0f, true);
    EXPECT_TRUE(fixed.CheckSize(1000));
}

TEST(WFmCplxFir, ApplySpectrumIsOverlapSaveConvolution)
{
    // The filtered block equals the direct convolution of the taps with
    // the input (numpy reference), for two band filters.
    struct Band {
        float centre, width;
        int32_t block;
    } const bands[] = {{38000.0f, 30000.0f, 1536}, {57000.0f, 5000.0f, 1536}, {0.0f, 24000.0f, 1984}};
    for (const auto& b : bands) {
        const int32_t L = 2048 - b.block;
        CKalvexIppWFmCplxFir fir(2048, L, b.centre, b.width, 250000.0f);
        CKalvexIppCFft fft(2048);
        fft.Initialize();
        std::vector<Ipp32fc> x(2048), spectrum(2048), y(2048);
        std::vector<double> xr(2 * 2048);
        for (int i = 0; i < 2048; ++i) {
            const double v = std::sin(0.37 * i) + 0.5 * std::cos(1.9 * i + 0.2) + 0.25 * std::sin(0.05 * i);
            x[i] = Ipp32fc{(float)v, 0.0f};
            xr[2 * i] = v;
        }
        fft.Fwd(x.data(), spectrum.data());
        fir.ApplySpectrum(spectrum.data(), y.data());
        std::vector<double> taps(2 * L);
        for (int j = 0; j < L; ++j) {
            taps[2 * j] = fir.GetTaps()[j].re;
            taps[2 * j + 1] = fir.GetTaps()[j].im;
        }
        // Valid output n (L <= n < 2048) = sum_j h[j] x[n - j].
        double maxErr = 0.0, peak = 1e-9;
        for (int n = L; n < 2048; n += 7) {
            std::complex<double> acc = 0.0;
            for (int j = 0; j < L; ++j)
                acc += std::complex<double>(taps[2 * j], taps[2 * j + 1]) * xr[2 * (n - j)];
            maxErr = std::max(maxErr, std::abs(acc - std::complex<double>(y[n].re, y[n].im)));
            peak = std::max(peak, std::abs(acc));
        }
        EXPECT_LT(maxErr, 2e-5 * std::max(1.0, peak)) << b.centre;
    }
}

// ------------------------------------------------------------ de-emphasis

TEST(WFmDeEmph, CheckTauCases)
{
    struct Case {
        float us;
        bool ok;
    } const cases[] = {{50.0f, true}, {75.0f, true}, {0.0f, true}, {0.4f, true},
                       {60.0f, false}, {49.4f, false}, {74.6f, true}, {-3.0f, true}};
    CKalvexIppWFmDeEmph c(62500.0f, 50.0f);
    CKalvexIppWFmDeEmphReal r(62500.0f, 50.0f);
    for (const auto& k : cases) {
        EXPECT_EQ(c.CheckTau(k.us), k.ok) << k.us;
        EXPECT_EQ(r.CheckTau(k.us), k.ok) << k.us;
        if (!k.ok) {
            EXPECT_STREQ(c.GetMessage(),
                         "CKalvexIppWFmDeEmph::CheckTau() deemphasis constant must be 0 (none), 50us, 75us\n");
            EXPECT_STREQ(r.GetMessage(),
                         "CKalvexIppWFmDeEmphReal::CheckTau() deemphasis constant must be 0 (none), 50us, 75us\n");
            EXPECT_THROW(c.SetTau(k.us), std::invalid_argument);
        }
    }
    c.SetTau(0.4f); // none: pole 0
    EXPECT_EQ(c.GetPole(), 0.0);
    c.SetTau(75.0f);
    EXPECT_NEAR(c.GetPole(), std::exp(-1.0 / (75e-6 * 62500.0)), 1e-6);
}

TEST(WFmDeEmph, ResponseMatchesFormula)
{
    // |H| of y[n] = (1 - c) x[n] + c y[n-1], c = exp(-1 / (tau fs)), within
    // 0.1 dB at 100 Hz, 1 kHz and 10 kHz for 50 and 75 us; both channels of
    // the stereo filter and the mono filter. The deviation from the analog
    // 1 / sqrt(1 + (2 pi f tau)^2) is printed.
    const double fs = 62500.0;
    for (float us : {50.0f, 75.0f}) {
        for (double f : {100.0, 1000.0, 10000.0}) {
            CKalvexIppWFmDeEmph st(62500.0f, us);
            CKalvexIppWFmDeEmphReal mo(62500.0f, us);
            st.SetEnabled(1);
            mo.SetEnabled(1);
            const size_t n = 125000; // 2 s: whole periods of every frequency
            std::vector<Ipp32fc> x(n);
            std::vector<Ipp32f> xm(n);
            for (size_t i = 0; i < n; ++i) {
                const double ph = 2.0 * M_PI * f * (double)i / fs;
                x[i] = Ipp32fc{(float)std::sin(ph), (float)(0.5 * std::cos(ph))};
                xm[i] = (float)std::sin(ph);
            }
            st.Filter(x.data(), (int)n);
            mo.Filter(xm.data(), (int)n);
            std::vector<double> l, r, m;
            for (size_t i = n / 2; i < n; ++i) {
                l.push_back(x[i].re);
                r.push_back(x[i].im);
                m.push_back(xm[i]);
            }
            const double c = std::exp(-1.0 / (us * 1e-6 * fs));
            const double w = 2.0 * M_PI * f / fs;
            const double formula = (1.0 - c) / std::sqrt(1.0 + c * c - 2.0 * c * std::cos(w));
            const double analog = 1.0 / std::sqrt(1.0 + std::pow(2.0 * M_PI * f * us * 1e-6, 2.0));
            const double gl = Db(ToneAmplitude(l, f, fs)), gr = Db(ToneAmplitude(r, f, fs) / 0.5);
            const double gm = Db(ToneAmplitude(m, f, fs));
            EXPECT_NEAR(gl, Db(formula), 0.1) << us << " us " << f << " Hz";
            EXPECT_NEAR(gr, Db(formula), 0.1) << us << " us " << f << " Hz";
            EXPECT_NEAR(gm, Db(formula), 0.1) << us << " us " << f << " Hz";
            std::printf("de-emphasis %2.0f us %6.0f Hz: measured %7.3f dB, formula %7.3f dB, analog %7.3f dB\n",
                        us, f, gl, Db(formula), Db(analog));
        }
    }
}

// -------------------------------------------------------------- pilot PLL

TEST(WFmPilotPLL, LoopTapsAndLock)
{
    Ipp32f taps[4];
    CKalvexIppWFmPLL::LoopTaps(0.8f, 5.0f, taps);
    const double T = 0.00084210525, wn = 2 * M_PI * 5.0, t = std::tan(T * wn / 3.2), k = T * wn * wn / 2;
    EXPECT_NEAR(taps[0], (1 / t + 1) * k, 1e-3);
    EXPECT_NEAR(taps[1], (1 - 1 / t) * k, 1e-3);
    EXPECT_EQ(taps[2], 1.0f);
    EXPECT_EQ(taps[3], -1.0f);

    // An analytic pilot 30 Hz off 19 kHz at a phase of 1 rad: after 0.5 s
    // the loop frequency and the references follow it.
    for (double off : {-30.0, 0.0, 30.0}) {
        CKalvexIppWFmPilotPLL pll(250000.0f, 0.8f, 5.0f, 19000.0f, 1536);
        std::vector<Ipp32fc> x(1536);
        double maxErr = 0.0;
        const double fp = 19000.0 + off;
        for (int b = 0; b < 200; ++b) {
            for (int i = 0; i < 1536; ++i) {
                const double ph = 2 * M_PI * fp * (double)(b * 1536 + i) / 250000.0 + 1.0;
                x[i] = Ipp32fc{(float)(0.3 * std::cos(ph)), (float)(0.3 * std::sin(ph))};
            }
            pll.Process(x.data(), 1536);
            if (b >= 100)
                for (int i = 0; i < 1536; i += 97) {
                    // e^{-j theta} times the pilot's phasor is 1 when locked.
                    const std::complex<double> r(pll.GetRef19()[i].re, pll.GetRef19()[i].im);
                    const std::complex<double> p(x[i].re / 0.3, x[i].im / 0.3);
                    maxErr = std::max(maxErr, std::abs(std::arg(r * p)));
                }
        }
        EXPECT_LT(maxErr, 0.01) << off;
        EXPECT_NEAR(pll.GetOmega() / (2 * M_PI), fp, 1.0) << off;
    }
    // Zero and non-finite input never disturb the loop.
    CKalvexIppWFmPilotPLL pll(250000.0f, 0.8f, 5.0f, 19000.0f, 1536);
    std::vector<Ipp32fc> z(1536, Ipp32fc{0.0f, 0.0f});
    z[10] = Ipp32fc{NAN, 1.0f};
    pll.Process(z.data(), 1536);
    EXPECT_TRUE(std::isfinite(pll.GetTheta()));
    EXPECT_NEAR(pll.GetOmega() / (2 * M_PI), 19000.0, 1e-2);
    EXPECT_THROW(pll.Process(z.data(), 1537), std::invalid_argument);
}

// ---------------------------------------------------------- stereo kernel

TEST(WFmDem3, CheckSampleRateCases)
{
    struct Case {
        float rate;
        bool ok;
    } const cases[] = {{62499.4f, false}, {62499.6f, true}, {62500.0f, true},
                       {125000.0f, true}, {250000.0f, true}, {500000.0f, true}};
    CKalvexIppWFmDem3 k(150000.0f, 0.8f, 250000.0f, 250000.0f);
    ASSERT_TRUE(k.IsUsable());
    for (const auto& c : cases) {
        EXPECT_EQ(k.CheckSampleRate(c.rate), c.ok) << c.rate;
        if (!c.ok) {
            EXPECT_STREQ(k.GetMessage(), "CKalvexIppWFmDem2::CheckSampleRate() ERROR samplerate must be >=  62500\n");
        }
    }
    // Bin tables at 250 kHz: pilot region 147..162, neighbours 139..146 and
    // 163..170.
    EXPECT_EQ(k.GetBin18000(), 147);
    EXPECT_EQ(k.GetBins2000(), 16);
    EXPECT_EQ(k.GetBin17000(), 139);
    EXPECT_EQ(k.GetBin20000(), 163);
    EXPECT_EQ(k.GetBins1000(), 8);
    // Work blocks other than 1536 are refused.
    EXPECT_FALSE(k.CheckSize(1984));
    std::vector<Ipp32fc> in(1984), out(1984);
    EXPECT_THROW(k.Process(in.data(), out.data(), 1984), std::invalid_argument);
}

// -------------------------------------------------------------- container

TEST(WFmDem3Container, LeftOnlySeparationAndDetectionAt250k)
{
    // L-only and R-only 1 kHz, pilot 9 % (6.75 kHz), 40 dB CNR.
    for (const char* side : {"left", "right"}) {
        WFmRdsChain chain(250000.0f);
        const auto iq = GenerateFm(std::string("--rate 250000 --seconds 1.2 --audio ") + side +
                                   " --audio-dev 60000 --pilot-dev 6750 --snr 40 --seed 3");
        const auto cap = RunStereo(chain, iq, 0.4);
        ASSERT_TRUE(cap.everStereo);
        // The detector decides on each 1536-sample work block; the first
        // block is processed with the first 1984 input samples.
        EXPECT_EQ(cap.firstStereoInput, 1984u) << side;
        const double l = ToneAmplitude(cap.left, 1000.0, 62500.0);
        const double r = ToneAmplitude(cap.right, 1000.0, 62500.0);
        const bool isLeft = std::string(side) == "left";
        const double sep = isLeft ? Db(l / r) : Db(r / l);
        std::printf("%s only: L %.4f R %.4f separation %.1f dB, stereo after %zu input samples (%.2f ms)\n",
                    side, l, r, sep, cap.firstStereoInput, 1000.0 * cap.firstStereoInput / kRate);
        EXPECT_GT(sep, 20.0) << side;
        // Level: 60 kHz deviation / 93.75 kHz full scale x 0.5 x 1.1111112.
        const double expect = 60000.0 / 93750.0 * 0.5 * 1.1111112;
        EXPECT_NEAR(isLeft ? l : r, expect, 0.03 * expect) << side;
        EXPECT_EQ(chain.wfm->GetStereoIndicator(), 1);
    }
}

TEST(WFmDem3Container, SeparationMeasuredByNumpyAt1And3kHz)
{
    // A tone in one channel only, the pilot at its nominal phase (the 38 kHz
    // sub-carrier crosses zero rising with it), 60 kHz audio and 6.75 kHz
    // pilot deviation, no noise; the two channels of the decoded frames are
    // fitted by numpy at the tone's frequency. A delay between the L+R and
    // L-R paths, a pilot phase offset or unequal band gains would show here
    // as the tone leaking into the other channel.
    struct Case {
        double freq;
        const char* side;
        const char* extra;
    } const cases[] = {
        {1000.0, "left", ""},
        {3000.0, "left", ""},
        {1000.0, "right", ""},
        {3000.0, "right", ""},
        // Full 75 kHz deviation with RDS beside the stereo sub-carrier.
        {1000.0, "left", " --audio-dev 66250 --rds-dev 2000"},
        {3000.0, "left", " --audio-dev 66250 --rds-dev 2000"},
    };
    RefArrays in;
    int32_t k = 0;
    for (const auto& c : cases) {
        char opts[256];
        std::snprintf(opts, sizeof opts,
                      "--rate 250000 --seconds 0.8 --audio %s --audio-freq %.1f --audio-dev 60000 "
                      "--pilot-dev 6750%s",
                      c.side, c.freq, c.extra);
        WFmRdsChain chain(250000.0f);
        const auto cap = RunStereo(chain, GenerateFm(opts), 0.3);
        ASSERT_TRUE(cap.everStereo) << opts;
        const std::string n = std::to_string(k++);
        in["l" + n] = cap.left;
        in["r" + n] = cap.right;
        in["rate" + n] = {62500.0};
        in["freq" + n] = {c.freq};
    }
    RefArrays ref = RunReference("stereo_separation_reference.py", in);
    for (int32_t i = 0; i < k; ++i) {
        const auto& c = cases[i];
        const std::string n = std::to_string(i);
        const double sep = ref["sep" + n][0];
        const bool left = std::string(c.side) == "left";
        std::printf("%s only, %.0f Hz%s: L %.5f R %.3g, separation %.1f dB\n", c.side, c.freq, c.extra,
                    ref["al" + n][0], ref["ar" + n][0], sep);
        // The tone is in the channel it was sent in.
        EXPECT_GT(left ? ref["al" + n][0] : ref["ar" + n][0], left ? ref["ar" + n][0] : ref["al" + n][0]) << i;
        EXPECT_GE(sep, 45.0) << c.side << " " << c.freq << c.extra;
    }
}

TEST(WFmDem3Container, PilotLoopSettlingTime)
{
    // Separation in consecutive 16 ms windows of the 62500 Hz output from
    // the start of an L-only signal: the pilot loop settles (its fixed loop
    // step makes it lightly damped at these rates) and the separation stays
    // above 20 dB from some window on. 1 kHz = 16 periods per window.
    WFmRdsChain chain(250000.0f);
    const auto cap =
        RunStereo(chain, GenerateFm("--rate 250000 --seconds 0.6 --audio left --audio-dev 60000 --snr 40"), 0.0);
    const size_t win = 1000;
    double settled = -1.0;
    for (size_t w = 0; (w + 1) * win <= cap.left.size(); ++w) {
        std::vector<double> l(cap.left.begin() + (long)(w * win), cap.left.begin() + (long)((w + 1) * win));
        std::vector<double> r(cap.right.begin() + (long)(w * win), cap.right.begin() + (long)((w + 1) * win));
        const double sep = Db(ToneAmplitude(l, 1000.0, 62500.0) / ToneAmplitude(r, 1000.0, 62500.0));
        if (sep < 20.0)
            settled = -1.0;
        else if (settled < 0.0)
            settled = (double)(w * win) / 62500.0;
    }
    // Output time 0 is the first frame; the pipeline adds its delay.
    std::printf("separation above 20 dB from %.0f ms of output on\n", 1000.0 * settled);
    EXPECT_GE(settled, 0.0);
    EXPECT_LE(settled, 0.4);
}

TEST(WFmDem3Container, PilotThresholdSwitchesMonoAndStereo)
{
    // Every component on an FFT bin of the 250 kHz / 2048 grid, so the
    // detector sees exactly the generated ratio: pilot on bin 156, a tone
    // on bin 142 (a neighbour bin), audio on bin 8 (left only).
    const double w = 250000.0 / 2048.0;
    const double pilotDev = 6750.0;
    struct Case {
        double ratioDb;
        bool stereo;
    } const cases[] = {{14.0, false}, {14.9, false}, {15.1, true}, {16.0, true}};
    for (const auto& c : cases) {
        const double toneDev = pilotDev / std::pow(10.0, c.ratioDb / 20.0);
        char opts[512];
        std::snprintf(opts, sizeof opts,
                      "--rate 250000 --seconds 0.8 --audio left --audio-freq %.6f --audio-dev 50000 "
                      "--pilot-dev %.3f --pilot-freq %.6f --tone-freq %.6f --tone-dev %.6f",
                      8 * w, pilotDev, 156 * w, 142 * w, toneDev);
        WFmRdsChain chain(250000.0f);
        const auto cap = RunStereo(chain, GenerateFm(opts), 0.3);
        const double l = ToneAmplitude(cap.left, 8 * w, 62500.0);
        const double r = ToneAmplitude(cap.right, 8 * w, 62500.0);
        const auto& k = chain.wfm->GetStereoKernel();
        std::printf("pilot %.1f dB above its neighbours: P1/P2 %.2f dB, indicator %d, L %.4f R %.4f\n", c.ratioDb,
                    10.0 * std::log10(k.GetPilotPower() / k.GetNeighbourPower()), k.GetStereoIndicator(), l, r);
        EXPECT_NEAR(10.0 * std::log10(k.GetPilotPower() / k.GetNeighbourPower()), c.ratioDb, 0.05);
        EXPECT_EQ(chain.wfm->GetStereoIndicator(), c.stereo ? 1 : 0) << c.ratioDb;
        if (c.stereo)
            EXPECT_GT(Db(l / r), 20.0) << c.ratioDb;
        else
            EXPECT_NEAR(l, r, 1e-4 * l) << c.ratioDb;
    }
}

TEST(WFmDem3Container, ForceMonoAndLowRates)
{
    const auto iq250 = GenerateFm("--rate 250000 --seconds 0.6 --audio left --snr 40");
    {
        WFmRdsChain chain(250000.0f);
        chain.wfm->SetForceMono(1);
        const auto cap = RunStereo(chain, iq250, 0.2);
        EXPECT_FALSE(cap.everStereo);
        const double l = ToneAmplitude(cap.left, 1000.0, 62500.0), r = ToneAmplitude(cap.right, 1000.0, 62500.0);
        EXPECT_NEAR(l, r, 1e-6);
        EXPECT_GT(l, 0.1);
    }
    {
        // 125 kHz: stereo works, RDS is not fed; n = 2.
        WFmRdsChain chain(125000.0f, 80000.0f);
        EXPECT_EQ(chain.wfm->GetDecimation(), 2);
        EXPECT_FALSE(chain.wfm->IsRdsFed());
        const auto cap =
            RunStereo(chain, GenerateFm("--rate 125000 --seconds 0.8 --audio left --audio-dev 50000 --snr 40"), 0.3);
        EXPECT_TRUE(cap.everStereo);
        EXPECT_GT(Db(ToneAmplitude(cap.left, 1000.0, 62500.0) / ToneAmplitude(cap.right, 1000.0, 62500.0)), 20.0);
    }
    {
        // 62500 Hz: the mono kernel; indicator 0, L = R.
        WFmRdsChain chain(62500.0f, 40000.0f);
        EXPECT_FALSE(chain.wfm->IsStereoKernelInUse());
        const auto cap =
            RunStereo(chain, GenerateFm("--rate 62500 --seconds 0.6 --audio left --audio-dev 20000 --snr 40"), 0.2);
        EXPECT_FALSE(cap.everStereo);
        ASSERT_FALSE(cap.left.empty());
        EXPECT_EQ(cap.left, cap.right);
        EXPECT_GT(ToneAmplitude(cap.left, 1000.0, 62500.0), 0.05);
    }
}

TEST(WFmDem3Container, ChecksAndChildren)
{
    CKalvexDspWFmDem3 wfm(nullptr, 7, true, 150000.0f, 0.8f, 250000.0f);
    EXPECT_STREQ(wfm.GetName(), "EDspWFmDem");
    EXPECT_FALSE(wfm.CheckSampleRate(62499.4f));
    EXPECT_STREQ(wfm.GetMessage(),
                 "EDspWFmDem[7] CKalvexIppWFmDem2::CheckSampleRate() ERROR samplerate must be >=  62500\n");
    EXPECT_TRUE(wfm.CheckSampleRate(62500.0f));
    EXPECT_TRUE(wfm.CheckSize(1984));
    EXPECT_FALSE(wfm.CheckSize(1000));
    EXPECT_EQ(wfm.GetRdsChildIdx(), -1);
    CKalvexDspBufferInPlace other(&wfm, 8, "EDspWFmBufDspRds", true, 1984, 2000, 2000, true);
    EXPECT_EQ(wfm.GetRdsChildIdx(), -1); // another id
    CKalvexDspBufferInPlace rds(&wfm, 7, "EDspWFmBufDspRds", true, 1984, 2000, 2000, true);
    EXPECT_EQ(wfm.GetRdsChildIdx(), 1);
    // The demodulator's form only without propagation.
    std::vector<float> in(2 * 1984), out(2 * 1984);
    wfm.SetPropagateOutput(true);
    EXPECT_THROW(wfm.Output(in.data(), out.data(), 1984), std::invalid_argument);
    wfm.SetPropagateOutput(false);
    EXPECT_THROW(wfm.Output(in.data(), out.data(), 1985), std::invalid_argument);
    // Rates: 500 kHz decimates by 8 to 62500 Hz.
    wfm.UpdateSampleRate(500000.0f);
    EXPECT_EQ(wfm.GetDecimation(), 8);
    EXPECT_FLOAT_EQ(wfm.GetOutputRate(), 62500.0f);
    EXPECT_FLOAT_EQ(wfm.GetStereoKernel().GetDeEmphasis().GetSampleRate(), 62500.0f);
}

TEST(WFmDem3Container, DeliversOneBlockPerCallAndSurvivesBadInput)
{
    // A decimation of 1 (a rate just off 62500 Hz) can finish two blocks in
    // one call: the second waits for the next call, none is lost.
    CKalvexDspWFmDem3 wfm(nullptr, 0, true, 40000.0f, 0.8f, 62500.0f);
    ASSERT_TRUE(wfm.CheckSampleRate(62499.6f));
    wfm.UpdateSampleRate(62499.6f);
    EXPECT_EQ(wfm.GetDecimation(), 1);
    std::vector<float> in(2 * 1984, 0.0f), out(2 * 1984);
    for (int i = 0; i < 1984; ++i) {
        in[2 * i] = (float)std::cos(0.3 * i);
        in[2 * i + 1] = (float)std::sin(0.3 * i);
    }
    int delivered = 0;
    for (int call = 0; call < 60; ++call) {
        wfm.Output(in.data(), out.data(), 1984);
        if (wfm.GetReadyFlag()) {
            wfm.ClearReadyFlag();
            ++delivered;
        }
    }
    // Re-blocking delays the first block; then one block per call.
    EXPECT_GE(delivered, 57);
    // NaN and Inf input: the output stays finite.
    WFmRdsChain chain(250000.0f);
    std::vector<float> bad(2 * 1984 * 40);
    for (size_t i = 0; i < bad.size(); i += 2) {
        bad[i] = (float)std::cos(0.01 * (double)i);
        bad[i + 1] = (float)std::sin(0.01 * (double)i);
    }
    bad[1000] = NAN;
    bad[5001] = INFINITY;
    bad[2 * 1984 * 3 + 7] = NAN;
    bool finite = true;
    chain.Feed(bad.data(), bad.size() / 2, [&](const float* f, int32_t n, size_t) {
        for (int32_t i = 0; i < 2 * n; ++i)
            finite = finite && std::isfinite(f[i]);
    });
    EXPECT_TRUE(finite);
}

TEST(WFmDem2, BaseFormTakesEveryDthFrameWithDeEmphasis)
{
    // The base kernel at 250 kHz with output rate 62500 Hz (D = 4) returns
    // the frames of the full-rate kernel at every fourth sample, phase kept
    // across blocks, de-emphasised with its own filter.
    CKalvexIppWFmDem2 base(150000.0f, 0.8f, 250000.0f, 62500.0f);
    CKalvexIppWFmDem3 full(150000.0f, 0.8f, 250000.0f, 250000.0f);
    ASSERT_TRUE(base.IsUsable());
    EXPECT_EQ(base.GetDecimation(), 4);
    base.SetDeenphasis(50.0f);
    CKalvexIppWFmDeEmph ref(62500.0f, 50.0f);
    ref.SetEnabled(1);
    const auto iq = GenerateFm("--rate 250000 --seconds 0.2 --audio left --snr 40");
    std::vector<Ipp32fc> ob(1536), of(1536), pick;
    double maxErr = 0.0;
    for (size_t p = 0; p + 1536 <= iq.size() / 2; p += 1536) {
        const auto* in = reinterpret_cast<const Ipp32fc*>(iq.data() + 2 * p);
        const int32_t nb = base.Process(in, ob.data(), 1536);
        ASSERT_EQ(nb, 384);
        ASSERT_EQ(full.Process(in, of.data(), 1536), 1536);
        pick.clear();
        for (int i = 0; i < 1536; i += 4)
            pick.push_back(of[i]);
        ref.Filter(pick.data(), (int)pick.size());
        for (int i = 0; i < nb; ++i)
            maxErr = std::max(maxErr, (double)std::hypot(ob[i].re - pick[i].re, ob[i].im - pick[i].im));
    }
    EXPECT_LT(maxErr, 1e-5);
    EXPECT_EQ(base.GetStereoIndicator(), 1);
}

TEST(WFmStereoRds, RdsSwitchAndEnable)
{
    WFmRdsChain chain(250000.0f);
    EXPECT_TRUE(chain.wfm->IsRdsFed());
    chain.wfm->SetRds(0);
    EXPECT_FALSE(chain.wfm->IsRdsFed());
    const auto iq = GenerateFm("--rate 250000 --seconds 0.3 --audio mono --rds-dev 2000 --snr 40");
    chain.Feed(iq.data(), iq.size() / 2, nullptr);
    EXPECT_EQ(chain.rds->GetKernel().GetBitCount(), 0u); // nothing reached the decoder
    chain.wfm->SetRds(1);
    chain.Feed(iq.data(), iq.size() / 2, nullptr);
    EXPECT_GT(chain.rds->GetKernel().GetBitCount(), 100u);
    // Switched off, the container delivers nothing.
    chain.owner->SetEnable(false);
    int blocks = 0;
    chain.Feed(iq.data(), iq.size() / 2, [&](const float*, int32_t, size_t) { ++blocks; });
    EXPECT_EQ(blocks, 0);
}

TEST(WFmDem3Container, RateChangeWhileForcedMonoKeepsStereoReady)
{
    // The stereo bands follow every rate change, also while stereo is forced
    // off, so releasing the switch at the new rate decodes stereo at once.
    WFmRdsChain chain(250000.0f);
    chain.wfm->SetForceMono(1);
    ASSERT_TRUE(chain.wfm->CheckSampleRate(500000.0f));
    chain.wfm->UpdateSampleRate(500000.0f);
    chain.wfm->SetParams(300000.0f, 0.8f, 500000.0f);
    chain.wfm->SetForceMono(0);
    const auto cap =
        RunStereo(chain, GenerateFm("--rate 500000 --seconds 0.7 --audio left --audio-dev 60000 --snr 40"), 0.3);
    EXPECT_TRUE(cap.everStereo);
    EXPECT_GT(Db(ToneAmplitude(cap.left, 1000.0, 62500.0) / ToneAmplitude(cap.right, 1000.0, 62500.0)), 20.0);
}

TEST(WFmDem3, SilentInputIsMonoAndFinite)
{
    // All-zero input: every detector power is 0 (no 0 / 0), no pilot.
    CKalvexIppWFmDem3 k(150000.0f, 0.8f, 250000.0f, 250000.0f);
    std::vector<Ipp32fc> in(1536, Ipp32fc{0.0f, 0.0f}), out(1536);
    for (int b = 0; b < 4; ++b)
        k.Process(in.data(), out.data(), 1536);
    EXPECT_EQ(k.GetStereoIndicator(), 0);
    EXPECT_EQ(k.GetPilotPower(), 0.0f);
    EXPECT_EQ(k.GetNeighbourPower(), 0.0f);
    for (int i = 0; i < 1536; ++i) {
        ASSERT_TRUE(std::isfinite(out[i].re) && std::isfinite(out[i].im));
        ASSERT_TRUE(std::isfinite(k.GetRdsBaseband()[i].re));
    }
}
