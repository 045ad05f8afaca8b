// Sizing a large list that is about to be filled, with its zeroing split between the cores.
#pragma once

#include "platform/memory.h"

#include <cstddef>
#include <vector>

namespace velura {

// list sized to size value-initialised elements (zeros for the model's plain records). A
// large list is first asked to be backed by huge pages and its pages are touched on all cores,
// so the one thread that then zeroes it pays for the writing alone.
template <class T>
void ResizeZeroed(std::vector<T>& list, std::size_t size)
{
    list.reserve(size);
    PreferLargePages(list.data(), size * sizeof(T));
    if (size > list.size())
        TouchPagesOnAllCores(list.data() + list.size(), (size - list.size()) * sizeof(T));
    list.resize(size);
}

} // namespace velura
