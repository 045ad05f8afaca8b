// The 3D preview on a real OpenGL context (run under a virtual X display with Mesa's
// software renderer: xvfb-run -a env QT_QPA_PLATFORM=xcb velura_bench --benchmark_filter=Preview):
// building and uploading the meshes of a model of a million faces, uploading a 2048 x 2048
// texture with its mipmaps, one frame of a 100,000-face textured model at 800 x 600, and the
// process memory over 100 model loads. Each measured step ends with glFinish, so the GL's
// work is counted, not only its queueing.
#include "ui/preview/preview_renderer.h"
#include "ui/preview/preview_widget.h"
#include "ui/preview/qt_gl.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace velura::ui {
namespace {

// A sphere of radius 1 from a latitude-longitude grid, cut to exactly faces triangles, with
// texture coordinates across the grid and normals pointing inward.
TOBJStates SphereOf(std::size_t faces)
{
    const auto side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(faces) / 2)));
    const auto at = [side](int i, int j) {
        const double theta = std::numbers::pi * i / side, phi = 2 * std::numbers::pi * j / side;
        return TDbl3D{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    };
    TOBJState object;
    object.f.reserve(faces);
    for (int i = 0; i < side && object.f.size() < faces; ++i)
        for (int j = 0; j < side && object.f.size() < faces; ++j) {
            const TDbl3D a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const auto uv = [side](int r, int col) { return TDbl2D{static_cast<double>(col) / side, static_cast<double>(r) / side}; };
            const auto in = [](TDbl3D p) { return TDbl3D{-p.x, -p.y, -p.z}; };
            object.f.push_back({{a, b, c}, {uv(i, j), uv(i + 1, j), uv(i + 1, j + 1)}, {in(a), in(b), in(c)}, in(a)});
            if (object.f.size() < faces)
                object.f.push_back({{a, c, d}, {uv(i, j), uv(i + 1, j + 1), uv(i, j + 1)}, {in(a), in(c), in(d)}, in(a)});
        }
    object.c = static_cast<std::int32_t>(object.f.size());
    TOBJStates model;
    model.CS.push_back(std::move(object));
    model.Count = 1;
    return model;
}

Bitmap Checker(int size)
{
    Bitmap image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.SetPixel(x, y, ((x / 64 + y / 64) % 2) ? 0xFFFF8040 : 0xFF4080FF);
    return image;
}

// One OpenGL 3.3 core context on an offscreen surface with an 800 x 600 target, made once.
struct TBenchGl {
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    // Made once the application exists.
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    QOpenGLFunctions_3_3_Core functions;
    std::unique_ptr<TQtGl> gl;
    bool ok = false;

    TBenchGl()
    {
        if (!QGuiApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(format);
        surface->create();
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!context->create() || !context->makeCurrent(surface.get()) || !functions.initializeOpenGLFunctions())
            return;
        target = std::make_unique<QOpenGLFramebufferObject>(800, 600, QOpenGLFramebufferObject::Depth);
        target->bind();
        gl = std::make_unique<TQtGl>(functions);
        ok = true;
    }
};

TBenchGl* Gl(benchmark::State& state)
{
    static TBenchGl instance;
    if (!instance.ok)
        state.SkipWithError("no OpenGL 3.3 core context (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    return instance.ok ? &instance : nullptr;
}

long ResidentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * 4;
}

void BM_PreviewMeshData_1M(benchmark::State& state)
{
    const TOBJStates model = SphereOf(1'000'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildPreviewMesh(model.CS[0]));
}
BENCHMARK(BM_PreviewMeshData_1M)->Unit(benchmark::kMillisecond);

void BM_PreviewMeshBuildAndUpload_1M(benchmark::State& state)
{
    TBenchGl* bench = Gl(state);
    if (!bench)
        return;
    const TOBJStates model = SphereOf(1'000'000);
    TPreviewRenderer renderer;
    if (!InitializeWithPreviewShaders(renderer, *bench->gl)) {
        state.SkipWithError("shaders did not build");
        return;
    }
    renderer.Render(*bench->gl, 1, 1);
    for (auto _ : state) {
        // SetModel builds the meshes; the next frame uploads and draws them (at 1 x 1 the
        // vertex shading of 3,000,000 corners is what the drawing costs).
        renderer.SetModel(model);
        renderer.Render(*bench->gl, 1, 1);
        bench->functions.glFinish();
    }
    renderer.Release(*bench->gl);
    state.counters["gl_errors"] = renderer.GlErrorCount();
}
BENCHMARK(BM_PreviewMeshBuildAndUpload_1M)->Unit(benchmark::kMillisecond);

