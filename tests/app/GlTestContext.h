// An OpenGL context for tests that draw: a hidden GLFW window on a virtual
// X server of the test's own (Mesa's software renderer), made current.
#pragma once

#include <memory>

#include <GLFW/glfw3.h>

#include "app/GuiTestUtil.h"

namespace gui_test {

class GlTestContext {
public:
    explicit GlTestContext(const char* title)
    {
        if (!XvfbServer::Available())
            return;
        server_ = std::make_unique<XvfbServer>();
        if (!server_->Running() || !glfwInit())
            return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(64, 64, title, nullptr, nullptr);
        if (window_ != nullptr)
            glfwMakeContextCurrent(window_);
    }
    bool Ok() const { return window_ != nullptr; }

private:
    std::unique_ptr<XvfbServer> server_;
    GLFWwindow* window_ = nullptr;
};

}  // namespace gui_test
