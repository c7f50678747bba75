// The number of rasteriser threads the program asks Mesa's llvmpipe for.
#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/render/AppGuiRasteriserThreads.h"

namespace {

TEST(GuiRasteriserThreads, OnePerScreenShareNeverEveryCore)
{
    struct Case {
        int width, height;  // the screen; 0 x 0: unknown
        int cores;
        int threads;
    };
    const Case cases[] = {
        {0, 0, 8, 1},          // no screen known: one
        {1360, 820, 8, 1},     // the first-start window's size
        {1600, 900, 8, 1},     // the largest one thread draws
        {1920, 1080, 8, 2},
        {1920, 1080, 6, 2},
        {1920, 1080, 2, 1},    // the program's thread keeps a core
        {2560, 1440, 8, 3},
        {3840, 2160, 8, 6},
        {3840, 2160, 4, 3},
        {7680, 4320, 64, 24},
        {1920, 1080, 1, 0},    // a single core: drawn on the program's thread
        {1360, 820, 1, 0},
        {1360, 820, 0, 0},     // nonsense in, no thread
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppGuiRasteriserThreadsFor((long long)c.width * c.height, c.cores), c.threads)
            << c.width << " x " << c.height << ", " << c.cores << " cores";
}

TEST(GuiRasteriserThreads, TheUsersSettingAndWholeFramesAreLeftAlone)
{
    struct Case {
        const char* user;    // LP_NUM_THREADS as the user set it
        const char* redraw;  // ORVANE_REDRAW
        std::optional<int> set;
    };
    const Case cases[] = {
        {nullptr, nullptr, 2},  {nullptr, "", 2},        {nullptr, "part", 2}, {nullptr, "full", std::nullopt},
        {"4", nullptr, std::nullopt}, {"1", nullptr, std::nullopt}, {"", nullptr, std::nullopt},
        {"4", "full", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppGuiRasteriserThreadsChoice(c.user, c.redraw, 1920LL * 1080, 8), c.set)
            << (c.user ? c.user : "(unset)") << " / " << (c.redraw ? c.redraw : "(unset)");
}

// The environment as the program finds it at start, put back afterwards.
class Environment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            saved_[i] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(kNames[i]);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"LP_NUM_THREADS", "ORVANE_REDRAW", "DISPLAY"};
    std::optional<std::string> saved_[3];
};

TEST_F(Environment, SetsTheCountUnlessTheUserDidOrFramesAreWhole)
{
    // No X display: the screen is unknown, one thread where cores allow.
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const std::string expected = std::to_string(AppGuiRasteriserThreadsFor(0, CPU_COUNT(&set)));
    AppGuiChooseRasteriserThreads();
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), expected);

    setenv("LP_NUM_THREADS", "4", 1);
    AppGuiChooseRasteriserThreads();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "4");

    unsetenv("LP_NUM_THREADS");
    setenv("ORVANE_REDRAW", "full", 1);
    AppGuiChooseRasteriserThreads();
    EXPECT_EQ(std::getenv("LP_NUM_THREADS"), nullptr);
}

}  // namespace
