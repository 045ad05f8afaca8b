// Edge lines and distance rings of one object.
#include "bake/sumi_distance.h"

#include "bake/texel_walk.h"
#include "geometry/model_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace velura {

bool SumiLineEnd(double c, int N, std::int64_t& texel) noexcept
{
    const double r = std::round(c * (N - 1));
    constexpr double limit = 0x1p29;
    if (!(r >= -limit && r <= limit))
        return false;
    texel = static_cast<std::int64_t>(r);
    return true;
}

void SumiDrawEdgeLines(const TOBJState& object, const std::vector<TSumiFace>& sumiObject, TTxShadowMap& Dm)
{
    FillTexelMap(Dm, UnsetTexel);
    const int N = Dm.N();
    if (N < 1)
        return;
    const std::size_t c = std::min(ValidFaceCount(object), sumiObject.size());
    for (std::size_t k = 0; k < c; ++k) {
        const TObjFace& face = object.f[k];
        for (int e = 0; e < 3; ++e) {
            if (sumiObject[k].EdgeValue[static_cast<std::size_t>(e)] == 0)
                continue;
            const TDbl2D a = face.t[static_cast<std::size_t>(e)], b = face.t[static_cast<std::size_t>(SumiNext(e))];
            std::int64_t x1, y1, x2, y2;
            if (!SumiLineEnd(a.u, N, x1) || !SumiLineEnd(a.v, N, y1) || !SumiLineEnd(b.u, N, x2)
                || !SumiLineEnd(b.v, N, y2))
                continue;
            SumiLineTexels(x1, y1, x2, y2, N, [&](int x, int y) { Dm(x, y) = 0; });
        }
    }
}

namespace {

// The faces of the object by region, ascending, face order within a region.
std::vector<std::pair<std::int32_t, std::uint32_t>> FacesByRegion(const std::vector<TSumiFace>& sumiObject,
                                                                  std::size_t c, std::int32_t K)
{
    std::vector<std::pair<std::int32_t, std::uint32_t>> order;
    order.reserve(c);
    for (std::size_t k = 0; k < c; ++k) {
        const std::int32_t r = sumiObject[k].Region;
        if (r >= 0 && r <= K)
            order.emplace_back(r, static_cast<std::uint32_t>(k));
    }
    std::sort(order.begin(), order.end());
    return order;
}

// The texels of a map of side N around texel t (8 neighbours, wrapped), each as fn(index).
struct TNeighbours {
    int N;
    template <class Fn>
    void operator()(std::uint32_t t, Fn&& fn) const
    {
        const auto n = static_cast<std::uint32_t>(N);
        const int x = static_cast<int>(t % n), y = static_cast<int>(t / n);
        const int xs[3] = {x == 0 ? N - 1 : x - 1, x, x + 1 == N ? 0 : x + 1};
        const int ys[3] = {y == 0 ? N - 1 : y - 1, y, y + 1 == N ? 0 : y + 1};
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a)
                if (a != 1 || b != 1)
                    fn(static_cast<std::uint32_t>(xs[a]) + static_cast<std::uint32_t>(ys[b]) * n);
    }
};

// One region's rings. members: its texels, each once; stamp[t] == walk marks them. Returns
// b, the ring count. Ring j (j >= 1) sets j + 1 on unset texels of the region next to a
// texel of value j; those are the texels ring j - 1 set, since earlier regions hold 0 or
// values scaled into (0, 0.5], never a whole number above 0.
class TRings {
public:
    TRings(int N, double* dm, const std::vector<std::uint32_t>& stamp)
        : N_(N), lastRing_(N / 2), dm_(dm), stamp_(stamp), near_{N}
    {
        // Bands of at least two rows, at most 64 of them.
        bandRows_ = std::max(2, (N + 63) / 64);
        bands_ = (N + bandRows_ - 1) / bandRows_;
        frontier_.resize(static_cast<std::size_t>(bands_));
        next_.resize(static_cast<std::size_t>(bands_));
        members_.resize(static_cast<std::size_t>(bands_));
    }

    int Run(const std::vector<std::uint32_t>& members, std::uint32_t walk)
    {
        return members.size() < ParallelTexels ? RunHere(members, walk) : RunInBands(members, walk);
    }

private:
    // Below this many texels a region's rings run on the calling thread.
    static constexpr std::size_t ParallelTexels = 16384;

    bool TouchesLine(std::uint32_t t) const
    {
        bool touches = false;
        near_(t, [&](std::uint32_t n) { touches = touches || dm_[n] == 0; });
        return touches;
    }

    int RunHere(const std::vector<std::uint32_t>& members, std::uint32_t walk)
    {
        std::vector<std::uint32_t>& frontier = frontier_[0];
        std::vector<std::uint32_t>& next = next_[0];
        frontier.clear();
        for (std::uint32_t t : members)
            if (dm_[t] == UnsetTexel && TouchesLine(t))
                frontier.push_back(t);
        if (frontier.empty())
            return 0;
        for (std::uint32_t t : frontier)
            dm_[t] = 1;
        for (int j = 1;; ++j) {
            if (j > lastRing_)
                return lastRing_ + 1;
            next.clear();
            const double value = j + 1;
            for (std::uint32_t t : frontier)
                near_(t, [&](std::uint32_t n) {
                    if (stamp_[n] == walk && dm_[n] == UnsetTexel) {
                        dm_[n] = value;
                        next.push_back(n);
                    }
                });
            if (next.empty())
                return j;
            frontier.swap(next);
        }
    }

