#include "app/render/AppGuiWindowPixels.h"

#include <GLFW/glfw3.h>
#include <X11/Xutil.h>

// GLFW's native access (its header would want the X extension headers).
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace {

// A colour of a pixel, its bits scaled to 8 by the visual's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

bool AppGuiReadWindowPixels(GLFWwindow* window, std::vector<uint8_t>* rgba, int* width, int* height)
{
    Display* dpy = glfwGetX11Display();
    const Window win = glfwGetX11Window(window);
    if (dpy == nullptr || win == 0)
        return false;
    XSync(dpy, False);
    // The X server answers with an error, which ends the program, for a
    // window that is not viewable or not wholly on the screen.
    XWindowAttributes attr;
    XWindowAttributes rootAttr;
    if (XGetWindowAttributes(dpy, win, &attr) == 0 || XGetWindowAttributes(dpy, attr.root, &rootAttr) == 0 ||
        attr.map_state != IsViewable)
        return false;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, win, attr.root, 0, 0, &x, &y, &child);
    if (x < 0 || y < 0 || x + attr.width > rootAttr.width || y + attr.height > rootAttr.height)
        return false;
    XImage* image = XGetImage(dpy, win, 0, 0, static_cast<unsigned>(attr.width), static_cast<unsigned>(attr.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    rgba->resize(std::size_t(attr.width) * attr.height * 4);
    uint8_t* out = rgba->data();
    for (int py = 0; py < attr.height; ++py)
        for (int px = 0; px < attr.width; ++px) {
            const unsigned long p = XGetPixel(image, px, py);
            *out++ = Channel(p, image->red_mask);
            *out++ = Channel(p, image->green_mask);
            *out++ = Channel(p, image->blue_mask);
            *out++ = 255;
        }
    XDestroyImage(image);
    *width = attr.width;
    *height = attr.height;
    return true;
}
