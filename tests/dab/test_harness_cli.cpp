// The orvane_dab harness's command line: --help prints the options to
// standard output and succeeds; output files given by relative paths land
// in the folder the command starts in, also when --dir changes folder; an
// output that cannot be written is reported and the run fails at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DabGenUtil.h"
#include "DabRunDir.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the harness in folder cwd with the given arguments.
Result Harness(const std::string& cwd, const std::string& args)
{
    dabtest::ScratchDir tmp;
    const std::string errFile = tmp.file("stderr");
    Result r;
    int st = -1;
    r.out = dabtest::RunCapture("cd " + cwd + " && ORVANE_AUDIO=null " + std::string(ORVANE_DAB_HARNESS) + " " +
                                    args + " 2>" + errFile,
                                &st);
    r.status = st;
    FILE* f = std::fopen(errFile.c_str(), "r");
    if (f) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            r.err.append(buf, n);
        std::fclose(f);
    }
    return r;
}

bool HarnessBuilt() { return !std::string(ORVANE_DAB_HARNESS).empty(); }

TEST(DabHarnessCli, HelpPrintsTheOptionsToStandardOutput)
{
    if (!HarnessBuilt())
        GTEST_SKIP() << "orvane_dab harness not built";
    dabtest::ScratchDir dir;
    for (const char* opt : {"--help", "-h"}) {
        SCOPED_TRACE(opt);
        const Result r = Harness(dir.path().string(), opt);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* o : {"--format", "--dir", "--paced", "--seconds", "--loop", "--verbose", "--service",
                              "--msc-out", "--pcm-out", "--switch", "--help"})
            EXPECT_NE(r.out.find(o), std::string::npos) << o;
    }
    // A wrong option still gives the usage line on the error output.
    const Result bad = Harness(dir.path().string(), "--no-such-option x.iq32");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("usage: orvane_dab"), std::string::npos);
}

TEST(DabHarnessCli, RelativeOutputsLandInTheStartingFolder)
{
    if (!HarnessBuilt())
        GTEST_SKIP() << "orvane_dab harness not built";
    dabtest::ScratchDir dir;
    ASSERT_TRUE(dabtest::Generate("--seconds 2 --snr 20 --seed 4 --dabplus 1:mono48 --i32 " + dir.file("s.iq32") +
                                  " > /dev/null"));
    const Result r = Harness(dir.path().string(), std::string("--dir ") + ORVANE_RUN_DIR +
                                                      " --service 5A01 --pcm-out out.wav --msc-out out.msc s.iq32");
    ASSERT_EQ(r.status, 0) << r.err;
    const dabtest::KeyValues k(r.out.substr(r.out.find("\nsummary\n") + 1));
    ASSERT_GT(k.integer("audio_frames"), 0);
    for (const char* name : {"out.wav", "out.msc"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(dir.file(name)));
        EXPECT_GT(fs::exists(dir.file(name)) ? fs::file_size(dir.file(name)) : 0u, 1000u);
        EXPECT_FALSE(fs::exists(fs::path(ORVANE_RUN_DIR) / name)) << "written into the --dir folder";
    }
}

TEST(DabHarnessCli, AnOutputThatCannotBeWrittenFailsTheRun)
{
    if (!HarnessBuilt())
        GTEST_SKIP() << "orvane_dab harness not built";
    dabtest::ScratchDir dir;
    ASSERT_TRUE(dabtest::Generate("--seconds 0.5 --seed 4 --i32 " + dir.file("s.iq32") + " > /dev/null"));
    const std::string missing = dir.file("no-such-folder");
    const std::vector<std::string> cases = {
        "--pcm-out " + missing + "/a.wav",
        "--msc-out " + missing + "/a.msc",
        "--service 5A01 --pcm-out " + missing + "/a.wav --dir " + std::string(ORVANE_RUN_DIR),
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const Result r = Harness(dir.path().string(), args + " s.iq32");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot write " + missing), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("summary"), std::string::npos) << "nothing decoded";
    }
    // A path that can be written but gets no audio leaves no file behind.
    const Result r = Harness(dir.path().string(), std::string("--dir ") + ORVANE_RUN_DIR + " --pcm-out quiet.wav s.iq32");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("quiet.wav")));
}

} // namespace
