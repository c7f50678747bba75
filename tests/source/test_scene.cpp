// The emulated board's scene through the whole chain: carriers at fixed
// absolute frequencies show up in an FFT of the delivered samples at the
// offset the tuning gives them, and move when the channel is retuned.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

#include "stream_fixture.h"

namespace {

using namespace boardtest;

// Keeps a copy of the last block it was given.
class CaptureChannel : public CDspChannel {
public:
    explicit CaptureChannel(int32_t ddc) : CDspChannel(ddc) {}
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t* s, uint32_t n, uint32_t inputs) override
    {
        last.assign(s, s + static_cast<size_t>(n) * inputs * 2);
        lastInputs = inputs;
        packets.fetch_add(1);
    }
    // The last block, taken under the channel lock.
    std::vector<int32_t> Take()
    {
        CCritSecGuard g(_pCritSec);
        return last;
    }
    bool WaitFor(uint64_t n, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (packets.load() < n) {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::vector<int32_t> last;
    uint32_t lastInputs = 0;
    std::atomic<uint64_t> packets{0};
};

struct Peak {
    double freqHz;
    double snrDb;  // peak power over the median bin
};

// Strongest bin of a Hann-windowed FFT of the first input of the block.
Peak strongest(const std::vector<int32_t>& block, uint32_t inputs, double fs)
{
    const size_t n = block.size() / (2 * inputs);
    fftwf_complex* buf = fftwf_alloc_complex(n);
    fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
    for (size_t i = 0; i < n; ++i) {
        const float w = 0.5f - 0.5f * std::cos(6.2831853f * static_cast<float>(i) / static_cast<float>(n));
        buf[i][0] = w * static_cast<float>(block[i * 2 * inputs]) / 1073741824.0f;
        buf[i][1] = w * static_cast<float>(block[i * 2 * inputs + 1]) / 1073741824.0f;
    }
    fftwf_execute(plan);
    std::vector<double> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = double(buf[i][0]) * buf[i][0] + double(buf[i][1]) * buf[i][1];
    fftwf_destroy_plan(plan);
    fftwf_free(buf);
    const size_t k = static_cast<size_t>(std::max_element(p.begin(), p.end()) - p.begin());
    std::vector<double> sorted = p;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(n / 2), sorted.end());
    const double bin = fs / static_cast<double>(n);
    const double f = (k < n / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n)) * bin;
    return {f, 10.0 * std::log10(p[k] / sorted[n / 2])};
}

class SceneTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ds->_pUserCB = UserCallback;
        ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF1, &hf1));
        ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF1, &vhf1));
    }
    void TearDown() override { BoardTest::TearDown(); }

    void OpenScene()
    {
        EmuBoardConfig cfg;
        cfg.dataMode = EmuDataMode::Scene;
        cfg.pacing = EmuPacing::HostPaced;
        cfg.carriers = {{0, 14200000.0, 0.01}, {2, 145500000.0, 0.01}, {2, 98500000.0, 0.01}};
        cfg.noiseAmplitude = 1e-5;
        OpenBoard(cfg);
    }

    // A block produced after everything queued so far: the ring of 61
    // transfers may hold packets made with the previous tuning.
    std::vector<int32_t> Fresh(CaptureChannel& ch)
    {
        const uint64_t now = ch.packets.load();
        EXPECT_TRUE(ch.WaitFor(now + 70, 10000));
        return ch.Take();
    }

    CaptureChannel hf1{0};
    CaptureChannel vhf1{2};
};

TEST_F(SceneTest, HfCarrierSitsAtItsOffsetAndMovesWithTheTuning)
{
    OpenScene();
    SetEnables(gs, (1u << LOGCH_HF1), 0);
    gs.dDDCFreq[KX4CH_HF1] = 14150000.0;
    ASSERT_TRUE(ds->Start());
    const double fs = 250000.0;
    const double bin = fs / 2048;

    struct Case {
        double tune, offset;
    } cases[] = {{14150000.0, 50000.0}, {14100000.0, 100000.0}, {14250000.0, -50000.0}, {14200000.0, 0.0}};
    for (const Case& c : cases) {
        gs.dDDCFreq[KX4CH_HF1] = c.tune;
        ASSERT_EQ(ds->SetChannelFrequency(KX4CH_HF1), 6);
        const std::vector<int32_t> block = Fresh(hf1);
        ASSERT_EQ(block.size(), 2u * 2048u);
        const Peak p = strongest(block, 1, fs);
        EXPECT_NEAR(p.freqHz, c.offset, 1.5 * bin) << "tuned to " << c.tune;
        EXPECT_GT(p.snrDb, 40.0);
    }
    ds->Stop();
}

TEST_F(SceneTest, VhfCarrierOnTheSecondBandClock)
{
    OpenScene();
    SetEnables(gs, (1u << LOGCH_VHF1), 1);
    // 145.4 MHz lies in the zone that needs the 200 MHz clock.
    gs.dDDCFreq[KX4CH_VHF1] = 145400000.0;
    ASSERT_EQ(ds->SetChannelFrequency(KX4CH_VHF1), 6);
    ASSERT_EQ(gs.nVHFBandIdx, 1);
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(board().AdcClockHz(), 200e6);
    const double fs = 500000.0;
    const std::vector<int32_t> block = Fresh(vhf1);
    ASSERT_EQ(block.size(), 2u * 4096u);
    Peak p = strongest(block, 1, fs);
    EXPECT_NEAR(p.freqHz, 100000.0, 1.5 * fs / 4096);
    EXPECT_GT(p.snrDb, 40.0);
    ds->Stop();

    // Back on band 0 (250 MHz clock) near the broadcast carrier.
    gs.dDDCFreq[KX4CH_VHF1] = 98600000.0;
    ASSERT_EQ(ds->SetChannelFrequency(KX4CH_VHF1), 6);
    ASSERT_EQ(gs.nVHFBandIdx, 0);
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(board().AdcClockHz(), 250e6);
    p = strongest(Fresh(vhf1), 1, fs);
    EXPECT_NEAR(p.freqHz, -100000.0, 1.5 * fs / 4096);
    ds->Stop();
}

TEST_F(SceneTest, InputSwitchedOffCarriesOnlyNoise)
{
    OpenScene();
    SetEnables(gs, (1u << LOGCH_HF1), 0);
    gs.dDDCFreq[KX4CH_HF1] = 14150000.0;
    ASSERT_TRUE(ds->Start());
    const Peak on = strongest(Fresh(hf1), 1, 250000.0);
    EXPECT_GT(on.snrDb, 40.0);
    // The front-end tab's way: edit the block and send it at once.
    FrontEndBlock[0] &= static_cast<uint8_t>(~0x01);
    ASSERT_EQ(ds->_FrontEndSend(), 6);
    const Peak off = strongest(Fresh(hf1), 1, 250000.0);
    EXPECT_LT(off.snrDb, 20.0);
    ds->Stop();
}

}  // namespace
