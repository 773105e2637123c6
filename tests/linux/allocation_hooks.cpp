// Replaces the global operator new and delete of the platform's test program.
#include "allocation_hooks.h"

#include <cstdlib>
#include <new>

std::atomic<long> allocationCount{0};
std::atomic<std::size_t> refuseAllocationsFrom{0};

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    const std::size_t refused = refuseAllocationsFrom.load(std::memory_order_relaxed);
    if (refused != 0 && size >= refused) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
// The blocks come from malloc above, so free is their match, whatever the compiler infers where it inlines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop
