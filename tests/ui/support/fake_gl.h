// A GL that records what the preview renderer asks of it, for tests without a context.
#pragma once

#include "ui/preview/gl_api.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velura::ui::test {

// Stands in for the GL behind the preview renderer and draws nothing: calls either leave their
// arguments in public fields or change a small piece of current state. The draw calls copy that
// state (blending, colour, the full-bright value) into their records, so a test sees what a draw
// was made under even after later calls have changed it. Names of programs, meshes, line sets and
// textures come from one counter and stay in a set per kind until they are deleted.
class FakeGl final : public IGl {
public:
    struct Draw {
        std::uint32_t mesh, texture;
        int indexCount;
        int fullBright; // the uniform as last set
        // The alpha of the "colour" uniform at the time of the draw.
        float opacity;
        bool blended;
    };
    struct LineDraw {
        std::uint32_t lines;
        int pointCount;
        std::array<float, 4> colour;
        bool blended;
        // Reads 0 when the uniform was never set, because the map lookup in DrawLines then creates
        // the entry.
        float hideWithin;
    };
    struct Upload {
        std::uint32_t texture;
        Bitmap image;
    };
    struct RowUpload {
        std::uint32_t texture;
        Bitmap image;
        std::vector<int> rows;
    };

    std::uint32_t CreateProgram(std::string_view vertex, std::string_view fragment) override
    {
        // An empty source fails like failPrograms does. The 0 returned can't be mistaken for a
        // program, as Live starts at 1.
        if (failPrograms || vertex.empty() || fragment.empty())
            return 0;
        return Live(programs);
    }
    void DeleteProgram(std::uint32_t program) override { Drop(programs, program); }
    std::uint32_t CreateMesh(std::span<const TPreviewVertex> vertices, std::span<const std::uint32_t> indices) override
    {
        meshVertexCounts.push_back(vertices.size());
        meshIndexCounts.push_back(indices.size());
        return Live(meshes);
    }
    void DeleteMesh(std::uint32_t mesh) override { Drop(meshes, mesh); }
    std::uint32_t CreateLines(std::span<const TVec3F> points) override
    {
        linePointCounts.push_back(points.size());
        return Live(lineSets);
    }
    void DeleteLines(std::uint32_t lines) override { Drop(lineSets, lines); }
    std::uint32_t CreateTexture() override { return Live(textures); }
    void UploadTexture(std::uint32_t texture, const Bitmap& image) override { uploads.push_back({texture, image}); }
    void UploadTextureRows(std::uint32_t texture, const Bitmap& image, std::span<const int> rows) override
    {
        rowUploads.push_back({texture, image, std::vector<int>(rows.begin(), rows.end())});
    }
    void DeleteTexture(std::uint32_t texture) override { Drop(textures, texture); }
    void BeginFrame(int w, int h, const std::array<float, 4>& clear) override
    {
        ++frames;
        width = w;
        height = h;
        clearColour = clear;
        // Each frame begins unblended, so a draw counts as blended only after a SetBlending(true)
        // within the same frame. The uniforms carry over from one frame to the next.
        blending = false;
    }
    void SetBlending(bool on) override { blending = on; }
    void UseProgram(std::uint32_t program) override { usedProgram = program; }
    void SetUniform(std::uint32_t, const char* name, const TMatrix4& value) override
    {
        // Made a string first, since comparing two char pointers would compare addresses. A matrix
        // of another name is dropped.
        if (std::string(name) == "viewProjection")
            viewProjection = value;
    }
    void SetUniform(std::uint32_t, const char* name, int value) override
    {
        if (std::string(name) == "fullBright")
            fullBright = value;
    }
    void SetUniform(std::uint32_t, const char* name, float value) override { floats[name] = value; }
    void SetUniform(std::uint32_t, const char* name, const std::array<float, 3>& value) override
    {
        vectors[name] = value;
    }
    void SetUniform(std::uint32_t, const char* name, const std::array<float, 4>& value) override
    {
        if (std::string(name) == "colour")
            colour = value;
    }
    void DrawMesh(std::uint32_t mesh, std::uint32_t texture, int indexCount) override
    {
        draws.push_back({mesh, texture, indexCount, fullBright, colour[3], blending});
    }
    void DrawLines(std::uint32_t lines, int pointCount) override
    {
        lineDraws.push_back({lines, pointCount, colour, blending, floats["hideWithin"]});
    }
    unsigned TakeError() override
    {
        if (pendingErrors.empty())
            return 0;
        // The list works as a stack: {1, 2} gives 2, then 1, then 0 for no error.
        const unsigned error = pendingErrors.back();
        pendingErrors.pop_back();
        return error;
    }

    // Names handed out and not yet deleted; a deleted name that was never live is an error.
    std::set<std::uint32_t> programs, meshes, textures, lineSets;
    std::vector<std::string> badDeletes;
    std::vector<std::size_t> meshVertexCounts, meshIndexCounts;
    std::vector<Upload> uploads;
    std::vector<RowUpload> rowUploads;
    std::vector<Draw> draws;
    std::vector<LineDraw> lineDraws;
    std::vector<std::size_t> linePointCounts;
    std::map<std::string, std::array<float, 3>> vectors;
    std::map<std::string, float> floats;
    std::array<float, 4> colour{};
    bool blending = false;
    // Errors the next TakeError calls hand out, from the back.
    std::vector<unsigned> pendingErrors;
    int frames = 0, width = 0, height = 0;
    std::array<float, 4> clearColour{};
    TMatrix4 viewProjection{};
    std::uint32_t usedProgram = 0;
    // Starts at -1 so that a draw made before the uniform was set differs from one with 0 or 1.
    int fullBright = -1;
    bool failPrograms = false;

private:
    std::uint32_t Live(std::set<std::uint32_t>& names)
    {
        // Counts up before handing out, so the first name is 1. The kinds share the counter, so no
        // two hold the same name and a mesh passed to DeleteTexture shows up in badDeletes.
        names.insert(++next_);
        return next_;
    }
    void Drop(std::set<std::uint32_t>& names, std::uint32_t name)
    {
        // The erase gives 0 for a name that isn't in this set, which covers a second delete of the
        // same name and a delete of 0.
        if (!names.erase(name))
            badDeletes.push_back(std::to_string(name));
    }
    std::uint32_t next_ = 0;
};

} // namespace velura::ui::test
