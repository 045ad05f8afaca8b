// Memory services of the operating system: the huge-page hint and the first touch on all cores
// for large blocks, and the budget against which a reader weighs what a file asks for before
// it allocates anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velura {

// Asks the system to back a large, freshly allocated block with huge pages, so that filling
// it costs a few page faults instead of one per 4 KiB. Only a hint: the contents are not
// touched, and a system that refuses it changes nothing. Small blocks are left alone.
void PreferLargePages(void* block, std::size_t bytes) noexcept;

// The system's first touch of each page of a block, on all cores: a fresh block is cleared by
// the system page by page as it is first written, and for hundreds of megabytes that costs more
// than the rest of a read when one thread does it. Only bytes of the block are written (zeros,
// one a page); blocks under a few megabytes are left to the one thread that fills them.
void TouchPagesOnAllCores(void* block, std::size_t bytes);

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
