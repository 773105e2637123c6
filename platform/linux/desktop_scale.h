// The scale the player and the desktop ask the window to be shown at.
#pragma once

#include "core/window_scale.h"

// StartWindow calls this once SDL's video runs and before the window is made: the scale for a width x height
// client area, from ORUKADEMU_SCALE, GDK_SCALE and the X resources' Xft.dpi (the last two passed over where
// notRead gives the reason: a desktop that is not X11, or a Wayland compositor that scales X windows itself,
// scales the window), capped so that the scaled area fits the screen's work
// area, or the screen where the work area has nothing on it. The choice, where it came from and anything
// passed over are logged; *byPlayer, where given, says whether it is ORUKADEMU_SCALE's.
int ChooseDesktopScale(int width, int height, const ScreenRect& screen, const ScreenRect& workArea,
                       const char* notRead, bool* byPlayer = nullptr);
