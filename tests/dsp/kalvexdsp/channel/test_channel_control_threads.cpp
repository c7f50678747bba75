// Settings changed from a second thread while samples stream: the single
// channel and the pair channel under every kind of control operation, and a
// sound device that takes its time to open while the samples go on.
// Run under ThreadSanitizer (THREADING list).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ChannelGraphTestUtil.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "platform/audio/AudioNullBackend.h"

namespace {

// The null device, whose opening of a named device waits at a gate while
// the gate is armed.
class GatedBackend : public CAudioNullBackend {
public:
    GatedBackend() : CAudioNullBackend(48000, "") {}

    // Arming also clears _open and _entered, so each arming needs its own Open and signals a fresh
    // arrival; a stale Open from an earlier round cannot let the next opening through.
    void Arm()
    {
        std::lock_guard<std::mutex> g(_m);
        _armed = true;
        _open = false;
        _entered = false;
    }
    // Releases an opening held at the gate; the flag is set under the lock so the waiter's
    // predicate sees it even if it has not yet started waiting.
    void Open()
    {
        std::lock_guard<std::mutex> g(_m);
        _open = true;
        _cv.notify_all();
    }
    // Waits (bounded) until an opening reached the gate.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> g(_m);
        // The predicate covers an opening that reached the gate before this call; the result is
        // false only when 20 seconds pass without one.
        return _cv.wait_for(g, std::chrono::seconds(20), [this] { return _entered; });
    }

protected:
    // Only a non-null, non-empty id is held; others go straight to the null device. The wait
    // releases _m, which lets Open take the lock, and disarming afterwards lets every later
    // opening through until Arm is called again.
    AudioResult _ResolveDevice(const wchar_t* id, std::wstring& resolved) override
    {
        if (id && id[0] != L'\0') {
            std::unique_lock<std::mutex> g(_m);
            if (_armed) {
                // Signals before blocking so WaitEntered wakes while this thread is still held at
                // the gate.
                _entered = true;
                _cv.notify_all();
                _cv.wait(g, [this] { return _open; });
                _armed = false;
            }
        }
        return CAudioNullBackend::_ResolveDevice(id, resolved);
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _armed = false, _open = false, _entered = false;
};

std::vector<int32_t> AmWords(uint32_t n, int64_t start, double fs, double fo, int32_t inputs)
{
    std::vector<int32_t> w(2 * (size_t)n * inputs);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = (double)(start + i) / fs;
        const std::complex<double> v =
            std::polar(0.05 * (1.0 + 0.5 * std::cos(2.0 * M_PI * 1000.0 * t)), 2.0 * M_PI * fo * t) * 1073741824.0;
        for (int32_t k = 0; k < inputs; ++k) {
            w[2 * ((size_t)i * inputs + k)] = (int32_t)std::lround(v.real() * (k ? 0.7 : 1.0));
            w[2 * ((size_t)i * inputs + k) + 1] = (int32_t)std::lround(v.imag() * (k ? 0.7 : 1.0));
        }
    }
    return w;
}

// Waits until the sample thread has delivered `count` more packets; false
// when it has not within 20 s (it is stuck).
bool WaitPackets(const std::atomic<int64_t>& packets, int64_t from, int64_t count)
{
    // Spins with yield rather than sleeping, so a fast feeder is noticed at once; the deadline
    // turns a stuck sample thread into a failure rather than a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (packets.load() < from + count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Tests change FIR set entries, so defaults are restored both before and after each test to keep
// tests independent.
class ControlThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullAudio);
        FirSetTableRestoreDefaults();
    }
    void TearDown() override { FirSetTableRestoreDefaults(); }
};

