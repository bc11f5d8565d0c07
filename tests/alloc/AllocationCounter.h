#pragma once

// Counts the heap calls a thread makes while it is marked: operator new and delete (replaced in
// this test program) and malloc, calloc, realloc, free, posix_memalign, aligned_alloc and
// memalign (every call from code linked into the program goes through a wrapper the linker puts
// in front of the allocator: JUCE's HeapBlock, inside AudioBuffer and Array, allocates with
// malloc). The wrappers forward to the allocator that comes next, which in the thread-sanitised
// build is the sanitiser's own.

namespace alloccount
{

struct Counts
{
    long news = 0, deletes = 0, allocs = 0, frees = 0;
    long total() const noexcept { return news + deletes + allocs + frees; }
};

/** Marks the calling thread: its heap calls are counted from now on until it is unmarked. */
void markThisThread (bool counted) noexcept;

/** What every marked thread has done so far. */
Counts counts() noexcept;

/** Counting starts again from zero. */
void reset() noexcept;

} // namespace alloccount
