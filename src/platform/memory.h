// Memory services of the operating system.
#pragma once

#include <cstddef>

namespace velura {

// Asks the system to back a large, freshly allocated block with huge pages, so that filling
// it costs a few page faults instead of one per 4 KiB. Only a hint: the contents are not
// touched, and a system that refuses it changes nothing. Small blocks are left alone.
void PreferLargePages(void* block, std::size_t bytes) noexcept;

} // namespace velura
