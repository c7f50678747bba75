// The memory mark of the Geo Plotter's map in the running program (Xvfb,
// emulated board): with the plotter open on its memories table, the memory
// the table selects at the tuned frequency is the map's highlighted station,
// with no called station.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "channel/ChannelProgramFixture.h"
#include "channel/MemoriesProgramUtil.h"
#include "base/DemodCode.h"

namespace {

using namespace channel_test;

class GeoMemoryMark : public ChannelProgram {};

}  // namespace

TEST_F(GeoMemoryMark, SelectedMemoryIsTheMapsStation)
{
    _status.dDDCFreq[0] = 7100000.0;
    _demod.records[0].nDemodCode = EDEMOD_LSB;
    _demod.records[0].dSubChanOffset = 0.0;
    _block.memFilterMode[0] = 0;
    _block.geoTableTab[0] = 2;
    WriteFiles();
    const fs::path db = _dir / "db" / "dborvane.db";
    fs::remove(db);
    fs::copy_file(_dir / "db" / "default" / ".dborvane.db", db);
    Cli(db, "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, idModo, latitude, longitude) VALUES "
            "(1, 6000000, 'elsewhere', 5, 10, 10), (1, 7100000, 'Mark Station', 5, 45.5, -7.25);");

    const gui_test::RunResult r = Run(F(150), FS(140) + " dump " + Path("late.json").string() + "\n",
                                      {{"ORVANE_OPEN_GEO", "0"}});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("late.json");
    const json_read::Value* plot = nullptr;
    for (const auto& p : d["geoPlots"].items)
        if (p["window"].Str() == "HF 1")
            plot = &p;
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE((*plot)["shown"].Bool());
    const auto& mark = (*plot)["markCaller"];
    EXPECT_EQ(mark["name"].Str(), "Mark Station");
    EXPECT_EQ(mark["locator"].Str(), "");
    EXPECT_NEAR(mark["latitude"].Num(), 45.5, 1e-4);
    EXPECT_NEAR(mark["longitude"].Num(), -7.25, 1e-4);
    EXPECT_EQ((*plot)["markCalled"]["name"].Str(), "");
    EXPECT_EQ((*plot)["markCalled"]["latitude"].Num(), -361.0);
}
