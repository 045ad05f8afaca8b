// Fuzz target for the DEFLATE block walker: any bytes give a defined answer, and a stream it
// takes whole is one zlib's inflate reads as that many bytes, ending where the walk says;
// made to go on and followed by an empty final block, it reads the same. The bytes are also
// run through the run coder, which zlib must read back as they are.
#include "platform/deflate_join.h"
#include "platform/run_deflate.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What zlib reads from a raw stream, and how many of its bytes it took; false if refused.
bool Inflate(const std::uint8_t* data, std::size_t size, std::string& out, std::size_t& used)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK) {
        char buffer[16384];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    used = size - z.avail_in;
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velura;
    if (size < 2)
        return 0;
    // The first two bytes are the count of bytes the stream should hold.
    const std::size_t expected = data[0] | std::size_t{data[1]} << 8;
    const std::uint8_t* stream = data + 2;
    const std::size_t streamSize = size - 2;
    std::vector<std::uint8_t> copy(stream, stream + streamSize);
    DeflateBlockEnd end;
    if (WalkDeflateBlocks(copy.data(), copy.size(), expected, end)) {
        std::string bytes;
        std::size_t used = 0;
        if (!Inflate(copy.data(), copy.size(), bytes, used) || bytes.size() != expected || used != (end.endBit + 7) / 8)
            std::abort();
        copy.resize(used + DeflateGoOnBytes);
        copy.resize(MakeDeflateGoOn(copy.data(), end));
        copy.push_back(0x03); // a final block of fixed codes that ends at once
        copy.push_back(0x00);
        std::string again;
        if (!Inflate(copy.data(), copy.size(), again, used) || again != bytes || used != copy.size())
            std::abort();
    }

    std::vector<std::uint8_t> coded;
    DeflateRuns(stream, streamSize, expected % 2000, true, coded);
    std::string back;
    std::size_t used = 0;
    if (!Inflate(coded.data(), coded.size(), back, used) || used != coded.size() || back.size() != streamSize
        || std::memcmp(back.data(), stream, streamSize) != 0)
        std::abort();
    return 0;
}
