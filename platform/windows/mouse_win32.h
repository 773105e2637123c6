// The live pointer against the game's window.
#pragma once

// StartPlatform calls this once the window exists (its HWND), DetachMouse at the end.
void AttachMouse(void* window);
void DetachMouse();
