// The channel graph with a sample thread and a GUI thread at once: the
// sample thread delivers packets under the channel lock as the data source
// does, while the GUI thread reads spectra and the S-meter, retunes the
// sub-channel, changes AGC, noise reduction and notch, and the data source
// changes the channel scale. Meant for ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "ChannelGraphTestUtil.h"

namespace {

TEST(ChannelGraphThreads, SampleThreadAndGuiThread)
{
    ASSERT_TRUE(kNullAudio);
    for (int32_t idx : {0, 3}) {
        TestSource src(idx);
        const double fs = 250000 << idx;
        AppDemodRecord rec = MakeRecord((int32_t)fs, EDEMOD_USB, 3);
        TappedChannel tc(idx, rec);
        ASSERT_NE(tc.channel->GetSubChannel(0), nullptr);
        const uint32_t packet = 2048u << idx;
        const int packets = idx == 0 ? 400 : 60;
        std::atomic<int> delivered{0};
        std::atomic<bool> done{false};

        std::thread sampleThread([&] {
            const SignalFn s = Tone(0.1, 0.1 * fs + 1200.0);
            int64_t pos = 0;
            for (int p = 0; p < packets; ++p) {
                auto w = SignalWords(s, fs, pos, packet);
                pos += packet;
                tc.Feed(w, packet);
                delivered.fetch_add(1);
            }
            done.store(true);
        });

        std::vector<float> spec(4096);
        int round = 0;
        int spectra = 0;
        while (!done.load()) {
            if (tc.channel->GetChannelSpectrum(spec.data(), 2048))
                ++spectra;
            const float level = tc.channel->GetSubChannelSMeter(0);
            EXPECT_TRUE(std::isfinite(level));
            tc.channel->UpdateSubchFrequencyShift(0, round % 2 ? 0.1 * fs : 0.1 * fs + 5.0);
            tc.channel->SetSubChannelAgc(0, 1 + round % 3, (float)(round % 50));
            tc.channel->SetSubChannelNoiseReduction(0, round % 4 == 1, 50.0f, 50.0f);
            tc.channel->SetSubChannelAutoNotch(0, round % 4 == 3, 50.0f, 50.0f);
            src.scales[idx].store(round % 2 ? 1.0f : 0.5f);
            ++round;
            std::this_thread::yield();
        }
        sampleThread.join();
        EXPECT_EQ(delivered.load(), packets);
        EXPECT_GT(round, 0);
        EXPECT_GT(spectra, 0);
        tc.channel->Lock();
        const size_t frames = tc.left.size();
        tc.channel->Unlock();
        // 15625 Hz audio for the 7812.5 Hz sub-channel, less what is in flight.
        EXPECT_GT((double)frames, (double)packets * packet / fs * 15625.0 - 3000.0);
        for (float v : tc.left)
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace
