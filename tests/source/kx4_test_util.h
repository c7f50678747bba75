// Helpers of the recording tests: scratch folders, hand-made ".kx4" files
// with numbered packets, a channel that keeps what it receives, and the
// independent Python header reader.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "base/GuiStatus.h"
#include "source/Kx4File.h"

namespace kx4test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/orvane-rec-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made != nullptr)
            _dir = made;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::permissions(_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(_dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return _dir; }
    std::string file(const std::string& name) const { return (_dir / name).string(); }

private:
    fs::path _dir;
};

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    ASSERT_EQ(std::fclose(f), 0);
}

// A status that streams HF 1 alone at the rate index: packets of
// 16384 << rate bytes, each delivered to HF 1 as one whole block.
inline GuiStatus Hf1Status(int rate)
{
    GuiStatus s = GuiStatusDefaults();
    s.hf1Enable = 1;
    s.hf2Enable = s.hf12Enable = s.vhf1Enable = s.vhf2Enable = s.vhf12Enable = 0;
    s.srchanidx = rate;
    return s;
}

// Packet p of a numbered recording: word 0 holds p, word k > 0 holds
// p x 65537 + k (modulo 2^32).
inline void FillPacket(uint8_t* out, uint32_t bytes, uint32_t p)
{
    for (uint32_t k = 0; k < bytes / 4; ++k) {
        const uint32_t w = k == 0 ? p : p * 65537u + k;
        std::memcpy(out + 4 * k, &w, 4);
    }
}
inline uint32_t PacketOfWord(int32_t w) { return static_cast<uint32_t>(w); }

// The header of a file: magic, start time, L, the first L bytes of the
// status, then pad bytes of value padByte.
inline std::vector<uint8_t> Header(const char magic[8], int64_t start, int32_t len, const GuiStatus& st,
                                   int padBytes, uint8_t padByte)
{
    const size_t stored = len > 0 ? static_cast<size_t>(std::min<int32_t>(len, 90)) : 0;
    std::vector<uint8_t> h(20 + stored + static_cast<size_t>(padBytes), padByte);
    std::memcpy(h.data(), magic, 8);
    std::memcpy(h.data() + 8, &start, 8);
    std::memcpy(h.data() + 16, &len, 4);
    if (stored > 0)
        std::memcpy(h.data() + 20, &st, stored);
    return h;
}

// A recording of `packets` numbered packets for the status.
inline void WriteNumberedRecording(const std::string& path, const GuiStatus& st, uint32_t packets,
                                   int64_t start = 1714892400, bool legacy = false)
{
    const uint32_t pb = Kx4PacketBytes(st);
    std::vector<uint8_t> bytes = legacy ? Header(KX4_MAGIC_REC00, start, 90, st, 0, 0)
                                        : Header(KX4_MAGIC_REC01, start, 90, st, KX4_PAD_BYTES, KX4_PAD_RECORDING);
    const size_t head = bytes.size();
    bytes.resize(head + static_cast<size_t>(pb) * packets);
    for (uint32_t p = 0; p < packets; ++p)
        FillPacket(bytes.data() + head + static_cast<size_t>(p) * pb, pb, p);
    WriteAll(path, bytes);
}

// Keeps, for every block, its first word, the arrival time, and the whole
// block when asked to. onBlock, when set, runs on the delivering thread for
// every block (with its first word) before the block is kept.
class CaptureChannel : public CDspChannel {
public:
    explicit CaptureChannel(int32_t idx = 0, bool keepData = false) : CDspChannel(idx), _keep(keepData) {}
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t* s, uint32_t n, uint32_t inputs) override
    {
        if (onBlock)
            onBlock(s[0]);
        const int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        std::lock_guard lock(_m);
        firstWords.push_back(s[0]);
        times.push_back(t);
        if (_keep)
            data.emplace_back(s, s + static_cast<size_t>(n) * 2 * inputs);
    }
    size_t Count()
    {
        std::lock_guard lock(_m);
        return firstWords.size();
    }
    template <class F>
    void With(F f)
    {
        std::lock_guard lock(_m);
        f(*this);
    }
    void Clear()
    {
        std::lock_guard lock(_m);
        firstWords.clear();
        times.clear();
        data.clear();
    }

    std::vector<int32_t> firstWords;
    std::vector<int64_t> times;
    std::vector<std::vector<int32_t>> data;
    std::function<void(int32_t)> onBlock;

private:
    bool _keep;
    std::mutex _m;
};

// Output of the Python header reader for the file.
inline std::string ReadHeaderWithPython(const std::string& path)
{
    return test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/kx4_reader.py", {path}).out;
}

// The number after "key": in a flat JSON text; NaN when missing.
inline double JsonNumber(const std::string& json, const std::string& key)
{
    const std::string k = "\"" + key + "\": ";
    const size_t at = json.find(k);
    if (at == std::string::npos)
        return std::nan("");
    return std::strtod(json.c_str() + at + k.size(), nullptr);
}

// The text of a JSON list after "key": ("[1, 2]").
inline std::string JsonList(const std::string& json, const std::string& key)
{
    const std::string k = "\"" + key + "\": ";
    const size_t at = json.find(k);
    if (at == std::string::npos)
        return "";
    const size_t end = json.find(']', at);
    return json.substr(at + k.size(), end - at - k.size() + 1);
}

} // namespace kx4test
