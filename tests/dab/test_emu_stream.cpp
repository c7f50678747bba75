// The emulated board streaming a generated DAB file (ORVANE_USB_EMU_DATA
// iqfile mode) into the decoder on logical channel 3 (VHF 1) through the
// data source, while the GUI thread reads the decoder as the channel window
// does: after 20 s of the stream (counted in the packets the data source
// delivered) the decoder is locked with the ensemble listed, no input block
// was dropped and its FIFOs never overran. The board waits for the host, so
// that a slow machine takes longer but decodes the same stream; whether the
// decoder keeps up with real time is the DAB benchmark's measure.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "DabGenUtil.h"
#include "DabRunDir.h"
#include "dab/DabFiles.h"
#include "dab/JvDspDabDecoder.h"
#include "source/board_fixture.h"

namespace {

using namespace boardtest;
using Clock = std::chrono::steady_clock;

// Packets of the stream decoded: 20 s of it at 8.192 ms per packet, 6 s
// under the sanitizers, which decode several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kStreamPackets = 733;
#else
constexpr uint64_t kStreamPackets = 2442;
#endif
// Give up when the stream stalls this long with no packet delivered.
constexpr auto kStallLimit = std::chrono::seconds(120);

class DabEmuStream : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // The board fixture works in its own scratch folder: the decoder's
        // data files go there too.
        for (const char* f : {DAB_TAPS_FILE, DAB_SYNC_FILE, DAB_CRCTABS_FILE})
            std::filesystem::copy_file(dabtest::RunFile(f), f, std::filesystem::copy_options::overwrite_existing);
    }
};

} // namespace

TEST_F(DabEmuStream, DecoderLocksOnTheVhfChannelWithoutDrops)
{
    // 30 whole frames from the first sample, so that the looped file keeps
    // the frame timing.
    dabtest::ScratchDir dir;
    const std::string iq = dir.file("dab.iq32"), json = dir.file("dab.json");
    ASSERT_TRUE(dabtest::Generate("--seconds 2.88 --start-offset 0 --snr 20 --i32 " + iq + " --json " + json));
    const dabtest::KeyValues side = dabtest::Sidecar(json);

    EmuBoardConfig cfg;
    cfg.dataMode = EmuDataMode::IqFile;
    cfg.iqFile = iq;
    cfg.pacing = EmuPacing::HostPaced;
    OpenBoard(cfg);
    gs.vhf1Enable = 1;
    gs.srchanidx = 3;

    auto dec = std::make_unique<CJvDspDabDecoder>(2, nullptr);
    dec->Demodulator().FrameDecoder().verbose = false;
    ds->_pUserCB = UserCallback;
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF1, dec.get()));
    ASSERT_TRUE(ds->Start());

    // The window's reads, every 16 ms, until the stream has been delivered.
    std::vector<float> cir(2048), spec(2048), tii(2048), iPl(6144), qPl(6144), carriers(1536);
    DABEnsembleInfo ens{};
    DABTiiInfo tiiInfo{};
    DABSubchInfo sc{};
    uint64_t reads = 0;
    uint64_t seen = 0;
    auto lastProgress = Clock::now();
    for (;;) {
        const uint64_t now = ds->_pAcqBlock->nPacketsDelivered.load();
        if (now >= kStreamPackets)
            break;
        if (now != seen) {
            seen = now;
            lastProgress = Clock::now();
        }
        ASSERT_LT(Clock::now() - lastProgress, kStallLimit) << "the stream stalled at packet " << now;
        dec->IsSynced();
        dec->GetSymbolSpectrum(spec.data(), 2048);
        dec->GetCIR(cir.data());
        dec->GetTiiSpectrum(tii.data());
        dec->GetFrequencyError();
        dec->GetSnrDb();
        dec->GetIqPlanes(iPl.data(), qPl.data(), 6144);
        dec->GetCarrierPower(carriers.data());
        if (reads % 7 == 0) {
            dec->GetEnsembleInfo(&ens);
            for (int i = 0; i < ens.nServices; ++i)
                if (ens.services[i].hasComponent)
                    dec->GetSubchInfo(ens.services[i].SubChId, &sc);
            dec->GetTiiInfo(&tiiInfo);
        }
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const bool synced = dec->IsSynced();
    dec->GetEnsembleInfo(&ens);
    ASSERT_TRUE(ds->Stop());
    const uint64_t delivered = ds->_pAcqBlock->nPacketsDelivered.load();

    EXPECT_TRUE(synced);
    EXPECT_EQ(static_cast<long>(ens.EId), side.integer("ensemble_id"));
    EXPECT_EQ(ens.nServices, side.integer("service_count"));
    EXPECT_EQ(dec->DroppedBlocks(), 0u);
    EXPECT_EQ(dec->DemodOverruns(), 0u);
    EXPECT_EQ(board().PacketsDropped(), 0u);
    EXPECT_GE(delivered, kStreamPackets);
    std::printf("%llu packets delivered, %llu window reads, %d services\n",
                static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(reads), ens.nServices);
    ds.reset(); // no block after this
}