// The mesh data and its upload alone, without the first frame's vertex shading.
void BM_PreviewMeshBuildAndUploadOnly_1M(benchmark::State& state)
{
    TBenchGl* bench = Gl(state);
    if (!bench)
        return;
    const TOBJStates model = SphereOf(1'000'000);
    for (auto _ : state) {
        const TPreviewMesh mesh = BuildPreviewMesh(model.CS[0]);
        const std::uint32_t name = bench->gl->CreateMesh(mesh.vertices, mesh.indices);
        bench->functions.glFinish();
        state.PauseTiming();
        bench->gl->DeleteMesh(name);
        state.ResumeTiming();
    }
    state.counters["gl_error"] = bench->gl->TakeError();
}
BENCHMARK(BM_PreviewMeshBuildAndUploadOnly_1M)->Unit(benchmark::kMillisecond);

void BM_PreviewTextureUpload_2048(benchmark::State& state)
{
    TBenchGl* bench = Gl(state);
    if (!bench)
        return;
    const Bitmap image = Checker(2048);
    const std::uint32_t texture = bench->gl->CreateTexture();
    for (auto _ : state) {
        bench->gl->UploadTexture(texture, image);
        bench->functions.glFinish();
    }
    bench->gl->DeleteTexture(texture);
    state.counters["gl_error"] = bench->gl->TakeError();
}
BENCHMARK(BM_PreviewTextureUpload_2048)->Unit(benchmark::kMillisecond);

// Rows of the 2048 texture anew with their mipmaps, as a live update hands them: every
// second row of the upper half (arg 0: the rows one run, 1: two runs of half of them).
void BM_PreviewTextureRowsUpload_2048(benchmark::State& state)
{
    TBenchGl* bench = Gl(state);
    if (!bench)
        return;
    const Bitmap image = Checker(2048);
    std::vector<int> rows;
    for (int y = 0; y < 1024; ++y)
        rows.push_back(state.range(0) == 0 ? 256 + y : (y < 512 ? y : 1024 + y));
    const std::uint32_t texture = bench->gl->CreateTexture();
    bench->gl->UploadTextureRows(texture, image, rows); // the first rows go up whole
    for (auto _ : state) {
        bench->gl->UploadTextureRows(texture, image, rows);
        bench->functions.glFinish();
    }
    bench->gl->DeleteTexture(texture);
    state.counters["gl_error"] = bench->gl->TakeError();
}
BENCHMARK(BM_PreviewTextureRowsUpload_2048)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PreviewFrame_100k_800x600(benchmark::State& state)
{
    TBenchGl* bench = Gl(state);
    if (!bench)
        return;
    TPreviewRenderer renderer;
    if (!InitializeWithPreviewShaders(renderer, *bench->gl)) {
        state.SkipWithError("shaders did not build");
        return;
    }
    renderer.SetModel(SphereOf(100'000));
    renderer.SetTexture(0, Checker(1024), state.range(0) != 0);
    renderer.SetSourcePlane(SourcePlaneOf(0, TSoRect{}));
    renderer.SetSourcePlaneTexture(Checker(512));
    renderer.Render(*bench->gl, 800, 600);
    bench->functions.glFinish();
    for (auto _ : state) {
        renderer.Render(*bench->gl, 800, 600);
        bench->functions.glFinish();
    }
    state.counters["gl_errors"] = renderer.GlErrorCount();
    renderer.Release(*bench->gl);
}
// 0: the lit material, 1: FullBright.
BENCHMARK(BM_PreviewFrame_100k_800x600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Not a speed: how much the process grows over 100 loads of a 100,000-face model with its
// texture (Mesa's software renderer keeps the GL's buffers in the process).
void BM_PreviewMemoryOver100Loads(benchmark::State& state)
{
    TBenchGl* bench = Gl(state);
    if (!bench)
        return;
    const TOBJStates model = SphereOf(100'000);
    const Bitmap image = Checker(1024);
    TPreviewRenderer renderer;
    if (!InitializeWithPreviewShaders(renderer, *bench->gl)) {
        state.SkipWithError("shaders did not build");
        return;
    }
    const auto load = [&] {
        renderer.SetModel(model);
        renderer.SetTexture(0, image, false);
        renderer.Render(*bench->gl, 800, 600);
        bench->functions.glFinish();
    };
    for (int i = 0; i < 5; ++i)
        load(); // the allocators settle
    const long before = ResidentKilobytes();
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
            load();
    state.counters["rss_growth_MB"] = static_cast<double>(ResidentKilobytes() - before) / 1024;
    state.counters["rss_MB"] = static_cast<double>(ResidentKilobytes()) / 1024;
    renderer.Release(*bench->gl);
}
BENCHMARK(BM_PreviewMemoryOver100Loads)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velura::ui
