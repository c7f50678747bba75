// The WAV writer of the null device, read back by Python's wave module and
// scipy: header, sample values with rounding and saturation, and a file that
// is complete after every write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "audio_reference.h"
#include "platform/audio/AudioWavWriter.h"

namespace {

// Adds the process id to the name so test processes running at the same time write different files
// in the shared temp directory.
std::string TempWav(const char* stem)
{
    return (std::filesystem::temp_directory_path() / (std::string(stem) + "_" + std::to_string(getpid()) + ".wav"))
        .string();
}

// Parsed output of the analyzer's dump command; a vector stays empty when its line never came,
// which is why a caller checks the size before indexing.
struct Dump {
    std::vector<int> wave;   // rate, channels, sample width, frames
    std::vector<int> scipy;  // rate, channels, frames
    std::vector<std::vector<int>> samples;
};

Dump ReadBack(const std::string& path)
{
    Dump d;
    // Each output line starts with a kind word; lines of any other kind are ignored.
    for (const auto& l : RunWavAnalyze({"dump", path})) {
        std::istringstream in(l);
        std::string kind;
        in >> kind;
        if (kind == "wave") {
            d.wave.resize(4);
            in >> d.wave[0] >> d.wave[1] >> d.wave[2] >> d.wave[3];
        } else if (kind == "scipy") {
            d.scipy.resize(3);
            in >> d.scipy[0] >> d.scipy[1] >> d.scipy[2];
        } else if (kind == "s") {
            // For an "s" line the leading frame index is read and dropped, so samples holds one
            // vector of channel values per frame, in output order.
            int frame = 0;
            in >> frame;
            std::vector<int> v;
            int x = 0;
            while (in >> x)
                v.push_back(x);
            d.samples.push_back(v);
        }
    }
    return d;
}

}  // namespace

// The expected values follow scaling by 32767, rounding to the nearest integer and clamping to the
// int16 range: 0.5 gives 16383.5, which rounds to 16384; -1.00004 gives about -32768.3, which
// clamps to -32768; 1.0 stops at 32767 while -1.5 reaches -32768; NaN maps to 0.
TEST(AudioWavWriter, SamplesRoundAndSaturate)
{
    struct Case {
        float in;
        int16_t out;
    } cases[] = {
        {0.0f, 0},          {1.0f, 32767},       {-1.0f, -32767},   {0.5f, 16384},
        {-0.5f, -16384},    {1.5f, 32767},       {-1.5f, -32768},   {-1.00004f, -32768},
        {1e30f, 32767},     {-1e30f, -32768},    {INFINITY, 32767}, {-INFINITY, -32768},
        {NAN, 0},           {1.0f / 32767, 1},   {0.4f / 32767, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAudioWavWriter::ToPcm16(c.in), c.out) << c.in;
}

TEST(AudioWavWriter, PythonReadsWhatWasWritten)
{
    const std::string path = TempWav("orvane_wav_values");
    CAudioWavWriter w;
    ASSERT_TRUE(w.Open(path, 31250, 2));
    // Eight interleaved stereo values make four frames; 0.25 scales to 8191.75 and rounds to 8192,
    // and 2.0, -2.0 and NaN check clamping and the NaN rule in the file itself.
    const float frames[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -2.0f, NAN, 0.25f};
    ASSERT_TRUE(w.Write(frames, 4));
    // Not closed: the header must already be right.
    Dump d = ReadBack(path);
    ASSERT_EQ(d.wave.size(), 4u);
    EXPECT_EQ(d.wave, (std::vector<int>{31250, 2, 2, 4}));
    EXPECT_EQ(d.scipy, (std::vector<int>{31250, 2, 4}));
    const std::vector<std::vector<int>> expected = {{0, 32767}, {-32767, 16384}, {32767, -32768}, {0, 8192}};
    EXPECT_EQ(d.samples, expected);

    // Appends the first two frames again, so after Close the header has to count 4 + 2 = 6 frames.
    ASSERT_TRUE(w.Write(frames, 2));
    w.Close();
    d = ReadBack(path);
    EXPECT_EQ(d.wave[3], 6);
    EXPECT_EQ(w.GetFramesWritten(), 6u);
    std::filesystem::remove(path);
}

TEST(AudioWavWriter, MonoAndBadArguments)
{
    const std::string path = TempWav("orvane_wav_mono");
    CAudioWavWriter w;
    // Zero channels, zero rate, an empty path and a path in a missing directory all make Open
    // fail.
    EXPECT_FALSE(w.Open(path, 48000, 0));
    EXPECT_FALSE(w.Open(path, 0, 2));
    EXPECT_FALSE(w.Open("", 48000, 2));
    EXPECT_FALSE(w.Open("/nonexistent-dir/x/y.wav", 48000, 2));
    // Write is refused before any successful Open, and below it is refused with a null buffer even
    // after one.
    EXPECT_FALSE(w.Write(nullptr, 3));
    ASSERT_TRUE(w.Open(path, 8000, 1));
    const float s[] = {0.1f, -0.1f, 0.0f};
    EXPECT_FALSE(w.Write(nullptr, 3));
    // A zero-frame write succeeds and adds nothing, so the header still counts 3 frames.
    EXPECT_TRUE(w.Write(s, 0));
    EXPECT_TRUE(w.Write(s, 3));
    w.Close();
    const Dump d = ReadBack(path);
    EXPECT_EQ(d.wave, (std::vector<int>{8000, 1, 2, 3}));
    ASSERT_EQ(d.samples.size(), 3u);
    // 0.1 scales to 3276.7, which rounds to 3277.
    EXPECT_EQ(d.samples[0][0], 3277);
    EXPECT_EQ(d.samples[1][0], -3277);
    std::filesystem::remove(path);
}
