// The plot demo renders under a virtual X server: runs tools/plot_demo with
// xvfb-run, reads its screenshot back and checks that plots were drawn (many
// colours, the first item colour of the spectrum trace present). Skipped
// when xvfb-run or an OpenGL context is not available.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

bool OnPath(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(XvfbDemo, RendersPlotsIntoANonUniformScreenshot) {
#ifndef PLOT_DEMO_PROGRAM
    GTEST_SKIP() << "plot_demo is not built here (no GLFW or OpenGL development files)";
#else
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run not installed";
    char dir_template[] = "/tmp/plot_xvfb_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    const std::string png = std::string(dir) + "/plot_demo.png";
    const std::string log = std::string(dir) + "/plot_demo.log";
    // LeakSanitizer builds: Mesa and GLFW keep allocations until exit; the
    // suppression file names only those libraries.
    const std::string lsan = std::string("LSAN_OPTIONS=suppressions=") + ORVANE_TEST_SOURCE_DIR +
                             "/lsan_gl.supp:print_suppressions=0 ";
    const std::string cmd = lsan + "timeout 60 xvfb-run -a -s '-screen 0 1024x700x24' " + PLOT_DEMO_PROGRAM +
                            " --frames 20 --size 1024x700 --screenshot " + png + " > " + log + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << cmd;
    const int rc = WEXITSTATUS(status);
    if (rc == 77) GTEST_SKIP() << "no window or OpenGL context under Xvfb";
    ASSERT_EQ(rc, 0) << "plot_demo failed, see " << log;

    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr) << "cannot read " << png;
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 700);
    std::set<unsigned> colours;
    long trace = 0;
    for (long i = 0; i < long(w) * h; ++i) {
        const unsigned char* p = pixels + i * 3;
        colours.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
        // The spectrum trace: the colormap's first colour (76, 114, 176).
        if (std::abs(p[0] - 76) + std::abs(p[1] - 114) + std::abs(p[2] - 176) < 40) ++trace;
    }
    // The upper half holds the spectrum plot: not one colour.
    std::set<unsigned> upper;
    for (long i = 0; i < long(w) * (h / 2); ++i) {
        const unsigned char* p = pixels + i * 3;
        upper.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
    }
    stbi_image_free(pixels);
    EXPECT_GT(colours.size(), 50u);
    EXPECT_GT(upper.size(), 10u);
    EXPECT_GT(trace, 200);
    std::remove(png.c_str());
    std::remove(log.c_str());
    rmdir(dir);
#endif
}

}  // namespace
