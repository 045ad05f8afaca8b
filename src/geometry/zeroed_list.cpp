// The first touch of a large block's pages, split between the cores.
#include "geometry/zeroed_list.h"

#include <algorithm>

#include <tbb/parallel_for.h>

namespace velura {

void TouchPagesOnAllCores(void* block, std::size_t bytes)
{
    constexpr std::size_t Page = 4096, Piece = std::size_t{2} << 20;
    // Below a few megabytes the one thread is as quick as a split.
    if (bytes < 2 * Piece)
        return;
    auto* first = static_cast<unsigned char*>(block);
    tbb::parallel_for(std::size_t{0}, (bytes + Piece - 1) / Piece, [&](std::size_t piece) {
        for (std::size_t at = piece * Piece, end = std::min(bytes, at + Piece); at < end; at += Page)
            first[at] = 0;
    });
}

} // namespace velura
