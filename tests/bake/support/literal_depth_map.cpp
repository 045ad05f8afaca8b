// The depth map as the rules read: every face in order, every cell of its clamped bounds.
#include "literal_depth_map.h"

#include <cmath>

namespace velura::test {

// Builds a depth map from a model by testing cells against each face in turn. The caller first
// gets one normal value per face from LiteralDepthNormals and passes the list on to
// LiteralBuildDepthMap, which moves the vertices into cell units and keeps the greatest depth per
// cell. Both must see the same model, because the list is matched to the faces by position alone.
std::vector<double> LiteralDepthNormals(const TOBJStates& model, TDbl3D D)
{
    std::vector<double> normals;
    for (const TOBJState& object : model.CS)
        for (int k = 0; k < object.c; ++k)
            normals.push_back(DotDbl3D(D, object.f[static_cast<std::size_t>(k)].np));
    return normals;
}

// Rotates about z, then x, then scales and shifts all three axes alike, so depth is in the same
// units as the cells. With half = 8, the origin maps to 7 on each axis.
TDbl3D LiteralToDepthSpace(double angleX, double angleZ, double scale, double half, TDbl3D p)
{
    const double x1 = p.x * std::cos(angleZ) - p.y * std::sin(angleZ);
    const double y1 = p.x * std::sin(angleZ) + p.y * std::cos(angleZ);
    const double z1 = p.z;
    const double y2 = y1 * std::cos(angleX) - z1 * std::sin(angleX);
    const double z2 = y1 * std::sin(angleX) + z1 * std::cos(angleX);
    return {x1 * scale + half - 1, y2 * scale + half - 1, z2 * scale + half - 1};
}

LiteralDepthMap LiteralBuildDepthMap(const TOBJStates& model, const std::vector<double>& normals, double angleX,
                                     double angleZ, double scale, int half)
{
    LiteralDepthMap map;
    // The width is odd, so there is a middle cell: half = 8 gives 15 cells, numbered 0 to 14.
    map.W = 2 * half - 1;
    const int limit = 2 * half - 2;
    map.cells.assign(static_cast<std::size_t>(map.W) * map.W, LiteralCell{});
    int g = -1;
    for (const TOBJState& object : model.CS)
        for (int k = 0; k < object.c; ++k) {
            g = g + 1;
            // Only negative values are skipped; a face exactly side-on, at 0, goes on to the area
            // test.
            if (normals[static_cast<std::size_t>(g)] < 0)
                continue;
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            const TDbl3D V0 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[0]);
            const TDbl3D V1 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[1]);
            const TDbl3D V2 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[2]);
            // A smallest x of 2.7 truncates to 2 and starts the scan at 1; -0.5 gives -1, which is
            // then raised to 0.
            int xmin = static_cast<int>(std::fmin(std::fmin(V0.x, V1.x), V2.x)) - 1;
            int xmax = static_cast<int>(std::fmax(std::fmax(V0.x, V1.x), V2.x)) + 1;
            int ymin = static_cast<int>(std::fmin(std::fmin(V0.y, V1.y), V2.y)) - 1;
            int ymax = static_cast<int>(std::fmax(std::fmax(V0.y, V1.y), V2.y)) + 1;
            if (xmin < 0)
                xmin = 0;
            if (ymin < 0)
                ymin = 0;
            if (xmax > limit)
                xmax = limit;
            if (ymax > limit)
                ymax = limit;
            const TDbl3D e1{V1.x - V0.x, V1.y - V0.y, V1.z - V0.z};
            const TDbl3D e2{V2.x - V0.x, V2.y - V0.y, V2.z - V0.z};
            const double det = e1.x * e2.y - e2.x * e1.y;
            // Guards the divisions by det; the face keeps its number but fills no cell.
            if (det == 0)
                continue;
            for (int y = ymin; y <= ymax; ++y)
                for (int x = xmin; x <= xmax; ++x) {
                    const double dx = x - V0.x;
                    const double dy = y - V0.y;
                    const double s = (dx * e2.y - dy * e2.x) / det;
                    const double t = (dy * e1.x - dx * e1.y) / det;
                    if (s >= 0 && t >= 0 && s + t <= 1) {
                        // Depth is interpolated with the same s and t: V0.z = 5, e1.z = 2 and e2.z
                        // = 4 at s = 0.5, t = 0.25 give 7.
                        const double z = V0.z + s * e1.z + t * e2.z;
                        LiteralCell& cell = map.cells[static_cast<std::size_t>(x + y * map.W)];
                        // An empty cell starts at -65535, so the first face with a greater depth
                        // takes it; equal depths do not replace.
                        if (z > cell.Depth) {
                            cell.Depth = z;
                            cell.Face = g;
                        }
                    }
                }
        }
    return map;
}

} // namespace velura::test
