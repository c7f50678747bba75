// Shared by the Geo Plotter program tests that feed WSJT-X datagrams to the
// running program: early state dumps and the wait for HF 1's listener.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ChannelProgramFixture.h"

namespace channel_test {

// State dumps on every second frame of the first `frames`, so the test
// sees the WSJT-X listener as soon as it runs (the periodic dump comes only
// every 30 frames, a long wait in a sanitizer build).
inline std::string EarlyDumps(const fs::path& state, int frames)
{
    std::string script;
    for (int f = 2; f <= frames; f += 2)
        script += std::to_string(f) + " dump \"" + state.string() + "\"\n";
    return script;
}

// Waits until a dump shows HF 1's WSJT-X listener running. False when the
// program ended first or after two minutes.
inline bool WaitForListener(const fs::path& state, const std::atomic<bool>& ended)
{
    for (int i = 0; i < 2400; ++i) {
        const bool last = ended.load();
        json_read::Value v;
        if (json_read::Parse(gui_test::ReadText(state), &v) &&
            (static_cast<int>(v["geo"]["UdpStateBits"].Num()) & 1) == 1)
            return true;
        if (last)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace channel_test
