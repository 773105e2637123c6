// The counters behind counting_hooks.h. The program defines malloc, calloc, realloc and operator new itself
// (forwarding to glibc's allocator), and FT_Load_Char and FT_Render_Glyph (forwarding to FreeType's through
// dlsym), so every call from the platform's code and the libraries it uses passes through here.
#include "counting_hooks.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points. The definitions below forward to these because calling malloc by name
// from inside malloc would recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
}

namespace {
// Process-wide running totals that are never reset, so a caller measures a stretch of work by
// subtracting an earlier reading.
std::atomic<long> allocations{0};
std::atomic<long> glyphsLoaded{0};
std::atomic<long> glyphsRendered{0};
// Constant-initialised, as are the counters, so an allocation made before any constructor has run
// can already read it.
thread_local bool countingHere = false;

inline void NoteAllocation() {
    if (countingHere) allocations.fetch_add(1, std::memory_order_relaxed);
}

// A request for 0 bytes becomes 1, since operator new must return a non-null pointer while
// malloc(0) is allowed to return null. Going straight to __libc_malloc keeps one new from being
// counted twice.
void* AllocateOrThrow(size_t size) {
    NoteAllocation();
    void* pointer = __libc_malloc(size ? size : 1);
    if (!pointer) throw std::bad_alloc();
    return pointer;
}
}  // namespace

namespace counting {
void StartCountingAllocations() {
    // A flag, not a depth: after two starts, a single stop ends the counting.
    countingHere = true;
}
void StopCountingAllocations() {
    countingHere = false;
}
long AllocationsCounted() {
    return allocations.load();
}
long GlyphsLoaded() {
    return glyphsLoaded.load();
}
long GlyphsRendered() {
    return glyphsRendered.load();
}
}  // namespace counting

extern "C" void* malloc(size_t size) {
    NoteAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    NoteAllocation();
    return __libc_calloc(count, size);
}

// Counts one per call, even when the block is resized in place.
extern "C" void* realloc(void* pointer, size_t size) {
    NoteAllocation();
    return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer) {
    __libc_free(pointer);
}

void* operator new(size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size);
}
// Reports failure by returning null, so it cannot share AllocateOrThrow.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    NoteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    NoteAllocation();
    return __libc_malloc(size ? size : 1);
}
void operator delete(void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    __libc_free(pointer);
}

extern "C" FT_Error FT_Load_Char(FT_Face face, FT_ULong charCode, FT_Int32 loadFlags) {
    using Function = FT_Error (*)(FT_Face, FT_ULong, FT_Int32);
    // RTLD_NEXT skips this definition and finds the next one in library search order; the static
    // keeps the lookup to the first call.
    static const Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "FT_Load_Char"));
    glyphsLoaded.fetch_add(1, std::memory_order_relaxed);
    return real(face, charCode, loadFlags);
}

extern "C" FT_Error FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode renderMode) {
    using Function = FT_Error (*)(FT_GlyphSlot, FT_Render_Mode);
    static const Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "FT_Render_Glyph"));
    // Counted before forwarding, so a render that fails is included.
    glyphsRendered.fetch_add(1, std::memory_order_relaxed);
    return real(slot, renderMode);
}
