// Helpers shared by the AGC, S-meter, LMS and demodulation kernel tests:
// test signals, random block splitting and value formatting.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kt {

inline constexpr double kPi = std::numbers::pi;

// Splits [0, total) into random pieces of 1..maxLen and calls f(pos, len).
inline void InRandomPieces(size_t total, int maxLen, unsigned seed, const std::function<void(size_t, int)>& f)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, maxLen);
    for (size_t pos = 0; pos < total;) {
        const int n = (int)std::min<size_t>((size_t)len(rng), total - pos);
        f(pos, n);
        pos += n;
    }
}

// Gaussian white noise of the given standard deviation.
inline std::vector<float> Noise(size_t n, float sigma, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, sigma);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Complex tone a exp(j (2 pi f n / rate + phase)), interleaved, added to v
// from sample start on for count samples.
inline void AddCplxTone(std::vector<float>& v, size_t start, size_t count, double a, double f, double rate,
                        double phase = 0.0)
{
    for (size_t n = start; n < start + count && 2 * n + 1 < v.size(); ++n) {
        const double ph = 2.0 * kPi * std::fmod(f * (double)n / rate, 1.0) + phase;
        v[2 * n] += (float)(a * std::cos(ph));
        v[2 * n + 1] += (float)(a * std::sin(ph));
    }
}

// Real tone a cos(2 pi f n / rate + phase) added to v[start .. start+count).
inline void AddTone(std::vector<float>& v, size_t start, size_t count, double a, double f, double rate,
                    double phase = 0.0)
{
    for (size_t n = start; n < start + count && n < v.size(); ++n)
        v[n] += (float)(a * std::cos(2.0 * kPi * std::fmod(f * (double)n / rate, 1.0) + phase));
}

inline std::vector<double> ToD(const std::vector<float>& v)
{
    return std::vector<double>(v.begin(), v.end());
}

inline std::string Str(double v)
{
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

inline double PeakAbs(const std::vector<double>& v)
{
    double p = 0.0;
    for (double x : v)
        p = std::max(p, std::fabs(x));
    return p;
}

inline bool AllFinite(const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Largest |got - ref| over the arrays (which must have the same length).
inline double MaxAbsDiff(const std::vector<float>& got, const std::vector<double>& ref)
{
    EXPECT_EQ(got.size(), ref.size());
    double m = 0.0;
    for (size_t i = 0; i < std::min(got.size(), ref.size()); ++i)
        m = std::max(m, std::fabs((double)got[i] - ref[i]));
    return m;
}

inline std::string Printed(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace kt
