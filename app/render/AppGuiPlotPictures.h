// The OpenGL textures of the plots' pictures (ui/plot/PlotPicture.h): two
// pools used in turn frame by frame (no texture is written while the frame
// before, still being drawn, reads it), each texture handed out once per
// frame and grown, never shrunk, to the largest picture it has held. Needs
// the GUI's OpenGL context current.
#pragma once

// Makes the plots draw dense lines as pictures from this pool.
void AppGuiPlotPicturesInstall();
// A new frame: every texture of the pool is free again.
void AppGuiPlotPicturesNewFrame();
// Back to triangles; deletes the textures.
void AppGuiPlotPicturesRelease();
