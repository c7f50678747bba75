#include "app/style/AppGuiBuiltinStyles.h"

namespace {

// Library colours 0..54 of the default style, in table order (the program
// colours are the extension record's defaults).
const ImVec4 kDefaultPalette[kAppGuiLibraryColors] = {
    {1.00f, 1.00f, 1.00f, 1.00f},  // Text
    {0.50f, 0.50f, 0.50f, 1.00f},  // Text Disabled
    {0.11f, 0.11f, 0.11f, 1.00f},  // Window Background
    {0.00f, 0.00f, 0.00f, 0.00f},  // Child Background
    {0.08f, 0.08f, 0.08f, 0.94f},  // Popup Background
    {0.43f, 0.43f, 0.50f, 0.50f},  // Border
    {0.00f, 0.00f, 0.00f, 0.00f},  // Border Shadow
    {0.25f, 0.25f, 0.25f, 0.54f},  // Frame Background
    {0.40f, 0.40f, 0.40f, 0.40f},  // Frame Background Hovered
    {0.45f, 0.45f, 0.45f, 0.67f},  // Frame Background Active
    {0.04f, 0.04f, 0.04f, 1.00f},  // Title Background
    {0.29f, 0.29f, 0.29f, 1.00f},  // Title Background Active
    {0.00f, 0.00f, 0.00f, 0.51f},  // Title Background Collapsed
    {0.14f, 0.14f, 0.14f, 1.00f},  // Menu Bar Background
    {0.02f, 0.02f, 0.02f, 0.53f},  // Scrollbar Background
    {0.31f, 0.31f, 0.31f, 1.00f},  // Scrollbar Grab
    {0.41f, 0.41f, 0.41f, 1.00f},  // Scrollbar Grab Hovered
    {0.51f, 0.51f, 0.51f, 1.00f},  // Scrollbar Grab Active
    {0.98f, 0.98f, 0.00f, 1.00f},  // Check Mark
    {0.70f, 0.35f, 0.00f, 1.00f},  // Slider Grab
    {1.00f, 0.50f, 0.00f, 1.00f},  // Slider Grab Active
    {0.35f, 0.35f, 0.35f, 0.62f},  // Button
    {0.45f, 0.45f, 0.45f, 1.00f},  // Button Hovered
    {0.55f, 0.55f, 0.55f, 1.00f},  // Button Active
    {0.35f, 0.35f, 0.35f, 0.45f},  // Header
    {0.45f, 0.45f, 0.45f, 0.80f},  // Header Hovered
    {0.55f, 0.55f, 0.55f, 1.00f},  // Header Active
    {0.43f, 0.43f, 0.50f, 0.50f},  // Separator
    {0.70f, 0.35f, 0.00f, 0.78f},  // Separator Hovered
    {1.00f, 0.50f, 0.00f, 1.00f},  // Separator Active
    {0.78f, 0.00f, 0.00f, 1.00f},  // Resize Grip
    {0.90f, 0.20f, 0.20f, 1.00f},  // Resize Grip Hovered
    {1.00f, 0.35f, 0.35f, 1.00f},  // Resize Grip Active
    {0.22f, 0.22f, 0.22f, 0.86f},  // Tab
    {0.45f, 0.45f, 0.45f, 0.80f},  // Tab Hovered
    {0.70f, 0.35f, 0.00f, 1.00f},  // Tab Active
    {0.15f, 0.15f, 0.15f, 0.97f},  // Tab Unfocused
    {0.35f, 0.25f, 0.15f, 1.00f},  // Tab Unfocused Active
    {0.70f, 0.35f, 0.00f, 0.70f},  // Docking Preview
    {0.20f, 0.20f, 0.20f, 1.00f},  // Docking Empty Background
    {0.61f, 0.61f, 0.61f, 1.00f},  // Plot Lines
    {1.00f, 0.43f, 0.35f, 1.00f},  // Plot Lines Hovered
    {0.90f, 0.70f, 0.00f, 1.00f},  // Plot Histogram
    {1.00f, 0.60f, 0.00f, 1.00f},  // Plot Histogram Hovered
    {0.19f, 0.19f, 0.20f, 1.00f},  // Table Header Background
    {0.00f, 0.00f, 0.00f, 0.00f},  // Table Border Strong
    {0.23f, 0.23f, 0.25f, 1.00f},  // Table Border Light
    {0.00f, 0.00f, 0.00f, 0.00f},  // Table Row Background
    {1.00f, 1.00f, 1.00f, 0.06f},  // Table Row Background Alt
    {0.70f, 0.35f, 0.00f, 0.35f},  // Text Selected Background
    {1.00f, 1.00f, 0.00f, 0.90f},  // Drag Drop Target
    {0.70f, 0.35f, 0.00f, 1.00f},  // Nav Highlight
    {1.00f, 1.00f, 1.00f, 0.70f},  // Nav Windowing Highlight
    {0.80f, 0.80f, 0.80f, 0.20f},  // Nav Windowing Dim Background
    {0.80f, 0.80f, 0.80f, 0.35f},  // Modal Window Dim Background
};

void SetTableColors(const AppGuiStyleRefs& to, const ImVec4* colors, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        ImVec4* slot = AppGuiStyleColorSlot(*to.gui, *to.ext, i);
        if (slot != nullptr)
            *slot = colors[i - first];
    }
}

