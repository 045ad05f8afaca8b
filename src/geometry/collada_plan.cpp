/*
 * Parses a COLLADA document and reduces it to a plan: object names, face totals and a list of
 * steps, each joining one primitive with one instance's matrix. The size is estimated before the
 * parser runs; then one walk gathers the instances, chooses triangles or polylists, resolves each
 * instance's texture, makes one object per distinct texture name and reads the primitives. Lesser
 * problems become lines of the message, while errors that end the read are thrown as ReadError.
 * The tree goes when the walk returns, so the plan must hold its own copies.
 */
#include "geometry/collada_plan.h"

#include "geometry/collada_document_estimate.h"
#include "geometry/collada_xml.h"
#include "geometry/model_budget.h"

#include <pugixml.hpp>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

namespace velura::collada_detail {

namespace {

using std::string_view;

// MakeObjects and ResolveTextures look names up by address, so every fallback has to be a view of
// this one constant.
constexpr string_view Noname = "noname";
// Instances in nodes nested deeper than this are not read.
constexpr std::size_t NodeLevels = 3;

// The matrix for normals: column 3 holds the translation and is cleared, and the last row is reset
// to 0, 0, 0, 1. A normal must turn with its instance but not move with it.
TDbl4x4 LinearPart(const TDbl4x4& t)
{
    TDbl4x4 n = t;
    for (int r = 0; r < 3; ++r)
        n[r][3] = 0;
    n[3] = {0, 0, 0, 1};
    return n;
}

// What is known of one mesh, gathered once and shared by every instance of it. The first three
// fields come from Summary, the last two from ReadInstance and ReadPrimitives.
struct MeshSummary {
    std::size_t childNodes = 0;
    std::array<std::size_t, 2> elements{};      // per primitive kind
    std::array<string_view, 2> lastMaterial{};  // material of the last element of the kind
    bool primitivesRead = false;
    // These point into plan_.primitives, so that container must not move its elements as it grows.
    std::vector<const Primitive*> primitives; // of the chosen kind, those that do anything
};

// One use of a mesh in the scene. The url is a view into the parsed document and keeps its leading
// "#".
struct Instance {
    string_view url;
    TDbl4x4 transform;
};

// One walk over one document, used for a single Run. It holds the caches that let a mesh, source
// or material shared by many instances be read once, and it writes its results to the plan and the
// message it was given.
class DocumentWalk {
public:
    // The limit is also held to the largest std::int32_t, since BuildModel stores face counts in
    // that type.
    DocumentWalk(pugi::xml_node root, MessageText& message, Plan& plan, const TColladaLimits& limits)
        : root_(root), message_(message), plan_(plan),
          maxFaces_(std::min<std::size_t>(limits.maxFaces, std::numeric_limits<std::int32_t>::max()))
    {
    }

    void Run()
    {
        CollectInstances();
        std::vector<string_view> materials;
        if (!instances_.empty()) {
            ChooseKind(PrimitiveKind::Triangles, "Triagles:", materials);
            // Polylists are tried only when no instance has a triangles element. A document with
            // both kinds is read for its triangles alone.
            if (counted_ == 0) {
                // The second pass looks at the same instances again, so without this a missing
                // mesh would be reported twice, under both labels.
                message_.Clear();
                ChooseKind(PrimitiveKind::Polylist, "PolyList:", materials);
            }
        }
        const std::vector<string_view> textures = ResolveTextures(materials);
        if (instances_.empty()) {
            message_.Add("triangle element can't be found.");
            return;
        }
        const std::vector<std::size_t> objects = MakeObjects(textures);
        // Stops once the message refuses lines; the rest of the document could not change the
        // outcome.
        for (std::size_t j = 0; j < instances_.size() && !message_.Full(); ++j)
            ReadInstance(j, objects[j]);
    }

private:
    // The nodes of every visual scene down to NodeLevels levels, walked as one loop over a
    // stack of levels. A node's matrix is its parent's product with its own (a top-level
    // node's matrix as it stands); a node without a matrix before its instance places it
    // with the identity. Deeper nodes are not followed.
    void CollectInstances()
    {
        struct Level {
            pugi::xml_node next;                 // the next child to visit
            TDbl4x4 placement = IdentityDbl4x4;  // the matrix read so far at this level
        };
        // The fixed array takes the place of recursion, so a deeply nested document cannot use up
        // the call stack.
        std::array<Level, NodeLevels> levels;
        for (pugi::xml_node library : root_.children("library_visual_scenes"))
            for (pugi::xml_node scene : library.children("visual_scene"))
                for (pugi::xml_node top : scene.children("node")) {
                    std::size_t depth = 0;
                    levels[0] = {top.first_child(), IdentityDbl4x4};
                    while (true) {
                        const pugi::xml_node child = levels[depth].next;
                        // The children of this level are done: go back to the parent, whose next
                        // child was already set, or end with the top-level node.
                        if (!child) {
                            if (depth == 0)
                                break;
                            --depth;
                            continue;
                        }
                        // Advanced before the child is handled, so that coming back from a nested
                        // node goes on behind it and does not enter it again.
                        levels[depth].next = child.next_sibling();
                        const string_view name = child.name();
                        if (name == "matrix") {
                            const TDbl4x4 own = ReadMatrix(child);
                            // A second matrix in the same node replaces the first and is not
                            // multiplied with it. The parent's placement is taken as it stands
                            // now, so a matrix that follows this node in the parent has no effect
                            // on it.
                            levels[depth].placement = depth == 0 ? own : MulDbl4x4(levels[depth - 1].placement, own);
                        } else if (name == "instance_geometry") {
                            // The placement is copied at this point, so a matrix later in the same
                            // node does not move this instance.
                            instances_.push_back({Attr(child, "url"), levels[depth].placement});
                        } else if (name == "node" && depth + 1 < NodeLevels) {
                            ++depth;
                            levels[depth] = {child.first_child(), IdentityDbl4x4};
                        }
                    }
                }
    }

    // The first mesh of the first geometry the url names, or an empty node.
    pugi::xml_node FindMesh(string_view url)
    {
        // The index is built at the first call and kept. Each geometry is replaced by its mesh
        // child, so one without a mesh yields the same empty node as an unknown id.
        if (!meshById_) {
            meshById_ = IndexById(root_, "library_geometries", "geometry");
            for (auto& [id, geometry] : *meshById_)
                geometry = geometry.child("mesh");
        }
        // Only references within the document are followed: "#box" looks up "box", while
        // "other.dae#box" finds nothing.
        if (url.empty() || url.front() != '#')
            return {};
        const auto it = meshById_->find(url.substr(1));
        return it == meshById_->end() ? pugi::xml_node{} : it->second;
    }

    // The returned reference stays valid while other meshes are added, because std::unordered_map
    // does not move its elements when it rehashes.
    MeshSummary& Summary(pugi::xml_node mesh)
    {
        auto [it, added] = meshes_.try_emplace(mesh.internal_object());
        MeshSummary& summary = it->second;
        if (added)
            for (pugi::xml_node child : mesh.children()) {
                ++summary.childNodes;
                for (const PrimitiveKind kind : {PrimitiveKind::Triangles, PrimitiveKind::Polylist})
                    if (child.type() == pugi::node_element && string_view(child.name()) == ElementName(kind)) {
                        // The material is overwritten at each element, so the last one of a kind
                        // speaks for the whole mesh. With "wood" and then "steel", every face of
                        // the mesh goes to the object of "steel".
                        ++summary.elements[static_cast<std::size_t>(kind)];
                        summary.lastMaterial[static_cast<std::size_t>(kind)] = Attr(child, "material");
                    }
            }
        return summary;
    }

    void ChooseKind(PrimitiveKind kind, string_view label, std::vector<string_view>& materials)
    {
        kind_ = kind;
        // Starts every instance at "noname" again, so nothing of an earlier pass for the other
        // kind remains.
        materials.assign(instances_.size(), Noname);
        for (std::size_t j = 0; j < instances_.size(); ++j) {
            const pugi::xml_node mesh = FindMesh(instances_[j].url);
            if (!mesh) {
                NotFound(label, instances_[j].url);
                continue;
            }
            const MeshSummary& summary = Summary(mesh);
            // A mesh of three child nodes or fewer is reported as if it were absent: one source,
            // one vertices and one triangles element are not enough, a second source makes four.
            if (summary.childNodes <= 3) {
                NotFound(label, instances_[j].url);
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(kind);
            // Added per instance, so a mesh of 2 elements used 3 times counts 6. Run only asks
            // whether the sum is zero.
            counted_ += summary.elements[k];
            if (summary.elements[k] > 0)
                materials[j] = summary.lastMaterial[k];
        }
    }

    void NotFound(string_view label, string_view url)
    {
        std::string line(label);
        line += url;
        line += " is not found.";
        message_.Add(line);
    }

    // Material -> effect -> image reference -> image file, per instance; "noname" wherever
    // the chain breaks. The names are views into storage that outlives the walk, and every
    // step is taken once per material attribute and once per effect, so a document of many
    // instances or materials costs no more than its size.
    std::vector<string_view> ResolveTextures(const std::vector<string_view>& materials)
    {
        // Runs parallel to imageFiles_: the id at i belongs to the file name at i. An image with
        // two init_from elements adds its id twice.
        std::vector<string_view> imageIds;
        std::string scratch;
        for (pugi::xml_node library : root_.children("library_images"))
            for (pugi::xml_node image : library.children("image"))
                for (pugi::xml_node initFrom : image.children("init_from")) {
                    imageIds.push_back(Attr(image, "id"));
                    std::string& file = imageFiles_.emplace_back(KeptName(TextOf(initFrom, scratch)));
                    // "wood.png" becomes "wood_png". This follows the cut to the allowed length
                    // and changes no length itself.
                    std::replace(file.begin(), file.end(), '.', '_');
                }
        std::unordered_map<std::string, std::size_t> imageByLowerId;
        // emplace keeps the first entry, so of ids that differ only in case, or of one image's
        // several files, the first in the document wins.
        for (std::size_t i = 0; i < imageIds.size(); ++i)
            imageByLowerId.emplace(AsciiLower(imageIds[i]), i);

        const auto materialIndex = IndexById(root_, "library_materials", "material");
        const auto effectIndex = IndexById(root_, "library_effects", "effect");
        std::unordered_map<pugi::xml_node_struct*, string_view> byEffect;
        // Keyed by the attribute's storage: one lookup per attribute, however many instances
        // share it.
        std::unordered_map<const char*, string_view> byMaterial;

        auto effectTexture = [&](pugi::xml_node effect) {
            // The entry starts as "noname" and is replaced only when a file is found, so a failed
            // search is remembered too.
            auto [it, added] = byEffect.try_emplace(effect.internal_object(), Noname);
            if (added)
                if (std::optional<std::string> reference = ImageReference(effect)) {
                    // A document without any images uses the reference itself as the name, with
                    // its dots kept. When there are images but none matches, the name stays
                    // "noname".
                    if (imageIds.empty()) {
                        it->second = references_.emplace_back(KeptName(*reference));
                    } else {
                        const auto i = imageByLowerId.find(AsciiLower(*reference));
                        if (i != imageByLowerId.end())
                            it->second = imageFiles_[i->second];
                    }
                }
            return it->second;
        };
        std::unordered_map<pugi::xml_node_struct*, string_view> byMaterialElement;
        auto materialTexture = [&](pugi::xml_node material) {
            auto [it, added] = byMaterialElement.try_emplace(material.internal_object(), Noname);
            if (added) {
                const string_view url = Attr(material.child("instance_effect"), "url");
                if (!url.empty() && url.front() == '#')
                    if (const auto e = effectIndex.find(url.substr(1)); e != effectIndex.end())
                        it->second = effectTexture(e->second);
            }
            return it->second;
        };
        auto resolve = [&](string_view material) -> string_view {
            const auto m = materialIndex.find(material);
            return m == materialIndex.end() ? Noname : materialTexture(m->second);
        };

        std::vector<string_view> textures;
        textures.reserve(materials.size());
        for (const string_view material : materials) {
            // The key is the address of the text, not the text. Equal names in two attributes are
            // resolved once each, and both reach the same entry of byMaterialElement.
            auto [it, added] = byMaterial.try_emplace(material.data());
            if (added)
                it->second = resolve(material);
            textures.push_back(it->second);
        }
        return textures;
    }

    // A name that becomes an object's, cut to MaxNameBytes.
    std::string KeptName(string_view name)
    {
        const string_view kept = CapName(name);
        // Adds 1 when the name was shortened and 0 otherwise, so namesCut counts names and not
        // bytes.
        plan_.namesCut += kept.size() < name.size();
        return std::string(kept);
    }

    // The text of the first profile_COMMON / newparam / surface type="2D" / init_from.
    static std::optional<std::string> ImageReference(pugi::xml_node effect)
    {
        std::string scratch;
        for (pugi::xml_node profile : effect.children("profile_COMMON"))
            for (pugi::xml_node newparam : profile.children("newparam"))
                for (pugi::xml_node surface : newparam.children("surface")) {
                    if (Attr(surface, "type") != "2D")
                        continue;
                    // A 2D surface without an init_from does not end the search; the next surface
                    // is tried. The text is copied because TextOf may use the local scratch
                    // string.
                    if (const pugi::xml_node initFrom = surface.child("init_from"))
                        return std::string(TextOf(initFrom, scratch));
                }
        return std::nullopt;
    }

    // The object list, sorted without duplicates, and each instance's object. Names are
    // compared once per stored name, not once per instance.
    std::vector<std::size_t> MakeObjects(const std::vector<string_view>& textures)
    {
        // Addresses lead to object numbers. With "wood", "metal" and "wood" in three places in
        // memory, the sorted names are "metal" and "wood", and the three addresses get 1, 0 and 1.
        // Equal names thus share an object wherever they are stored.
        std::unordered_map<const char*, std::size_t> objectOf;
        std::vector<string_view> distinct;
        for (const string_view texture : textures)
            if (objectOf.try_emplace(texture.data(), 0).second)
                distinct.push_back(texture);
        std::vector<string_view> names(distinct);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const string_view texture : distinct)
            objectOf[texture.data()] = static_cast<std::size_t>(std::lower_bound(names.begin(), names.end(), texture) - names.begin());
        // Copies the names into the plan, as the views point to strings of this walk.
        plan_.objectNames.assign(names.begin(), names.end());
        plan_.objectFaces.assign(names.size(), 0);
        std::vector<std::size_t> objects;
        objects.reserve(textures.size());
        for (const string_view texture : textures)
            objects.push_back(objectOf[texture.data()]);
        return objects;
    }