TEST_F(ControlThreadsTest, SingleChannelSettingsChangeWhileSamplesStream)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1, 10000);
    TappedChannel tc(0, rec, L"null:0");
    // Puts the sub-channel on the 10 kHz carrier that the feeder generates.
    tc.channel->UpdateSubchFrequencyShift(0, 10000);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> packets{0};
    // Each packet starts from a fresh copy of base, so whatever Feed leaves in w never carries
    // into the next packet.
    std::thread feeder([&] {
        const std::vector<int32_t> base = AmWords(2048, 0, 250000, 10000, 1);
        std::vector<int32_t> w;
        while (!stop.load()) {
            w = base;
            tc.Feed(w, 2048);
            packets.fetch_add(1);
        }
    });

    // The list ends on IQ, which is what the record must show at the end; every code is expected
    // to be accepted.
    const int32_t codes[] = {EDEMOD_USB, EDEMOD_CW, EDEMOD_FM, EDEMOD_WFM, EDEMOD_SAM, EDEMOD_AM, EDEMOD_IQ};
    int32_t refused = 0;
    for (int round = 0; round < 3; ++round) {
        for (int32_t code : codes) {
            // Taken before the settings so the wait below proves at least two packets ran while
            // this round's settings were applied.
            const int64_t before = packets.load();
            int32_t result = 0;
            if (tc.channel->CheckSubChanDemodulation(0, 0, code))
                EXPECT_TRUE(tc.channel->UpdateSubChanDemodulation(0, 0, code));
            else
                ++refused;
            // Only rows that Check accepts are applied, so a row that is invalid for the current
            // demodulation is skipped rather than forced.
            for (int32_t row = 0; row < 7; ++row)
                if (tc.channel->CheckSubchIFBandwidth(0, 0, row))
                    tc.channel->UpdateSubchIFBandwidth(0, 0, row);
            tc.channel->UpdateSubchFrequencyShift(0, 9000.0 + 100.0 * round);
            tc.channel->SetSubChannelAgc(0, round % 2, 20.0f + round);
            tc.channel->SetSubChannelVol(0, -3.0f * round, round % 3);
            tc.channel->SetSubChannelVolAux(0, -6.0f, 0);
            tc.channel->SetSubChannelMute(0, round == 1);
            tc.channel->SetSubChannelSquelch(0, round == 2, -110.0f);
            tc.channel->SetSubChannelSMeterMode(0, round % 2);
            tc.channel->SetSpectrumAvg(3 + round);
            tc.channel->SetSubChannelAvg(0, 2 + round);
            tc.channel->SetChannelNoiseBlanker(round % 2 == 0, 10.0f);
            tc.channel->SetSubChannelNoiseBlanker(0, round % 2 == 1, 12.0f);
            tc.channel->SetCwPitch(500.0f + 50.0f * round, (uint8_t)(round % 2));
            tc.channel->SetRttyFreq(1000.0f, 1);
            tc.channel->SetQuadratureSAM(round == 1);
            tc.channel->SetSubChannelDeenphasis(0, round == 0 ? 50.0f : 75.0f);
            tc.channel->SetSubChannelNoiseReduction(0, round == 1, 30.0f, 40.0f);
            tc.channel->SetSubChannelAutoNotch(0, round == 2, 30.0f, 40.0f);
            if (tc.channel->CheckSubChanFilterParams(0, 0, 3000.0f, 0.0f))
                tc.channel->UpdateSubChanFilterParams(0, 0, 3000.0f, 0.0f);
            tc.channel->SetFirSetEntry(0, EDEMOD_AM, 3, 4000.0f + round, 0.0f);
            tc.channel->CheckChannelSampleRate(round % 2, &result);
            (void)tc.channel->GetSubChannelSMeter(0);
            (void)tc.channel->GetSubChannelWfmStatus(0);
            std::vector<float> spectrum(4096);
            tc.channel->GetChannelSpectrum(spectrum.data(), 2048);
            // The sample thread keeps going between the settings.
            ASSERT_TRUE(WaitPackets(packets, before, 2));
        }
        // The audio device is switched once, between rounds, while samples keep streaming.
        if (round == 1)
            tc.channel->SetSubChannelAudio1Id(0, L"null:0");
    }
    stop.store(true);
    feeder.join();
    EXPECT_EQ(refused, 0);
    // Three rounds of seven codes, each waiting for two packets, give at least 42 packets, so more
    // than 40 must have been seen.
    EXPECT_GT(packets.load(), 40);
    ASSERT_FALSE(tc.left.empty());
    for (float v : tc.left)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(+tc.record.nDemodCode, EDEMOD_IQ);
}

