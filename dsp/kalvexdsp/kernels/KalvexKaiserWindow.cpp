/*
 * Computes Kaiser and Blackman-Nuttall window coefficients into caller buffers, with a
 * double-precision I0 series behind the Kaiser window. It also keeps one lazily built set of beta
 * = 13 Kaiser windows at the six power-of-two lengths and hands them out by pointer.
 */
#include "dsp/kalvexdsp/kernels/KalvexKaiserWindow.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

double KalvexBesselI0(double x)
{
    // I0(x) = sum_k ((x/2)^k / k!)^2; the terms fall off quickly for the
    // arguments used here (|x| <= ~30), stop once they no longer count.
    const double q = 0.25 * x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 500; ++k) {
        // Each term is the previous one times (x/2)^2 / k^2. At x = 13, q = 42.25, so the terms
        // grow until k is about 6 and shrink after that.
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

void KalvexKaiserWindow(float* w, int32_t n, double beta)
{
    if (w == nullptr || n <= 0)
        return;
    if (n == 1) {
        w[0] = 1.0f;
        return;
    }
    const double norm = 1.0 / KalvexBesselI0(beta);
    for (int32_t i = 0; i < n; ++i) {
        // n == 1 is handled above because dividing by n - 1 would divide by zero. The ends (r = -1
        // and r = 1) get 1 / I0(beta), and a centre sample (odd n) gets 1.
        const double r = 2.0 * i / (n - 1) - 1.0;
        // fmax keeps rounding from making 1 - r^2 slightly negative at the ends.
        const double s = std::sqrt(std::fmax(0.0, 1.0 - r * r));
        w[i] = static_cast<float>(KalvexBesselI0(beta * s) * norm);
    }
}

void KalvexBlackmanNuttallWindow(float* w, int32_t n)
{
    if (w == nullptr || n <= 0)
        return;
    if (n == 1) {
        w[0] = 1.0f;
        return;
    }
    const double step = 2.0 * std::numbers::pi / (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const double x = step * i;
        // The coefficients sum to 1 at x = pi and to about 0.00036 at the ends.
        w[i] = static_cast<float>(0.3635819 - 0.4891775 * std::cos(x) + 0.1365995 * std::cos(2.0 * x) -
                                  0.0106411 * std::cos(3.0 * x));
    }
}

bool KalvexIsKaiserTableLen(int32_t n)
{
    return n == 64 || n == 128 || n == 256 || n == 512 || n == 1024 || n == 2048;
}

namespace {
struct KaiserTables {
    std::array<std::vector<float>, 6> win;
    KaiserTables()
    {
        for (int k = 0; k < 6; ++k) {
            const int32_t n = 64 << k;
            win[k].resize(n);
            KalvexKaiserWindow(win[k].data(), n, KALVEX_KAISER_BETA);
        }
    }
};
} // namespace

const float* KalvexKaiserTable(int32_t n)
{
    if (!KalvexIsKaiserTableLen(n))
        return nullptr;
    static const KaiserTables tables;
    int k = 0;
    // The length was checked above, so the loop stops at some k from 0 to 5.
    while ((64 << k) != n)
        ++k;
    return tables.win[k].data();
}
