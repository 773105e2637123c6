// The pointer on a page, followed through pointer events from the platform's start.
#pragma once

// StartPlatform calls this once the canvas is up.
void StartMouse();
// EndPlatform calls this.
void EndMouse();
