// The preview's meshes, scene and frame.
#include "ui/preview/preview_renderer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

namespace velura::ui {

namespace {

// Turns model faces into triangle meshes and draws each frame through IGl. The setters touch no
// GL: they change the copies held here and mark what changed, so they can run without a current
// context. Initialize comes first once a context is current; after that, Render frees retired
// names, sends what is marked, and draws the model, then the wire lines, then the see-through
// parts. Release deletes the names but keeps the copies and marks them changed, so a later
// Initialize and Render can rebuild everything in another context.
constexpr float FloatMax = std::numeric_limits<float>::max();

bool Representable(const TDbl3D& p)
{
    // The range is tested as double, before the narrowing cast: 1e39 is finite as a double but
    // lies beyond what a float holds.
    const auto ok = [](double v) { return std::isfinite(v) && std::abs(v) <= static_cast<double>(FloatMax); };
    return ok(p.x) && ok(p.y) && ok(p.z);
}

// Turns the model's axes into the scene's: (1, 2, 3) becomes (1, -3, 2). The casts rely on
// Representable having passed for p.
std::array<float, 3> Scene(const TDbl3D& p)
{
    return {static_cast<float>(p.x), static_cast<float>(-p.z), static_cast<float>(p.y)};
}

// For texture coordinates: a bad one becomes 0 by itself, and the face is still drawn.
float Finite(double v) { return std::isfinite(v) && std::abs(v) <= static_cast<double>(FloatMax) ? static_cast<float>(v) : 0.0f; }

// A texture that is not set yet shows the mesh white.
Bitmap BlankTexture()
{
    Bitmap white(1, 1);
    white.Clear(0xFFFFFFFF);
    return white;
}

// Red comes from bits 16 to 23, green from 8 to 15, blue from 0 to 7, and the top byte is ignored
// in favour of opacity. 0xFF8000 at opacity 0.5 gives (1, 0.502, 0, 0.5).
std::array<float, 4> ColourOf(TSceneColour colour, float opacity)
{
    const auto channel = [colour](int shift) { return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f; };
    return {channel(16), channel(8), channel(0), opacity};
}

// Plane1 before it is turned, moved and sized: 2 x 2, the image's top row at -Y.
TPreviewMesh PlaneMesh()
{
    TPreviewMesh mesh;
    const std::array<float, 3> outward{0, 0, 1};
    mesh.vertices = {{{-1, -1, 0}, {0, 0}, outward},
                     {{1, -1, 0}, {1, 0}, outward},
                     {{1, 1, 0}, {1, 1}, outward},
                     {{-1, 1, 0}, {0, 1}, outward}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// Left squared, since the distances are only compared and the root would not change their order.
float DistanceSquared(const TVec3F& a, const TVec3F& b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

} // namespace

TPreviewMesh BuildPreviewMesh(const TOBJState& object)
{
    TPreviewMesh mesh;
    const std::size_t faces = object.f.size();
    // Both arrays get their full size before the loop, so each face writes its own three slots and
    // the tasks need no lock.
    mesh.vertices.resize(faces * 3);
    mesh.indices.resize(faces * 3);
    // Faces are independent: a million of them fill on all cores.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t j = range.begin(); j != range.end(); ++j) {
            const TObjFace& face = object.f[j];
            // One bad corner rules out the whole face; zeroing that corner alone would leave a
            // triangle stretched to the origin.
            const bool drawable = Representable(face.v[0]) && Representable(face.v[1]) && Representable(face.v[2]);
            for (std::size_t k = 0; k < 3; ++k) {
                TPreviewVertex& vertex = mesh.vertices[3 * j + k];
                vertex.position = drawable ? Scene(face.v[k]) : std::array<float, 3>{0, 0, 0};
                vertex.uv = {Finite(face.t[k].u), Finite(face.t[k].v)};
                // A bad normal is zeroed for its corner only and does not stop the face from being
                // drawn.
                vertex.normal = Representable(face.n[k]) ? Scene(face.n[k]) : std::array<float, 3>{0, 0, 0};
            }
            // Face 2 starts at vertex 6, so its indices are 8, 7, 6.
            const auto first = static_cast<std::uint32_t>(3 * j);
            mesh.indices[3 * j] = first + 2;
            mesh.indices[3 * j + 1] = first + 1;
            mesh.indices[3 * j + 2] = first;
        }
    });
    return mesh;
}

TMatrix4 PreviewViewProjection(int width, int height, const TPreviewCamera& camera)
{
    return ProjectionMatrix(width, height) * ViewMatrix(camera);
}

// Retires the GL names instead of deleting them, because the context need not be current here;
// FreeOld deletes them at the next frame.
void TPreviewRenderer::SetModel(const TOBJStates& model)
{
    for (TObject& object : objects_) {
        if (object.meshName)
            oldMeshes_.push_back(object.meshName);
        if (object.textureName)
            oldTextures_.push_back(object.textureName);
    }
    objects_.clear();
    // New objects start with both change flags set, so the next Render sends their meshes, with a
    // white texture for those that have no image by then.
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
    // The GL takes the image at the next Render. If SetTexture runs twice before that, only the
    // later image is sent.
    target.textureChanged = true;
}

void TPreviewRenderer::SetTextureRows(int object, const Bitmap& image, std::span<const int> rows, bool fullBright)
{
    if (object < 0 || static_cast<std::size_t>(object) >= objects_.size())
        return;
    TObject& target = objects_[static_cast<std::size_t>(object)];
    // Single rows fit only a copy of the same size. Any other size, including a copy still empty,
    // takes the path of a full replacement.
    if (target.texture.Width() != image.Width() || target.texture.Height() != image.Height()) {
        SetTexture(object, image, fullBright);
        return;
    }
    const std::size_t width = static_cast<std::size_t>(image.Width());
    // The rows are copied in parallel, so each must be listed once and lie inside the image.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size(), 16), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k)
            std::copy_n(image.Row(rows[k]), width, target.texture.Row(rows[k]));
    });
    // Set before the early return, so a change of brightness takes effect even with no rows
    // listed; it is a uniform and needs no upload.
    target.fullBright = fullBright;
    if (target.textureChanged || rows.empty())
        return; // the whole image goes up anyway
    // Rows of earlier hand-offs not yet sent join these ones.
    std::vector<int> joined;
    joined.reserve(target.changedRows.size() + rows.size());
    // The union needs both lists ascending and keeps a shared row once: {2, 5} and {5, 9} give {2,
    // 5, 9}.
    std::set_union(target.changedRows.begin(), target.changedRows.end(), rows.begin(), rows.end(), std::back_inserter(joined));
    target.changedRows = std::move(joined);
}

