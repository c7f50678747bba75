// Frames drawn in part, only where they changed, into a buffer that keeps
// the last frame, give the same pixels as the same frames drawn whole. The
// pictures are drawn by the GUI library's OpenGL back end on Mesa's
// software renderer under a virtual X server of the test's own, as the
// program draws them (opaque runs included).
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "app/render/AppGuiJoinLists.h"
#include "app/render/AppGuiOpaqueRuns.h"
#include "app/render/AppGuiPartialPresent.h"
#include "app/GuiGlFrame.h"

namespace {

using gui_test::kFrameH;
using gui_test::kFrameW;

gui_test::GuiGlFrame& Context()
{
    static auto* gl = new gui_test::GuiGlFrame("partial frames", 2);
    return *gl;
}

void Render(ImDrawData* data, std::span<const ImTextureID> opaque)
{
    const ImGuiIO& io = ImGui::GetIO();
    AppGuiSplitOpaqueRuns(data, io.Fonts->TexID, io.Fonts->TexUvWhitePixel, kAppGuiOpaqueRunMinArea,
                          AppGuiEnterOpaque, AppGuiLeaveOpaque, opaque);
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

TEST(GuiPartialFrames, EveryFrameEqualsTheFrameDrawnWhole)
{
    gui_test::GuiGlFrame& gl = Context();
    if (!gl.Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    struct Step {
        const char* what;
        int frame;        // BuildFrame's step
        int image;        // the image's texel shift
        float clear;      // grey of the clear colour
        bool unchanged;   // only the image is drawn again
        bool hidden = false;  // what changed lies behind an opaque window
        bool appears = false;  // a window appears: its first frame (brought to the front) is not drawn
    };
    const Step steps[] = {
        {"first frame", 0, 0, 0.15f, false},
        {"the same frame", 0, 0, 0.15f, true},
        {"new text", 2, 0, 0.15f, false},
        {"new plot data", 3, 0, 0.15f, false},
        {"translucent window moved", 4, 0, 0.15f, false},
        {"moved again", 5, 0, 0.15f, false},
        {"image texels only", 5, 3, 0.15f, false},
        {"new clear colour", 5, 3, 0.3f, false},
        {"steady", 5, 3, 0.3f, false},
        {"an opaque window in front", 6, 3, 0.3f, false, false, true},
        {"new plot data behind it", 7, 3, 0.3f, false, true},
        {"the window moved, uncovering", 8, 3, 0.3f, false},
        {"image texels only, partly covered", 8, 6, 0.3f, false},
    };
    // The image's texels are all opaque: once more with it declared so, its
    // picture then hiding what lies under it.
    for (bool opaqueImage : {false, true}) {
    SCOPED_TRACE(opaqueImage ? "image declared opaque" : "image as any picture");
    const ImTextureID image = gl.Image();
    const std::span<const ImTextureID> opaque =
        opaqueImage ? std::span<const ImTextureID>(&image, 1) : std::span<const ImTextureID>();
    AppGuiPartialPresent partial;
    AppGuiJoinedLists joined;
    for (int i = 0; i < 2; ++i)
        gui_test::BuildFrame(gl.Image(), 0);  // the windows settle after the last round
    for (const Step& s : steps) {
        gl.SetImage(s.image);
        if (s.appears)
            gui_test::BuildFrame(gl.Image(), s.frame);
        gui_test::BuildFrame(gl.Image(), s.frame);
        // Whole: cleared and drawn.
        gl.Bind(0);
        glClearColor(s.clear, s.clear, s.clear, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Render(ImGui::GetDrawData(), opaque);
        const std::vector<uint8_t> whole = gl.Read(0);
        // In part, over the last frame: the same frame built again (drawing
        // changed the draw data).
        gui_test::BuildFrame(gl.Image(), s.frame);
        gl.Bind(1);
        glClearColor(s.clear, s.clear, s.clear, 1.0f);
        const bool drawn =
            partial.Prepare(ImGui::GetDrawData(), ImGui::GetIO().Fonts->TexID, ImGui::GetIO().Fonts->TexUvWhitePixel,
                            ImVec4(s.clear, s.clear, s.clear, 1.0f), kFrameW, kFrameH, opaque);
        if (drawn) {
            // As the program draws: the lists joined, the commands by rectangle.
            joined.Join(ImGui::GetDrawData(), true);
            partial.Group(ImGui::GetDrawData());
            partial.Clear(kFrameW, kFrameH);
            Render(ImGui::GetDrawData(), opaque);
        }
        EXPECT_TRUE(drawn) << s.what << ": the image is drawn on every frame";
        if (s.unchanged || s.hidden) {
            EXPECT_LT(partial.ChangedShare(), 0.05) << s.what;
        }
        if (s.frame > 0 && s.clear < 0.2f) {
            EXPECT_LT(partial.ChangedShare(), 0.5) << s.what << ": drawn in part";
        }
        EXPECT_EQ(Differing(whole, gl.Read(1)), 0u) << s.what;
    }
    }
}

}  // namespace
