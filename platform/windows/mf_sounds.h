// The sound decoder: Media Foundation, loaded at run time (Windows' N editions come without it).
#pragma once

// StartPlatform calls this after COM started: mfplat.dll and mfreadwrite.dll loaded and Media Foundation
// started, or a log line saying why sounds will not load.
void StartSoundDecoder();
// EndPlatform calls this after the sound device closed.
void EndSoundDecoder();
