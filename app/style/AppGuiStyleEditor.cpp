/*
 * Draws the style editor's five tabs over the GUI, extension and plot style records it is given,
 * and writes every edit straight into those records. AppGuiShowStyleEditor takes the reference
 * copies on the first frame, reports the changed flag, and then passes the records to one tab
 * function for each open tab. The colour and plot tabs share the single editor state
 * appGuiStyleEditor for the filter, the preview mode and the view options. They call the model
 * functions to decide listing, comparison and reverting. The plot tab uses the plot library's
 * context only when the plot style being edited is that context's own style.
 */
#include "app/style/AppGuiStyleEditor.h"

#include <string>

#include "app/style/AppGuiTooltip.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"
#include "ui/plot/implot_internal.h"

namespace {

void SizesTab(ImGuiStyle& s, AppGuiStyleExt& ext, ImPlotStyle& plot)
{
    ImGui::SeparatorText("Main");
    ImGui::SliderFloat("Scrollbar Size", &s.ScrollbarSize, 1.0f, 20.0f, "%.0f");
    ImGui::SliderFloat("Grab Min Size", &s.GrabMinSize, 1.0f, 20.0f, "%.0f");

    ImGui::SeparatorText("Borders");
    ImGui::SliderFloat("Window Border Size", &s.WindowBorderSize, 0.0f, 1.0f, "%.0f");
    ImGui::SliderFloat("Child Border Size", &s.ChildBorderSize, 0.0f, 1.0f, "%.0f");
    ImGui::SliderFloat("Popup Border Size", &s.PopupBorderSize, 0.0f, 1.0f, "%.0f");
    ImGui::SliderFloat("Frame Border Size", &s.FrameBorderSize, 0.0f, 1.0f, "%.0f");
    ImGui::SliderFloat("Tab Border Size", &s.TabBorderSize, 0.0f, 1.0f, "%.0f");

    ImGui::SeparatorText("Rounding");
    ImGui::SliderFloat("Window Rounding", &s.WindowRounding, 0.0f, 12.0f, "%.0f");
    ImGui::SliderFloat("Child Rounding", &s.ChildRounding, 0.0f, 12.0f, "%.0f");
    ImGui::SliderFloat("Frame Rounding", &s.FrameRounding, 0.0f, 12.0f, "%.0f");
    ImGui::SliderFloat("Popup Rounding", &s.PopupRounding, 0.0f, 12.0f, "%.0f");
    ImGui::SliderFloat("Scrollbar Rounding", &s.ScrollbarRounding, 0.0f, 12.0f, "%.0f");
    ImGui::SliderFloat("Grab Rounding", &s.GrabRounding, 0.0f, 12.0f, "%.0f");
    ImGui::SliderFloat("Tab Rounding", &s.TabRounding, 0.0f, 12.0f, "%.0f");

    ImGui::SeparatorText("Widgets");
    ImGui::SliderFloat2("Window Title Align", &s.WindowTitleAlign.x, 0.0f, 1.0f, "%.2f");
    // WindowMenuButtonPosition is an ImGuiDir, where None is -1, Left is 0 and Right is 1. Adding
    // one maps it onto combo items 0..2, and the field is written only when the combo reports a
    // change, so picking "Right" (item 2) stores 1.
    int menuButton = s.WindowMenuButtonPosition + 1;
    if (ImGui::Combo("Window Menu Button Position", &menuButton, "None\0Left\0Right\0"))
        s.WindowMenuButtonPosition = menuButton - 1;
    // Left (0) and Right (1) already equal the combo item numbers, so this field is edited in
    // place with no offset.
    ImGui::Combo("Color Button Position", &s.ColorButtonPosition, "Left\0Right\0");
    ImGui::SliderFloat2("Button Text Align", &s.ButtonTextAlign.x, 0.0f, 1.0f, "%.2f");
    ImGui::SameLine();
    AppGuiHelpMarker("Alignment applies when a button is larger than its text content.");
    ImGui::SliderFloat2("Selectable Text Align", &s.SelectableTextAlign.x, 0.0f, 1.0f, "%.2f");
    ImGui::SameLine();
    AppGuiHelpMarker("Alignment applies when a selectable is larger than its text content.");
    // These three separator fields are edited in ext.lib because this build's ImGuiStyle has none
    // of them.
    ImGui::SliderFloat("Separator Text Border Size", &ext.lib.SeparatorTextBorderSize, 0.0f, 10.0f, "%.0f");
    ImGui::SliderFloat2("Separator Text Align", &ext.lib.SeparatorTextAlign.x, 0.0f, 1.0f, "%.2f");
    ImGui::SliderFloat2("Separator Text Padding", &ext.lib.SeparatorTextPadding.x, 0.0f, 40.0f, "%.0f");

    ImGui::SeparatorText("Plot");
    // Plot fields are written into the plot style that was passed in, whether or not it belongs to
    // the current plot context.
    ImGui::SliderFloat("Line Weight", &plot.LineWeight, 0.0f, 5.0f, "%.1f");
    ImGui::SliderFloat("Minor Alpha", &plot.MinorAlpha, 0.0f, 1.0f, "%.2f");
}

// One row of the colour list: editor, "Revert" when changed, name.
void ColorRow(AppGuiStyleEditorState& st, const AppGuiStyleRefs& live, int index)
{
    // The slot resolves a table index to a colour either in gui.Colors or in the extension record.
    // A null slot (an index outside 0..102) draws nothing, and no ID is pushed.
    ImVec4* color = AppGuiStyleColorSlot(*live.gui, *live.ext, index);
    if (color == nullptr)
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Every row uses the same hidden label "##color" and the same "Revert" label, so the table
    // index is pushed as an ID scope to keep the widgets of different rows apart.
    ImGui::PushID(index);
    ImGui::ColorEdit4("##color", &color->x, ImGuiColorEditFlags_AlphaBar | AppGuiColorPreviewFlags(st.preview));
    // The comparison is with the reference copy taken when the editor opened. The button appears
    // only for a changed colour, and clicking it copies the reference back into the live slot.
    if (AppGuiStyleColorDiffers(st, live, index)) {
        ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
        if (ImGui::Button("Revert"))
            AppGuiStyleRevertColor(st, live, index);
    }
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::TextUnformatted(AppGuiGetStyleColorName(index));
    ImGui::PopID();
}

void ColorsTab(AppGuiStyleEditorState& st, const AppGuiStyleRefs& live)
{
    // The filter, preview mode and view flags live in the global editor state, so they persist
    // across frames, and the same filter text also filters the Plots tab.
    st.filter.Draw("Filter colors", ImGui::GetFontSize() * 16.0f);
    ImGui::RadioButton("Opaque", &st.preview, AppGuiColorPreview_Opaque);
    ImGui::SameLine();
    ImGui::RadioButton("Alpha", &st.preview, AppGuiColorPreview_Alpha);
    ImGui::SameLine();
    ImGui::RadioButton("Both", &st.preview, AppGuiColorPreview_Both);
    ImGui::SameLine();
    AppGuiHelpMarker("In the color list:\n * left-click on color square to open color picker,\n"
                     " * right-click to open edit options menu.");
    ImGui::SameLine();
    ImGui::Checkbox("View All", &st.viewAll);

    // A size of 0,0 fills the rest of the tab. The child has a border and always shows both
    // scrollbars.
    ImGui::BeginChild("##colors", ImVec2(0, 0), true,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar | ImGuiWindowFlags_AlwaysHorizontalScrollbar |
                          ImGuiWindowFlags_NavFlattened);
    // A negative width leaves 160 pixels to the right of each colour editor for the Revert button
    // and the name.
    ImGui::PushItemWidth(-160.0f);
    // Library entries 0..54 come first, and entries 38 and 39 resolve to the docking colours in
    // the extension record. Entries the model hides by default appear only with View All on.
    for (int i = 0; i < kAppGuiLibraryColors; ++i)
        if (AppGuiStyleColorListed(i, st.filter, st.viewAll))
            ColorRow(st, live, i);
    ImGui::SeparatorText("Specific");
    // Program colours 55..77 follow under their own heading. The spare entries from
    // AppGuiCol_SpareFirst (78) to 102 are never listed.
    for (int i = AppGuiCol_AppBackground; i < AppGuiCol_SpareFirst; ++i)
        if (AppGuiStyleColorListed(i, st.filter, st.viewAll))
            ColorRow(st, live, i);
    ImGui::PopItemWidth();
    ImGui::EndChild();
}

void PlotsTab(AppGuiStyleEditorState& st, ImPlotStyle& plot)
{
    ImGui::Checkbox("View Auto Option", &st.viewAutoOption);
    ImGui::SameLine();
    AppGuiHelpMarker("Warning: this is an advanced option normally not needed,\n"
                     "use it only if you understand what you are doing!\n\n"
                     "Allows to enable/disable the Auto option for each color.\n"
                     "When Auto is enabled the color is automatically chosen.\n"
                     "When Auto is disabled the color can be set manually.");
    const ImGuiStyle& style = ImGui::GetStyle();
    // The plot library's automatic colours and its item cache belong to its current context. They
    // are used only when a context exists and the style being edited is that context's style;
    // otherwise an automatic colour is shown as opaque black.
    const bool live = ImPlot::GetCurrentContext() != nullptr && &plot == &ImPlot::GetStyle();
    for (int i = 0; i < ImPlotCol_COUNT; ++i) {
        if (!AppGuiPlotColorListed(i, plot, st.filter, st.viewAutoOption))
            continue;
        // An automatic colour holds alpha -1 instead of a real colour, so the row edits a local
        // resolved copy rather than plot.Colors itself.
        const bool isAuto = AppGuiPlotColorIsAuto(plot.Colors[i]);
        ImVec4 shown = isAuto ? (live ? ImPlot::GetAutoColor(i) : ImVec4(0, 0, 0, 1)) : plot.Colors[i];
        ImGui::PushID(i);
        // The Auto button is drawn at a quarter alpha while the colour is manual. The push and the
        // pop both test isAuto, which was read before the click, so they stay paired even when the
        // click toggles the colour.
        if (st.viewAutoOption) {
            if (!isAuto)
                ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.25f);
            if (ImGui::Button("Auto")) {
                // Toggling uses the shown colour: an automatic colour becomes the colour on screen
                // (the context's resolved colour when live), and a manual colour becomes
                // automatic. Busting the cache drops the context's item data, so items take their
                // colours from the style again.
                AppGuiPlotToggleAuto(&plot, i, shown);
                if (live)
                    ImPlot::BustItemCache();
            }
            if (!isAuto)
                ImGui::PopStyleVar();
            ImGui::SameLine();
        }
        // The whole shown colour is written back, so editing an automatic colour turns it manual,
        // starting from the resolved value.
        if (ImGui::ColorEdit4("##Color", &shown.x,
                              ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar |
                                  AppGuiColorPreviewFlags(st.preview))) {
            plot.Colors[i] = shown;
            if (live)
                ImPlot::BustItemCache();
        }
        // The reference here is the plot style copied when the editor opened. Reverting restores
        // that single colour, which can bring back the automatic marker.
        if (AppGuiPlotColorDiffers(st, plot, i)) {
            ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
            if (ImGui::Button("Revert")) {
                AppGuiPlotRevertColor(st, &plot, i);
                if (live)
                    ImPlot::BustItemCache();
            }
        }
        ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
        ImGui::TextUnformatted(ImPlot::GetStyleColorName(i));
        ImGui::PopID();
    }
}

