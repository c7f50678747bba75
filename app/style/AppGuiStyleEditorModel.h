// What the style editor decides without drawing: its reference copies, the
// changed flag, reverting, and which colours it lists.
#pragma once

#include <imgui.h>

#include "app/style/AppGuiStyleFiles.h"

// How colour squares show alpha.
enum AppGuiColorPreview : int {
    AppGuiColorPreview_Opaque = 0,
    AppGuiColorPreview_Alpha = 1,
    AppGuiColorPreview_Both = 2,
};

struct AppGuiStyleEditorState {
    AppGuiStyleEditorState() = default;
    AppGuiStyleEditorState(const AppGuiStyleEditorState&) = delete;
    AppGuiStyleEditorState& operator=(const AppGuiStyleEditorState&) = delete;

    // Copies of the styles taken when the editor opened.
    ImGuiStyle refGui;
    AppGuiStyleExt refExt{};
    ImPlotStyle refPlot;
    ImGuiTextFilter filter;              // "Filter colors" (256 characters)
    int preview = AppGuiColorPreview_Opaque;
    bool viewAll = false;                // also list the colours hidden by default
    bool viewAutoOption = false;         // list automatic plot colours and their "Auto" buttons
};

// The one editor's state. (The state is never copied: the library's text
// filter does not copy safely when empty.)
extern AppGuiStyleEditorState appGuiStyleEditor;

// Empty filter, opaque preview, "View All" and "View Auto Option" off.
void AppGuiStyleEditorReset(AppGuiStyleEditorState* state);

void AppGuiStyleEditorTakeReferences(AppGuiStyleEditorState* state, const AppGuiStyleRefs& live);

// The live styles differ from the references: byte comparison of both
// records as the style files store them.
bool AppGuiStyleEditorChanged(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live);

// Copies the references back into the live styles.
void AppGuiStyleEditorRevertAll(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live);

// Colour table entry `tableIndex` differs from its reference / is put back.
bool AppGuiStyleColorDiffers(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live, int tableIndex);
void AppGuiStyleRevertColor(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live, int tableIndex);

// Library colours hidden unless "View All" is on: "Menu Bar Background",
// "Separator Hovered", "Separator Active" and every entry from 40 to 54.
bool AppGuiStyleColorHiddenByDefault(int tableIndex);

// Whether the "Colors" tab lists entry `tableIndex` (0..77): its display name
// passes the filter and, for a library colour, it is not hidden (or "View
// All" is on).
bool AppGuiStyleColorListed(int tableIndex, const ImGuiTextFilter& filter, bool viewAll);

// Plot colours: automatic means alpha -1.
bool AppGuiPlotColorIsAuto(const ImVec4& color);
// Whether the "Plots" tab lists plot colour idx: its name passes the filter,
// and an automatic colour only with "View Auto Option".
bool AppGuiPlotColorListed(int idx, const ImPlotStyle& plot, const ImGuiTextFilter& filter, bool viewAutoOption);
bool AppGuiPlotColorDiffers(const AppGuiStyleEditorState& state, const ImPlotStyle& plot, int idx);
void AppGuiPlotRevertColor(const AppGuiStyleEditorState& state, ImPlotStyle* plot, int idx);
// "Auto": an automatic colour becomes `resolved`, any other becomes automatic.
void AppGuiPlotToggleAuto(ImPlotStyle* plot, int idx, const ImVec4& resolved);

// Colour-edit flags of a preview mode.
ImGuiColorEditFlags AppGuiColorPreviewFlags(int preview);