    void ReadInstance(std::size_t j, std::size_t object)
    {
        const pugi::xml_node mesh = FindMesh(instances_[j].url);
        // No line is added here, because ChooseKind has already reported this instance.
        if (!mesh)
            return;
        MeshSummary& summary = Summary(mesh);
        // Set before the reading, so the primitives are read at the first instance and shared by
        // the later ones.
        if (!summary.primitivesRead) {
            summary.primitivesRead = true;
            ReadPrimitives(mesh, summary);
        }
        const TDbl4x4& transform = instances_[j].transform;
        const TDbl4x4 linear = LinearPart(transform);
        for (const Primitive* primitive : summary.primitives) {
            if (message_.Full())
                return;
            // An error found while the mesh was read is thrown only here, after the primitives
            // before it have been handled in order.
            if (primitive->error)
                throw ReadError(*primitive->error);
            if (!primitive->filled) {
                message_.Add("Triangle Infomation is not found.");
                continue;
            }
            if (primitive->count > 0) {
                std::size_t& faces = plan_.objectFaces[object];
                // Written as a subtraction so that it cannot overflow; totalFaces_ never exceeds
                // maxFaces_. With a limit of 100 and 90 faces so far, a primitive of 11 is refused
                // and one of 10 still fits.
                if (primitive->count > maxFaces_ - totalFaces_)
                    throw ReadError("the model has more than " + std::to_string(maxFaces_) + " triangles.");
                // The object's face count so far is the step's base. Two primitives of 10 and 5
                // triangles get the bases 0 and 10, and the object ends with 15, so the runs
                // neither overlap nor leave gaps.
                plan_.steps.push_back({object, faces, transform, linear, primitive});
                faces += primitive->count;
                totalFaces_ += primitive->count;
            }
            // A missing source is reported even though the step has been planned, and again for
            // each instance of the mesh.
            if (primitive->noVertexSource)
                message_.Add("VERTEX source is not found.");
            if (primitive->noNormalSource)
                message_.Add("NORMAL source is not found.");
            if (primitive->noUVMap)
                message_.Add("UVMAP is not found.");
        }
    }

