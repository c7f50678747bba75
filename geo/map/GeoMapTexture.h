// The map image's OpenGL texture: every finished image of the drawing
// worker is uploaded whole on the GUI thread (its context current).
#pragma once

#include <cstdint>

// Uploads an 8-bit RGBA image of width x height pixels, rows 4-byte aligned,
// into texture `name` at level 0 with linear filters and repeating wraps.
// Returns false (and leaves the texture alone) for texture name 0, a size
// that is not positive or no pixels.
bool GeoUploadMapImage(unsigned int name, int width, int height, const uint8_t* rgba);
