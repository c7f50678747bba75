// Convolutional decoder: puncturing vectors and geometries, refused
// settings, erasures, and exact decoding of code words from the independent
// numpy encoder (dab_conv_ref.py) for the FIC and the nine EEP profiles, and
// noisy code words against a double-precision MAP decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "DabGenUtil.h"
#include "dab/DabCcDecoder.h"

using dabtest::KeyValues;
using dabtest::Python;
using dabtest::RunCapture;
using dabtest::ScratchDir;

namespace {

template <class T>
std::vector<T> ReadAll(const std::string& path)
{
    std::vector<T> v;
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return v;
    v.resize(static_cast<size_t>(f.tellg()) / sizeof(T));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
    return v;
}

struct Geometry {
    std::string name;
    int PI1, L1, PI2, L2, info, coded;
    std::string args; // dab_conv_ref.py options of the profile
};

// The FIC and the nine EEP geometries as the reference lists them.
std::vector<Geometry> ReferenceGeometries()
{
    const std::string script =
        "import json,sys; g=json.load(sys.stdin)\n"
        "for i,d in enumerate(g):\n"
        "  a='--profile fic' if d['name']=='FIC' else '--profile eep --option %d --level %d --rate %d'%(d['option'],"
        "d['level'],d['rate'])\n"
        "  print('%d|%s|%d|%d|%d|%d|%d|%d|%s'%(i,d['name'].replace(' ','_'),d['PI1'],d['L1'],d['PI2'],d['L2'],"
        "d['info_bits'],d['coded_bits'],a))\n";
    ScratchDir dir;
    {
        std::ofstream(dir.file("g.py")) << script;
    }
    const std::string out = RunCapture(Python("dab_conv_ref.py", "--list") + " | " + ORVANE_PYTHON + " " +
                                       dir.file("g.py"));
    std::vector<Geometry> g;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        std::string x;
        while (std::getline(ls, x, '|'))
            f.push_back(x);
        if (f.size() != 9)
            continue;
        g.push_back({f[1], std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                     std::stoi(f[7]), f[8]});
    }
    return g;
}

int QOf(int PI1, int PI2) { return (std::max(PI1, PI2) - 1) / 8 + 2; }

} // namespace

TEST(DabCcDecoder, PuncturingVectorsOfTheStandard)
{
    struct Case {
        int PI;
        uint32_t v;
    };
    // EN 300 401 table 29 (clause 11.1.2), a few rows.
    const Case cases[] = {{1, 0xC8888888u}, {2, 0xC888C888u}, {8, 0xCCCCCCCCu}, {9, 0xECCCCCCCu},
                          {16, 0xEEEEEEEEu}, {17, 0xFEEEEEEEu}, {24, 0xFFFFFFFFu}};
    for (const Case& c : cases)
        EXPECT_EQ(CDABCcDecoder::PuncturingVector(c.PI), c.v) << "PI " << c.PI;
    for (int PI = 1; PI <= 24; ++PI)
        EXPECT_EQ(__builtin_popcount(CDABCcDecoder::PuncturingVector(PI)), 8 + PI);
}

TEST(DabCcDecoder, InvalidSettingsAreRefused)
{
    CDABCcDecoder d;
    EXPECT_FALSE(d.InitTrellis(1));
    EXPECT_FALSE(d.InitTrellis(5));
    ASSERT_TRUE(d.InitTrellis(3));
    int src = -1, out = -1;
    EXPECT_FALSE(d.SetPuncturing(24, 0, 1, 1, &src, &out));
    EXPECT_FALSE(d.SetPuncturing(-1, 0, 1, 1, &src, &out));
    EXPECT_FALSE(d.SetPuncturing(3, 2, 0, 0, &src, &out));
    EXPECT_FALSE(d.SetPuncturing(3, 2, -1, 4, &src, &out));
    EXPECT_EQ(src, -1);
    uint8_t* bits = nullptr;
    std::vector<float> soft(100, 0.0f);
    EXPECT_FALSE(d.Decode(soft.data(), &bits)) << "no geometry yet";
    EXPECT_FALSE(d.Decode(soft.data(), nullptr));
}

