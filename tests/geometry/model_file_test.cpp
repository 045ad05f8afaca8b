// The model file dispatch asked to skip the normals: the same model as a full read, bit for bit,
// but for the normals, which the normal step then gives exactly as the full read does.
#include "geometry/model_file.h"

#include "geometry/normals.h"
#include "support/model_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace velura {
namespace {

struct SkipCase {
    const char* file;
    std::string content;
    TModelRead read;
    bool smoothed; // the normal step of a full read: smoothing, or face normals only
};

// Each file is read twice, in full and with the normals skipped. The skipped model then gets the
// normal step that the full read would have run, and the two must agree in every bit.
TEST(ReadModelFileNormals, SkippedLeavesAllButTheNormalsAsAFullRead)
{
    // Two triangles, (0, 1, 2) and (0, 2, 3), share an edge, and all their corners use the one
    // normal (0, 0.6, 0.8). The first triangle lies in the plane z = 0, so its face normal differs
    // from that corner normal and a mix-up of the two would show.
    const std::string dae = "<COLLADA><library_geometries><geometry id=\"g\"><mesh>"
                            "<source id=\"pos\"><float_array count=\"12\">0 0 0 1 0 0 0 1 0 0 0 1</float_array></source>"
                            "<source id=\"nor\"><float_array count=\"3\">0 0.6 0.8</float_array></source>"
                            "<source id=\"uv\"><float_array count=\"2\">0.5 0.25</float_array></source>"
                            "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
                            "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                            "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/>"
                            "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\"/>"
                            "<p>0 0 0 1 0 0 2 0 0 0 0 0 2 0 0 3 0 0</p></triangles></mesh></geometry></library_geometries>"
                            "<library_visual_scenes><visual_scene><node><instance_geometry url=\"#g\"/></node>"
                            "</visual_scene></library_visual_scenes></COLLADA>";
    // The two faces in fold.obj meet at a right angle along the edge from vertex 1 to vertex 3, so
    // smoothing has something to blend. "f 4 4 4" has no area and no texture coordinates, which
    // brings the repair of degenerate faces into the comparison.
    const SkipCase cases[] = {
        {"fold.obj", "v 0 0 0\nv 2 0 0\nv 0 3 0\nv 0 0 5\nvt 0.5 0.25\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\nf 4 4 4\n",
         TModelRead::Read, true},
        {"fold.dae", dae, TModelRead::Read, false},
        // Without a model the default sphere stands in, its normals made as always.
        {"broken.dae", "<COLLADA", TModelRead::DefaultSphere, true},
    };
    testing::TempDir folder;
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = folder.path() / c.file;
        std::ofstream(file, std::ios::binary) << c.content;
        TOBJStates full, skipped;
        TModelKind kind = 0;
        NullProgress progress;
        NullMessageSink messages;
        ASSERT_EQ(ReadModelFile(full, file, kind, progress, messages), c.read);
        ASSERT_EQ(ReadModelFile(skipped, file, kind, progress, messages, TModelNormals::Skipped), c.read);
        if (c.read == TModelRead::DefaultSphere) {
            // The sphere has its normals even when they were to be skipped, so it is compared
            // directly, without a normal step.
            EXPECT_EQ(test::FirstBitDifference(skipped, full), "");
            continue;
        }
        for (const TObjFace& face : skipped.CS.at(0).f)
            EXPECT_EQ(face.np, ZeroDbl3D);
        if (c.smoothed) {
            // The OBJ file brings no normals of its own, so the corners are still zero at this
            // point.
            for (const TObjFace& face : skipped.CS[0].f)
                for (const TDbl3D& n : face.n)
                    EXPECT_EQ(n, ZeroDbl3D);
            CalcSmoothNormals(skipped, progress);
        } else {
            // This file does bring corner normals, and they survive the skipping. Only the face
            // normals and the repairs are left to compute.
            EXPECT_NE(skipped.CS[0].f[0].n[0], ZeroDbl3D) << "the file's corner normals stay";
            CalcFaceAndFixNormals(skipped);
        }
        EXPECT_EQ(test::FirstBitDifference(skipped, full), "");
    }
}

TEST(ReadModelFileNormals, FacesOnlyGivesTheFullReadsFaceNormalsAndRepairs)
{
    // Face 2 is degenerate: its repair reads its smoothed corner normals.
    testing::TempDir folder;
    const auto file = folder.path() / "fold.obj";
    std::ofstream(file, std::ios::binary) << "v 0 0 0\nv 2 0 0\nv 0 3 0\nv 0 0 5\nf 1 2 3\nf 1 3 4\nf 4 4 1\n";
    TOBJStates full, facesOnly;
    TModelKind kind = 0;
    NullProgress progress;
    NullMessageSink messages;
    ASSERT_EQ(ReadModelFile(full, file, kind, progress, messages), TModelRead::Read);
    ASSERT_EQ(ReadModelFile(facesOnly, file, kind, progress, messages, TModelNormals::FacesOnly), TModelRead::Read);
    // FacesOnly is expected to leave the corner normals at zero except on the repaired face, so
    // the full read is reduced to that state before the comparison.
    for (TObjFace& face : full.CS.at(0).f)
        if (&face != &full.CS[0].f[2])
            face.n = {};
    // Makes sure the full read really repaired face 2; with a zero normal there the comparison
    // below would prove nothing about the repair.
    EXPECT_NE(full.CS[0].f[2].np, ZeroDbl3D);
    EXPECT_EQ(test::FirstBitDifference(facesOnly, full), "");
}

} // namespace
} // namespace velura
