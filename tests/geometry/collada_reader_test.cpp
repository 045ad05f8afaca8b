// The COLLADA reader: refusals and their message lines, scene transforms, materials to object
// names, the orientation of faces, hostile documents, thread independence and real exports.
#include "geometry/collada_reader.h"
#include "geometry/model_budget.h"
#include "geometry/normals.h"
#include "platform/memory.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace velura {
namespace {

using test::FirstBitDifference;

class RecordingSink final : public IMessageSink {
public:
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
    void ShowError(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

struct ReadResult {
    int result = 0;
    TOBJStates model;
    std::vector<std::string> shown;
};

ReadResult Read(std::string document, const TColladaLimits& limits = {})
{
    ReadResult r;
    RecordingSink sink;
    r.result = ReadCOLLADAData(r.model, std::move(document), sink, limits);
    r.shown = sink.shown;
    return r;
}

const std::string Closing = "\r\nPlease translate it to \".obj\" file.";

// The lines of the one box a failed read showed.
std::string Lines(const ReadResult& r)
{
    if (r.shown.size() != 1)
        return "<" + std::to_string(r.shown.size()) + " boxes>";
    const std::string& text = r.shown.front();
    const std::string opening = "Collada Read Error: ";
    if (text.rfind(opening, 0) != 0 || text.size() < opening.size() + Closing.size()
        || text.compare(text.size() - Closing.size(), Closing.size(), Closing) != 0)
        return "<malformed box: " + text + ">";
    return text.substr(opening.size(), text.size() - opening.size() - Closing.size());
}

// --- Document pieces ----------------------------------------------------------------------

std::string Collada(const std::string& body) { return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">" + body + "</COLLADA>"; }

std::size_t WordCount(const std::string& text)
{
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string w; in >> w;)
        ++n;
    return n;
}

std::string FloatSource(const std::string& id, const std::string& values)
{
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(WordCount(values)) + "\">"
           + values + "</float_array></source>";
}

// Four positions P0..P3 = (0,0,0), (1,0,0), (0,1,0), (0,0,1); file normals N0 = +z, N1 = +y;
// texture coordinates U0..U2 = (0.25, 0.75), (1, 1), (0, 0) as written.
std::string StandardSources()
{
    return FloatSource("pos", "0 0 0 1 0 0 0 1 0 0 0 1") + FloatSource("nor", "0 0 1 0 1 0") + FloatSource("uv", "0.25 0.75 1 1 0 0")
           + "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>";
}

std::string Inputs(const std::string& normalSource = "#nor", const std::string& uvSource = "#uv")
{
    return "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"" + normalSource
           + "\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"" + uvSource + "\" offset=\"2\" set=\"0\"/>";
}

// Triangle A = (P0, P1, P2) with N0, whose file normal follows its corner order; triangle B =
// (P0, P1, P3) with N1, whose file normal points against it.
const std::string TriangleA = "0 0 0 1 0 1 2 0 2";
const std::string TriangleB = "0 1 0 1 1 1 3 1 2";

std::string Triangles(const std::string& p, const std::string& count, const std::string& material = "",
                      const std::string& inputs = Inputs())
{
    return "<triangles" + (material.empty() ? std::string() : " material=\"" + material + "\"") + " count=\"" + count + "\">"
           + inputs + "<p>" + p + "</p></triangles>";
}

std::string Polylist(const std::string& p, const std::string& count, const std::string& vcount, const std::string& material = "")
{
    return "<polylist" + (material.empty() ? std::string() : " material=\"" + material + "\"") + " count=\"" + count + "\">"
           + Inputs() + "<vcount>" + vcount + "</vcount><p>" + p + "</p></polylist>";
}

std::string Geometry(const std::string& id, const std::string& meshContent)
{
    return "<geometry id=\"" + id + "\"><mesh>" + meshContent + "</mesh></geometry>";
}

std::string Geometries(const std::string& geometries) { return "<library_geometries>" + geometries + "</library_geometries>"; }

std::string Scene(const std::string& nodes)
{
    return "<library_visual_scenes><visual_scene id=\"scene\">" + nodes + "</visual_scene></library_visual_scenes>";
}

std::string Node(const std::string& content) { return "<node>" + content + "</node>"; }
std::string Instance(const std::string& url = "#g") { return "<instance_geometry url=\"" + url + "\"/>"; }

std::string Matrix(const std::string& sixteen) { return "<matrix sid=\"transform\">" + sixteen + "</matrix>"; }
std::string Translation(double x, double y, double z)
{
    std::ostringstream m;
    m << "1 0 0 " << x << " 0 1 0 " << y << " 0 0 1 " << z << " 0 0 0 1";
    return Matrix(m.str());
}

// A material whose effect samples an image: library_images gets the image, the effect and
// the material come as separate library entries.
struct Textured {
    std::string images, effects, materials;
    void Add(const std::string& material, const std::string& imageId, const std::string& file)
    {
        if (!file.empty())
            images += "<image id=\"" + imageId + "\"><init_from>" + file + "</init_from></image>";
        effects += "<effect id=\"" + material + "-fx\"><profile_COMMON><newparam sid=\"s\"><surface type=\"2D\"><init_from>"
                   + imageId + "</init_from></surface></newparam></profile_COMMON></effect>";
        materials += "<material id=\"" + material + "\"><instance_effect url=\"#" + material + "-fx\"/></material>";
    }
    std::string Libraries() const
    {
        return (images.empty() ? std::string() : "<library_images>" + images + "</library_images>") + "<library_effects>" + effects
               + "</library_effects><library_materials>" + materials + "</library_materials>";
    }
};

// One geometry "g" with the standard sources and the given primitive elements, one instance.
std::string OneMesh(const std::string& primitives, const std::string& nodes = Node(Instance()))
{
    return Collada(Geometries(Geometry("g", StandardSources() + primitives)) + Scene(nodes));
}

void ExpectNear(TDbl3D actual, TDbl3D expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

// --- Refusals -----------------------------------------------------------------------------

struct Refusal {
    const char* defect;
    std::string document;
    std::string lines;    // between "Collada Read Error: " and the closing line
    bool prefix = false;  // the parser's own text follows
};

std::vector<Refusal> Refusals()
{
    const std::string good = Triangles(TriangleA + " " + TriangleB, "2");
    const std::string noNormalInput = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                      "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"1\"/>";
    const std::string secondTexcoord = Inputs() + "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"3\" set=\"1\"/>";
    const std::string normalOffset5 = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                      "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"5\"/>"
                                      "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\"/>";
    const std::string hugeArray = "<source id=\"pos\"><float_array count=\"2000000000\">0 0 0 1 0 0 0 1 0 0 0 1</float_array></source>"
                                  + FloatSource("nor", "0 0 1 0 1 0") + FloatSource("uv", "0.25 0.75 1 1 0 0")
                                  + "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>";
    const std::string noPosition = FloatSource("pos", "0 0 0 1 0 0 0 1 0") + FloatSource("nor", "0 0 1 0 1 0")
                                   + FloatSource("uv", "0.25 0.75 1 1 0 0")
                                   + "<vertices id=\"v\"><input semantic=\"NORMAL\" source=\"#nor\"/></vertices>";
    const std::string twelve = "0 0 0 0 1 1 1 1 2 2 2 2 ";
    const char* crossed = "Triangle Infomation is not found.";
    return {
        {"root_not_collada", "<?xml version=\"1.0\"?><scene><COLLADA/></scene>", "\r\nXML Read Error: COLLADA is not xml."},
        {"empty_file", "", "\r\nXML Read Error: ", true},
        {"not_xml", "solid cube\nfacet normal 0 0 1\n", "\r\nXML Read Error: ", true},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "\r\nXML Read Error: ", true},
        {"truncated_in_a_tag", OneMesh(good).substr(0, 300), "\r\nXML Read Error: ", true},
        {"invalid_utf8", Collada("<asset><title>caf\xC3\x28</title></asset>"), "\r\nXML Read Error: Invalid UTF-8 byte sequence at offset ",
         true},
        {"no_geometry_instance", Collada(Geometries(Geometry("g", StandardSources() + good))), "triangle element can't be found."},
        {"instance_four_levels_deep", OneMesh(good, Node(Node(Node(Node(Instance()))))), "triangle element can't be found."},
        {"instance_of_a_missing_geometry", OneMesh(good, Node(Instance("#nothing"))), "PolyList:#nothing is not found."},
        {"url_without_hash", OneMesh(good, Node(Instance("g"))), "PolyList:g is not found."},
        {"mesh_of_three_children",
         Collada(Geometries(Geometry("g", FloatSource("pos", "0 0 0") + "<vertices id=\"v\"/>" + good)) + Scene(Node(Instance()))),
         "PolyList:#g is not found."},
        {"polygons_only", OneMesh("<polygons count=\"1\">" + Inputs() + "<p>" + TriangleA + "</p></polygons>"),
         "triangle element can't be found."},
        {"count_zero_only", OneMesh(Triangles("", "0")), "triangle element can't be found."},
        {"fourth_input", OneMesh(Triangles(twelve + twelve, "2", "", secondTexcoord)), crossed},
        {"normal_input_missing", OneMesh(Triangles("0 0 1 1 2 2", "1", "", noNormalInput)), crossed},
        {"offset_beyond_the_inputs", OneMesh(Triangles(TriangleA, "1", "", normalOffset5)), crossed},
        {"offset_not_an_integer",
         OneMesh(Triangles(TriangleA, "1", "",
                           "<input semantic=\"VERTEX\" source=\"#v\" offset=\"zero\"/><input semantic=\"NORMAL\" source=\"#nor\" "
                           "offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\"/>")),
         crossed},
        {"p_one_word_short", OneMesh(Triangles(TriangleA + " 0 1 0 1 1 1 3 1", "2")), crossed},
        {"p_missing", OneMesh("<triangles count=\"1\">" + Inputs() + "</triangles>"), crossed},
        {"count_two_billion_three_words_in_p", OneMesh(Triangles("0 0 0", "2000000000")), crossed},
        {"vcount_with_a_four", OneMesh(Polylist(TriangleA + " " + TriangleB + " " + TriangleA, "3", "3 4 3")), crossed},
        {"vcount_shorter_than_count", OneMesh(Polylist(TriangleA + " " + TriangleB, "2", "3")), crossed},
        {"float_array_count_two_billion", Collada(Geometries(Geometry("g", hugeArray + good)) + Scene(Node(Instance()))),
         "VERTEX source is not found."},
        {"vertices_without_position", Collada(Geometries(Geometry("g", noPosition + good)) + Scene(Node(Instance()))),
         "VERTEX source is not found."},
        {"normal_source_missing", OneMesh(Triangles(TriangleA, "1", "", Inputs("#none"))), "NORMAL source is not found."},
        {"normal_source_not_triples",
         Collada(Geometries(Geometry("g", StandardSources() + FloatSource("n4", "0 0 1 0") + Triangles(TriangleA, "1", "", Inputs("#n4"))))
                 + Scene(Node(Instance()))),
         "NORMAL source is not found."},
        {"uv_source_odd", Collada(Geometries(Geometry("g", StandardSources() + FloatSource("u3", "0 0 1")
                                                               + Triangles(TriangleA, "1", "", Inputs("#nor", "#u3"))))
                                  + Scene(Node(Instance()))),
         "UVMAP is not found."},
        {"every_source_missing",
         OneMesh(Triangles(TriangleA, "1", "",
                           "<input semantic=\"VERTEX\" source=\"#x\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#y\" "
                           "offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#z\" offset=\"2\"/>")),
         "VERTEX source is not found.\r\nNORMAL source is not found.\r\nUVMAP is not found."},
        {"lines_in_the_order_they_arise",
         OneMesh(Triangles(TriangleA, "1", "", Inputs("#none")), Node(Instance("#nothing")) + Node(Instance())),
         "Triagles:#nothing is not found.\r\nNORMAL source is not found."},
        {"count_negative", OneMesh(Triangles(TriangleA, "-1")), "\r\nXML Read Error: the count of a triangles element is -1."},
        {"count_absent_after_a_line",
         OneMesh("<triangles>" + Inputs() + "<p>" + TriangleA + "</p></triangles>", Node(Instance("#nothing")) + Node(Instance())),
         "Triagles:#nothing is not found.\r\nXML Read Error: the count of a triangles element is -1."},
    };
}

TEST(ColladaReaderTest, RefusedDocumentsShowTheirLinesOnceAndLeaveNoModel)
{
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.defect);
        const ReadResult r = Read(c.document);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.model.Count, 0);
        EXPECT_TRUE(r.model.CS.empty());
        if (c.prefix)
            EXPECT_EQ(Lines(r).substr(0, c.lines.size()), c.lines) << Lines(r);
        else
            EXPECT_EQ(Lines(r), c.lines);
    }
}

