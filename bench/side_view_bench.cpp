// The side view's redraw: one whole RefreshSideView (the silhouette's depth map of a
// 100,000-face model, the drawing into a 1000 x 700 view, the hand-over to the view), a drag
// step (a mouse move that redraws, showing the silhouette it has), and the two parts alone.
// A drag stays at 60 frames a second while a redraw takes under 16 ms.
#include "app/side_view_drawing.h"
#include "app/workspace.h"
#include "bake/silhouette.h"
#include "geometry/normals.h"

#include "bench_models.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

using namespace velura;
using bench::Torus100k;


// A view of a fixed size that shows nothing: what is measured is the Workspace's part.
class BenchSideView final : public ISideView {
public:
    TViewSize ViewSize() const override { return {1000, 700}; }
    void SetViewCursor(TCursorKind) override {}
    void DrawSideView(const Bitmap& drawing) override { benchmark::DoNotOptimize(drawing.Pixels().data()); }
    void SetScrollBarPositions(TScrollBarPositions) override {}
    void ShowPopupMenu(TScreenPoint) override {}
};

struct BenchWorkspace {
    BenchWorkspace()
    {
        ws.AttachSideView(&view);
        ws.CS = Torus100k();  // 100,000 faces
        ws.RefreshSideView(); // the first redraw makes the bitmaps
    }
    BenchSideView view;
    Workspace ws{std::filesystem::temp_directory_path() / "velura-side-view-bench"};
};

BenchWorkspace& Bench()
{
    static BenchWorkspace bench;
    return bench;
}

void BM_SideViewRefresh(benchmark::State& state)
{
    Workspace& ws = Bench().ws;
    for (auto _ : state)
        ws.RefreshSideView();
}
BENCHMARK(BM_SideViewRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole placement dragged back and forth: each move is one redraw, the model and side
// unchanged.
void BM_SideViewDragStep(benchmark::State& state)
{
    Workspace& ws = Bench().ws;
    using Kind = TPointerEvent::Kind;
    ws.SideViewPointer({Kind::Press, 500, 350, TMouseButton::Left, {}});
    float x = 500;
    for (auto _ : state) {
        x = x > 540 ? 500 : x + 3;
        ws.SideViewPointer({Kind::Move, x, 350, TMouseButton::Left, {}});
    }
    ws.SideViewPointer({Kind::Release, x, 350, TMouseButton::Left, {}});
}
BENCHMARK(BM_SideViewDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts: the silhouette of the 100,000 faces, and the drawing without it.
void BM_SideViewSilhouette(benchmark::State& state)
{
    const TOBJStates& model = Bench().ws.CS;
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawSilhouette(model, 0, 128));
}
BENCHMARK(BM_SideViewSilhouette)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SideViewDrawing(benchmark::State& state)
{
    Workspace& ws = Bench().ws;
    TSideViewDrawing drawing;
    const TSideViewScene scene{&ws.SilhouetteBmp, &ws.SoPreview[0], ws.SoRect[0], SideAxes[0]};
    for (auto _ : state)
        benchmark::DoNotOptimize(drawing.Draw({1000, 700}, ws.ViewTransform, scene).Pixels().data());
}
BENCHMARK(BM_SideViewDrawing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
