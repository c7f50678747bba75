// Textures that are opaque just now (a waterfall once its rows are all
// filled): a picture drawn from one with fully opaque vertices is drawn
// without blending (AppGuiSplitOpaqueRuns), so it replaces what lies under
// it whatever alpha its texels hold, and the frame's change tracking leaves
// out what it hides, as under opaque filled shapes. GUI thread only.
#pragma once

#include <span>

#include <imgui.h>

// Records whether `texture` is opaque; call whenever its contents change
// that, and with false before deleting it.
void AppGuiSetTextureOpaque(ImTextureID texture, bool opaque);
// The textures marked opaque.
std::span<const ImTextureID> AppGuiOpaqueTextures();
