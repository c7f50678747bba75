// A stand-in for the demodulator in front of the audio outputs: a node that
// passes 256-frame stereo blocks through to its children and answers the
// audio-source questions with values the test chooses.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dsp/kalvexdsp/audio/KalvexAudioOutDspSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class FakeAudioSource : public CKalvexDspObj, public CKalvexAudioOutDspSource {
public:
    explicit FakeAudioSource(float rate, int32_t block = 256)
        : CKalvexDspObj(nullptr, 0, "FakeAnalogDem", true, block, 0, block, block, EDSP_SAMPLE_CPLX,
                        EDSP_SAMPLE_CPLX),
          rate(rate)
    {
    }

    int32_t Process(float* output, float* input, int32_t /*count*/, int32_t& consumed) override
    {
        std::memcpy(output, input, sizeof(float) * 2 * (size_t)_maxBufferLen);
        consumed = _maxBufferLen;
        return _outBufferLen;
    }
    void InitializeVar(bool /*keep*/) override {}

    bool GetReservedFlagB() override { return flagB; }
    bool GetReservedFlagA() override { return flagA; }
    bool IsAudioSource() override { return true; }
    void SetReservedFlagA(bool f) override { flagA = f; }
    void SetReservedFlagB(bool f) override { flagB = f; }
    int32_t GetAudioChannels() override { return channels; }
    int32_t GetAudioBits() override { return 32; }
    float GetAudioSampleRate() override { return rate; }
    uint32_t GetSamplingRate() override { return (uint32_t)(rate + 0.5f); }
    float GetAudioBufferSec() override { return bufferSec; }

    float rate;
    float bufferSec = 0.5f;
    int32_t channels = 2;
    bool flagA = false;
    bool flagB = false;
};

// Captures what the code under test prints to standard output.
class StdoutCapture {
public:
    StdoutCapture() { ::testing::internal::CaptureStdout(); }
    ~StdoutCapture()
    {
        if (!_taken)
            ::testing::internal::GetCapturedStdout();
    }
    std::string Take()
    {
        _taken = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool _taken = false;
};

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}
