// Writes the six built-in style files ("KX4Style_Army.gui" ..
// "KX4Style_Light.gui") into <folder>. The user styles are never written.
//
// Usage: make_style_files <folder>
#include <cstdio>

#include "app/style/AppGuiBuiltinStyles.h"
#include "app/style/AppGuiStyleFiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_style_files <folder>\n");
        return 2;
    }
    // The libraries' contexts give the records their own defaults.
    ImGui::CreateContext();
    ImPlot::CreateContext();
    int failures = 0;
    for (int i = 0; i < kAppBuiltinStyleCount; ++i) {
        ImGuiStyle gui;
        AppGuiStyleExt ext{};
        ImPlotStyle plot;
        const AppGuiStyleRefs refs{&gui, &ext, &plot};
        if (!AppGuiBuiltinStyle(i, refs) || !AppGuiSaveStyle(i, argv[1], refs)) {
            std::fprintf(stderr, "make_style_files: %s not written\n", AppGuiStyleFileName(i).c_str());
            ++failures;
        }
    }
    ImPlot::DestroyContext();
    ImGui::DestroyContext();
    return failures == 0 ? 0 : 1;
}