// Circles of growing radius with the segment counts the current error gives.
void CirclePreview()
{
    // Placing the tooltip at the cursor keeps it next to the slider being dragged instead of at
    // the mouse.
    ImGui::SetNextWindowPos(ImGui::GetCursorScreenPos());
    ImGui::BeginTooltip();
    ImGui::TextUnformatted("(R = radius, N = number of segments)");
    ImGui::Spacing();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float minWidth = 50.0f;
    for (int n = 0; n < 8; ++n) {
        // Radii run 5, 10, up to 40, and each cell is at least 50 pixels wide. So R 5 gets a
        // 50-pixel cell and R 40 an 80-pixel cell, and the circle's centre sits at half the cell
        // width, floored.
        const float rad = 5.0f + 5.0f * n;
        const float width = ImMax(minWidth, rad * 2.0f);
        const float offset = ImFloor(width * 0.5f);
        ImGui::BeginGroup();
        // The segment count is the one the tooltip's own draw list would use for an automatic
        // circle of this radius.
        ImGui::Text("R: %.f\nN: %d", rad, draw->_CalcCircleAutoSegmentCount(rad));
        const ImVec2 p = ImGui::GetCursorScreenPos();
        draw->AddCircle(ImVec2(p.x + offset, p.y + rad), rad, ImGui::GetColorU32(ImGuiCol_Text));
        // The dummy reserves the circle's area, so the group and the following SameLine account
        // for the circle drawn by hand above.
        ImGui::Dummy(ImVec2(width, rad * 2.0f));
        ImGui::EndGroup();
        ImGui::SameLine();
    }
    // NewLine ends the row that the last SameLine left open.
    ImGui::NewLine();
    ImGui::EndTooltip();
}

