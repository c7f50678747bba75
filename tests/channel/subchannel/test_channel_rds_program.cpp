// RDS in the running program: a recording of a wide-band FM multiplex with
// RDS (the project's generator, fm_mpx_gen.py) written as a ".kx4" file,
// opened from the Recording/Playback panel in file mode and played by the
// playback thread into HF 1 in WFM. The state dump's PI, PS and RT must be
// the UTF-8 of the RDS basic character table, and the constellation full.
#include "channel/ChannelProgramFixture.h"

#include "app/settings/AppSettings.h"
#include "source/Kx4File.h"
#include "base/DemodCode.h"

namespace {

using namespace channel_test;

// HF 1 alone at 250 kS/s: 2048 samples (16384 bytes) a packet.
GuiStatus RecordingStatus()
{
    GuiStatus s = GuiStatusDefaults();
    s.hf1Enable = 1;
    s.hf2Enable = s.hf12Enable = s.vhf1Enable = s.vhf2Enable = s.vhf12Enable = 0;
    s.srchanidx = 0;
    s.dDDCFreq[0] = 10000000.0;
    s.nFileSource = 1;
    return s;
}

// Writes the generator's float32 I/Q as a recording: header, then whole
// packets of int32 words (x 2^29, half of the full scale).
bool WriteRecording(const fs::path& iq, const fs::path& out, const GuiStatus& st, int64_t startTime = 1714892400)
{
    std::ifstream in(iq, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t floats = raw.size() / sizeof(float);
    const uint32_t pb = Kx4PacketBytes(st);
    const size_t wordsPerPacket = pb / 4;
    if (pb == 0 || floats < wordsPerPacket)
        return false;
    const size_t packets = floats / wordsPerPacket;
    std::vector<uint8_t> bytes(KX4_HEADER_BYTES);
    Kx4BuildHeader(bytes.data(), startTime, st, KX4_PAD_RECORDING);
    bytes.resize(KX4_HEADER_BYTES + packets * pb);
    for (size_t k = 0; k < packets * wordsPerPacket; ++k) {
        float v;
        std::memcpy(&v, raw.data() + k * sizeof(float), sizeof v);
        const int32_t w = static_cast<int32_t>(std::lround(static_cast<double>(v) * 536870912.0));
        std::memcpy(bytes.data() + KX4_HEADER_BYTES + k * 4, &w, 4);
    }
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return f.good();
}

TEST_F(ChannelProgram, RdsFromARecordingShowsTheCharacterTable)
{
    // PS: 'R', 0x24 (currency sign), 0xA3 (per mille), 0x8D (sharp s),
    // "DIO "; RT: "Hi", 0x24, 0xA9 (euro), 0x7F (a space), "ok".
    const std::string iq = Path("mpx.f32").string();
    const std::string gen = Python(Src("../dsp/kalvexdsp/fm_mpx_gen.py") + " " + iq +
                                   " --rate 250000 --seconds 6 --audio mono --audio-dev 40000 --pilot-dev 6750"
                                   " --rds-dev 2000 --groups 0A,2A --pi C4F1 --ps-hex 5224A38D44494F20"
                                   " --rt-hex 4869202420A97F6F6B --snr 40 --seed 3");
    ASSERT_TRUE(fs::exists(iq)) << gen;
    const GuiStatus st = RecordingStatus();
    ASSERT_TRUE(WriteRecording(iq, Path("rds.kx4"), st));
    _demod.records[0].nDemodCode = EDEMOD_WFM;
    _demod.records[0].dSubChanOffset = 0.0;
    _status.nFileSource = 1;
    WriteFiles();
    AppGuiSettings settings = AppGuiSettingsDefaults();
    settings.bPanelRecPlayOpen = true;
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, settings));
    // Open the file from the panel; the player starts it. Dumps once a
    // second (60 frames) from the opening on.
    // The start-up warning (file mode) is dismissed first.
    std::string script = "4 click @\"Warning!/Ok\"\n"
                         "8 click @\"General Settings/File...\"\n"
                         "12 click @\"Open File/Name\"\n"
                         "14 text \"rds.kx4\"\n"
                         "15 key Enter\n";
    const int frames = F(360);
    for (int k = 1; k <= 6; ++k)
        script += std::to_string(15 + F(60) * k) + " dump " + Path("rds" + std::to_string(k) + ".json").string() + "\n";
    const gui_test::RunResult r = Run(frames + 20, script, {{"ORVANE_FRAME_RATE", "60"}}, {"-f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;

    // The UTF-8 of the table, written out by hand.
    const std::string ps = "R\xC2\xA4\xE2\x80\xB0\xC3\x9F" "DIO ";
    const std::string rt = "Hi \xC2\xA4 \xE2\x82\xAC ok";
    int seenAt = 0;
    for (int k = 1; k <= 6 && seenAt == 0; ++k) {
        const json_read::Value d = Dump("rds" + std::to_string(k) + ".json");
        const auto& w = Window(d, "HF 1");
        if (w["rds"]["pi"].Num() == 0xC4F1 && w["rds"]["ps"].Str() == ps && w["rds"]["rt"].Str() == rt) {
            seenAt = k;
            EXPECT_EQ(w["rds"]["piText"].Str(), "RDS PI Code: C4F1");
            EXPECT_EQ(w["rds"]["constellationCount"].Num(), 150.0);
            EXPECT_EQ(w["mode"].Num(), 8.0);
        }
    }
    const json_read::Value last = Dump("rds6.json");
    const auto& w = Window(last, "HF 1");
    EXPECT_GT(seenAt, 0) << "PI " << w["rds"]["pi"].Num() << " PS \"" << w["rds"]["ps"].Str() << "\" RT \""
                         << w["rds"]["rt"].Str() << "\"";
    EXPECT_LE(seenAt, 5) << "within 5 s of the opening";
}

// Opening another recording puts the sub-channel back on the centre, as
// the first one did: a step tuned between the two files does not carry
// over into the second.
TEST_F(ChannelProgram, AnotherRecordingStartsCentred)
{
    const fs::path silence = Path("silence.f32");
    {
        std::ofstream f(silence, std::ios::binary);
        const std::vector<char> zeros(250000 * 2 * sizeof(float) * 4, 0);  // 4 s
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    const GuiStatus st = RecordingStatus();
    ASSERT_TRUE(WriteRecording(silence, Path("a.kx4"), st, 1714892400));
    ASSERT_TRUE(WriteRecording(silence, Path("b.kx4"), st, 1714896000));
    _demod.records[0].nDemodCode = EDEMOD_AM;
    _demod.records[0].dSubChanOffset = 20000.0;
    _status.nFileSource = 1;
    WriteFiles();
    AppGuiSettings settings = AppGuiSettingsDefaults();
    settings.bPanelRecPlayOpen = true;
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, settings));
    auto open = [&](int frame, const char* file) {
        return std::to_string(frame) + " click @\"General Settings/File...\"\n" + std::to_string(frame + 4) +
               " click @\"Open File/Name\"\n" + std::to_string(frame + 6) + " text \"" + file + "\"\n" +
               std::to_string(frame + 7) + " key Enter\n";
    };
    const std::string script = "4 click @\"Warning!/Ok\"\n" + open(8, "a.kx4") + "40 dump " +
                               Path("a.json").string() + "\n42 click @\"HF 1/Up\"\n46 dump " +
                               Path("up.json").string() + "\n" + open(48, "b.kx4") + "80 dump " +
                               Path("b.json").string() + "\n";
    const gui_test::RunResult r = Run(84, script, {{"ORVANE_FRAME_RATE", "60"}}, {"-f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value a = Dump("a.json"), up = Dump("up.json");
    EXPECT_EQ(Window(a, "HF 1")["offsetHz"].Num(), 0.0) << "the first recording";
    EXPECT_EQ(Window(up, "HF 1")["offsetHz"].Num(), 1000.0) << "one step up";
    const json_read::Value b = Dump("b.json");
    EXPECT_EQ(b["player"]["open"].Bool(), true);
    EXPECT_EQ(Window(b, "HF 1")["offsetHz"].Num(), 0.0) << "the second recording";
}

}  // namespace
