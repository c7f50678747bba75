// The command-line demodulator: argument parsing, the I/Q file reader, and
// whole runs from a generated file to a WAV file whose audio is measured
// against a numpy/scipy tone fit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "ChannelGraphTestUtil.h"
#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsFir.h"
#include "dsp/kalvexdsp/channel/KalvexIqDemod.h"

namespace {

namespace fs = std::filesystem;

// Puts a program name in front as argv[0], as a real command line has; args is held by value, so
// the c_str pointers stay valid for the whole call.
int Parse(std::vector<std::string> args, IqDemodOptions& o, std::string& err)
{
    args.insert(args.begin(), "orvane_iqdemod");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    return ParseIqDemodArgs((int)argv.size(), argv.data(), o, err);
}

// With only the two file paths, every other field must take its default.
TEST(IqDemodArgs, Defaults)
{
    IqDemodOptions o;
    std::string err;
    ASSERT_EQ(Parse({"in.iq", "out.wav"}, o, err), 0) << err;
    EXPECT_EQ(o.inputPath, "in.iq");
    EXPECT_EQ(o.outputPath, "out.wav");
    EXPECT_EQ(o.format, EIqSampleFormat::Int32);
    EXPECT_EQ(o.sampleRate, 2000000);
    EXPECT_EQ(o.demodCode, EDEMOD_AM);
    EXPECT_EQ(o.offsetHz, 0.0);
    EXPECT_EQ(o.ifBwRow, 0);
    EXPECT_EQ(o.channel, 0);
    EXPECT_FALSE(o.noiseReduction);
    EXPECT_FALSE(o.autoNotch);
    EXPECT_EQ(o.agcMode, 2);
    EXPECT_EQ(o.agcValue, 0.0f);
    EXPECT_EQ(o.scale, 1.0f);
    EXPECT_EQ(o.maxSeconds, 0.0);
    EXPECT_EQ(o.deemphUs, 50) << "the receiver's default de-emphasis";
    EXPECT_FALSE(o.quiet);
}

// Short options with separate values; -c VHF2 gives channel 3, --agc fast,55 gives mode 3 and
// value 55, and --notch with no values leaves both notch parameters at 50.
TEST(IqDemodArgs, EveryOption)
{
    IqDemodOptions o;
    std::string err;
    ASSERT_EQ(Parse({"-r", "250000", "-f", "int16", "-m", "usb", "-o", "-12345.5", "-b", "3", "-c", "VHF2", "--nr=30,70",
                     "--notch", "--agc", "fast,55", "--scale", "0.25", "--seconds", "2.5", "-q", "--deemph", "75", "a.iq",
                     "b.wav"},
                    o, err),
              0)
        << err;
    EXPECT_EQ(o.sampleRate, 250000);
    EXPECT_EQ(o.format, EIqSampleFormat::Int16);
    EXPECT_EQ(o.demodCode, EDEMOD_USB);
    EXPECT_EQ(o.offsetHz, -12345.5);
    EXPECT_EQ(o.ifBwRow, 3);
    EXPECT_EQ(o.channel, 3);
    EXPECT_TRUE(o.noiseReduction);
    EXPECT_EQ(o.nrP1, 30.0f);
    EXPECT_EQ(o.nrP2, 70.0f);
    EXPECT_TRUE(o.autoNotch);
    EXPECT_EQ(o.anP1, 50.0f);
    EXPECT_EQ(o.anP2, 50.0f);
    EXPECT_EQ(o.agcMode, 3);
    EXPECT_EQ(o.agcValue, 55.0f);
    EXPECT_EQ(o.scale, 0.25f);
    EXPECT_EQ(o.maxSeconds, 2.5);
    EXPECT_EQ(o.deemphUs, 75);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.inputPath, "a.iq");
    EXPECT_EQ(o.outputPath, "b.wav");

    // The --name=value forms, parsed into the same options: --mode=7 is FM by number, --agc=man is
    // mode 0, and --deemph=0 is accepted.
    ASSERT_EQ(Parse({"--rate=500000", "--format=float32", "--mode=7", "--bw=6", "--channel=1", "--agc=man",
                     "--notch=0,100", "--deemph=0", "in", "out"},
                    o, err),
              0)
        << err;
    EXPECT_EQ(o.sampleRate, 500000);
    EXPECT_EQ(o.format, EIqSampleFormat::Float32);
    EXPECT_EQ(o.demodCode, EDEMOD_FM);
    EXPECT_EQ(o.ifBwRow, 6);
    EXPECT_EQ(o.channel, 1);
    EXPECT_EQ(o.agcMode, 0);
    EXPECT_EQ(o.anP1, 0.0f);
    EXPECT_EQ(o.anP2, 100.0f);
    EXPECT_EQ(o.deemphUs, 0);
}

