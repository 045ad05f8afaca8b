#include "geometry/collada_document_estimate.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velura::collada_detail {

namespace {

using std::string_view;

// pugixml's record of a node and of an attribute on a 64-bit system. Its text stays in the
// bytes of the file, parsed in place.
constexpr std::uint64_t TreeBytesPerNode = 64;
constexpr std::uint64_t TreeBytesPerAttribute = 40;
// A word of a number array read becomes a double at most.
constexpr std::uint64_t BytesPerNumber = sizeof(double);

struct MarkupCounts {
    std::uint64_t tags = 0, attributes = 0, words = 0;
};

// The counts of one part of the document; previousInWord tells whether the byte before the
// part belongs to a word. Blocks of 255 bytes count in bytes, so the loop runs on vector
// lanes: the pass costs a few percent of a read on one thread.
MarkupCounts CountMarkup(string_view part, bool previousInWord) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(part.data());
    const auto inWord = [](unsigned char c) -> unsigned { return (c > 32) & (c != ','); };
    MarkupCounts counts;
    unsigned previous = previousInWord;
    for (std::size_t begin = 0; begin < part.size();) {
        const std::size_t end = std::min(begin + 255, part.size());
        std::uint8_t tags = p[begin] == '<', attributes = p[begin] == '=';
        std::uint8_t words = static_cast<std::uint8_t>(inWord(p[begin]) & ~previous & 1u);
        for (std::size_t i = begin + 1; i < end; ++i) {
            tags = static_cast<std::uint8_t>(tags + (p[i] == '<'));
            attributes = static_cast<std::uint8_t>(attributes + (p[i] == '='));
            words = static_cast<std::uint8_t>(words + (inWord(p[i]) & ~inWord(p[i - 1]) & 1u));
        }
        previous = inWord(p[end - 1]);
        counts.tags += tags;
        counts.attributes += attributes;
        counts.words += words;
        begin = end;
    }
    return counts;
}

} // namespace

DocumentEstimate EstimateDocument(string_view bytes)
{
    constexpr std::size_t Chunk = std::size_t{4} << 20;
    const std::size_t chunks = (bytes.size() + Chunk - 1) / Chunk;
    std::vector<MarkupCounts> counts(chunks);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        const bool previous = c > 0 && static_cast<unsigned char>(bytes[c * Chunk - 1]) > 32 && bytes[c * Chunk - 1] != ',';
        counts[c] = CountMarkup(bytes.substr(c * Chunk, Chunk), previous);
    });
    DocumentEstimate estimate;
    std::uint64_t attributes = 0;
    for (const MarkupCounts& part : counts) {
        estimate.tags += part.tags;
        attributes += part.attributes;
        estimate.words += part.words;
    }
    estimate.bytes =
        estimate.tags * TreeBytesPerNode + attributes * TreeBytesPerAttribute + estimate.words * BytesPerNumber;
    return estimate;
}

} // namespace velura::collada_detail
