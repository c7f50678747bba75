#include "app/AppGuiJoinLists.h"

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
    m_list.VtxBuffer.resize(vertices);
    m_list.IdxBuffer.resize(indices);
    m_list.CmdBuffer.resize(0);
    m_list.CmdBuffer.reserve(commands);
    int v = 0, i = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (ImDrawCmd cmd : list.CmdBuffer) {
            cmd.VtxOffset += unsigned(v);
            cmd.IdxOffset += unsigned(i);
            m_list.CmdBuffer.push_back(cmd);
        }
        if (list.VtxBuffer.Size > 0)
            std::memcpy(m_list.VtxBuffer.Data + v, list.VtxBuffer.Data,
                        sizeof(ImDrawVert) * std::size_t(list.VtxBuffer.Size));
        if (list.IdxBuffer.Size > 0)
            std::memcpy(m_list.IdxBuffer.Data + i, list.IdxBuffer.Data,
                        sizeof(ImDrawIdx) * std::size_t(list.IdxBuffer.Size));
        v += list.VtxBuffer.Size;
        i += list.IdxBuffer.Size;
    }
    m_lists[0] = &m_list;
    data->CmdLists = m_lists;
    data->CmdListsCount = 1;
}
