// Sculpt maps: grid shapes, sampling positions, the two colour mappings, and real images.
#include "geometry/model_file.h"
#include "geometry/sculpt_map.h"

#include "imaging/bitmap_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace velura {
namespace {

Bitmap Filled(int w, int h, TAlphaColor c)
{
    Bitmap b(w, h);
    b.Clear(c);
    return b;
}

TEST(SculptMap, ShapesByRatioAndWidth)
{
    struct Case {
        int w, h;
        bool accepted;
    };
    const Case cases[] = {
        {64, 64, true},   {128, 128, true}, {256, 256, true}, {512, 512, true}, {128, 32, true},  {256, 64, true},
        {512, 32, true},  {1024, 16, true}, {32, 128, true},  {16, 256, true},  {8, 512, true},   {32, 32, false},
        {64, 32, false},  {100, 100, false}, {1024, 1024, false}, {0, 0, false}, {2048, 32, true},  {130, 130, false},
    };
    for (const Case& c : cases) {
        TOBJState object;
        object.name = "untouched";
        TModelKind kind = 2;
        const int r = SculptMapFromImage(object, Filled(c.w, c.h, 0xFF808080), 1, kind);
        EXPECT_EQ(r, c.accepted ? 2 : -1) << c.w << "x" << c.h;
        EXPECT_EQ(kind, 0); // the mapping is chosen before the shape is checked
        if (c.accepted) {
            EXPECT_EQ(object.name, "Sculpted Prim");
            EXPECT_EQ(object.c, 2048);
            EXPECT_EQ(object.f.size(), 2048u);
        } else {
            EXPECT_EQ(object.name, "untouched"); // nothing written before every check passed
            EXPECT_TRUE(object.f.empty());
        }
    }
}

TEST(SculptMap, ColourMappings)
{
    struct Case {
        TAlphaColor pixel;
        int tag;
        TModelKind kind;
        TDbl3D p;
    };
    const Case cases[] = {
        {MakeColor(128, 128, 128, 255), 1, 0, {0, 0, 0}},
        {MakeColor(127, 127, 127, 0), 0, 1, {0, 0, 0}}, // alpha is ignored
        // Mapping A takes x from green and y from red, both reversed.
        {MakeColor(0, 255, 128, 255), 1, 0, {-0.9921875, 1, 0}},
        {MakeColor(255, 0, 0, 255), 0, 1, {1, -0.9921875, -0.9921875}},
    };
    for (const Case& c : cases) {
        TOBJState object;
        TModelKind kind = 2;
        ASSERT_EQ(SculptMapFromImage(object, Filled(64, 64, c.pixel), c.tag, kind), 2);
        EXPECT_EQ(kind, c.kind);
        for (const TObjFace& f : object.f)
            for (const TDbl3D& v : f.v)
                ASSERT_EQ(v, c.p);
    }
}

TEST(SculptMap, SamplesTheSpecifiedPixels)
{
    // Each pixel encodes its own position: red = x, green = y (mapping B reads them back as
    // (x - 127) / 128 and (y - 127) / 128).
    Bitmap image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255));
    TOBJState object;
    TModelKind kind = 2;
    ASSERT_EQ(SculptMapFromImage(object, image, 0, kind), 2);
    auto pixelOf = [](TDbl3D p) { return std::pair<int, int>{int(p.x * 128 + 127), int(p.y * 128 + 127)}; };

    // Face 0 starts at G[0][0], the bottom-left sample, pixel (0, H - 1), with texture (0, 1).
    EXPECT_EQ(pixelOf(object.f[0].v[0]), (std::pair<int, int>{0, 63}));
    EXPECT_EQ(object.f[0].t[0], (TDbl2D{0, 1}));
    // The grid's columns sample x = 0, 2, ..., 62 and 63; its rows y = 63, 61, ..., 1 and 0.
    std::set<int> xs, ys;
    for (const TObjFace& f : object.f)
        for (const TDbl3D& v : f.v) {
            xs.insert(pixelOf(v).first);
            ys.insert(pixelOf(v).second);
        }
    std::set<int> expectedX{63}, expectedY{0};
    for (int i = 0; i < 32; ++i) {
        expectedX.insert(2 * i);
        expectedY.insert(2 * i + 1);
    }
    EXPECT_EQ(xs, expectedX);
    EXPECT_EQ(ys, expectedY);
    // The last face of the first quad row ends back at its first corner's column.
    const TObjFace& second = object.f[1];
    EXPECT_EQ(pixelOf(second.v[0]), (std::pair<int, int>{2, 61}));
    EXPECT_EQ(second.t[0], (TDbl2D{1.0 / 32, 1 - 1.0 / 32}));
}

