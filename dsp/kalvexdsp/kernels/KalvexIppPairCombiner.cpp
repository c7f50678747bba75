/*
 * Combines two complex channels of one signal. Each block first calls BeginBlock, which builds a
 * windowed reference tone. Measure then correlates both channels against that tone, and the result
 * feeds either CalibrateProcess during a noise calibration or AutoMaxClosedLoop for the running
 * combine. PairEigenAnalysis turns the 2x2 correlation into its principal eigenvector: calibration
 * stores a decorrelation matrix for Decorrelate, while the closed loop keeps per-channel phases
 * and amplitudes that it ramps from block to block before summing. Measure reads the tone from the
 * last BeginBlock, so BeginBlock must come first with a length at least that of the block.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppPairCombiner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {


bool Finite(double v)
{
    return std::isfinite(v);
}

// Angle brought into [0, 2 pi) as a float that is itself below 2 pi.
float WrapPhase(double p)
{
    // fmod keeps the sign of p, so negative angles need the shift. Rounding to float can give
    // exactly 2 pi, hence the step downward.
    p = std::fmod(p, 2.0 * std::numbers::pi);
    if (p < 0.0)
        p += 2.0 * std::numbers::pi;
    float f = (float)p;
    while ((double)f >= 2.0 * std::numbers::pi)
        f = std::nextafter(f, 0.0f);
    return f < 0.0f ? 0.0f : f;
}

// Angle brought into (-pi, pi].
double WrapShort(double d)
{
    // Example: 3 pi / 2 becomes -pi / 2, and -pi becomes pi.
    d = std::fmod(d, 2.0 * std::numbers::pi);
    if (d > std::numbers::pi)
        d -= 2.0 * std::numbers::pi;
    else if (d <= -std::numbers::pi)
        d += 2.0 * std::numbers::pi;
    return d;
}

} // namespace

PairEigen PairEigenAnalysis(double c11, double c22, std::complex<double> c12)
{
    PairEigen e;
    // The matrix is [[c11, c12], [conj(c12), c22]], and its eigenvalues are the mean of the
    // diagonal plus and minus m. rho is |c12|^2 / (c11 c22), or 0 when that product is not
    // positive.
    const double a2 = std::norm(c12);
    if (!Finite(c11) || !Finite(c22) || !Finite(a2))
        return e;
    const double half = 0.5 * (c11 + c22);
    const double m = std::sqrt(0.25 * (c11 - c22) * (c11 - c22) + a2);
    e.lambda1 = half + m;
    e.lambda2 = half - m;
    e.rho = (c11 * c22 > 0.0) ? a2 / (c11 * c22) : 0.0;
    if (!(e.lambda1 > 0.0) || !Finite(e.lambda1))
        return e;

    // The two rows of (C - lambda1 I) v = 0 each give a candidate eigenvector, and the branch
    // takes the one with the larger free entry, which keeps the norm t away from zero. Example:
    // c11 = c22 = c12 = 1 gives lambda1 = 2, lambda2 = 0, rho = 1 and o = g = 1, so t = sqrt 2, p
    // = q ≈ 0.707 and u = 0.
    const double o = e.lambda1 - c11; // first form: (c12, o)
    const double g = e.lambda1 - c22; // second form: (g, conj(c12))
    if (o >= g) {
        const double t = std::sqrt(a2 + o * o);
        if (t > 0.0) {
            e.p = c12.real() / t;
            e.u = c12.imag() / t;
            e.q = o / t;
        }
    } else {
        // Multiplying by c12 / |c12| changes only the vector's phase and makes its second entry
        // real.
        const double a = std::sqrt(a2);
        const double t = std::sqrt(g * g + a2);
        if (a > 0.0 && t > 0.0) {
            // (g, conj(c12)) turned by c12 / |c12| so that q is real.
            e.p = g * c12.real() / (a * t);
            e.u = g * c12.imag() / (a * t);
            e.q = a / t;
        }
    }
    // A non-finite result falls back to the vector (1, 0) and reports invalid.
    e.valid = Finite(e.p) && Finite(e.u) && Finite(e.q);
    if (!e.valid) {
        e.p = 1.0;
        e.u = e.q = 0.0;
    }
    return e;
}

CKalvexIppPairCombiner::CKalvexIppPairCombiner()
{
    NoiseCalClr();
    // The default window has kDefaultWindowLen points with x = 1 / length.
    SetCombinerWindow(kDefaultWindowLen, 1.0f / (float)kDefaultWindowLen);
}

bool CKalvexIppPairCombiner::SetCombinerWindow(int32_t n, float x)
{
    // Odd or non-positive lengths are refused, and nothing changes.
    if (n <= 0 || (n & 1) != 0)
        return false;
    // A non-finite x drops the sinc factor.
    if (!std::isfinite(x))
        x = 0.0f;
    _window.assign((size_t)n, 0.0f);
    // The tone buffer only grows, so a shorter window keeps the longer buffer.
    if (_osc.size() < (size_t)n)
        _osc.assign((size_t)n, Ipp32fc{0.0f, 0.0f});
    _windowLen = n;
    const double half = 0.5 * n;
    const double b = std::numbers::pi / (half - 0.5 > 0.0 ? half - 0.5 : 0.5);
    for (int32_t i = 0; i < n; ++i) {
        // With n even, c runs over half-integers from -(half - 0.5) to half - 0.5, so c is never 0
        // and sin(cx) / cx never divides by zero. c * b spans -pi to pi, which makes the taper 0
        // at both ends.
        const double c = i - half + 0.5;
        const double s = std::sin(c * b);
        double w = s * s;
        if (x > 0.0f) {
            const double cx = c * (double)x;
            w *= std::sin(cx) / cx;
        }
        _window[(size_t)i] = (float)w;
    }
    return true;
}

bool CKalvexIppPairCombiner::SetOscillatorStep(float step)
{
    // A non-finite step is refused, and the old step is kept.
    if (!std::isfinite(step))
        return false;
    _oscStep = step;
    return true;
}

bool CKalvexIppPairCombiner::BeginBlock(int32_t n)
{
    // A refused length, like a failed tone, sets _oscLen to 0, after which Measure returns a
    // default-constructed measurement.
    if (n <= 0 || n > _windowLen || (size_t)n > _osc.size()) {
        _oscLen = 0;
        return false;
    }
    // exp(j (phase + step i)) with the frequency brought into [0, 1).
    double f = (double)_oscStep / (2.0 * std::numbers::pi);
    // The step in radians per sample becomes cycles per sample, and floor keeps the fractional
    // part: -pi / 2 gives -0.25 and then 0.75, the same tone. Float rounding can reach 1.0, which
    // wraps to 0.
    f -= std::floor(f);
    float rf = (float)f;
    if (rf >= 1.0f)
        rf = 0.0f;
    float phase = WrapPhase(_oscPhase);
    const IppStatus st = ippsTone_Direct_32fc(_osc.data(), n, 1.0f, rf, &phase, ippAlgHintNone);
    if (st < ippStsNoErr) {
        _oscLen = 0;
        return false;
    }
    // The reference is the window times the tone, so Measure produces windowed sums.
    ippsMul_32f32fc(_window.data(), _osc.data(), _osc.data(), n);
    _oscLen = n;
    // The stored phase advances by step * n, so the next block's tone continues this one.
    _oscPhase = WrapPhase((double)_oscPhase + (double)_oscStep * (double)n);
    return true;
}

PairMeasurement CKalvexIppPairCombiner::Measure(const Ipp32fc* x1, const Ipp32fc* x2, int32_t n) const
{
    PairMeasurement m;
    // An n beyond the last tone length returns the default-constructed measurement.
    if (n <= 0 || n > _oscLen)
        return m;
    // S1 = sum x1 o, S2 = sum x2 o, in four interleaved double sums each.
    const Ipp32fc* o = _osc.data();
    double r1[4] = {}, i1[4] = {}, r2[4] = {}, i2[4] = {};
    int32_t i = 0;
    // Each sum uses four independent double accumulators, combined pairwise at the end; leftover
    // samples go to lane 0.
    for (; i + 4 <= n; i += 4) {
        for (int32_t k = 0; k < 4; ++k) {
            const double orr = o[i + k].re, oi = o[i + k].im;
            r1[k] += x1[i + k].re * orr - x1[i + k].im * oi;
            i1[k] += x1[i + k].re * oi + x1[i + k].im * orr;
            r2[k] += x2[i + k].re * orr - x2[i + k].im * oi;
            i2[k] += x2[i + k].re * oi + x2[i + k].im * orr;
        }
    }
    for (; i < n; ++i) {
        const double orr = o[i].re, oi = o[i].im;
        r1[0] += x1[i].re * orr - x1[i].im * oi;
        i1[0] += x1[i].re * oi + x1[i].im * orr;
        r2[0] += x2[i].re * orr - x2[i].im * oi;
        i2[0] += x2[i].re * oi + x2[i].im * orr;
    }
    const std::complex<double> a((r1[0] + r1[1]) + (r1[2] + r1[3]), (i1[0] + i1[1]) + (i1[2] + i1[3]));
    const std::complex<double> b((r2[0] + r2[1]) + (r2[2] + r2[3]), (i2[0] + i2[1]) + (i2[2] + i2[3]));
    m.c11 = std::norm(a);
    m.c22 = std::norm(b);
    // c12 is S1 conj(S2).
    m.c12 = {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
    return m;
}

void CKalvexIppPairCombiner::NoiseCalClr()
{
    if (_verbose)
        std::printf("CKalvexDspChannelSingle2::NoiseCalClr()\n");
    _decorrelationValid = 0;
    // A calibration still collecting stops too: it would switch the
    // decorrelation on again when it completes.
    _calibrating = 0;
    _calCounter = 0;
    _calLength = kCalLenIdle;
    // The identity matrix makes Decorrelate pass both channels unchanged until a calibration
    // succeeds.
    _d[0] = {1.0f, 0.0f};
    _d[1] = {0.0f, 0.0f};
    _d[2] = {0.0f, 0.0f};
    _d[3] = {1.0f, 0.0f};
    _rho = 0.0f;
}

void CKalvexIppPairCombiner::NoiseCalStart()
{
    NoiseCalClr();
    if (_verbose)
        std::printf("CKalvexDspChannelSingle2::NoiseCalStart()\n");
    // Calibration accumulates kCalLenRun measurements, and CalibrateProcess finishes on the call
    // after that.
    _calibrating = 1;
    _calCounter = 0;
    _calLength = kCalLenRun;
    _cal11 = _cal22 = 0.0;
    _cal12 = {0.0, 0.0};
    _k11 = {1.0f, 0.0f};
    _k12 = {0.0f, 0.0f};
}

bool CKalvexIppPairCombiner::CalibrateProcess(const PairMeasurement& m)
{
    if (!_calibrating)
        return false;
    if (_calCounter < _calLength) {
        // Non-finite measurements are skipped but still counted toward the length.
        if (Finite(m.c11) && Finite(m.c22) && Finite(m.c12.real()) && Finite(m.c12.imag())) {
            _cal11 += m.c11;
            _cal22 += m.c22;
            _cal12 += m.c12;
        }
        ++_calCounter;
        return false;
    }

    const double k = 1.0 / (double)kCalLenIdle;
    const double c11 = _cal11 * k, c22 = _cal22 * k;
    const std::complex<double> c12 = _cal12 * k;
    // Calibration ends before the analysis, so a result without signal still stops it and keeps
    // the previous matrix.
    _calibrating = 0;
    _calCounter = 0;
    _calLength = kCalLenIdle;

    const PairEigen e = PairEigenAnalysis(c11, c22, c12);
    if (!e.valid) {
        if (_verbose)
            std::printf("CKalvexDspChannelSingle2::CalibrateProcess() no signal, decorrelation unchanged\n");
        return false;
    }
    double A = 1.0, W = 1.0;
    if (_whitening && e.lambda2 > 0.0) {
        // Example: lambda1 = 4 and lambda2 = 1 give B = 0.625, C = 2.5, D = 0.64, A ≈ 0.632 and W
        // ≈ 1.265, so the second output is weighted up relative to the first. Without whitening,
        // or with lambda2 <= 0, both weights stay 1.
        const double B = 0.5 * (e.lambda2 / e.lambda1 + 1.0);
        const double C = 0.5 * (e.lambda1 / e.lambda2 + 1.0);
        const double D = 2.0 / (B + C);
        A = std::sqrt(D * B);
        W = std::sqrt(D * C);
        if (!Finite(A) || !Finite(W) || !(A > 0.0) || !(W > 0.0))
            A = W = 1.0;
    }
    // Row one is the conjugate of the principal eigenvector (p + ju, q) times A, so the first
    // output is the projection onto it. Row two, (q, -(p + ju)) times W, gives (p - ju) q + q (-(p
    // - ju)) = 0 against row one, so the rows are orthogonal.
    const Ipp32fc d11{(float)(e.p * A), (float)(-e.u * A)};
    const Ipp32fc d12{(float)(e.q * A), 0.0f};
    const Ipp32fc d21{(float)(e.q * W), 0.0f};
    const Ipp32fc d22{(float)(-e.p * W), (float)(-e.u * W)};
    _d[0] = d11;
    _d[1] = d12;
    _d[2] = d21;
    _d[3] = d22;
    _rho = (float)e.rho;
    _lambda1 = e.lambda1;
    _lambda2 = e.lambda2;
    _decorrelationValid = 1;

    if (_verbose) {
        std::printf("CKalvexDspChannelSingle2::CalibrateProcess()\n");
        std::printf("c11=%11.4e c12=%11.4e+1i%11.4e c22=%11.4e rho=%.3f\n", c11, c12.real(), c12.imag(), c22,
                    e.rho);
        std::printf("lambda1=%9.2e lambda2=%9.2e\n", e.lambda1, e.lambda2);
        std::printf("v1 = %9.2e+i*%9.2e  %9.2e\n", e.p, e.u, e.q);
        std::printf("v2 = %9.2e %9.2e+i%9.2e)\n", e.q, -e.p, e.u);
        std::printf("c11 = %9.2e+i*%9.2e  c12 = %9.2e\n", d11.re, d11.im, d12.re);
        std::printf("c21 = %9.2e          c22 = %9.2e+i%9.2e\n", d21.re, d22.re, d22.im);
    }
    return true;
}

void CKalvexIppPairCombiner::Decorrelate(Ipp32fc* x1, Ipp32fc* x2, int32_t n) const
{
    const Ipp32fc d11 = _d[0], d12 = _d[1], d21 = _d[2], d22 = _d[3];
    for (int32_t i = 0; i < n; ++i) {
        // Both inputs are copied first, so writing x1 does not disturb the second row.
        const Ipp32fc a = x1[i], b = x2[i];
        x1[i].re = d11.re * a.re - d11.im * a.im + d12.re * b.re - d12.im * b.im;
        x1[i].im = d11.re * a.im + d11.im * a.re + d12.re * b.im + d12.im * b.re;
        x2[i].re = d21.re * a.re - d21.im * a.im + d22.re * b.re - d22.im * b.im;
        x2[i].im = d21.re * a.im + d21.im * a.re + d22.re * b.im + d22.im * b.re;
    }
}

bool CKalvexIppPairCombiner::SetBlendCoefficients(float a1, float a2, float phi)
{
    if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(phi))
        return false;
    // The blend is out = a1 x1 + a2 exp(j phi) x2; non-finite values are refused and the old
    // weights kept.
    _c1 = {a1, 0.0f};
    _c2 = {a2 * std::cos(phi), a2 * std::sin(phi)};
    return true;
}

void CKalvexIppPairCombiner::Blend(const Ipp32fc* x1, const Ipp32fc* x2, Ipp32fc* out, int32_t n) const
{
    const Ipp32fc c1 = _c1, c2 = _c2;
    for (int32_t i = 0; i < n; ++i) {
        // The values are copied before writing, so out may alias x1 or x2.
        const Ipp32fc a = x1[i], b = x2[i];
        out[i].re = c1.re * a.re - c1.im * a.im + c2.re * b.re - c2.im * b.im;
        out[i].im = c1.re * a.im + c1.im * a.re + c2.re * b.im + c2.im * b.re;
    }
}

void CKalvexIppPairCombiner::_RotateRamp(Ipp32fc* x, int32_t n, float from, float to)
{
    // exp(j (from + d i)) in pieces: a start value per piece (double) times
    // a table of exp(j d k) for the piece's samples.
    constexpr int32_t kPiece = 64;
    // WrapShort makes the rotation take the shorter way: going from 0 to 3 pi / 2 turns by -pi / 2
    // over the block. The last sample reaches from + d (n - 1), and the next block starts at to. n
    // must be > 0.
    const double d = WrapShort((double)to - (double)from) / (double)n;
    float tr[kPiece], ti[kPiece];
    for (int32_t k = 0; k < kPiece; ++k) {
        tr[k] = (float)std::cos(d * k);
        ti[k] = (float)std::sin(d * k);
    }
    for (int32_t start = 0; start < n; start += kPiece) {
        // Each piece restarts from a phase computed in double, so float error of the table product
        // accumulates over at most 64 samples.
        const double p = (double)from + d * (double)start;
        const float br = (float)std::cos(p), bi = (float)std::sin(p);
        const int32_t len = std::min(kPiece, n - start);
        Ipp32fc* y = x + start;
        for (int32_t k = 0; k < len; ++k) {
            const float rr = br * tr[k] - bi * ti[k];
            const float ri = br * ti[k] + bi * tr[k];
            const Ipp32fc v = y[k];
            y[k].re = rr * v.re - ri * v.im;
            y[k].im = rr * v.im + ri * v.re;
        }
    }
}

void CKalvexIppPairCombiner::_AmplitudeRamp(Ipp32fc* x, int32_t n, float from, float to)
{
    // The last sample gets from + slope (n - 1), and the next block starts exactly at to, so the
    // gain stays continuous across blocks.
    const float slope = (to - from) / (float)n;
    for (int32_t i = 0; i < n; ++i) {
        const float a = from + slope * (float)i;
        x[i].re *= a;
        x[i].im *= a;
    }
}

void CKalvexIppPairCombiner::ClearHistory()
{
    _historyIdx = 0;
    for (int32_t i = 0; i < kHistoryLen; ++i) {
        _hist11[i] = _hist22[i] = 0.0;
        _hist12[i] = {0.0, 0.0};
    }
}

void CKalvexIppPairCombiner::AutoMaxClosedLoop(Ipp32fc* x1, Ipp32fc* x2, Ipp32fc* out, int32_t n)
{
    if (n <= 0)
        return;
    // Rotation from the previous to the current phases.
    _RotateRamp(x1, n, _phase1Prev, _phase1);
    _RotateRamp(x2, n, _phase2Prev, _phase2);
    _phase1Prev = _phase1;
    _phase2Prev = _phase2;

    // Measurement into the history; the averages over all entries.
    const PairMeasurement m = Measure(x1, x2, n);
    if (Finite(m.c11) && Finite(m.c22) && Finite(m.c12.real()) && Finite(m.c12.imag())) {
        _hist11[_historyIdx] = m.c11;
        _hist22[_historyIdx] = m.c22;
        _hist12[_historyIdx] = m.c12;
        // Non-finite measurements are not stored and do not advance the ring.
        _historyIdx = (_historyIdx + 1) % kHistoryLen;
    }
    double s11 = 0.0, s22 = 0.0;
    std::complex<double> s12{0.0, 0.0};
    // All kHistoryLen entries count, including zeros left by ClearHistory, so the average builds
    // up over the first blocks.
    for (int32_t i = 0; i < kHistoryLen; ++i) {
        s11 += _hist11[i];
        s22 += _hist22[i];
        s12 += _hist12[i];
    }
    const double k = 1.0 / (double)kHistoryLen;
    _loopAvg.c11 = s11 * k;
    _loopAvg.c22 = s22 * k;
    _loopAvg.c12 = s12 * k;

    // Eigenvector, phase difference, new phases and amplitudes; a
    // history without signal keeps them.
    const PairEigen e = PairEigenAnalysis(_loopAvg.c11, _loopAvg.c22, _loopAvg.c12);
    float dphi = 0.0f, d1 = 0.0f, d2 = 0.0f;
    if (e.valid) {
        const float E = (float)e.u, F = (float)e.p, G = (float)e.q;
        _k11 = {F, -E};
        _k12 = {G, 0.0f};
        dphi = std::atan2(G * E, G * F);
        float H = E * E + F * F, I = G * G;
        const float sum = H + I;
        if (sum > 0.0f) {
            H /= sum;
            I /= sum;
            d1 = -kLoopGain * I * dphi;
            d2 = kLoopGain * H * dphi;
            // fmod keeps the phases within (-2 pi, 2 pi), and the ramp's WrapShort handles the
            // wrap.
            _phase1 = std::fmod(_phase1 + d1, 2.0f * std::numbers::pi_v<float>);
            _phase2 = std::fmod(_phase2 + d2, 2.0f * std::numbers::pi_v<float>);
            // The amplitudes are the magnitudes of the eigenvector's entries. Unlike the phases,
            // they apply in this same call through the ramps below.
            _amp1 = std::sqrt(H);
            _amp2 = std::sqrt(I);
        }
        _lambda1 = e.lambda1;
        _lambda2 = e.lambda2;
    }

    // Amplitude ramps and the sum.
    _AmplitudeRamp(x1, n, _amp1Prev, _amp1);
    _AmplitudeRamp(x2, n, _amp2Prev, _amp2);
    _amp1Prev = _amp1;
    _amp2Prev = _amp2;
    ippsAdd_32fc(x1, x2, out, n);

    if (_verbose) {
        std::printf("CKalvexDspChannelSingle2::AutoMaxClosedLoop()\n");
        std::printf("amp1 = %7.3f amp2=%7.3f\n", _amp1, _amp2);
        std::printf("dphi21 = %7.3f deltaphase1=%7.3f deltaphase2=%7.3f \n", dphi, d1, d2);
        std::printf("c11=%9.2e c12=%9.2e+i%9.2e c22=%9.2e  rho = %9.3f\n", _loopAvg.c11, _loopAvg.c12.real(),
                    _loopAvg.c12.imag(), _loopAvg.c22, e.rho);
        std::printf("lambda1=%8.2e lambda2=%8.2e\n", e.lambda1, e.lambda2);
        std::printf("Auto max K11 = (%9.2e,%9.2e) K12 = (%9.2e,%9.2e)\n", _k11.re, _k11.im, _k12.re, _k12.im);
    }
}
