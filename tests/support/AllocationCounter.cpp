/*
 * Counts the heap allocations a thread makes while an AllocationCounter is alive on it.
 * Constructing a counter makes it the thread's active one and destroying it restores the one
 * before, while every hooked allocation goes through countAllocation, which adds to the active
 * counter if there is one. The calls arrive either from a sanitizer's hook or from replacements of
 * the C allocation functions and of operator new, chosen when compiling. Releases are never
 * counted.
 */
#include "tests/support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    // One pointer per thread, so allocations on other threads never reach this thread's counter
    // and no lock or atomic is needed.
    thread_local AllocationCounter* activeCounter = nullptr;
}

AllocationCounter::AllocationCounter() noexcept
    : previous (activeCounter)
{
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    // Counters must end in reverse order of construction, on the thread that made them, or this
    // restores the wrong one.
    activeCounter = previous;
}

// Runs inside malloc itself, so it must not allocate: that would call it again without end. With
// nested counters only the innermost one is increased.
void countAllocation() noexcept
{
    if (AllocationCounter* counter = activeCounter)
        ++counter->allocations;
}

//==============================================================================
#if SORVANE_SANITIZER_OWNS_THE_HEAP

// The sanitizer's allocation hook, which its allocators call, counts instead of the
// replacements below.
#include <sanitizer/allocator_interface.h>

namespace
{
    void onAllocation (const volatile void*, size_t) { countAllocation(); }
    void onRelease (const volatile void*) {}

    // The variable exists so that its initialiser installs the hooks at program start-up;
    // allocations made before that are not seen.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
}

#else

// glibc's own allocator under its internal names: every replacement below counts once
// and hands on to it, so an allocation is counted once whichever entry point it took.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);

    void* malloc (size_t size)                  { countAllocation(); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size)        { countAllocation(); return __libc_calloc (n, size); }
    // Counts each call, even one that shrinks a block or leaves it in place.
    void* realloc (void* p, size_t size)        { countAllocation(); return __libc_realloc (p, size); }
    void* memalign (size_t a, size_t size)      { countAllocation(); return __libc_memalign (a, size); }
    void* aligned_alloc (size_t a, size_t size) { countAllocation(); return __libc_memalign (a, size); }
    void* valloc (size_t size)                  { countAllocation(); return __libc_valloc (size); }
    void* pvalloc (size_t size)                 { countAllocation(); return __libc_pvalloc (size); }
    void free (void* p)                         { __libc_free (p); }

    int posix_memalign (void** out, size_t a, size_t size)
    {
        // Counted before the checks, so a rejected or failed request counts too.
        countAllocation();

        // (the alignment must be a power of two and a multiple of the pointer size)
        if (a < sizeof (void*) || (a & (a - 1)) != 0)
            return 22;  // EINVAL

        void* p = __libc_memalign (a, size);

        // The error is the return value, and the caller's pointer is written only on success.
        if (p == nullptr)
            return 12;  // ENOMEM

        *out = p;
        return 0;
    }
}

namespace
{
    // Calls glibc directly: going through the malloc above would count the same request twice.
    void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
    {
        countAllocation();

        // operator new must give a non-null pointer even for zero bytes.
        if (size == 0)
            size = 1;

        // With a max_align_t alignment of 16, a request for 64 goes to memalign, while 16 or the
        // default 0 goes to malloc.
        return alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size);
    }

    void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
    {
        if (void* p = allocate (size, alignment))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                    { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                  { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept    { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept  { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a)              { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept    { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept  { return allocate (size, (std::size_t) a); }

// Blocks from malloc and memalign are both released by __libc_free, so every form of delete can
// ignore the size and alignment it is given.
void operator delete (void* p) noexcept                                  { __libc_free (p); }
void operator delete[] (void* p) noexcept                                { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept                     { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept           { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept         { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept                { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept    { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept  { __libc_free (p); }

#endif
