// A channel window: everything that belongs to one receiver channel on the
// screen and in memory. Six exist for the life of the program: "HF 1",
// "HF 2", "VHF 1", "VHF 2" (CAppGuiChannelSingle) and the synchronous pairs
// "HF 1 & 2", "VHF 1 & 2" (CAppGuiChannelSingle2).
//
// The window owns its signal-processing channel, the DAB decoder of a VHF
// channel, the spectrum view with its waterfall and the frequency selector;
// it keeps the channel's tuning and display state and restores it from, and
// stores it back into, its slot of the per-window settings block.
//
// The operations are split by role over several files: construction,
// settings and the decoder switch (AppGuiChannel.cpp), tuning rules
// (AppGuiChannelTuning.cpp), the per-frame intake (AppGuiChannelIntake.cpp),
// the window frame (AppGuiChannelFrame.cpp), the control column
// (AppGuiChannelControls.cpp); the demodulation, IF row and filter edges
// belong to the sub-channel view (AppGuiSubchannelView.cpp). Everything runs
// on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/DemodCode.h"
#include "base/AppDemodSettings.h"
#include "memories/AppMemoriesHost.h"
#include "channel/window/AppGuiFrequencySel.h"
#include "channel/spectrum/AppGuiSpectrumView.h"
#include "channel/subchannel/AppGuiSubchannelView.h"
#include "channel/dab/ChannelDabCopies.h"
#include "channel/window/ChannelWindowSettings.h"
#include "channel/subchannel/RdsPanel.h"
#include "channel/subchannel/SubPanelLayout.h"
#include "base/GuiStatus.h"

class CAppGuiDatabase;
class CAppGuiMemories;
class AppGuiGEOplot;
class CDspChannel;
class CJvDspDabDecoder;
class CKalvexAudioEnumMux;
class CKalvexDspChannelSingle;
class CDataSourceOrvane;
struct FirSetRow;

// Demodulation codes offered by a channel: HF and VHF lists (end at the
// first 0, at most 11).
constexpr int kChannelModeListMax = 11;


// The data source the windows tune and register with (the program's one;
// tests may point it elsewhere before building windows).
extern CDataSourceOrvane* ChannelDataSource;

// Process-wide last offset of the sub-channel per channel 0-3 (Hz), read by
// the "C" button.
extern double ChannelLastOffset[4];

class CAppGuiChannel {
public:
    virtual ~CAppGuiChannel() = default;
    // The object that must be the data source's user for this window.
    virtual CDspChannel* GetDsp() = 0;
    // The left control column.
    virtual void GuiShowControls(ImVec2 size, GuiStatus* status) = 0;
};

class CAppGuiChannelSingle : public CAppGuiChannel, public CAppMemoriesHost {
public:
    // channel 0-3; record: the channel's demodulator record (the pairs use
    // HF 1's and VHF 1's); enable: the window's enable byte at creation;
    // deviceId: the auxiliary audio device (may be empty); dualInput: pair
    // window. Throws std::exception when no signal-processing channel can be
    // built.
    CAppGuiChannelSingle(int32_t channel, AppDemodRecord* record, GuiStatus* status, bool enable, const char* name,
                         const wchar_t* deviceId, bool dualInput);
    ~CAppGuiChannelSingle() override;
    CAppGuiChannelSingle(const CAppGuiChannelSingle&) = delete;
    CAppGuiChannelSingle& operator=(const CAppGuiChannelSingle&) = delete;

    CDspChannel* GetDsp() override;
    void GuiShowControls(ImVec2 size, GuiStatus* status) override;

    // --- object (AppGuiChannel.cpp) ---
    // Restarts the DAB decoder (VHF windows only).
    void ResetDAB();
    // Span fraction 0.8, the point scale for the current spectrum length (or
    // the 1502 points of the DAB impulse response) and a new waterfall image.
    void ResetSpectrumScale();
    // The "DAB+ Graphs" choice: 0 data-symbol spectrum, 1 impulse response,
    // 3 TII-symbol spectrum (other values are refused). A change re-scales
    // the spectrum view and starts a new waterfall.
    void SetDabGraph(int32_t graph);
    bool IsCirGraph() const { return dabGraph == 1 && IsDabCode(); }
    void LoadSettings();
    void SaveSettings();
    int Slot() const;
    bool IsPair() const { return dualInput; }
    // Sub-channel demodulation code and whether the DAB decoder is in use.
    int32_t DemodCode() const override { return record->nDemodCode; }
    bool IsDabCode() const { return record->nDemodCode == EDEMOD_DAB; }
    CKalvexDspChannelSingle* Dsp() const { return dsp.get(); }
    CJvDspDabDecoder* DabDecoder() const { return dab.get(); }

