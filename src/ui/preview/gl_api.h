// The few OpenGL operations the preview renderer needs, so that its logic runs in tests
// against a fake without a context. Handles are the GL's names; 0 is none.
#pragma once

#include "imaging/bitmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velura::ui {

// One vertex of a preview mesh, in scene coordinates (x right, y down, z away from the
// unturned camera).
struct TPreviewVertex {
    std::array<float, 3> position;
    std::array<float, 2> uv;
    std::array<float, 3> normal;
    friend bool operator==(const TPreviewVertex&, const TPreviewVertex&) = default;
};

using TMatrix4 = std::array<float, 16>; // column-major, as GL takes it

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
    virtual std::uint32_t CreateTexture() = 0;
    // Replaces the texture's image: rows from the top, pixels as the Bitmap holds them.
    virtual void UploadTexture(std::uint32_t texture, const Bitmap& image) = 0;
    virtual void DeleteTexture(std::uint32_t texture) = 0;

    // Viewport, depth test on, colour and depth cleared.
    virtual void BeginFrame(int width, int height, const std::array<float, 4>& clearColour) = 0;
    virtual void UseProgram(std::uint32_t program) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, const TMatrix4& value) = 0;
    virtual void SetUniform(std::uint32_t program, const char* name, int value) = 0;
    // Draws the mesh's indexCount indices as triangles with the texture on unit 0.
    virtual void DrawMesh(std::uint32_t mesh, std::uint32_t texture, int indexCount) = 0;
};

} // namespace velura::ui