void RenderingTab(ImGuiStyle& s)
{
    ImGui::Checkbox("Anti-aliased lines", &s.AntiAliasedLines);
    ImGui::SameLine();
    AppGuiHelpMarker("When disabling anti-aliasing lines, you'll probably want to disable borders in your style as well.");
    ImGui::Checkbox("Anti-aliased lines use texture", &s.AntiAliasedLinesUseTex);
    ImGui::SameLine();
    AppGuiHelpMarker("Faster lines using texture data. Require backend to render with bilinear filtering "
                     "(not point/nearest filtering).");
    ImGui::Checkbox("Anti-aliased fill", &s.AntiAliasedFill);
    ImGui::PushItemWidth(ImGui::GetFontSize() * 8.0f);
    // The drag's minimum holds only while dragging, and typed input can go below it. That is why
    // the value is clamped to 0.10 afterwards. The circle error below gets the same effect from
    // AlwaysClamp.
    ImGui::DragFloat("Curve Tessellation Tolerance", &s.CurveTessellationTol, 0.02f, 0.10f, 10.0f, "%.2f");
    if (s.CurveTessellationTol < 0.10f)
        s.CurveTessellationTol = 0.10f;
    ImGui::DragFloat("Circle Tessellation Max Error", &s.CircleTessellationMaxError, 0.005f, 0.10f, 5.0f, "%.2f",
                     ImGuiSliderFlags_AlwaysClamp);
    // The preview is shown only while the slider is held.
    if (ImGui::IsItemActive())
        CirclePreview();
    ImGui::SameLine();
    AppGuiHelpMarker("When drawing circle primitives with \"num_segments == 0\" tesselation will be calculated "
                     "automatically.");
    ImGui::DragFloat("Global Alpha", &s.Alpha, 0.005f, 0.20f, 1.0f, "%.2f");
    ImGui::DragFloat("Disabled Alpha", &s.DisabledAlpha, 0.005f, 0.0f, 1.0f, "%.2f");
    ImGui::SameLine();
    AppGuiHelpMarker("Additional alpha multiplier for disabled items (multiply over current value of Alpha).");
    ImGui::PopItemWidth();
}