    // Every element of the chosen kind in the mesh, read once for all instances of it. An
    // element that adds neither faces nor lines is left out, so a mesh instanced many times
    // costs nothing for it.
    void ReadPrimitives(pugi::xml_node mesh, MeshSummary& summary)
    {
        // Both indexes hold the elements of this mesh only, and emplace keeps the first of two
        // equal ids.
        std::unordered_map<string_view, pugi::xml_node> sources, vertices;
        for (pugi::xml_node child : mesh.children("source"))
            sources.emplace(Attr(child, "id"), child);
        for (pugi::xml_node child : mesh.children("vertices"))
            vertices.emplace(Attr(child, "id"), child);
        auto byReference = [](const std::unordered_map<string_view, pugi::xml_node>& index, string_view reference) {
            if (reference.empty() || reference.front() != '#')
                return pugi::xml_node{};
            const auto it = index.find(reference.substr(1));
            return it == index.end() ? pugi::xml_node{} : it->second;
        };
        // Each source and vertices element is searched once, however many elements use it.
        std::unordered_map<pugi::xml_node_struct*, const FloatArray*> arrayOfSource;
        // Gives the number array behind a reference, or null when it cannot serve as tuples: not
        // found, not matching its count, empty, or not a multiple of the tuple size. Ten values
        // are no list of triples but do make five pairs, so this test is made at each call and not
        // cached with the array.
        auto arrayOf = [&](string_view reference, std::size_t tuple) -> const TNumberArray<double>* {
            const pugi::xml_node source = byReference(sources, reference);
            if (!source)
                return nullptr;
            auto [it, added] = arrayOfSource.try_emplace(source.internal_object(), nullptr);
            if (added)
                if (const pugi::xml_node array = source.child("float_array"))
                    it->second = &Floats(array);
            const FloatArray* parsed = it->second;
            if (!parsed || !parsed->counted || parsed->values.empty() || parsed->values.size() % tuple != 0)
                return nullptr;
            return &parsed->values;
        };
        std::unordered_map<pugi::xml_node_struct*, string_view> positionOfVertices;
        auto positionSource = [&](pugi::xml_node vertexElement) -> std::optional<string_view> {
            auto [it, added] = positionOfVertices.try_emplace(vertexElement.internal_object());
            if (added)
                for (pugi::xml_node input : vertexElement.children("input"))
                    if (Attr(input, "semantic") == "POSITION") {
                        it->second = Attr(input, "source");
                        break;
                    }
            // A view never assigned has a null data pointer, which marks a vertices element
            // without a POSITION input.
            if (it->second.data() == nullptr)
                return std::nullopt;
            return it->second;
        };

        for (pugi::xml_node element : mesh.children(ElementName(kind_))) {
            Primitive& p = plan_.primitives.emplace_back();
            // Listed before anything is checked, so that ReadInstance can report an element that
            // turns out to be unusable.
            summary.primitives.push_back(&p);
            const std::int32_t count = CountValue(Attr(element, "count"));
            if (count < 0) {
                // Kept with the primitive and not thrown, so lines due before this element are
                // still collected. The elements after it are not read, since ReadInstance throws
                // when it gets here.
                p.error = std::string("the count of a ") + ElementName(kind_) + " element is " + std::to_string(count) + ".";
                return;
            }
            ReadIndexTable(element, static_cast<std::size_t>(count), p);
            if (!p.filled)
                continue;

            // The last input of each semantic wins, just as in ReadIndexTable, so with several
            // TEXCOORD inputs the source and the offset come from the same one.
            string_view vertexSource, normalSource, texSource;
            for (pugi::xml_node input : element.children("input")) {
                const string_view semantic = Attr(input, "semantic");
                if (semantic == "VERTEX")
                    vertexSource = Attr(input, "source");
                else if (semantic == "NORMAL")
                    normalSource = Attr(input, "source");
                else if (semantic == "TEXCOORD")
                    texSource = Attr(input, "source");
            }

            // Positions come through the vertices element; a POSITION source without a usable
            // array would leave every corner at the origin, so it is reported as missing too.
            if (const pugi::xml_node vertexElement = byReference(vertices, vertexSource))
                if (const std::optional<string_view> position = positionSource(vertexElement))
                    p.positions = arrayOf(*position, 3);
            p.noVertexSource = p.positions == nullptr;
            p.normals = arrayOf(normalSource, 3);
            p.noNormalSource = p.normals == nullptr;
            p.texcoords = arrayOf(texSource, 2);
            p.noUVMap = p.texcoords == nullptr;
            // Only the summary forgets the primitive; its record stays in the plan, where no step
            // refers to it.
            if (p.count == 0 && !p.noVertexSource && !p.noNormalSource && !p.noUVMap)
                summary.primitives.pop_back();
        }
    }

