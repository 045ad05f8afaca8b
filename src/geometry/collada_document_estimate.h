// What the tree of a COLLADA document and its number arrays will take, counted over the bytes
// before the XML parser allocates anything.
#pragma once

#include <cstdint>
#include <string_view>

namespace velura::collada_detail {

// What the tree of the document and its number arrays will take, from counts made before the
// parser allocates anything. An element takes one node, and one '<' when empty or two with
// its closing tag, whose '<' stands near enough for the text node inside; an attribute takes
// one '='; every number is a word (a run of characters above code 32 other than ','). So a
// file of empty elements, whose tree costs sixteen times its size, is known for it.
struct DocumentEstimate {
    std::uint64_t tags = 0;
    std::uint64_t words = 0;
    std::uint64_t bytes = 0;
};

// The estimate of the document in bytes, counted in parallel over parts of it.
DocumentEstimate EstimateDocument(std::string_view bytes);

} // namespace velura::collada_detail