void FontsTab()
{
    ImGui::TextUnformatted("This tab only allows you to view information about the fonts used.");
    // The tab reads the current context's font atlas and writes nothing.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImGui::Text("Atlas texture: %d x %d pixels", atlas->TexWidth, atlas->TexHeight);
    for (int i = 0; i < atlas->Fonts.Size; ++i) {
        const ImFont* font = atlas->Fonts[i];
        // A font without configuration data is listed with an empty name.
        const char* name = font->ConfigData != nullptr ? font->ConfigData[0].Name : "";
        // The font pointer serves as the tree node ID, so nodes stay distinct even when fonts
        // share a name.
        if (ImGui::TreeNode(font, "Font %d: \"%s\", %.2f px, %d glyphs", i, name, font->FontSize, font->Glyphs.Size)) {
            ImGui::Text("Ascent: %.2f, Descent: %.2f, Height: %.2f", font->Ascent, font->Descent,
                        font->Ascent - font->Descent);
            ImGui::Text("Fallback character: U+%04X", static_cast<unsigned>(font->FallbackChar));
            // Each configuration entry is one input of this font. Merged entries add glyphs to a
            // font defined by an earlier entry.
            for (int c = 0; c < font->ConfigDataCount; ++c) {
                const ImFontConfig& cfg = font->ConfigData[c];
                ImGui::BulletText("Input %d: \"%s\", oversampling %d x %d, %s", c, cfg.Name, cfg.OversampleH,
                                  cfg.OversampleV, cfg.MergeMode ? "merged" : "own font");
            }
            ImGui::TreePop();
        }
    }
}

}  // namespace