ImVec4 Mix(const ImVec4& a, const ImVec4& b, float t, float alpha)
{
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, alpha);
}

// A dark palette built from four tones: background, frame, accent and text.
// The program colours keep the default ones except the background and the
// highlighted buttons, which follow the tones.
void TonePalette(const AppGuiStyleRefs& to, ImVec4 bg, ImVec4 frame, ImVec4 accent, ImVec4 text)
{
    ImVec4 p[AppGuiCol_SpareFirst];
    const AppGuiStyleExt defaults = AppGuiStyleExtDefaults();
    for (int i = 0; i < AppGuiCol_SpareFirst; ++i)
        p[i] = i < kAppGuiLibraryColors ? kDefaultPalette[i] : defaults.Colors[i - AppGuiCol_AppBackground];
    const ImVec4 black(0, 0, 0, 1);
    const ImVec4 white(1, 1, 1, 1);
    p[0] = text;
    p[1] = Mix(text, bg, 0.5f, 1.0f);
    p[2] = bg;
    p[4] = Mix(bg, black, 0.3f, 0.94f);
    p[5] = Mix(frame, text, 0.3f, 0.50f);
    p[7] = Mix(frame, bg, 0.2f, 0.54f);
    p[8] = Mix(frame, accent, 0.3f, 0.60f);
    p[9] = Mix(frame, accent, 0.5f, 0.80f);
    p[10] = Mix(bg, black, 0.6f, 1.0f);
    p[11] = frame;
    p[13] = Mix(bg, frame, 0.3f, 1.0f);
    p[14] = Mix(bg, black, 0.5f, 0.53f);
    p[15] = frame;
    p[16] = Mix(frame, accent, 0.3f, 1.0f);
    p[17] = Mix(frame, accent, 0.6f, 1.0f);
    p[18] = accent;
    p[19] = Mix(accent, frame, 0.3f, 1.0f);
    p[20] = accent;
    p[21] = Mix(frame, bg, 0.1f, 0.80f);
    p[22] = Mix(frame, accent, 0.35f, 1.0f);
    p[23] = Mix(frame, accent, 0.6f, 1.0f);
    p[24] = Mix(frame, bg, 0.2f, 0.70f);
    p[25] = Mix(frame, accent, 0.3f, 0.80f);
    p[26] = Mix(frame, accent, 0.5f, 1.0f);
    p[27] = p[5];
    p[28] = Mix(accent, frame, 0.3f, 0.78f);
    p[29] = accent;
    p[33] = Mix(frame, bg, 0.4f, 0.86f);
    p[34] = Mix(frame, accent, 0.4f, 0.80f);
    p[35] = Mix(frame, accent, 0.2f, 1.0f);
    p[36] = Mix(bg, frame, 0.4f, 0.97f);
    p[37] = Mix(bg, frame, 0.8f, 1.0f);
    p[38] = Mix(accent, bg, 0.0f, 0.70f);
    p[44] = Mix(bg, frame, 0.5f, 1.0f);
    p[46] = Mix(bg, frame, 0.6f, 1.0f);
    p[48] = Mix(white, bg, 0.0f, 0.06f);
    p[49] = Mix(accent, bg, 0.0f, 0.35f);
    p[51] = accent;
    p[AppGuiCol_AppBackground] = Mix(bg, white, 0.05f, 1.0f);
    p[AppGuiCol_CustomButton] = Mix(accent, black, 0.35f, 1.0f);
    p[AppGuiCol_CustomButtonHovered] = Mix(accent, black, 0.2f, 1.0f);
    p[AppGuiCol_CustomButtonActive] = accent;
    SetTableColors(to, p, 0, AppGuiCol_SpareFirst);
}

// Colours of the program for the light library palette: dark texts and
// darker highlights on a light background.
void LightProgramColors(const AppGuiStyleRefs& to)
{
    ImVec4 p[kAppGuiProgramColors];
    const AppGuiStyleExt defaults = AppGuiStyleExtDefaults();
    for (int i = 0; i < kAppGuiProgramColors; ++i)
        p[i] = defaults.Colors[i];
    p[AppGuiCol_AppBackground - AppGuiCol_AppBackground] = ImVec4(0.82f, 0.82f, 0.82f, 1.00f);
    p[AppGuiCol_NotifyText - AppGuiCol_AppBackground] = ImVec4(0.60f, 0.30f, 0.00f, 1.00f);
    p[AppGuiCol_CursorBandwidthInfo - AppGuiCol_AppBackground] = ImVec4(0.05f, 0.05f, 0.05f, 1.00f);
    p[AppGuiCol_Marker - AppGuiCol_AppBackground] = ImVec4(0.80f, 0.10f, 0.10f, 0.80f);
    p[AppGuiCol_TuningLine - AppGuiCol_AppBackground] = ImVec4(0.10f, 0.10f, 0.10f, 0.30f);
    p[AppGuiCol_Bandwidth - AppGuiCol_AppBackground] = ImVec4(0.20f, 0.45f, 0.30f, 0.25f);
    p[AppGuiCol_BandwidthOff - AppGuiCol_AppBackground] = ImVec4(0.30f, 0.30f, 0.30f, 0.25f);
    p[AppGuiCol_PlaybackButtonIcons - AppGuiCol_AppBackground] = ImVec4(0.10f, 0.10f, 0.10f, 1.00f);
    SetTableColors(to, p, AppGuiCol_AppBackground, kAppGuiProgramColors);
}

