// The window's events: closing, focus, minimising and uncovering, as ProcessMessage (window.h) reads them.
#pragma once

// StartPlatform calls this once the window is up: not closed, active until the window manager says otherwise.
void StartEvents();
// EndPlatform calls this: ProcessMessage answers -1 from then on.
void EndEvents();
