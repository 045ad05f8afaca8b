// The preview's GL operations on an OpenGL 3.3 core context, through Qt's function table.
#pragma once

#include "ui/preview/gl_api.h"

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <vector>

class QOpenGLFunctions_3_3_Core;

namespace velura::ui {

class TQtGl final : public IGl {
public:
    // functions: initialised for the current context, which must stay current while used.
    explicit TQtGl(QOpenGLFunctions_3_3_Core& functions) : gl_(functions) {}

    std::uint32_t CreateProgram(std::string_view vertexSource, std::string_view fragmentSource) override;
    void DeleteProgram(std::uint32_t program) override;
    std::uint32_t CreateMesh(std::span<const TPreviewVertex> vertices, std::span<const std::uint32_t> indices) override;
    void DeleteMesh(std::uint32_t mesh) override;
    std::uint32_t CreateLines(std::span<const TVec3F> points) override;
    void DeleteLines(std::uint32_t lines) override { DeleteMesh(lines); }
    std::uint32_t CreateTexture() override;
    void UploadTexture(std::uint32_t texture, const Bitmap& image) override;
    void UploadTextureRows(std::uint32_t texture, const Bitmap& image, std::span<const int> rows) override;
    void DeleteTexture(std::uint32_t texture) override;
    void BeginFrame(int width, int height, const std::array<float, 4>& clearColour) override;
    void SetBlending(bool on) override;
    void UseProgram(std::uint32_t program) override;
    void SetUniform(std::uint32_t program, const char* name, const TMatrix4& value) override;
    void SetUniform(std::uint32_t program, const char* name, int value) override;
    void SetUniform(std::uint32_t program, const char* name, float value) override;
    void SetUniform(std::uint32_t program, const char* name, const std::array<float, 3>& value) override;
    void SetUniform(std::uint32_t program, const char* name, const std::array<float, 4>& value) override;
    void DrawMesh(std::uint32_t mesh, std::uint32_t texture, int indexCount) override;
    void DrawLines(std::uint32_t lines, int pointCount) override;
    unsigned TakeError() override;

private:
    std::uint32_t CompileStage(unsigned type, std::string_view source);
    // The bound buffer of the target takes the bytes.
    void Fill(unsigned target, std::span<const std::byte> bytes);

    QOpenGLFunctions_3_3_Core& gl_;
    // A mesh is named by its vertex array; these are the buffers it holds.
    struct TBuffers {
        unsigned vertices = 0, indices = 0;
    };
    std::map<std::uint32_t, TBuffers> buffers_;
    // Per texture that has taken rows, the size of the image it last took whole and its
    // mipmaps below it.
    struct TLevels {
        int width = 0, height = 0;
        std::vector<Bitmap> levels;
    };
    std::map<std::uint32_t, TLevels> levels_;
    std::set<std::uint32_t> rowTextures_;
};

} // namespace velura::ui
