#include "app/render/AppGuiPlotPictures.h"

#include <cstdint>
#include <vector>

#include <GL/gl.h>

#include "ui/plot/PlotPicture.h"

namespace {

struct Texture {
    GLuint name = 0;
    int width = 0;  // allocated size
    int height = 0;
};

// Two pools, used in turn frame by frame. A renderer may draw a frame while
// the program builds the next (a graphics card's driver, or the software
// rasteriser when the user gives it threads of its own through
// LP_NUM_THREADS): writing a texture that frame still reads would then wait
// until it is drawn. The pool of the frame before last is free (its frame
// has been shown since).
std::vector<Texture> g_pools[2];
int g_frame = 0;          // pool of this frame
std::size_t g_used = 0;   // textures of it handed out this frame

// Sizes grow in steps, so that a band that changes height every frame does
// not reallocate every frame.
int Grown(int need, int have)
{
    if (need <= have)
        return have;
    return (need + 63) / 64 * 64;
}

PlotPicture Upload(int w, int h, const uint32_t* rgba)
{
    if (w <= 0 || h <= 0)
        return {};
    std::vector<Texture>& pool = g_pools[g_frame];
    if (g_used == pool.size()) {
        Texture t;
        glGenTextures(1, &t.name);
        if (t.name == 0)
            return {};
        glBindTexture(GL_TEXTURE_2D, t.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pool.push_back(t);
    }
    Texture& t = pool[g_used];
    static const GLint maxSize = [] {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        return size;
    }();
    const int width = Grown(w, t.width), height = Grown(h, t.height);
    if (width > maxSize || height > maxSize)
        return {};
    ++g_used;
    glBindTexture(GL_TEXTURE_2D, t.name);
    if (width != t.width || height != t.height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        t.width = width;
        t.height = height;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    PlotPicture p;
    p.texture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.name));
    p.uvMax = ImVec2(float(w) / float(width), float(h) / float(height));
    return p;
}

}  // namespace

void AppGuiPlotPicturesInstall()
{
    PlotSetPictureUpload(Upload);
}

void AppGuiPlotPicturesNewFrame()
{
    g_frame ^= 1;
    g_used = 0;
}

void AppGuiPlotPicturesRelease()
{
    PlotSetPictureUpload(nullptr);
    for (std::vector<Texture>& pool : g_pools) {
        for (Texture& t : pool)
            glDeleteTextures(1, &t.name);
        pool.clear();
    }
    g_used = 0;
}
