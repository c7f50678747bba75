// Helpers of the program tests of recordings: the independent readers of
// ".kx4" files (header reader, tagged-stream continuity), a checksum, and a
// fixture that starts the program with HF 1 alone at 250 kS/s (16384-byte
// packets every 8.192 ms) and the recording settings a test gives.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "RunCommand.h"
#include "ShellProgram.h"

#include "app/settings/AppChannelSettings.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"

namespace rec_program {

namespace fs = std::filesystem;

constexpr double kPacketSeconds = 0.008192;
constexpr double kPacketBytes = 16384.0;

// The reader's JSON for a file, parsed.
inline json_read::Value Reader(const fs::path& file)
{
    json_read::Value v;
    const std::string text =
        test_aids::RunPython(std::string(ORVANE_SOURCE_DIR) + "/tests/source/kx4_reader.py", {file.string()}).out;
    EXPECT_TRUE(json_read::Parse(text, &v)) << text;
    return v;
}

inline json_read::Value TagCheck(const fs::path& file)
{
    json_read::Value v;
    const std::string text =
        test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/kx4_tag_check.py", {file.string()}).out;
    EXPECT_TRUE(json_read::Parse(text, &v)) << text;
    return v;
}

// The recording holds every packet the board handed over while it was
// written. The emulated board drops a packet whenever the host has no
// transfer queued for it (a stalled program on a busy machine): that is the
// board's doing, and such a packet cannot be in the file. So the packets
// missing between the file's first and last packet must be exactly the
// board's drop runs in that stretch (the dump's `usbEmulator`, taken after
// the recording stopped, in the same stream), and the program must have
// counted as many for the recording. A packet lost between delivery and
// the file shows as a gap that is no drop of the board.
// The file's ends are the program's own record of when the recording began
// and ended, in the board's packet numbers (the dump's `receiver`): its
// first packet is the first the board handed over after the last one before
// the file was attached (`recPacketBefore`), its last the last one handed
// over before the file was detached (`recPacketAtStop`). However late a
// slow machine delivered them, these are the packets of the recording.
inline void ExpectEveryDeliveredPacket(const fs::path& file, const json_read::Value& dump)
{
    const json_read::Value tags = TagCheck(file);
    ASSERT_FALSE(tags["first_packet"].IsNull()) << file;
    const double first = tags["first_packet"].Num(), last = tags["last_packet"].Num();
    std::vector<std::pair<double, double>> board, missing;
    const json_read::Value& runs = dump["usbEmulator"]["dropRuns"];
    for (std::size_t i = 0; i < runs.items.size(); ++i) {
        const double a = runs[i]["first"].Num(), n = runs[i]["count"].Num();
        if (a + n > first && a < last)
            board.emplace_back(a, n);
    }
    const json_read::Value& rx = dump["receiver"];
    ASSERT_FALSE(rx["recPacketAtStop"].IsNull()) << "the recording was stopped when the dump was written";
    // The first packet the board handed over after the one before the
    // attach: past any run of packets it dropped there.
    double expectFirst = rx["recPacketBefore"].IsNull() ? 0.0 : rx["recPacketBefore"].Num() + 1;
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 0; i < runs.items.size(); ++i) {
            const double a = runs[i]["first"].Num(), n = runs[i]["count"].Num();
            if (expectFirst >= a && expectFirst < a + n) {
                expectFirst = a + n;
                moved = true;
            }
        }
    }
    EXPECT_EQ(first, expectFirst) << "the file's first packet against the last one handed over before the attach ("
                                  << (rx["recPacketBefore"].IsNull() ? -1.0 : rx["recPacketBefore"].Num()) << ")";
    EXPECT_EQ(last, rx["recPacketAtStop"].Num()) << "the file's last packet against the last one handed over "
                                                    "before the detach";
    const json_read::Value& gaps = tags["missing_runs"];
    for (std::size_t i = 0; i < gaps.items.size(); ++i)
        missing.emplace_back(gaps[i][0].Num(), gaps[i][1].Num());
    EXPECT_EQ(missing, board) << "packets missing from the file (first, count) against the board's drops, file "
                              << "packets " << first << " to " << last;
    EXPECT_EQ(dump["receiver"]["recPacketsLost"].Num(), tags["missing"].Num())
        << "packets the program counted as lost in the recording";
    EXPECT_EQ(dump["recPanel"]["packetsLost"].Num(), tags["missing"].Num()) << "the panel's count";
}

inline uint32_t Crc(const std::vector<uint8_t>& bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

class RecChecks : public shell_test::ShellProgram {
protected:
    // HF 1 alone at 250 kS/s; the recording settings as given.
    void Prepare(AppGuiSettings settings)
    {
        // The built-in window position (-1) is one the options check
        // replaces; a valid one keeps the start-up free of that message.
        settings.nWindowX = settings.nWindowY = 10;
        GuiStatus status = GuiStatusDefaults();
        status.hf1Enable = 1;
        status.hf2Enable = status.hf12Enable = status.vhf1Enable = status.vhf2Enable = status.vhf12Enable = 0;
        status.srchanidx = 0;
        AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
        ASSERT_TRUE(AppGuiSaveStatusFile(_dir.path(), status, &block));
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), settings));
    }
    static AppGuiSettings Automatic(const char* label)
    {
        AppGuiSettings s = AppGuiSettingsDefaults();
        s.bPanelRecPlayOpen = true;
        s.bRecChooseFile = false;
        s.bRecFileTimeUtc = true;
        s.nLowDiskLimitGB = 0;  // the disk of the machine running the tests does not matter
        std::snprintf(s.szRecFileLabel, sizeof s.szRecFileLabel, "%s", label);
        return s;
    }
    std::map<std::string, std::string> Env(int frameRate) const
    {
        return {{"ORVANE_USB_EMU_DATA", "tagged"}, {"ORVANE_FRAME_RATE", std::to_string(frameRate)}};
    }
    // The recordings in a folder.
    static std::vector<fs::path> Recordings(const fs::path& folder)
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".kx4")
                out.push_back(e.path());
        return out;
    }
};

}  // namespace rec_program