TEST(ColladaReaderTest, UnreadableFilesFailWithTheirName)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velura_dae_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder.dae");
    const std::filesystem::path fifo = dir / "fifo.dae";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& file : {dir / "missing.dae", dir / "folder.dae", fifo, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(file.string());
        TOBJStates model;
        RecordingSink sink;
        EXPECT_EQ(ReadCOLLADAFile(model, file, sink), -1);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0], "Collada Read Error: \r\nXML Read Error: " + file.string() + ": cannot be read" + Closing);
    }
    std::filesystem::remove_all(dir);
}

// --- Faces --------------------------------------------------------------------------------

TEST(ColladaReaderTest, FacesTakeTurnedTexturesNegatedNormalsAndFaceInward)
{
    const ReadResult r = Read(OneMesh(Triangles(TriangleA + " " + TriangleB, "2")));
    ASSERT_EQ(r.result, 1) << Lines(r);
    EXPECT_TRUE(r.shown.empty());
    ASSERT_EQ(r.model.Count, 1);
    const TOBJState& object = r.model.CS[0];
    EXPECT_EQ(object.name, "noname");
    ASSERT_EQ(object.c, 2);
    ASSERT_EQ(object.f.size(), 2u);
    const TDbl3D p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0}, p3{0, 0, 1};
    const TDbl2D u0{0.25, 0.25}, u1{1, 0}, u2{0, 1};

    // A keeps its order: its file normal +z follows (v1 - v0) x (v2 - v0).
    const TObjFace& a = object.f[0];
    EXPECT_EQ(a.v, (T3Dbl3D{p0, p1, p2}));
    EXPECT_EQ(a.t, (T3Dbl2D{u0, u1, u2}));
    for (const TDbl3D& n : a.n)
        EXPECT_EQ(n, (TDbl3D{0, 0, -1}));
    // B's file normal +y points against its order, so corners 1 and 2 change places.
    const TObjFace& b = object.f[1];
    EXPECT_EQ(b.v, (T3Dbl3D{p0, p3, p1}));
    EXPECT_EQ(b.t, (T3Dbl2D{u0, u2, u1}));
    for (const TDbl3D& n : b.n)
        EXPECT_EQ(n, (TDbl3D{0, -1, 0}));
    EXPECT_EQ(a.np, ZeroDbl3D) << "face normals are the caller's";

    // The face normals computed afterwards point against the file's normals.
    TOBJStates model = r.model;
    CalcFaceAndFixNormals(model);
    EXPECT_LT(DotDbl3D(model.CS[0].f[0].np, {0, 0, 1}), -0.99);
    EXPECT_LT(DotDbl3D(model.CS[0].f[1].np, {0, 1, 0}), -0.99);
}