TEST(IqDemodArgs, Help)
{
    IqDemodOptions o;
    std::string err;
    EXPECT_EQ(Parse({"-h"}, o, err), 1);
    // Help returns 1 even with only one file and an unknown option after it, so --help wins over
    // those errors.
    EXPECT_EQ(Parse({"in", "--help", "--bogus"}, o, err), 1);
    const std::string usage = IqDemodUsage("orvane_iqdemod");
    for (const char* word : {"--rate", "--format", "--mode", "--offset", "--bw", "--nr", "--notch", "--agc", "WFM"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

struct BadArgs {
    std::vector<std::string> args;
    const char* error;
};
// Each entry pairs arguments with a text the error must contain. The cases reach past both ends of
// each range: bandwidth rows 0 to 6, channels 0 to 3, modes 1 to 10, parameter values up to 100,
// and de-emphasis only at the values accepted elsewhere (0, 50, 75).
const BadArgs kBad[] = {
    {{"in"}, "input and output files are needed"},
    {{}, "input and output files are needed"},
    {{"a", "b", "c"}, "too many file arguments"},
    {{"-r", "192000", "a", "b"}, "bad rate"},
    {{"-r", "2e6", "a", "b"}, "bad rate"},
    {{"-r"}, "option -r needs a value"},
    {{"-f", "int8", "a", "b"}, "bad format"},
    {{"-m", "DAB+", "a", "b"}, "bad mode"},
    {{"-m", "11", "a", "b"}, "bad mode"},
    {{"-m", "0", "a", "b"}, "bad mode"},
    {{"-o", "12k", "a", "b"}, "bad offset"},
    {{"-o", "nan", "a", "b"}, "bad offset"},
    {{"-b", "7", "a", "b"}, "bad bandwidth row"},
    {{"-b", "-1", "a", "b"}, "bad bandwidth row"},
    {{"-c", "HF3", "a", "b"}, "bad channel"},
    {{"-c", "4", "a", "b"}, "bad channel"},
    {{"--nr=50", "a", "b"}, "bad noise-reduction parameters"},
    {{"--nr=50,101", "a", "b"}, "bad noise-reduction parameters"},
    {{"--notch=x,1", "a", "b"}, "bad notch parameters"},
    {{"--agc", "turbo", "a", "b"}, "bad AGC setting"},
    {{"--agc", "4", "a", "b"}, "bad AGC setting"},
    {{"--agc", "med,150", "a", "b"}, "bad AGC setting"},
    {{"--scale", "0", "a", "b"}, "bad scale"},
    {{"--scale", "-2", "a", "b"}, "bad scale"},
    {{"--seconds", "0", "a", "b"}, "bad duration"},
    {{"--deemph", "60", "a", "b"}, "bad de-emphasis"},
    {{"--deemph", "-50", "a", "b"}, "bad de-emphasis"},
    {{"--deemph=fifty", "a", "b"}, "bad de-emphasis"},
    {{"--bogus", "a", "b"}, "unknown option --bogus"},
    {{"-x", "a", "b"}, "unknown option -x"},
};

// A failed parse returns -1 and gives an error message.
TEST(IqDemodArgs, Errors)
{
    for (const auto& c : kBad) {
        IqDemodOptions o;
        o.inputPath = "untouched";
        std::string err;
        EXPECT_EQ(Parse(c.args, o, err), -1) << c.error;
        EXPECT_NE(err.find(c.error), std::string::npos) << "got \"" << err << "\", want " << c.error;
        EXPECT_EQ(o.inputPath, "untouched") << "a failed parse leaves the options alone";
    }
}

TEST(IqDemodArgs, ModesAndChannels)
{
    // Names are matched in any case and also by number; "4" is RTTY.
    const std::pair<const char*, int32_t> modes[] = {{"AM", 1},  {"sam", 2}, {"Cw", 3},  {"RTTY", 4}, {"lsb", 5},
                                                     {"USB", 6}, {"fm", 7},  {"WFM", 8}, {"dsb", 9},  {"IQ", 10},
                                                     {"4", 4}};
    for (const auto& [text, code] : modes) {
        int32_t c = 0;
        EXPECT_TRUE(ParseDemodMode(text, c)) << text;
        EXPECT_EQ(c, code) << text;
    }
    int32_t c = 0;
    // The empty string, "AMX" (a known name with extra letters) and "12" (past the last code) are
    // all refused.
    for (const char* bad : {"", "?", "DAB+", "AMX", "12"})
        EXPECT_FALSE(ParseDemodMode(bad, c)) << bad;
    // Channel names map to 0 to 3, and a bare digit is also taken.
    const std::pair<const char*, int32_t> channels[] = {{"hf1", 0}, {"HF2", 1}, {"vhf1", 2}, {"VHF2", 3}, {"2", 2}};
    for (const auto& [text, ch] : channels) {
        int32_t v = -1;
        EXPECT_TRUE(ParseChannel(text, v)) << text;
        EXPECT_EQ(v, ch);
    }
    EXPECT_FALSE(ParseChannel("VHF3", c));
    EXPECT_FALSE(ParseChannel("-1", c));
}

// --- I/Q file reader ---

TEST(IqFile, WordConversions)
{
    EXPECT_EQ(IqWordFromInt16(0), 0);
    EXPECT_EQ(IqWordFromInt16(1), 32768);
    // Int16 words are shifted up by 15 bits, so int16 full scale -32768 lands on -2^30, the same
    // full scale as the other formats.
    EXPECT_EQ(IqWordFromInt16(-32768), -(1 << 30));
    EXPECT_EQ(IqWordFromInt16(32767), 32767 * 32768);
    EXPECT_EQ(IqWordFromFloat(1.0f), 1 << 30);
    EXPECT_EQ(IqWordFromFloat(-0.5f), -(1 << 29));
    // Floats are scaled by 2^30 and rounded to the nearest integer.
    EXPECT_EQ(IqWordFromFloat(1.999f), (int32_t)std::nearbyint(1.999f * 1073741824.0));
    // Values past the int32 range saturate and do not wrap.
    EXPECT_EQ(IqWordFromFloat(3.0f), INT32_MAX);
    EXPECT_EQ(IqWordFromFloat(-3.0f), INT32_MIN);
    // NaN gives 0, while infinity saturates like any other large value.
    EXPECT_EQ(IqWordFromFloat(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(IqWordFromFloat(std::numeric_limits<float>::infinity()), INT32_MAX);
    // Bytes per I/Q pair: two 32-bit words, two int16 or two floats.
    EXPECT_EQ(IqSampleBytes(EIqSampleFormat::Int32), 8);
    EXPECT_EQ(IqSampleBytes(EIqSampleFormat::Int16), 4);
    EXPECT_EQ(IqSampleBytes(EIqSampleFormat::Float32), 8);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullAudio);
        // The process id and test name keep the directories of parallel or repeated runs apart.
        dir = fs::temp_directory_path() / ("iqdemod_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

// Writes the raw bytes of v, then extraBytes bytes of 0x7f, so that a file can end on an
// incomplete sample.
template <class T>
void WriteRaw(const std::string& path, const std::vector<T>& v, size_t extraBytes = 0)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), (std::streamsize)(v.size() * sizeof(T)));
    for (size_t i = 0; i < extraBytes; ++i)
        f.put('\x7f');
}

using IqFileTest = TempDir;

TEST_F(IqFileTest, ReadsEachFormatAsReceiverWords)
{
    // Six values per format give three I/Q pairs.
    const std::vector<int32_t> w32 = {1, -2, INT32_MAX, INT32_MIN, 1 << 30, -(1 << 29)};
    const std::vector<int16_t> w16 = {1, -2, 32767, -32768, 16384, -8192};
    const std::vector<float> wf = {0.5f, -0.25f, 1.0f, -1.0f, 2.5f, 0.0f};
    WriteRaw(Path("a.i32"), w32, 5);  // a partial sample at the end is ignored
    WriteRaw(Path("a.i16"), w16, 3);
    WriteRaw(Path("a.f32"), wf);
    struct Case {
        std::string path;
        EIqSampleFormat format;
        std::vector<int32_t> want;
    };
    // The expected words follow the conversion rules: 2.5f saturates to INT32_MAX, 0.5f is 2^29,
    // and int16 16384 is 2^29.
    const Case cases[] = {
        {Path("a.i32"), EIqSampleFormat::Int32, w32},
        {Path("a.i16"), EIqSampleFormat::Int16, {32768, -65536, 32767 * 32768, -(1 << 30), 1 << 29, -(1 << 28)}},
        {Path("a.f32"), EIqSampleFormat::Float32, {1 << 29, -(1 << 28), 1 << 30, -(1 << 30), INT32_MAX, 0}},
    };
    for (const auto& c : cases) {
        CKalvexIqFile f;
        ASSERT_TRUE(f.Open(c.path, c.format)) << f.GetError();
        EXPECT_EQ(f.GetTotalSamples(), 3);
        std::vector<int32_t> words;
        // Read returns the number of samples; words then holds two per sample.
        EXPECT_EQ(f.Read(words, 2), 2);
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 4),
                  std::vector<int32_t>(c.want.begin(), c.want.begin() + 4));
        // Asking for 100 gives only the one sample left, and the next call gives 0 at the end of
        // the file.
        EXPECT_EQ(f.Read(words, 100), 1);
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 2),
                  std::vector<int32_t>(c.want.begin() + 4, c.want.end()));
        EXPECT_EQ(f.Read(words, 100), 0);
    }
    // An unopened file's Read returns -1 and not 0, so end of file and failure stay apart.
    CKalvexIqFile missing;
    EXPECT_FALSE(missing.Open(Path("none.iq"), EIqSampleFormat::Int32));
    EXPECT_NE(missing.GetError().find("cannot open"), std::string::npos);
    std::vector<int32_t> words;
    EXPECT_EQ(missing.Read(words, 10), -1);
}

