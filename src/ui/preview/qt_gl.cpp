// GL calls of the preview.
#include "ui/preview/qt_gl.h"

#include "imaging/mip_levels.h"

// Before Qt, whose emit macro TBB's headers do not survive.
#include <tbb/parallel_for.h>

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velura::ui {

// Carries out drawing requests as OpenGL 3.3 calls: it builds shader programs, fills vertex
// buffers and textures, and sets up and draws a frame. Callers hold plain GL names; the vertex
// array's name is also the key to the buffers behind a mesh or line set, so deleting by that name
// frees them too. A texture once updated by rows keeps its mipmap chain in memory, and later row
// updates refresh just the affected rows of each level. Within a frame BeginFrame comes first, and
// a program must be in use before its uniforms are set.
std::uint32_t TQtGl::CompileStage(unsigned type, std::string_view source)
{
    const GLuint shader = gl_.glCreateShader(type);
    const char* text = source.data();
    // The length is passed along because a string_view need not end in a zero.
    const auto length = static_cast<GLint>(source.size());
    gl_.glShaderSource(shader, 1, &text, &length);
    gl_.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl_.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        gl_.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Gives 0 when a stage does not compile or the program does not link; the GL never uses 0 as a
// program name. Both stages are compiled before either is checked, so the cleanup at the end
// handles each one alone.
std::uint32_t TQtGl::CreateProgram(std::string_view vertexSource, std::string_view fragmentSource)
{
    const std::uint32_t vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
    const std::uint32_t fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = 0;
    if (vertex && fragment) {
        program = gl_.glCreateProgram();
        gl_.glAttachShader(program, vertex);
        gl_.glAttachShader(program, fragment);
        gl_.glLinkProgram(program);
        GLint linked = GL_FALSE;
        gl_.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            gl_.glDeleteProgram(program);
            program = 0;
        }
    }
    // A linked program keeps what it needs of its stages.
    if (vertex)
        gl_.glDeleteShader(vertex);
    if (fragment)
        gl_.glDeleteShader(fragment);
    return program;
}

void TQtGl::DeleteProgram(std::uint32_t program) { gl_.glDeleteProgram(program); }

// Replaces the whole storage of the buffer. Up to and including 4 MiB goes in one call, where
// splitting the copy would gain little.
void TQtGl::Fill(unsigned target, std::span<const std::byte> bytes)
{
    const auto size = static_cast<GLsizeiptr>(bytes.size());
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    if (bytes.size() <= 4 * Chunk) {
        gl_.glBufferData(target, size, bytes.data(), GL_STATIC_DRAW);
        return;
    }
    // A large mesh is copied into the GL's storage by all cores at once.
    gl_.glBufferData(target, size, nullptr, GL_STATIC_DRAW);
    // The map is valid because the call above has just allocated the full size. The old contents
    // may be dropped, since the copy below writes every byte.
    void* storage = gl_.glMapBufferRange(target, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!storage) {
        gl_.glBufferData(target, size, bytes.data(), GL_STATIC_DRAW);
        return;
    }
    auto* into = static_cast<std::byte*>(storage);
    // The chunk count rounds up: 5 MiB and one byte make 6 chunks, the last of one byte. Chunks do
    // not overlap, so the workers need no lock, and they only copy memory: the context is current
    // on the calling thread alone. The loop returns when all copies are done, so the unmap comes
    // after the last write.
    tbb::parallel_for(std::size_t{0}, (bytes.size() + Chunk - 1) / Chunk, [&](std::size_t i) {
        const std::size_t from = i * Chunk, count = std::min(Chunk, bytes.size() - from);
        std::memcpy(into + from, bytes.data() + from, count);
    });
    // A buffer whose storage was lost meanwhile (rare) is sent again the plain way.
    if (gl_.glUnmapBuffer(target) != GL_TRUE)
        gl_.glBufferData(target, size, bytes.data(), GL_STATIC_DRAW);
}

std::uint32_t TQtGl::CreateMesh(std::span<const TPreviewVertex> vertices, std::span<const std::uint32_t> indices)
{
    GLuint array = 0;
    TBuffers buffers;
    gl_.glGenVertexArrays(1, &array);
    // Bound before the buffers, because the vertex array records the index buffer and the
    // attribute layout; DrawMesh then has to bind nothing but the array.
    gl_.glBindVertexArray(array);
    gl_.glGenBuffers(1, &buffers.vertices);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, buffers.vertices);
    Fill(GL_ARRAY_BUFFER, std::as_bytes(vertices));
    gl_.glGenBuffers(1, &buffers.indices);
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.indices);
    Fill(GL_ELEMENT_ARRAY_BUFFER, std::as_bytes(indices));
    // Each attribute reads from the vertex buffer bound at this moment. With a buffer bound, the
    // last argument is a byte offset into it, not an address.
    const auto attribute = [this](GLuint index, GLint size, std::size_t offset) {
        gl_.glEnableVertexAttribArray(index);
        gl_.glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(TPreviewVertex),
                                  reinterpret_cast<const void*>(offset));
    };
    // The vertex shader must take position at location 0, uv at 1 and normal at 2.
    attribute(0, 3, offsetof(TPreviewVertex, position));
    attribute(1, 2, offsetof(TPreviewVertex, uv));
    attribute(2, 3, offsetof(TPreviewVertex, normal));
    gl_.glBindVertexArray(0);
    buffers_[array] = buffers;
    return array;
}