void TPreviewRenderer::SetSourcePlaneTexture(const Bitmap& image)
{
    planeObject_.texture = image;
    planeObject_.textureChanged = true;
    // Remembered for DrawTransparent, which leaves the plane out when there is no image; otherwise
    // Upload would show it white.
    planeHasImage_ = !image.IsEmpty();
}

bool TPreviewRenderer::Initialize(IGl& gl, std::string_view vertexSource, std::string_view fragmentSource)
{
    program_ = gl.CreateProgram(vertexSource, fragmentSource);
    // A new context holds none of the old names.
    for (TObject* object : {&planeObject_}) {
        // The names are forgotten, not deleted: in the new context the same numbers could belong
        // to other objects. The retired lists are emptied below for the same reason.
        object->meshName = object->textureName = 0;
        object->meshChanged = object->textureChanged = true;
    }
    for (TObject& object : objects_) {
        object.meshName = object.textureName = 0;
        object.meshChanged = object.textureChanged = true;
    }
    oldMeshes_.clear();
    oldTextures_.clear();

    // Cleared first, because Initialize can run again and would otherwise append the edges a
    // second time.
    cube_.points.clear();
    for (const TVec3F& p : UnitCubeEdges())
        cube_.points.push_back({2 * p[0], 2 * p[1], 2 * p[2]});
    marker_.points.assign(UnitCubeEdges().begin(), UnitCubeEdges().end());
    for (std::size_t g = 0; g < grids_.size(); ++g)
        grids_[g].points = GridLines(GridPlanes()[g]);
    // With name 0, DrawLines makes the buffer the first time each set is drawn.
    for (TLines* lines : {&cube_, &marker_})
        lines->name = 0;
    for (TLines& grid : grids_)
        grid.name = 0;
    planeObject_.mesh = PlaneMesh();
    return program_ != 0;
}

