// The decoder's vector functions against the C library in double
// precision: e^x over the range the MAP decoder uses, sin and cos over the
// NCO's phases (and beyond); and the NCO's output against e^(j phase) for
// the phases of its own accumulation rule, over calls.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

TEST(DabNco, OutputIsThePhasorOfEveryAccumulatedPhase)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    for (const float inc : {0.0f, 0.0123f, -0.7f, 3.1f, -6.2f}) {
        SCOPED_TRACE(inc);
        CDABNco nco;
        nco.phase = 1.0f;
        nco.increment = inc;
        float phase = 1.0f;
        double worst = 0;
        std::vector<Ipp32fc> x(CDABNco::kLen), y(CDABNco::kLen);
        for (int call = 0; call < 5; ++call) {
            for (int i = 0; i < CDABNco::kLen; ++i)
                x[i] = Ipp32fc{std::cos(0.01f * i), 0.5f};
            nco.Apply(x.data(), y.data());
            for (int i = 0; i < CDABNco::kLen; ++i) {
                const std::complex<double> ref =
                    std::complex<double>(x[i].re, x[i].im) * std::polar(1.0, static_cast<double>(phase));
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

} // namespace
