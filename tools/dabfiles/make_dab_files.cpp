// Writes the DAB decoder's data files into a folder:
//   ".taps2to2048.dab"  3000 complex float taps of the 128/125 resampler's
//                       low-pass prototype (Kaiser-windowed sinc at 256 MHz,
//                       cut-off 1 MHz, gain 128)
//   ".syncds.dab"       the phase-reference tables of transmission mode I
//                       (EN 300 401 clause 14.3.2): 1536 adjacent-carrier
//                       products, then 2048 per-bin references
//   ".crctabs.dab"      CRC-16 (x^16 + x^12 + x^5 + 1) byte table, 256 high
//                       bytes then 256 low bytes
// Usage: make_dab_files <folder>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

using cf = std::complex<float>;

bool WriteFile(const std::string& path, const void* data, size_t bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_dab_files: cannot create %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    return std::fclose(f) == 0 && ok;
}

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

// Low-pass prototype at 128 x 2 MHz: passband to 768 kHz, images from
// 1.232 MHz attenuated by more than 80 dB.
std::vector<cf> ResamplerTaps()
{
    constexpr int N = 3000;
    constexpr double fs = 256e6, fc = 1e6, beta = 8.6;
    std::vector<double> h(N);
    double sum = 0.0;
    const double mid = (N - 1) / 2.0, w0 = 2.0 * fc / fs;
    for (int n = 0; n < N; ++n) {
        const double x = n - mid;
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * w0 * x) / (std::numbers::pi * w0 * x);
        const double r = 2.0 * n / (N - 1) - 1.0;
        const double win = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(beta);
        h[n] = w0 * sinc * win;
        sum += h[n];
    }
    std::vector<cf> taps(N);
    for (int n = 0; n < N; ++n)
        taps[n] = cf(static_cast<float>(h[n] / sum * 128.0), 0.0f);
    return taps;
}

// Phase of carrier k of the phase reference symbol, mode I (EN 300 401
// clause 14.3.2, tables 43 and 44).
double PhaseRef(int k)
{
    static const char* h[4] = {"0200001120002211", "0323013021232330", "0002021322022013", "0121033223212132"};
    static const int nNeg[24] = {1, 2, 0, 1, 3, 2, 2, 3, 2, 1, 2, 3, 1, 2, 3, 3, 2, 2, 2, 1, 1, 3, 1, 2};
    static const int nPos[24] = {3, 1, 1, 1, 2, 2, 1, 0, 2, 2, 3, 3, 0, 2, 1, 3, 3, 3, 3, 0, 3, 0, 1, 1};
    static const int iNeg[4] = {0, 1, 2, 3};
    static const int iPos[4] = {0, 3, 2, 1};
    int blk, kp, i, n;
    if (k < 0) {
        blk = (k + 768) / 32;
        kp = -768 + 32 * blk;
        i = iNeg[blk % 4];
        n = nNeg[blk];
    } else {
        blk = (k - 1) / 32;
        kp = 1 + 32 * blk;
        i = iPos[blk % 4];
        n = nPos[blk];
    }
    const int hv = h[i][(k - kp) % 16] - '0';
    return std::numbers::pi / 2.0 * (hv + n);
}

cf Z(int k)
{
    if (k == 0 || k < -768 || k > 768)
        return cf(0.0f, 0.0f);
    const double p = PhaseRef(k);
    return cf(static_cast<float>(std::cos(p)), static_cast<float>(std::sin(p)));
}

std::vector<cf> SyncTables()
{
    std::vector<cf> t;
    // Products X(k) conj(X(k-1)) for k = -767 .. 768, conjugated so that the
    // correlation adds up in phase.
    for (int j = 0; j < 1536; ++j) {
        const int k = -767 + j;
        t.push_back(std::conj(Z(k) * std::conj(Z(k - 1))));
    }
    // Per FFT-shifted bin b (carrier k = b - 1024): conj(Z(k)), so that
    // X(k) times the reference is the channel's frequency response.
    for (int b = 0; b < 2048; ++b)
        t.push_back(std::conj(Z(b - 1024)));
    return t;
}

std::vector<uint8_t> CrcTables()
{
    std::vector<uint8_t> t(512);
    for (int i = 0; i < 256; ++i) {
        unsigned crc = static_cast<unsigned>(i) << 8;
        for (int b = 0; b < 8; ++b)
            crc = ((crc << 1) ^ ((crc & 0x8000) ? 0x1021u : 0u)) & 0xFFFF;
        t[i] = static_cast<uint8_t>(crc >> 8);
        t[256 + i] = static_cast<uint8_t>(crc & 0xFF);
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dab_files <folder>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const auto taps = ResamplerTaps();
    const auto sync = SyncTables();
    const auto crc = CrcTables();
    static_assert(sizeof(cf) == 8);
    bool ok = WriteFile(dir + ".taps2to2048.dab", taps.data(), taps.size() * sizeof(cf));
    ok = WriteFile(dir + ".syncds.dab", sync.data(), sync.size() * sizeof(cf)) && ok;
    ok = WriteFile(dir + ".crctabs.dab", crc.data(), crc.size()) && ok;
    return ok ? 0 : 1;
}
