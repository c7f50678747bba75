/*
 * Checks its inputs, then binds the named texture and replaces level 0 with the RGBA image, with
 * linear filters and repeating wraps; the caller's GL context must be current.
 */
#include "geo/map/GeoMapTexture.h"

#include <GL/gl.h>

bool GeoUploadMapImage(unsigned int name, int width, int height, const uint8_t* rgba)
{
    if (name == 0 || width <= 0 || height <= 0 || rgba == nullptr)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // RGBA rows are 4 x width bytes long, so this alignment never adds row padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}