    // The same rings with the rows in bands: a band writes only its own rows, taking its new
    // texels from the previous ring's texels of its own band and of the bands beside it.
    int RunInBands(const std::vector<std::uint32_t>& members, std::uint32_t walk)
    {
        const auto n = static_cast<std::uint32_t>(N_);
        auto bandOf = [&](std::uint32_t t) { return static_cast<int>(t / n) / bandRows_; };
        for (auto& m : members_)
            m.clear();
        for (std::uint32_t t : members)
            members_[static_cast<std::size_t>(bandOf(t))].push_back(t);
        // Ring 0 in two steps, so that no band writes a texel another is reading.
        tbb::parallel_for(0, bands_, [&](int b) {
            auto& f = frontier_[static_cast<std::size_t>(b)];
            f.clear();
            for (std::uint32_t t : members_[static_cast<std::size_t>(b)])
                if (dm_[t] == UnsetTexel && TouchesLine(t))
                    f.push_back(t);
        });
        std::atomic<bool> any{false};
        tbb::parallel_for(0, bands_, [&](int b) {
            const auto& f = frontier_[static_cast<std::size_t>(b)];
            for (std::uint32_t t : f)
                dm_[t] = 1;
            if (!f.empty())
                any.store(true, std::memory_order_relaxed);
        });
        if (!any.load())
            return 0;
        for (int j = 1;; ++j) {
            if (j > lastRing_)
                return lastRing_ + 1;
            const double value = j + 1;
            std::atomic<bool> changed{false};
            tbb::parallel_for(0, bands_, [&](int b) {
                auto& out = next_[static_cast<std::size_t>(b)];
                out.clear();
                int sources[3] = {b, b == 0 ? bands_ - 1 : b - 1, b + 1 == bands_ ? 0 : b + 1};
                const int sourceCount = bands_ >= 3 ? 3 : bands_;
                if (bands_ == 2)
                    sources[1] = 1 - b;
                // A texel of a band beside reaches this band only from the row next to it.
                const int first = b * bandRows_, last = std::min(N_, first + bandRows_) - 1;
                const int above = first == 0 ? N_ - 1 : first - 1, below = last + 1 == N_ ? 0 : last + 1;
                for (int i = 0; i < sourceCount; ++i)
                    for (std::uint32_t t : frontier_[static_cast<std::size_t>(sources[i])]) {
                        if (i > 0) {
                            const int row = static_cast<int>(t / n);
                            if (row != above && row != below)
                                continue;
                        }
                        near_(t, [&](std::uint32_t m) {
                            if (bandOf(m) == b && stamp_[m] == walk && dm_[m] == UnsetTexel) {
                                dm_[m] = value;
                                out.push_back(m);
                            }
                        });
                    }
                if (!out.empty())
                    changed.store(true, std::memory_order_relaxed);
            });
            if (!changed.load())
                return j;
            frontier_.swap(next_);
        }
    }

    int N_, lastRing_;
    double* dm_;
    const std::vector<std::uint32_t>& stamp_;
    TNeighbours near_;
    int bandRows_ = 1, bands_ = 1;
    std::vector<std::vector<std::uint32_t>> frontier_, next_, members_;
};

} // namespace

void SumiDistance(std::int32_t K, const TOBJState& object, const std::vector<TSumiFace>& sumiObject, TTxShadowMap& Dm)
{
    const int N = Dm.N();
    if (N < 1)
        return;
    const std::size_t c = std::min(ValidFaceCount(object), sumiObject.size());
    const auto order = FacesByRegion(sumiObject, c, K);
    const std::size_t texels = static_cast<std::size_t>(N) * static_cast<std::size_t>(N);
    // stamp[t] = the number of the region walk that found texel t among its faces' texels.
    std::vector<std::uint32_t> stamp(texels, 0);
    std::vector<std::uint32_t> members;
    double* dm = Dm.Row(0);
    TRings rings(N, dm, stamp);
    std::uint32_t walk = 0;
    for (std::size_t at = 0; at < order.size();) {
        const std::int32_t r = order[at].first;
        ++walk;
        members.clear();
        for (; at < order.size() && order[at].first == r; ++at) {
            const TObjFace& face = object.f[order[at].second];
            WalkTexels(UVTriangleSetup(face.t, object.UVProf, N), N, 0, N, [&](int tx, int ty, double, double, double) {
                const std::size_t t = static_cast<std::size_t>(tx) + static_cast<std::size_t>(ty) * static_cast<std::size_t>(N);
                if (stamp[t] != walk) {
                    stamp[t] = walk;
                    members.push_back(static_cast<std::uint32_t>(t));
                }
            });
        }
        const int b = rings.Run(members, walk);
        if (b > 0) {
            const double scale = 2.0 * b;
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, members.size(), 8192),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                      const std::uint32_t t = members[i];
                                      if (dm[t] > 0.5)
                                          dm[t] /= scale;
                                  }
                              });
        }
    }
}

} // namespace velura
