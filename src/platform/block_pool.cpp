// The kept blocks: page ranges of the process's own mappings, cut from the start of the
// smallest one that holds a request.
#include "platform/block_pool.h"

#include "platform/memory.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velura {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

std::atomic<bool> mappedBlocks{!Sanitized};

// From this size on a block is pages of its own; below it the heap is quicker.
constexpr std::size_t MappedFromBytes = std::size_t{1} << 20;
constexpr std::size_t PageBytes = 4096;
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
// A reused block from this size on is cleared on all cores.
constexpr std::size_t ClearOnAllCoresBytes = std::size_t{4} << 20;

bool Mapped(std::size_t bytes) noexcept
{
#if defined(__linux__)
    return bytes >= MappedFromBytes && mappedBlocks.load(std::memory_order_relaxed);
#else
    (void)bytes;
    return false;
#endif
}

std::size_t Pages(std::size_t bytes) noexcept { return (bytes + PageBytes - 1) / PageBytes * PageBytes; }

struct Range {
    char* begin;
    std::size_t bytes;
};

class KeptRanges {
public:
    // The start of a kept range cut to bytes (a multiple of the page size), or null.
    char* Take(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        auto best = ranges_.end();
        for (auto it = ranges_.begin(); it != ranges_.end(); ++it)
            if (it->bytes >= bytes && (best == ranges_.end() || it->bytes < best->bytes))
                best = it;
        if (best == ranges_.end())
            return nullptr;
        char* block = best->begin;
        if (best->bytes == bytes) {
            ranges_.erase(best);
        } else {
            best->begin += bytes;
            best->bytes -= bytes;
        }
        kept_ -= bytes;
        return block;
    }
    // Keeps the range, joined to a neighbour it touches; false when the cap is reached.
    bool Give(char* begin, std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        if (kept_ + bytes > KeptBlockBytes)
            return false;
        kept_ += bytes;
        for (Range& r : ranges_) {
            if (r.begin + r.bytes == begin) {
                r.bytes += bytes;
                Merge(r);
                return true;
            }
            if (begin + bytes == r.begin) {
                r.begin = begin;
                r.bytes += bytes;
                Merge(r);
                return true;
            }
        }
        ranges_.push_back({begin, bytes});
        return true;
    }
    std::size_t Bytes()
    {
        const std::lock_guard lock(mutex_);
        return kept_;
    }
    std::vector<Range> TakeAll()
    {
        const std::lock_guard lock(mutex_);
        kept_ = 0;
        return std::exchange(ranges_, {});
    }

private:
    // r grew: a range it now touches joins it.
    void Merge(Range& r)
    {
        for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
            if (&*it == &r)
                continue;
            if (it->begin == r.begin + r.bytes || it->begin + it->bytes == r.begin) {
                r.begin = std::min(r.begin, it->begin);
                r.bytes += it->bytes;
                ranges_.erase(it);
                return;
            }
        }
    }

    std::mutex mutex_;
    std::vector<Range> ranges_;
    std::size_t kept_ = 0;
};

KeptRanges& Ranges()
{
    static KeptRanges* ranges = new KeptRanges; // never destroyed: blocks may be freed at exit
    return *ranges;
}

void Clear(char* block, std::size_t bytes)
{
    if (bytes < ClearOnAllCoresBytes) {
        std::memset(block, 0, bytes);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bytes, std::size_t{1} << 20),
                      [&](const tbb::blocked_range<std::size_t>& r) { std::memset(block + r.begin(), 0, r.size()); });
}

#if defined(__linux__)
// Fresh pages, which read as zeros. A block of a huge page or more starts on a huge page's
// boundary, so that the system can back all of it with huge pages: mapped with room to
// spare, the spare cut off again.
char* FreshPages(std::size_t pages)
{
    const std::size_t spare = pages >= HugePageBytes ? HugePageBytes : 0;
    void* mapped = ::mmap(nullptr, pages + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* block = static_cast<char*>(mapped);
    if (spare > 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const std::size_t head = ((at + HugePageBytes - 1) & ~(std::uintptr_t{HugePageBytes} - 1)) - at;
        if (head > 0)
            ::munmap(block, head);
        if (spare - head > 0)
            ::munmap(block + head + pages, spare - head);
        block += head;
    }
    PreferLargePages(block, pages);
    return block;
}
#endif

void* Allocate(std::size_t bytes, bool zeroed)
{
    if (bytes == 0)
        bytes = 1;
#if defined(__linux__)
    if (Mapped(bytes)) {
        const std::size_t pages = Pages(bytes);
        if (char* kept = Ranges().Take(pages)) {
            if (zeroed)
                Clear(kept, bytes);
            return kept;
        }
        return FreshPages(pages);
    }
#endif
    void* block = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

void* AllocateBlock(std::size_t bytes) { return Allocate(bytes, false); }

void* AllocateZeroedBlock(std::size_t bytes) { return Allocate(bytes, true); }

void FreeBlock(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
#if defined(__linux__)
    if (Mapped(bytes)) {
        const std::size_t pages = Pages(bytes);
        if (!Ranges().Give(static_cast<char*>(block), pages))
            ::munmap(block, pages);
        return;
    }
#endif
    std::free(block);
}

void UseMappedBlocks(bool on) noexcept { mappedBlocks.store(on, std::memory_order_relaxed); }

std::size_t KeptBytes() noexcept { return Ranges().Bytes(); }

void ReleaseKeptBlocks() noexcept
{
#if defined(__linux__)
    for (const Range& r : Ranges().TakeAll())
        ::munmap(r.begin, r.bytes);
#endif
}

} // namespace velura
