// The emulated board's scene generator against the scene it is meant to
// make, built independently with numpy (emu_scene_reference.py): the same
// carriers at the same baseband frequencies and levels, phase-continuous
// across packets made and skipped, with the noise asked for and nothing
// else (the samples minus the intended carriers are white noise of that
// level).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "platform/usb/UsbEmuBoard.h"
#include "platform/usb/UsbEmuSignal.h"

namespace {

namespace fs = std::filesystem;

// NCO word that moves tuneHz to 0 Hz at the clock.
int32_t NcoFor(double tuneHz, double clockHz)
{
    return static_cast<int32_t>(std::llround(-tuneHz / clockHz * 4294967296.0));
}

struct SceneCase {
    const char* name;
    double clockHz;
    uint32_t ctlReg;
    double tuneHz[4];
    uint8_t frontEnd;
    std::vector<EmuCarrier> carriers;   // empty: the board's default scene
    const char* packets;                // g: made, s: skipped
    std::map<int, int> carriersIn;      // down-converter -> carriers in its passband
};

const double kNoise = 3e-5;

std::vector<SceneCase> Cases()
{
    return {
        {"four down-converters at 2 MS/s, default scene",
         250e6, 0x0F0, {14190000.0, 10010000.0, 98400000.0, 105000000.0}, 0x0F, {}, "ggsg",
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"two carriers in one passband at 250 kS/s",
         250e6, 0x017, {14210000.0, 0, 0, 0}, 0x01, {{0, 14200000.0, 0.01}, {0, 14230000.0, 0.001}}, "gsgg",
         {{0, 2}}},
        {"second down-converter on the first one's NCO, its input off",
         250e6, 0x130, {14190000.0, 7000000.0, 0, 0}, 0x01, {}, "gg", {{0, 1}, {1, 0}}},
        {"carrier near half the clock with its image, 1 MS/s",
         200e6, 0x041, {0, 0, 100000000.0, 0}, 0x04, {{2, 100050000.0, 0.02}}, "ggg", {{2, 2}}},
        {"VHF band at the 200 MHz clock",
         200e6, 0x0C3, {0, 0, 145400000.0, 105000000.0}, 0x0C, {}, "gg", {{2, 1}, {3, 1}}},
    };
}

class EmuScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orvane_emu_scene_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(EmuScene, MatchesTheIntendedScene)
{
    for (const SceneCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<EmuCarrier> carriers = c.carriers.empty() ? EmuBoardConfig::DefaultScene() : c.carriers;
        CEmuSignal signal;
        signal.SetScene(carriers, kNoise);
        EmuStreamParams p;
        p.mode = EmuDataMode::Scene;
        p.adcClockHz = c.clockHz;
        p.ctlReg = c.ctlReg;
        p.frontEnd[0] = c.frontEnd;
        for (int d = 0; d < 4; ++d)
            p.ncoWord[d] = NcoFor(c.tuneHz[d], c.clockHz);

        std::ostringstream caseText;
        caseText.precision(17);
        caseText << "clock " << c.clockHz << "\nctl " << c.ctlReg << "\nnco";
        for (int32_t w : p.ncoWord)
            caseText << ' ' << w;
        caseText << "\nfrontend " << int(c.frontEnd) << "\nnoise " << kNoise << "\n";
        for (const EmuCarrier& e : carriers)
            caseText << "carrier " << e.input << ' ' << e.freqHz << ' ' << e.amplitude << "\n";
        caseText << "packets";
        std::vector<int32_t> made;
        std::vector<int32_t> packet(EmuPacketBytes(p.ctlReg) / 4);
        ASSERT_FALSE(packet.empty());
        for (const char* k = c.packets; *k != '\0'; ++k) {
            caseText << ' ' << *k;
            if (*k == 'g') {
                signal.Generate(p, packet.data());
                made.insert(made.end(), packet.begin(), packet.end());
            } else {
                signal.Skip(p);
            }
        }
        caseText << "\n";
        const fs::path caseFile = dir / "case.txt";
        const fs::path samples = dir / "samples.i32";
        std::ofstream(caseFile) << caseText.str();
        std::ofstream(samples, std::ios::binary)
            .write(reinterpret_cast<const char*>(made.data()), static_cast<std::streamsize>(made.size() * 4));

        const test_aids::CommandResult r = test_aids::RunPython(
            std::string(ORVANE_TEST_SOURCE_DIR) + "/emu_scene_reference.py", {caseFile.string(), samples.string()});
        ASSERT_TRUE(r.Ok()) << r.err;
        std::map<int, int> carriersSeen;
        std::map<int, bool> residualSeen;
        for (const std::string& line : r.Lines()) {
            SCOPED_TRACE(line);
            std::istringstream in(line);
            std::string word, kind;
            int d = -1;
            in >> word >> d >> kind;
            if (kind == "residual") {
                double residual = 0, noise = 0;
                in >> residual >> word >> noise;
                // The samples minus the intended carriers: the noise alone.
                EXPECT_NEAR(residual / noise, 1.0, 0.05);
                residualSeen[d] = true;
            } else if (kind == "carrier") {
                double hz = 0, want = 0, got = 0, binError = 0;
                in >> hz >> word >> want >> word >> got >> word >> binError;
                EXPECT_NEAR(got, want, 0.05) << "level (dB)";
                EXPECT_LT(std::abs(binError), 0.1) << "frequency (bins)";
                ++carriersSeen[d];
            } else if (kind == "whiteness") {
                double db = 0;
                in >> db;
                EXPECT_LT(db, 2.5) << "the noise has no line";
            } else {
                ADD_FAILURE() << "unexpected line";
            }
        }
        for (const auto& [d, n] : c.carriersIn) {
            EXPECT_TRUE(residualSeen[d]) << "down-converter " << d;
            EXPECT_EQ(carriersSeen[d], n) << "down-converter " << d;
        }
    }
}

TEST_F(EmuScene, CarrierBeyondFullScaleIsClippedNotWrapped)
{
    // 2.5 times the host's full scale (2^30) goes beyond the int32 words:
    // the words stop at their ends, as an ADC's do, and never wrap round to
    // the other sign (a slow carrier moves far less than 2^31 per sample).
    CEmuSignal signal;
    signal.SetScene({{0, 14200000.0, 2.5}}, kNoise);
    EmuStreamParams p;
    p.mode = EmuDataMode::Scene;
    p.adcClockHz = 250e6;
    p.ctlReg = 0x010;   // down-converter 0 at 2 MS/s
    p.frontEnd[0] = 0x01;
    p.ncoWord[0] = NcoFor(14190000.0, p.adcClockHz);
    std::vector<int32_t> packet(EmuPacketBytes(p.ctlReg) / 4);
    signal.Generate(p, packet.data());
    int top = 0, bottom = 0, jumps = 0;
    for (size_t i = 0; i < packet.size(); ++i) {
        top += packet[i] == INT32_MAX;
        bottom += packet[i] == INT32_MIN;
        if (i >= 2 && std::llabs(int64_t{packet[i]} - packet[i - 2]) > (int64_t{1} << 30))
            ++jumps;
    }
    EXPECT_GT(top, 100);
    EXPECT_GT(bottom, 100);
    EXPECT_EQ(jumps, 0);
}

}  // namespace
