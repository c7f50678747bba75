// Base of the fixtures whose tests each run the program in a fresh run
// folder of their own, on the suite's virtual X server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GuiTestUtil.h"
#include "settings_test_util.h"

namespace gui_test {

class RunFolderTest : public XvfbTestSuite {
protected:
    void SetUp() override
    {
        if (Server() == nullptr)
            GTEST_SKIP() << "xvfb-run / Xvfb not installed";
        ASSERT_TRUE(Server()->Running());
        ASSERT_TRUE(PrepareRunFolder(_dir.path()));
    }
    std::filesystem::path Path(const std::string& name) const { return _dir.path() / name; }

    settings_test::TempDir _dir;
};

}  // namespace gui_test