// The geometry check the sub-channel set-up uses without building a decoder
// gives what a decoder set up with the same values gives, and refuses what
// it refuses.
TEST(DabCcDecoder, GeometryAloneEqualsTheDecodersGeometry)
{
    struct Case {
        int pi1, pi2, l1, l2;
    };
    std::vector<Case> cases = {{24, 0, 1, 1}, {-1, 0, 1, 1}, {3, 2, 0, 0}, {3, 2, -1, 4}, {0, 0, 0, 100001}};
    for (int pi1 = 0; pi1 < 24; ++pi1)
        for (int pi2 = 0; pi2 < 24; pi2 += 5)
            cases.push_back({pi1, pi2, 1 + pi1 % 7, 3 * pi2});
    for (const Case& c : cases) {
        CDABCcDecoder d;
        ASSERT_TRUE(d.InitTrellis(4));
        int src = -1, out = -1, gsrc = -1, gout = -1;
        const bool ok = d.SetPuncturing(c.pi1, c.pi2, c.l1, c.l2, &src, &out);
        const bool gok = CDABCcDecoder::PuncturingGeometry(c.pi1, c.pi2, c.l1, c.l2, &gsrc, &gout);
        ASSERT_EQ(gok, ok) << c.pi1 << " " << c.pi2 << " " << c.l1 << " " << c.l2;
        if (ok) {
            EXPECT_EQ(gsrc, src) << c.pi1 << " " << c.pi2;
            EXPECT_EQ(gout, out) << c.pi1 << " " << c.pi2;
        }
    }
}

TEST(DabCcDecoder, FicGeometryAndErasures)
{
    CDABCcDecoder d;
    ASSERT_TRUE(d.InitTrellis(3));
    int src = 0, out = 0;
    ASSERT_TRUE(d.SetPuncturing(15, 14, 21, 3, &src, &out));
    EXPECT_EQ(src, 2304);
    EXPECT_EQ(out, 768);
    std::vector<float> soft(static_cast<size_t>(src), 0.0f);
    uint8_t* bits = nullptr;
    ASSERT_TRUE(d.Decode(soft.data(), &bits));
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < out; ++i)
        ASSERT_EQ(bits[i], 0) << i;
    // The same geometry again keeps the buffers.
    ASSERT_TRUE(d.SetPuncturing(15, 14, 21, 3, &src, &out));
    uint8_t* again = nullptr;
    ASSERT_TRUE(d.Decode(soft.data(), &again));
    EXPECT_EQ(again, bits);
}

TEST(DabCcDecoder, ReferenceCodeWordsDecodeExactly)
{
    const std::vector<Geometry> geos = ReferenceGeometries();
    ASSERT_EQ(geos.size(), 10u) << "FIC and nine EEP profiles";
    ScratchDir dir;
    for (const Geometry& g : geos) {
        SCOPED_TRACE(g.name);
        const int blocks = 3;
        const std::string soft = dir.file(g.name + ".f32"), bitsFile = dir.file(g.name + ".u8");
        ASSERT_EQ(std::system(Python("dab_conv_ref.py", g.args + " --blocks " + std::to_string(blocks) +
                                                            " --seed 7 --soft " + soft + " --bits " + bitsFile)
                                  .c_str()),
                  0);
        const auto sv = ReadAll<float>(soft);
        const auto bv = ReadAll<uint8_t>(bitsFile);
        ASSERT_EQ(sv.size(), static_cast<size_t>(blocks * g.coded));
        ASSERT_EQ(bv.size(), static_cast<size_t>(blocks * g.info));
        CDABCcDecoder d;
        ASSERT_TRUE(d.InitTrellis(QOf(g.PI1, g.PI2)));
        int src = 0, out = 0;
        ASSERT_TRUE(d.SetPuncturing(g.PI1 - 1, (g.PI2 > 0 ? g.PI2 : g.PI1) - 1, g.L1, g.L2, &src, &out));
        ASSERT_EQ(src, g.coded);
        ASSERT_EQ(out, g.info);
        for (int b = 0; b < blocks; ++b) {
            uint8_t* bits = nullptr;
            ASSERT_TRUE(d.Decode(sv.data() + static_cast<size_t>(b) * src, &bits));
            int errors = 0;
            for (int i = 0; i < out; ++i)
                errors += bits[i] != bv[static_cast<size_t>(b) * out + i];
            EXPECT_EQ(errors, 0) << "block " << b;
        }
    }
}