    // The inputs and the p of one element into its index table; p.filled tells whether the
    // table could be read.
    void ReadIndexTable(pugi::xml_node element, std::size_t count, Primitive& p)
    {
        // Empty means the input is absent. All three must be present, even for an element without
        // triangles, or the table is not read.
        std::array<std::optional<std::int32_t>, 3> offsets; // position, normal, texture
        for (pugi::xml_node input : element.children("input")) {
            const string_view semantic = Attr(input, "semantic");
            const std::int32_t offset = CountValue(Attr(input, "offset"));
            if (semantic == "VERTEX")
                offsets[0] = offset;
            else if (semantic == "NORMAL")
                offsets[1] = offset;
            else if (semantic == "TEXCOORD")
                offsets[2] = offset;
        }
        std::string scratch;
        if (const pugi::xml_node vcount = element.child("vcount")) {
            std::string wordScratch;
            std::size_t words = 0;
            bool allThree = true;
            // Stops at the first word other than "3", or one word past the count. With a count of
            // 2, "3 3 3" ends with words at 3 and is turned down, as is "3 4".
            ForEachWord(TextOf(vcount, scratch), ',', wordScratch, [&](string_view word) {
                allThree = allThree && word == "3";
                return allThree && ++words <= count;
            });
            if (!allThree || words != count)
                return;
        }
        // Three indices per corner and nine per triangle: an offset outside 0..2 would read
        // past the words of p.
        for (const auto& offset : offsets)
            if (!offset || (count > 0 && (*offset < 0 || *offset > 2)))
                return;
        const pugi::xml_node pElement = element.child("p");
        if (!pElement)
            return;
        TNumberArray<std::int32_t>& table = plan_.indexTables.emplace_back();
        // Two triangles need exactly 18 words; a longer or shorter list fails, and its table is
        // taken out of the plan again.
        if (!ReadInt32sExactly(TextOf(pElement, scratch), ',', count * 9, table)) {
            plan_.indexTables.pop_back();
            return;
        }
        p.filled = true;
        p.count = count;
        // The primitive keeps the address of the table, so indexTables must leave its elements in
        // place when later tables are added.
        p.indices = &table;
        // An element without triangles skips the range test above, so an offset may be negative
        // here. It becomes 0, where the cast alone would turn it into a huge number.
        for (std::size_t i = 0; i < 3; ++i)
            p.offsets[i] = static_cast<std::size_t>(std::max(*offsets[i], 0));
    }

