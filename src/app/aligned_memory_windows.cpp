/*
 * Windows form: _aligned_malloc paired with _aligned_free, always, regardless of alignment.
 */
#include "app/aligned_memory.h"

#include <malloc.h>

void* allocateAligned(std::size_t size, std::size_t alignment) {
    return _aligned_malloc(size, alignment);
}

void freeAligned(void* p) { _aligned_free(p); }
