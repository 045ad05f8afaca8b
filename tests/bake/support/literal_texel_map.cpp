// The smoothing filter as the rules read: into a second map filled with fill, then copied back.
#include "literal_texel_map.h"

#include "literal_texel_walk.h"

#include <cstddef>

namespace velura::test {

// Replaces each texel by the weighted mean of the set texels in a wrapped window around it, with
// -2.0 marking an unset one. The results go into a second map, so no sum reads a texel already
// smoothed. A texel whose window holds nothing set gets fill.
void LiteralSmooth(LiteralMap& map, int N, double fill)
{
    const double k[5] = {1, 2, 4, 2, 1};
    LiteralMap second(static_cast<std::size_t>(N) * N, fill);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            // An unset texel looks one step round with the weights 2, 4, 2; a set one looks two
            // steps round with all five.
            const int r = map[static_cast<std::size_t>(i * N + j)] == -2.0 ? 1 : 2;
            double sum = 0, total = 0;
            for (int a = -r; a <= r; ++a)
                for (int b = -r; b <= r; ++b) {
                    const double value = map[static_cast<std::size_t>(LiteralWrap(i + a, N) * N + LiteralWrap(j + b, N))];
                    if (value != -2.0) {
                        sum += value * (k[a + 2] * k[b + 2]);
                        total += k[a + 2] * k[b + 2];
                    }
                }
            if (total != 0)
                second[static_cast<std::size_t>(i * N + j)] = sum / total;
        }
    map = second;
}

} // namespace velura::test
