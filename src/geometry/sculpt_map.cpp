// Sculpt maps: the grid shape by aspect ratio, the sampling step by width, the two colour
// mappings and the faces of the grid.
#include "geometry/sculpt_map.h"

#include "imaging/image_loading.h"

#include <array>
#include <optional>
#include <vector>

namespace velura {

namespace {

constexpr int QuadCount = 1024;

// Columns and rows count points, one more than the quads along that side; step is the number of
// pixels between samples.
struct TGridShape {
    int columns, rows, step;
};

// Columns by the exact ratio width / height; rows then give 1024 quads.
std::optional<TGridShape> GridShapeOf(int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    struct Ratio {
        double ratio;
        int columns;
    };
    // These ratios are powers of two, which a double holds exactly, so comparing with != is
    // reliable.
    constexpr std::array<Ratio, 7> ratios{{{1, 33}, {4, 65}, {16, 129}, {64, 257}, {0.25, 17}, {0.0625, 9}, {0.015625, 5}}};
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    for (const Ratio& r : ratios) {
        if (ratio != r.ratio)
            continue;
        // A 128 x 32 image has ratio 4, hence 65 columns, 1024 / 64 + 1 = 17 rows and step 2.
        // Checking the width is enough, as the ratio then fixes the height at (rows - 1) * step.
        const int rows = QuadCount / (r.columns - 1) + 1;
        for (int step : {2, 4, 8, 16})
            if (width == (r.columns - 1) * step)
                return TGridShape{r.columns, rows, step};
        return std::nullopt;
    }
    return std::nullopt;
}

// Red and green swap axes and all three channels are negated: 0 maps to 1, 128 to 0 and 255 to
// about -0.99. Alpha is ignored.
TDbl3D MapA(TAlphaColor c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return {(128.0 - g) / 128, (128.0 - r) / 128, (128.0 - b) / 128};
}

// Keeps the channel order and sign, with zero at 127, so 0 maps to about -0.99 and 255 to 1.
TDbl3D MapB(TAlphaColor c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return {(r - 127.0) / 128, (g - 127.0) / 128, (b - 127.0) / 128};
}

} // namespace

int SculptMapFromImage(TOBJState& object, const Bitmap& image, int tag, TModelKind& modelKind)
{
    const bool mappingA = (tag == 1);
    // Set before the shape check, so a rejected image changes it too.
    modelKind = mappingA ? 0 : 1;
    const std::optional<TGridShape> shape = GridShapeOf(image.Width(), image.Height());
    if (!shape)
        return -1;
    const int columns = shape->columns, rows = shape->rows, s = shape->step;
    const int w = image.Width();
    auto map = mappingA ? MapA : MapB;

    // G[C][R]: column C from the left, row R from the bottom of the image.
    std::vector<TDbl3D> grid(static_cast<std::size_t>(columns) * rows);
    auto G = [&](int c, int r) -> TDbl3D& { return grid[static_cast<std::size_t>(c) * rows + r]; };
    for (int k = 0; k < rows; ++k) {
        // There is one more sample row than steps, so the first is row 0 and the others are the
        // last row of each step: with step 2 and height 64, rows 0, 1, 3, up to 63.
        const int y = (k == 0) ? 0 : k * s - 1;
        const int r = rows - 1 - k;
        for (int c = 0; c < columns - 1; ++c)
            G(c, r) = map(image.Pixel(c * s, y));
        // c * s would equal the width here, one past the last pixel, so the last column is sampled
        // at the right edge.
        G(columns - 1, r) = map(image.Pixel(w - 1, y));
    }

    auto T = [&](int c, int r) {
        // r counts from the bottom, so the second coordinate runs from 1 at the bottom row to 0 at
        // the top.
        return TDbl2D{static_cast<double>(c) / (columns - 1), 1 - static_cast<double>(r) / (rows - 1)};
    };
    object.name = "Sculpted Prim";
    object.c = (columns - 1) * (rows - 1) * 2;
    object.f.assign(static_cast<std::size_t>(object.c), TObjFace{});
    std::size_t j = 0;
    for (int r = 0; r < rows - 1; ++r) {
        for (int c = 0; c < columns - 1; ++c) {
            TObjFace& a = object.f[j++];
            // Both triangles share the diagonal from (c, r) to (c + 1, r + 1) and run round the
            // quad in the same direction; changing the corner order of one would flip its facing.
            a.v = {G(c, r), G(c + 1, r), G(c + 1, r + 1)};
            a.t = {T(c, r), T(c + 1, r), T(c + 1, r + 1)};
            TObjFace& b = object.f[j++];
            b.v = {G(c + 1, r + 1), G(c, r + 1), G(c, r)};
            b.t = {T(c + 1, r + 1), T(c, r + 1), T(c, r)};
        }
    }
    return 2;
}

int ReadSculptMap(TOBJState& object, const std::filesystem::path& file, TModelKind& modelKind)
{
    Bitmap image;
    const int tag = LoadImageWithTag(file, image);
    // A failed load returns before modelKind or the object is touched.
    if (tag < 0)
        return -1;
    return SculptMapFromImage(object, image, tag, modelKind);
}

} // namespace velura