void AppGuiShowStyleEditor(ImGuiStyle* gui, AppGuiStyleExt* ext, ImPlotStyle* plot, bool* firstFrame, bool* changed)
{
    // All three records are required. If any is null, nothing is drawn and neither flag is
    // touched.
    if (gui == nullptr || ext == nullptr || plot == nullptr)
        return;
    AppGuiStyleEditorState& st = appGuiStyleEditor;
    const AppGuiStyleRefs live{gui, ext, plot};
    // References are taken before the change check, so on the first frame the live records equal
    // their copies and *changed comes out false.
    if (firstFrame != nullptr && *firstFrame) {
        AppGuiStyleEditorTakeReferences(&st, live);
        *firstFrame = false;
    }
    // The flag is computed before any widget runs, so an edit made in this frame only shows in the
    // next frame's value.
    if (changed != nullptr)
        *changed = AppGuiStyleEditorChanged(st, live);

    // Half the window width becomes the default item width for every tab. It is popped only after
    // the tab bar ends.
    ImGui::PushItemWidth(ImGui::GetWindowWidth() * 0.5f);
    // Copies all three references back, undoing every edit made since the references were taken.
    if (ImGui::Button("Revert Changes"))
        AppGuiStyleEditorRevertAll(st, live);
    ImGui::SameLine();
    AppGuiHelpMarker("Cancels changes made since opening the style editing window.");

    if (ImGui::BeginTabBar("##tabs")) {
        // Tabs named "Style Editor/tab/<name>" in the state dump.
        const auto tab = [](const char* name) {
            // Every tab is reported to the state dump each frame, whether it is selected or not.
            const bool open = ImGui::BeginTabItem(name);
            AppStateItem((std::string("Style Editor/tab/") + name).c_str());
            return open;
        };
        if (tab("Sizes")) {
            SizesTab(*gui, *ext, *plot);
            ImGui::EndTabItem();
        }
        if (tab("Colors")) {
            ColorsTab(st, live);
            ImGui::EndTabItem();
        }
        if (tab("Plots")) {
            PlotsTab(st, *plot);
            ImGui::EndTabItem();
        }
        if (tab("Rendering")) {
            RenderingTab(*gui);
            ImGui::EndTabItem();
        }
        if (tab("Fonts")) {
            FontsTab();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::PopItemWidth();
}
