/*
 * Counts heap calls made by marked threads, in four totals shared by the whole program. Calls to
 * the C allocator arrive at the __wrap_ functions, which note the call and pass it on unchanged to
 * the matching __real_ function. The replaced operators new and delete go through newBlock and
 * deleteBlock, which call the __real_ functions directly, so one new expression adds to newCalls
 * and not to allocCalls as well. Threads that are not marked get the same memory without being
 * counted.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// One flag per thread, false at first, so marking one thread leaves the others uncounted.
thread_local bool counting = false;
std::atomic<long> newCalls { 0 }, deleteCalls { 0 }, allocCalls { 0 }, freeCalls { 0 };

inline void note (std::atomic<long>& counter) noexcept
{
    // Relaxed order is enough: the counters are plain tallies and publish no other data.
    if (counting)
        counter.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace alloccount
{
void markThisThread (bool counted) noexcept { counting = counted; }

Counts counts() noexcept
{
    // Four separate loads, not one snapshot: stop or join the marked threads first if the numbers
    // must belong together.
    return { newCalls.load(), deleteCalls.load(), allocCalls.load(), freeCalls.load() };
}

void reset() noexcept
{
    newCalls = 0;
    deleteCalls = 0;
    allocCalls = 0;
    freeCalls = 0;
}
} // namespace alloccount

// The linker sends every call of these from the program's own code here (--wrap); __real_x is
// the allocator's x.
extern "C"
{
void* __real_malloc (size_t);
void* __real_calloc (size_t, size_t);
void* __real_realloc (void*, size_t);
void __real_free (void*);
int __real_posix_memalign (void**, size_t, size_t);
void* __real_aligned_alloc (size_t, size_t);
void* __real_memalign (size_t, size_t);

void* __wrap_malloc (size_t n)
{
    note (allocCalls);
    return __real_malloc (n);
}
void* __wrap_calloc (size_t count, size_t n)
{
    note (allocCalls);
    return __real_calloc (count, n);
}
void* __wrap_realloc (void* p, size_t n)
{
    // A realloc adds one to allocCalls whatever it does to the old block; a move is not noted as a
    // free.
    note (allocCalls);
    return __real_realloc (p, n);
}
void __wrap_free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr)
        note (freeCalls);
    __real_free (p);
}
int __wrap_posix_memalign (void** out, size_t alignment, size_t n)
{
    note (allocCalls);
    return __real_posix_memalign (out, alignment, n);
}
void* __wrap_aligned_alloc (size_t alignment, size_t n)
{
    note (allocCalls);
    return __real_aligned_alloc (alignment, n);
}
void* __wrap_memalign (size_t alignment, size_t n)
{
    note (allocCalls);
    return __real_memalign (alignment, n);
}
}

namespace
{
void* newBlock (std::size_t size, std::size_t alignment)
{
    // Noted before the attempt, so a failed allocation counts too.
    note (newCalls);
    void* p = nullptr;
    // Alignment 0 stands for the plain forms. Where max_align_t is 16, a request for 16 takes
    // malloc and one for 64 takes posix_memalign. Size 0 becomes 1 because operator new must not
    // return null on success.
    if (alignment <= alignof (std::max_align_t))
        p = __real_malloc (size > 0 ? size : 1);
    else if (__real_posix_memalign (&p, alignment, size > 0 ? size : 1) != 0)
        p = nullptr;
    return p;
}

void deleteBlock (void* p) noexcept
{
    if (p == nullptr)
        return;
    note (deleteCalls);
    // Blocks from malloc and posix_memalign are both released by free, so every delete form can
    // ignore its size and alignment.
    __real_free (p);
}
} // namespace

void* operator new (std::size_t size)
{
    if (void* p = newBlock (size, 0))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the noting, so an array counts once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return newBlock (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return newBlock (size, 0); }
void* operator new (std::size_t size, std::align_val_t a)
{
    if (void* p = newBlock (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t a) { return operator new (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return newBlock (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return newBlock (size, (std::size_t) a); }

void operator delete (void* p) noexcept { deleteBlock (p); }
void operator delete[] (void* p) noexcept { deleteBlock (p); }
void operator delete (void* p, std::size_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::size_t) noexcept { deleteBlock (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
