// The decoder's vector functions against the C library in double
// precision: e^x over the range the MAP decoder uses, sin and cos over the
// NCO's phases (and beyond); and the NCO's output against e^(j phase) for
// the phases of its own accumulation rule, over calls.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <vector>

#include "dab/DabNco.h"
#include "dab/DabVec.h"

namespace {

using dabvec::V4;

TEST(DabVec, ExpMatchesTheLibraryToFloatPrecision)
{
    double worst = 0;
    for (double x = -20.0; x <= 20.0; x += 0.001) {
        const V4 v = dabvec::Exp(dabvec::Splat(static_cast<float>(x)));
        const double ref = std::exp(static_cast<double>(static_cast<float>(x)));
        worst = std::max(worst, std::fabs(v[0] - ref) / ref);
    }
    EXPECT_LT(worst, 4e-7);
    EXPECT_EQ(dabvec::Exp(dabvec::Splat(0.0f))[0], 1.0f);
}

TEST(DabVec, SinCosMatchTheLibraryToFloatPrecision)
{
    double worstS = 0, worstC = 0;
    for (double x = -40.0; x <= 40.0; x += 0.0007) {
        const float xf = static_cast<float>(x);
        V4 s, c;
        dabvec::SinCos(V4{xf, -xf, xf * 0.5f, xf * 0.25f}, s, c);
        const float in[4] = {xf, -xf, xf * 0.5f, xf * 0.25f};
        for (int k = 0; k < 4; ++k) {
            worstS = std::max(worstS, std::fabs(s[k] - std::sin(static_cast<double>(in[k]))));
            worstC = std::max(worstC, std::fabs(c[k] - std::cos(static_cast<double>(in[k]))));
        }
    }
    EXPECT_LT(worstS, 3e-7);
    EXPECT_LT(worstC, 3e-7);
}

// Runs the oscillator from `start` with each increment over `calls` blocks
// and compares every output sample with the input times the phasor of the
// phase accumulated in float (and, half-shifted, times (-1)^n); the phase
// must advance exactly as that accumulation does.
void CheckNco(std::initializer_list<float> increments, float start, int calls, bool halfShift)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    for (const float inc : increments) {
        SCOPED_TRACE(inc);
        CDABNco nco;
        nco.phase = start;
        nco.increment = inc;
        float phase = start;
        double worst = 0;
        std::vector<Ipp32fc> x(CDABNco::kLen), y(CDABNco::kLen);
        for (int call = 0; call < calls; ++call) {
            for (int i = 0; i < CDABNco::kLen; ++i)
                x[i] = Ipp32fc{std::cos(0.01f * i), 0.5f};
            if (halfShift)
                nco.ApplyHalfShift(x.data(), y.data());
            else
                nco.Apply(x.data(), y.data());
            for (int i = 0; i < CDABNco::kLen; ++i) {
                const double sign = halfShift && i % 2 != 0 ? -1.0 : 1.0;
                const std::complex<double> ref =
                    std::complex<double>(x[i].re, x[i].im) * std::polar(1.0, static_cast<double>(phase)) * sign;
                worst = std::max(worst, std::abs(std::complex<double>(y[i].re, y[i].im) - ref));
                phase += inc;
                if (phase >= kTwoPi)
                    phase -= kTwoPi;
                else if (phase <= -kTwoPi)
                    phase += kTwoPi;
            }
        }
        EXPECT_LT(worst, 1e-6);
        EXPECT_EQ(nco.phase, phase);
    }
}

TEST(DabNco, OutputIsThePhasorOfEveryAccumulatedPhase)
{
    CheckNco({0.0f, 0.0123f, -0.7f, 3.1f, -6.2f}, 1.0f, 5, false);
}

} // namespace

namespace {

// The phase after each call against the float accumulation done step by
// step, for increments that round differently in every binade of the phase
// (tiny ones, exact powers of two that fall halfway between two floats,
// ones that wrap), from start phases on and near binade edges.
TEST(DabNco, PhaseFollowsTheFloatAccumulationExactly)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    const float incs[] = {1e-7f, -3e-8f, 0x1p-22f, -0x1p-21f, 0x1.8p-23f, 0.0123f, -0.7f, 1.0f, 3.1f, -6.2f, 6.28f};
    const float starts[] = {0.0f, 1.0f, -1.0f, 0.5f, 4.0f, -2.0f, 6.2831f, -6.2831f, 1e-9f, 3.999999f};
    std::vector<Ipp32fc> x(CDABNco::kLen, Ipp32fc{1.0f, 0.0f}), y(CDABNco::kLen);
    for (const float inc : incs)
        for (const float start : starts) {
            SCOPED_TRACE(testing::Message() << inc << " from " << start);
            CDABNco nco;
            nco.phase = start;
            nco.increment = inc;
            float phase = start;
            double worst = 0;
            for (int call = 0; call < 3; ++call) {
                nco.Apply(x.data(), y.data());
                for (int i = 0; i < CDABNco::kLen; ++i) {
                    worst = std::max(worst, std::abs(std::complex<double>(y[i].re, y[i].im) -
                                                     std::polar(1.0, static_cast<double>(phase))));
                    phase += inc;
                    if (phase >= kTwoPi)
                        phase -= kTwoPi;
                    else if (phase <= -kTwoPi)
                        phase += kTwoPi;
                }
                ASSERT_EQ(nco.phase, phase);
            }
            EXPECT_LT(worst, 1e-6);
        }
}

} // namespace

namespace {

// The half-shifted output is (-1)^n times the phasor of the same
// accumulated phases, and the phase advances as in Apply.
TEST(DabNco, HalfShiftNegatesOddSamples)
{
    CheckNco({0.0f, 0.0123f, -0.7f, 3.1f}, 0.5f, 3, true);
}

} // namespace
