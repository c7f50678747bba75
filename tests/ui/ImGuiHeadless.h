// Dear ImGui without a window or renderer, for GUI tests: a context with its
// font atlas built in memory, a fixed display size and frame time, and mouse
// input injected through ImGuiIO. Each frame runs NewFrame ... Render; the
// draw data is produced but not drawn.
//
//   ImGuiHeadless gui;                    // 800 x 600
//   gui.MoveMouse(ImVec2(100, 100));
//   gui.Frame([&] { ... widgets ... });   // inside a full-display window
//   gui.PressMouse(ImGuiMouseButton_Left);
//   gui.Frame([&] { ... });
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>

class ImGuiHeadless {
public:
    explicit ImGuiHeadless(ImVec2 display_size = ImVec2(800, 600), float delta_time = 1.0f / 60.0f)
        : delta_time_(delta_time) {
        previous_ = ImGui::GetCurrentContext();
        ctx_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no imgui.ini in the working directory
        io.LogFilename = nullptr;
        io.DisplaySize = display_size;
        io.DeltaTime = delta_time;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the atlas
        io.Fonts->SetTexID((ImTextureID)(intptr_t)1);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    ~ImGuiHeadless() {
        if (in_frame_) EndFrame();
        ImGui::DestroyContext(ctx_);
        ImGui::SetCurrentContext(previous_ == ctx_ ? nullptr : previous_);
    }

    ImGuiHeadless(const ImGuiHeadless&) = delete;
    ImGuiHeadless& operator=(const ImGuiHeadless&) = delete;

    ImGuiContext* Context() const { return ctx_; }
    ImGuiIO& IO() const { return ctx_->IO; }

    // Mouse input, taken by the next NewFrame.
    void MoveMouse(ImVec2 pos) { IO().MousePos = pos; }
    void PressMouse(ImGuiMouseButton button) { IO().MouseDown[button] = true; }
    void ReleaseMouse(ImGuiMouseButton button) { IO().MouseDown[button] = false; }
    void Wheel(float notches) { wheel_ = notches; }
    void SetKeyShift(bool down) { IO().KeyShift = down; }

    void BeginFrame() {
        ImGui::SetCurrentContext(ctx_);
        ImGuiIO& io = IO();
        io.DeltaTime = delta_time_;
        io.MouseWheel = wheel_;
        wheel_ = 0;
        ImGui::NewFrame();
        in_frame_ = true;
    }

    void EndFrame() {
        ImGui::Render();
        in_frame_ = false;
    }

    // One frame with `body` drawn inside a borderless window that fills the
    // display (no padding, so content starts at the display origin).
    void Frame(const std::function<void()>& body) {
        BeginFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(IO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("##headless", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar(2);
        body();
        ImGui::End();
        EndFrame();
    }

    // Several frames with the same body (lets hover and focus settle).
    void Frames(int n, const std::function<void()>& body) {
        for (int i = 0; i < n; ++i) Frame(body);
    }

private:
    ImGuiContext* ctx_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    float delta_time_;
    float wheel_ = 0;
    bool in_frame_ = false;
};
