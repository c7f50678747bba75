// The frame's command lists joined into one for drawing.
//
// The OpenGL back end uploads the vertices and indices of every list apart:
// two buffer updates per list, each validated and copied by the driver, and
// a frame of the channel windows has some fifty lists. Joined, a frame is
// one upload of each; the commands keep their order and their callbacks,
// their offsets moved to where their list's data lies in the joined buffers.
// This needs a renderer that takes a vertex offset per command (the GUI
// library's ImGuiBackendFlags_RendererHasVtxOffset): the 16-bit indices stay
// relative to their command's first vertex.
#pragma once

#include <imgui.h>

class AppGuiJoinedLists {
public:
    AppGuiJoinedLists() = default;
    AppGuiJoinedLists(const AppGuiJoinedLists&) = delete;
    AppGuiJoinedLists& operator=(const AppGuiJoinedLists&) = delete;

    // Points `data` at one list holding all of its lists in order, valid
    // until the next Join or the object's end. Data of fewer than two
    // lists, or for a renderer without vertex offsets, is left as it is.
    void Join(ImDrawData* data, bool rendererHasVtxOffset);

private:
    ImDrawList _list{nullptr};
    ImDrawList* _lists[1] = {nullptr};
};
