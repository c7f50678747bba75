// Writes a 16-bit PCM WAV file ("RIFF"/"WAVE", one "fmt " chunk of 16
// bytes, one "data" chunk). The header's sizes are brought up to date after
// every Write, so the file is complete at any moment, also when the program
// ends without closing it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CAudioWavWriter {
public:
    CAudioWavWriter() = default;
    ~CAudioWavWriter();

    CAudioWavWriter(const CAudioWavWriter&) = delete;
    CAudioWavWriter& operator=(const CAudioWavWriter&) = delete;

    // Creates (or truncates) the file and writes the header. False when the
    // file cannot be created or the arguments are out of range (channels 1
    // to 8, rate 1 to 1000000).
    bool Open(const std::string& path, uint32_t rate, uint32_t channels);
    bool IsOpen() const { return _file != nullptr; }
    // Appends frames of interleaved float samples (full scale 1.0), each
    // rounded to 16 bits and saturated. False on a write error (the file is
    // then closed).
    bool Write(const float* samples, uint32_t frames);
    void Close();

    uint64_t GetFramesWritten() const { return _frames; }

    // The 16-bit value of one float sample: rounded, saturated, 0 for NaN.
    static int16_t ToPcm16(float sample);

private:
    bool _UpdateSizes();

    FILE* _file = nullptr;
    uint32_t _channels = 0;
    uint64_t _frames = 0;
    std::vector<uint8_t> _pcm;
};
