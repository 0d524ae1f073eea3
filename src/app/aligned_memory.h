// Memory for operator new with an alignment, freed by its own call: one implementation per
// system (aligned_memory_posix.cpp, aligned_memory_windows.cpp). Windows' C runtime has no
// aligned_alloc, and what its _aligned_malloc gives must go back through _aligned_free.
#pragma once

#include <cstddef>

void* allocateAligned(std::size_t size, std::size_t alignment); // size > 0
void freeAligned(void* p);
