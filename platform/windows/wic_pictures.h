// The picture decoder: the Windows Imaging Component's factory, made once COM runs.
#pragma once

// StartPlatform calls this after COM started: the factory is made (logged when it cannot be).
void StartPictureDecoder();
// EndPlatform calls this before COM ends.
void EndPictureDecoder();
