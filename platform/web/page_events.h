// The page's events that ProcessMessage follows: whether the tab is shown and the window has the focus.
#pragma once

// StartPlatform calls this once the canvas is up.
void StartEvents();
// EndPlatform calls this.
void EndEvents();
