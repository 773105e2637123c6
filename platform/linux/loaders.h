// The picture and sound loaders' second half: decoding bytes already read. The file loaders call these after
// reading the file; the fuzzers feed them directly, so both go through the same decoding.
#pragma once
#include <cstddef>

// LoadImage calls this with the file's bytes and its UTF-8 path (used only in the log): a handle or -1.
int LoadImageFromMemory(const unsigned char* bytes, size_t size, const char* path);
// LoadSound calls this with the file's bytes and its UTF-8 path (used only in the log): a handle or -1.
int LoadSoundFromMemory(const unsigned char* bytes, size_t size, int voices, const char* path);