TEST(DabCcDecoder, ConfidentlyWrongValuesAreCorrected)
{
    // A few soft values of full confidence with the wrong sign: the clamp
    // before tanh keeps the true path alive.
    ScratchDir dir;
    ASSERT_EQ(std::system(Python("dab_conv_ref.py", "--profile fic --blocks 1 --seed 3 --amplitude 20 --flip 6 --soft " +
                                                        dir.file("s.f32") + " --bits " + dir.file("b.u8"))
                              .c_str()),
              0);
    const auto sv = ReadAll<float>(dir.file("s.f32"));
    const auto bv = ReadAll<uint8_t>(dir.file("b.u8"));
    ASSERT_EQ(sv.size(), 2304u);
    CDABCcDecoder d;
    d.InitTrellis(3);
    int src = 0, out = 0;
    d.SetPuncturing(15, 14, 21, 3, &src, &out);
    uint8_t* bits = nullptr;
    ASSERT_TRUE(d.Decode(sv.data(), &bits));
    int errors = 0;
    for (int i = 0; i < out; ++i)
        errors += bits[i] != bv[static_cast<size_t>(i)];
    EXPECT_EQ(errors, 0);
}

namespace {

// Symbol-by-symbol MAP decoding in double precision, written from the
// algorithm's definition (state by state over the 64-state trellis, no
// butterflies): the log ratio ln(P1 / P0) of every information bit.
std::vector<double> ReferenceMap(const std::vector<float>& soft, int Q, int PI1, int PI2, int L1, int L2)
{
    // Depuncturing into 4 coded bits per step.
    const int outBits = 32 * (L1 + L2), steps = outBits + 6;
    std::vector<double> dep(static_cast<size_t>(steps) * 4, 0.0);
    size_t s = 0, d = 0;
    for (int b = 0; b < L1 + L2; ++b) {
        const uint32_t v = CDABCcDecoder::PuncturingVector(b < L1 ? PI1 : PI2);
        for (int p = 0; p < 128; ++p, ++d)
            if (v & (1u << (31 - p % 32)))
                dep[d] = soft[s++];
    }
    for (int k = 0; k < 24; ++k, ++d)
        if (k % 4 < 2)
            dep[d] = soft[s++];
    EXPECT_EQ(s, soft.size());
    // Branch probability of state st, input u at step t.
    auto gamma = [&](int t, int st, int u) {
        const int label = CDABCcDecoder::EncoderLabel(st, u);
        double g = 1.0;
        for (int k = 0; k < Q; ++k) {
            const double x = std::clamp(dep[static_cast<size_t>(t) * 4 + k], -8.0, 8.0);
            const double p1 = (std::tanh(x) + 1.0) * 0.5;
            g *= ((label >> k) & 1) ? p1 : 1.0 - p1;
        }
        return g;
    };
    auto next = [](int st, int u) { return ((st << 1) | u) & 63; };
    auto normalise = [](std::vector<double>& row) {
        double sum = 0;
        for (double x : row)
            sum += x;
        for (double& x : row)
            x = sum > 0 ? x / sum : 1.0 / 64;
    };
    std::vector<std::vector<double>> alpha(static_cast<size_t>(steps), std::vector<double>(64, 0.0));
    alpha[0][0] = 1.0;
    for (int t = 0; t + 1 < steps; ++t) {
        for (int st = 0; st < 64; ++st)
            for (int u = 0; u < 2; ++u)
                alpha[static_cast<size_t>(t) + 1][static_cast<size_t>(next(st, u))] +=
                    alpha[static_cast<size_t>(t)][static_cast<size_t>(st)] * gamma(t, st, u);
        normalise(alpha[static_cast<size_t>(t) + 1]);
    }
    std::vector<double> beta(64, 0.0), llr(static_cast<size_t>(outBits));
    beta[0] = 1.0;
    for (int t = steps - 1; t >= 0; --t) {
        double p[2] = {0, 0};
        std::vector<double> prev(64, 0.0);
        for (int st = 0; st < 64; ++st)
            for (int u = 0; u < 2; ++u) {
                const double m = gamma(t, st, u) * beta[static_cast<size_t>(next(st, u))];
                p[u] += alpha[static_cast<size_t>(t)][static_cast<size_t>(st)] * m;
                prev[static_cast<size_t>(st)] += m;
            }
        if (t < outBits)
            llr[static_cast<size_t>(t)] = std::log(p[1] / p[0]);
        normalise(prev);
        beta = prev;
    }
    return llr;
}

} // namespace

