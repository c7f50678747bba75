// MSC sub-channel decoding of the frame decoder: the time de-interleaver's
// delays, the recovery of the generator's counter payload through time
// interleaving, EEP coding and energy dispersal for each of the nine EEP
// profiles, and the refusal of sub-channel settings that do not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DabGenUtil.h"
#include "DabRunDir.h"
#include "dab/DabFrameDecoder.h"
#include "dab/DabTimeDeinterleaver.h"

namespace {

constexpr int kFrameSoft = DAB_DATA_SYMBOLS * DAB_SOFTBITS_PER_SYMBOL;

TEST(DabTimeDeinterleaver, DelaysEachValueByTheComplementOfItsSendDelay)
{
    static constexpr int R[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    constexpr int size = 37;
    CDABTimeDeinterleaver d;
    ASSERT_TRUE(d.SetCifSize(size));
    std::vector<float> cif(size);
    for (int t = 0; t < 40; ++t) {
        for (int i = 0; i < size; ++i)
            cif[i] = static_cast<float>(t * 1000 + i);
        float* out = nullptr;
        const bool ready = d.Process(cif.data(), &out);
        ASSERT_EQ(ready, t >= 15) << t;
        if (!ready)
            continue;
        // Value i comes from the CIF received R(i mod 16) after the oldest held one.
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(out[i], static_cast<float>((t - 15 + R[i % 16]) * 1000 + i)) << t << " " << i;
    }
    // The same size restarts the count and keeps the store.
    ASSERT_TRUE(d.SetCifSize(size));
    EXPECT_EQ(d.CifsReceived(), 0);
    float* out = nullptr;
    EXPECT_FALSE(d.Process(cif.data(), &out));
    // A caller's buffer receives the values.
    for (int k = 0; k < 15; ++k)
        d.Process(cif.data(), &out);
    std::vector<float> mine(size, -1.0f);
    float* p = mine.data();
    ASSERT_TRUE(d.Process(cif.data(), &p));
    EXPECT_EQ(p, mine.data());
    EXPECT_EQ(mine[0], cif[0]);
}

TEST(DabTimeDeinterleaver, RefusesInvalidSettings)
{
    CDABTimeDeinterleaver d;
    float v = 0.0f;
    float* out = nullptr;
    EXPECT_FALSE(d.Process(&v, &out)); // no size yet
    EXPECT_FALSE(d.SetCifSize(0));
    EXPECT_FALSE(d.SetCifSize(-64));
    ASSERT_TRUE(d.SetCifSize(64));
    EXPECT_FALSE(d.Process(&v, nullptr));
    EXPECT_EQ(d.CifSize(), 64);
}

struct EepCase {
    const char* name;
    int option, level, rate, subch, cu;
};

// The nine profiles of clause 11.3.2 whose geometries differ (2-A twice:
// n = 1 has its own vectors), each in its own sub-channel of one ensemble.
const EepCase kCases[] = {
    {"1A_64", 0, 0, 64, 1, 96},  {"2A_48", 0, 1, 48, 2, 48},  {"2A_8", 0, 1, 8, 3, 8},
    {"3A_64", 0, 2, 64, 4, 48},  {"4A_96", 0, 3, 96, 5, 48},  {"1B_32", 1, 0, 32, 6, 27},
    {"2B_64", 1, 1, 64, 7, 42},  {"3B_96", 1, 2, 96, 8, 54},  {"4B_128", 1, 3, 128, 63, 60},
};
constexpr int kFrames = 10;

uint32_t ServiceId(size_t k) { return 0x1001 + static_cast<uint32_t>(k); }

// Generated files of soft frames shared by the cases: noiseless values of
// +-4, and values of +-1 with Gaussian noise (sigma 0.3, fixed seed: a raw bit error rate near 4e-4).
class MscFile {
public:
    static MscFile& Get(bool noisy = false)
    {
        static MscFile clean(false), noise(true);
        return noisy ? noise : clean;
    }
    bool ok() const { return _ok; }
    const float* Frame(int f) const { return _soft.data() + static_cast<size_t>(f) * kFrameSoft; }

private:
    explicit MscFile(bool noisy)
    {
        std::string args = "--frames " + std::to_string(kFrames) + " --soft " + _dir.file("msc.f32");
        if (noisy)
            args += " --amplitude 1 --noise 0.3 --seed 7";
        for (size_t k = 0; k < std::size(kCases); ++k) {
            const EepCase& c = kCases[k];
            char svc[96];
            std::snprintf(svc, sizeof svc, " --service %04X:S%zu:1:%d:%d:%d:%d", ServiceId(k), k, c.subch, c.rate,
                          c.option, c.level);
            args += svc;
        }
        int status = -1;
        dabtest::RunCapture(dabtest::Python("dab_msc_soft.py", args), &status);
        if (status != 0)
            return;
        _soft.resize(static_cast<size_t>(kFrames) * kFrameSoft);
        FILE* f = std::fopen(_dir.file("msc.f32").c_str(), "rb");
        if (f == nullptr)
            return;
        _ok = std::fread(_soft.data(), sizeof(float), _soft.size(), f) == _soft.size();
        std::fclose(f);
    }
    dabtest::ScratchDir _dir;
    std::vector<float> _soft;
    bool _ok = false;
};

class MscDecode : public ::testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(MscDecode, RecoversTheCounterPayloadOfEveryLogicalFrame)
{
    const size_t k = std::get<0>(GetParam());
    const EepCase& c = kCases[k];
    const MscFile& file = MscFile::Get(std::get<1>(GetParam()));
    ASSERT_TRUE(file.ok());
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    auto dec = std::make_unique<CDABFrameDecoder>();
    dec->verbose = false;
    std::vector<std::vector<uint8_t>> frames;
    dec->logicalFrameSink = [&](const uint8_t* b, int n) { frames.emplace_back(b, b + n); };
    dec->SelectService(ServiceId(k));

    int firstConfigured = -1;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(dec->DecodeFrame(file.Frame(f)));
        if (dec->mscConfigured && firstConfigured < 0)
            firstConfigured = f;
    }
    ASSERT_GE(firstConfigured, 0) << "service never configured";
    const DABSubchInfo& e = dec->subch[c.subch];
    EXPECT_EQ(e.size, c.cu);
    EXPECT_EQ(e.bitRate, c.rate);

    // The de-interleaver starts with the first CIF of the configuring frame
    // and delivers from its 16th CIF on: logical frame n = 4 f0 + j.
    const int expected = DAB_CIFS_PER_FRAME * (kFrames - firstConfigured) - 15;
    ASSERT_GT(expected, 0) << "configured too late: frame " << firstConfigured;
    RecordProperty("logical_frames", expected);
    RecordProperty("first_configured_frame", firstConfigured);
    ASSERT_EQ(static_cast<int>(frames.size()), expected);
    EXPECT_EQ(dec->mscFramesDecoded, static_cast<uint64_t>(expected));
    const size_t bytes = static_cast<size_t>(3 * c.rate); // 24 x rate bits per 24 ms
    for (int j = 0; j < expected; ++j) {
        ASSERT_EQ(frames[j].size(), bytes);
        const int n = DAB_CIFS_PER_FRAME * firstConfigured + j;
        int wrong = 0;
        for (size_t i = 0; i < bytes; ++i)
            wrong += frames[j][i] != static_cast<uint8_t>((n + static_cast<int>(i) + c.subch) & 0xFF);
        EXPECT_EQ(wrong, 0) << "logical frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Eep, MscDecode,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kCases)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& i) {
                             return std::string(kCases[std::get<0>(i.param)].name) +
                                    (std::get<1>(i.param) ? "_noisy" : "_clean");
                         });

TEST(MscService, ChangeRestartsTheDeinterleaverAndDecodesTheNewSubchannel)
{
    const MscFile& file = MscFile::Get();
    ASSERT_TRUE(file.ok());
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    auto dec = std::make_unique<CDABFrameDecoder>();
    dec->verbose = false;
    std::vector<std::vector<uint8_t>> frames;
    dec->logicalFrameSink = [&](const uint8_t* b, int n) { frames.emplace_back(b, b + n); };
    constexpr size_t a = 3, b = 5; // 64 kbit/s 3-A, then 32 kbit/s 1-B
    dec->SelectService(ServiceId(a));
    constexpr int change = 4;
    // The demodulator's order: the FIC as soon as its symbols are in, the
    // MSC with the whole frame.
    for (int f = 0; f < change; ++f) {
        ASSERT_TRUE(dec->DecodeFic(file.Frame(f)));
        ASSERT_TRUE(dec->DecodeMsc(file.Frame(f)));
    }
    ASSERT_TRUE(dec->mscConfigured);
    ASSERT_EQ(static_cast<int>(frames.size()), DAB_CIFS_PER_FRAME * change - 15);
    frames.clear();
    dec->SelectService(ServiceId(b));
    EXPECT_FALSE(dec->mscConfigured);
    for (int f = change; f < kFrames; ++f) {
        ASSERT_TRUE(dec->DecodeFrame(file.Frame(f)));
        // Nothing before the 16th CIF after the change, i.e. the fourth frame.
        if (f < change + 3) {
            EXPECT_TRUE(frames.empty()) << f;
        }
    }
    ASSERT_EQ(static_cast<int>(frames.size()), DAB_CIFS_PER_FRAME * (kFrames - change) - 15);
    const EepCase& c = kCases[b];
    for (size_t j = 0; j < frames.size(); ++j) {
        const int n = DAB_CIFS_PER_FRAME * change + static_cast<int>(j);
        ASSERT_EQ(frames[j].size(), static_cast<size_t>(3 * c.rate));
        int wrong = 0;
        for (size_t i = 0; i < frames[j].size(); ++i)
            wrong += frames[j][i] != static_cast<uint8_t>((n + static_cast<int>(i) + c.subch) & 0xFF);
        EXPECT_EQ(wrong, 0) << "logical frame " << n;
    }
}

// Bytes of logical frame n of sub-channel subch: byte i = (n + i + subch) mod
// 256; n of the frame when every byte follows that rule, else -1.
int CounterFrame(const uint8_t* b, int len, int subch)
{
    const int n = (b[0] - subch) & 0xFF;
    for (int i = 0; i < len; ++i)
        if (b[i] != static_cast<uint8_t>((n + i + subch) & 0xFF))
            return -1;
    return n;
}

TEST(MscEndToEnd, HarnessRecoversTheCounterPayloadFromTheSignal)
{
    if (std::string(ORVANE_DAB_HARNESS).empty())
        GTEST_SKIP() << "orvane_dab harness not built";
    dabtest::ScratchDir dir;
    int status = -1;
    dabtest::RunCapture(dabtest::Python("dabgen.py", "--seconds 1.5 --snr 12 --seed 5 "
                                                     "--service 1001:One:1:4:64:0:2 --service 1002:Two:1:9:32:1:0 "
                                                     "--i32 " + dir.file("s.iq32") + " > /dev/null"),
                        &status);
    ASSERT_EQ(status, 0);
    struct Svc {
        const char* id;
        int subch, bytes;
    };
    for (const Svc& v : {Svc{"1001", 4, 192}, Svc{"1002", 9, 96}}) {
        const std::string out = dir.file(std::string(v.id) + ".msc");
        const std::string text = dabtest::RunCapture(std::string(ORVANE_DAB_HARNESS) + " --dir " + ORVANE_RUN_DIR +
                                                     " --service " + v.id + " --msc-out " + out + " " +
                                                     dir.file("s.iq32") + " 2>/dev/null");
        std::vector<uint8_t> data;
        if (FILE* f = std::fopen(out.c_str(), "rb")) {
            uint8_t buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                data.insert(data.end(), buf, buf + n);
            std::fclose(f);
        }
        ASSERT_EQ(data.size() % v.bytes, 0u) << v.id;
        const int frames = static_cast<int>(data.size()) / v.bytes;
        // 62 CIFs in 1.5 s, less lock time and the 15-CIF de-interleaving delay.
        EXPECT_GE(frames, 30) << v.id << "\n" << text;
        EXPECT_NE(text.find("msc_frames " + std::to_string(frames) + "\n"), std::string::npos) << text;
        int prev = -1;
        for (int j = 0; j < frames; ++j) {
            const int n = CounterFrame(data.data() + static_cast<size_t>(j) * v.bytes, v.bytes, v.subch);
            ASSERT_GE(n, 0) << v.id << " logical frame " << j;
            if (prev >= 0) {
                ASSERT_EQ(n, (prev + 1) & 0xFF) << v.id << " logical frame " << j;
            }
            prev = n;
        }
    }
}

TEST(MscConfigure, RefusesSubchannelsThatDoNotFit)
{
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    auto dec = std::make_unique<CDABFrameDecoder>();
    dec->verbose = false;
    dec->SelectService(0x1001);
    auto set = [&](int id, int start, int option, int level, int size, int rate) {
        DABSubchInfo& e = dec->subch[id];
        e = DABSubchInfo{};
        e.valid = 1;
        e.startAddr = start;
        e.option = static_cast<uint8_t>(option);
        e.protLevel = static_cast<uint8_t>(level);
        e.size = size;
        e.bitRate = rate;
    };
    struct Bad {
        const char* what;
        int id, start, option, level, size, rate;
    };
    const Bad bad[] = {
        {"size 0 (not received)", 5, 0, 0, 2, 0, 0},
        {"past the CIF end", 5, 820, 0, 2, 48, 64},
        {"start beyond the CIF", 5, 900, 0, 2, 6, 8},
        {"larger than a CIF", 5, 0, 0, 0, 1020, 680},
        {"EEP-A rate below 8 (n = 0)", 5, 0, 0, 2, 4, 5},
        {"EEP-B rate below 32 (n = 0)", 5, 0, 1, 3, 14, 29},
        {"size other than the coded length", 5, 0, 0, 2, 47, 62},
        {"bit rate that does not match the size", 5, 0, 1, 0, 27, 64},
    };
    for (const Bad& b : bad) {
        set(b.id, b.start, b.option, b.level, b.size, b.rate);
        EXPECT_FALSE(dec->MSCServiceConfigure(b.id)) << b.what;
        EXPECT_FALSE(dec->mscConfigured) << b.what;
    }
    for (int id : {64, 255, -1, 1 << 20})
        EXPECT_FALSE(dec->MSCServiceConfigure(id)) << id;

    // A valid entry (64 kbit/s EEP 3-A, 48 CU) is taken; a later refusal
    // leaves the MSC unconfigured.
    set(5, 816, 0, 2, 48, 64);
    EXPECT_TRUE(dec->MSCServiceConfigure(5));
    EXPECT_TRUE(dec->mscConfigured);
    set(6, 817, 0, 2, 48, 64);
    EXPECT_FALSE(dec->MSCServiceConfigure(6));
    EXPECT_FALSE(dec->mscConfigured);
    // Option values other than 0 are EEP-B (32 kbit/s 1-B, 27 CU).
    set(7, 0, 5, 0, 27, 32);
    EXPECT_TRUE(dec->MSCServiceConfigure(7));
}

} // namespace
