// The OBJ and MTL reader: grouping by texture, fans, index resolution, orientation, line
// ends and encodings, failures, hostile files, real files written by other programs, and the
// parallel read against a literal line-by-line reader.
#include "geometry/obj_reader.h"

#include "geometry/model_budget.h"
#include "geometry/obj_passes.h"
#include "geometry/normals.h"
#include "geometry/text_words.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velura {
namespace {

namespace fs = std::filesystem;

// Keeps remarks and errors in separate lists, in order of arrival, so a test can compare a whole
// list and can tell a warning about a line from an error about the read as a whole.
class RecordingSink final : public IMessageSink {
public:
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> warnings, errors;
};

using MTLFiles = std::map<std::string, std::string>;

// The returned function captures its own copy of the map, so a temporary such as the {} default of
// Read may be gone by the time a name is looked up. A name that isn't in the map gives nullopt,
// which differs from a file that exists but holds no text: the first leaves an earlier material
// table in place, the second replaces it.
TMTLSource FromMap(const MTLFiles& files)
{
    return [files](std::string_view name) -> std::optional<std::string> {
        const auto it = files.find(std::string(name));
        if (it == files.end())
            return std::nullopt;
        return it->second;
    };
}

// What one read leaves behind. Both the reader under test and the literal reader fill it, so their
// results, models and warnings can be compared field by field.
struct ReadOutcome {
    int result = 0;
    TOBJStates model;
    std::vector<std::string> warnings;
};

// Reads from memory with MTL files taken from a map. The options are the range size in bytes,
// where 0 lets the reader choose, and the largest number of faces. A message sent as an error
// fails the test right here, so a test that expects one has to call ReadOBJText itself.
ReadOutcome Read(const std::string& text, const MTLFiles& mtl = {}, TOBJReadOptions options = {})
{
    ReadOutcome out;
    RecordingSink sink;
    out.result = ReadOBJText(out.model, text, FromMap(mtl), sink, options);
    out.warnings = sink.warnings;
    EXPECT_TRUE(sink.errors.empty());
    return out;
}

std::vector<std::string> Names(const TOBJStates& model)
{
    std::vector<std::string> names;
    for (const TOBJState& object : model.CS)
        names.push_back(object.name);
    return names;
}

// Returns the face counts in object order and checks along the way that the stored count c agrees
// with the length of the face array. A test that only asks for counts thereby covers both.
std::vector<int> FaceCounts(const TOBJStates& model)
{
    std::vector<int> counts;
    for (const TOBJState& object : model.CS) {
        EXPECT_EQ(static_cast<std::size_t>(object.c), object.f.size());
        counts.push_back(object.c);
    }
    return counts;
}

// Both models carry the same names and the same bits in every face.
std::string Difference(const TOBJStates& a, const TOBJStates& b)
{
    // The names go first, which also settles that both models have equally many objects before
    // their faces are compared. An empty string means no difference, and callers compare with ""
    // so that a failure prints what differs.
    if (Names(a) != Names(b))
        return "object names differ";
    return test::FirstBitDifference(a, b);
}

// to_chars without a precision writes the shortest decimal that reads back as the same double. The
// orientation test relies on this: its boundary normal has to come out of the text with not one
// bit changed. The shortest form of a double takes at most 24 characters, so the buffer can't run
// out.
std::string Exact(double x)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

// ---------------------------------------------------------------------------------------
// A literal reader: the whole line list, three passes, entries appended one by one. The
// parallel reader must give the same model bit for bit.

std::vector<std::string> LiteralLines(std::string_view text)
{
    // Cuts at CR, LF or CR LF and then cleans each line. "a\r\n\tv\t1 \rb" gives the three lines
    // "a", "v 1" and "b". Lines left empty stay in the list and match no keyword later.
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // The LF of a CR LF pair is stepped over, otherwise each such pair would add an empty
            // line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Text after the last line end is still a line, while a text that ends in a line end adds
    // nothing.
    if (!line.empty())
        lines.push_back(line);
    for (std::string& l : lines) {
        // Tabs turn into blanks before anything looks at the line, since the keyword tests ask for
        // a blank after the word: "v\t1 0 0" only counts as a "v " line after this step.
        std::replace(l.begin(), l.end(), '\t', ' ');
        // The cast matters where char is signed: the bytes of a UTF-8 name are 128 and above,
        // would compare as negative, and would be trimmed away as blanks. NUL is below 32, so
        // padding at the ends of a line goes too, while a NUL inside the line stays.
        const auto blank = [](char ch) { return static_cast<unsigned char>(ch) <= 32; };
        while (!l.empty() && blank(l.back()))
            l.pop_back();
        l.erase(l.begin(), std::find_if_not(l.begin(), l.end(), blank));
    }
    return lines;
}

// Searching backwards from position 0 can match only at the start, so the rest of a long line is
// never scanned.
bool Begins(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// Folds only A to Z and leaves other bytes alone, so UTF-8 names that differ in an accented
// capital stay different. The arguments are taken by value because both are lowered in place.
bool SameLetters(std::string a, std::string b)
{
    const auto lower = [](std::string& s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
    };
    lower(a);
    lower(b);
    return a == b;
}

// Gives pairs of material and texture in the order the materials first got a texture. A material
// without map_Kd has no entry, and a second map_Kd for the same material, in any letter case,
// replaces the texture of the first.
std::vector<std::pair<std::string, std::string>> LiteralMTL(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> table;
    std::string current;
    TWords w;
    for (const std::string& line : LiteralLines(text)) {
        SplitWords(line, ' ', w);
        // A "newmtl" with no name has lost its trailing blank in LiteralLines, so it doesn't match
        // here and the material before it stays current.
        if (Begins(line, "newmtl ") && w.size() >= 2)
            current = std::string(w[1]);
        // Until a material has been named there is nothing to attach a texture to, so a map_Kd
        // above the first newmtl is dropped.
        if (!current.empty() && Begins(line, "map_Kd ") && w.size() >= 2) {
            auto it = std::find_if(table.begin(), table.end(), [&](auto& e) { return SameLetters(e.first, current); });
            if (it == table.end())
                table.emplace_back(current, std::string(w[1]));
            else
                it->second = std::string(w[1]);
        }
    }
    return table;
}

// The passes depend on each other: the material table must be final before objects are named, and
// the object list must be complete before faces are placed. The text is taken by value because a
// UTF-8 mark is cut off its front; with the mark left on, the first line would match no keyword.
ReadOutcome LiteralRead(std::string text, const MTLFiles& mtl)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    ReadOutcome out;
    const std::vector<std::string> lines = LiteralLines(text);
    TWords w;
    std::vector<std::pair<std::string, std::string>> table;
    // First pass. The whole text is searched before a name is resolved, so an mtllib line below a
    // usemtl line still decides its texture. Each file found replaces the table instead of adding
    // to it, and a file that isn't found changes nothing, so the last one found wins.
    for (const std::string& line : lines) {
        SplitWords(line, ' ', w);
        if (Begins(line, "mtllib ") && w.size() >= 2)
            if (auto it = mtl.find(std::string(w[1])); it != mtl.end())
                table = LiteralMTL(it->second);
    }
    // An object is named by the texture of its material, or by the material itself if it has none.
    // Two materials that share wood.png thus both give "wood.png" and fall into one object.
    const auto objectName = [&](std::string material) {
        for (auto& [name, texture] : table)
            if (SameLetters(name, material) && !texture.empty())
                return texture;
        return material;
    };
    std::vector<std::string> objects;
    // Gives the index of the object, or the size of the list if there is none. Letter case is
    // ignored and the spelling seen first stays as the object's name: "Wood" followed by "wood" is
    // one object called "Wood".
    const auto find = [&](const std::string& name) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (SameLetters(objects[i], name))
                return i;
        return objects.size();
    };
    // Second pass. Objects are created in the order of their first usemtl line, before any face is
    // read, so a material used without faces still leaves an empty object in its place.
    for (const std::string& line : lines) {
        SplitWords(line, ' ', w);
        if (Begins(line, "usemtl ") && w.size() >= 2) {
            const std::string name = objectName(std::string(w[1]));
            if (find(name) == objects.size())
                objects.push_back(name);
        }
    }
    // With at least one object in the list, index 0 is valid for the faces of a file that never
    // names a material.
    if (objects.empty())
        objects.push_back("noname");
    for (const std::string& name : objects)
        out.model.CS.push_back(TOBJState{name, 0, {}, {}});
    out.model.Count = static_cast<std::int32_t>(objects.size());

