// The picture and sound loaders' second half: decoding bytes already read, through the core's loading as
// LoadImage and LoadSound go after reading the file. The fuzzers feed these directly, so both go through the
// same decoding.
#pragma once
#include <cstddef>

// The fuzzers and tests call this with a file's bytes and its UTF-8 path (used only in the log): a handle or -1.
int LoadImageFromMemory(const unsigned char* bytes, size_t size, const char* path);
// The fuzzers and tests call this with a file's bytes and its UTF-8 path (used only in the log): a handle or -1.
int LoadSoundFromMemory(const unsigned char* bytes, size_t size, int voices, const char* path);
