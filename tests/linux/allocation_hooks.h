// The test program's own operator new: every allocation counted, and large ones refused on request, so that
// tests can tell that a steady frame allocates nothing and see what a loader does when memory runs out.
#pragma once
#include <atomic>
#include <cstddef>

// Operator new calls since the program started.
extern std::atomic<long> allocationCount;
// While not 0, operator new throws std::bad_alloc for any block of at least this many bytes.
extern std::atomic<std::size_t> refuseAllocationsFrom;