TEST(DabCcDecoder, NoisyCodeWordsDecodeAsTheDoublePrecisionMapDecoder)
{
    // Noisy soft values (many raw errors) for the FIC and each EEP geometry,
    // Q = 2, 3 and 4: the decisions are those of the reference wherever its
    // two probabilities differ by more than float rounding could move them.
    const std::vector<Geometry> geos = ReferenceGeometries();
    ASSERT_EQ(geos.size(), 10u);
    ScratchDir dir;
    int compared = 0, refErrors = 0;
    for (const Geometry& g : geos) {
        SCOPED_TRACE(g.name);
        const std::string soft = dir.file(g.name + ".f32"), bitsFile = dir.file(g.name + ".u8");
        ASSERT_EQ(std::system(Python("dab_conv_ref.py", g.args + " --blocks 1 --seed 19 --amplitude 0.6 --noise 1.0" +
                                                            " --soft " + soft + " --bits " + bitsFile)
                                  .c_str()),
                  0);
        const auto sv = ReadAll<float>(soft);
        const auto bv = ReadAll<uint8_t>(bitsFile);
        ASSERT_EQ(sv.size(), static_cast<size_t>(g.coded));
        const int Q = QOf(g.PI1, g.PI2), PI2 = g.PI2 > 0 ? g.PI2 : g.PI1;
        CDABCcDecoder d;
        ASSERT_TRUE(d.InitTrellis(Q));
        int src = 0, out = 0;
        ASSERT_TRUE(d.SetPuncturing(g.PI1 - 1, PI2 - 1, g.L1, g.L2, &src, &out));
        uint8_t* bits = nullptr;
        ASSERT_TRUE(d.Decode(sv.data(), &bits));
        const std::vector<double> llr = ReferenceMap(sv, Q, g.PI1, PI2, g.L1, g.L2);
        int differ = 0;
        for (int i = 0; i < out; ++i) {
            const int ref = llr[static_cast<size_t>(i)] > 0 ? 1 : 0;
            refErrors += ref != bv[static_cast<size_t>(i)];
            if (std::fabs(llr[static_cast<size_t>(i)]) > 1e-3) {
                ++compared;
                differ += bits[i] != ref;
            }
        }
        EXPECT_EQ(differ, 0);
    }
    EXPECT_GT(refErrors, 20) << "the noise must leave errors after decoding";
    EXPECT_GT(compared, 10000);
}