// Brings one object's GL side up to date with its copy. It needs the current context, and does
// nothing when no change is marked.
void TPreviewRenderer::Upload(IGl& gl, TObject& object)
{
    if (object.meshChanged) {
        if (object.meshName)
            gl.DeleteMesh(object.meshName);
        // An object without faces keeps name 0, which Render takes as nothing to draw.
        object.meshName = object.mesh.indices.empty() ? 0 : gl.CreateMesh(object.mesh.vertices, object.mesh.indices);
        object.meshChanged = false;
    }
    if (object.textureChanged) {
        // The texture name is made once and reused for later images, while a changed mesh gets a
        // new name.
        if (!object.textureName)
            object.textureName = gl.CreateTexture();
        gl.UploadTexture(object.textureName, object.texture.IsEmpty() ? BlankTexture() : object.texture);
        object.textureChanged = false;
    } else if (!object.changedRows.empty() && object.textureName) {
        gl.UploadTextureRows(object.textureName, object.texture, object.changedRows);
    }
    // Cleared on either path: a whole upload already contains the rows that were waiting.
    object.changedRows.clear();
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

// Sets only the matrix and the colour. The caller sets useTexture, fullBright and hideWithin
// beforehand, and the program must be in use.
void TPreviewRenderer::DrawLines(IGl& gl, TLines& lines, const TMatrix4& model, TSceneColour colour, float opacity)
{
    if (!lines.name)
        lines.name = gl.CreateLines(lines.points);
    gl.SetUniform(program_, "model", model);
    gl.SetUniform(program_, "colour", ColourOf(colour, opacity));
    gl.DrawLines(lines.name, static_cast<int>(lines.points.size()));
}

void TPreviewRenderer::DrawSourcePlane(IGl& gl)
{
    // Uploaded here and not in Render's object loop, so a new plane image waits until the plane is
    // really drawn.
    Upload(gl, planeObject_);
    gl.SetUniform(program_, "model", SourcePlaneMatrix(plane_));
    gl.SetUniform(program_, "useTexture", 1);
    gl.SetUniform(program_, "fullBright", 1);
    gl.SetUniform(program_, "colour", ColourOf(0xFFFFFFFF, SourcePlaneOpacity));
    gl.DrawMesh(planeObject_.meshName, planeObject_.textureName, static_cast<int>(planeObject_.mesh.indices.size()));
}

void TPreviewRenderer::DrawTransparent(IGl& gl)
{
    // The grids and the plane, far to near from the camera, so that each shows what lies
    // behind it.
    struct TItem {
        float distance;
        int grid; // -1: the source plane
    };
    // Each item is sorted as a whole by one point: a grid by its position, the plane by its
    // centre. With squared distances of 9 for grid 0, 4 for grid 1 and 25 for the plane, the order
    // is plane, grid 0, grid 1.
    const TVec3F eye = CameraAbsolutePosition(camera_);
    std::vector<TItem> items;
    for (std::size_t g = 0; g < grids_.size(); ++g)
        items.push_back({DistanceSquared(eye, GridPlanes()[g].position), static_cast<int>(g)});
    // A plane with no width or no height has no area to show.
    const bool plane = plane_.visible && planeHasImage_ && plane_.width != 0 && plane_.height != 0;
    if (plane)
        items.push_back({DistanceSquared(eye, TransformPoint(SourcePlaneMatrix(plane_), {0, 0, 0})), -1});
    // Items at equal distance keep the order they were added in: grids by index, then the plane.
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.distance > b.distance; });

    gl.SetBlending(true);
    for (const TItem& item : items) {
        if (item.grid < 0) {
            DrawSourcePlane(gl);
            continue;
        }
        // Set again for each grid, since DrawSourcePlane may just have switched the texture on.
        gl.SetUniform(program_, "useTexture", 0);
        gl.SetUniform(program_, "fullBright", 1);
        const auto g = static_cast<std::size_t>(item.grid);
        DrawLines(gl, grids_[g], IdentityMatrix(), GridPlanes()[g].colour, GridOpacity);
    }
    gl.SetBlending(false);
}

