// Memory services on Linux.
#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include <tbb/parallel_for.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace velura {

namespace {

// Works out how much memory a single file may claim, and prepares large blocks for being filled
// quickly. The budget is this override when it is not 0; otherwise it is derived at each call from
// /proc and the address-space limit, less a margin. For large blocks the huge-page hint belongs
// before the first touch, since it affects pages not yet faulted in, and both belong before any
// data is stored.
std::atomic<std::uint64_t> budgetOverride{0};

#if defined(__linux__)
// A "Name:  1234 kB" line of a /proc file, in bytes; 0 when absent.
std::uint64_t ProcKilobytes(const char* file, const char* name) noexcept
{
    std::FILE* f = std::fopen(file, "re");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t result = 0;
    const std::size_t nameLength = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test keeps a longer name with the same beginning from matching.
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            unsigned long long kb = 0;
            if (std::sscanf(line + nameLength + 1, "%llu", &kb) == 1)
                result = static_cast<std::uint64_t>(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}
#endif

} // namespace

void PreferLargePages(void* block, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole pages inside the block, and only blocks worth a huge page.
    constexpr std::uintptr_t page = 4096;
    // The start is rounded up and the end down, as madvise needs an aligned address and
    // neighbouring data should stay out of the range. A block at 5000 begins at 8192.
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    // Written as a sum because end can lie below begin for a tiny block, where end - begin would
    // wrap. The result is ignored: a refused hint costs only speed.
    if (end > begin + (std::uintptr_t{2} << 20))
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// Overwrites one byte a page with zero, so call it only before the block holds data.
void TouchPagesOnAllCores(void* block, std::size_t bytes)
{
    constexpr std::size_t Page = 4096, Piece = std::size_t{2} << 20;
    // Below a few megabytes the one thread is as quick as a split.
    if (bytes < 2 * Piece)
        return;
    auto* first = static_cast<unsigned char*>(block);
    // Pieces do not overlap, so no two threads write the same byte. 5 MiB gives three pieces, the
    // last cut to 1 MiB by the min.
    tbb::parallel_for(std::size_t{0}, (bytes + Piece - 1) / Piece, [&](std::size_t piece) {
        for (std::size_t at = piece * Piece, end = std::min(bytes, at + Piece); at < end; at += Page)
            first[at] = 0;
    });
}

std::uint64_t AvailableMemoryBytes() noexcept
{
#if defined(__linux__)
    // 0 stands for an unreadable file or a missing line, and 4 GiB is then assumed.
    std::uint64_t available = ProcKilobytes("/proc/meminfo", "MemAvailable");
    if (available == 0)
        available = std::uint64_t{1} << 32;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The limit counts address space, so it is set against the virtual size and not the
        // resident memory.
        const std::uint64_t used = ProcKilobytes("/proc/self/status", "VmSize");
        const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
        // Held at 0 when use already exceeds the limit, where the unsigned difference would wrap
        // to a huge value.
        const std::uint64_t left = cap > used ? cap - used : 0;
        if (left < available)
            available = left;
    }
    return available;
#else
    return std::uint64_t{1} << 32;
#endif
}

std::uint64_t MemoryBudgetBytes() noexcept
{
    // Relaxed order is enough, since no other data is published through this value.
    const std::uint64_t fixed = budgetOverride.load(std::memory_order_relaxed);
    if (fixed > 0)
        return fixed;
    return MemoryBudgetFor(AvailableMemoryBytes());
}

// 8 GiB leaves 7 GiB; 256 MiB leaves 192 MiB, its eighth being raised to 64 MiB; 100 MiB leaves 50
// MiB, the margin being capped at half.
std::uint64_t MemoryBudgetFor(std::uint64_t available) noexcept
{
    // An eighth, at least 64 MiB, but never more than half: with little left (a tight
    // ulimit -v) a small image must still be read.
    const std::uint64_t margin = std::min(std::max(available / 8, std::uint64_t{64} << 20), available / 2);
    return available - margin;
}

void SetMemoryBudgetOverride(std::uint64_t bytes) noexcept { budgetOverride.store(bytes, std::memory_order_relaxed); }

// Compares with the budget of this moment and reserves nothing, so a later allocation can still
// fail.
bool FitsMemoryBudget(std::uint64_t bytes) noexcept { return bytes <= MemoryBudgetBytes(); }

// Units are decimal: 64 MiB, or 67,108,864 bytes, reads "67 MB".
std::string DescribeBytes(std::uint64_t bytes)
{
    char text[32];
    if (bytes >= 1'000'000'000)
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1'000)
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

} // namespace velura