TEST(ColladaReaderTest, PolylistOfTrianglesReadsLikeTriangles)
{
    const ReadResult tri = Read(OneMesh(Triangles(TriangleA + " " + TriangleB + " " + TriangleA, "3")));
    const ReadResult poly = Read(OneMesh(Polylist(TriangleA + " " + TriangleB + " " + TriangleA, "3", "3 3 3")));
    ASSERT_EQ(poly.result, 1) << Lines(poly);
    ASSERT_EQ(poly.model.CS[0].c, 3);
    EXPECT_EQ(FirstBitDifference(tri.model, poly.model), "");
    // Once a triangles element is found, polylist elements play no part.
    const ReadResult mixed = Read(OneMesh(Polylist(TriangleB, "1", "3") + Triangles(TriangleA, "1")));
    ASSERT_EQ(mixed.result, 1) << Lines(mixed);
    ASSERT_EQ(mixed.model.CS[0].c, 1);
    EXPECT_EQ(mixed.model.CS[0].f[0].v[2], (TDbl3D{0, 1, 0}));
}

TEST(ColladaReaderTest, NodeMatricesPlaceInstances)
{
    const std::string t100 = Translation(1, 0, 0), t020 = Translation(0, 2, 0), t003 = Translation(0, 0, 3);
    struct Case {
        const char* what;
        std::string nodes;
        std::vector<TDbl3D> corner0; // where P0 of each instance lands
    } cases[] = {
        {"no matrix", Node(Instance()), {{0, 0, 0}}},
        {"level one", Node(t100 + Instance()), {{1, 0, 0}}},
        {"level two multiplies its parent's", Node(t100 + Node(t020 + Instance())), {{1, 2, 0}}},
        {"level three", Node(t100 + Node(t020 + Node(t003 + Instance()))), {{1, 2, 3}}},
        {"every level in document order", Node(t100 + Instance() + Node(t020 + Instance() + Node(t003 + Instance()))),
         {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}}},
        {"a nested node without a matrix takes the identity", Node(t100 + Node(Instance())), {{0, 0, 0}}},
        {"a matrix after the instance does not move it", Node(Instance() + t100 + Instance()), {{0, 0, 0}, {1, 0, 0}}},
        {"fifteen numbers are the identity", Node(Matrix("1 0 0 5 0 1 0 0 0 0 1 0 0 0 0") + Instance()), {{0, 0, 0}}},
        {"two instances of one geometry", Node(Instance()) + Node(t020 + Instance()), {{0, 0, 0}, {0, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = Read(OneMesh(Triangles(TriangleA, "1"), c.nodes));
        ASSERT_EQ(r.result, 1) << Lines(r);
        ASSERT_EQ(r.model.Count, 1);
        ASSERT_EQ(r.model.CS[0].f.size(), c.corner0.size());
        for (std::size_t i = 0; i < c.corner0.size(); ++i) {
            ExpectNear(r.model.CS[0].f[i].v[0], c.corner0[i], "instance " + std::to_string(i));
            ExpectNear(r.model.CS[0].f[i].n[0], {0, 0, -1}, "normals do not move");
        }
    }
}

TEST(ColladaReaderTest, NormalsTakeTheLinearPartUnnormalised)
{
    const ReadResult r = Read(OneMesh(Triangles(TriangleA, "1"), Node(Matrix("0 -2 0 7 2 0 0 8 0 0 2 9 0 0 0 1") + Instance())));
    ASSERT_EQ(r.result, 1) << Lines(r);
    const TObjFace& f = r.model.CS[0].f[0];
    EXPECT_EQ(f.v[0], (TDbl3D{7, 8, 9}));
    EXPECT_EQ(f.v[1], (TDbl3D{7, 10, 9}));
    EXPECT_EQ(f.n[0], (TDbl3D{0, 0, -2}));
}

TEST(ColladaReaderTest, MatrixOfNaNsIsReadAsZeros)
{
    std::string nan;
    for (int i = 0; i < 16; ++i)
        nan += "NaN ";
    const ReadResult r = Read(OneMesh(Triangles(TriangleA, "1"), Node(Matrix(nan) + Instance())));
    ASSERT_EQ(r.result, 1) << Lines(r);
    for (const TObjFace& f : r.model.CS[0].f)
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.v[i], ZeroDbl3D);
            EXPECT_EQ(f.n[i], ZeroDbl3D);
        }
}

