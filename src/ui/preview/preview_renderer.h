// What the 3D preview draws: one textured mesh per object of the model, the wire cube, the
// six grids and the light marker, and the half-transparent source plane, seen by the
// preview's camera over the silver background. It holds what it was handed and sends it to
// the GL only when it changed, one texture per object.
#pragma once

#include "app/preview_camera.h"
#include "app/preview_scene.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "ui/preview/gl_api.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velura::ui {

// 0xFFC0C0C0.
inline constexpr std::array<float, 4> PreviewBackground{0xC0 / 255.0f, 0xC0 / 255.0f, 0xC0 / 255.0f, 1.0f};

struct TPreviewMesh {
    std::vector<TPreviewVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// The mesh of one object: vertex 3j + k is corner k of face j, at (x, -z, y) of the model
// point with the corner's texture coordinate and normal turned the same way; face j is drawn
// through 3j + 2, 3j + 1, 3j, since the axis change reverses the winding. A face with a
// corner that single precision cannot hold (NaN, infinite, beyond its range) collapses to
// the origin, so it draws nothing.
TPreviewMesh BuildPreviewMesh(const TOBJState& object);

// The projection and view of the camera (by default the start one: 45 degrees, at
// (0, 0, -5) of the scene, looking at the origin); scene y down becomes GL y up.
TMatrix4 PreviewViewProjection(int width, int height, const TPreviewCamera& camera = {});

class TPreviewRenderer {
public:
    // The meshes of every object anew; their textures are blank until set.
    void SetModel(const TOBJStates& model);
    // Object i's image, kept as a copy; an index outside the model is ignored.
    void SetTexture(int object, const Bitmap& image, bool fullBright);
    // Object i's image anew where it differs from the last one in the listed rows only
    // (ascending, inside the image): the copy takes those rows, and the GL only those rows
    // and their mipmaps at the next frame. A copy of another size is replaced whole.
    void SetTextureRows(int object, const Bitmap& image, std::span<const int> rows, bool fullBright);
    std::size_t ObjectCount() const { return objects_.size(); }
    // Object i's image as last set; null for an index outside the model.
    const Bitmap* ObjectTexture(std::size_t object) const { return object < objects_.size() ? &objects_[object].texture : nullptr; }
    void SetCamera(const TPreviewCamera& camera) { camera_ = camera; }
    const TPreviewCamera& Camera() const { return camera_; }
    void SetSourcePlane(const TSourcePlane& plane) { plane_ = plane; }
    // The plane's image, kept as a copy; an empty one leaves the plane undrawn.
    void SetSourcePlaneTexture(const Bitmap& image);
    const TSourcePlane& SourcePlane() const { return plane_; }

    // In a current context: the program from the two stages. False when it does not build;
    // then Render draws the background only.
    bool Initialize(IGl& gl, std::string_view vertexSource, std::string_view fragmentSource);
    void Render(IGl& gl, int width, int height);
    // Frees every GL object (the context is current and about to go).
    void Release(IGl& gl);

    // GL errors found after frames since the start, and the last of them (0 none).
    int GlErrorCount() const { return glErrors_; }
    unsigned LastGlError() const { return lastGlError_; }

private:
    struct TObject {
        TPreviewMesh mesh;
        Bitmap texture;
        bool fullBright = true;
        std::uint32_t meshName = 0;
        std::uint32_t textureName = 0;
        bool meshChanged = true;
        bool textureChanged = true;
        std::vector<int> changedRows; // ascending; only while textureChanged is false
    };
    // A set of lines drawn in one colour: the cube, a grid, the light marker.
    struct TLines {
        std::vector<TVec3F> points;
        std::uint32_t name = 0;
    };
    void Upload(IGl& gl, TObject& object);
    void FreeOld(IGl& gl);
    void DrawLines(IGl& gl, TLines& lines, const TMatrix4& model, TSceneColour colour, float opacity);
    void DrawSourcePlane(IGl& gl);
    void DrawTransparent(IGl& gl);
    void CheckErrors(IGl& gl);

    std::vector<TObject> objects_;
    // Names of objects that left the model, freed at the next frame.
    std::vector<std::uint32_t> oldMeshes_, oldTextures_;
    std::uint32_t program_ = 0;

    TPreviewCamera camera_;
    TSourcePlane plane_{};
    TObject planeObject_;
    bool planeHasImage_ = false;
    TLines cube_, marker_;
    std::array<TLines, 6> grids_;

    int glErrors_ = 0;
    unsigned lastGlError_ = 0;
};

} // namespace velura::ui
