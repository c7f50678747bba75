/*
 * Builds the six channel windows from one definition table, hooks them to the data source and to
 * the GUI's per-frame, enable and delete hooks, and registers the state-dump sections that
 * describe them. ChannelWindowsCreate sets the shared data source and status pointers, builds
 * every window in slot order, and only when all are built registers the DSP users, hooks and
 * sections. ChannelWindowsShow draws the enabled windows each frame in the display order.
 * ChannelWindowsDelete removes the hooks and sections before destroying the windows. The dump
 * writers read the same window array, writing per-window display, tuning, spectrum and DAB state
 * and which window uses each logical channel.
 */
#include "channel/dab/ChannelDabHooks.h"
#include "channel/window/ChannelWindows.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "app/core/AppGuiStatusChange.h"
#include "app/testaids/AppStateDump.h"
#include "base/AppFormat.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"
#include "app/core/AppGuiFrameShared.h"
#include "dab/JvDspDabDecoder.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "channel/dab/DabPanelModel.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/geo/ChannelGeoState.h"
#include "channel/spectrum/ChannelMeasureDump.h"
#include "channel/memories/ChannelMemoriesState.h"
#include "channel/subchannel/SubChannelState.h"
#include "source/DataSourceOrvane.h"

namespace {

// Owned windows indexed by slot; each is null before create, after a failed create and after
// delete.
std::unique_ptr<CAppGuiChannelSingle> windows[kChannelWindowCount];
// Status given to create; the dump reads each window's enable byte through it.
GuiStatus* liveStatus = nullptr;

struct WindowDef {
    const char* name;
    int32_t channel;
    bool pair;
    int32_t logch;
    // Pointer to the window's enable byte in GuiStatus, so one table drives creation, drawing and
    // the dump.
    uint8_t GuiStatus::*enable;
};

// Creation order and registration (slot order).
const WindowDef kDefs[kChannelWindowCount] = {
    {"HF 1", 0, false, LOGCH_HF1, &GuiStatus::hf1Enable},
    {"HF 2", 1, false, LOGCH_HF2, &GuiStatus::hf2Enable},
    {"VHF 1", 2, false, LOGCH_VHF1, &GuiStatus::vhf1Enable},
    {"VHF 2", 3, false, LOGCH_VHF2, &GuiStatus::vhf2Enable},
    {"HF 1 & 2", 0, true, LOGCH_HF12, &GuiStatus::hf12Enable},
    {"VHF 1 & 2", 2, true, LOGCH_VHF12, &GuiStatus::vhf12Enable},
};

// Drawing and registration order of the data source: HF 1, HF 2, HF 1 & 2,
// VHF 1, VHF 2, VHF 1 & 2.
constexpr int kShowOrder[kChannelWindowCount] = {0, 1, 4, 2, 3, 5};

// Installed as the enable handler; out-of-range or unbuilt slots are ignored.
void EnableHandler(int slot, uint8_t enable, int32_t fileSource)
{
    if (slot >= 0 && slot < kChannelWindowCount && windows[slot])
        windows[slot]->SetChannelEnable(enable, fileSource);
}

void FrameHook(GuiStatus& status)
{
    ChannelWindowsShow(status);
}

// The newest waterfall row as the texture holds it, at column x (RGBA
// packed as in the colour table); 0 when nothing can be read.
uint32_t ReadNewestTexel(CAppGuiSpectrumView& v, int x)
{
    // Returns 0 before the image has a texture or for a column outside its width; otherwise the
    // whole texture is read back from OpenGL.
    if (!v.imageCreated || v.image.Texture() == 0 || x < 0 || x >= v.image.Width())
        return 0;
    const int w = v.image.Width();
    std::vector<uint32_t> pix(static_cast<size_t>(w) * RollingBitmapRGBA::kHeight);
    glBindTexture(GL_TEXTURE_2D, v.image.Texture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Texture row 0 at v = RingOffset() is the oldest; the newest lies just
    // before it.
    const int ringRow = static_cast<int>(v.image.RingOffset() * RollingBitmapRGBA::kHeight + 0.5f);
    // With a height of 256 and a ring offset of 0.25, ringRow is 64 and the newest row 63; with
    // offset 0 the newest row wraps to 255.
    const int newest = (ringRow + RollingBitmapRGBA::kHeight - 1) % RollingBitmapRGBA::kHeight;
    return pix[static_cast<size_t>(newest) * w + x];
}

// The window's copies of its DAB decoder.
void WriteDab(AppJsonWriter& j, const CAppGuiChannelSingle& w)
{
    // Dereferenced without a check; the dump calls this only when the window has a DAB decoder.
    const ChannelDabCopies& c = *w.dabCopy;
    j.BeginObject("dab");
    j.Bool("sync", w.dabSync);
    j.Double("freqErrorHz", w.dabFreqError);
    j.Double("snrDb", w.dabSnr);
    j.Int("fibs", c.fibCount);
    j.Text("label", c.label, sizeof c.label);
    j.Uint("currentService", w.currentDabService);
    j.BeginArray("services");
    for (int k = 0; k < c.serviceCount; ++k) {
        const ChannelDabServiceRow& r = c.services[k];
        j.BeginObject();
        j.Uint("id", r.id);
        j.Text("label", r.label, sizeof r.label);
        j.Int("pty", r.programmeType);
        j.Bool("hasSubchannel", r.hasSubchannel != 0);
        if (r.hasSubchannel != 0)
            j.Int("bitRate", r.subchannel.bitRate);
        j.EndObject();
    }
    j.EndArray();
    j.BeginObject("audio");
    j.Bool("synced", c.superframeSynced != 0);
    j.Int("dacRate", c.dacRate);
    j.Int("sbr", c.sbr);
    j.Int("channelMode", c.channelMode);
    j.Int("surround", c.surround);
    j.Int("audioUnits", c.audioUnits);
    j.Uint("audioUnitsGood", c.audioUnitsGood);
    j.EndObject();
    j.BeginArray("tii");
    for (int k = 0; k < c.tiiCount; ++k) {
        j.BeginObject();
        j.Int("main", c.tii[k].mainId);
        j.Int("sub", c.tii[k].subId);
        j.Int("delay", c.tii[k].delay);
        j.EndObject();
    }
    j.EndArray();
    j.Int("iqCount", c.iqCount);
    j.Int("appliedMute", w.lastDabMute);
    // Capped at 0 dB in the dump.
    j.Double("appliedVolumeDb", std::min(w.lastDabVolume, 0.0f));
    j.Double("infoContent", w.dabInfoContent);
    j.Double("infoRoom", w.dabInfoRoom);
    j.EndObject();
}

// One object per built window, in slot order; unbuilt slots are skipped.
void WriteChannelsSection(AppJsonWriter& j)
{
    j.BeginArray();
    for (int slot = 0; slot < kChannelWindowCount; ++slot) {
        CAppGuiChannelSingle* w = windows[slot].get();
        if (w == nullptr)
            continue;
        CAppGuiSpectrumView& v = w->view;
        j.BeginObject();
        j.String("name", w->name);
        j.Int("slot", slot);
        j.Int("channel", w->channel);
        // False when create was given no status.
        j.Bool("enabled", liveStatus != nullptr && liveStatus->*kDefs[slot].enable != 0);
        j.Double("ddcHz", w->DdcHz());
        j.Double("offsetHz", w->record->dSubChanOffset);
        j.Double("tunedHz", w->TunedHz());
        j.Double("lastTunedHz", w->lastTuned);
        j.Bool("center", w->set.center);
        j.Bool("tracking", w->set.tracking);
        j.Bool("snap", w->set.snap);
        j.Bool("autoCenter", w->set.autoCenter);
        j.Int("stepUnit", w->set.stepUnit);
        j.Int("stepIndex", w->set.stepIndex);
        j.Int("stepHz", w->GetStepHz());
        j.Int("levelUnit", w->set.levelUnit);
        j.Int("mode", w->record->nDemodCode);
        j.Int("ifRow", w->record->nIfBwRow);
        // True when the focus list's requested entry equals this slot.
        j.Bool("hasFocusId", AppGuiFocusList.requested == slot);
        j.Bool("typing", w->freqSel.Typing());
        j.String("typedText", w->freqSel.TypedText());
        j.Bool("scrollLock", w->scrollLock);
        j.Double("dabVolumeDb", w->set.dabVolume);
        j.Int("subPoints", w->subView.pointCount);
        j.Double("subSpan", w->subView.span);
        j.Floats("subPassband", w->subView.passband[0], 4);
        {
            // Axis value (kHz) of the sub-spectrum's strongest point.
            const std::vector<float>& sub = w->subSpectrum;
            // Limited to the shorter of the two vectors: with 100 points and 80 axis values the
            // peak is sought in the first 80.
            const size_t m = std::min(sub.size(), w->subView.axis.size());
            if (m > 0) {
                const size_t k = static_cast<size_t>(std::max_element(sub.begin(), sub.begin() + m) - sub.begin());
                j.Double("subPeakKHz", w->subView.axis[k]);
                j.Double("subPeakLevel", sub[k]);
            }
        }
        j.Int("rate", w->record->nSampleRate);
        j.Int("zoom", w->zoomFactor);
        j.Double("spanFraction", w->spanFraction);
        j.Bool("dabMode", w->dabMode);
        j.Bool("dabTunePending", w->dabTunePending);
        {
            // The DAB information area's channel line as it reads.
            const DabChannelLineText line = DabChannelLine(w->InfoDabChannelIndex(), w->TunedHz());
            j.String("dabChannelLine", line.line + line.freq);
        }
        j.Bool("hasDabDecoder", w->DabDecoder() != nullptr);
        j.Int("palette", w->palette);
        j.Double("waterfallMin", w->set.waterfallMin);
        j.Double("waterfallMax", w->set.waterfallMax);
        j.Double("refLevel", w->set.refLevel);
        j.Double("dbPerDiv", w->set.dbPerDiv);
        j.Double("channelAveraging", w->set.channelSpectrumAveraging);
        j.Double("waterfallAveraging", w->set.waterfallAveraging);
        j.Bool("channelNbOn", w->channelNbOn);
        j.Int("noiseBlankerLevel", w->set.noiseBlankerLevel);
        j.Int("frontEndSends", w->frontEndSends);
        j.Double("spanLabelWidth", w->spanLabelWidth);
        if (w->unitLabelFont != nullptr)
            j.String("unitLabelFont", w->unitLabelFont->GetDebugName());
        j.Int("dabGraph", w->dabGraph);
        j.Int("spectrumN", v.n);
        j.Int("waterfallWidth", v.imageWidth);
        {
            const float levels[2] = {static_cast<float>(v.levelBottom), static_cast<float>(v.levelTop)};
            j.Floats("levelAxis", levels, 2);
        }
        j.Double("first", v.first);
        j.Double("span", v.span);
        j.Double("axisMin", v.axisMin);
        j.Double("axisMax", v.axisMax);
        if (!v.axis.empty()) {
            j.Double("axisFirst", v.axis.front());
            j.Double("axisLast", v.axis.back());
        }
        j.Int("peakBin", v.peakBin);
        const double scale = DisplayUnitHz(w->displayUnit);
        // The bin's axis value scaled to Hz by the display unit; 0 when the peak bin is outside
        // the axis.
        j.Double("peakHz", v.peakBin >= 0 && v.peakBin < static_cast<int>(v.axis.size()) ? v.axis[v.peakBin] * scale
                                                                                           : 0.0);
        j.Double("peakLevel", v.peakLevel);
        {
            // Median of the shown points (the level of the bulk of the trace).
            const int first = std::clamp(static_cast<int>(v.first + 0.5f), 0, std::max(0, v.n - 1));
            const int count = std::clamp(static_cast<int>(v.span + 0.5f), 0, v.n - first);
            if (count > 0 && static_cast<int>(v.plotValues.size()) >= first + count) {
                std::vector<double> shown(v.plotValues.begin() + first, v.plotValues.begin() + first + count);
                std::nth_element(shown.begin(), shown.begin() + count / 2, shown.end());
                j.Double("shownMedian", shown[count / 2]);
            }
        }
        // The trace level, the texel actually in the texture and the colour the scale gives that
        // level are written together so they can be compared.
        if (v.peakBin >= 0 && v.peakBin < static_cast<int>(v.lastLine.size())) {
            j.Double("lineLevelAtPeak", v.lastLine[v.peakBin]);
            j.Uint("texelAtPeak", ReadNewestTexel(v, v.peakBin));
            j.Uint("scaleColorAtPeak", v.image.Scale().Color(v.lastLine[v.peakBin]));
        }
        j.Uint("linesPushed", v.linesPushed);
        j.Uint("textureBytes", v.image.BytesUploaded());
        j.Int("dragState", v.spectrumChild.state);
        j.Double("spectrumDataWidth", v.spectrumChild.DataWidth());
        AppStateWriteRect(j, "plot", v.plotMin, v.plotMax);
        // Both tick-label lists are written with the same object shape.
        for (const auto& [key, labels] : {std::pair<const char*, const std::vector<SpectrumTickLabel>*>{
                                              "xTickLabels", &v.xTickLabels},
                                          {"yTickLabels", &v.yTickLabels}}) {
            j.BeginArray(key);
            for (const SpectrumTickLabel& l : *labels) {
                j.BeginObject();
                j.String("text", l.text);
                j.Double("from", l.from);
                j.Double("to", l.to);
                j.EndObject();
            }
            j.EndArray();
        }
        AppStateWriteRect(j, "waterfall", v.waterfallMin, v.waterfallMax);
        AppStateWriteRect(j, "passband", v.marks[0], v.marks[1]);
        // The x positions of marks 2 and 3.
        const float tl[2] = {v.marks[2].x, v.marks[3].x};
        j.Floats("tuningLine", tl, 2);
        if (w->DabDecoder() != nullptr)
            WriteDab(j, *w);
        ChannelWriteMeasureDump(j, *w);
        j.EndObject();
    }
    j.EndArray();
    if (ChannelDataSource != nullptr) {
        // Each logical channel's user: "dsp", "dab" or null.
    }
}

// One entry per logical channel: "dsp" or "dab" when the source's user pointer matches a window's
// DSP or DAB decoder, null when nothing matches or there is no source; if several windows match,
// the last one in slot order wins.
void WriteUsers(AppJsonWriter& j)
{
    j.BeginArray();
    for (int l = 0; l < LOGCH_COUNT; ++l) {
        CDspChannel* u = ChannelDataSource != nullptr ? ChannelDataSource->_pUsers[l].load() : nullptr;
        const char* what = nullptr;
        for (auto& w : windows) {
            if (!w || u == nullptr)
                continue;
            if (u == w->Dsp())
                what = "dsp";
            else if (w->DabDecoder() != nullptr && u == static_cast<CDspChannel*>(w->DabDecoder()))
                what = "dab";
        }
        if (what != nullptr)
            j.String(nullptr, what);
        else
            j.Null(nullptr);
    }
    j.EndArray();
}

}  // namespace

// status must be non-null, as each enable byte is read through it. Pair windows get the record of
// their first channel, so HF 1 & 2 shares record 0 with HF 1.
bool ChannelWindowsCreate(CDataSourceOrvane* source, GuiStatus* status, CKalvexAudioEnumMux* audio)
{
    ChannelDataSource = source;
    liveStatus = status;
    try {
        for (int slot = 0; slot < kChannelWindowCount; ++slot) {
            const WindowDef& d = kDefs[slot];
            AppDemodRecord* rec = &appDemodSettings.records[d.channel];
            const wchar_t* dev = audio != nullptr ? audio->GetChannelDevId(d.channel) : nullptr;
            const bool enable = status->*d.enable != 0;
            if (d.pair)
                windows[slot] = std::make_unique<CAppGuiChannelSingle2>(d.channel, rec, status, enable, d.name, dev);
            else
                windows[slot] =
                    std::make_unique<CAppGuiChannelSingle>(d.channel, rec, status, enable, d.name, dev, false);
            // The second output was built on the selected device.
            windows[slot]->audioSel = audio;
            // -1 when no audio selector was given.
            windows[slot]->lastAuxDev = audio != nullptr ? audio->GetChannelDev(d.channel) : -1;
        }
    } catch (const std::exception& e) {
        // On any exception every window is reset and nothing is registered, so no hook can reach a
        // half-built set.
        std::fprintf(stderr, "Channel windows not built: %s\n", e.what());
        for (auto& w : windows)
            w.reset();
        return false;
    }
    // Test aid: the reference path of the waterfall, the whole image every
    // frame in place of the rows pushed since the last upload.
    if (const char* upload = std::getenv("ORVANE_WATERFALL_UPLOAD"); upload != nullptr && std::strcmp(upload, "whole") == 0)
        for (auto& w : windows)
            w->view.image.SetWholeUpload(true);
    // The callback is set first, then each logical channel's DSP is registered in display order.
    if (source != nullptr) {
        source->_pUserCB = UserCallback;
        for (int k : kShowOrder)
            source->_DemuxSetUser(kDefs[k].logch, windows[k]->GetDsp());
    }
    // Hooks and sections are installed only after every window was built.
    AppGuiChannelEnableHandler = EnableHandler;
    AppGuiChannelWindowsFrame = FrameHook;
    AppGuiChannelWindowsDelete = ChannelWindowsDelete;
    AppStateAddSection("channels", WriteChannelsSection);
    AppStateAddSection("channelUsers", WriteUsers);
    ChannelMemoriesStateRegister();
    ChannelGeoStartup();
    ChannelDabStartup();
    SubChannelStateRegister();
    return true;
}

void ChannelWindowsShow(GuiStatus& status)
{
    for (int k : kShowOrder) {
        CAppGuiChannelSingle* w = windows[k].get();
        uint8_t* en = &(status.*kDefs[k].enable);
        // Only a byte of exactly 1 draws the window; the window gets the byte's address.
        if (w != nullptr && *en == 1)
            w->GuiShowWindow(&status, en);
    }
}

CAppGuiChannelSingle* ChannelWindow(int slot)
{
    // Null for a slot out of range or not built.
    return slot >= 0 && slot < kChannelWindowCount ? windows[slot].get() : nullptr;
}

void ChannelWindowsDelete()
{
    // Hooks and dump sections are removed before the windows are destroyed, so no frame, enable
    // call or dump reaches a destroyed window.
    AppGuiChannelEnableHandler = nullptr;
    AppGuiChannelWindowsFrame = nullptr;
    AppGuiChannelWindowsDelete = nullptr;
    AppStateRemoveSection("channels");
    AppStateRemoveSection("channelUsers");
    ChannelMemoriesStateRemove();
    ChannelGeoShutdown();
    ChannelDabShutdown();
    SubChannelStateRemove();
    for (auto& w : windows)
        w.reset();
}
