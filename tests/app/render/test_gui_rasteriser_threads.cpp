// The number of rasteriser threads the program asks Mesa's llvmpipe for.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/render/AppGuiRasteriserThreads.h"

namespace {

TEST(GuiRasteriserThreads, NoneUnlessTheUserSetACount)
{
    // The program's thread draws: llvmpipe's rasteriser threads free a
    // frame's fence while still unlocking it.
    EXPECT_EQ(AppGuiRasteriserThreadsChoice(nullptr), std::optional<int>(0));
    for (const char* user : {"4", "1", "0", ""})
        EXPECT_EQ(AppGuiRasteriserThreadsChoice(user), std::nullopt) << "LP_NUM_THREADS=\"" << user << "\"";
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

TEST_F(Environment, SetsNoThreadsUnlessTheUserSetACount)
{
    AppGuiChooseRasteriserThreads();
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "0");

    setenv("LP_NUM_THREADS", "4", 1);
    AppGuiChooseRasteriserThreads();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "4");

    // Frames drawn whole meet the same fences.
    unsetenv("LP_NUM_THREADS");
    setenv("ORVANE_REDRAW", "full", 1);
    AppGuiChooseRasteriserThreads();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "0");
}

}  // namespace
