// Counters the benchmarks report beside their times: heap allocations made by the benchmark's own thread
// (operator new and malloc, calloc, realloc), and glyphs FreeType was asked to load or render.
#pragma once

namespace counting {

// Allocations are counted only on a thread that has switched counting on, between these two calls; other
// threads (SDL's audio thread, the benchmark library's) are left out.
void StartCountingAllocations();
void StopCountingAllocations();
long AllocationsCounted();

// Every FT_Load_Char and FT_Render_Glyph call in the process, counted from the start.
long GlyphsLoaded();
long GlyphsRendered();

}  // namespace counting
