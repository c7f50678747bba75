#include "channel/window/AppGuiChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "base/DemodCode.h"
#include "app/settings/AppChannelSettings.h"
#include "dab/JvDspDabDecoder.h"
#include "memories/AppGuiDatabase.h"
#include "memories/AppGuiMemories.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "dsp/kalvexdsp/channel/ZoomTable.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "channel/geo/ChannelGeoOptions.h"
#include "channel/window/TuningTables.h"
#include "source/DataSourceOrvane.h"

CDataSourceOrvane* ChannelDataSource = &dataSourceOrvane;
double ChannelLastOffset[4] = {};

namespace {

constexpr int32_t kHfModes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
constexpr int32_t kVhfModes[] = {1, 3, 4, 5, 6, 7, 8, 11, 10};

float FirstFraction(int32_t rateIdx)
{
    const ZoomTableRow* t = ZoomTable(rateIdx);
    if (t == nullptr)
        return 0.8f;
    return t[1].fraction;
}

}  // namespace

CAppGuiChannelSingle::CAppGuiChannelSingle(int32_t ch, AppDemodRecord* rec, GuiStatus* st, bool enable,
                                           const char* nm, const wchar_t* deviceId, bool dual)
    : name(nm != nullptr ? nm : ""), channel(ch), record(rec), status(st), view(this), subView(this), freqSel(nm),
      dualInput(dual)
{
    if (record == nullptr || status == nullptr)
        throw std::invalid_argument("channel window without record or status");
    // Zoom 1 and the first zoom row's shown fraction until the record is read.
    zoomFactor = 1;
    spanFraction = (status->srchanidx >= 0 && status->srchanidx <= 3) ? FirstFraction(status->srchanidx) : 0.8f;
    // The database worker and the memories object; the worker's
    // thread starts here.
    database = std::make_unique<CAppGuiDatabase>(Slot());
    memories = std::make_unique<CAppGuiMemories>(this, Slot());
    database->Start();
    // The spectrum menu's "Memories" > "Add Tuned Frequency".
    view.onAddTunedFrequency = [this] {
        if (memories)
            memories->ResetMemorySelection();
    };
    // Full DAB volume; mute button and forced mono off.
    lastDabVolume = 1.0f;
    muteButton = false;
    wfmMono = false;
    // Settings and the waterfall colours.
    LoadSettings();
    SetWaterfallPalette(set.waterfallMin, set.waterfallMax, 0);
    RenameBank(0, "--");
    // Center as loaded, no recording suspension yet.
    centerSaved = set.center;
    recSuspension = -1;
    // The remembered IF row of the record's code.
    if (EDemodCodeIsValid(record->nDemodCode) && channel >= 0 && channel < 4)
        record->nIfBwRow = std::clamp<int32_t>(int32_t{appGuiChannelSettings.ifBwRow[channel][record->nDemodCode - 1]}, 0, 6);
    // Step value and the last tuned frequency.
    set.stepValue = StepTable(set.stepUnit)[std::clamp(set.stepIndex, 0, StepTableSize(set.stepUnit) - 1)].value;
    lastTuned = status->dDDCFreq[channel & 3] + record->dSubChanOffset;
    // The signal-processing channel and the DAB decoder.
    BuildDsp(deviceId);
    if (!dsp)
        throw std::runtime_error("Dsp pointer null");
    // The demodulation modes offered: VHF or HF list.
    const int32_t* modes = channel >= 2 ? kVhfModes : kHfModes;
    modeCount = 9;
    std::copy(modes, modes + 9, modeList);
    // The channel runs at the status's sample rate.
    int32_t result = 0;
    if (dsp->CheckChannelSampleRate(status->srchanidx, &result) && dsp->UpdateChannelSampleRate(status->srchanidx))
        record->nSampleRate = GuiStatusSampleRate(status->srchanidx);
    // Zoom and span fraction from the record.
    const int32_t rateIdx = RateIndex();
    if (FindZoomIndex(rateIdx, record->nZoom, false) < 0)
        zoomFactor = 1;
    else
        zoomFactor = record->nZoom;
    if (FindZoomIndexSpan(rateIdx, zoomFactor, spanFraction, false) < 0) {
        const int32_t r = FindZoomIndex(rateIdx, zoomFactor, false);
        const ZoomTableRow* t = ZoomTable(rateIdx);
        if (t != nullptr && r >= 0)
            spanFraction = t[r].fraction;
    }
    // Blackman-Harris window of the channel spectrum.
    nbwFactor = 0.0;  // read from the window by the first frame
    {
        KalvexChannelLock lock(dsp.get());
        CKalvexDspSpectrum* s = dsp->GetSpectrumCh();
        if (s != nullptr && s->GetWindowType() != 4)
            s->SetWindow(4, s->GetFftSize());
    }
    // Stored filter edges, the point scale and the axis.
    InitSubChanFilterParams();
    spectrumN = record->nBlockLen > 0 ? record->nBlockLen : 2048;
    view.SetPointScale(spectrumN, spanFraction);
    view.UpdateFreqAxis();
    subView.RefreshAxis();
    // Source mode and the DAB graph buffers.
    lastSourceMode = status->nFileSource;
    lastFileTime = 0;
    cir.assign(2048, 0.0f);
    cirAxis.resize(2048);
    for (int i = 0; i < 2048; ++i)
        cirAxis[i] = static_cast<float>(i - 1024);
    tiiSpectrum.assign(2048, 0.0f);
    carriers.assign(1536, 0.0f);
    dabMode = false;
    // A DAB+ window enabled at start.
    if (record->nDemodCode == EDEMOD_DAB && enable) {
        set.center = true;
        set.tracking = false;
        set.snap = true;
        set.levelUnit = 3;
        ResetDAB();
        AppGuiDabChannelBits |= static_cast<uint16_t>(1u << channel);
    }
}