// --- whole runs ---

struct Wav {
    uint32_t rate = 0;
    uint16_t channels = 0, bits = 0;
    std::vector<double> left, right;
};

// Walks the RIFF chunks after the 12-byte header and decodes only 16-bit stereo data, and only
// when "fmt " came first; any other file gives an empty Wav.
Wav ReadWav(const std::string& path)
{
    Wav w;
    std::ifstream f(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return w;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t len;
        std::memcpy(&len, b.data() + pos + 4, 4);
        const char* body = b.data() + pos + 8;
        if (!std::memcmp(b.data() + pos, "fmt ", 4)) {
            // In the fmt chunk body the channel count is at offset 2, the rate at 4 and the bits
            // per sample at 14.
            std::memcpy(&w.channels, body + 2, 2);
            std::memcpy(&w.rate, body + 4, 4);
            std::memcpy(&w.bits, body + 14, 2);
        } else if (!std::memcmp(b.data() + pos, "data", 4) && w.channels == 2 && w.bits == 16) {
            // Four bytes per frame. The declared length is capped at what is in the file, so a
            // truncated data chunk is read only as far as it goes.
            const size_t frames = std::min<size_t>(len, b.size() - pos - 8) / 4;
            for (size_t i = 0; i < frames; ++i) {
                int16_t s[2];
                std::memcpy(s, body + 4 * i, 4);
                w.left.push_back(s[0] / 32768.0);
                w.right.push_back(s[1] / 32768.0);
            }
        }
        // Chunks of odd length carry a pad byte, which the step skips.
        pos += 8 + len + (len & 1);
    }
    return w;
}

