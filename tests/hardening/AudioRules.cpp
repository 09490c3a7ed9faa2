/*
 * Replaces the test program's operator new and delete and keeps the tallies they feed. The
 * operators end in four helpers that call count() and then the raw allocator, so one new
 * expression adds one to one tally. The watched flag belongs to each thread, while the tallies and
 * the last name are shared. A test calls reset(), watches only the code under test, and reads
 * counts() with watching off again.
 */
#include "tests/hardening/AudioRules.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace AudioRules {

namespace {

thread_local bool watched = false;
std::atomic<long> tally[4];
// Only written while a watched call happens, which the tests expect never.
char lastName[64];

// Maps a counter to its place in tally. counts() reads the places back in the same order, so the
// two must change together.
int slot(long Counts::*what) {
    if (what == &Counts::allocations) return 0;
    if (what == &Counts::frees) return 1;
    if (what == &Counts::locks) return 2;
    return 3;
}

}  // namespace

void watchThisThread(bool on) { watched = on; }
bool watching() { return watched; }

// Runs inside the allocator, so it must not allocate: the name goes into a fixed buffer, cut at 63
// characters, whose last byte stays zero.
void count(long Counts::*what, const char* name) {
    if (!watched) return;
    tally[slot(what)].fetch_add(1);
    std::strncpy(lastName, name, sizeof lastName - 1);
}

Counts counts() {
    Counts c;
    c.allocations = tally[0].load();
    c.frees = tally[1].load();
    c.locks = tally[2].load();
    c.systemCalls = tally[3].load();
    // A name too long for the string's internal buffer makes this copy call operator new, which
    // would be counted if the thread were still watched.
    c.last = lastName;
    return c;
}

void reset() {
    for (auto& t : tally) t.store(0);
    lastName[0] = 0;
}

}  // namespace AudioRules

// ---- operator new and delete, on every system

namespace {

void* allocate(std::size_t size) {
    AudioRules::count(&AudioRules::Counts::allocations, "operator new");
    // malloc(0) may return null, which operator new would turn into bad_alloc, so an empty request
    // asks for one byte.
    return AudioRules::rawMalloc(size ? size : 1);
}

// Aligned blocks by hand: no aligned allocator is common to both C libraries.
// The block's own start sits just before the aligned address.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    AudioRules::count(&AudioRules::Counts::allocations, "operator new (aligned)");
    const std::size_t a = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                                 : static_cast<std::size_t>(alignment);
    // With 8-byte pointers, size 100 and alignment 64 request 172 bytes. If raw is 0x1010, start
    // is 0x1018 and aligned 0x1040; the slot at 0x1038 keeps raw for releaseAligned.
    void* raw = AudioRules::rawMalloc(size + a + sizeof(void*));
    if (!raw) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t aligned = (start + a - 1) & ~(static_cast<std::uintptr_t>(a) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void release(void* p) {
    if (!p) return;
    AudioRules::count(&AudioRules::Counts::frees, "operator delete");
    AudioRules::rawFree(p);
}

void releaseAligned(void* p) {
    if (!p) return;
    AudioRules::count(&AudioRules::Counts::frees, "operator delete (aligned)");
    AudioRules::rawFree(reinterpret_cast<void**>(p)[-1]);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocateAligned(size, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
// Only blocks from the aligned forms of new may come here, since only they have the slot that
// releaseAligned reads.
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
