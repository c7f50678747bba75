// Reader of raw I/Q sample files for the command-line demodulator: the
// samples are interleaved I, Q, little-endian, as signed 32-bit or 16-bit
// integers or 32-bit floats. Each read delivers whole complex samples as
// the receiver's signed 32-bit words, so that a file can be fed to a
// channel graph exactly like live data:
//   int32:   taken as they are (the board's words);
//   int16:   v x 2^15 (full scale 1.0 maps to 2^30, the converter's unit);
//   float32: round(v x 2^30), saturated to the 32-bit range (NaN: 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class EIqSampleFormat : int32_t {
    Int32 = 0,
    Int16 = 1,
    Float32 = 2,
};

// "int32", "int16", "float32" (also "s32", "s16", "f32"), case-insensitive.
bool ParseIqSampleFormat(const std::string& text, EIqSampleFormat& format);
// Bytes of one complex sample: 8, 4 or 8.
int32_t IqSampleBytes(EIqSampleFormat format);

// One sample of the file's format as a receiver word.
int32_t IqWordFromInt16(int16_t v);
int32_t IqWordFromFloat(float v);

class CKalvexIqFile {
public:
    CKalvexIqFile() = default;
    ~CKalvexIqFile();

    CKalvexIqFile(const CKalvexIqFile&) = delete;
    CKalvexIqFile& operator=(const CKalvexIqFile&) = delete;

    // False (with the reason in GetError) when the file cannot be opened.
    bool Open(const std::string& path, EIqSampleFormat format);
    void Close();
    bool IsOpen() const { return _file != nullptr; }

    // Reads up to maxSamples complex samples into words (2 words each,
    // resized as needed); returns the samples read, 0 at the end, -1 on a
    // read error. A trailing partial sample at the end of the file is
    // ignored.
    int64_t Read(std::vector<int32_t>& words, int64_t maxSamples);

    // Complex samples in the file (size / sample bytes), -1 when unknown.
    int64_t GetTotalSamples() const { return _totalSamples; }
    const std::string& GetError() const { return _error; }

private:
    FILE* _file = nullptr;
    EIqSampleFormat _format = EIqSampleFormat::Int32;
    int64_t _totalSamples = -1;
    std::vector<uint8_t> _raw;
    std::string _error;
};
