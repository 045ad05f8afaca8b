// Memory services of the operating system: the huge-page hint for large blocks, and the budget
// against which a reader weighs what a file asks for before it allocates anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace velura {

// Asks the system to back a large, freshly allocated block with huge pages, so that filling
// it costs a few page faults instead of one per 4 KiB. Only a hint: the contents are not
// touched, and a system that refuses it changes nothing. Small blocks are left alone.
void PreferLargePages(void* block, std::size_t bytes) noexcept;

// A block of bytes that reads as zeros, for lists that are about to be filled. A large block
// comes straight from the system as fresh pages, asked to be huge ones: nothing is written
// here, so each page is cleared by the system when first written, on the thread that writes
// it, and given back whole when freed. A small block comes from the heap, zeroed. Never null;
// throws std::bad_alloc.
void* AllocateZeroedBlock(std::size_t bytes);
void FreeZeroedBlock(void* block, std::size_t bytes) noexcept;

// The allocator of lists made zero by their allocation: an element made without a value is
// left as the block holds it, 0, so sizing a list costs no pass over it. Only for plain
// types whose zero bytes are their value-initialised state, and only where the list is
// never shrunk and grown back within its capacity (which would show stale elements).
template <class T>
struct TZeroedAllocator {
    using value_type = T;
    TZeroedAllocator() noexcept = default;
    template <class U>
    TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateZeroedBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeZeroedBlock(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U; // the block's zero bytes stay
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    friend bool operator==(const TZeroedAllocator&, const TZeroedAllocator<U>&) noexcept
    {
        return true;
    }
};

// What this process could still allocate: the system's available memory, or what is left
// under the address-space limit (ulimit -v) when that is smaller. Read anew at every call.
std::uint64_t AvailableMemoryBytes() noexcept;

// The most memory one file may ask for: by default what is available less a margin (an
// eighth, at least 64 MiB, at most half), read anew at every call; a positive override (from
// the settings or a test) replaces that. The override is set once, at start, before any reader runs.
std::uint64_t MemoryBudgetBytes() noexcept;
// The default budget for that much available memory.
std::uint64_t MemoryBudgetFor(std::uint64_t available) noexcept;
void SetMemoryBudgetOverride(std::uint64_t bytes) noexcept; // 0: back to the default

// True when bytes fit the budget.
bool FitsMemoryBudget(std::uint64_t bytes) noexcept;

// "2.1 GB", "350 MB", "12 KB": a size for a message.
std::string DescribeBytes(std::uint64_t bytes);

} // namespace velura
