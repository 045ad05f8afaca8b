// Edge lines and distance rings of one object.
#include "bake/sumi_distance.h"

#include "bake/texel_walk.h"
#include "geometry/model_ops.h"

#include <algorithm>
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

} // namespace

void SumiDistance(std::int32_t K, const TOBJState& object, const std::vector<TSumiFace>& sumiObject, TTxShadowMap& Dm)
{
    const int N = Dm.N();
    if (N < 1)
        return;
    const std::size_t c = std::min(ValidFaceCount(object), sumiObject.size());
    const auto order = FacesByRegion(sumiObject, c, K);
    const std::size_t texels = static_cast<std::size_t>(N) * static_cast<std::size_t>(N);
    // stamp[t] = 1 + the region walk that found texel t among its faces' texels.
    std::vector<std::uint32_t> stamp(texels, 0);
    std::vector<std::uint32_t> members, frontier, next;
    double* dm = Dm.Row(0);
    const int lastRing = N / 2;
    std::uint32_t walk = 0;
    auto neighbours = [N](std::uint32_t t, auto&& fn) {
        const int x = static_cast<int>(t % static_cast<std::uint32_t>(N));
        const int y = static_cast<int>(t / static_cast<std::uint32_t>(N));
        const int xs[3] = {x == 0 ? N - 1 : x - 1, x, x + 1 == N ? 0 : x + 1};
        const int ys[3] = {y == 0 ? N - 1 : y - 1, y, y + 1 == N ? 0 : y + 1};
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a)
                if (a != 1 || b != 1)
                    fn(static_cast<std::uint32_t>(xs[a]) + static_cast<std::uint32_t>(ys[b]) * static_cast<std::uint32_t>(N));
    };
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
        // Ring 0: unset texels next to a line.
        frontier.clear();
        for (std::uint32_t t : members) {
            if (dm[t] != UnsetTexel)
                continue;
            bool touches = false;
            neighbours(t, [&](std::uint32_t n) { touches = touches || dm[n] == 0; });
            if (touches)
                frontier.push_back(t);
        }
        for (std::uint32_t t : frontier)
            dm[t] = 1;
        // Ring j sets j + 1 on unset texels of the region next to a texel of value j, which
        // (for j >= 1) are the texels ring j - 1 set: earlier regions hold 0 or values scaled
        // into (0, 0.5], never a whole number above 0.
        int b = 0;
        if (!frontier.empty()) {
            int j = 1;
            for (;; ++j) {
                if (j > lastRing) {
                    b = lastRing + 1;
                    break;
                }
                next.clear();
                const double value = j + 1;
                for (std::uint32_t t : frontier)
                    neighbours(t, [&](std::uint32_t n) {
                        if (stamp[n] == walk && dm[n] == UnsetTexel) {
                            dm[n] = value;
                            next.push_back(n);
                        }
                    });
                if (next.empty()) {
                    b = j;
                    break;
                }
                frontier.swap(next);
            }
        }
        if (b > 0) {
            const double scale = 2.0 * b;
            for (std::uint32_t t : members)
                if (dm[t] > 0.5)
                    dm[t] /= scale;
        }
    }
}

} // namespace velura
