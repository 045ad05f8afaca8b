// Large blocks of memory kept for reuse within the process.
//
// A fresh block from the system costs a page fault for every 4 KiB (2 MiB with huge pages)
// the first time it is written, in which the system clears the page, and as much again to
// give the pages back when the block is freed or the process ends; on a virtual machine
// that is several times the cost of writing the bytes. The stages of a bake free large
// blocks (a depth map, masks) just before the next stage asks for as many (layers, working
// images), so freed blocks are kept here and handed out again, cut to the size asked for,
// up to a cap. A block reused for a zeroed request is cleared on all cores.
//
// Small blocks come from the heap, and so does every block under the address sanitizer,
// which watches heap blocks only. All functions are safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace velura {

// A block of at least bytes bytes, its contents undefined. Never null; throws std::bad_alloc.
void* AllocateBlock(std::size_t bytes);
// The same, every byte 0.
void* AllocateZeroedBlock(std::size_t bytes);
// Gives back a block of either function, with the size it was asked for.
void FreeBlock(void* block, std::size_t bytes) noexcept;

// The most bytes kept for reuse; blocks freed beyond it go back to the system.
inline constexpr std::size_t KeptBlockBytes = std::size_t{256} << 20;
// Whether large blocks are pages of their own and kept (the default, except under the
// address sanitizer) or taken from the heap. Switched only before the first block is taken
// (at the start of a test program), since a block is given back the way it was taken.
void UseMappedBlocks(bool on) noexcept;
// Bytes now kept (for tests and benchmarks).
std::size_t KeptBytes() noexcept;
// Gives every kept block back to the system.
void ReleaseKeptBlocks() noexcept;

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
    void deallocate(T* p, std::size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }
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

// Deletes an array of T taken from AllocateBlock.
template <class T>
struct TBlockDeleter {
    std::size_t count = 0;
    void operator()(T* p) const noexcept { FreeBlock(p, count * sizeof(T)); }
};
// An array of count plain T in a block, its contents undefined.
template <class T>
using TBlockArray = std::unique_ptr<T[], TBlockDeleter<T>>;
template <class T>
TBlockArray<T> MakeBlockArray(std::size_t count)
{
    return TBlockArray<T>(static_cast<T*>(AllocateBlock(count * sizeof(T))), TBlockDeleter<T>{count});
}

} // namespace velura
