/*
 * Converts raw interleaved I/Q files in three sample formats into the receiver's 32-bit words.
 * ParseIqSampleFormat and IqSampleBytes choose the format and its stride. CKalvexIqFile::Open must
 * run before Read, which fills a reused byte buffer and then widens each value through
 * IqWordFromInt16 or IqWordFromFloat. Failures are kept as text in _error.
 */
#include "dsp/kalvexdsp/channel/KalvexIqFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/RegularFile.h"

bool ParseIqSampleFormat(const std::string& text, EIqSampleFormat& format)
{
    const char* t = text.c_str();
    if (!strcasecmp(t, "int32") || !strcasecmp(t, "s32")) {
        format = EIqSampleFormat::Int32;
        return true;
    }
    if (!strcasecmp(t, "int16") || !strcasecmp(t, "s16")) {
        format = EIqSampleFormat::Int16;
        return true;
    }
    if (!strcasecmp(t, "float32") || !strcasecmp(t, "f32") || !strcasecmp(t, "float")) {
        format = EIqSampleFormat::Float32;
        return true;
    }
    return false;
}

int32_t IqSampleBytes(EIqSampleFormat format)
{
    // Int32 and Float32 both store two 4-byte values per sample, so they take 8 bytes; Int16 takes
    // 4.
    return format == EIqSampleFormat::Int16 ? 4 : 8;
}

int32_t IqWordFromInt16(int16_t v)
{
    return (int32_t)v * 32768;
}

int32_t IqWordFromFloat(float v)
{
    // NaN is checked first because it compares false with both bounds below.
    if (std::isnan(v))
        return 0;
    // Example: 0.5f gives nearbyint(0.5 x 2^30) = 536870912. 2.5f gives 2684354560, which is
    // beyond the range, so the next test returns INT32_MAX.
    const double w = std::nearbyint((double)v * 1073741824.0);
    if (w >= 2147483647.0)
        return INT32_MAX;
    if (w <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)w;
}

CKalvexIqFile::~CKalvexIqFile()
{
    Close();
}

bool CKalvexIqFile::Open(const std::string& path, EIqSampleFormat format)
{
    // Any earlier file is closed first, so one object can be opened again.
    Close();
    _format = format;
    _file = FopenRegularFile(path.c_str(), "rb");
    if (!_file) {
        _error = "cannot open \"" + path + "\": " + (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    // The size comes from seeking to the end. If seeking or ftell fails, the total stays -1 but
    // the file stays open and readable. Example: a 1000-byte Int16 file holds 250 samples.
    _totalSamples = -1;
    if (std::fseek(_file, 0, SEEK_END) == 0) {
        const long size = std::ftell(_file);
        if (size >= 0)
            _totalSamples = size / IqSampleBytes(format);
        std::fseek(_file, 0, SEEK_SET);
    }
    _error.clear();
    return true;
}

void CKalvexIqFile::Close()
{
    if (_file)
        std::fclose(_file);
    _file = nullptr;
}

int64_t CKalvexIqFile::Read(std::vector<int32_t>& words, int64_t maxSamples)
{
    // A closed file gives -1, and a non-positive request on an open file gives 0.
    if (!_file || maxSamples <= 0)
        return _file ? 0 : -1;
    const size_t bytesPer = (size_t)IqSampleBytes(_format);
    _raw.resize((size_t)maxSamples * bytesPer);
    const size_t got = std::fread(_raw.data(), 1, _raw.size(), _file);
    // A short read with no stream error means the end of the file, not a failure.
    if (got < _raw.size() && std::ferror(_file)) {
        _error = std::string("read error: ") + std::strerror(errno);
        return -1;
    }
    // Only whole samples count: with Int16, 10 bytes read give n = 2, and the last 2 bytes are
    // dropped.
    const int64_t n = (int64_t)(got / bytesPer);
    // words only ever grows, so a larger buffer from the caller keeps its extra tail untouched.
    if ((int64_t)words.size() < 2 * n)
        words.resize((size_t)(2 * n));
    const uint8_t* p = _raw.data();
    switch (_format) {
    case EIqSampleFormat::Int32:
        std::memcpy(words.data(), p, (size_t)n * 8);
        break;
    case EIqSampleFormat::Int16:
        for (int64_t i = 0; i < 2 * n; ++i) {
            int16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            words[(size_t)i] = IqWordFromInt16(v);
        }
        break;
    case EIqSampleFormat::Float32:
        for (int64_t i = 0; i < 2 * n; ++i) {
            float v;
            std::memcpy(&v, p + 4 * i, 4);
            words[(size_t)i] = IqWordFromFloat(v);
        }
        break;
    }
    return n;
}