    std::vector<TDbl3D> v, vn;
    std::vector<TDbl2D> vt;
    // Faces above the first usemtl line go to the first object of the finished list, not to one of
    // their own.
    std::size_t current = 0;
    // Turns an index from the file into an entry of the list as it stands now. Positive numbers
    // count from 1, negative ones back from the end, and whatever falls outside reads as zeros.
    // With five entries, 5 and -1 both give position 4; 6 gives 5, -6 gives -1 and 0 gives 5, all
    // outside. The sums can't overflow, since a negative or zero index only has the length added
    // to it.
    const auto at = [](const auto& list, std::int64_t a) {
        const auto n = static_cast<std::int64_t>(list.size());
        const std::int64_t i = a >= 1 ? a - 1 : a + n;
        return i >= 0 && i < n ? list[static_cast<std::size_t>(i)] : typename std::decay_t<decltype(list)>::value_type{};
    };
    // Third pass. The entry lists grow as the lines go by, so a face sees the entries above it and
    // none below, and a negative index counts from the last entry read so far.
    for (const std::string& line : lines) {
        SplitWords(line, ' ', w);
        if (Begins(line, "usemtl ")) {
            // The second pass named the same lines with the same table, so this search always
            // finds its object and the index stays within the list. A usemtl without a name leaves
            // the current object as it was.
            if (w.size() >= 2)
                current = find(objectName(std::string(w[1])));
        } else if (Begins(line, "v ")) {
            // Four words are the keyword and three numbers; further words are ignored. A short
            // line ends the whole read: assigning {} drops the objects and faces gathered so far,
            // and the warning quotes the line as cleaned, not as it stands in the file.
            if (w.size() < 4) {
                out = {};
                out.result = -1;
                out.warnings.push_back("Following line can't be read. :" + line);
                return out;
            }
            v.push_back({ReadReal(w[1]), ReadReal(w[2]), ReadReal(w[3])});
        } else if (Begins(line, "vt")) {
            if (w.size() < 3) {
                out = {};
                out.result = -1;
                out.warnings.push_back("Following line can't be read. :" + line);
                return out;
            }
            // The second coordinate is turned over, so 0.75 in the file is stored as 0.25.
            vt.push_back({ReadReal(w[1]), 1 - ReadReal(w[2])});
        } else if (Begins(line, "vn")) {
            if (w.size() < 4) {
                out = {};
                out.result = -1;
                out.warnings.push_back("Following line can't be read. :" + line);
                return out;
            }
            vn.push_back({ReadReal(w[1]), ReadReal(w[2]), ReadReal(w[3])});
        } else if (Begins(line, "f") && w.size() > 3) {
            // A line with fewer than three corners is passed over without a warning, unlike a
            // short entry line. The keyword test asks for no blank, so "fo 1 2 3" is a face too.
            const std::vector<std::string> corners(w.words.begin() + 1, w.words.end());
            // A polygon becomes a fan about its first corner, n - 2 triangles for n corners: five
            // corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4). The condition adds on both sides
            // rather than subtracting from the unsigned size.
            for (std::size_t i = 0; i + 3 < corners.size() + 1; ++i) {
                const std::string* abc[3] = {&corners[0], &corners[i + 1], &corners[i + 2]};
                TObjFace face;
                TDbl3D normals[3];
                int withNormal = 0;
                for (int k = 0; k < 3; ++k) {
                    TWords p;
                    SplitWords(*abc[k], '/', p);
                    const std::int64_t pi = ReadIndex(p.size() > 0 ? p[0] : "");
                    face.v[k] = at(v, pi);
                    // A corner with no slash uses its position number for the texture coordinate
                    // as well: "2" takes v 2 and vt 2. With a slash, the second part decides.
                    face.t[k] = at(vt, p.size() == 1 ? pi : ReadIndex(p.size() > 1 ? p[1] : ""));
                    // Only exactly three parts carry a normal. A corner with four parts still
                    // gives its position and texture coordinate, but it keeps the triangle from
                    // being turned.
                    if (p.size() == 3) {
                        normals[k] = at(vn, ReadIndex(p[2]));
                        ++withNormal;
                    }
                }
                if (withNormal == 3) {
                    const TDbl3D s = NormalizeDbl3D(AddDbl3D(AddDbl3D(normals[0], normals[1]), normals[2]));
                    const TDbl3D c = NormalizeDbl3D(CrossDbl3D(NormalizeDbl3D(SubDbl3D(face.v[1], face.v[0])),
                                                               NormalizeDbl3D(SubDbl3D(face.v[2], face.v[0]))));
                    // For unit vectors a dot product below -0.5 means more than 120 degrees
                    // between the file's normal and the right-hand normal of the corners. Normals
                    // of (0, 0, -1) on a triangle facing +z give -1, so corners 1 and 2 change
                    // places along with their texture coordinates, which reverses the winding.
                    // Exactly -0.5 is left alone, and so are normals that resolve to zeros, as
                    // their dot product is 0.
                    if (DotDbl3D(s, c) < -0.5) {
                        std::swap(face.v[1], face.v[2]);
                        std::swap(face.t[1], face.t[2]);
                    }
                }
                out.model.CS[current].f.push_back(face);
                ++out.model.CS[current].c;
            }
        }
    }
    // Written as a plain number like the -1 above, so comparing results holds the reader to these
    // values as well as to its own constants.
    out.result = 2;
    return out;
}

// ---------------------------------------------------------------------------------------

