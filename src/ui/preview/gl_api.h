// The few OpenGL operations the preview renderer needs, so that its logic runs in tests
// against a fake without a context. Handles are the GL's names; 0 is none.
#pragma once

#include "app/preview_scene.h"
#include "imaging/bitmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velura::ui {

// One vertex of a preview mesh, in scene coordinates (x right, y down, z away from the
// unturned camera).
struct TPreviewVertex {
    // Left unset: a mesh of a million faces is sized first and then filled on all cores, and
    // zeroing it first would cost a pass of its own.
    TPreviewVertex() {} // NOLINT(modernize-use-equals-default): = default would zero it
    TPreviewVertex(std::array<float, 3> p, std::array<float, 2> t, std::array<float, 3> n) : position(p), uv(t), normal(n) {}
    std::array<float, 3> position;
    std::array<float, 2> uv;
    std::array<float, 3> normal;
    friend bool operator==(const TPreviewVertex&, const TPreviewVertex&) = default;
};

using TMatrix4 = TSceneMatrix; // column-major, as GL takes it

class IGl {
public:
    virtual ~IGl() = default;
    // A linked program of the two stages; 0 when either does not compile or they do not link.
    virtual std::uint32_t CreateProgram(std::string_view vertexSource, std::string_view fragmentSource) = 0;
    virtual void DeleteProgram(std::uint32_t program) = 0;
    // A vertex array with its vertex and index buffers, filled (attributes 0 position,
    // 1 texture coordinate, 2 normal).
    virtual std::uint32_t CreateMesh(std::span<const TPreviewVertex> vertices, std::span<const std::uint32_t> indices) = 0;
    virtual void DeleteMesh(std::uint32_t mesh) = 0;
    // A vertex array of line segments, two points each (attribute 0 only).
    virtual std::uint32_t CreateLines(std::span<const TVec3F> points) = 0;
    virtual void DeleteLines(std::uint32_t lines) = 0;
    // A texture filtered linearly between its mipmaps and repeated beyond 0..1.
    virtual std::uint32_t CreateTexture() = 0;
    // Replaces the texture's image and its mipmaps: rows from the top, pixels as the Bitmap
    // holds them. An image larger than the GL takes is sent at the largest size it takes.
    virtual void UploadTexture(std::uint32_t texture, const Bitmap& image) = 0;
    // The listed rows (ascending) of the image the texture last took anew, and the rows of
    // its mipmaps they go into: image differs from that one in those rows only. The first
    // rows a texture takes, an image of another size, or one the GL took smaller, go up
    // whole as UploadTexture sends them.
    virtual void UploadTextureRows(std::uint32_t texture, const Bitmap& image, std::span<const int> rows) = 0;
    virtual void DeleteTexture(std::uint32_t texture) = 0;

    // Viewport, depth test on, blending off, colour and depth cleared.
    virtual void BeginFrame(int width, int height, const std::array<float, 4>& clearColour) = 0;
    // On: what follows is mixed by its alpha over what is drawn and leaves the depth as it
    // is (the transparent objects, drawn far to near).
    virtual void SetBlending(bool on) = 0;
    virtual void UseProgram(std::uint32_t program) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, const TMatrix4& value) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, int value) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, float value) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, const std::array<float, 3>& value) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, const std::array<float, 4>& value) = 0;
    // Draws the mesh's indexCount indices as triangles with the texture on unit 0.
    virtual void DrawMesh(std::uint32_t mesh, std::uint32_t texture, int indexCount) = 0;
    virtual void DrawLines(std::uint32_t lines, int pointCount) = 0;
    // The GL's oldest recorded error, cleared; 0 when there is none.
    virtual unsigned TakeError() = 0;
};

} // namespace velura::ui
