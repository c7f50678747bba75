/*
 * Joins a frame's command lists into one owned list: the totals size the buffers, then each list's
 * vertices and indices are copied after those of the lists before it, and its commands are shifted
 * by the same counts.
 */
#include "app/render/AppGuiJoinLists.h"

#include <cstring>

void AppGuiJoinedLists::Join(ImDrawData* data, bool rendererHasVtxOffset)
{
    if (data == nullptr || data->CmdListsCount < 2 || !rendererHasVtxOffset)
        return;
    int vertices = 0, indices = 0, commands = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        vertices += data->CmdLists[l]->VtxBuffer.Size;
        indices += data->CmdLists[l]->IdxBuffer.Size;
        commands += data->CmdLists[l]->CmdBuffer.Size;
    }
    _list.VtxBuffer.resize(vertices);
    _list.IdxBuffer.resize(indices);
    _list.CmdBuffer.resize(0);
    _list.CmdBuffer.reserve(commands);
    int v = 0, i = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (ImDrawCmd cmd : list.CmdBuffer) {
            // For example, after a first list of 40 vertices and 60 indices, a command at 0,0
            // becomes 40,60.
            cmd.VtxOffset += unsigned(v);
            cmd.IdxOffset += unsigned(i);
            _list.CmdBuffer.push_back(cmd);
        }
        if (list.VtxBuffer.Size > 0)
            std::memcpy(_list.VtxBuffer.Data + v, list.VtxBuffer.Data,
                        sizeof(ImDrawVert) * std::size_t(list.VtxBuffer.Size));
        if (list.IdxBuffer.Size > 0)
            std::memcpy(_list.IdxBuffer.Data + i, list.IdxBuffer.Data,
                        sizeof(ImDrawIdx) * std::size_t(list.IdxBuffer.Size));
        v += list.VtxBuffer.Size;
        i += list.IdxBuffer.Size;
    }
    _lists[0] = &_list;
    // The draw data now points into this object's storage until the next Join.
    data->CmdLists = _lists;
    data->CmdListsCount = 1;
}
