// The OpenGL side of the opaque runs: the state the runs are drawn with.
#include "app/render/AppGuiOpaqueRuns.h"

#include <cstdint>

#include <GL/gl.h>

namespace {

void AtlasFilter(const ImDrawCmd* cmd, GLint filter)
{
    if (cmd->UserCallbackData == nullptr)
        return;  // a picture keeps its own filter
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd->UserCallbackData)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

}  // namespace

void AppGuiEnterOpaque(const ImDrawList*, const ImDrawCmd* cmd)
{
    glDisable(GL_BLEND);
    AtlasFilter(cmd, GL_NEAREST);
}

void AppGuiLeaveOpaque(const ImDrawList*, const ImDrawCmd* cmd)
{
    AtlasFilter(cmd, GL_LINEAR);
    glEnable(GL_BLEND);
}