TEST(ColladaReaderTest, IndicesOutsideTheListsGiveTheZeroValue)
{
    struct Case {
        const char* what;
        std::string corner0; // position, normal and texture index of corner 0
        TDbl3D v;
        TDbl3D n;
        TDbl2D t;
    } cases[] = {
        {"in range", "1 1 1", {1, 0, 0}, {0, -1, 0}, {1, 0}},
        {"past the end", "4 2 3", {0, 0, 0}, {0, 0, 0}, {0, 0}},
        {"negative", "-1 -1 -1", {0, 0, 0}, {0, 0, 0}, {0, 0}},
        {"far beyond 32 bits reads as 0", "4294967296 4294967297 4294967296", {0, 0, 0}, {0, 0, -1}, {0.25, 0.25}},
        {"not an integer reads as 0", "x 1.0 +1", {0, 0, 0}, {0, 0, -1}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The translation still applies to a position that refers to no entry.
        const ReadResult r = Read(OneMesh(Triangles(c.corner0 + " 1 0 1 2 0 2", "1"), Node(Translation(5, 0, 0) + Instance())));
        ASSERT_EQ(r.result, 1) << Lines(r);
        const TObjFace& f = r.model.CS[0].f[0];
        // Corners keep their order in every case: the first one is compared here.
        EXPECT_EQ(f.v[0], AddDbl3D(c.v, {5, 0, 0}));
        EXPECT_EQ(f.n[0], c.n);
        EXPECT_EQ(f.t[0], c.t);
    }
}

TEST(ColladaReaderTest, SeparatorsAndQuotesFollowTheWordRules)
{
    const ReadResult spaces = Read(OneMesh(Triangles(TriangleA + " " + TriangleB, "2")));
    const ReadResult commas = Read(OneMesh(Triangles("0,0,0,1,0,1,2,0,2, 0,1,0 ,1,1,1,\"3\",1,2", "2")));
    ASSERT_EQ(commas.result, 1) << Lines(commas);
    EXPECT_EQ(FirstBitDifference(spaces.model, commas.model), "");
    // A trailing comma adds an empty word, so the count no longer fits.
    EXPECT_EQ(Lines(Read(OneMesh(Triangles(TriangleA + ",", "1")))), "Triangle Infomation is not found.");
}

// --- Objects ------------------------------------------------------------------------------

TEST(ColladaReaderTest, ObjectsAreTheSortedTextureNamesOfTheInstances)
{
    struct Object {
        std::string name;
        std::int32_t faces;
    };
    struct Case {
        const char* what;
        std::string document;
        std::vector<Object> objects;
    };
    std::vector<Case> cases;
    auto meshes = [](const std::string& a, const std::string& b) {
        return Geometries(Geometry("a", StandardSources() + a) + Geometry("b", StandardSources() + b));
    };
    const std::string twoNodes = Scene(Node(Instance("#a")) + Node(Instance("#b")));
    {
        Textured t;
        t.Add("wood", "img1", "b.png");
        t.Add("stone", "img2", "a.png");
        cases.push_back({"sorted by texture file, dots turned to underscores",
                         Collada(t.Libraries() + meshes(Triangles(TriangleA, "1", "wood"), Triangles(TriangleA + " " + TriangleB, "2", "stone"))
                                 + twoNodes),
                         {{"a_png", 2}, {"b_png", 1}}});
    }
    {
        Textured t;
        t.Add("wood", "img1", "wood.png");
        t.Add("oak", "img1", "");
        cases.push_back({"two materials of one image make one object",
                         Collada(t.Libraries() + meshes(Triangles(TriangleA, "1", "wood"), Triangles(TriangleB, "1", "oak")) + twoNodes),
                         {{"wood_png", 2}}});
    }
    {
        Textured t;
        t.Add("wood", "img1", "wood.png");
        cases.push_back({"an instance without a texture goes to noname",
                         Collada(t.Libraries() + "<library_materials><material id=\"plain\"/></library_materials>"
                                 + meshes(Triangles(TriangleA, "1", "wood"), Triangles(TriangleB, "1", "plain")) + twoNodes),
                         {{"noname", 1}, {"wood_png", 1}}});
    }
    {
        Textured t;
        t.Add("a", "ia", "a.png");
        t.Add("b", "ib", "b.png");
        cases.push_back({"the last element of a mesh names its material",
                         Collada(t.Libraries() + Geometries(Geometry("g", StandardSources() + Triangles(TriangleA, "1", "a")
                                                                          + Triangles(TriangleB, "1", "b")))
                                 + Scene(Node(Instance()))),
                         {{"b_png", 2}}});
    }
    {
        Textured t;
        t.Add("m", "Tex", "C:/Program Files/My textures/wood.png");
        cases.push_back({"the name is reduced to its file", Collada(t.Libraries() + meshes(Triangles(TriangleA, "1", "m"), "") + Scene(Node(Instance("#a")))),
                         {{"wood_png", 1}}});
    }
    {
        // The effect names the image "TEX", the library holds "tex": letter case is ignored.
        const std::string libraries =
            "<library_images><image id=\"tex\"><init_from>file:///home/me/maps/bark.tga</init_from></image></library_images>"
            "<library_effects><effect id=\"fx\"><profile_COMMON><newparam><surface type=\"2D\"><init_from>TEX</init_from></surface>"
            "</newparam></profile_COMMON></effect></library_effects>"
            "<library_materials><material id=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>";
        cases.push_back({"image ids compare without letter case",
                         Collada(libraries + meshes(Triangles(TriangleA, "1", "m"), "") + Scene(Node(Instance("#a")))),
                         {{"bark_tga", 1}}});
    }
    {
        const std::string libraries =
            "<library_effects><effect id=\"fx\"><profile_COMMON><newparam><surface type=\"CUBE\"><init_from>cube</init_from></surface>"
            "</newparam><newparam><surface type=\"2D\"><init_from>skin.png</init_from></surface></newparam></profile_COMMON>"
            "</effect></library_effects>"
            "<library_materials><material id=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>";
        cases.push_back({"without library_images the reference is the name",
                         Collada(libraries + meshes(Triangles(TriangleA, "1", "m"), "") + Scene(Node(Instance("#a")))),
                         {{"skin.png", 1}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = Read(c.document);
        ASSERT_EQ(r.result, 1) << Lines(r);
        ASSERT_EQ(r.model.Count, static_cast<std::int32_t>(c.objects.size()));
        for (std::size_t k = 0; k < c.objects.size(); ++k) {
            EXPECT_EQ(r.model.CS[k].name, c.objects[k].name);
            EXPECT_EQ(r.model.CS[k].c, c.objects[k].faces);
            EXPECT_EQ(r.model.CS[k].f.size(), static_cast<std::size_t>(c.objects[k].faces));
        }
    }
}

// --- Hostile documents --------------------------------------------------------------------

TEST(ColladaReaderTest, DeepNestingNeitherRecursesNorOverflows)
{
    constexpr int depth = 100000;
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<node>";
        close += "</node>";
    }
    EXPECT_EQ(Lines(Read(Collada(Scene(open + Instance() + close)))), "triangle element can't be found.");
    // The text of a p gathered from below 100,000 levels.
    std::string wrapped;
    for (int i = 0; i < depth; ++i)
        wrapped += "<w>";
    wrapped += TriangleA;
    for (int i = 0; i < depth; ++i)
        wrapped += "</w>";
    const ReadResult r = Read(OneMesh(Triangles(wrapped, "1")));
    ASSERT_EQ(r.result, 1) << Lines(r);
    EXPECT_EQ(r.model.CS[0].f[0].v[1], (TDbl3D{1, 0, 0}));
}

TEST(ColladaReaderTest, DeclaredEntitiesAreNeverExpandedOrFetched)
{
    std::string doctype = "<!DOCTYPE COLLADA [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i)
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
            return s;
        }() + "\">";
    doctype += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>";
    const std::string document =
        "<?xml version=\"1.0\"?>" + doctype + "<COLLADA>" + Scene(Node(Instance("#&lol9;&ext;"))) + "</COLLADA>";
    const ReadResult r = Read(document);
    EXPECT_EQ(Lines(r), "PolyList:#&lol9;&ext; is not found.");
}

TEST(ColladaReaderTest, EveryTruncationEndsInADefinedResult)
{
    Textured t;
    t.Add("m", "i", "wood.png");
    const std::string full = Collada(t.Libraries() + Geometries(Geometry("g", StandardSources() + Polylist(TriangleA + " " + TriangleB, "2", "3 3", "m")))
                                     + Scene(Node(Translation(1, 2, 3) + Instance())));
    ASSERT_EQ(Read(full).result, 1);
    for (std::size_t n = 0; n < full.size(); ++n) {
        const ReadResult r = Read(full.substr(0, n));
        ASSERT_TRUE(r.result == -1 || r.result == 1) << n;
        if (r.result == -1)
            ASSERT_EQ(r.shown.size(), 1u) << n;
        else
            ASSERT_TRUE(r.shown.empty()) << n;
    }
}

TEST(ColladaReaderTest, InstancingBeyondTheFaceLimitIsRefused)
{
    std::string nodes;
    for (int i = 0; i < 100; ++i)
        nodes += Node(Instance());
    const std::string document = OneMesh(Triangles(TriangleA + " " + TriangleB, "2"), nodes);
    EXPECT_EQ(Read(document, TColladaLimits{200}).result, 1);
    EXPECT_EQ(Lines(Read(document, TColladaLimits{199})), "\r\nXML Read Error: the model has more than 199 triangles.");
}

// The budget set for one test, and the default again after it.
class BudgetOverride {
public:
    explicit BudgetOverride(std::uint64_t bytes) { SetMemoryBudgetOverride(bytes); }
    ~BudgetOverride() { SetMemoryBudgetOverride(0); }
    BudgetOverride(const BudgetOverride&) = delete;
    BudgetOverride& operator=(const BudgetOverride&) = delete;
};

TEST(ColladaReaderTest, DocumentsBeyondTheMemoryBudgetAreRefusedBeforeBuilding)
{
    constexpr std::uint64_t MB = 1 << 20;
    // One mesh of 100 triangles instanced 100 times: 10,000 faces, 2.2 MB stored.
    std::string p, nodes;
    for (int i = 0; i < 50; ++i)
        p += TriangleA + " " + TriangleB + " ";
    for (int i = 0; i < 100; ++i)
        nodes += Node(Instance());
    const std::string instanced = OneMesh(Triangles(p, "100"), nodes);
    // 200,000 empty elements: a tree of some 13 MB from 800 KB of text.
    std::string empty;
    for (int i = 0; i < 200000; ++i)
        empty += "<a/>";
    const std::string elements = Collada(empty);
    // A million numbers of two bytes each: 8 MB of doubles from 2 MB of text.
    std::string zeros;
    for (int i = 0; i < 1000000; ++i)
        zeros += "0 ";
    const std::string numbers = OneMesh("<source id=\"big\"><float_array count=\"1000000\">" + zeros + "</float_array></source>"
                                        + Triangles(TriangleA, "1"));
    struct Case {
        const char* label;
        const std::string& document;
        std::uint64_t budget;
        std::string refusal; // the start of the line after "XML Read Error: "; empty: read
    };
    const Case cases[] = {
        {"instances_below_their_faces", instanced, 2 * MB, "bomb.dae: loading this model needs "},
        {"instances_within", instanced, 64 * MB, ""},
        {"empty_elements_below_their_tree", elements, 8 * MB, "bomb.dae: reading this document of 200003 tags and 4 words needs "},
        // Within the budget the tree is built, and the document has no triangles.
        {"empty_elements_within", elements, 64 * MB, "triangle element can't be found."},
        {"numbers_below_their_arrays", numbers, 6 * MB, "bomb.dae: reading this document of "},
        {"numbers_within", numbers, 64 * MB, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const BudgetOverride budget(c.budget);
        ReadResult r;
        RecordingSink sink;
        r.result = ReadCOLLADAData(r.model, c.document, sink, {}, "bomb.dae");
        r.shown = sink.shown;
        if (c.refusal.empty()) {
            EXPECT_EQ(r.result, 1) << Lines(r);
            EXPECT_TRUE(r.shown.empty());
            continue;
        }
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.model, TOBJStates{});
        const std::string lines = Lines(r);
        if (c.refusal.back() == '.') {
            EXPECT_EQ(lines, c.refusal);
            continue;
        }
        const std::string opening = "\r\nXML Read Error: " + c.refusal;
        EXPECT_EQ(lines.substr(0, opening.size()), opening) << lines;
        EXPECT_NE(lines.find(" of memory, more than the "), std::string::npos) << lines;
    }
}

TEST(ColladaReaderTest, LongTextureNamesAreCutWithOneWarning)
{
    const std::string longFile(MaxNameBytes + 100, 'f');
    struct Case {
        const char* label;
        std::string imageId, file; // without a file the effect's reference names the object
        std::string name;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"image_file", "img", longFile, std::string(MaxNameBytes, 'f'), {"1 name longer than 64 KB was cut to 64 KB."}},
        {"at_the_limit", "img", std::string(MaxNameBytes, 'f'), std::string(MaxNameBytes, 'f'), {}},
        {"effect_reference", longFile, "", std::string(MaxNameBytes, 'f'), {"1 name longer than 64 KB was cut to 64 KB."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Textured textured;
        textured.Add("mat", c.imageId, c.file);
        const std::string document = Collada(textured.Libraries() + Geometries(Geometry("g", StandardSources() + Triangles(TriangleA, "1", "mat")))
                                             + Scene(Node(Instance())));
        const ReadResult r = Read(document);
        ASSERT_EQ(r.result, 1) << Lines(r);
        ASSERT_EQ(r.model.CS.size(), 1u);
        EXPECT_EQ(r.model.CS[0].name, c.name);
        EXPECT_EQ(r.shown, c.shown);
    }
}

TEST(ColladaReaderTest, MessageStopsAtAThousandLines)
{
    std::string nodes;
    for (int i = 0; i < 5000; ++i)
        nodes += Node(Instance("#nothing"));
    const ReadResult r = Read(OneMesh(Triangles(TriangleA, "1"), nodes));
    ASSERT_EQ(r.result, -1);
    const std::string lines = Lines(r);
    std::size_t count = 1;
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at + 2))
        ++count;
    EXPECT_EQ(count, 1000u);
    // The triangles search found nothing, so its lines gave way to those of the polylist search.
    EXPECT_EQ(lines.rfind("PolyList:#nothing is not found.\r\n", 0), 0u);
}

// --- Threads ------------------------------------------------------------------------------

// A grid of 2 x side x side triangles with shared positions, normals and texture coordinates,
// large enough for its p to be read in several chunks.
std::string GridDocument(int side, char separator)
{
    std::ostringstream pos, nor, uv, p;
    pos.precision(17);
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            pos << x * 0.37 << ' ' << y * 0.21 << ' ' << std::sin(x * 0.1) * std::cos(y * 0.1) << '\n';
            nor << 0.1 * (x % 3) << ' ' << -0.2 * (y % 5) << ' ' << 1 << '\n';
            uv << double(x) / side << ' ' << double(y) / side << '\n';
        }
    auto corner = [&](int x, int y) {
        const int i = y * (side + 1) + x;
        p << i << separator << i << separator << i << separator;
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            corner(x, y), corner(x + 1, y), corner(x, y + 1);
            corner(x + 1, y + 1), corner(x, y + 1), corner(x + 1, y);
        }
    std::string pText = p.str();
    pText.pop_back();
    const std::string mesh = FloatSource("pos", pos.str()) + FloatSource("nor", nor.str()) + FloatSource("uv", uv.str())
                             + "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
                             + Triangles(pText, std::to_string(2 * side * side));
    return Collada(Geometries(Geometry("g", mesh)) + Scene(Node(Matrix("0.5 0 0 1 0 0.5 0 2 0 0 0.5 3 0 0 0 1") + Instance())));
}

