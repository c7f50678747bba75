// Cross-check of the test-signal generator with an independent RDS receiver:
// GNU Radio 3.10 with gr-rds (gr_rds_check.py) must read the PI, PS and
// radiotext that fm_mpx_gen.py put into the signal, and so must our decoder.
// Runs only where GNU Radio and gr-rds are installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "RunCommand.h"
#include "dsp/kalvexdsp/KalvexScripts.h"
#include "dsp/kalvexdsp/WFmTestChain.h"

namespace {

// Runs the configured Python interpreter with an import of both modules and its output discarded;
// only a zero exit status, meaning both imports succeeded, lets the test run.
bool HaveGnuRadio()
{
    const std::string cmd = std::string(ORVANE_PYTHON) + " -c \"import rds, gnuradio.digital\" > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace

TEST(RdsGnuRadioCrossCheck, GeneratorAgreesWithGrRds)
{
    if (!HaveGnuRadio())
        GTEST_SKIP() << "GNU Radio with gr-rds not installed";
    // Two signals: the first at 250 kHz with A groups, the second at 500 kHz with B groups and a
    // different RDS phase, each with its own PI, PS and radiotext.
    struct Case {
        double rate;
        const char* groups;
        double phase;
        const char* pi;
        const char* ps;
        const char* rt;
    } const cases[] = {
        {250000.0, "0A,2A,2A", 0.0, "D3C2", "ORVANE 1", "Cross-check of the generator with an independent decoder"},
        {500000.0, "0B,2B,2B", 90.0, "5A01", "VERSIONB", "Two characters per group"},
    };
    for (const auto& c : cases) {
        // The process id in the file name keeps test processes running at the same time from
        // writing the same temporary file.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("grcheck_" + std::to_string(getpid()) + ".iq"))
                                     .string();
        char opts[512];
        std::snprintf(opts, sizeof opts,
                      "%s --rate %.0f --seconds 4 --audio left --rds-dev 2000 --groups %s --rds-phase %.0f "
                      "--pi %s --ps \"%s\" --rt \"%s\" --snr 30 --seed 4",
                      path.c_str(), c.rate, c.groups, c.phase, c.pi, c.ps, c.rt);
        // The generator writes the IQ file at path; the test stops on a non-zero exit, since every
        // later step reads that file.
        ASSERT_EQ(std::system((KalvexScriptCommand("fm_mpx_gen.py") + " " + opts)
                                  .c_str()),
                  0);
        const std::string gr = test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/gr_rds_check.py",
                                                    {path, std::to_string((int)c.rate)})
                                   .out;
        std::vector<float> iq;
        {
            // Opened at the end so tellg gives the size in bytes; divided by sizeof(float) it is
            // the count of interleaved I/Q floats, so half of it is the sample count fed below.
            std::ifstream f(path, std::ios::binary | std::ios::ate);
            iq.resize((size_t)f.tellg() / sizeof(float));
            f.seekg(0);
            f.read(reinterpret_cast<char*>(iq.data()), (std::streamsize)(iq.size() * sizeof(float)));
        }
        // Removed right after reading and before any check, so a failing expectation does not
        // leave the file behind.
        std::remove(path.c_str());
        size_t groups = 0;
        // Counts output lines beginning "0|", the PI lines checked below (1| carries PS, 4|
        // radiotext); the first may start the text with no newline before it, later ones are found
        // as "\n0|".
        for (size_t at = gr.find("0|"); at != std::string::npos; at = gr.find("\n0|", at + 1))
            ++groups;
        std::printf("gr-rds on the %s signal at %.0f Hz: %zu PI messages\n", c.groups, c.rate, groups);
        // PI and PS must match whole lines up to the newline; the radiotext is matched only as a
        // prefix.
        EXPECT_NE(gr.find(std::string("0|") + c.pi + "\n"), std::string::npos) << c.groups;
        EXPECT_NE(gr.find(std::string("1|") + c.ps + "\n"), std::string::npos) << c.groups;
        EXPECT_NE(gr.find(std::string("4|") + c.rt), std::string::npos) << c.groups;

        // Our decoder on the same kind of signal.
        WFmRdsChain chain((float)c.rate, c.rate >= 500000.0 ? 300000.0f : 150000.0f);
        chain.Feed(iq.data(), iq.size() / 2, nullptr);
        char pi[8];
        // Four upper-case hex digits to compare with the case string, e.g. 0xD3C2 gives "D3C2".
        std::snprintf(pi, sizeof pi, "%04X", chain.Pi());
        EXPECT_STREQ(pi, c.pi);
        EXPECT_EQ(chain.Ps(), c.ps);
        EXPECT_EQ(chain.Rt(), c.rt);
    }
}
