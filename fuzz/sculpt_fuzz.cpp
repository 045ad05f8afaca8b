// Fuzz target for sculpt maps: the input is taken as a TGA file (the sculpt-map format that
// carries an author tag) and, independently, as a small raw image whose first four bytes
// give its size; each image that results goes through the sculpt-map reader and the smooth
// normals that follow it when a model is loaded.
#include "geometry/normals.h"
#include "geometry/sculpt_map.h"
#include "imaging/tga.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(const velura::Bitmap& image, int tag)
{
    velura::TOBJStates model;
    model.CS.resize(1);
    model.Count = 1;
    velura::TModelKind kind = 2;
    if (velura::SculptMapFromImage(model.CS[0], image, tag, kind) != 2)
        return;
    if (model.CS[0].c != 2048 || model.CS[0].f.size() != 2048)
        std::abort();
    velura::NullProgress progress;
    velura::CalcSmoothNormals(model, progress);
    for (const velura::TObjFace& f : model.CS[0].f)
        for (const velura::TDbl3D& v : f.v)
            if (!(std::abs(v.x) <= 1 && std::abs(v.y) <= 1 && std::abs(v.z) <= 1))
                std::abort(); // every colour maps into the cube -1..1
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    velura::Bitmap tga;
    const std::string author = velura::DecodeTGA(bytes, tga);
    if (!tga.IsEmpty())
        Check(tga, author == "ORBEL PROJECT" ? 1 : 0);

    if (size >= 5) {
        const int w = 1 + (data[0] | (data[1] << 8)) % 1100;
        const int h = 1 + (data[2] | (data[3] << 8)) % 1100;
        velura::Bitmap raw(w, h);
        std::size_t at = 5;
        for (velura::TAlphaColor& p : raw.Pixels()) {
            p = 0;
            for (int b = 0; b < 4; ++b, ++at)
                p = (p << 8) | data[at < size ? at : 4 + at % (size - 4)];
        }
        Check(raw, data[4] & 1);
    }
    return 0;
}