// Writes the signal in the file's format (full scale 1.0 = 2^30 words).
void WriteSignal(const std::string& path, EIqSampleFormat format, const SignalFn& s, double fs, int64_t n)
{
    std::ofstream f(path, std::ios::binary);
    for (int64_t i = 0; i < n; ++i) {
        const std::complex<double> v = s((double)i / fs);
        if (format == EIqSampleFormat::Int32) {
            // Full scale 1.0 is 2^30 for int32 and 32768 for int16; both then map to the same
            // receiver word, as IqWordFromInt16 shows.
            const int32_t w[2] = {(int32_t)std::lround(v.real() * 1073741824.0),
                                  (int32_t)std::lround(v.imag() * 1073741824.0)};
            f.write(reinterpret_cast<const char*>(w), sizeof(w));
        } else if (format == EIqSampleFormat::Int16) {
            const int16_t w[2] = {(int16_t)std::lround(v.real() * 32768.0), (int16_t)std::lround(v.imag() * 32768.0)};
            f.write(reinterpret_cast<const char*>(w), sizeof(w));
        } else {
            const float w[2] = {(float)v.real(), (float)v.imag()};
            f.write(reinterpret_cast<const char*>(w), sizeof(w));
        }
    }
}

struct RunCase {
    EIqSampleFormat format;
    int32_t rate;
    int32_t code;
    int32_t row;
    double offset;
    double toneOffset;   // tone relative to the offset
    double amplitude;
    int32_t agcMode;
    float agcValue;
    double audioFreq;
    double level;
};
// In the threshold case the limit is 10^((66 - 120) / 20) = 10^-2.7, about 0.0019953, so the gain
// stops near 250.6, and the 1e-4 tone comes out near 0.025 and not 0.5.
const RunCase kRuns[] = {
    // Fast AGC without bound: the tone is brought to the target 0.5 (the
    // level estimate starts at 0.05 and falls with the AGC's decay time, so
    // the fast speed is used to have it settled within the run).
    {EIqSampleFormat::Int32, 2000000, EDEMOD_USB, 3, 612000.0, 1200.0, 0.02, 3, 0.0f, 1200.0, 0.5},
    {EIqSampleFormat::Int16, 250000, EDEMOD_LSB, 3, -40000.0, -1000.0, 0.05, 3, 0.0f, 1000.0, 0.5},
    {EIqSampleFormat::Float32, 1000000, EDEMOD_CW, 1, 123456.0, -200.0, 0.001, 3, 0.0f, 640.0, 0.5},
    // Manual gain 1 (value 20): the tone keeps its level.
    {EIqSampleFormat::Float32, 500000, EDEMOD_USB, 2, -100000.0, 1500.0, 0.3, 0, 20.0f, 1500.0, 0.3},
    // AGC with a threshold: the gain stops at 0.5 / 10^((0.66 x 100 - 120) / 20).
    {EIqSampleFormat::Int32, 250000, EDEMOD_USB, 3, 10000.0, 1200.0, 1e-4, 3, 100.0f, 1200.0,
     1e-4 * 0.5 / 0.0019952623},
};

using IqDemodRun = TempDir;

// Each run demodulates a tone from a file, checks the counts and the S-meter, and keeps the last
// 0.4 s of audio, once the AGC has settled, for the reference script, which returns a frequency
// f<k> and an amplitude a<k> per run.
TEST_F(IqDemodRun, FileToWavAtTheExpectedFrequencyAndLevel)
{
    RefArrays in;
    std::vector<IqDemodResult> results;
    int32_t k = 0;
    for (const auto& c : kRuns) {
        IqDemodOptions o;
        o.inputPath = Path("in" + std::to_string(k) + ".iq");
        o.outputPath = Path("out" + std::to_string(k) + ".wav");
        o.format = c.format;
        o.sampleRate = c.rate;
        o.demodCode = c.code;
        o.ifBwRow = c.row;
        o.offsetHz = c.offset;
        o.agcMode = c.agcMode;
        o.agcValue = c.agcValue;
        o.quiet = true;
        const double seconds = 1.25;
        // 1000 samples past a whole number of seconds leave a last packet shorter than the rest,
        // and they must still be counted in inputSamples.
        WriteSignal(o.inputPath, c.format, Tone(c.amplitude, c.offset + c.toneOffset), c.rate,
                    (int64_t)(seconds * c.rate) + 1000);  // a short last packet
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_OK) << r.message;
        EXPECT_EQ(r.status, IQDEMOD_OK);
        EXPECT_EQ(r.inputSamples, (int64_t)(seconds * c.rate) + 1000);
        // 1.25 s holds one whole second, so one S-meter entry.
        EXPECT_EQ(r.sMeterSeries.size(), 1u);
        const Wav w = ReadWav(o.outputPath);
        ASSERT_EQ(w.rate, r.audioRate);
        ASSERT_EQ(w.channels, 2);
        ASSERT_EQ((int64_t)w.left.size(), r.audioFrames);
        // Audio length within 10 % of 1.25 s at the output rate.
        EXPECT_NEAR((double)w.left.size(), seconds * r.audioRate, 0.1 * seconds * r.audioRate);
        // The audio is mono written to both channels.
        EXPECT_EQ(w.left, w.right);
        // int16 words carry less: 1/32768 steps.
        const double expectDb = 20.0 * std::log10(c.amplitude);
        EXPECT_NEAR(r.sMeterDb, expectDb, 0.5) << "run " << k;
        const size_t keep = (size_t)(0.4 * w.rate);
        in["x" + std::to_string(k)] = std::vector<double>(w.left.end() - (long)keep, w.left.end());
        in["rate" + std::to_string(k)] = {(double)w.rate};
        ++k;
    }
    RefArrays ref = RunReference("audio_tone_reference.py", in);
    for (int32_t i = 0; i < k; ++i) {
        const RunCase& c = kRuns[i];
        SCOPED_TRACE(testing::Message() << "run " << i << ": " << EDemodCodeName(c.code) << " at " << c.rate);
        EXPECT_NEAR(ref["f" + std::to_string(i)][0], c.audioFreq, 1.0);
        // The amplitude must match the expected level to within 0.5 dB.
        EXPECT_NEAR(20.0 * std::log10(ref["a" + std::to_string(i)][0] / c.level), 0.0, 0.5)
            << "amplitude " << ref["a" + std::to_string(i)][0];
    }
}