    // --- tuning rules (AppGuiChannelTuning.cpp); values in the display unit ---
    bool IsInsideSpan(double hz) const;
    bool IsRecording() const;
    bool CheckFrequency(double value, bool centre) override;
    void SetCenterFrequency(double value, bool centre, bool tracking, bool force);
    void TuneFrequency(double value, bool centre, bool tracking) override;
    double SnapTuneHz(double hz) const;  // where TuneFrequency puts a request for hz
    // One Snap tune at the switch into DAB+; held (dabTunePending) while the
    // board may not move there, and tried again each frame until it is made.
    void TuneToDabChannel();
    void SetSubchannelOffset(double offsetHz, int sub, bool centre);
    int32_t GetStepHz() const;
    double SnapToStep(double hz) const;
    void SetChannelEnable(int enable, int fileMode);
    FirSetRow* GetFilterSet(int sub) const;
    void InitSubChanFilterParams();
    void ApplySubChanFilterParams();
    int32_t RateIndex() const;
    double TunedHz() const override;  // down-converter + sub-channel shift
    double DdcHz() const;

    // --- frame and intake (AppGuiChannelFrame.cpp, AppGuiChannelIntake.cpp) ---
    void GuiShowWindow(GuiStatus* status, uint8_t* enable);
    void GetDataReady(GuiStatus* status, uint8_t* enable);
    void SyncSubChannel(int n);
    void SetDabService(uint32_t id) override;
    void ResetSpanFraction();
    // The per-frame sample-rate check and focus steps (no drawing).
    void CheckSampleRate(GuiStatus* status);
    void ManageFocus(bool focused, bool open);
    void ReadDabData();
    // Sub-spectrum of sub-channel 0 into the first n points of subSpectrum.
    void CopySubSpectrum();
    // (AppGuiChannelDabIntake.cpp) ensemble, services, audio state, TII and
    // carriers; the DAB channel nearest to the tuned frequency.
    void CopyDabState();
    // DAB mute and volume pushed to the decoder when they changed.
    void ApplyDabAudio();
    // Index in kDabChannelTable of the channel the DAB information area
    // names and whose service is remembered: the one nearest to the tuned
    // frequency, -1 while the tune to it is held (dabTunePending).
    int InfoDabChannelIndex() const;
    // RDS station data and constellation of the frame (AppGuiChannelRds.cpp).
    void ReadRdsData();

    // --- memories (AppGuiChannelMemories.cpp) ---
    // The window's tuning, mode and DAB operations above serve the memories
    // object as well (CAppMemoriesHost).
    void RefreshMemories(bool force, bool resetSelection) override;
    int AddMemory(double freqHz, const char* name, const char* chDesc, int32_t mode, int32_t bank, float longitude,
                  float latitude) override;
    void UpdateMemory(int64_t id, double freqHz, const char* name, const char* chDesc, int32_t mode, int32_t bank,
                      int32_t dabService, float longitude, float latitude) override;
    void SetMemoryMode(int64_t id, int32_t mode) override;
    void RenameBank(int32_t bank, const char* text) override;
    void DeleteBank(int32_t bank, int32_t kind) override;
    void DeleteMemory(int64_t id) override;
    bool SetModo(int index) override;   // the sub-channel view's
    int32_t ModeCount() const override { return modeCount; }
    int32_t ModeAt(int32_t index) const override { return index >= 0 && index < modeCount ? modeList[index] : 0; }
    double CenterHz() const override { return DdcHz(); }
    int32_t DisplayUnit() const override { return displayUnit; }
    bool CenterMode() const override { return set.center; }
    bool TrackingMode() const override { return set.tracking; }
    uint32_t TunedDabService() const override { return currentDabService; }
    int32_t WindowSlot() const override { return Slot(); }
    CAppGuiDatabase* Database() override { return database.get(); }
    // The Geo Plotter window and its map mark (AppGuiChannelGeo.cpp).
    bool GeoPlotterOpen() const override;
    void MarkMemoryOnMap(const char* name, float longitude, float latitude) override;
    // Copies a finished worker result into the memories object.
    void MemoriesIntake();
    // The "Mem" button of the control column, and the memories' windows.
    void DrawMemButton();
    void DrawMemoriesWindows();
    // The window's Memories Manager is shown (typing then goes to it).
    bool MemoriesManagerOpen() const;
    // The sub-channel panels' memory hooks: the memory table of the analog
    // panel (with its size arrow), the "M-List" switch's reload, the mode
    // buttons' update of the selected memory (automatic with the setting,
    // else through the "EntryBtnPopupMode" menu of a right click).
    void DrawMemoryPanel(const ImVec2& size);
    void ReloadMemoryList();
    void MemoryModeChosen(int32_t code);
    // Call right after a mode button; `label` is its text.
    void MemoryModeButtonMenu(int32_t code, const char* label);
    // The received ensemble's and the tuned service's labels for the
    // Memories Manager (AppGuiChannelDabLabels.cpp).
    bool DabLabels(std::string* ensemble, std::string* service) const override;
    // The selected memory's id when it lies at the tuned frequency, else -1.
    int64_t SelectedMemoryAtTuning() const;

