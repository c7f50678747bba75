// Manual blending weights of the pair window and the "Null<->Max" exchange
// against numpy (pair_blend_reference.py); the bandwidth list of the "BW"
// combo relative to the channel rate.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/ReferenceScript.h"
#include "channel/window/PairBlend.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(PairBlend, ManualWeightsMatchNumpy)
{
    const std::vector<std::string> lines = RunReferenceScript("pair_blend_reference.py");
    ASSERT_EQ(lines.size(), 20u);
    int rows = 0;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::istringstream row(lines[i]), swap(lines[i + 1]);
        std::string tag;
        double h, s, v, a1, a2, phi, sa1, sa2, sphi;
        row >> tag >> h >> s >> v >> a1 >> a2 >> phi;
        ASSERT_EQ(tag, "row");
        swap >> tag >> sa1 >> sa2 >> sphi;
        ASSERT_EQ(tag, "swap");
        SCOPED_TRACE(lines[i]);
        const PairWeights w = PairManualWeights(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v));
        // float arithmetic: a relative error of a few float epsilons
        // (10^x amplifies the argument's rounding by ln 10 x 5).
        EXPECT_NEAR(w.a1, a1, 2e-6 * std::max(1.0, a1) + 1e-6 * a1);
        EXPECT_NEAR(w.a2, a2, 2e-5 * a2 + 1e-9);
        EXPECT_NEAR(w.phi, phi, 2e-6);
        EXPECT_NEAR(w.a1 * w.a1 + w.a2 * w.a2, 1.0, 1e-5) << "unit power";
        const PairWeights x = PairNullMaxSwap(w);
        EXPECT_EQ(x.a1, w.a2);
        EXPECT_EQ(x.a2, w.a1);
        EXPECT_NEAR(x.phi, sphi, 4e-6);
        ++rows;
    }
    EXPECT_EQ(rows, 10);
}

TEST(PairBlend, EdgeCasesOfTheDefaults)
{
    // Value 0.5, saturation 0: equal weights, phase from the hue alone.
    const PairWeights d = PairManualWeights(0.25f, 0.0f, 0.5f);
    EXPECT_NEAR(d.a1, 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(d.a2, 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(d.phi * 180.0 / kPi, 90.0, 1e-4);
    // Value 1, saturation 0: input 2 alone; value 0, saturation 1: input 1.
    const PairWeights hi = PairManualWeights(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(hi.a1, 0.0032, 1e-4);
    EXPECT_NEAR(hi.a2, 1.0, 1e-5);
    const PairWeights lo = PairManualWeights(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(lo.a1, 1.0, 1e-7);
    EXPECT_NEAR(lo.a2, 1e-5, 1e-8);
    // Twice "Null<->Max" returns to the start (phi within one rounding of 2 pi).
    for (float h : {0.0f, 0.3f, 0.5f, 0.99f}) {
        const PairWeights w = PairManualWeights(h, 0.4f, 0.6f);
        const PairWeights back = PairNullMaxSwap(PairNullMaxSwap(w));
        EXPECT_EQ(back.a1, w.a1);
        EXPECT_EQ(back.a2, w.a2);
        const double dphi = std::fmod(std::fabs(back.phi - w.phi), 2.0 * kPi);
        EXPECT_LT(std::min(dphi, 2.0 * kPi - dphi), 1e-5) << h;
        EXPECT_GE(back.phi, 0.0f);
        EXPECT_LE(back.phi, static_cast<float>(2.0 * kPi) + 1e-6f);
    }
}

TEST(PairBlend, BandwidthOverChannelRate)
{
    const char* labels[] = {"Min", "1 kHz", "2 kHz", "5 kHz", "10 kHz", "20 kHz", "50 kHz"};
    const int hz[] = {0, 1000, 2000, 5000, 10000, 20000, 50000};
    for (int i = 0; i < kPairBandwidths; ++i) {
        EXPECT_STREQ(PairBandwidthList[i].label, labels[i]);
        EXPECT_EQ(PairBandwidthList[i].hz, hz[i]);
    }
    const double rates[] = {250000, 500000, 1000000, 2000000};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < kPairBandwidths; ++i)
            EXPECT_FLOAT_EQ(PairCorrelationBTc(i, r), static_cast<float>(hz[i] / rates[r])) << i << " " << r;
    EXPECT_EQ(PairCorrelationBTc(-1, 3), 0.0f) << "Min while nothing chosen";
    EXPECT_EQ(PairCorrelationBTc(7, 3), 0.0f);
    EXPECT_EQ(PairCorrelationBTc(3, 4), 0.0f);
    EXPECT_EQ(PairCorrelationBTc(3, -1), 0.0f);
}

}  // namespace