    // Reads each float_array once. The cached pointer refers to the plan's own copy, which
    // outlives the tree. A count of zero or less leaves the text unread.
    const FloatArray& Floats(pugi::xml_node array)
    {
        auto [it, added] = floatArrays_.try_emplace(array.internal_object());
        if (added) {
            FloatArray& parsed = plan_.floatArrays.emplace_back();
            it->second = &parsed;
            const std::int32_t count = CountValue(Attr(array, "count"));
            std::string scratch;
            if (count > 0)
                parsed.counted = ReadRealsExactly(TextOf(array, scratch), ',', static_cast<std::size_t>(count), parsed.values);
        }
        return *it->second;
    }

    pugi::xml_node root_;
    MessageText& message_;
    Plan& plan_;
    std::size_t maxFaces_;
    // The triangles of all steps so far, counted again for every instance of a mesh.
    std::size_t totalFaces_ = 0;
    std::vector<Instance> instances_;
    PrimitiveKind kind_ = PrimitiveKind::Triangles;
    std::size_t counted_ = 0;
    // Empty until FindMesh is first called, which tells "not built yet" apart from a document
    // without geometries.
    std::optional<std::unordered_map<string_view, pugi::xml_node>> meshById_;
    std::unordered_map<pugi::xml_node_struct*, MeshSummary> meshes_;
    std::unordered_map<pugi::xml_node_struct*, FloatArray*> floatArrays_;
    // A vector serves here because views of its strings are taken only after the last one is
    // added.
    std::vector<std::string> imageFiles_;  // "." turned to "_"
    // A deque, because views of earlier strings are in use while later ones are added. A vector
    // would move its strings as it grows, and short ones carry their text with them.
    std::deque<std::string> references_;   // image references named directly
};

std::string Counted(std::uint64_t count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The document of size bytes at data, which the parser writes to.
void PlanReadAt(char* data, std::size_t size, MessageText& message, Plan& plan, const TColladaLimits& limits,
                string_view fileName)
{
    const string_view bytes(data, size);
    // Comes before the parser, so a document too large for the memory budget is refused before its
    // tree is allocated.
    const DocumentEstimate estimate = EstimateDocument(bytes);
    if (const std::optional<std::string> refusal = RefuseOverBudget(
            fileName,
            "reading this document of " + Counted(estimate.tags, "tag") + " and " + Counted(estimate.words, "word"),
            estimate.bytes))
        throw ReadError(*refusal);
    // Has to run before the parse, which rewrites the buffer in place. The result waits until the
    // parser has told the encoding, since bytes that are invalid as UTF-8 can be right in another
    // one.
    const std::optional<std::size_t> badUtf8 = FirstInvalidUtf8(bytes);
    pugi::xml_document document;
    // parse_default keeps document type declarations out of the tree and expands only the
    // predefined and numeric entities: nothing declared in the file is ever expanded or fetched.
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        throw ReadError(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset) + ".");
    if (badUtf8 && parsed.encoding == pugi::encoding_utf8)
        throw ReadError("Invalid UTF-8 byte sequence at offset " + std::to_string(*badUtf8) + ".");
    const pugi::xml_node root = document.document_element();
    if (string_view(root.name()) != "COLLADA")
        throw ReadError("COLLADA is not xml.");
    // The document ends with this function, and so do all views and nodes the walk took from it.
    DocumentWalk(root, message, plan, limits).Run();
}

} // namespace

// Takes the bytes by value because the parser overwrites them. They are released when the call
// returns, before the faces are built from the plan.
void PlanRead(std::string bytes, MessageText& message, Plan& plan, const TColladaLimits& limits, string_view fileName)
{
    PlanReadAt(bytes.data(), bytes.size(), message, plan, limits, fileName);
}

void PlanRead(TFileBytes bytes, MessageText& message, Plan& plan, const TColladaLimits& limits, string_view fileName)
{
    PlanReadAt(bytes.data.get(), bytes.size, message, plan, limits, fileName);
}

} // namespace velura::collada_detail
