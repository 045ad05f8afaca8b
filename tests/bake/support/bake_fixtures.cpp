// Views, models, textures, sources and the recording control of the bake tests.
#include "bake_fixtures.h"

#include "geometry/side_axes.h"
#include "support/model_builders.h"

namespace velura::test {

// Builds the repeatable inputs of the bake tests and records the progress a bake reports. The
// views run through the six sides and end with an oblique light; the models use fixed seeds. The
// remaining helpers turn plain parameters into settings, filled textures and a split source.
std::vector<View> Views()
{
    std::vector<View> views;
    for (int side = 0; side < 6; ++side)
        views.push_back({"side", SideAngles(side), SideViewDirection(side)});
    const TDbl3D light = NormalizeDbl3D({0.3, 0.8, -0.5});
    views.push_back({"light", LightAngles(light), light});
    return views;
}

std::vector<std::pair<const char*, TOBJStates>> Models()
{
    std::vector<std::pair<const char*, TOBJStates>> models;
    models.emplace_back("sphere", SphereModel());
    // The range -0.2..1.2 passes both ends of 0..1, so wrapping is exercised downwards as well as
    // upwards.
    models.emplace_back("random", ModelWithFaceNormals({RandomTriangles(1, 400, -0.2, 1.2)}));
    models.emplace_back("two objects",
                        ModelWithFaceNormals({RandomTriangles(2, 150, 0, 1), RandomTriangles(3, 90, 0.5, 2.5)}));
    return models;
}

TProjectionBakeSettings ProjectionSettings(int side, int bakeType, int N, int dp, TSoRect placement)
{
    TProjectionBakeSettings s;
    s.SoDir = side;
    // side indexes the table without a check, so it must be a valid side number.
    s.CurSideAxes = SideAxes[static_cast<std::size_t>(side)];
    s.Placement = placement;
    s.BakeType = bakeType;
    s.TxWidth = N;
    s.dpWidth = dp;
    return s;
}

std::vector<TTxClass> Textures(std::size_t count, int N, TAlphaColor colour)
{
    std::vector<TTxClass> textures;
    for (std::size_t i = 0; i < count; ++i) {
        textures.emplace_back(0xFFFFFFFF, N);
        for (int layer = 0; layer < TxLayerCount; ++layer)
            textures.back().WritableLayer(layer).Clear(colour);
    }
    return textures;
}

Bitmap TwoColourSource(int w, int h, TAlphaColor left, TAlphaColor right)
{
    Bitmap source(w, h);
    // w / 2 is an integer division: with w = 5, columns 0 and 1 take left and columns 2 to 4 take
    // right.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.SetPixel(x, y, x < w / 2 ? left : right);
    return source;
}

void RecordingControl::SetStatus(float units) noexcept
{
    status_ = units;
    // Recorded before the limit is tested, so the value that triggers the stop is in the list too.
    values_.push_back(units);
    if (units > stopAbove_)
        stop_ = true;
}

} // namespace velura::test
