/*
 * Extracts text, id lookups and 4x4 matrices from a pugixml tree. Text is viewed in place when a
 * single node holds it and joined otherwise; the matrix reader splits that text into numbers.
 */
#include "geometry/collada_xml.h"

#include <array>
#include <cstddef>

namespace velura::collada_detail {

namespace {

bool IsText(pugi::xml_node node) noexcept
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

// The view points into the tree or into scratch, so it lasts only while both stay unchanged.
std::string_view TextOf(pugi::xml_node element, std::string& scratch)
{
    const pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    if (IsText(first) && !first.next_sibling())
        return first.value();
    scratch.clear();
    pugi::xml_node node = first;
    while (node) {
        if (IsText(node))
            scratch += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, stopping at element so text after it
        // stays out.
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node == element)
            break;
        node = node.next_sibling();
    }
    return scratch;
}

std::unordered_map<std::string_view, pugi::xml_node> IndexById(pugi::xml_node root, const char* library,
                                                               const char* name)
{
    std::unordered_map<std::string_view, pugi::xml_node> index;
    for (pugi::xml_node lib : root.children(library))
        for (pugi::xml_node element : lib.children(name))
            index.emplace(Attr(element, "id"), element);
    return index;
}

TDbl4x4 ReadMatrix(pugi::xml_node element)
{
    std::string text;
    const std::string_view content = TextOf(element, text);
    std::string scratch;
    std::array<double, 16> values{};
    std::size_t count = 0;
    ForEachWord(content, ' ', scratch, [&](std::string_view word) {
        if (count < values.size())
            values[count] = ReadReal(word);
        // A 17th word makes count 17, so surplus words also give the identity below.
        return ++count <= values.size();
    });
    if (count != values.size())
        return IdentityDbl4x4;
    TDbl4x4 m;
    // Rows come first: index 7 lands in m[1][3].
    for (std::size_t i = 0; i < values.size(); ++i)
        m.m[i / 4][i % 4] = values[i];
    return m;
}

} // namespace velura::collada_detail
