// Runs the title screen one frame at a time through the recording platform and sums up what each frame did.
#pragma once
#include <string>
#include <vector>

#include "recording_platform.h"

constexpr int kNotDrawn = -9999;

struct Frame {
    int imageY = kNotDrawn;  // where the picture was drawn, if it was
    int imageHandle = kNotDrawn;
    std::string text;        // the text drawn, if any (Shift-JIS)
    int textX = kNotDrawn;
    int textY = kNotDrawn;
    int textColor = kNotDrawn;
    int plays = 0;
    int stops = 0;
    int positionReads = 0;
    int buttonReads = 0;
    int colorsMade = 0;
    int otherCalls = 0;
};

// One call of UpdateTitleScreen with the pointer at (x, y) and the given successive button readings.
Frame RunFrame(int x, int y, std::vector<int> buttonReadings);
// A frame with the pointer resting inside the window and no button down.
Frame RunIdleFrame();
// A press frame, then a release frame at the same place; returns the release frame.
Frame RunClick(int x, int y);
// Fails the test unless the scene in this process is still untouched (each test needs a process of its own).
void ExpectFreshScene();
