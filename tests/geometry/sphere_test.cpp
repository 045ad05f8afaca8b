// The default sphere: its shape, its texture coordinates and the side its normals face.
#include "geometry/model_ops.h"
#include "geometry/sphere.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velura {
namespace {

bool Degenerate(const TObjFace& f)
{
    return SameDbl3D(f.v[0], f.v[1]) || SameDbl3D(f.v[1], f.v[2]) || SameDbl3D(f.v[2], f.v[0]);
}

TDbl3D Centroid(const TObjFace& f)
{
    return {(f.v[0].x + f.v[1].x + f.v[2].x) / 3, (f.v[0].y + f.v[1].y + f.v[2].y) / 3, (f.v[0].z + f.v[1].z + f.v[2].z) / 3};
}

class DefaultSphere : public testing::Test {
protected:
    void SetUp() override
    {
        model.CS.resize(3); // whatever was loaded before goes
        model.Count = 3;
        LoadDefaultSphere(model, kind, progress);
    }
    TOBJStates model;
    TModelKind kind = 0;
    NullProgress progress;
};

TEST_F(DefaultSphere, OneObjectOf2048FacesOnTheUnitSphere)
{
    EXPECT_EQ(kind, ModelKindMesh);
    ASSERT_EQ(model.Count, 1);
    ASSERT_EQ(model.CS.size(), 1u);
    const TOBJState& sphere = model.CS[0];
    EXPECT_EQ(sphere.name, "Sphere");
    EXPECT_EQ(sphere.c, 2048);
    EXPECT_EQ(sphere.f.size(), 2048u);
    EXPECT_EQ(sphere.UVProf, (TUVProf{1, 1, 0, 0}));
    for (const TObjFace& f : sphere.f)
        for (const TDbl3D& p : f.v)
            EXPECT_NEAR(std::sqrt(DotDbl3D(p, p)), 1, 1e-15);
}

TEST_F(DefaultSphere, SixtyFourDegenerateFacesAllAtThePoles)
{
    int degenerate = 0;
    for (const TObjFace& f : model.CS[0].f)
        if (Degenerate(f)) {
            ++degenerate;
            EXPECT_GT(std::fabs(Centroid(f).z), 0.9);
        }
    EXPECT_EQ(degenerate, 64);
}

TEST_F(DefaultSphere, NormalsPointTowardTheCentreAndAgreeAcrossTheSeam)
{
    const auto& faces = model.CS[0].f;
    for (std::size_t j = 0; j < faces.size(); ++j) {
        const TObjFace& f = faces[j];
        // Face normals of non-degenerate faces are unit; the repaired ones at the poles are
        // means, but still face inward.
        if (!Degenerate(f))
            EXPECT_NEAR(DotDbl3D(f.np, f.np), 1, 1e-12) << j;
        EXPECT_LT(DotDbl3D(f.np, Centroid(f)), 0) << j;
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(DotDbl3D(f.n[k], f.v[k]), -0.99) << j << " corner " << k;
    }
    // Corners at one place (the seam at u = 0 and u = 1 included) share one normal.
    for (std::size_t a = 0; a < 3 * faces.size(); a += 7)
        for (std::size_t b = 0; b < 3 * faces.size(); ++b)
            if (SameDbl3D(faces[a / 3].v[a % 3], faces[b / 3].v[b % 3]))
                ASSERT_EQ(faces[a / 3].n[a % 3], faces[b / 3].n[b % 3]) << a << " vs " << b;
}

TEST_F(DefaultSphere, TextureCoordinatesFollowTheGridWithTheTopPoleOnRowZero)
{
    const auto& faces = model.CS[0].f;
    // Face 0 is the first quad's first triangle: P(0, 0), P(0, 1), P(1, 0).
    EXPECT_EQ(faces[0].t[0], (TDbl2D{0, 0}));
    EXPECT_EQ(faces[0].t[1], (TDbl2D{0, 1.0 / 32}));
    EXPECT_EQ(faces[0].t[2], (TDbl2D{1.0 / 32, 0}));
    EXPECT_EQ(faces[0].v[0], (TDbl3D{0, 0, 1}));
    // The last face ends the last quad: P(32, 32), P(32, 31), P(31, 32).
    EXPECT_EQ(faces[2047].t[0], (TDbl2D{1, 1}));
    for (const TObjFace& f : faces)
        for (int k = 0; k < 3; ++k) {
            if (f.v[k].z > 1 - 1e-12)
                EXPECT_EQ(f.t[k].v, 0);
            if (f.v[k].z < -1 + 1e-12)
                EXPECT_EQ(f.t[k].v, 1);
        }
}

} // namespace
} // namespace velura