TEST(OBJReaderTest, GroupsFacesByTextureOrMaterial)
{
    // Each case gives a text, the MTL files it may find, and the objects expected, with names and
    // face counts in the same order. Order is part of the result: in
    // faces_before_first_usemtl_go_to_first_object the leading face joins B, the first material
    // named, which makes two faces for B and one for A.
    struct Case {
        const char* label;
        std::string obj;
        MTLFiles mtl;
        std::vector<std::string> names;
        std::vector<int> faces;
    };
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const Case cases[] = {
        {"no_usemtl_gives_noname", tri + "f 1 2 3\nf 3 2 1\n", {}, {"noname"}, {2}},
        {"empty_file", "", {}, {"noname"}, {0}},
        {"same_texture_one_object",
         "mtllib m.mtl\n" + tri + "usemtl A\nf 1 2 3\nusemtl B\nf 1 2 3\n",
         {{"m.mtl", "newmtl A\nmap_Kd wood.png\nnewmtl B\nmap_Kd wood.png\n"}},
         {"wood.png"},
         {2}},
        {"no_texture_entries_name_by_material",
         "mtllib m.mtl\n" + tri + "usemtl A\nf 1 2 3\nusemtl B\nf 1 2 3\n",
         {{"m.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\n"}},
         {"A", "B"},
         {1, 1}},
        {"faces_before_first_usemtl_go_to_first_object", tri + "f 1 2 3\nusemtl B\nf 1 2 3\nusemtl A\nf 1 2 3\n",
         {}, {"B", "A"}, {2, 1}},
        {"letter_case_ignored", tri + "usemtl Wood\nf 1 2 3\nusemtl wood\nf 1 2 3\n", {}, {"Wood"}, {2}},
        {"texture_lookup_ignores_case",
         "mtllib m.mtl\n" + tri + "usemtl WOOD\nf 1 2 3\n",
         {{"m.mtl", "newmtl wood\nmap_Kd Oak.PNG\n"}},
         {"Oak.PNG"},
         {1}},
        {"unused_materials_make_no_objects", "mtllib m.mtl\n" + tri + "f 1 2 3\n",
         {{"m.mtl", "newmtl A\nmap_Kd a.png\n"}}, {"noname"}, {1}},
        {"usemtl_without_faces_keeps_empty_object", tri + "usemtl A\nusemtl B\nf 1 2 3\n", {}, {"A", "B"}, {0, 1}},
        {"missing_mtl_names_by_material", "mtllib gone.mtl\n" + tri + "usemtl A\nf 1 2 3\n", {}, {"A"}, {1}},
        {"last_existing_mtl_wins",
         "mtllib one.mtl\nmtllib gone.mtl\n" + tri + "usemtl A\nf 1 2 3\nmtllib two.mtl\nmtllib gone.mtl\n",
         {{"one.mtl", "newmtl A\nmap_Kd one.png\n"}, {"two.mtl", "newmtl A\nmap_Kd two.png\n"}},
         {"two.png"},
         {1}},
        {"only_first_word_of_map_kd_and_of_usemtl",
         "mtllib m.mtl\n" + tri + "usemtl Mat 2\nf 1 2 3\n",
         {{"m.mtl", "newmtl\tMat\t\t\nmap_Kd -o 0.1 tex.png\n"}},
         {"-o"},
         {1}},
        {"map_kd_before_newmtl_and_later_entry_replaces",
         "mtllib m.mtl\n" + tri + "usemtl A\nf 1 2 3\n",
         {{"m.mtl", "map_Kd stray.png\nnewmtl A\nmap_Kd first.png\nmap_Kd second.png\n"}},
         {"second.png"},
         {1}},
        {"quoted_material_name", tri + "usemtl \"oak \"\"old\"\"\"\nf 1 2 3\n", {}, {"oak \"old\""}, {1}},
        {"keywords_need_their_space", tri + "usemtlA\nf 1 2 3\nmtllibx m.mtl\n", {}, {"noname"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadOutcome got = Read(c.obj, c.mtl);
        ASSERT_EQ(got.result, ReadResultOK);
        EXPECT_TRUE(got.warnings.empty());
        EXPECT_EQ(Names(got.model), c.names);
        EXPECT_EQ(FaceCounts(got.model), c.faces);
        // Count is kept apart from the vector of objects, so it is checked on its own against the
        // number of names.
        EXPECT_EQ(got.model.Count, static_cast<std::int32_t>(c.names.size()));
    }
}

TEST(OBJReaderTest, FacesResolveIndicesAmongEntriesReadSoFar)
{
    // The five positions all differ, and none is zero, so each expected corner shows which index
    // was taken and a failed lookup can't pass for a real point.
    const TDbl3D p1{1, 0, 0}, p2{0, 2, 0}, p3{0, 0, 3}, p4{4, 4, 0}, p5{5, 0, 5};
    const std::string five = "v 1 0 0\nv 0 2 0\nv 0 0 3\nv 4 4 0\nv 5 0 5\n";
    const std::string texs = "vt 0.1 0.9\nvt 0.2 0.8\nvt 0.25 0.75\n";
    struct Case {
        const char* label;
        std::string obj;
        std::vector<TObjFace> faces; // v and t only; normals stay zero
    };
    const auto F = [](TDbl3D a, TDbl3D b, TDbl3D c, TDbl2D ta = {}, TDbl2D tb = {}, TDbl2D tc = {}) {
        TObjFace f;
        f.v = {a, b, c};
        f.t = {ta, tb, tc};
        return f;
    };
    // The second coordinates are written as 1 - 0.9 and 1 - 0.8 because that is how the reader
    // computes them, and in doubles the results aren't the numbers 0.1 and 0.2. 0.25 and 0.75 are
    // exact, so the third can be written out.
    const TDbl2D t1{0.1, 1 - 0.9}, t2{0.2, 1 - 0.8}, t3{0.25, 0.25};
    // Positions and texture coordinates are looked up separately. In the second face of
    // zero_and_out_of_range, 1/4 finds position 1 but no fourth vt among three, and 2/0 finds
    // position 2 but no vt 0, so both corners keep their place with a zero texture coordinate.
    const Case cases[] = {
        {"fan", five + "f 1 2 3 4 5\n", {F(p1, p2, p3), F(p1, p3, p4), F(p1, p4, p5)}},
        {"no_vt_gives_zero_texture", five + "f 1 2 3\n", {F(p1, p2, p3)}},
        {"position_index_serves_texture", five + texs + "f 1 2 3\n", {F(p1, p2, p3, t1, t2, t3)}},
        {"negative_after_three", "v 1 0 0\nv 0 2 0\nv 0 0 3\nf -3 -2 -1\nv 9 9 9\n", {F(p1, p2, p3)}},
        {"negative_counts_only_entries_so_far", five + "f -1 -2 -3\nv 9 9 9\n", {F(p5, p4, p3)}},
        {"slash_forms", five + texs + "f 1/3 2/2/7 3//1\n", {F(p1, p2, p3, t3, t2, t1)}},
        {"empty_texture_part_reads_one", five + texs + "f 3//9 2// 1/\n", {F(p3, p2, p1, t1, t1, t1)}},
        {"zero_and_out_of_range", five + texs + "f 0 -6 6\nf 9223372036854775807/-9223372036854775807 1/4 2/0\n",
         {F({}, {}, {}), F({}, p1, p2)}},
        {"forward_reference_reads_zero", "f 1 2 3\nv 1 0 0\nv 0 2 0\nv 0 0 3\n", {F({}, {}, {})}},
        {"vt_turned", "v 1 0 0\nvt 0.25 0.75\nf 1 1 1\n", {F(p1, p1, p1, t3, t3, t3)}},
        {"decimal_comma_reads_zero", "v 1,5 2 3\nf 1 1 1\n", {F({0, 2, 3}, {0, 2, 3}, {0, 2, 3})}},
        {"extra_values_ignored", "v 1 0 0 1 0.5 0.5\nvt 0.25 0.75 0\nf 1/1 1/1 1/1\n", {F(p1, p1, p1, t3, t3, t3)}},
        {"short_face_lines_passed_over", five + "f 1 2\nf\nf 1 2 3\n", {F(p1, p2, p3)}},
        {"any_f_word_is_a_face", five + "fo 1 2 3\n", {F(p1, p2, p3)}},
        {"vp_and_other_lines_ignored", five + "vp 1 2\n# f 1 2 3\ng f 1 2 3\nl 1 2\nf 1 2 3\n", {F(p1, p2, p3)}},
        {"quoted_corner_holds_blanks", five + texs + "f \"1 2\" 3 4\n", {F(p1, p3, p4, t2, t3, {})}},
        {"tabs_and_blanks", "\tv\t1 0 0 \nv   0 2\t0\nv 0 0 3\nf\t1  2\t 3\t\n", {F(p1, p2, p3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadOutcome got = Read(c.obj);
        ASSERT_EQ(got.result, ReadResultOK);
        ASSERT_EQ(got.model.CS.size(), 1u);
        ASSERT_EQ(got.model.CS[0].f.size(), c.faces.size());
        for (std::size_t i = 0; i < c.faces.size(); ++i)
            EXPECT_EQ(got.model.CS[0].f[i], c.faces[i]) << "face " << i;
    }
}

TEST(OBJReaderTest, OrientsTrianglesAgainstTheFileNormals)
{
    // Right-hand normal of the corner order is +z.
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    // With two zero normals the sum is the one given, and its z after normalising must be
    // exactly -0.5 for the boundary case to mean anything: one double above sqrt(0.75) has
    // a length of exactly 1 with z = -0.5.
    const double x = 0.8660254037844387;
    const TDbl3D edge{x, 0, -0.5};
    ASSERT_EQ(DotDbl3D(NormalizeDbl3D(edge), TDbl3D{0, 0, 1}), -0.5);
    // The cases use normal 1 at one corner and the zero normal 2 at the other two, so the sum of
    // the three is the boundary normal itself, without rounding from the additions.
    const std::string edgeNormal = "vn " + Exact(x) + " 0 -0.5\nvn 0 0 0\n";
    // Normalising pulls the value back a little but not over the edge: the length is about
    // 1.00000005, so z ends near -0.500000075, still below -0.5.
    const std::string pastEdge = "vn " + Exact(x) + " 0 -0.5000001\nvn 0 0 0\n";
    struct Case {
        const char* label;
        std::string obj;
        bool swapped;
        TDbl2D t1; // texture coordinates travel with their corners
    };
    // After the turn, vt 1 2 3 are (0, 1), (1, 1), (0, 0).
    const Case cases[] = {
        {"normals_along_keep", tri + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n", false, {1, 1}},
        {"normals_against_swap", tri + "vn 0 0 -1\nf 1/1/1 2/2/1 3/3/1\n", true, {0, 0}},
        {"minus_one_half_kept", tri + edgeNormal + "f 1/1/1 2/2/2 3/3/2\n", false, {1, 1}},
        {"just_past_minus_one_half_swaps", tri + pastEdge + "f 1/1/1 2/2/2 3/3/2\n", true, {0, 0}},
        {"sideways_normals_keep", tri + "vn 1 0 0\nf 1/1/1 2/2/1 3/3/1\n", false, {1, 1}},
        {"some_corners_without_normal_keep", tri + "vn 0 0 -1\nf 1/1/1 2/2/1 3/3\n", false, {1, 1}},
        {"v_double_slash_n_swaps", tri + "vn 0 0 -1\nf 1//1 2//1 3//1\n", true, {0, 1}},
        {"four_parts_carry_no_normal", tri + "vn 0 0 -1\nf 1/1/1/1 2/2/1/1 3/3/1/1\n", false, {1, 1}},
        {"missing_normal_entries_keep", tri + "f 1/1/5 2/2/5 3/3/5\n", false, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadOutcome got = Read(c.obj);
        ASSERT_EQ(got.result, ReadResultOK);
        ASSERT_EQ(got.model.CS[0].f.size(), 1u);
        const TObjFace& f = got.model.CS[0].f[0];
        EXPECT_EQ(f.v[0], (TDbl3D{0, 0, 0}));
        EXPECT_EQ(f.v[1], (c.swapped ? TDbl3D{0, 1, 0} : TDbl3D{1, 0, 0}));
        EXPECT_EQ(f.v[2], (c.swapped ? TDbl3D{1, 0, 0} : TDbl3D{0, 1, 0}));
        // Corner 1 holds vt 2, stored as (1, 1), when the order was kept, and vt 3, stored as (0,
        // 0), after a swap. In the v//n case all three corners take vt 1, stored as (0, 1), so
        // there only the positions show the swap.
        EXPECT_EQ(f.t[1], c.t1);
    }
}

TEST(OBJReaderTest, EntryLinesWithTooFewWordsFailWithTheLine)
{
    struct Case {
        const char* label;
        std::string obj;
        std::string line;
    };
    // The NUL case gives its lengths because a plain literal would end at the NUL. The words stop
    // there, leaving "v 1 2" one number short, yet the line in the warning keeps its NUL and what
    // follows, 8 bytes in all.
    const Case cases[] = {
        {"v_two_numbers", "v 0 0 0\nv 1 2\nf 1 1 1\n", "v 1 2"},
        {"vt_one_number", "vt 0.5\n", "vt 0.5"},
        {"vn_two_numbers", "vn 0 1\n", "vn 0 1"},
        {"bare_vt", "vt\n", "vt"},
        {"cleaned_line_shown", "v 0 0 0\n\t vt\t0.5 \t\r\n", "vt 0.5"},
        {"first_bad_line_wins", "f 1 2 3\nvn 1\nv 1\nvt 1\n", "vn 1"},
        {"nul_ends_the_words", std::string("v 1 2\0 3\n", 9), std::string("v 1 2\0 3", 8)},
        {"vtx_is_a_texture_line", "vtx 1\n", "vtx 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Once with the text in a single range and once with ranges of three bytes, shorter than
        // most of these lines. The line reported must be the first bad one in the text, whichever
        // range meets its own bad line first.
        for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{3}}) {
            const ReadOutcome got = Read(c.obj, {}, {chunk, MaxOBJFaces});
            EXPECT_EQ(got.result, ReadResultFailed);
            EXPECT_EQ(got.warnings, std::vector<std::string>{"Following line can't be read. :" + c.line});
            // A failed read must leave no half-built model behind, neither objects nor a count.
            EXPECT_EQ(got.model.Count, 0);
            EXPECT_TRUE(got.model.CS.empty());
        }
    }
}

TEST(OBJReaderTest, LineEndsAndEncodingsGiveTheSameModel)
{
    const std::string lf = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nusemtl A\nf 1/1 2/1 3/1\n";
    const MTLFiles mtl{{"m.mtl", "newmtl A\nmap_Kd a.png\n"}};
    const ReadOutcome reference = Read(lf, mtl);
    ASSERT_EQ(reference.result, ReadResultOK);
    ASSERT_EQ(Names(reference.model), std::vector<std::string>{"a.png"});

    // Compares one character at a time, so it can replace only a single character, though the
    // replacement may have any length, including NULs.
    const auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        std::string out;
        for (char c : s)
            out += std::string(1, c) == from ? to : std::string(1, c);
        return out;
    };
    // Widens ASCII to two bytes per character behind the byte order mark: "v" becomes 76 00 in
    // little endian and 00 76 in big endian.
    const auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            out += bigEndian ? '\0' : c;
            out += bigEndian ? c : '\0';
        }
        return out;
    };
    std::string noFinalNewline = lf;
    noFinalNewline.pop_back();
    const std::pair<const char*, std::string> variants[] = {
        {"crlf", replaceAll(lf, "\n", "\r\n")},
        {"cr", replaceAll(lf, "\n", "\r")},
        {"no_final_newline", noFinalNewline},
        {"utf8_bom", "\xEF\xBB\xBF" + lf},
        {"utf16_le", utf16(lf, false)},
        {"utf16_be_crlf", utf16(replaceAll(lf, "\n", "\r\n"), true)},
        {"blank_lines_between", replaceAll(lf, "\n", "\n\n \r\n")},
        {"nul_padding_at_line_ends", replaceAll(lf, "\n", std::string("\0\0\n", 3))},
    };
    // Each also as a file: the file's bytes are read into a block of their own, and only
    // UTF-16 text is decoded into a string.
    const fs::path folder = fs::temp_directory_path() / ("velura_obj_marks_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read. The write inside the loop relies on the same.
    std::ofstream(folder / "m.mtl", std::ios::binary) << mtl.at("m.mtl");
    for (const auto& [label, text] : variants) {
        SCOPED_TRACE(label);
        const ReadOutcome got = Read(text, mtl);
        ASSERT_EQ(got.result, ReadResultOK);
        EXPECT_EQ(Difference(got.model, reference.model), "");
        const fs::path file = folder / (std::string(label) + ".obj");
        std::ofstream(file, std::ios::binary) << text;
        TOBJStates fromFile;
        NullProgress progress;
        RecordingSink sink;
        EXPECT_EQ(ReadOBJFile(fromFile, file, progress, sink), ReadResultOK);
        EXPECT_EQ(Difference(fromFile, reference.model), "");
    }
    fs::remove_all(folder);

    // The MTL file may carry a mark and other line ends too.
    const ReadOutcome markedMtl = Read(lf, {{"m.mtl", utf16("newmtl A\r\nmap_Kd a.png", true)}});
    EXPECT_EQ(Names(markedMtl.model), std::vector<std::string>{"a.png"});
}

TEST(OBJReaderTest, UTF16NamesDecodeToUTF8)
{
    // "usemtl Ü€𝄞" in UTF-16LE with a surrogate pair, and an unpaired surrogate.
    const std::string le = std::string("\xFF\xFE", 2) + std::string("u\0s\0e\0m\0t\0l\0 \0\xDC\0\xAC\x20\x34\xD8\x1E\xDD\x00\xD8", 24);
    const ReadOutcome got = Read(le);
    ASSERT_EQ(got.result, ReadResultOK);
    // The code units in order: 00DC becomes C3 9C, 20AC becomes E2 82 AC, the pair D834 DD1E
    // becomes the four bytes F0 9D 84 9E, and the lone D800 becomes EF BF BD, the replacement
    // character.
    EXPECT_EQ(Names(got.model), std::vector<std::string>{"\xC3\x9C\xE2\x82\xAC\xF0\x9D\x84\x9E\xEF\xBF\xBD"});
}

// A reproducible OBJ text of every kind of line, good and odd, for the comparisons below.
std::string RandomOBJ(std::mt19937& random, int lines, bool allowBadLines)
{
    // Takes the remainder of the generator's own output, whose sequence the C++ standard fixes,
    // instead of a distribution, whose results may differ between libraries.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The first two names differ only in case and must fall together, and the quoted one holds a
    // blank that must not split it.
    const char* names[] = {"Wood", "wood", "Stone", "\"a b\"", "tex", "Other"};
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\t\n"};
    const auto number = [&] {
        const char* odd[] = {"1,5", "nan", "1e999", "+2", "-.5", "x", "3."};
        if (pick(10) == 0)
            return std::string(odd[pick(7)]);
        return std::to_string(pick(2001) - 1000) + "." + std::to_string(pick(1000));
    };
    // Three draws in twelve are odd: zero, a count back from the end, or a number far past any
    // list. The others lie between 1 and 40, so early in a text many point at entries that haven't
    // been read yet, and these have to give zeros.
    const auto index = [&] {
        const int k = pick(12);
        if (k == 0)
            return std::string("0");
        if (k == 1)
            return std::to_string(-1 - pick(40));
        if (k == 2)
            return std::string("99999999999");
        return std::to_string(1 + pick(40));
    };
    std::string text;
    for (int i = 0; i < lines; ++i) {
        // Of twenty draws, five give positions, two each texture coordinates, normals and usemtl
        // lines, six faces, and one each an mtllib line, a passed-over line and a bad one. Where
        // bad lines aren't allowed the last draw adds only a line end.
        const int kind = pick(20);
        if (kind < 5)
            text += "v " + number() + " " + number() + " " + number();
        else if (kind < 7)
            text += "vt " + number() + " " + number();
        else if (kind < 9)
            text += "vn " + number() + " " + number() + " " + number();
        else if (kind < 15) {
            text += pick(2) ? "f" : "f\t";
            // One to seven corners, so some lines are too short to be a face and others fan out
            // into as many as five triangles.
            const int corners = 1 + pick(7);
            for (int c = 0; c < corners; ++c) {
                const int form = pick(6);
                text += " " + index();
                if (form == 1)
                    text += "/" + index();
                else if (form == 2)
                    text += "//" + index();
                else if (form == 3)
                    text += "/" + index() + "/" + index();
                else if (form == 4)
                    text += "/";
                else if (form == 5)
                    text += "/" + index() + "/" + index() + "/" + index();
            }
        } else if (kind < 17)
            text += std::string("usemtl ") + names[pick(6)];
        else if (kind == 17)
            text += pick(2) ? "mtllib m1.mtl" : "mtllib m2.mtl";
        else if (kind == 18)
            text += pick(2) ? "# comment f 1 2 3" : "g group";
        else if (allowBadLines)
            text += pick(2) ? "v 1 2" : "vt";
        text += ends[pick(5)];
    }
    return text;
}

// The two files group the same materials differently. Under m1.mtl Wood and Stone share one
// object, oak.png; under m2.mtl Stone becomes granite.png, while Wood and tex, which have no
// texture there, go by their own names. Which mtllib line comes last therefore changes the whole
// object list.
const MTLFiles RandomMTL{{"m1.mtl", "newmtl Wood\nmap_Kd oak.png\nnewmtl Stone\nmap_Kd oak.png\n"},
                         {"m2.mtl", "newmtl stone\nmap_Kd granite.png\nnewmtl tex\n"}};

TEST(OBJReaderTest, MatchesTheLiteralReaderForAnyRangeSizeAndThreadCount)
{
    std::mt19937 random(20240611);
    // The texts grow from 5 to 418 lines. Every fourth round may contain short entry lines, so
    // failures and their warnings are compared too, while the other rounds compare complete
    // models.
    for (int round = 0; round < 60; ++round) {
        const std::string text = RandomOBJ(random, 5 + round * 7, round % 4 == 3);
        SCOPED_TRACE("round " + std::to_string(round));
        const ReadOutcome literal = LiteralRead(text, RandomMTL);
        // 0: the size the reader chooses for the text.
        for (std::size_t chunk :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{33}, std::size_t{1} << 20}) {
            const ReadOutcome got = Read(text, RandomMTL, {chunk, MaxOBJFaces});
            ASSERT_EQ(got.result, literal.result) << "chunk " << chunk;
            ASSERT_EQ(got.warnings, literal.warnings) << "chunk " << chunk;
            ASSERT_EQ(Difference(got.model, literal.model), "") << "chunk " << chunk;
        }
    }

    // One larger text, one thread against all of them.
    const std::string big = RandomOBJ(random, 60000, false);
    // Bad lines are left out of the large text because one of them would reduce the comparison to
    // two empty models.
    ReadOutcome many = Read(big, RandomMTL, {4096, MaxOBJFaces});
    const ReadOutcome one =
        test::RunWithThreads(test::ThreadMode::One, [&] { return Read(big, RandomMTL, {4096, MaxOBJFaces}); });
    ASSERT_EQ(many.result, ReadResultOK);
    EXPECT_EQ(Difference(one.model, many.model), "");
    // One thread and many could agree on the same wrong model, so the result is also held against
    // the literal reader.
    EXPECT_EQ(Difference(LiteralRead(big, RandomMTL).model, many.model), "");
}

TEST(OBJReaderTest, RangeSizeFollowsTheTextAndTheThreads)
{
    constexpr std::size_t KiB = 1024, MiB = KiB * KiB;
    // Worked through: 15 threads make 60 ranges, and 9,249,543 / 60 is just over 154,159, hence
    // 154,160. For 100 KiB the same division gives about 1,707 bytes, raised to 32 KiB; for
    // 101,497,711 it gives about 1.69 million, lowered to 1 MiB. One thread makes four ranges, so
    // 1 MiB of text is cut into 256 KiB each.
    const struct {
        std::size_t textBytes, threads, rangeBytes;
    } cases[] = {
        {0, 15, 32 * KiB},          // an empty or small text: one range of the floor
        {100 * KiB, 15, 32 * KiB},
        {9'249'543, 15, 154'160},   // four ranges a thread, rounded up
        {9'249'543, 1, MiB},        // one thread: the ceiling
        {101'497'711, 15, MiB},
        {MiB, 0, 256 * KiB},        // no thread count known: taken as one
    };
    for (const auto& c : cases)
        EXPECT_EQ(obj_detail::OBJRangeBytes(c.textBytes, c.threads), c.rangeBytes)
            << c.textBytes << " bytes, " << c.threads << " threads";
}

TEST(OBJReaderTest, HostileFilesEndDefined)
{
    // 100,000 corners: a fan of 99,998 triangles, quickly.
    std::string fan = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < 100000; ++i)
        fan += i % 2 ? " 2" : " 3";
    const auto start = std::chrono::steady_clock::now();
    const ReadOutcome wide = Read(fan);
    // The limit is wide so that a slow machine passes. It is there to catch work that grows with
    // the square of the number of corners.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(wide.result, ReadResultOK);
    EXPECT_EQ(FaceCounts(wide.model), std::vector<int>{99998});

    // Faces past the limit fail on the line that passes it, before anything is allocated.
    const std::string many = "v 0 0 0\nf 1 1 1 1\nf 1 1 1 1 1 1 1 1 1 1\nf 1 1 1\n";
    // The limit is 9 faces. The first face line makes 2 triangles and the second, with ten
    // corners, makes 8, so the total of 10 passes the limit there and that line is reported.
    const ReadOutcome over = Read(many, {}, {1 << 20, 9});
    EXPECT_EQ(over.result, ReadResultFailed);
    EXPECT_EQ(over.warnings, std::vector<std::string>{"Following line can't be read. :f 1 1 1 1 1 1 1 1 1 1"});
    // A bad entry line before it is the one reported.
    const ReadOutcome badFirst = Read("vt 1\n" + many, {}, {1 << 20, 9});
    EXPECT_EQ(badFirst.warnings, std::vector<std::string>{"Following line can't be read. :vt 1"});
    // The last line adds one more triangle, for 11 in total, so a limit of 11 is met exactly and
    // must still be accepted.
    EXPECT_EQ(Read(many, {}, {1 << 20, 11}).result, ReadResultOK);

    // One long line without a line end, binary bytes, NULs: no crash, bounded work.
    std::string longLine(8 << 20, 'x');
    longLine.insert(0, "# ");
    // Of the 4096-byte ranges over these 8 MiB only the first contains the start of a line. The
    // text is one comment, so the single unnamed object stays without faces.
    EXPECT_EQ(FaceCounts(Read(longLine, {}, {4096, MaxOBJFaces}).model), std::vector<int>{0});
    std::mt19937 random(7);
    std::string binary(1 << 16, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    const ReadOutcome junk = Read(binary);
    // Random bytes may or may not form a bad entry line, so either result will do. What counts is
    // that the read returns with one of the two.
    EXPECT_TRUE(junk.result == ReadResultOK || junk.result == ReadResultFailed);
    const ReadOutcome nuls = Read(std::string(1000, '\0'));
    EXPECT_EQ(nuls.result, ReadResultOK);
}

// The budget set for one test, and the default again after it.
class BudgetOverride {
public:
    // The override outlives a single call, so it is tied to a scope: the destructor also runs when
    // a test leaves early through a failed ASSERT or a continue. Copying is ruled out because the
    // copy's destructor would restore the default while the original is still meant to hold.
    explicit BudgetOverride(std::uint64_t bytes) { SetMemoryBudgetOverride(bytes); }
    ~BudgetOverride() { SetMemoryBudgetOverride(0); }
    BudgetOverride(const BudgetOverride&) = delete;
    BudgetOverride& operator=(const BudgetOverride&) = delete;
};

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(OBJReaderTest, ModelsBeyondTheMemoryBudgetAreRefusedBeforeAllocating)
{
    // A binary megabyte, 1,048,576 bytes, while the sizes noted below are decimal. The refusing
    // budgets sit just under them: 100,000 positions of 24 bytes are 2,400,000 against 2,097,152,
    // and 200,000 texture coordinates of 16 bytes are 3,200,000 against 3,145,728.
    constexpr std::uint64_t MB = 1 << 20;
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // What the models below take at the least: their faces and entries as stored.
    const std::string fan = triangle + "f 1" + Repeat(" 2 3", 5000) + "\n";     // 9,999 faces: 2.2 MB
    const std::string entries = Repeat("v 0 0 0\n", 100000);                     // 2.4 MB of positions
    const std::string faceLines = triangle + Repeat("f 1 2 3\n", 20000);          // 4.3 MB of faces
    const std::string texCoords = Repeat("vt 0 0\n", 200000) + triangle + "f 1 2 3\n"; // 3.2 MB
    struct Case {
        const char* label;
        // A reference to one of the strings above, which outlive the table, so each large text
        // exists once though two cases use it.
        const std::string& text;
        std::uint64_t budget;
        bool refused;
    };
    const Case cases[] = {
        {"fan_below_its_faces", fan, 2 * MB, true},
        {"fan_within", fan, 32 * MB, false},
        {"entries_below", entries, 2 * MB, true},
        {"entries_within", entries, 32 * MB, false},
        {"face_lines_below", faceLines, 4 * MB, true},
        {"face_lines_within", faceLines, 64 * MB, false},
        {"texture_coordinates_below", texCoords, 3 * MB, true},
        {"texture_coordinates_within", texCoords, 32 * MB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew in each round, so the budget of one case ends before the next one begins,
        // also where the round ends with continue.
        const BudgetOverride budget(c.budget);
        ReadOutcome out;
        RecordingSink sink;
        // Called directly because Read treats any error message as a failure. The last argument is
        // the name that the refusal has to begin with.
        out.result = ReadOBJText(out.model, c.text, {}, sink, {}, "bomb.obj");
        if (!c.refused) {
            EXPECT_EQ(out.result, ReadResultOK);
            EXPECT_TRUE(sink.warnings.empty());
            continue;
        }
        EXPECT_EQ(out.result, ReadResultFailed);
        EXPECT_EQ(out.model, TOBJStates{});
        // The refusal is why the read failed: an error, not a remark on a line.
        EXPECT_TRUE(sink.warnings.empty());
        ASSERT_EQ(sink.errors.size(), 1u);
        const std::string& warning = sink.errors.front();
        EXPECT_EQ(warning.rfind("bomb.obj: loading this model needs ", 0), 0u) << warning;
        EXPECT_NE(warning.find(" of memory, more than the "), std::string::npos) << warning;
    }
}

TEST(OBJReaderTest, LongNamesAreCutWithOneWarning)
{
    const std::string longName(MaxNameBytes + 5000, 'm');
    const std::string cut(MaxNameBytes, 'm');
    const std::string texture(MaxNameBytes + 1, 't');
    // "é" is two bytes, the second of which would be the first byte past the cut.
    const std::string straddling = std::string(MaxNameBytes - 1, 'a') + "\xC3\xA9";
    const std::string face = "v 0 0 0\nf 1 1 1\n";
    struct Case {
        const char* label;
        std::string obj;
        std::string mtl;
        std::vector<std::string> names;
        std::vector<std::string> warnings;
    };
    // The warning counts cuts, not objects: the two names ending in x and y become equal once cut
    // and share one object, yet two cuts are reported. In the last case the usemtl name, the
    // newmtl name and the texture make three. The straddling name is one byte too long, but
    // cutting at the limit would split its last character, so it loses both bytes and ends one
    // short of the limit.
    const Case cases[] = {
        {"usemtl", "usemtl " + longName + "\n" + face, "", {cut}, {"1 name longer than 64 KB was cut to 64 KB."}},
        {"exactly_the_limit", "usemtl " + cut + "\n" + face, "", {cut}, {}},
        {"equal_within_the_limit_is_one_object",
         "usemtl " + longName + "x\n" + face + "usemtl " + longName + "y\n" + face, "", {cut},
         {"2 names longer than 64 KB were cut to 64 KB."}},
        {"never_inside_a_utf8_sequence", "usemtl " + straddling + "\n" + face, "",
         {std::string(MaxNameBytes - 1, 'a')}, {"1 name longer than 64 KB was cut to 64 KB."}},
        {"material_and_texture_of_the_mtl", "mtllib m.mtl\nusemtl " + longName + "\n" + face,
         "newmtl " + longName + "\nmap_Kd " + texture + "\n", {std::string(MaxNameBytes, 't')},
         {"3 names longer than 64 KB were cut to 64 KB."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadOutcome got = Read(c.obj, c.mtl.empty() ? MTLFiles{} : MTLFiles{{"m.mtl", c.mtl}});
        ASSERT_EQ(got.result, ReadResultOK);
        EXPECT_EQ(Names(got.model), c.names);
        EXPECT_EQ(got.warnings, c.warnings);
    }
}

// Each test gets an empty folder of its own, named by process id so that test processes running
// side by side don't share it. TearDown removes it even after a failed ASSERT, which only leaves
// the test body.
class OBJFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("velura_obj_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path Write(const std::string& name, const std::string& content)
    {
        const fs::path path = folder_ / name;
        // Lets a test name a file in a subfolder, such as sub/other.mtl, without creating the
        // folder first.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    ReadOutcome ReadFile(const fs::path& path)
    {
        ReadOutcome out;
        RecordingSink sink;
        NullProgress progress;
        out.result = ReadOBJFile(out.model, path, progress, sink);
        out.warnings = sink.warnings;
        return out;
    }
    fs::path folder_;
};

TEST_F(OBJFileTest, MTLLibNamesOddFilesWithoutHanging)
{
    Write("good.mtl", "newmtl A\nmap_Kd a.png\n");
    Write("sub/other.mtl", "newmtl A\nmap_Kd sub.png\n");
    fs::create_directories(folder_ / "dir.mtl");
    struct Case {
        const char* label;
        std::string mtllib;
        std::string name;
    };
    // Two pairs show when the table changes. A missing file after good.mtl leaves the texture
    // a.png; the OBJ itself can be read but holds no newmtl, so it replaces the table with an
    // empty one and the object is called A again. The path to /dev/zero climbs further than most
    // folders are deep, as ".." at the root stays at the root, and reading that device would never
    // reach an end.
    const Case cases[] = {
        {"missing", "mtllib nothing.mtl", "A"},
        {"directory", "mtllib dir.mtl", "A"},
        {"dev_zero", "mtllib ../../../../../../../../dev/zero", "A"},
        {"the_obj_itself", "mtllib model.obj", "A"},
        {"subfolder", "mtllib sub/other.mtl", "sub.png"},
        {"backslash_subfolder", "mtllib sub\\other.mtl", "sub.png"},
        {"dot_prefix", "mtllib ./good.mtl", "a.png"},
        {"later_missing_does_not_clear", "mtllib good.mtl\nmtllib nothing.mtl", "a.png"},
        {"later_obj_itself_clears", "mtllib good.mtl\nmtllib model.obj", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path obj = Write("model.obj", c.mtllib + "\nv 0 0 0\nusemtl A\nf 1 1 1\n");
        const ReadOutcome got = ReadFile(obj);
        ASSERT_EQ(got.result, ReadResultOK);
        EXPECT_EQ(Names(got.model), std::vector<std::string>{c.name});
    }

    // A FIFO must not block the open.
    const fs::path fifo = folder_ / "fifo.mtl";
    // Nothing ever writes to this FIFO, so an ordinary open for reading would wait forever. Where
    // the file system can't create one, this part is left out.
    if (::mkfifo(fifo.c_str(), 0600) == 0) {
        const ReadOutcome got = ReadFile(Write("model.obj", "mtllib fifo.mtl\nv 0 0 0\nusemtl A\nf 1 1 1\n"));
        EXPECT_EQ(Names(got.model), std::vector<std::string>{"A"});
        const ReadOutcome asObj = ReadFile(fifo);
        EXPECT_EQ(asObj.result, ReadResultFailed);
    }
}

// A missing file, a folder and an endless device. None of them yields a line to quote, so the
// warning stops after its colon, and the read has to return rather than go on through /dev/zero.
TEST_F(OBJFileTest, UnreadableFilesFailWithAnEmptyLine)
{
    for (const fs::path& path : {folder_ / "missing.obj", folder_, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const ReadOutcome got = ReadFile(path);
        EXPECT_EQ(got.result, ReadResultFailed);
        EXPECT_EQ(got.warnings, std::vector<std::string>{"Following line can't be read. :"});
    }
}

TEST(MTLReaderTest, ReadsNewmtlAndMapKdOnly)
{
    TMaterialTable table;
    // Put in beforehand to show that reading an MTL text replaces the table rather than adding to
    // it.
    table.Set("stale", "x.png");
    ReadMTLText("# c\nnewmtl  aaa \nKd 1 1 1\n\tmap_Kd\tfirst.png  rest\nnewmtl\nmap_Kd  kept.png\nnewmtl B\n"
                "map_Ka amb.png\nnewmtl \"c d\"\nmap_Kd \"e f.png\"\nnewmtl C\nmap_Kd\n",
                table);
    EXPECT_EQ(table.Find("stale"), "");
    EXPECT_EQ(table.Find("AAA"), "kept.png"); // an empty newmtl keeps the current material
    EXPECT_EQ(table.Find("B"), "");
    EXPECT_EQ(table.Find("c d"), "e f.png");
    EXPECT_EQ(table.Find("C"), "");
    // Only aaa and "c d" have a texture. B has just a map_Ka line, and the map_Kd under C names no
    // file, so neither gets an entry.
    EXPECT_EQ(table.size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Files written by other programs, read in place.

const fs::path Fixtures = fs::path(VELURA_FIXTURES) / "obj";

ReadOutcome ReadFixture(const std::string& name)
{
    ReadOutcome out;
    RecordingSink sink;
    NullProgress progress;
    out.result = ReadOBJFile(out.model, Fixtures / name, progress, sink);
    out.warnings = sink.warnings;
    return out;
}

TEST(OBJFixtureTest, LoadWithTheirObjectsAndFaces)
{
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<int> faces;
    };
    // Names stand in the order in which the files first use them, and counts are triangles after
    // fans are split. The blue object of the Cornell box has no faces and is still listed, and a
    // file of points alone loads as one empty object.
    const Case cases[] = {
        {"assimp/spider.obj",
         {".\\SpiderTex.jpg", ".\\wal67ar_small.jpg", ".\\drkwood2.jpg", ".\\engineflare1.jpg"},
         {80, 260, 952, 76}},
        {"assimp/box.obj", {"Default"}, {12}},
        {"assimp/cube_usemtl.obj", {"mtl3", "mtl", "mtl2"}, {2, 6, 4}},
        {"assimp/WusonOBJ.obj", {"noname"}, {3732}},
        {"assimp/point_cloud.obj", {"noname"}, {0}},
        {"tinyobjloader/cornell_box.obj", {"white", "light", "blue", "green", "red"}, {30, 2, 0, 2, 2}},
        {"tinyobjloader/issue-138.obj", {"test1", "test2"}, {2, 10}},
        {"trimesh/fuze.obj", {"fuze"}, {1000}}, // only the first word of "map_Kd fuze uv.jpg"
        {"trimesh/box.obj", {"Material", "SecondMaterial"}, {8, 4}},
        {"tinyobjloader/map-bump.obj", {"Material.001", "Material.003"}, {396, 4}},
        {"trimesh/cube.OBJ", {"noname"}, {12}},
        {"trimesh/jacked.obj", {"material0"}, {12}},
        // Only the second word of the mtllib line counts, and that file is missing.
        {"tinyobjloader/mtllib-multiple-files-issue-112.obj", {"default"}, {1}},
        {"tinyobjloader/invalid-relative-vertex-index.obj", {"noname"}, {1}},
        {"trimesh/face_in_group_name.obj", {"noname"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ReadOutcome got = ReadFixture(c.file);
        ASSERT_EQ(got.result, ReadResultOK);
        EXPECT_TRUE(got.warnings.empty());
        EXPECT_EQ(Names(got.model), c.names);
        EXPECT_EQ(FaceCounts(got.model), c.faces);
    }
}

TEST(OBJFixtureTest, UTF16FileLoadsAsItsUTF8Twin)
{
    const ReadOutcome utf16 = ReadFixture("assimp/box_UTF16BE.obj");
    const ReadOutcome plain = ReadFixture("assimp/box.obj");
    ASSERT_EQ(utf16.result, ReadResultOK);
    EXPECT_EQ(Difference(utf16.model, plain.model), "");
}

TEST(OBJFixtureTest, ClosedMeshesFaceInward)
{
    // Boxes whose files carry outward normals, some with corners in the opposite order: after
    // reading, every face normal points toward the inside.
    for (const char* file : {"assimp/cube_usemtl.obj", "tinyobjloader/issue-138.obj", "trimesh/negative_indices.obj",
                             "trimesh/cube_compressed.obj", "trimesh/box.obj"}) {
        SCOPED_TRACE(file);
        ReadOutcome got = ReadFixture(file);
        ASSERT_EQ(got.result, ReadResultOK);
        // Reading turns the corners so that their right-hand normal follows the file's outward
        // normals, and CalcFaceNormals points the opposite way, which is why inward is the
        // expected side.
        CalcFaceNormals(got.model);
        TDbl3D centre{};
        double corners = 0;
        for (const TOBJState& object : got.model.CS)
            for (const TObjFace& face : object.f)
                for (const TDbl3D& p : face.v) {
                    IncDbl3D(centre, p);
                    ++corners;
                }
        ASSERT_GT(corners, 0);
        // The mean over face corners counts a shared vertex once per face, so it needn't be the
        // exact middle. For a box any point inside will do.
        centre = {centre.x / corners, centre.y / corners, centre.z / corners};
        int faces = 0;
        for (const TOBJState& object : got.model.CS)
            for (const TObjFace& face : object.f) {
                const TDbl3D mid{(face.v[0].x + face.v[1].x + face.v[2].x) / 3, (face.v[0].y + face.v[1].y + face.v[2].y) / 3,
                                 (face.v[0].z + face.v[1].z + face.v[2].z) / 3};
                // The vector from the centre to the middle of a face points outward, so an inward
                // normal gives a negative product: a face middle at (0, 0, 0.5) from the centre
                // with normal (0, 0, -1) gives -0.5. The test is strict, so a face with a zero
                // normal fails too.
                EXPECT_LT(DotDbl3D(face.np, SubDbl3D(mid, centre)), 0) << "face " << faces;
                ++faces;
            }
    }
}

TEST(OBJFixtureTest, EveryFixtureMatchesTheLiteralReader)
{
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Fixtures)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".obj" && ext != ".OBJ")
            continue;
        if (entry.path().filename() == "box_UTF16BE.obj")
            continue; // the literal reader takes no UTF-16
        SCOPED_TRACE(entry.path().string());
        const std::optional<std::string> text = ReadSmallFile(entry.path(), MaxModelFileBytes);
        ASSERT_TRUE(text);
        // The MTL files beside it, under the names its mtllib lines give.
        MTLFiles mtl;
        TWords words;
        // The names are gathered exactly as the mtllib lines spell them, since LiteralRead looks
        // them up by that spelling. A file that can't be read gets no entry and counts as missing
        // there, just as it does for the reader.
        for (const std::string& line : LiteralLines(*text)) {
            SplitWords(line, ' ', words);
            if (line.rfind("mtllib ", 0) == 0 && words.size() >= 2)
                if (auto content = MTLFilesBeside(entry.path().parent_path())(words[1]))
                    mtl[std::string(words[1])] = *content;
        }
        const ReadOutcome literal = LiteralRead(*text, mtl);
        const ReadOutcome file = ReadFixture(fs::relative(entry.path(), Fixtures).string());
        EXPECT_EQ(file.result, literal.result);
        EXPECT_EQ(file.warnings, literal.warnings);
        EXPECT_EQ(Difference(file.model, literal.model), "");
        // Ranges of 16 bytes are shorter than many lines, so lines in real files get split as
        // well, not only those of the random texts.
        const ReadOutcome tiny = Read(*text, mtl, {16, MaxOBJFaces});
        EXPECT_EQ(Difference(tiny.model, literal.model), "");
        ++compared;
    }
    // Without this a missing or nearly empty fixture folder could pass with little or nothing
    // compared.
    EXPECT_GT(compared, 60);
}

} // namespace
} // namespace velura
