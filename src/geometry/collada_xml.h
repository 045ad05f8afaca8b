// Reading the text, attributes and matrices of COLLADA elements on pugixml.
#pragma once

#include "geometry/dbl3d.h"
#include "geometry/text_words.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velura::collada_detail {

// The text content of an element: its one text child as it stands, or else all the text
// below it in document order, gathered without recursion (documents nest deeper than any
// stack).
std::string_view TextOf(pugi::xml_node element, std::string& scratch);

// A count or offset attribute; -1 where the word is not a 32-bit integer.
inline std::int32_t CountValue(std::string_view word) noexcept { return ReadInt32(word).value_or(-1); }

inline std::string_view Attr(pugi::xml_node node, const char* name) { return node.attribute(name).value(); }

// The id index of the child elements `name` of every child element `library` of root; the
// first element of an id wins.
std::unordered_map<std::string_view, pugi::xml_node> IndexById(pugi::xml_node root, const char* library,
                                                               const char* name);

// Sixteen words fill the matrix row by row (the translation in the fourth column); any other
// number of words gives the identity.
TDbl4x4 ReadMatrix(pugi::xml_node element);

} // namespace velura::collada_detail