TEST(ColladaReaderTest, ModelIsTheSameWhateverTheThreadsAndSeparators)
{
    constexpr int side = 300; // 180,000 triangles, p of about 4 MB
    const std::string document = GridDocument(side, ' ');
    const ReadResult parallel = Read(document);
    ASSERT_EQ(parallel.result, 1) << Lines(parallel);
    ASSERT_EQ(parallel.model.CS[0].c, 2 * side * side);
    const ReadResult sequential = test::RunWithThreads(test::ThreadMode::One, [&] { return Read(document); });
    EXPECT_EQ(FirstBitDifference(parallel.model, sequential.model), "");
    // Commas take the word-by-word path.
    const ReadResult commas = Read(GridDocument(side, ','));
    EXPECT_EQ(FirstBitDifference(parallel.model, commas.model), "");
}

// --- Real exports -------------------------------------------------------------------------

// Faces whose face normal, as the caller computes it, points against the file's normals.
std::size_t InwardFaces(const TOBJState& object)
{
    TOBJStates one;
    one.CS.push_back(object);
    one.Count = 1;
    CalcFaceAndFixNormals(one);
    std::size_t inward = 0;
    for (const TObjFace& f : one.CS[0].f)
        inward += DotDbl3D(f.np, AddDbl3D(AddDbl3D(f.n[0], f.n[1]), f.n[2])) > 0;
    return inward;
}