void CAppGuiChannelSingle::BuildDsp(const wchar_t* deviceId)
{
    if (dualInput)
        dsp = std::make_unique<CKalvexDspChannelSingle2>(channel, record, nullptr, deviceId);
    else
        dsp = std::make_unique<CKalvexDspChannelSingle>(channel, record, nullptr, deviceId);
    // The VHF channels get a DAB decoder; one that cannot be built (a data
    // file missing) throws, and so does the window.
    if (channel == 2 || channel == 3)
        dab = std::make_unique<CJvDspDabDecoder>(channel, record);
    CreateGeoPlot();
}

CAppGuiChannelSingle::~CAppGuiChannelSingle()
{
    std::printf("~CAppGuiChannelSingle(%d)\n", channel);
    SaveSettings();
    // The signal-processing channel first, then the decoder; then the
    // memories and the database worker (which stops its thread).
    dsp.reset();
    dab.reset();
    memories.reset();
    database.reset();
}

CDspChannel* CAppGuiChannelSingle::GetDsp()
{
    if (dabMode && dab)
        return dab.get();
    return dsp.get();
}

int CAppGuiChannelSingle::Slot() const
{
    return ChannelWindowSlot(channel, dualInput);
}

void CAppGuiChannelSingle::ResetDAB()
{
    if (channel == 2)
        std::printf("CDataSourceOrvane::ResetDAB_VHF1. logch=%d\n", 3);
    else if (channel == 3)
        std::printf("CDataSourceOrvane::ResetDAB_VHF2. logch=%d\n", 4);
    else
        return;
    if (CDspChannel* d = GetDsp())
        d->Reset();
}

void CAppGuiChannelSingle::ResetSpectrumScale()
{
    spanFraction = 0.8f;
    view.UpdateFreqAxis();
    int32_t n = record->nBlockLen > 0 ? record->nBlockLen : 2048;
    if (dabGraph == 1 && IsDabCode()) {
        spanFraction = 1.0f;
        n = 1502;
    }
    view.SetPointScale(n, spanFraction);
    view.UpdateFreqAxis();
    // The image is re-created n points wide at the next draw.
    view.imageWidth = n;
    view.imageCreated = false;
}

void CAppGuiChannelSingle::SetDabGraph(int32_t graph)
{
    if (graph != 0 && graph != 1 && graph != 3)
        return;
    if (graph == dabGraph)
        return;
    dabGraph = graph;
    ResetSpectrumScale();
    redraw = true;
}

void CAppGuiChannelSingle::LoadSettings()
{
    set.Load(appGuiChannelSettings, Slot());
    snapMode = 0;
    if (memories) {
        memories->filter = set.memFilterMode >= 0 && set.memFilterMode < kMemFilterCount ? set.memFilterMode : 1;
        std::copy(set.bankId, set.bankId + CAppGuiMemories::kButtons, memories->bankIds);
    }
}

void CAppGuiChannelSingle::SaveSettings()
{
    if (memories) {
        set.memFilterMode = memories->filter;
        std::copy(memories->bankIds, memories->bankIds + CAppGuiMemories::kButtons, set.bankId);
    }
    if (geoPlot)
        GeoPlotSaveOptions(*geoPlot, set);
    set.Save(appGuiChannelSettings, Slot());
}

CAppGuiChannelSingle2::CAppGuiChannelSingle2(int32_t ch, AppDemodRecord* rec, GuiStatus* st, bool enable,
                                             const char* nm, const wchar_t* deviceId)
    : CAppGuiChannelSingle(ch, rec, st, enable, nm, deviceId, true)
{
    // Pair initialisation: blending defaults and no decorrelation.
    blendMode = -1;
    hue = 0.0f;
    saturation = 0.0f;
    value = 0.5f;
    SetManualBlend();
    nullMax = false;
    preprocessMode = 0;
    static_cast<CKalvexDspChannelSingle2*>(dsp.get())->Preprocess(0);
    covBwIndex = -1;
    undocked = bringToFront = false;
    decorrelationOpen = false;
}

CAppGuiChannelSingle2::~CAppGuiChannelSingle2()
{
    std::printf("~CAppGuiChannelSingle2(%d)\n", channel);
}