    // --- control column (AppGuiChannelControls.cpp) ---
    void GuiShowFrontEndSection(GuiStatus* status);
    void GuiShowFrontEnd(GuiStatus* status, int input);
    void SetWaterfallPalette(float minimum, float maximum, int32_t pal);
    // The front-end bias rule: sends the block when the bias bit of input
    // differs from its setting. Returns whether it sent.
    bool SyncBias(GuiStatus* status, int input);

    // ---- state (read by the view, the panels, the tests and the dump) ----
    std::string name;
    int32_t channel = 0;
    int32_t dabSourceFlag = 0;
    bool newLine = false;
    bool dabModeMirror = false;
    AppDemodRecord* record = nullptr;
    GuiStatus* status = nullptr;
    double nbwFactor = 1.0;
    int32_t zoomFactor = 1;
    float spanFraction = 0.8f;
    float appliedSpanFraction = -1.0f;
    std::unique_ptr<CKalvexDspChannelSingle> dsp;
    std::unique_ptr<CJvDspDabDecoder> dab;
    CAppGuiSpectrumView view;
    CAppGuiSubchannelView subView;  // demodulation, IF row, filter edges, sub-spectrum axis
    CAppGuiFrequencySel freqSel;
    ChannelWindowSettings set;  // tuning, display and sub-channel settings (the slot's fields)
    bool snapSuspended = false;
    int32_t snapMode = 0;
    int32_t palette = 0;
    int32_t dabGraph = 0;
    bool centerSaved = false;
    int32_t recSuspension = -1;
    int32_t displayUnit = 1;
    bool redraw = true;
    bool dragging = false;
    int32_t spectrumHeight = 70;
    SubFrameSplit frameSplit;  // spectrum and sub-channel panel heights, measured each frame
    int32_t lastSourceMode = 0;
    int64_t lastFileTime = 0;
    int32_t modeCount = 0;
    int32_t modeList[kChannelModeListMax] = {};
    double lastTuned = 0.0;
    // The pointer is over a control that the wheel drives (the digits, the
    // spectrum or the waterfall): the window takes no wheel scrolling.
    bool scrollLock = false;
    bool digitsHovered = false;
    bool dualInput = false;
    bool dabMode = false;
    bool focused = false;
    bool closed = false;

    // Per-frame buffers.
    std::vector<float> spectrum;     // N spectrum values then N waterfall-line values
    int32_t spectrumN = 0;
    std::vector<float> subSpectrum;
    int32_t subSpectrumN = 0;
    std::vector<float> subSpectrumWindow;  // the node's input window, copied under the lock
    std::vector<float> cir, cirAxis, tiiSpectrum, carriers;
    bool dabSync = false;
    float dabFreqError = 0.0f, dabSnr = 0.0f;
    int32_t frameCounter = 0;
    // The tune to the nearest DAB channel asked for at the switch into DAB+
    // was refused (a recording, the shared VHF clock): the window is not on
    // that channel yet.
    bool dabTunePending = false;
    uint32_t currentDabService = 0;
    std::unique_ptr<ChannelDabCopies> dabCopy = std::make_unique<ChannelDabCopies>();
    float lastDabVolume = 1.0f;
    int32_t lastDabMute = -1;
    // The DAB information area as last drawn: the width its content needs
    // and the width it shows (the state dump's; it scrolls sideways when
    // the first is larger).
    float dabInfoContent = 0.0f, dabInfoRoom = 0.0f;

