#include "app/render/AppGuiPartialPresent.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <GLFW/glfw3.h>
#include <GL/glx.h>
#include <GL/glxext.h>

namespace {

std::atomic<bool> gExposed{true};

void OnRefresh(GLFWwindow*) { gExposed = true; }

// ORVANE_REDRAW=full: every frame drawn whole.
bool RedrawWhole()
{
    const char* mode = std::getenv("ORVANE_REDRAW");
    return mode != nullptr && std::strcmp(mode, "full") == 0;
}

bool SoftwareRenderer()
{
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r != nullptr && (std::strstr(r, "llvmpipe") != nullptr || std::strstr(r, "softpipe") != nullptr);
}

bool HasGlxExtension(Display* dpy, const char* name)
{
    const char* all = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    if (all == nullptr)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(all, name); p != nullptr; p = std::strstr(p + n, name))
        if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

long long Area(const AppGuiDamageRect& r) { return (long long)(r.x1 - r.x0) * (r.y1 - r.y0); }

AppGuiDamageRect Bounds(const AppGuiDamageRect& a, const AppGuiDamageRect& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

std::vector<AppGuiDamageRect> AppGuiCopyBoxes(std::span<const AppGuiDamageRect> rects, long long maxAdded)
{
    std::vector<AppGuiDamageRect> boxes(rects.begin(), rects.end());
    constexpr std::size_t kMaxSearch = 64;  // beyond, one box: the round trips would cost more
    if (boxes.size() > kMaxSearch) {
        for (std::size_t i = 1; i < boxes.size(); ++i)
            boxes[0] = Bounds(boxes[0], boxes[i]);
        boxes.resize(1);
        return boxes;
    }
    while (boxes.size() > 1) {
        long long best = maxAdded + 1;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const long long added = Area(Bounds(boxes[i], boxes[j])) - Area(boxes[i]) - Area(boxes[j]);
                if (added < best) {
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        if (best > maxAdded)
            break;
        boxes[bi] = Bounds(boxes[bi], boxes[bj]);
        boxes.erase(boxes.begin() + std::ptrdiff_t(bj));
    }
    return boxes;
}

bool AppGuiPartialPresent::Init(GLFWwindow* window)
{
    _copySubBuffer = nullptr;
    if (RedrawWhole())
        return false;
    Display* dpy = glXGetCurrentDisplay();
    if (dpy == nullptr || glXGetCurrentDrawable() == 0 || !SoftwareRenderer() ||
        !HasGlxExtension(dpy, "GLX_MESA_copy_sub_buffer"))
        return false;
    auto fn = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (fn == nullptr)
        return false;
    _copySubBuffer = reinterpret_cast<CopySubBuffer>(fn);
    glfwSetWindowRefreshCallback(window, OnRefresh);
    _tracker.Invalidate();
    gExposed = true;
    return true;
}

bool AppGuiPartialPresent::Prepare(ImDrawData* data, ImTextureID atlas, ImVec2 whiteUv, const ImVec4& clearColor,
                                   int fbWidth, int fbHeight, std::span<const ImTextureID> opaqueTextures)
{
    // The last frame is copied to the window as late as possible (Clear):
    // the renderer may still be drawing it, and the copy waits until it is
    // done. What comes before only reads the frame's draw data.
    _copyPending = false;
    if (fbWidth != _bufferWidth || fbHeight != _bufferHeight)
        NewSize(fbWidth, fbHeight);
    else
        _copyPending = true;
    // A frame laid out for another size (the window changed size while it
    // was built) would be drawn misplaced: the next one is laid out anew.
    const int laidOutWidth = int(data->DisplaySize.x * data->FramebufferScale.x);
    const int laidOutHeight = int(data->DisplaySize.y * data->FramebufferScale.y);
    if (laidOutWidth != fbWidth || laidOutHeight != fbHeight) {
        ShowPresented(fbWidth, fbHeight);
        return false;
    }
    if (clearColor.x != _clear.x || clearColor.y != _clear.y || clearColor.z != _clear.z ||
        clearColor.w != _clear.w) {
        _clear = clearColor;
        _tracker.Invalidate();
    }
    _drawn = _tracker.Update(data, atlas, whiteUv, opaqueTextures);
    if (_drawn.empty()) {
        ShowPresented(fbWidth, fbHeight);
        return false;
    }
    if (!(_drawn.size() == 1 && _drawn[0] == AppGuiDamageRect{0, 0, fbWidth, fbHeight}))
        _tracker.Clip(data);
    return true;
}

void AppGuiPartialPresent::Clear(int fbWidth, int fbHeight)
{
    ShowPresented(fbWidth, fbHeight);  // before this frame draws over it
    glEnable(GL_SCISSOR_TEST);
    for (const AppGuiDamageRect& r : _drawn) {
        if (_tracker.Covered(r))
            continue;  // opaque shapes paint all of it
        glScissor(r.x0, fbHeight - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    _swappedUndrawn = false;  // this drawing has the renderer take the window's size
}

void AppGuiPartialPresent::ShowPresented(int fbWidth, int fbHeight)
{
    if (_copyPending)
        CopyPresented(fbWidth, fbHeight);
    _copyPending = false;
}

void AppGuiPartialPresent::NewSize(int fbWidth, int fbHeight)
{
    // The software renderer reads the window's size only when buffers are
    // swapped: without a swap its back buffer keeps the size it had, so a
    // smaller window would show the frame shifted down and a larger one would
    // ask the X server to copy from outside the buffer (an X error that ends
    // the program). The swap shows the last frame whole once more, and the
    // next drawing finds a back buffer of the window's size, whose contents
    // are undefined: this frame is drawn whole. Until a frame is drawn,
    // nothing is copied (the renderer would copy from the buffer of the old
    // size, whatever the window asks for).
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (dpy != nullptr && drawable != 0)
        glXSwapBuffers(dpy, drawable);
    _presented.clear();
    _tracker.Invalidate();
    _swappedUndrawn = true;
    _bufferWidth = fbWidth;
    _bufferHeight = fbHeight;
}

void AppGuiPartialPresent::Present(int fbWidth, int fbHeight)
{
    glFlush();
    _presented.insert(_presented.end(), _drawn.begin(), _drawn.end());
    _presentedWidth = fbWidth;
    _presentedHeight = fbHeight;
    _drawn.clear();
}

void AppGuiPartialPresent::CopyPresented(int fbWidth, int fbHeight)
{
    if (_swappedUndrawn || fbWidth != _presentedWidth || fbHeight != _presentedHeight) {
        _presented.clear();
        return;
    }
    const bool whole = gExposed.exchange(false);
    if (!whole && _presented.empty())
        return;
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    auto copy = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(_copySubBuffer);
    if (whole) {
        copy(dpy, drawable, 0, 0, fbWidth, fbHeight);
    } else {
        for (const AppGuiDamageRect& r : AppGuiCopyBoxes(_presented, kAppGuiCopyJoinPixels))
            copy(dpy, drawable, r.x0, fbHeight - r.y1, r.x1 - r.x0, r.y1 - r.y0);
    }
    _presented.clear();
    XFlush(dpy);
}
