// Sample generator of the emulated board: builds the bulk packets the board
// streams, either as tagged words (down-converter number and a running
// sample counter, for exact checks of the demultiplexing) or as a scene of
// carriers at fixed absolute frequencies plus noise, mixed down by the NCO
// word the host wrote, as the board's down-converters do. In the I/Q file
// mode the two VHF down-converters (2 and 3) stream the samples of a raw
// int32 I/Q file, looped, whatever the tuning; the HF ones show the scene.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class EmuDataMode { Tagged, Scene, IqFile };

// One carrier of the scene: input 0..3 (the ADC input feeding DDC 0..3),
// absolute frequency in Hz, amplitude relative to 2^30 (the level the host
// treats as full scale).
struct EmuCarrier {
    int input;
    double freqHz;
    double amplitude;
};

// A tagged sample word: bits 29-30 DDC number, bit 28 0 = I / 1 = Q, bits
// 0-27 the sample counter (wrapping) since the stream started.
constexpr uint32_t EMU_TAG_COUNTER_MASK = 0x0FFFFFFFu;
inline int32_t EmuTaggedWord(int ddc, int q, uint64_t counter)
{
    return static_cast<int32_t>((static_cast<uint32_t>(ddc & 3) << 29) | (static_cast<uint32_t>(q & 1) << 28) |
                                (static_cast<uint32_t>(counter) & EMU_TAG_COUNTER_MASK));
}
inline int EmuTagDdc(int32_t word) { return (static_cast<uint32_t>(word) >> 29) & 3; }
inline uint32_t EmuTagCounter(int32_t word) { return static_cast<uint32_t>(word) & EMU_TAG_COUNTER_MASK; }

// The board settings a packet depends on, copied from the board at each
// packet so that a retune shows up in the next one.
struct EmuStreamParams {
    uint32_t ctlReg = 0;       // REG07
    int32_t ncoWord[4] = {};   // REG03..REG06
    uint8_t frontEnd[6] = {};  // request 0xC8 block
    double adcClockHz = 0;
    EmuDataMode mode = EmuDataMode::Tagged;
};

// Rate index 0..3 from bits 0-3 of the control word (7, 3, 1, 0); -1 for any
// other value.
int EmuRateIndexOf(uint32_t ctlReg);
// Bits 4-7 of the control word as a mask of streamed DDCs.
inline unsigned EmuStreamedMask(uint32_t ctlReg) { return (ctlReg >> 4) & 0xFu; }
// Samples per DDC in one packet (2048 << rate index), 0 when the word is bad.
uint32_t EmuSamplesPerPacket(uint32_t ctlReg);
// Bytes of one packet, 0 when nothing streams.
uint32_t EmuPacketBytes(uint32_t ctlReg);

class CEmuSignal {
public:
    CEmuSignal();

    void SetScene(const std::vector<EmuCarrier>& carriers, double noiseAmplitude);
    // Opens the raw int32 I/Q file for the IqFile mode (read from its start
    // again at every Restart). A file that cannot be opened, is not a regular
    // file (a pipe would hold the board in its open for ever) or holds no
    // sample gives silence on the VHF channels and one message.
    void SetIqFile(const std::string& path);
    // Test seam: called on the board's thread before each packet's samples
    // are read from the I/Q file; a test holds the board inside the making of
    // a packet by not returning. Empty: nothing is called.
    void SetIqReadHook(std::function<void()> hook) { _iqReadHook = std::move(hook); }
    // Back to the start of a stream: counters and phases zero.
    void Restart();
    // Writes one packet (EmuPacketBytes / 4 words) for the settings.
    void Generate(const EmuStreamParams& params, int32_t* out);
    // Moves counters and phases past one packet that is not delivered.
    void Skip(const EmuStreamParams& params);

    // Baseband frequency at which a component at absolute frequency fHz
    // appears after mixing with the NCO word at the ADC clock.
    static double MixedFrequency(double fHz, int32_t ncoWord, double adcClockHz);

private:
    int32_t NcoWordOf(const EmuStreamParams& params, int ddc) const;
    void Advance(const EmuStreamParams& params, uint32_t samples);

    std::vector<EmuCarrier> _carriers;
    double _noise = 0;
    uint64_t _counter = 0;            // samples per DDC since the stream started
    std::vector<double> _phase;       // cycles, per DDC and carrier (4 x carriers)
    std::vector<float> _gauss;        // unit normal table
    double _gaussMax = 0;             // its largest magnitude
    // The scene's carriers as each down-converter sees them in its passband
    // (per down-converter, set up for each packet), with their tables.
    struct Oscillator {
        double amplitude;
        double phase;            // cycles at the packet's start
        double cyclesPerSample;
    };
    std::vector<Oscillator> _osc[4];
    std::vector<double> _table[4];       // per oscillator: cosines, sines, a block's rotation
    std::vector<double> _tableFreq[4];   // the frequencies the tables were made for
    std::vector<double> _phasor[4];      // per oscillator: I and Q at the block being made
    // Sets up _osc[d] for the packet being made and its tables (made again
    // only when a frequency changed).
    void SetUpOscillators(const EmuStreamParams& params, int d, double rate);
    // The scene's samples of the down-converters ddc[0..count), each into
    // its column of the packet (out[n], rows of stride words).
    void MakeScene(const int* ddc, int32_t* const* out, int count, uint32_t spp, size_t stride);

    // I/Q file mode: the open file and the pairs of the current packet.
    void ReadIqPacket(uint32_t samples);
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> _iqFile;
    std::string _iqPath;
    std::vector<int32_t> _iqBuf;
    std::function<void()> _iqReadHook;
};
