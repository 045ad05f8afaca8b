// Region labelling: neighbour pairs across smooth edges, the first pass in face order with
// union-find, then the two renumbering sweeps.
#include "bake/sumi_regions.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace velura {

namespace {

class TUnionFind {
public:
    explicit TUnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), std::uint32_t{0}); }
    std::uint32_t Find(std::uint32_t a) noexcept
    {
        while (parent_[a] != a) {
            parent_[a] = parent_[parent_[a]];
            a = parent_[a];
        }
        return a;
    }
    // The root of the joined set (one of the two roots).
    std::uint32_t Join(std::uint32_t a, std::uint32_t b) noexcept
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent_[b] = a;
        return a;
    }

private:
    std::vector<std::uint32_t> parent_;
};

// For every face, the faces across its smooth edges (edge k ascending, then the neighbours
// in ascending order), as one list with offsets.
struct TSmoothPairs {
    std::vector<std::size_t> start; // faces + 1
    std::vector<std::uint32_t> other;
};

TSmoothPairs SmoothPairsOf(const TSumiCorners& corners, const std::vector<const TSumiFace*>& faces)
{
    const std::size_t total = faces.size();
    const std::size_t chunkCount = total < 4096 ? 1 : std::min<std::size_t>(256, total / 1024);
    std::vector<std::vector<std::uint32_t>> lists(chunkCount);
    std::vector<std::vector<std::uint32_t>> counts(chunkCount);
    tbb::parallel_for(std::size_t{0}, chunkCount, [&](std::size_t chunk) {
        const std::size_t begin = total * chunk / chunkCount, end = total * (chunk + 1) / chunkCount;
        std::vector<std::size_t> scratch;
        std::vector<std::uint32_t>& list = lists[chunk];
        std::vector<std::uint32_t>& count = counts[chunk];
        count.resize(end - begin);
        for (std::size_t g = begin; g < end; ++g) {
            const std::size_t before = list.size();
            if (!corners.Degenerate(g)) {
                const TObjFace& f = corners.FaceAt(g);
                for (int k = 0; k < 3; ++k) {
                    if (faces[g]->EdgeValue[static_cast<std::size_t>(k)] != 0)
                        continue;
                    corners.Neighbours(f.v[static_cast<std::size_t>(k)], f.v[static_cast<std::size_t>(SumiNext(k))],
                                       scratch,
                                       [&](std::size_t other, int) { list.push_back(static_cast<std::uint32_t>(other)); });
                }
            }
            count[g - begin] = static_cast<std::uint32_t>(list.size() - before);
        }
    });
    TSmoothPairs pairs;
    pairs.start.resize(total + 1);
    std::size_t at = 0, g = 0;
    for (std::size_t chunk = 0; chunk < chunkCount; ++chunk)
        for (std::uint32_t n : counts[chunk]) {
            pairs.start[g++] = at;
            at += n;
        }
    pairs.start[total] = at;
    pairs.other.reserve(at);
    for (const auto& list : lists)
        pairs.other.insert(pairs.other.end(), list.begin(), list.end());
    return pairs;
}

} // namespace

std::int32_t SumiLabelRegions(const TSumiCorners& corners, TSumi& sumi)
{
    const std::size_t total = corners.FaceCount();
    std::vector<TSumiFace*> faces;
    faces.reserve(total);
    for (auto& object : sumi)
        for (TSumiFace& face : object)
            faces.push_back(&face);
    if (faces.size() != total)
        return 0; // not the classification of this model
    const TSmoothPairs pairs = SmoothPairsOf(corners, std::vector<const TSumiFace*>(faces.begin(), faces.end()));

    // First pass: a region is a set of the union-find, its number kept at the root. A face
    // without a region opens one with a fresh number; its smooth neighbours join its region
    // (a neighbour's whole region takes its number).
    TUnionFind sets(total);
    std::vector<std::int64_t> number(total, -1); // at a root; -1: not yet in a region
    std::int64_t counter = 0;
    for (std::size_t f = 0; f < total; ++f) {
        if (corners.Degenerate(f))
            continue;
        std::uint32_t root = sets.Find(static_cast<std::uint32_t>(f));
        if (number[root] < 0)
            number[root] = counter++;
        const std::int64_t R = number[root];
        for (std::size_t p = pairs.start[f]; p < pairs.start[f + 1]; ++p) {
            const std::uint32_t g = pairs.other[p];
            const std::uint32_t gRoot = sets.Find(g);
            if (gRoot == root)
                continue;
            if (number[gRoot] < 0 && gRoot == g) {
                // Not in a region yet: it is a set of its own.
                root = sets.Join(root, g);
            } else {
                root = sets.Join(root, gRoot);
            }
            number[root] = R;
        }
    }
    std::int64_t M = 0;
    for (std::size_t f = 0; f < total; ++f)
        if (!corners.Degenerate(f))
            M = std::max(M, number[sets.Find(static_cast<std::uint32_t>(f))]);

    // First sweep: regions (the degenerate faces being one) by first face, numbered M + 1 on.
    // rank[f] = that order.
    std::vector<std::uint32_t> rank(total);
    std::vector<std::uint32_t> rankOfRoot(total, UINT32_MAX);
    std::uint32_t regions = 0, degenerateRank = UINT32_MAX;
    for (std::size_t f = 0; f < total; ++f) {
        std::uint32_t& r = corners.Degenerate(f) ? degenerateRank : rankOfRoot[sets.Find(static_cast<std::uint32_t>(f))];
        if (r == UINT32_MAX)
            r = regions++;
        rank[f] = r;
    }

    // Second sweep, face by face: a face whose region's number is above M gives that number's
    // whole region the counter, then the counter rises. Numbers that meet are one region from
    // then on, as they are in the sweep itself.
    TUnionFind groups(regions);
    std::vector<std::int64_t> value(regions);
    const std::size_t valueRange = static_cast<std::size_t>(M) + regions + total + 2;
    std::vector<std::int64_t> owner(valueRange, -1); // value -> group
    for (std::uint32_t r = 0; r < regions; ++r) {
        value[r] = M + 1 + r;
        owner[static_cast<std::size_t>(value[r])] = r;
    }
    counter = 0;
    for (std::size_t f = 0; f < total; ++f) {
        std::uint32_t group = groups.Find(rank[f]);
        const std::int64_t v = value[group];
        if (v <= M)
            continue;
        owner[static_cast<std::size_t>(v)] = -1;
        const std::int64_t held = owner[static_cast<std::size_t>(counter)];
        if (held >= 0)
            group = groups.Join(group, static_cast<std::uint32_t>(held));
        value[group] = counter;
        owner[static_cast<std::size_t>(counter)] = group;
        ++counter;
    }
    for (std::size_t f = 0; f < total; ++f)
        faces[f]->Region = static_cast<std::int32_t>(value[groups.Find(rank[f])]);
    return static_cast<std::int32_t>(counter);
}

} // namespace velura