void TPreviewRenderer::CheckErrors(IGl& gl)
{
    // A GL keeps its errors until asked; a handful at most are pending after a frame.
    for (int i = 0; i < 16; ++i) {
        const unsigned error = gl.TakeError();
        if (!error)
            break;
        ++glErrors_;
        lastGlError_ = error;
    }
}

void TPreviewRenderer::Render(IGl& gl, int width, int height)
{
    // Done before the program is checked, so retired names are freed even when the shaders did not
    // build.
    FreeOld(gl);
    // A collapsed widget can be 0 wide or high; at least 1 keeps a zero side out of the
    // projection.
    width = std::max(width, 1);
    height = std::max(height, 1);

    gl.BeginFrame(width, height, PreviewBackground);
    if (!program_) {
        CheckErrors(gl);
        return;
    }
    gl.UseProgram(program_);
    gl.SetUniform(program_, "viewProjection", PreviewViewProjection(width, height, camera_));
    // The sampler reads unit 0, where DrawMesh puts the texture.
    gl.SetUniform(program_, "image", 0);
    gl.SetUniform(program_, "lightTravel", LightTravel(camera_));
    gl.SetUniform(program_, "cameraPosition", CameraAbsolutePosition(camera_));
    // The mesh vertices are already in scene coordinates, so the objects need no matrix of their
    // own.
    gl.SetUniform(program_, "model", IdentityMatrix());
    gl.SetUniform(program_, "colour", ColourOf(0xFFFFFFFF, 1));
    gl.SetUniform(program_, "useTexture", 1);
    gl.SetUniform(program_, "hideWithin", 0.0f);
    for (TObject& object : objects_) {
        Upload(gl, object);
        if (!object.meshName)
            continue;
        gl.SetUniform(program_, "fullBright", object.fullBright ? 1 : 0);
        gl.DrawMesh(object.meshName, object.textureName, static_cast<int>(object.mesh.indices.size()));
    }

    gl.SetUniform(program_, "useTexture", 0);
    gl.SetUniform(program_, "fullBright", 1);
    DrawLines(gl, cube_, IdentityMatrix(), CubeColour, 1);
    // Applies to the marker alone; it goes back to 0 before the grids and the plane are drawn.
    gl.SetUniform(program_, "hideWithin", MarkerHiddenWithin);
    DrawLines(gl, marker_, LightMarkerMatrix(camera_), LightMarkerColour, 1);
    gl.SetUniform(program_, "hideWithin", 0.0f);
    // Last, because blending mixes with what is already drawn, and the depth of the solid parts
    // must be there to hide what lies behind them.
    DrawTransparent(gl);
    CheckErrors(gl);
}

// Every name is zeroed after deletion, so a second call finds nothing to delete.
void TPreviewRenderer::Release(IGl& gl)
{
    FreeOld(gl);
    for (TObject* object : {&planeObject_}) {
        if (object->meshName)
            gl.DeleteMesh(object->meshName);
        if (object->textureName)
            gl.DeleteTexture(object->textureName);
        object->meshName = object->textureName = 0;
        object->meshChanged = object->textureChanged = true;
    }
    for (TObject& object : objects_) {
        if (object.meshName)
            gl.DeleteMesh(object.meshName);
        if (object.textureName)
            gl.DeleteTexture(object.textureName);
        object.meshName = object.textureName = 0;
        object.meshChanged = object.textureChanged = true;
    }
    for (TLines* lines : {&cube_, &marker_}) {
        if (lines->name)
            gl.DeleteLines(lines->name);
        lines->name = 0;
    }
    for (TLines& grid : grids_) {
        if (grid.name)
            gl.DeleteLines(grid.name);
        grid.name = 0;
    }
    if (program_)
        gl.DeleteProgram(program_);
    program_ = 0;
}

} // namespace velura::ui
