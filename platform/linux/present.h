// Showing the drawing buffers in the window: through a GPU renderer or the window's own surface.
#pragma once

// StartPlatform calls this once the window and the drawing buffers exist: picks how frames are shown (a GPU
// renderer where there is real graphics hardware, else the window's surface) and starts pacing them. false
// (and the reason logged) when neither can show anything.
bool StartPresenting();
// EndPlatform calls this before the window goes.
void EndPresenting();
// StartPlatform calls this to show the black window, and ProcessMessage whenever the front buffer was drawn
// into: shows the front buffer now.
void ShowFrontBuffer();
// ProcessMessage calls this when the window has been uncovered: shows the last frame again, as it was.
void RepaintWindow();