TEST_F(IqDemodRun, SecondsLimitAndStatusHook)
{
    IqDemodOptions o;
    o.inputPath = Path("in.iq");
    o.outputPath = Path("out.wav");
    o.sampleRate = 500000;
    o.demodCode = EDEMOD_AM;
    o.ifBwRow = 1;
    WriteSignal(o.inputPath, EIqSampleFormat::Int32, Tone(0.1, 0.0), 500000, 500000 * 3);
    // 2.2 s at 500000 is 1100000 samples of the 1500000 in the file.
    o.maxSeconds = 2.2;
    std::vector<double> calls;
    o.statusHook = [&](CKalvexDspChannelSingle& ch, double t, FILE*) {
        calls.push_back(t);
        EXPECT_NE(ch.GetSubChannel(0), nullptr);
    };
    std::FILE* log = std::tmpfile();
    IqDemodResult r;
    ASSERT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
    EXPECT_EQ(r.inputSamples, 1100000);
    // The hook runs at each whole second and once at the end, at 2.2.
    EXPECT_EQ(calls, (std::vector<double>{1.0, 2.0, 2.2}));
    // Two whole seconds give two S-meter entries, each at 20 · log10(0.1) = -20 dB.
    EXPECT_EQ(r.sMeterSeries.size(), 2u);
    for (float s : r.sMeterSeries)
        EXPECT_NEAR(s, -20.0, 0.5);
    std::rewind(log);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    EXPECT_NE(text.find("HF1: AM at 500000 Hz"), std::string::npos) << text;
    EXPECT_NE(text.find("t=   1.0 s  S-meter   -20.0 dB"), std::string::npos) << text;
    EXPECT_NE(text.find("1100000 input samples (2.20 s)"), std::string::npos) << text;
}

