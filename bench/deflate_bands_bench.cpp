// One PNG band's worth of filtered bytes (32 rows of a 2048-pixel texture, 256 KiB) through
// the coders the writer chooses between: libdeflate's level 4 and the run coder on a blank
// band (a white texture's rows with an edge and a few spots), libdeflate and the walk that
// makes its stream go on on a band of a photograph. Single-threaded CPU time.
#include "platform/deflate_join.h"
#include "platform/run_deflate.h"

#include <libdeflate.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace velura {
namespace {

constexpr std::size_t Row = 2048 * 4 + 1;
constexpr std::size_t Rows = 32;

const std::vector<std::uint8_t>& BlankBand()
{
    static const std::vector<std::uint8_t> band = [] {
        std::mt19937 rng(4);
        std::vector<std::uint8_t> b(Row * Rows, 0);
        for (std::size_t r = 0; r < Rows; ++r) {
            b[r * Row] = 2;
            b[r * Row + 1 + 4 * (1500 - 11 * r)] = 1;
            for (int k = 0; k < 3; ++k)
                b[r * Row + 1 + rng() % (Row - 1)] = static_cast<std::uint8_t>(rng());
        }
        return b;
    }();
    return band;
}

// Filtered rows of a smooth picture with noise: small values around zero.
const std::vector<std::uint8_t>& PhotoBand()
{
    static const std::vector<std::uint8_t> band = [] {
        std::mt19937 rng(5);
        std::vector<std::uint8_t> b(Row * Rows);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(static_cast<int>(std::lround(std::sin(static_cast<double>(i) * 0.001) * 3)) + static_cast<int>(rng() % 7) - 3);
        return b;
    }();
    return band;
}

std::vector<std::uint8_t> Libdeflate(const std::vector<std::uint8_t>& band, libdeflate_compressor* c)
{
    std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c, band.size()) + DeflateGoOnBytes);
    out.resize(libdeflate_deflate_compress(c, band.data(), band.size(), out.data(), out.size()));
    return out;
}

void LibdeflateRun(benchmark::State& state, const std::vector<std::uint8_t>& band)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(4);
    std::size_t size = 0;
    for (auto _ : state)
        size = Libdeflate(band, c).size();
    libdeflate_free_compressor(c);
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_BlankBand_Libdeflate4(benchmark::State& state) { LibdeflateRun(state, BlankBand()); }

void BM_BlankBand_RunCoder(benchmark::State& state)
{
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        DeflateRuns(BlankBand().data(), BlankBand().size(), Row, false, out);
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_PhotoBand_Libdeflate4(benchmark::State& state) { LibdeflateRun(state, PhotoBand()); }

void BM_PhotoBand_WalkAndGoOn(benchmark::State& state)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(4);
    const std::vector<std::uint8_t> stream = Libdeflate(PhotoBand(), c);
    libdeflate_free_compressor(c);
    std::vector<std::uint8_t> copy;
    for (auto _ : state) {
        copy = stream;
        copy.resize(stream.size() + DeflateGoOnBytes);
        DeflateBlockEnd end;
        if (!WalkDeflateBlocks(copy.data(), stream.size(), PhotoBand().size(), end))
            state.SkipWithError("the walk refused the stream");
        benchmark::DoNotOptimize(MakeDeflateGoOn(copy.data(), end));
    }
}

BENCHMARK(BM_BlankBand_Libdeflate4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlankBand_RunCoder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhotoBand_Libdeflate4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhotoBand_WalkAndGoOn)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velura