// Points are tightly packed at location 0. No index buffer is made, so its name stays 0 in the
// record and DeleteMesh skips it.
std::uint32_t TQtGl::CreateLines(std::span<const TVec3F> points)
{
    GLuint array = 0;
    TBuffers buffers;
    gl_.glGenVertexArrays(1, &array);
    gl_.glBindVertexArray(array);
    gl_.glGenBuffers(1, &buffers.vertices);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, buffers.vertices);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size_bytes()), points.data(), GL_STATIC_DRAW);
    gl_.glEnableVertexAttribArray(0);
    gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVec3F), nullptr);
    gl_.glBindVertexArray(0);
    buffers_[array] = buffers;
    return array;
}

void TQtGl::DeleteMesh(std::uint32_t mesh)
{
    const auto it = buffers_.find(mesh);
    if (it != buffers_.end()) {
        gl_.glDeleteBuffers(1, &it->second.vertices);
        if (it->second.indices)
            gl_.glDeleteBuffers(1, &it->second.indices);
        buffers_.erase(it);
    }
    const GLuint array = mesh;
    gl_.glDeleteVertexArrays(1, &array);
}

// The texture has no storage yet. Its minifying filter reads mipmaps, so it is complete only after
// UploadTexture has sent every level.
std::uint32_t TQtGl::CreateTexture()
{
    GLuint texture = 0;
    gl_.glGenTextures(1, &texture);
    gl_.glBindTexture(GL_TEXTURE_2D, texture);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

void TQtGl::UploadTexture(std::uint32_t texture, const Bitmap& image)
{
    GLint largest = 0;
    gl_.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // A source larger than the GL takes is shown at the largest size it takes, each texel
    // the nearest pixel.
    const Bitmap* sent = &image;
    Bitmap smaller;
    if (largest > 0 && (image.Width() > largest || image.Height() > largest)) {
        // Each side is limited on its own: with a limit of 4096, an image of 8192 x 1000 becomes
        // 4096 x 1000. Texture coordinates run from 0 to 1 either way, so the picture still fits
        // the mesh.
        const int width = std::min(image.Width(), largest), height = std::min(image.Height(), largest);
        smaller = Bitmap(width, height);
        for (int y = 0; y < height; ++y) {
            // The product is taken in 64 bits because it can pass the range of int. For 6000 rows
            // shown in 4096, the last row, 4095, reads source row 5998.
            const int from = static_cast<int>(static_cast<long long>(y) * image.Height() / height);
            for (int x = 0; x < width; ++x)
                smaller.SetPixel(x, y, image.Pixel(static_cast<int>(static_cast<long long>(x) * image.Width() / width), from));
        }
        sent = &smaller;
    }
    gl_.glBindTexture(GL_TEXTURE_2D, texture);
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A TAlphaColor lies in memory as blue, green, red, alpha.
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sent->Width(), sent->Height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     sent->Pixels().data());
    // The mipmaps are made here on all cores rather than by glGenerateMipmap, which a
    // software GL runs on one thread; the chain goes down to 1 x 1, so the texture is whole.
    // They are kept for a texture that takes rows, when the image went up as it is.
    const bool whole = sent == &image && rowTextures_.contains(texture);
    std::vector<Bitmap> levels;
    levels.reserve(32);
    for (int i = 1; sent->Width() > 1 || sent->Height() > 1; ++i) {
        // The new level is finished in its own bitmap before it replaces smaller, since sent may
        // point at smaller while it is being halved.
        Bitmap level = HalveImage(*sent);
        gl_.glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, level.Width(), level.Height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         level.Pixels().data());
        if (whole) {
            levels.push_back(std::move(level));
            sent = &levels.back();
        } else {
            smaller = std::move(level);
            sent = &smaller;
        }
    }
    // The old chain goes first, as emplace would leave an existing entry untouched. A texture
    // whose image was reduced keeps no chain, so its next row update sends the image whole again.
    levels_.erase(texture);
    if (whole)
        levels_.emplace(texture, TLevels{image.Width(), image.Height(), std::move(levels)});
}