// The libraries' own starting point: their default records and the
// extension's 1.89 defaults with the default program colours.
void LibraryDefaults(const AppGuiStyleRefs& to)
{
    *to.gui = ImGuiStyle();
    *to.ext = AppGuiStyleExtDefaults();
    *to.plot = ImPlotStyle();
}

// The docking colours as the library's presets derive them.
void DockingColors(const AppGuiStyleRefs& to)
{
    const ImVec4 h = to.gui->Colors[ImGuiCol_HeaderActive];
    to.ext->lib.DockingPreview = ImVec4(h.x, h.y, h.z, h.w * 0.7f);
    to.ext->lib.DockingEmptyBg = ImVec4(0.20f, 0.20f, 0.20f, 1.00f);
}

void DefaultSizes(ImGuiStyle* g)
{
    g->WindowPadding = ImVec2(8, 4);
    g->WindowRounding = 4;
    g->FramePadding = ImVec2(3, 3);
    g->FrameRounding = 2;
    g->FrameBorderSize = 1;
    g->ItemSpacing = ImVec2(5, 3);
    g->ItemInnerSpacing = ImVec2(4, 3);
    g->CellPadding = ImVec2(1, 3);
    g->ScrollbarRounding = 4;
    g->GrabRounding = 2;
    g->DisplaySafeAreaPadding = ImVec2(4, 2);
}

}  // namespace

void AppGuiSetDefaultStyle(ImGuiStyle* gui, AppGuiStyleExt* ext, ImPlotStyle* plot)
{
    const AppGuiStyleRefs to{gui, ext, plot};
    DefaultSizes(gui);
    SetTableColors(to, kDefaultPalette, 0, kAppGuiLibraryColors);
    SetTableColors(to, AppGuiStyleExtDefaults().Colors, AppGuiCol_AppBackground, kAppGuiProgramColors);
    plot->MinorAlpha = 0.25f;
    for (ImVec4& c : plot->Colors)
        c = IMPLOT_AUTO_COL;
    plot->Colors[ImPlotCol_PlotBg] = ImVec4(0.06f, 0.06f, 0.06f, 1.00f);
    plot->Colors[ImPlotCol_PlotBorder] = ImVec4(0.43f, 0.43f, 0.50f, 0.50f);
    plot->Colors[ImPlotCol_Selection] = ImVec4(1.00f, 0.60f, 0.00f, 1.00f);
}

bool AppGuiBuiltinStyle(int index, const AppGuiStyleRefs& to)
{
    if (index < 0 || index >= kAppBuiltinStyleCount || to.gui == nullptr || to.ext == nullptr || to.plot == nullptr)
        return false;
    LibraryDefaults(to);
    switch (index) {
    case 0:  // Army: olive and khaki
        AppGuiSetDefaultStyle(to.gui, to.ext, to.plot);
        TonePalette(to, ImVec4(0.12f, 0.14f, 0.09f, 1.0f), ImVec4(0.29f, 0.33f, 0.20f, 1.0f),
                    ImVec4(0.76f, 0.72f, 0.38f, 1.0f), ImVec4(0.93f, 0.91f, 0.80f, 1.0f));
        ImPlot::StyleColorsDark(to.plot);
        break;
    case 1:  // Classic
        ImGui::StyleColorsClassic(to.gui);
        DockingColors(to);
        ImPlot::StyleColorsClassic(to.plot);
        break;
    case 2:  // Dark
        ImGui::StyleColorsDark(to.gui);
        DockingColors(to);
        ImPlot::StyleColorsDark(to.plot);
        break;
    case 3:  // Default
        AppGuiSetDefaultStyle(to.gui, to.ext, to.plot);
        break;
    case 4:  // Ambrel: amber on dark brown
        AppGuiSetDefaultStyle(to.gui, to.ext, to.plot);
        TonePalette(to, ImVec4(0.10f, 0.07f, 0.04f, 1.0f), ImVec4(0.31f, 0.20f, 0.08f, 1.0f),
                    ImVec4(1.00f, 0.66f, 0.12f, 1.0f), ImVec4(1.00f, 0.91f, 0.74f, 1.0f));
        break;
    case 5:  // Light
        ImGui::StyleColorsLight(to.gui);
        DockingColors(to);
        to.ext->lib.DockingEmptyBg = ImVec4(0.80f, 0.80f, 0.80f, 1.00f);
        LightProgramColors(to);
        ImPlot::StyleColorsLight(to.plot);
        break;
    }
    return true;
}