TEST(ModelFile, SculptMapFixtures)
{
    const std::string dir = std::string(VELURA_FIXTURES) + "/sculpt/";
    struct Case {
        const char* file;
        TModelRead read;
        TModelKind kind;
        const char* name;
    };
    const Case cases[] = {
        {"hopper_128x128_rgb.png", TModelRead::Read, 0, "Sculpted Prim"},
        {"hopper_128x128_24bit.bmp", TModelRead::Read, 0, "Sculpted Prim"},
        {"blp2_raw_512x128_rgb.png", TModelRead::Read, 0, "Sculpted Prim"},
        {"mandelbrot_512x512_gray.png", TModelRead::Read, 0, "Sculpted Prim"},
        {"1_trns_64x64_1bit.png", TModelRead::Read, 0, "Sculpted Prim"},
        {"omv_heightmap_256x256.tga", TModelRead::Read, 1, "Sculpted Prim"},
        {"omv_flat30m_256x256.tga", TModelRead::Read, 1, "Sculpted Prim"},
        {"REFUSE_32x32_basn2c08.png", TModelRead::DefaultSphere, 2, "Sphere"},
    };
    NullProgress progress;
    NullMessageSink messages;
    TOBJStates png;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TOBJStates model;
        TModelKind kind = 7;
        EXPECT_EQ(ReadModelFile(model, dir + c.file, kind, progress, messages), c.read);
        EXPECT_EQ(kind, c.kind);
        ASSERT_EQ(model.Count, 1);
        EXPECT_EQ(model.CS[0].name, c.name);
        EXPECT_EQ(model.CS[0].c, 2048);
        EXPECT_EQ(model.CS[0].UVProf, (TUVProf{1, 1, 0, 0}));
        for (const TObjFace& f : model.CS[0].f)
            for (const TDbl3D& n : f.n)
                ASSERT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
        if (std::string(c.file) == "hopper_128x128_rgb.png")
            png = model;
        if (std::string(c.file) == "hopper_128x128_24bit.bmp")
            EXPECT_EQ(model, png); // the same picture as BMP gives the same model
    }
}

TEST(ModelFile, DispatchByExtension)
{
    // Files of kinds without a reader, or that do not exist, give the default sphere silently.
    struct Recorder final : IMessageSink {
        void ShowWarning(const std::string& t) override { texts.push_back(t); }
        void ShowError(const std::string& t) override { texts.push_back(t); }
        std::vector<std::string> texts;
    };
    const std::string fixtures = VELURA_FIXTURES;
    const std::string cases[] = {fixtures + "/jpg/hopper.jpg", "/no/such/file.xml", "/no/such/file.PNG", "/dev/zero",
                                 fixtures + "/sculpt"};
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        TOBJStates model;
        model.CS.resize(3);
        model.Count = 3;
        TModelKind kind = 0;
        Recorder messages;
        NullProgress progress;
        EXPECT_EQ(ReadModelFile(model, file, kind, progress, messages), TModelRead::DefaultSphere);
        EXPECT_EQ(kind, 2);
        ASSERT_EQ(model.Count, 1);
        EXPECT_EQ(model.CS[0].name, "Sphere");
        EXPECT_TRUE(messages.texts.empty());
    }
}

} // namespace
} // namespace velura
