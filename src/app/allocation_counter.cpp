/*
 * Replaces every form of the global operator new and delete so that each allocation is counted
 * before memory is taken. All the new forms meet in allocate, which adds to three counts: one of
 * every thread's calls, one of the main thread's calls made outside the Submission and DeviceWait
 * profile zones, and a per-thread count of calls and bytes. It then takes memory from malloc or,
 * when an alignment is given, from allocateAligned. The delete forms must match: those without an
 * alignment call free, and those with one call freeAligned, because Windows' aligned blocks cannot
 * go to free.
 */
#include "app/allocation_counter.h"

#include "app/aligned_memory.h"
#include "window/frame_profile.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> ownAllocations{0};
// Static initialisation runs on the main thread: the thread the program's own work runs on.
const std::thread::id mainThread = std::this_thread::get_id();
// constinit keeps this constant-initialised, so the first new on any thread needs no dynamic
// initialiser to run before it can count.
constinit thread_local AllocationCount threadCount;

void* allocate(std::size_t size, std::size_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Calls made inside these two zones are counted as the driver's work, not the program's own.
    const ProfileZone zone = currentProfileZone();
    if (zone != ProfileZone::Submission && zone != ProfileZone::DeviceWait &&
        std::this_thread::get_id() == mainThread)
        ownAllocations.fetch_add(1, std::memory_order_relaxed);
    ++threadCount.calls;
    threadCount.bytes += size;
    // malloc(0) may return null, which the throwing forms would report as bad_alloc; asking for
    // one byte avoids that. The bytes counted above stay the size that was asked for.
    if (size == 0) size = 1;
    // An alignment of 0 marks the forms without std::align_val_t.
    return alignment == 0 ? std::malloc(size) : allocateAligned(size, alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    // Only the throwing forms turn a null into bad_alloc; the nothrow forms return allocate's null
    // as it is.
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

} // namespace

uint64_t allocationCount() { return allocations.load(std::memory_order_relaxed); }
uint64_t ownAllocationCount() { return ownAllocations.load(std::memory_order_relaxed); }

// Returns a copy of the calling thread's counts, read without atomics, since no other thread
// writes them.
AllocationCount threadAllocations() { return threadCount; }

// The forms without an alignment end in malloc and free; those with one in
// allocateAligned and freeAligned.
void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(p); }
