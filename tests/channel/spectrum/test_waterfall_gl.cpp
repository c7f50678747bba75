// The waterfall texture kept as a ring (only new rows uploaded, v shifted)
// shows the same picture as the whole window uploaded every frame. Both are
// drawn into an offscreen framebuffer on Mesa's software OpenGL under a
// virtual X server of the test's own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include "app/render/AppGuiOpaqueTextures.h"
#include "app/GlTestContext.h"
#include "channel/spectrum/WaterfallImage.h"

namespace {

// One context for the whole program, never torn down: the driver then stays
// loaded until exit, so the leak check can tell its allocations (suppressed)
// from ours, and the X server ends with the program.
gui_test::GlTestContext& Gl()
{
    static gui_test::GlTestContext* gl = new gui_test::GlTestContext("waterfall");
    return *gl;
}

// An offscreen RGBA8 target of a given size.
class Target {
public:
    Target(int w, int h) : w_(w), h_(h)
    {
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~Target()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &tex_);
    }
    bool Complete() const { return complete_; }

    // Draws the image over the whole target, the newest row at the top or at
    // the bottom, and reads the pixels back.
    std::vector<uint8_t> Draw(WaterfallImage& img, bool newestAtTop)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, w_, h_);
        glDisable(GL_BLEND);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        img.Upload();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        const float vOld = img.TexV(0.0f);
        const float vNew = img.TexV(1.0f);
        const float vBottom = newestAtTop ? vOld : vNew;
        const float vTop = newestAtTop ? vNew : vOld;
        glBegin(GL_QUADS);
        glTexCoord2f(0, vBottom);
        glVertex2f(-1, -1);
        glTexCoord2f(1, vBottom);
        glVertex2f(1, -1);
        glTexCoord2f(1, vTop);
        glVertex2f(1, 1);
        glTexCoord2f(0, vTop);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        std::vector<uint8_t> px(static_cast<std::size_t>(w_) * h_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

private:
    int w_, h_;
    GLuint tex_ = 0, fbo_ = 0;
    bool complete_ = false;
};

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

struct Case {
    int width;
    bool newestAtTop;
};

class WaterfallGl : public ::testing::TestWithParam<Case> {};

TEST_P(WaterfallGl, RingUploadShowsTheWholeUploadsPicture)
{
    if (!Gl().Ok())
        GTEST_SKIP() << "no virtual X server with OpenGL";
    const Case c = GetParam();
    WaterfallImage ring, whole;
    ring.Create(c.width);
    whole.Create(c.width);
    whole.SetWholeUpload(true);
    Target exact(c.width, RollingBitmapRGBA::kHeight);
    Target scaled(c.width * 2 / 3, 397);
    ASSERT_TRUE(exact.Complete());
    ASSERT_TRUE(scaled.Complete());

    std::mt19937 rng(static_cast<unsigned>(c.width));
    std::uniform_real_distribution<float> level(-175.0f, 30.0f);
    std::vector<float> line(static_cast<std::size_t>(c.width));
    uint64_t lines = 0;
    for (int gap : {0, 1, 2, 259, 260, 261, 600, 1, 0, 37, 130, 129, 5, 258, 2, 0, 3}) {
        for (int n = 0; n < gap; ++n, ++lines) {
            for (float& v : line)
                v = level(rng);
            line[lines % line.size()] = std::numeric_limits<float>::quiet_NaN();
            // Now and then a short line: the columns after it keep the older colours.
            const int count = (lines % 7 == 3) ? c.width / 2 : c.width;
            ring.PushLine(line.data(), count);
            whole.PushLine(line.data(), count);
        }
        EXPECT_EQ(MaxDifference(exact.Draw(ring, c.newestAtTop), exact.Draw(whole, c.newestAtTop)), 0)
            << "1:1 after a gap of " << gap << " lines";
        EXPECT_LE(MaxDifference(scaled.Draw(ring, c.newestAtTop), scaled.Draw(whole, c.newestAtTop)), 1)
            << "scaled after a gap of " << gap << " lines";
    }
    // Each ring upload carried only the rows pushed since the one before
    // (or the whole window when a gap reached 260 rows); the reference sends
    // the whole window every time.
    EXPECT_LT(ring.BytesUploaded(), whole.BytesUploaded());

    // A reset empties the picture; both paths agree again.
    ring.Reset();
    whole.Reset();
    EXPECT_EQ(MaxDifference(exact.Draw(ring, c.newestAtTop), exact.Draw(whole, c.newestAtTop)), 0);
    for (int n = 0; n < 3; ++n) {
        ring.PushLine(line.data(), c.width);
        whole.PushLine(line.data(), c.width);
    }
    EXPECT_EQ(MaxDifference(exact.Draw(ring, c.newestAtTop), exact.Draw(whole, c.newestAtTop)), 0);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndDirections, WaterfallGl,
                         ::testing::Values(Case{2048, true}, Case{2048, false}, Case{1502, true},
                                           Case{1502, false}));

