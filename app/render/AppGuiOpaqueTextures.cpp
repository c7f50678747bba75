/*
 * A function-local static vector holds the textures marked opaque; marking adds one only if
 * absent, unmarking erases it.
 */
#include "app/render/AppGuiOpaqueTextures.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<ImTextureID>& Opaque()
{
    static std::vector<ImTextureID> textures;
    return textures;
}

}  // namespace

void AppGuiSetTextureOpaque(ImTextureID texture, bool opaque)
{
    std::vector<ImTextureID>& v = Opaque();
    const auto it = std::find(v.begin(), v.end(), texture);
    if (opaque && it == v.end())
        v.push_back(texture);
    else if (!opaque && it != v.end())
        v.erase(it);
}

std::span<const ImTextureID> AppGuiOpaqueTextures()
{
    // The span views the vector itself, so a later mark may invalidate it.
    return Opaque();
}
