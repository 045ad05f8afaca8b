// The preview's meshes, camera and frame.
#include "ui/preview/preview_renderer.h"

#include <cmath>
#include <numbers>

namespace velura::ui {

namespace {

std::array<float, 3> Scene(const TDbl3D& p)
{
    return {static_cast<float>(p.x), static_cast<float>(-p.z), static_cast<float>(p.y)};
}

TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 product{};
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t row = 0; row < 4; ++row) {
            float sum = 0;
            for (std::size_t k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            product[col * 4 + row] = sum;
        }
    return product;
}

// A texture that is not set yet shows the mesh white.
Bitmap BlankTexture()
{
    Bitmap white(1, 1);
    white.Clear(0xFFFFFFFF);
    return white;
}

} // namespace

TPreviewMesh BuildPreviewMesh(const TOBJState& object)
{
    TPreviewMesh mesh;
    mesh.vertices.reserve(object.f.size() * 3);
    mesh.indices.reserve(object.f.size() * 3);
    for (const TObjFace& face : object.f) {
        const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (std::size_t k = 0; k < 3; ++k)
            mesh.vertices.push_back({Scene(face.v[k]),
                                     {static_cast<float>(face.t[k].u), static_cast<float>(face.t[k].v)},
                                     Scene(face.n[k])});
        mesh.indices.insert(mesh.indices.end(), {first + 2, first + 1, first});
    }
    return mesh;
}

TMatrix4 PreviewViewProjection(int width, int height)
{
    constexpr float Near = 0.1f, Far = 100.0f, CameraDistance = 5.0f;
    const float f = 1.0f / std::tan(static_cast<float>(std::numbers::pi / 8)); // half of 45 degrees
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    TMatrix4 projection{};
    projection[0] = f / aspect;
    projection[5] = f;
    projection[10] = (Far + Near) / (Near - Far);
    projection[11] = -1;
    projection[14] = 2 * Far * Near / (Near - Far);
    // Scene y down and z away from the camera become GL y up and z toward it; the camera
    // stands 5 units in front of the origin.
    const TMatrix4 view{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, -CameraDistance, 1};
    return Multiply(projection, view);
}

void TPreviewRenderer::SetModel(const TOBJStates& model)
{
    for (TObject& object : objects_) {
        if (object.meshName)
            oldMeshes_.push_back(object.meshName);
        if (object.textureName)
            oldTextures_.push_back(object.textureName);
    }
    objects_.clear();
    objects_.resize(model.CS.size());
    for (std::size_t i = 0; i < model.CS.size(); ++i)
        objects_[i].mesh = BuildPreviewMesh(model.CS[i]);
}

void TPreviewRenderer::SetTexture(int object, const Bitmap& image, bool fullBright)
{
    if (object < 0 || static_cast<std::size_t>(object) >= objects_.size())
        return;
    TObject& target = objects_[static_cast<std::size_t>(object)];
    target.texture = image;
    target.fullBright = fullBright;
    target.textureChanged = true;
}

bool TPreviewRenderer::Initialize(IGl& gl, std::string_view vertexSource, std::string_view fragmentSource)
{
    program_ = gl.CreateProgram(vertexSource, fragmentSource);
    // A new context holds none of the old names.
    for (TObject& object : objects_) {
        object.meshName = object.textureName = 0;
        object.meshChanged = object.textureChanged = true;
    }
    oldMeshes_.clear();
    oldTextures_.clear();
    return program_ != 0;
}

void TPreviewRenderer::Upload(IGl& gl, TObject& object)
{
    if (object.meshChanged) {
        if (object.meshName)
            gl.DeleteMesh(object.meshName);
        object.meshName = object.mesh.indices.empty() ? 0 : gl.CreateMesh(object.mesh.vertices, object.mesh.indices);
        object.meshChanged = false;
    }
    if (object.textureChanged) {
        if (!object.textureName)
            object.textureName = gl.CreateTexture();
        gl.UploadTexture(object.textureName, object.texture.IsEmpty() ? BlankTexture() : object.texture);
        object.textureChanged = false;
    }
}

void TPreviewRenderer::FreeOld(IGl& gl)
{
    for (std::uint32_t mesh : oldMeshes_)
        gl.DeleteMesh(mesh);
    for (std::uint32_t texture : oldTextures_)
        gl.DeleteTexture(texture);
    oldMeshes_.clear();
    oldTextures_.clear();
}

void TPreviewRenderer::Render(IGl& gl, int width, int height)
{
    FreeOld(gl);

    gl.BeginFrame(width, height, PreviewBackground);
    if (!program_)
        return;
    gl.UseProgram(program_);
    gl.SetUniform(program_, "viewProjection", PreviewViewProjection(width, height));
    gl.SetUniform(program_, "image", 0);
    for (TObject& object : objects_) {
        Upload(gl, object);
        if (!object.meshName)
            continue;
        gl.SetUniform(program_, "fullBright", object.fullBright ? 1 : 0);
        gl.DrawMesh(object.meshName, object.textureName, static_cast<int>(object.mesh.indices.size()));
    }
}

void TPreviewRenderer::Release(IGl& gl)
{
    FreeOld(gl);
    for (TObject& object : objects_) {
        if (object.meshName)
            gl.DeleteMesh(object.meshName);
        if (object.textureName)
            gl.DeleteTexture(object.textureName);
        object.meshName = object.textureName = 0;
        object.meshChanged = object.textureChanged = true;
    }
    if (program_)
        gl.DeleteProgram(program_);
    program_ = 0;
}

} // namespace velura::ui
