// Showing the drawing buffers on the page's canvas.
#pragma once

// StartPlatform calls this once the drawing buffers exist: the page's canvas made 600 x 400 (the buffers'
// size) with a 2D context, and the pacing started. false (and the reason logged) when the page has none.
bool StartPresenting();
// EndPlatform calls this.
void EndPresenting();
// StartPlatform calls this to show the black canvas, and ProcessMessage whenever the front buffer was drawn
// into: shows the front buffer now.
void ShowFrontBuffer();