    // Sub-channel settings and their last-applied copies.
    bool muteButton = false;
    bool wfmMono = false;
    bool volumeChanged = true, agcChanged = true, squelchChanged = true;
    bool squelchOn = false;
    float squelchLevel = -120.0f;
    int32_t lastMute = -1;
    // Second output: the device list's per-channel selection (device number,
    // sides, mute) set by the Settings window; none in window-less tests.
    CKalvexAudioEnumMux* audioSel = nullptr;
    int32_t lastAuxDev = -1, lastAuxSide = -1, lastAuxMute = -1;
    float lastAuxVolume = -1000.0f;
    bool nrOn = false, notchOn = false;
    int32_t nrLevel = 100, notchLevel = 100;
    bool channelNbOn = false, subNbOn = false;
    int32_t subNbLevel = 8;
    int32_t lastSubAvg = -1, lastChAvg = -1, lastWfAvg = -1;
    int32_t lastNr = -1, lastNotch = -1, lastChNb = -1, lastSubNb = -1, lastSmeterMode = -1;
    int32_t lastDeemphasis = -1;
    int32_t lastWfmMono = -1;
    int32_t lastCwPitch = -1, lastRttyPitch = -1;
    float smeter = -300.0f;
    int32_t wfmStatus = -1;
    RdsPanelData rds;
    // Set from the sub-channel panel's mode row and IF column.
    bool cwReversed = false, rttyReversed = false, quadratureSam = false;
    bool memoryListShown = false;
    int32_t lastCwReversed = -1, lastRttyReversed = -1, lastQuadratureSam = -1;

    // Station memories: the database worker and the memory table.
    std::unique_ptr<CAppGuiDatabase> database;
    std::unique_ptr<CAppGuiMemories> memories;
    bool managerToFront = false;

    // Front-end transfers sent by this window (for the dump).
    int32_t frontEndSends = 0;
    // Width the "Span/NBW" box's text needs, padding included (for the dump).
    float spanLabelWidth = 0.0f;
    // The font the frequency block's "kHz" was last drawn in (for the dump).
    const ImFont* unitLabelFont = nullptr;

    // --- Geo Plotter (AppGuiChannelGeo.cpp) ---
    void CreateGeoPlot();
    // The "Show" button's action: toggles the window, or raises the warning
    // while the world map is not ready.
    void ShowGeoPlotter();
    void DrawGeoPlotterSection();
    void GuiShowGeoPlotter(bool* shown);
    std::unique_ptr<AppGuiGEOplot> geoPlot;
    bool geoShown = false, geoWarning = false, geoToFront = false;
    uint32_t geoLastWsjtxFreq = 0;

protected:
    void BuildDsp(const wchar_t* deviceId);
    void ApplyPendingZoom();
    void DrawFrequencyBlock(float width);
    // The "kHz" label at the end of the frequency block's button row.
    void DrawUnitLabel();
    void DrawTuningOptions();
    void DrawChannelSpectrumSection();
    void DrawWaterfallSection();
    void DrawDabGraphsSection();
    bool _columnChanged = false;
    int32_t _columnZoomRow = -1;
};

// The pair window of a synchronous pair: the single window's column and the
// blending controls.
class CAppGuiChannelSingle2 : public CAppGuiChannelSingle {
public:
    CAppGuiChannelSingle2(int32_t channel, AppDemodRecord* record, GuiStatus* status, bool enable, const char* name,
                          const wchar_t* deviceId);
    ~CAppGuiChannelSingle2() override;
    void GuiShowControls(ImVec2 size, GuiStatus* status) override;

    // Manual weights from the picker's hue, saturation and value.
    void SetManualBlend();
    // The manual blend's colour picker of the given width; true on a change.
    bool ManualPicker(float width);

    int32_t blendMode = -1;
    int32_t preprocessMode = 0;
    float hue = 0.0f, saturation = 0.0f, value = 0.5f;
    float a1 = 0.0f, a2 = 0.0f, phi = 0.0f;
    bool nullMax = false;
    int32_t covBwIndex = -1;
    bool undocked = false, bringToFront = false;
    bool decorrelationOpen = false;
};