TEST(ColladaReaderTest, RealExportsLoadOrFailAsTheyShould)
{
    struct Object {
        std::string name;
        std::int32_t faces;
    };
    struct Case {
        const char* file;
        std::vector<Object> objects; // empty: refused with `lines`
        std::string lines;
    } cases[] = {
        // Six triangles elements of six materials, the last naming default.png: one object.
        {"assimp/regr01.dae", {{"default_png", 172}}, ""},
        {"assimp/Cinema4D.dae", {{"noname", 1296}}, ""},
        {"assimp/teapot_instancenodes.DAE", {{"noname", 1024}}, ""},
        // Quads in a polylist, a cube without texture coordinates, a scene without geometry.
        {"scea_licensed/duck.dae", {}, "Triangle Infomation is not found."},
        {"trimesh/blue_cube.dae", {}, "Triangle Infomation is not found."},
        {"assimp/lights.dae", {}, "triangle element can't be found."},
        // Only polygons elements: no triangle at all, so the file is refused.
        {"khronos_cts/polygons_simple/simple.dae", {}, "triangle element can't be found."},
        // UTF-16 with a byte-order mark reads like its UTF-8 twin.
        {"scea_licensed/cube_UTF16LE.dae", {}, "Triangle Infomation is not found."},
        {"scea_licensed/cube_UTF8BOM.dae", {}, "Triangle Infomation is not found."},
        {"pycollada/empty_triangles.dae", {}, "PolyList:#geom0 is not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReadResult r;
        RecordingSink sink;
        r.result = ReadCOLLADAFile(r.model, std::filesystem::path(VELURA_FIXTURES) / "dae" / c.file, sink);
        r.shown = sink.shown;
        if (c.objects.empty()) {
            EXPECT_EQ(r.result, -1);
            EXPECT_EQ(Lines(r), c.lines);
            continue;
        }
        ASSERT_EQ(r.result, 1) << Lines(r);
        ASSERT_EQ(r.model.Count, static_cast<std::int32_t>(c.objects.size()));
        for (std::size_t k = 0; k < c.objects.size(); ++k) {
            const TOBJState& object = r.model.CS[k];
            EXPECT_EQ(object.name, c.objects[k].name);
            EXPECT_EQ(object.c, c.objects[k].faces);
            EXPECT_EQ(InwardFaces(object), static_cast<std::size_t>(object.c)) << "every face faces inward";
        }
    }
}

TEST(ColladaReaderTest, RealExportTurnsTextureV)
{
    TOBJStates model;
    RecordingSink sink;
    ASSERT_EQ(ReadCOLLADAFile(model, std::filesystem::path(VELURA_FIXTURES) / "dae/assimp/regr01.dae", sink), 1);
    // The first triangle uses the file's coordinates (0, 1), (1, 0) and (0, 0).
    const T3Dbl2D& t = model.CS[0].f[0].t;
    EXPECT_EQ(t[0], (TDbl2D{0, 0}));
    EXPECT_TRUE((t[1] == TDbl2D{1, 1} && t[2] == TDbl2D{0, 1}) || (t[1] == TDbl2D{0, 1} && t[2] == TDbl2D{1, 1}));
}

} // namespace
} // namespace velura