TEST(WaterfallImage, EachUploadWritesTheTextureTheFrameBeforeDidNotDraw)
{
    // The software rasteriser draws a frame while the next is built: the
    // texture that frame reads is left alone, the other one takes the rows.
    if (!Gl().Ok())
        GTEST_SKIP() << "no virtual X server with OpenGL";
    WaterfallImage img;
    img.Create(16);
    const std::vector<float> line(16, -60.0f);
    img.PushLine(line.data(), 16);
    img.Upload();
    const uint32_t first = img.Texture();
    ASSERT_NE(first, 0u);
    struct Step {
        int lines;      // pushed before the upload
        bool switches;  // the texture drawn changes
    };
    for (const Step& s : {Step{1, true}, Step{0, false}, Step{3, true}, Step{300, true}, Step{0, false}, Step{2, true}}) {
        const uint32_t before = img.Texture();
        for (int i = 0; i < s.lines; ++i)
            img.PushLine(line.data(), 16);
        img.Upload();
        EXPECT_EQ(img.Texture() != before, s.switches) << s.lines << " lines";
        EXPECT_NE(img.Texture(), 0u);
    }
    img.Reset();
    const uint32_t before = img.Texture();
    img.Upload();
    EXPECT_NE(img.Texture(), before) << "the emptied picture goes to the other texture";
}

TEST(WaterfallImage, RecreateStartsEmptyKeepsRangeAndChosenKeys)
{
    if (!Gl().Ok())
        GTEST_SKIP() << "no virtual X server with OpenGL";
    WaterfallImage img;
    img.Create(16);
    EXPECT_EQ(img.Scale().keyCount, 6);  // "Blue to Red" at the first Create
    img.Scale().maximum = -20.0f;
    img.Scale().minimum = -140.0f;
    img.Scale().keyCount = WaterfallPalette(2).keyCount;
    img.Scale().keys = WaterfallPalette(2).keys;
    img.Scale().Build();
    const std::vector<float> loud(16, 0.0f);
    img.PushLine(loud.data(), 16);
    img.Create(32);
    EXPECT_EQ(img.Width(), 32);
    EXPECT_EQ(img.Scale().maximum, -20.0f);
    EXPECT_EQ(img.Scale().minimum, -140.0f);
    EXPECT_EQ(img.Scale().keys, WaterfallPalette(2).keys);
    const RollingBitmapRGBA* r = img.Ring();
    ASSERT_NE(r, nullptr);
    for (uint32_t i = 0; i < r->WindowBytes(); ++i)
        ASSERT_EQ(r->WindowStart()[i], 0) << "byte " << i;
}

}  // namespace

namespace {

bool Listed(const WaterfallImage& img)
{
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(img.Texture()));
    const std::span<const ImTextureID> opaque = AppGuiOpaqueTextures();
    return std::find(opaque.begin(), opaque.end(), id) != opaque.end();
}

TEST(WaterfallImage, OpaqueOnceEveryRowOfTheTextureHoldsALine)
{
    // Emptied rows are transparent: the picture hides what lies under it
    // only when all 260 rows the texture holds came from lines, and only
    // from the Upload that put them there.
    if (!Gl().Ok())
        GTEST_SKIP() << "no virtual X server with OpenGL";
    const int h = RollingBitmapRGBA::kHeight;
    WaterfallImage img;
    img.Create(24);
    const std::vector<float> line(24, -80.0f);
    auto push = [&](int n, int count = 24) {
        for (int i = 0; i < n; ++i)
            img.PushLine(line.data(), count);
    };
    // The first lines are shorter than the image: the columns beyond keep
    // the transparent start.
    push(h, 20);
    img.Upload();
    EXPECT_FALSE(img.Opaque()) << "four columns never painted";
    push(h - 1);
    img.Upload();
    EXPECT_FALSE(img.Opaque()) << "one row is still the short line's";
    push(1);
    EXPECT_FALSE(img.Opaque()) << "not before the upload";
    img.Upload();
    EXPECT_TRUE(img.Opaque());
    EXPECT_TRUE(Listed(img));
    push(5);  // the ring path, rows after rows
    img.Upload();
    EXPECT_TRUE(img.Opaque());
    img.Reset();
    EXPECT_TRUE(img.Opaque()) << "the texture holds the old lines until the next upload";
    img.Upload();
    EXPECT_FALSE(img.Opaque());
    EXPECT_FALSE(Listed(img));
    push(h);
    img.Upload();
    ASSERT_TRUE(Listed(img));
    const uint32_t texture = img.Texture();
    img.Create(24);
    EXPECT_FALSE(img.Opaque());
    EXPECT_EQ(std::count(AppGuiOpaqueTextures().begin(), AppGuiOpaqueTextures().end(),
                         reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture))),
              0)
        << "a deleted texture is no longer listed";
}

}  // namespace
