// A platform that records every call the game makes and plays back a scripted mouse, in place of the real one.
#pragma once
#include <string>
#include <vector>

struct RecordedCall {
    std::string name;  // the platform function, e.g. "DrawImage"
    std::vector<int> numbers;  // its integer arguments in order
    std::string text;  // its string argument, as the bytes passed
};

// Tests call this to take (and forget) the calls recorded so far.
std::vector<RecordedCall> TakeRecordedCalls();

// Tests call this before a frame: where the pointer is and which buttons each button reading returns in turn
// (the last value repeats once the list runs out).
void ScriptMouse(int x, int y, std::vector<int> buttonReadings);

// Tests call these to script the platform's results.
void ScriptStartResult(int result);
void ScriptLoadResults(int image, int sound);
void ScriptFramesBeforeClose(int frames);

// The value MakeColor hands out, so tests can check the colour the texts are drawn in.
constexpr int kRecordedWhite = 0xFFFF;
