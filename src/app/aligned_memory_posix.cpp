#include "app/aligned_memory.h"

#include <cstdlib>

void* allocateAligned(std::size_t size, std::size_t alignment) {
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void freeAligned(void* p) { std::free(p); }
