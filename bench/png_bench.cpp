// PNG at 2048 x 2048 in memory: the program's writer and reader beside Qt's own (libpng), on
// a picture of smooth gradients and noise with a soft alpha, as baked textures are.
// Wall-clock time.
#include "platform/image_codecs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

namespace velura {
namespace {

// Times PNG encoding and decoding on two fixed pictures, so that the program's codec and Qt's can
// be compared on equal input. Picture, Encoded and BakedPicture each build their data on first use
// and keep it for the whole process, and the benchmarks share it. The encoders also report the
// size of their output, since a faster writer may simply compress less. Both decoders read the
// same bytes, those the program's own writer made.
constexpr int Side = 2048;

const PlatformImage& Picture()
{
    static const PlatformImage picture = [] {
        // The fixed seed gives the same noise in every run, which keeps the reported sizes
        // comparable.
        std::mt19937 rng(5);
        PlatformImage p{Side, Side, std::vector<std::uint32_t>(static_cast<std::size_t>(Side) * Side)};
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                // The wave stays within 7 to 247 and the noise adds at most 5, so red ends at 252
                // and never wraps.
                const auto r = static_cast<std::uint32_t>(127 + 120 * std::sin(x * 0.01 + y * 0.004)) + rng() % 6;
                // At x = 2047 the division gives 255, so each gradient crosses the picture once
                // without wrapping.
                const auto g = static_cast<std::uint32_t>(x / 8) & 0xFF, b = static_cast<std::uint32_t>(y / 8) & 0xFF;
                // Alpha climbs from 192 to 255 over 64 rows, then starts again.
                const auto a = 0xC0u + static_cast<std::uint32_t>(y % 64);
                p.argb[static_cast<std::size_t>(y) * Side + static_cast<std::size_t>(x)] =
                    a << 24 | (r & 0xFF) << 16 | g << 8 | b;
            }
        return p;
    }();
    return picture;
}

const std::string& Encoded()
{
    static const std::string bytes = EncodePlatformImage(Picture(), "png");
    return bytes;
}

void BM_EncodePNG_2048(benchmark::State& state)
{
    // Builds the picture and its encoded form ahead of the loop, so neither is timed; the size
    // counter below reuses the result.
    Encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePlatformImage(Picture(), "png"));
    state.counters["bytes"] = static_cast<double>(Encoded().size());
}

// Qt's own writer (libpng) on the picture, with the size of its file.
void QtWriterRun(benchmark::State& state, const PlatformImage& picture)
{
    // QImage wraps the pixels without copying them, so the picture must outlive it; both callers
    // pass a static one. Format_ARGB32 matches the packing of alpha in the top byte down to blue
    // in the lowest.
    const QImage image(reinterpret_cast<const uchar*>(picture.argb.data()), Side, Side, Side * 4,
                       QImage::Format_ARGB32);
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_EncodePNG_QtWriter_2048(benchmark::State& state) { QtWriterRun(state, Picture()); }

// A baked texture: white but for rows of painted spots, so that most bands are runs.
const PlatformImage& BakedPicture()
{
    static const PlatformImage picture = [] {
        std::mt19937 rng(9);
        PlatformImage p{Side, Side, std::vector<std::uint32_t>(static_cast<std::size_t>(Side) * Side, 0xFFFFFFFFu)};
        // Bands of 96 rows: rows 0 to 95 get spots, 96 to 287 stay white, 288 to 383 get spots
        // again. A painted row has at most eight, as two draws may hit the same column.
        for (int y = 0; y < Side; ++y)
            if (y / 96 % 3 == 0)
                for (int k = 0; k < 8; ++k)
                    p.argb[static_cast<std::size_t>(y) * Side + rng() % Side] = rng() | 0xFF000000u;
        return p;
    }();
    return picture;
}

void BM_EncodePNG_Baked_2048(benchmark::State& state)
{
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = EncodePlatformImage(BakedPicture(), "png");
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_EncodePNG_Baked_QtWriter_2048(benchmark::State& state) { QtWriterRun(state, BakedPicture()); }

void BM_DecodePNG_2048(benchmark::State& state)
{
    const std::string& bytes = Encoded(); // made before the clock runs
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePlatformImage(bytes, "png", "bench.png"));
}

void BM_DecodePNG_QtReader_2048(benchmark::State& state)
{
    // Refers to the static string's bytes without a copy, so the loop times decoding alone.
    const QByteArray bytes = QByteArray::fromRawData(Encoded().data(), static_cast<qsizetype>(Encoded().size()));
    for (auto _ : state) {
        QImage image;
        image.loadFromData(bytes, "png");
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_EncodePNG_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePNG_QtWriter_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePNG_Baked_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePNG_Baked_QtWriter_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePNG_2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePNG_QtReader_2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velura
