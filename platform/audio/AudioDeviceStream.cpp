/*
 * Voices claim slots in a fixed table of atomic pointers. Render adds every occupied slot into a
 * stereo scratch buffer chunk by chunk and spreads the clipped result onto the device's channels.
 * Detach uses Render's sequence counter to learn when a removed voice is out of use.
 */
#include "AudioDeviceStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "AudioSourceVoice.h"

CAudioDeviceStream::CAudioDeviceStream(std::wstring id, uint32_t rate, uint32_t channels)
    : _id(std::move(id)), _rate(rate), _channels(channels < 1 ? 1 : channels)
{
    // The scratch holds one chunk of interleaved stereo, which is why Render works in pieces of at
    // most kRenderChunk frames.
    _mix.assign((size_t)CAudioSourceVoice::kRenderChunk * 2, 0.0f);
}

CAudioDeviceStream::~CAudioDeviceStream() = default;

bool CAudioDeviceStream::Attach(CAudioSourceVoice* voice)
{
    if (voice == nullptr)
        return false;
    for (auto& slot : _voices) {
        CAudioSourceVoice* expected = nullptr;
        // Takes the first empty slot; the compare-exchange keeps two concurrent Attach calls from
        // taking the same one.
        if (slot.compare_exchange_strong(expected, voice))
            return true;
    }
    return false;
}

bool CAudioDeviceStream::Detach(CAudioSourceVoice* voice)
{
    if (voice == nullptr)
        return true;
    bool found = false;
    for (auto& slot : _voices) {
        CAudioSourceVoice* expected = voice;
        // Clears every slot that holds the voice, so a voice attached twice is removed completely.
        if (slot.compare_exchange_strong(expected, nullptr))
            found = true;
    }
    if (!found)
        return true;
    // A Render that started before the slot was cleared may still use the
    // voice; one that starts later cannot see it.
    const uint64_t seq = _renderSeq.load();
    // An even count means no Render is running, so none can still hold the voice. An odd one means
    // a Render is running, so the loop waits until the count changes.
    if ((seq & 1) == 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (_renderSeq.load() == seq) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

int32_t CAudioDeviceStream::GetVoiceCount() const
{
    int32_t n = 0;
    for (const auto& slot : _voices)
        if (slot.load(std::memory_order_acquire) != nullptr)
            ++n;
    return n;
}

void CAudioDeviceStream::Render(float* out, uint32_t frames)
{
    if (out == nullptr)
        return;
    _renderSeq.fetch_add(1);
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = std::min<uint32_t>(frames - done, CAudioSourceVoice::kRenderChunk);
        std::fill(_mix.begin(), _mix.begin() + 2 * n, 0.0f);
        for (auto& slot : _voices) {
            CAudioSourceVoice* v = slot.load();
            if (v != nullptr)
                v->RenderAdd(_mix.data(), n);
        }
        float* dst = out + (size_t)done * _channels;
        for (uint32_t i = 0; i < n; ++i) {
            float l = _mix[2 * i];
            float r = _mix[2 * i + 1];
            l = l > 1.0f ? 1.0f : (l < -1.0f ? -1.0f : l);
            r = r > 1.0f ? 1.0f : (r < -1.0f ? -1.0f : r);
            // Mono output averages the two clipped channels; on more than two channels, every
            // channel after the second is silent.
            if (_channels == 1) {
                dst[i] = 0.5f * (l + r);
            } else {
                dst[(size_t)i * _channels] = l;
                dst[(size_t)i * _channels + 1] = r;
                for (uint32_t c = 2; c < _channels; ++c)
                    dst[(size_t)i * _channels + c] = 0.0f;
            }
        }
        done += n;
    }
    _renderSeq.fetch_add(1);
}
