// The DAB labels a VHF window hands to its Memories Manager: the received
// ensemble and the tuned service, trailing blanks cut and converted from the
// DAB character set; the manager's form from the tuning in DAB+.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "../../dsp/kalvexdsp/channel/ChannelGraphTestUtil.h"
#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "base/AppLocaleFormat.h"
#include "tests/dsp/kalvexdsp/channel/ChannelGraphTestUtil.h"
#include "memories/AppGuiMemories.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/dab/ChannelDabCopies.h"

namespace {

class DabLabelsForMemories : public ::testing::Test {
protected:
    void SetUp() override
    {
        appGuiChannelSettings = AppGuiChannelSettingsDefaults();
        appDemodSettings = AppDemodSettingsDefaults();
        ChannelDataSource = nullptr;
        AppSetNumberLocale("C");
        _cwd = std::filesystem::current_path();
        std::filesystem::current_path(ORVANE_RUN_DIR);  // the decoder's data files
    }
    void TearDown() override { std::filesystem::current_path(_cwd); }
    std::filesystem::path _cwd;
};

TEST_F(DabLabelsForMemories, EnsembleAndTunedServiceInUtf8)
{
    TestSource src(3);
    AppDemodRecord rec = MakeRecord(2000000, 11, 0);
    CAppGuiChannelSingle w(2, &rec, &src.status, true, "VHF 1", nullptr, false);
    std::string ensemble = "x", service = "x";
    // Nothing received yet.
    EXPECT_FALSE(w.DabLabels(&ensemble, &service));

    ChannelDabCopies& c = *w.dabCopy;
    std::memcpy(c.label, "Mux \x24\x80          ", 16);   // U+0142 U+00E1, then blanks
    c.serviceCount = 2;
    c.services[0].id = 0x5A01;
    std::memcpy(c.services[0].label, "Alpha           ", 16);
    c.services[1].id = 0x5A02;
    std::memcpy(c.services[1].label, "Beta \xA9         ", 16);  // U+20AC
    w.currentDabService = 0x5A02;
    ASSERT_TRUE(w.DabLabels(&ensemble, &service));
    EXPECT_EQ(ensemble, "Mux \xC5\x82\xC3\xA1");
    EXPECT_EQ(service, "Beta \xE2\x82\xAC");
    // A tuned service outside the list has no label.
    w.currentDabService = 0x7777;
    ASSERT_TRUE(w.DabLabels(&ensemble, &service));
    EXPECT_EQ(service, "");

    // The manager's form from the tuning takes them.
    w.currentDabService = 0x5A01;
    ASSERT_NE(w.memories, nullptr);
    w.memories->ResetMemorySelection();
    EXPECT_STREQ(w.memories->form.channelText, "Mux \xC5\x82\xC3\xA1");
    EXPECT_STREQ(w.memories->form.name, "Alpha");
    EXPECT_TRUE(w.memories->managerOpen);
}

}  // namespace