// Reads up to 64 KiB from the start and closes the file, so the caller must not use it afterwards.
std::string ReadLog(std::FILE* log)
{
    std::rewind(log);
    std::string text(65536, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    return text;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search restarts one character past each hit, so overlapping hits are counted too.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The time stamp of the first line that contains what (-1 when none).
double LineTime(const std::string& text, const std::string& what)
{
    const size_t p = text.find(what);
    if (p == std::string::npos)
        return -1.0;
    // Finds the start of the line holding the hit, or the start of the text if it is on the first
    // line.
    const size_t start = text.rfind('\n', p);
    // Skips the two characters "t=", and atof skips the padding spaces, so "t=   1.0 s  RDS PI"
    // gives 1.0.
    return std::atof(text.c_str() + (start == std::string::npos ? 0 : start + 1) + 2);
}

// A broadcast multiplex with RDS (the generator's float32 I/Q pairs, full
// scale 1): the stereo state and the station are printed as they change.
TEST_F(IqDemodRun, WideBandFmPrintsStereoAndRdsAsTheyChange)
{
    const std::vector<float> iq =
        GenerateFm("--rate 250000 --seconds 3.0 --audio left --audio-dev 60000 --pilot-dev 6750 --rds-dev 2000 "
                   "--groups 0A,2A --pi 5A2B --ps \"WIRE FM \" --rt \"Harness text\" --snr 40 --seed 13");
    WriteRaw(Path("wfm.iq"), iq);
    IqDemodOptions o;
    o.inputPath = Path("wfm.iq");
    o.outputPath = Path("wfm.wav");
    o.format = EIqSampleFormat::Float32;
    o.sampleRate = 250000;
    o.demodCode = EDEMOD_WFM;
    o.ifBwRow = 0;
    o.channel = 2;
    {
        std::FILE* log = std::tmpfile();
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
        // 250000 input samples per second give 62500 audio samples per second, a quarter.
        EXPECT_EQ(r.audioRate, 62500u);
        const std::string text = ReadLog(log);
        std::printf("%s", text.c_str());
        EXPECT_NE(text.find("VHF1: WFM at 250000 Hz"), std::string::npos) << text;
        // The pilot is found in the first block: stereo from the first look
        // on, and never mono.
        EXPECT_EQ(Count(text, "t=   1.0 s  WFM stereo\n"), 1u) << text;
        EXPECT_EQ(Count(text, "WFM "), 2u) << text; // the header line and the stereo line
        EXPECT_EQ(Count(text, "WFM mono"), 0u) << text;
        // PI, name and text once each, decoded within the 3 s.
        EXPECT_EQ(Count(text, "  RDS PI 5A2B\n"), 1u) << text;
        EXPECT_EQ(Count(text, "  RDS PS \"WIRE FM \"\n"), 1u) << text;
        EXPECT_EQ(Count(text, "  RDS RT \"Harness text\"\n"), 1u) << text;
        EXPECT_EQ(Count(text, "RDS PS"), 1u) << text;
        EXPECT_EQ(Count(text, "RDS lost"), 0u) << text;
        // Status lines are printed only at the whole-second looks, so the PI appears no earlier
        // than 1.0 s, and the name appears no earlier than the PI.
        const double tPi = LineTime(text, "  RDS PI 5A2B"), tPs = LineTime(text, "  RDS PS ");
        EXPECT_GE(tPi, 1.0);
        EXPECT_LE(tPi, 3.0);
        EXPECT_GE(tPs, tPi);
        EXPECT_LE(tPs, 3.0);
        // The progress line of the same second comes first.
        EXPECT_LT(text.find("t=   1.0 s  S-meter"), text.find("t=   1.0 s  WFM stereo")) << text;
    }
    {
        // Quiet: no progress lines, the status lines still.
        o.quiet = true;
        std::FILE* log = std::tmpfile();
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
        const std::string text = ReadLog(log);
        EXPECT_EQ(Count(text, "S-meter  "), 0u) << text;
        EXPECT_EQ(Count(text, "t=   1.0 s  WFM stereo\n"), 1u) << text;
        EXPECT_EQ(Count(text, "  RDS PS \"WIRE FM \"\n"), 1u) << text;
    }
    {
        // A restarted decoder (a retune) loses the station: "RDS lost", then
        // PI and name again once decoded anew.
        const auto printer = IqDemodWFmStatusPrinter();
        // Retunes once only, at the first look at or after 1.0 s; each further retune would
        // restart RDS again.
        bool retuned = false;
        // Prints, retunes sub-channel 0, then prints again, so "RDS lost" carries the same time
        // stamp of 1.0 s.
        o.statusHook = [&](CKalvexDspChannelSingle& ch, double t, FILE* out) {
            printer(ch, t, out);
            if (t >= 1.0 && !retuned) {
                ch.UpdateSubchFrequencyShift(0, 0.0);
                printer(ch, t, out);
                retuned = true;
            }
        };
        std::FILE* log = std::tmpfile();
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
        const std::string text = ReadLog(log);
        std::printf("%s", text.c_str());
        EXPECT_TRUE(retuned);
        // The restart must not print a second stereo line.
        EXPECT_EQ(Count(text, "WFM stereo"), 1u) << text;
        const size_t lost = text.find("t=   1.0 s  RDS lost\n");
        ASSERT_NE(lost, std::string::npos) << text;
        // PI twice: once before the retune and once after decoding again.
        EXPECT_EQ(Count(text, "RDS PI 5A2B"), 2u) << text;
        EXPECT_NE(text.find("RDS PI 5A2B", lost), std::string::npos) << text;
        EXPECT_NE(text.find("RDS PS \"WIRE FM \"", lost), std::string::npos) << text;
    }
    {
        // A hook of the caller's own replaces the printer.
        int32_t calls = 0;
        // With a hook of its own, nothing of the default printer reaches the log.
        o.statusHook = [&](CKalvexDspChannelSingle& ch, double, FILE*) {
            ++calls;
            EXPECT_EQ(ch.GetSubChannelWfmStatus(0), 1);
        };
        std::FILE* log = std::tmpfile();
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
        const std::string text = ReadLog(log);
        EXPECT_EQ(calls, 4); // 1, 2 and 3 s, and the end
        EXPECT_EQ(Count(text, "WFM stereo"), 0u) << text;
        EXPECT_EQ(Count(text, "RDS "), 0u) << text;
    }
}

// Wide-band FM with a 3 kHz tone (15 kHz deviation, no pilot): the tone
// comes out attenuated by the first-order de-emphasis 1 / sqrt(1 + (2 pi f
// tau)^2) relative to the run without de-emphasis, and the default is the
// receiver's 50 us.
TEST_F(IqDemodRun, WideBandFmDeemphasisFollowsTheOption)
{
    // Modulation index dev / fm = 5, so the phase swings by ±5 radians at 3 kHz.
    const double fm = 3000.0, dev = 15000.0;
    const std::string input = Path("fm.iq");
    WriteSignal(input, EIqSampleFormat::Int32,
                [=](double t) { return std::polar(0.3, dev / fm * std::sin(2.0 * M_PI * fm * t)); }, 250000,
                250000 * 2);
    const int32_t taus[] = {0, 50, 75, -1};  // -1: the default
    RefArrays in;
    int32_t k = 0;
    for (const int32_t tau : taus) {
        IqDemodOptions o;
        o.inputPath = input;
        o.outputPath = Path("fm" + std::to_string(k) + ".wav");
        o.sampleRate = 250000;
        o.channel = 2;
        o.demodCode = EDEMOD_WFM;
        // For -1 the option is not set, so the parser default applies.
        if (tau >= 0)
            o.deemphUs = tau;
        std::FILE* log = std::tmpfile();
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
        const std::string text = ReadLog(log);
        // The header line states the de-emphasis in use, 50 us for the default.
        EXPECT_NE(text.find(", de-emphasis " + std::to_string(tau >= 0 ? tau : 50) + " us\n"), std::string::npos)
            << text;
        const Wav w = ReadWav(o.outputPath);
        const size_t keep = (size_t)(0.5 * w.rate);
        ASSERT_GT(w.left.size(), keep);
        in["x" + std::to_string(k)] = std::vector<double>(w.left.end() - (long)keep, w.left.end());
        in["rate" + std::to_string(k)] = {(double)w.rate};
        ++k;
    }
    RefArrays ref = RunReference("audio_tone_reference.py", in);
    const double a0 = ref["a0"][0];
    // The run without de-emphasis is the 0 dB reference for the other three.
    ASSERT_GT(a0, 0.01);
    for (int32_t i = 0; i < k; ++i)
        EXPECT_NEAR(ref["f" + std::to_string(i)][0], fm, 1.0) << i;
    // At 3 kHz, 50 us gives ωτ of about 0.942 and -2.76 dB; 75 us gives about 1.414 and -4.77 dB.
    auto expectDb = [&](double tauUs) {
        const double wt = 2.0 * M_PI * fm * tauUs * 1e-6;
        return -10.0 * std::log10(1.0 + wt * wt);
    };
    EXPECT_NEAR(20.0 * std::log10(ref["a1"][0] / a0), expectDb(50), 0.5);
    EXPECT_NEAR(20.0 * std::log10(ref["a2"][0] / a0), expectDb(75), 0.5);
    EXPECT_NEAR(20.0 * std::log10(ref["a3"][0] / a0), expectDb(50), 0.5) << "default";
}

// Stereo separation of the whole receiver (converter, sub-channel
// decimators, IF filter, stereo decoder), measured by numpy on the WAV: a
// tone in the left channel only at 1 and 3 kHz. At 500 kHz the row's
// 300 kHz IF passes the FM signal whole and the separation is the
// decoder's. At 250 kHz the row's 150 kHz IF cuts the FM sidebands beyond
// +-75 kHz, which leaks L-R into L+R; that figure is printed only.
TEST_F(IqDemodRun, WideBandFmStereoSeparationOfTheWholeReceiver)
{
    // checked marks the cases whose separation must reach 45 dB; the 250 kHz cases are only
    // printed, for the reason given above.
    struct Case {
        int32_t rate;
        double freq;
        bool checked;
    } const cases[] = {{500000, 1000.0, true}, {500000, 3000.0, true}, {250000, 1000.0, false},
                       {250000, 3000.0, false}};
    RefArrays in;
    int32_t k = 0;
    for (const auto& c : cases) {
        // 192 bytes hold the longest options text with room to spare.
        char opts[192];
        std::snprintf(opts, sizeof opts,
                      "--rate %d --seconds 1.2 --audio left --audio-freq %.1f --audio-dev 60000 --pilot-dev 6750",
                      c.rate, c.freq);
        const std::string n = std::to_string(k++);
        WriteRaw(Path("sep" + n + ".iq"), GenerateFm(opts));
        IqDemodOptions o;
        o.inputPath = Path("sep" + n + ".iq");
        o.outputPath = Path("sep" + n + ".wav");
        o.format = EIqSampleFormat::Float32;
        o.sampleRate = c.rate;
        o.demodCode = EDEMOD_WFM;
        o.ifBwRow = 0;
        o.channel = 2;
        o.deemphUs = 0;
        o.quiet = true;
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_OK) << r.message;
        const Wav w = ReadWav(o.outputPath);
        // The last 0.6 s of each channel go to the separation script.
        const size_t keep = (size_t)(0.6 * w.rate);
        ASSERT_GT(w.left.size(), keep);
        in["l" + n] = std::vector<double>(w.left.end() - (long)keep, w.left.end());
        in["r" + n] = std::vector<double>(w.right.end() - (long)keep, w.right.end());
        in["rate" + n] = {(double)w.rate};
        in["freq" + n] = {c.freq};
    }
    RefArrays ref = RunReference("stereo_separation_reference.py", in);
    for (int32_t i = 0; i < k; ++i) {
        const auto& c = cases[i];
        const std::string n = std::to_string(i);
        std::printf("%d Hz, left only at %.0f Hz: L %.4f R %.3g, separation %.1f dB\n", c.rate, c.freq,
                    ref["al" + n][0], ref["ar" + n][0], ref["sep" + n][0]);
        // Even the unchecked cases must keep more left than right.
        EXPECT_GT(ref["al" + n][0], ref["ar" + n][0]) << i;
        if (c.checked) {
            EXPECT_GE(ref["sep" + n][0], 45.0) << c.rate << " " << c.freq;
        }
    }
}

// A steady tone in USB: the notch takes it out, noise reduction keeps it.
TEST_F(IqDemodRun, NotchAndNoiseReductionOptions)
{
    const std::string input = Path("in.iq");
    // With offset 20000 the tone lands at 900 Hz in USB.
    WriteSignal(input, EIqSampleFormat::Int32, Tone(0.05, 20000.0 + 900.0), 250000, 250000 * 3);
    struct Opt {
        bool nr, notch;
        double minLevel, maxLevel;
    };
    // Allowed output amplitude: with nothing switched on, about the AGC target 0.5; with noise
    // reduction a little below; with the notch under 0.01.
    const Opt opts[] = {{false, false, 0.47, 0.53}, {true, false, 0.38, 0.48}, {false, true, 0.0, 0.01}};
    RefArrays in;
    int32_t k = 0;
    for (const auto& op : opts) {
        IqDemodOptions o;
        o.inputPath = input;
        o.outputPath = Path("out" + std::to_string(k) + ".wav");
        o.sampleRate = 250000;
        o.demodCode = EDEMOD_USB;
        o.ifBwRow = 3;
        o.offsetHz = 20000.0;
        o.noiseReduction = op.nr;
        o.autoNotch = op.notch;
        o.anP1 = 100.0f;
        o.anP2 = 100.0f;
        o.quiet = true;
        bool checked = false;
        // At each look, checks that only the filters the options asked for are enabled in the
        // demodulator.
        o.statusHook = [&](CKalvexDspChannelSingle& ch, double, FILE*) {
            CKalvexDspAnalogDemObj* d = ch.GetSubChannel(0)->GetDemodulator();
            EXPECT_EQ(d->GetNrLms()->GetEnable(), op.nr);
            EXPECT_EQ(d->GetAnLms()->GetEnable(), op.notch);
            checked = true;
        };
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_OK) << r.message;
        EXPECT_TRUE(checked);
        const Wav w = ReadWav(o.outputPath);
        const size_t keep = (size_t)(0.5 * w.rate);
        ASSERT_GT(w.left.size(), keep);
        double sum = 0.0;
        for (size_t i = w.left.size() - keep; i < w.left.size(); ++i)
            sum += w.left[i] * w.left[i];
        // A sine of amplitude A has mean square A² / 2, so sqrt(2 · mean square) gives A back.
        const double level = std::sqrt(2.0 * sum / (double)keep);
        EXPECT_GE(level, op.minLevel) << "nr " << op.nr << " notch " << op.notch;
        EXPECT_LE(level, op.maxLevel) << "nr " << op.nr << " notch " << op.notch;
        ++k;
    }
}

