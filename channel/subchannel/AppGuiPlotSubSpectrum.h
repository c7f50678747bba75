// The plot child of the sub-channel view: it draws everything of the
// sub-channel every frame (mode row, IF-bandwidth column, averaging and
// level-scale column, the sub-spectrum plot "SUB" with its passband and
// read-outs, S-meter and squelch, AGC, noise reduction, notch, blanker and
// audio groups; in DAB+ the DAB panels instead of the analog ones).
//
// The pointer handlers (click and drag tuning, passband and edge moves) are
// in AppGuiPlotSubSpectrum.cpp and draw nothing; the plot and its overlays
// are drawn in AppGuiPlotSubSpectrumDraw.cpp, the control panels in
// AppGuiSubPanels.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "channel/subchannel/AppGuiSubchannelViewChild.h"
#include "channel/subchannel/SMeter.h"
#include "channel/subchannel/SubPanelLayout.h"

class CAppGuiChannelSingle;

// Rectangles (screen pixels) of the last frame, read by the state dump.
struct SubPanelRects {
    ImVec2 plotMin{0, 0}, plotMax{0, 0};        // the sub-spectrum plot area
    ImVec2 smeterBarMin{0, 0}, smeterBarMax{0, 0};
    ImVec2 panelMin{0, 0}, panelMax{0, 0};      // the panel below the mode row (panelMax: analog only)
    std::vector<ImVec4> modeButtons;            // x0, y0, x1, y1 per mode-list entry
    std::vector<std::string> modeLabels;
    std::vector<bool> modeEnabled;
    std::vector<ImVec4> ifRows;                 // per IF-bandwidth row
    std::vector<std::string> ifLabels;
};

class CAppGuiPlotSubSpectrum : public CAppGuiSubchannelViewChild {
public:
    CAppGuiPlotSubSpectrum(CAppGuiSubchannelView* view, int32_t id);

    // Enabling re-checks and re-applies the current IF row.
    void SetEnable(bool enable) override;
    void Draw(ImVec2 size, float* data) override;
    void MouseManage(ImVec2 size) override;
    void DrawPlot(ImDrawList* drawList) override;
    bool OnClick(ImVec2 point) override;
    bool OnDrag(int dx) override;
    bool OnPassbandDrag(int dx) override;
    bool OnDragEnd() override;
    bool OnEdgeDrag(int edge, ImVec2 point, bool step, bool symmetric) override;
    void OnReset() override {}
    void AllocBuffers() override { initialised = true; }
    void FreeBuffers() override { initialised = false; }

    CAppGuiChannelSingle& Window() const;

    // Drawing pieces (AppGuiPlotSubSpectrumDraw.cpp, AppGuiSubPanels.cpp).
    void DrawSubSpectrum(ImVec2 size, float* data);
    void DrawModeRow();
    void DrawAnalogPanel(ImVec2 size, float* data);
    void DrawIfColumn(float height);
    void DrawAvgColumn(float height);
    void DrawDemodColumn(ImVec2 size, float need);
    void DrawParameterArea(ImVec2 size);
    void DrawAgcGroup();
    void DrawNrGroup();
    void DrawNotchGroup();
    void DrawNbGroup();
    void DrawAudioGroup(float height);
    // Height the panel below the mode row needs at the given width (the
    // window frame gives the spectrum the rest); it also settles the rows of
    // the parameter group tabs drawn this frame.
    float PanelHeight(float width);
    // How the analog panel's width is shared out (see SubSplitAnalog).
    SubAnalogSplit AnalogWidths(float width) const;
    // The bandwidth label drawn at the plot's top left ("%skHz", or "%dHz"
    // below 1 kHz) of the current IF row.
    std::string BandwidthLabel() const;

    SMeterState smeter;
    int32_t modePopupEntry = -1;
    double cursorLevel = 0.0;
    double cursorFrequency = 1.0;
    bool cursorInside = false;
    bool levelColumnCollapsed = true;
    // The RDS constellation was drawn this frame (it gives way in a narrow
    // panel).
    bool constellationShown = false;
    // The sub-spectrum plot and the RDS text beside the audio group were
    // drawn this frame (both give way in a narrow panel).
    bool plotShown = true;
    bool rdsTextShown = false;
    int32_t dabListRow = -1;
    bool allParametersShown = false;
    int32_t parameterTab = 0;  // 0 AGC, 1 NR, 2 Notch, 3 NB
    // Width and row of each group tab, settled by PanelHeight.
    float tabWidths[4] = {85.0f, 55.0f, 70.0f, 55.0f};
    int32_t tabRows[4] = {0, 0, 0, 0};
    // Rows of the AGC choice buttons, settled by PanelHeight.
    int32_t agcRows = 1;

    SubPanelRects rects;
};