TEST_F(ControlThreadsTest, ChannelRateChangesWhileSamplesStream)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_USB, 2, 20000);
    TappedChannel tc(1, rec);
    tc.channel->UpdateSubchFrequencyShift(0, 20000);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> packets{0};
    std::atomic<int32_t> rateIdx{0};
    std::thread feeder([&] {
        int64_t t = 0;
        while (!stop.load()) {
            const int32_t idx = rateIdx.load();
            // Sample count and rate both scale by 2^idx, so every packet covers the same 8.192 ms;
            // for idx 1 that is 4096 samples at 500000.
            const uint32_t n = 2048u << idx;
            std::vector<int32_t> w = AmWords(n, t, 250000 << idx, 20000, 1);
            t += n;
            tc.Feed(w, n);
            packets.fetch_add(1);
        }
    });
    for (int32_t idx : {1, 3, 2, 0, 2, 1}) {
        const int64_t before = packets.load();
        int32_t result = 0;
        // The channel rate changes before the feeder switches, so a packet at the old rate may
        // meet the new setting; that interleaving is what is exercised.
        ASSERT_TRUE(tc.channel->CheckChannelSampleRate(idx, &result));
        ASSERT_TRUE(tc.channel->UpdateChannelSampleRate(idx));
        rateIdx.store(idx);
        ASSERT_TRUE(WaitPackets(packets, before, 3));
    }
    stop.store(true);
    feeder.join();
    // The last index is 1, so the record must hold 250000 << 1 = 500000.
    EXPECT_EQ(+tc.record.nSampleRate, 500000);
    for (float v : tc.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ControlThreadsTest, PairControlsChangeWhileSamplesStream)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1, 5000);
    // Two inputs feed this channel; the feeder holds the channel lock around each packet, while
    // the controls below are called from this thread without it.
    CKalvexDspChannelSingle2 pair(0, &rec, nullptr, nullptr);
    pair.UpdateSubchFrequencyShift(0, 5000);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> packets{0};
    std::thread feeder([&] {
        int64_t t = 0;
        while (!stop.load()) {
            // Two inputs per sample, the second at 0.7 amplitude, so the combiner has correlated
            // inputs of unequal level.
            std::vector<int32_t> w = AmWords(2048, t, 250000, 5000, 2);
            t += 2048;
            pair.Lock();
            pair.ProcessInputData(w.data(), 2048, 2);
            pair.Unlock();
            packets.fetch_add(1);
        }
    });
    for (int round = 0; round < 40; ++round) {
        const int64_t before = packets.load();
        pair.SetBlendMode(round % 6);
        pair.Preprocess(round % 3);
        // Cycles through five values from 0 to 0.016, including zero.
        pair.SetCorrelationBTc((float)(round % 5) * 1000.0f / 250000.0f);
        pair.SetBlendCoefficients(0.5f, 0.8f, 0.1f * round);
        // Every seventh round also retunes by a few hertz, so the shift changes while blending is
        // active.
        if (round % 7 == 0)
            pair.UpdateSubchFrequencyShift(0, 5000.0 + round);
        (void)pair.GetRho();
        (void)pair.IsCalibrating();
        (void)pair.IsDecorrelationValid();
        (void)pair.GetBlendMode();
        pair.SetSubChannelVol(0, -1.0f, 0);
        ASSERT_TRUE(WaitPackets(packets, before, 2));
    }
    stop.store(true);
    feeder.join();
    // The combiner's state is read under the channel lock, the same lock the feeder used while
    // writing it.
    pair.Lock();
    const CKalvexIppPairCombiner& c = pair.GetCombiner();
    EXPECT_TRUE(std::isfinite(c.GetPhase1()) && std::isfinite(c.GetPhase2()));
    EXPECT_TRUE(std::isfinite(c.GetAmp1()) && std::isfinite(c.GetAmp2()));
    EXPECT_TRUE(std::isfinite(c.GetRho()));
    pair.Unlock();
}

TEST_F(ControlThreadsTest, SamplesGoOnWhileANewSoundDeviceOpens)
{
    auto gated = std::make_shared<GatedBackend>();
    // The gated device becomes the global backend; the inner scope ends, destroying the channel,
    // before the backend is reset.
    SetAudioBackend(gated);
    {
        TestSource src(0);
        AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1, 10000);
        TappedChannel tc(0, rec);
        tc.channel->UpdateSubchFrequencyShift(0, 10000);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> packets{0};
        std::thread feeder([&] {
            const std::vector<int32_t> base = AmWords(2048, 0, 250000, 10000, 1);
            while (!stop.load()) {
                std::vector<int32_t> w = base;
                tc.Feed(w, 2048);
                packets.fetch_add(1);
            }
        });
        // Armed before the control thread starts, so its first named opening is held at the gate.
        gated->Arm();
        std::atomic<bool> swapped{false};
        std::thread gui([&] { swapped.store(tc.channel->SetSubChannelAudio1Id(0, L"null:0")); });
        // From here on, the control thread is known to be blocked inside the device opening.
        ASSERT_TRUE(gated->WaitEntered());
        // The device is still opening: the sample thread must go on.
        const int64_t at = packets.load();
        bool progressed = false;
        // Allows up to about 20 s (20000 sleeps of 1 ms) for 20 packets while the opening is still
        // held.
        for (int i = 0; i < 20000 && !progressed; ++i) {
            progressed = packets.load() >= at + 20;
            if (!progressed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(progressed) << "the sample thread waited for the sound device";
        // While the gate is closed, the switch must not yet report success.
        EXPECT_FALSE(swapped.load());
        gated->Open();
        gui.join();
        EXPECT_TRUE(swapped.load());
        // After the switch completes, the sub-channel's aux output is expected to be enabled.
        EXPECT_TRUE(tc.channel->GetSubChannel(0)->GetAudioOutAux()->GetEnable());
        // Streaming must also continue once the new device is in place.
        EXPECT_TRUE(WaitPackets(packets, packets.load(), 5));
        stop.store(true);
        feeder.join();
    }
    SetAudioBackend(nullptr);
}

} // namespace
