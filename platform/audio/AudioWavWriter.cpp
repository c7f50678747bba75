/*
 * Writes 16-bit PCM WAV files. Open writes a 44-byte header with a data size of zero. Each Write
 * converts floats to little-endian samples in _pcm and appends them, then _UpdateSizes rewrites
 * the two size fields and returns to the end. Any write failure closes the file, so IsOpen turns
 * false and later Writes fail.
 */
#include "AudioWavWriter.h"

#include <cmath>
#include <cstring>

namespace {

// Little-endian, as RIFF requires, whatever the host's byte order.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)((v >> (8 * i)) & 0xFF);
}

// Data bytes that still fit the 32-bit RIFF size.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

CAudioWavWriter::~CAudioWavWriter()
{
    Close();
}

// Scaling is by 32767, so 1.0 gives 32767 and -1.0 gives -32767; only values below -1.0 reach
// -32768. nearbyint rounds halfway cases to even in the default mode: 0.5 gives 16383.5, which is
// stored as 16384.
int16_t CAudioWavWriter::ToPcm16(float sample)
{
    if (std::isnan(sample))
        return 0;
    const float v = std::nearbyint(sample * 32767.0f);
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return (int16_t)v;
}

bool CAudioWavWriter::Open(const std::string& path, uint32_t rate, uint32_t channels)
{
    Close();
    if (path.empty() || channels < 1 || channels > 8 || rate < 1 || rate > 1000000)
        return false;
    _file = std::fopen(path.c_str(), "wb");
    if (_file == nullptr)
        return false;
    _channels = channels;
    _frames = 0;
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // 36 is the RIFF size with no data: the 44 header bytes less the 8 of "RIFF" and this size
    // field.
    Put32(h + 4, 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, (uint16_t)channels);
    Put32(h + 24, rate);
    // Byte rate and block align for 16-bit samples; 48000 Hz stereo gives 192000 and 4.
    Put32(h + 28, rate * channels * 2);
    Put16(h + 32, (uint16_t)(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, 0);
    if (std::fwrite(h, 1, sizeof(h), _file) != sizeof(h) || std::fflush(_file) != 0) {
        Close();
        return false;
    }
    return true;
}

bool CAudioWavWriter::Write(const float* samples, uint32_t frames)
{
    if (_file == nullptr || samples == nullptr)
        return false;
    if (frames == 0)
        return true;
    const uint64_t frameBytes = 2ull * _channels;
    // The limit is checked before anything is written, so a refused Write leaves the file as it
    // was.
    if ((_frames + frames) * frameBytes > kMaxDataBytes)
        return false;  // full: what is there stays a valid file
    const size_t bytes = (size_t)(frames * frameBytes);
    // _pcm only grows, so its memory is reused across Writes.
    if (_pcm.size() < bytes)
        _pcm.resize(bytes);
    const size_t n = (size_t)frames * _channels;
    for (size_t i = 0; i < n; ++i)
        Put16(_pcm.data() + 2 * i, (uint16_t)ToPcm16(samples[i]));
    if (std::fwrite(_pcm.data(), 1, bytes, _file) != bytes) {
        Close();
        return false;
    }
    _frames += frames;
    // The sizes follow every Write, which keeps the file readable if the program stops at any
    // point.
    if (!_UpdateSizes()) {
        Close();
        return false;
    }
    return true;
}

bool CAudioWavWriter::_UpdateSizes()
{
    // kMaxDataBytes bounds _frames, so the data size fits in 32 bits.
    const uint32_t dataBytes = (uint32_t)(_frames * 2 * _channels);
    uint8_t v[4];
    Put32(v, 36 + dataBytes);
    if (std::fseek(_file, 4, SEEK_SET) != 0 || std::fwrite(v, 1, 4, _file) != 4)
        return false;
    Put32(v, dataBytes);
    if (std::fseek(_file, 40, SEEK_SET) != 0 || std::fwrite(v, 1, 4, _file) != 4)
        return false;
    // Seeking back to the end makes the next Write append after the data.
    return std::fseek(_file, 0, SEEK_END) == 0 && std::fflush(_file) == 0;
}

void CAudioWavWriter::Close()
{
    if (_file == nullptr)
        return;
    std::fclose(_file);
    _file = nullptr;
}
