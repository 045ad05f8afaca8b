// PackBits encoding and bounded decoding of one row.
#include "imaging/packbits.h"

#include <algorithm>
#include <cstring>

namespace velura {

// Runs of 4 to 128 equal bytes become run packets; whatever lies between runs goes out as
// literal packets of at most 128 bytes. A run packet starts exactly where four equal bytes
// do, so scanning for those gives the same packets as weighing every byte in turn.
std::size_t PackBitsEncode(std::span<const std::uint8_t> row, std::uint8_t* out)
{
    const std::size_t n = row.size();
    const std::uint8_t* in = row.data();
    std::size_t written = 0;
    const auto literals = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t d = std::min<std::size_t>(128, to - from);
            out[written++] = static_cast<std::uint8_t>(d - 1);
            std::memcpy(out + written, in + from, d);
            written += d;
            from += d;
        }
    };
    std::size_t s = 0; // first pending literal byte
    std::size_t p = 0;
    while (p + 3 < n) {
        const std::uint8_t b = in[p];
        if (in[p + 1] != b || in[p + 2] != b || in[p + 3] != b) {
            ++p;
            continue;
        }
        literals(s, p);
        const std::size_t limit = std::min<std::size_t>(n, p + 128);
        std::size_t q = p + 4;
        while (q < limit && in[q] == b)
            ++q;
        out[written++] = static_cast<std::uint8_t>(257 - (q - p)); // 1 - r as a signed byte
        out[written++] = b;
        p = s = q;
    }
    literals(s, n);
    return written;
}

std::vector<std::uint8_t> PackBitsEncode(std::span<const std::uint8_t> row)
{
    std::vector<std::uint8_t> out(PackBitsMaxEncodedSize(row.size()));
    out.resize(PackBitsEncode(row, out.data()));
    return out;
}

std::size_t PackBitsDecode(std::span<const std::uint8_t> packed, std::span<std::uint8_t> row)
{
    std::size_t in = 0;
    std::size_t at = 0;
    while (in < packed.size() && at < row.size()) {
        const unsigned h = packed[in++];
        if (h < 128) {
            const std::size_t want = std::size_t{h} + 1;
            const std::size_t n = std::min({want, packed.size() - in, row.size() - at});
            std::memcpy(row.data() + at, packed.data() + in, n);
            in += want > packed.size() - in ? packed.size() - in : want;
            at += n;
        } else if (h > 128) {
            if (in == packed.size())
                break;
            const std::size_t n = std::min<std::size_t>(257 - h, row.size() - at);
            std::memset(row.data() + at, packed[in++], n);
            at += n;
        }
    }
    return at;
}

} // namespace velura
