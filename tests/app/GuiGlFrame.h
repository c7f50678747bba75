// The GUI library with its OpenGL back end drawing test frames into
// textures of their own, on Mesa's software renderer under a virtual X
// server of the test's own; and a frame of the kinds of shapes the program
// draws, which changes with its step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/GlTestContext.h"
#include "ui/plot/implot.h"

namespace gui_test {

inline constexpr int kFrameW = 640;
inline constexpr int kFrameH = 480;

// Opaque and translucent window backgrounds, frames, buttons, text,
// anti-aliased lines, a line plot and an image of a texture of its own.
// Step 0 is the reference frame; later steps change the text, the plot's
// data, and move the translucent window (it covers the other one partly).
inline void BuildFrame(ImTextureID image, int step = 0)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 400));
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Opaque");
    char text[64];
    std::snprintf(text, sizeof text, "Frequency %d,150.000 kHz", 14 + step / 2);
    ImGui::TextUnformatted(text);
    for (int i = 0; i < 4; ++i) {
        ImGui::Button(i % 2 ? "50kHz" : "M-List", ImVec2(120, 0));
        ImGui::SameLine();
        ImGui::Button("AM");
    }
    ImGui::BeginChild("child", ImVec2(0, 120), true);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(o, ImVec2(o.x + 200, o.y + 90), IM_COL32(30, 30, 200, 255));
    dl->AddRectFilled(ImVec2(o.x + 50, o.y + 10), ImVec2(o.x + 120, o.y + 60), IM_COL32(200, 200, 40, 90));
    dl->AddImage(image, ImVec2(o.x + 130, o.y + 5), ImVec2(o.x + 190, o.y + 85));
    std::vector<ImVec2> trace;
    for (int i = 0; i < 200; ++i)
        trace.emplace_back(o.x + i, o.y + 45 + 30 * ((i * 37 % 17) / 17.0f - 0.5f));
    dl->AddPolyline(trace.data(), static_cast<int>(trace.size()), IM_COL32(120, 170, 255, 255), 0, 1.0f);
    ImGui::EndChild();
    if (ImPlot::BeginPlot("plot", ImVec2(-1, 150))) {
        double x[64], y[64];
        for (int i = 0; i < 64; ++i) {
            x[i] = i;
            y[i] = ((i + (step >= 3 ? step : 0)) * 13 % 7) - 3.0;
        }
        ImPlot::PlotLine("line", x, y, 64);
        ImPlot::EndPlot();
    }
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(250.0f + (step >= 4 ? 7.5f * std::min(step, 5) : 0.0f), 150));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("Translucent over the first");
    ImGui::TextWrapped("A window of its own, blended over the one below it.");
    static float f = 0.3f;
    ImGui::SliderFloat("level", &f, 0.0f, 1.0f);
    ImGui::End();
    if (step >= 6) {
        // An opaque window with rounded corners over the plot and part of the
        // image, moved at step 8.
        ImGui::SetNextWindowPos(ImVec2(step >= 8 ? 45.0f : 4.0f, 215));
        ImGui::SetNextWindowSize(ImVec2(330, 215));
        ImGui::SetNextWindowBgAlpha(1.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 7.0f);  // an anti-aliased fill, not a rectangle
        ImGui::Begin("Opaque cover", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::PopStyleVar();
        ImGui::TextUnformatted("In front");
        ImGui::End();
    }
    ImGui::Render();
}

// One context for the whole test program, never torn down (the driver's
// allocations stay until exit), with `targets` textures of kFrameW x kFrameH
// to draw into and a 4 x 4 image texture.
class GuiGlFrame {
public:
    explicit GuiGlFrame(const char* title, int targets = 1) : context_(title)
    {
        if (!context_.Ok())
            return;
        ImGui::CreateContext();
        ImPlot::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kFrameW, kFrameH);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_Init("#version 130");
        ImGui_ImplOpenGL3_NewFrame();  // builds the font atlas texture
        glGenTextures(1, &image_);
        SetImage(0);
        ok_ = true;
        for (int t = 0; t < targets; ++t) {
            GLuint tex = 0, fbo = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameW, kFrameH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            ok_ = ok_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            fbos_.push_back(fbo);
        }
        // A few frames so that the windows have their final size.
        for (int i = 0; i < 3; ++i)
            BuildFrame(Image());
    }
    bool Ok() const { return ok_; }
    ImTextureID Image() const { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(image_)); }

    // The image's texels: a grey ramp, shifted by `shift`.
    void SetImage(int shift)
    {
        std::vector<uint32_t> px(16);
        for (int i = 0; i < 16; ++i)
            px[i] = 0xff000000u | (((i + shift) % 16) * 0x0f0f0fu);
        glBindTexture(GL_TEXTURE_2D, image_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }

    // Binds target `t` with its viewport.
    void Bind(int t)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[t]);
        glViewport(0, 0, kFrameW, kFrameH);
    }
    // Target `t`'s pixels, bottom row first.
    std::vector<uint8_t> Read(int t)
    {
        Bind(t);
        std::vector<uint8_t> out(static_cast<size_t>(kFrameW) * kFrameH * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kFrameW, kFrameH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

private:
    GlTestContext context_;
    GLuint image_ = 0;
    std::vector<GLuint> fbos_;
    bool ok_ = false;
};

}  // namespace gui_test
