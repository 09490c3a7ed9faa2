// Linux: the C library's allocator, locks, sleeps and the common system-call
// wrappers replaced in the test program by symbol interposition. Calls that
// glibc makes to the kernel directly (its internal futex) are not seen.
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "tests/hardening/AudioRules.h"

extern "C" {
// glibc's own names for its allocator. The replacements below reach it through them without
// calling themselves and without dlsym, which may itself allocate.
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

using AudioRules::Counts;

// RTLD_NEXT finds the definition that follows this program's own in the search order, which is the
// C library's and not the interposer below. The address is copied as bytes because dlsym returns
// an object pointer and F is a function pointer of the same size.
template <class F>
F next(const char* name) {
    F f;
    void* p = dlsym(RTLD_NEXT, name);
    std::memcpy(&f, &p, sizeof f);
    return f;
}

// Resolved before main, so no watched call ever resolves a symbol.
struct Next {
    // The allocator has no entry in this table: malloc can be called before these initialisers
    // run, and by dlsym while they run, so it must not depend on them.
    int (*mutexLock)(pthread_mutex_t*) = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    int (*mutexTrylock)(pthread_mutex_t*) = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    int (*condWait)(pthread_cond_t*, pthread_mutex_t*) =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    int (*rdlock)(pthread_rwlock_t*) = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    int (*wrlock)(pthread_rwlock_t*) = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    int (*semWait)(sem_t*) = next<int (*)(sem_t*)>("sem_wait");
    int (*yield)() = next<int (*)()>("sched_yield");
    int (*sleep)(const timespec*, timespec*) = next<int (*)(const timespec*, timespec*)>("nanosleep");
    int (*usleep)(useconds_t) = next<int (*)(useconds_t)>("usleep");
    ssize_t (*write)(int, const void*, std::size_t) = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    ssize_t (*read)(int, void*, std::size_t) = next<ssize_t (*)(int, void*, std::size_t)>("read");
    int (*close)(int) = next<int (*)(int)>("close");
} const real;

}  // namespace

// The process test prints this text as a record of what its zeros cover, so it has to change
// together with the interposers below.
const char* AudioRules::systemChecks() {
    return "malloc, calloc, realloc, free, aligned allocations; pthread mutex, condition, rwlock, semaphore; "
           "sched_yield, nanosleep, usleep, read, write, close";
}

// Goes past the malloc defined below. Through that one, a watched operator new would be counted
// twice, once under each name.
void* AudioRules::rawMalloc(std::size_t size) { return __libc_malloc(size); }
void AudioRules::rawFree(void* p) { __libc_free(p); }

extern "C" {

// Counting comes before the call here and in the functions below, so a failed attempt counts too.
// On an unwatched thread count() returns at once and the call simply passes through.
void* malloc(std::size_t size) {
    AudioRules::count(&Counts::allocations, "malloc");
    return __libc_malloc(size);
}
void free(void* p) {
    // Freeing null releases nothing and is not counted, the same rule that operator delete
    // follows.
    if (p) AudioRules::count(&Counts::frees, "free");
    __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) {
    AudioRules::count(&Counts::allocations, "calloc");
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    // Adds one allocation and no free, whether the block grows in place or moves.
    AudioRules::count(&Counts::allocations, "realloc");
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    AudioRules::count(&Counts::allocations, "memalign");
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    AudioRules::count(&Counts::allocations, "aligned_alloc");
    // Blocks from glibc's memalign can be passed to free, so all the aligned forms share this one
    // entry.
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    AudioRules::count(&Counts::allocations, "posix_memalign");
    void* p = __libc_memalign(alignment, size);
    // posix_memalign reports failure through its return value, and the caller's pointer keeps its
    // old value.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    AudioRules::count(&Counts::locks, "pthread_mutex_lock");
    return real.mutexLock(m);
}
// Counted even though it does not wait, and also when the mutex turns out to be taken.
int pthread_mutex_trylock(pthread_mutex_t* m) {
    AudioRules::count(&Counts::locks, "pthread_mutex_trylock");
    return real.mutexTrylock(m);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    AudioRules::count(&Counts::locks, "pthread_cond_wait");
    return real.condWait(c, m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    AudioRules::count(&Counts::locks, "pthread_rwlock_rdlock");
    return real.rdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    AudioRules::count(&Counts::locks, "pthread_rwlock_wrlock");
    return real.wrlock(l);
}
int sem_wait(sem_t* s) {
    AudioRules::count(&Counts::locks, "sem_wait");
    return real.semWait(s);
}
// Tallied with the locks rather than the system calls, so a watched loop that yields while it
// waits shows up as locking. The noexcept matches the declaration in the C library's header.
int sched_yield() noexcept {
    AudioRules::count(&Counts::locks, "sched_yield");
    return real.yield();
}
int nanosleep(const timespec* t, timespec* rest) {
    AudioRules::count(&Counts::systemCalls, "nanosleep");
    return real.sleep(t, rest);
}
int usleep(useconds_t us) {
    AudioRules::count(&Counts::systemCalls, "usleep");
    return real.usleep(us);
}
// Since the count is made first, errno still holds what the real call left there when the caller
// reads it.
ssize_t write(int fd, const void* data, std::size_t size) {
    AudioRules::count(&Counts::systemCalls, "write");
    return real.write(fd, data, size);
}
ssize_t read(int fd, void* data, std::size_t size) {
    AudioRules::count(&Counts::systemCalls, "read");
    return real.read(fd, data, size);
}
int close(int fd) {
    AudioRules::count(&Counts::systemCalls, "close");
    return real.close(fd);
}

}  // extern "C"