TEST_F(IqDemodRun, Failures)
{
    IqDemodOptions o;
    o.inputPath = Path("missing.iq");
    o.outputPath = Path("out.wav");
    IqDemodResult r;
    // A missing input fails as an input error and creates no output file.
    EXPECT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_INPUT_ERROR);
    EXPECT_NE(r.message.find("cannot open"), std::string::npos);
    EXPECT_FALSE(fs::exists(o.outputPath));

    o.inputPath = Path("in.iq");
    WriteSignal(o.inputPath, EIqSampleFormat::Int32, Tone(0.1, 0.0), 250000, 4096);
    // A folder that does not exist makes opening the output fail.
    o.outputPath = Path("no/such/folder/out.wav");
    o.sampleRate = 250000;
    EXPECT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_OUTPUT_ERROR);

    o.outputPath = Path("out.wav");
    // 300000 is not one of the accepted sample rates.
    o.sampleRate = 300000;
    EXPECT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_BAD_ARGS);
    o.sampleRate = 250000;
    o.demodCode = EDEMOD_DAB;
    EXPECT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_BAD_ARGS);
    o.demodCode = EDEMOD_AM;
    // A scale of 0 is refused here as the parser would refuse it, as are channel 4 and the DAB
    // code.
    o.scale = 0.0f;
    EXPECT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_BAD_ARGS);
    o.scale = 1.0f;
    o.channel = 4;
    EXPECT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_BAD_ARGS);

    // A row WFM does not have at 250 kHz: the nearest one is used.
    o.channel = 2;
    o.demodCode = EDEMOD_WFM;
    // Row 5 is past the rows WFM has at 250 kHz.
    o.ifBwRow = 5;
    std::FILE* log = std::tmpfile();
    EXPECT_EQ(RunIqDemod(o, r, log), IQDEMOD_OK) << r.message;
    std::rewind(log);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    // The run goes on with row 2 and logs the change; the audio rate is still a quarter of 250000.
    EXPECT_NE(text.find("bandwidth row 5 is not available, using row 2"), std::string::npos) << text;
    EXPECT_EQ(r.audioRate, 62500u);
}

TEST_F(IqDemodRun, ScaleOptionCalibratesTheSMeter)
{
    IqDemodOptions o;
    o.inputPath = Path("in.iq");
    o.outputPath = Path("out.wav");
    o.sampleRate = 1000000;
    o.format = EIqSampleFormat::Float32;
    o.ifBwRow = 1;
    o.quiet = true;
    WriteSignal(o.inputPath, EIqSampleFormat::Float32, Tone(0.2, 0.0), 1000000, 1000000);
    for (float scale : {1.0f, 0.5f, 4.0f}) {
        o.scale = scale;
        IqDemodResult r;
        ASSERT_EQ(RunIqDemod(o, r, nullptr), IQDEMOD_OK);
        // The scale divides the input level: 0.2 at scale 0.5 reads about -7.96 dB, at scale 4
        // about -25.96 dB.
        EXPECT_NEAR(r.sMeterDb, 20.0 * std::log10(0.2 / scale), 0.5) << scale;
    }
}

} // namespace
