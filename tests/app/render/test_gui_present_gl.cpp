// Frames shown in part: what the window shows after each frame, read back
// from the X server, against what was drawn into the back buffer. Drawn on
// Mesa's software renderer in a window on a virtual X server of the test's
// own.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

// Our headers before X11's, whose macros (Bool, None, Status) would rewrite
// their names.
#include "app/render/AppGuiPartialPresent.h"
#include "app/GuiTestUtil.h"

#include <GLFW/glfw3.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

// GLFW's native access (its header would want the X extension headers).
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace {

constexpr int kW = 160;
constexpr int kH = 96;
constexpr int kTile = AppGuiDamageTracker::kTile;
const ImTextureID kAtlas = reinterpret_cast<ImTextureID>(intptr_t{1});
const ImVec2 kWhite(0.5f, 0.5f);

// A shown window with its context, on a server of its own.
class Window {
public:
    Window()
    {
        if (!gui_test::XvfbServer::Available())
            return;
        server_ = std::make_unique<gui_test::XvfbServer>();
        if (!server_->Running() || !glfwInit())
            return;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        window_ = glfwCreateWindow(kW, kH, "present", nullptr, nullptr);
        if (window_ == nullptr)
            return;
        glfwMakeContextCurrent(window_);
        for (int i = 0; i < 20; ++i)
            glfwPollEvents();  // mapped
    }
    bool Ok() const { return window_ != nullptr; }
    GLFWwindow* Handle() const { return window_; }

    // The window's pixels as 0xRRGGBB, rows from the top.
    std::vector<uint32_t> Shown() const
    {
        Display* dpy = glfwGetX11Display();
        XSync(dpy, False);
        std::vector<uint32_t> out;
        XImage* image = XGetImage(dpy, glfwGetX11Window(window_), 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (image == nullptr)
            return out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffffu);
        XDestroyImage(image);
        return out;
    }

private:
    std::unique_ptr<gui_test::XvfbServer> server_;
    GLFWwindow* window_ = nullptr;
};

Window& TheWindow()
{
    static auto* w = new Window;  // the driver keeps its allocations until exit
    return *w;
}

// A frame of one translucent label (it hides nothing) in the tile at (tx, ty).
struct Frame {
    ImDrawList list{nullptr};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;
    Frame(int tx, int ty, ImU32 col)
    {
        data.Valid = true;
        data.DisplaySize = ImVec2(kW, kH);
        data.FramebufferScale = ImVec2(1, 1);
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        ImDrawCmd cmd;
        cmd.ClipRect = ImVec4(0, 0, kW, kH);
        cmd.TextureId = kAtlas;
        cmd.ElemCount = 6;
        const float x = float(tx * kTile + 4), y = float(ty * kTile + 4);
        for (ImVec2 p : {ImVec2(x, y), ImVec2(x + 8, y), ImVec2(x + 8, y + 8), ImVec2(x, y + 8)})
            list.VtxBuffer.push_back(ImDrawVert{p, kWhite, col});
        for (ImDrawIdx i : {0, 1, 2, 0, 2, 3})
            list.IdxBuffer.push_back(i);
        list.CmdBuffer.push_back(cmd);
    }
};

// Paints what a frame draws: each changed rectangle filled with `rgb`
// (0xRRGGBB) over the clearing.
void Paint(const std::vector<AppGuiDamageRect>& rects, uint32_t rgb)
{
    glEnable(GL_SCISSOR_TEST);
    glClearColor(float(rgb >> 16 & 255) / 255.0f, float(rgb >> 8 & 255) / 255.0f, float(rgb & 255) / 255.0f, 1.0f);
    for (const AppGuiDamageRect& r : rects) {
        glScissor(r.x0, kH - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

uint32_t At(const std::vector<uint32_t>& shown, int x, int y) { return shown[std::size_t(y) * kW + x]; }

TEST(GuiPresent, EachFrameIsShownWhenTheNextBegins)
{
    Window& w = TheWindow();
    if (!w.Ok())
        GTEST_SKIP() << "no OpenGL window under Xvfb";
    AppGuiPartialPresent partial;
    ASSERT_TRUE(partial.Init(w.Handle())) << "llvmpipe with GLX_MESA_copy_sub_buffer";
    const ImVec4 clear(0.0f, 0.0f, 0.0f, 1.0f);
    glClearColor(0, 0, 0, 1);
    // Frame 1 is drawn whole (black; the label's tile painted grey); frame 2
    // moves the label: its old and new tiles are drawn again (painted red);
    // frame 3 changes nothing.
    using Rects = std::vector<AppGuiDamageRect>;
    const AppGuiDamageRect before{2 * kTile, kTile, 3 * kTile, 2 * kTile}, after{6 * kTile, 3 * kTile, 7 * kTile, 4 * kTile};
    struct Step {
        int tx, ty;
        Rects painted;  // the tiles that changed, painted in `paint`
        uint32_t paint;
    };
    const Step steps[] = {{2, 1, {before}, 0x808080}, {6, 3, {before, after}, 0xff0000}, {6, 3, {}, 0}};
    for (std::size_t k = 0; k < 3; ++k) {
        Frame f(steps[k].tx, steps[k].ty, k == 0 ? 0x80ffffffu : 0x8000ff00u);
        glClearColor(0, 0, 0, 1);
        const bool changed = partial.Prepare(&f.data, kAtlas, kWhite, clear, kW, kH);
        if (changed)
            partial.Clear(kW, kH);
        // What the window shows now: the frame before, complete.
        const std::vector<uint32_t> shown = w.Shown();
        ASSERT_EQ(shown.size(), std::size_t(kW) * kH);
        if (k == 1) {
            EXPECT_EQ(At(shown, 2 * kTile + 8, kTile + 8), 0x808080u) << "frame 1's label";
            EXPECT_EQ(At(shown, 100, 80), 0u) << "frame 1's background";
        }
        if (k == 2) {
            EXPECT_EQ(At(shown, 2 * kTile + 8, kTile + 8), 0xff0000u) << "where the label was";
            EXPECT_EQ(At(shown, 6 * kTile + 8, 3 * kTile + 8), 0xff0000u) << "where it is";
            EXPECT_EQ(At(shown, 100, 80), 0u) << "untouched";
        }
        EXPECT_EQ(changed, !steps[k].painted.empty());
        Paint(steps[k].painted, steps[k].paint);
        partial.Present(kW, kH);
    }
}

}  // namespace
