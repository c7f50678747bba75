// Places in the sub-channel panel that other parts of the program fill:
// the DAB panels (shown in DAB+ in place of the analog panel) and the
// memory table with its requests. Each part
// installs its function at start-up; while one is null its area is left
// empty and its action does nothing.
#pragma once

#include <cstdint>

#include <imgui.h>

class CAppGuiChannelSingle;
class CAppGuiPlotSubSpectrum;

struct SubPanelHooksTable {
    // The DAB panels below the mode row (size: the panel's area; data: the
    // sub-channel data of the frame).
    void (*dabPanel)(CAppGuiPlotSubSpectrum& child, ImVec2 size, float* data) = nullptr;
    // The memory table shown in place of the plot while "M-List" is on.
    void (*memoryTable)(CAppGuiChannelSingle& window, ImVec2 size) = nullptr;
    // "M-List" pressed: the memory table reloads its bank list.
    void (*memoryListOpened)(CAppGuiChannelSingle& window) = nullptr;
    // A mode button changed the demodulation while the automatic update of
    // the selected memory's mode is on.
    void (*modeChanged)(CAppGuiChannelSingle& window, int32_t code) = nullptr;
    // Contents of the popup "EntryBtnPopupMode" of the mode button with
    // this code and label.
    void (*modePopup)(CAppGuiChannelSingle& window, int32_t code, const char* label) = nullptr;
};

extern SubPanelHooksTable AppGuiSubPanelHooks;