void TQtGl::UploadTextureRows(std::uint32_t texture, const Bitmap& image, std::span<const int> rows)
{
    // The first rows a texture takes go up whole, and from then on its mipmaps are kept.
    rowTextures_.insert(texture);
    // The texture had to be marked before this point, because UploadTexture keeps the mipmaps only
    // of marked textures. A change of image size also leads to a whole upload.
    const auto kept = levels_.find(texture);
    if (kept == levels_.end() || kept->second.width != image.Width() || kept->second.height != image.Height()) {
        UploadTexture(texture, image);
        return;
    }
    // All rows are checked before any is sent, so one row out of range leaves the texture and the
    // kept levels as they were.
    for (const int y : rows)
        if (y < 0 || y >= image.Height())
            return;
    gl_.glBindTexture(GL_TEXTURE_2D, texture);
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Each run of consecutive rows in one call, on every level the rows reach.
    const auto send = [&](int level, const Bitmap& pixels, std::span<const int> list) {
        // Rows 3, 4, 5, 9 go up in two calls: three rows from 3, then one from 9. The rows of a
        // run are read from memory one after another.
        for (std::size_t k = 0; k < list.size();) {
            std::size_t end = k + 1;
            while (end < list.size() && list[end] == list[end - 1] + 1)
                ++end;
            gl_.glTexSubImage2D(GL_TEXTURE_2D, level, 0, list[k], pixels.Width(), static_cast<GLsizei>(end - k), GL_BGRA,
                                GL_UNSIGNED_BYTE, pixels.Row(list[k]));
            k = end;
        }
    };
    send(0, image, rows);
    const Bitmap* above = &image;
    std::vector<int> changed(rows.begin(), rows.end());
    // Works downwards, because each level is computed from the one above, which must already hold
    // the new rows. The list of changed rows is translated to the next level's numbering at each
    // step.
    for (std::size_t i = 0; i < kept->second.levels.size(); ++i) {
        Bitmap& level = kept->second.levels[i];
        changed = HalvedRows(changed, above->Height());
        HalveImageRows(*above, level, changed);
        send(static_cast<int>(i + 1), level, changed);
        above = &level;
    }
}

// Both records must go with the texture: the GL may hand out the same name again, and the new
// texture would inherit the old mipmaps.
void TQtGl::DeleteTexture(std::uint32_t texture)
{
    levels_.erase(texture);
    rowTextures_.erase(texture);
    const GLuint name = texture;
    gl_.glDeleteTextures(1, &name);
}

void TQtGl::BeginFrame(int width, int height, const std::array<float, 4>& clearColour)
{
    gl_.glViewport(0, 0, width, height);
    gl_.glEnable(GL_DEPTH_TEST);
    gl_.glDisable(GL_CULL_FACE); // meshes, grids and the plane show from both sides
    // Must come before the clear. It turns depth writes back on, and glClear leaves the depth
    // buffer alone while they are off, as they are after a blended draw.
    SetBlending(false);
    gl_.glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Blended surfaces are still hidden by nearer opaque ones but write no depth themselves, so they
// do not hide what is drawn later. Opaque things therefore belong first.
void TQtGl::SetBlending(bool on)
{
    if (on) {
        gl_.glEnable(GL_BLEND);
        gl_.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl_.glDisable(GL_BLEND);
    }
    gl_.glDepthMask(on ? GL_FALSE : GL_TRUE);
}

void TQtGl::UseProgram(std::uint32_t program) { gl_.glUseProgram(program); }

// The uniform goes to the program in use, while the location is looked up in the given one, so
// UseProgram must have been called with the same program. A name the program does not have gives
// location -1, which the GL ignores silently. The matrix is read column by column.
void TQtGl::SetUniform(std::uint32_t program, const char* name, const TMatrix4& value)
{
    gl_.glUniformMatrix4fv(gl_.glGetUniformLocation(program, name), 1, GL_FALSE, value.data());
}

void TQtGl::SetUniform(std::uint32_t program, const char* name, int value)
{
    gl_.glUniform1i(gl_.glGetUniformLocation(program, name), value);
}

void TQtGl::SetUniform(std::uint32_t program, const char* name, float value)
{
    gl_.glUniform1f(gl_.glGetUniformLocation(program, name), value);
}

void TQtGl::SetUniform(std::uint32_t program, const char* name, const std::array<float, 3>& value)
{
    gl_.glUniform3fv(gl_.glGetUniformLocation(program, name), 1, value.data());
}

void TQtGl::SetUniform(std::uint32_t program, const char* name, const std::array<float, 4>& value)
{
    gl_.glUniform4fv(gl_.glGetUniformLocation(program, name), 1, value.data());
}

// The texture is bound to unit 0, so the shader's sampler must be set to 0. The count is of
// indices, not triangles: 12 triangles need 36.
void TQtGl::DrawMesh(std::uint32_t mesh, std::uint32_t texture, int indexCount)
{
    gl_.glActiveTexture(GL_TEXTURE0);
    gl_.glBindTexture(GL_TEXTURE_2D, texture);
    gl_.glBindVertexArray(mesh);
    gl_.glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    gl_.glBindVertexArray(0);
}

// Each pair of points is a separate segment: 4 points draw 2 lines, and an odd last point is left
// out.
void TQtGl::DrawLines(std::uint32_t lines, int pointCount)
{
    gl_.glBindVertexArray(lines);
    gl_.glDrawArrays(GL_LINES, 0, pointCount);
    gl_.glBindVertexArray(0);
}

// Reading an error also clears it, and 0 means none is recorded.
unsigned TQtGl::TakeError() { return gl_.glGetError(); }

} // namespace velura::ui
