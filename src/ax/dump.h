// Tree dumps and element inspection: "tree" (a whole application as nested node objects), "at"
// (the elements under a point, deepest first) and "attrs" (every attribute of one element as
// text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"

namespace kemu::ax {

// One node object for `element` and, while depth and the node cap allow, its descendants, as a
// fragment (its JSON text, written while the tree is read: a tree of 20 000 nodes built as a
// value first costs more than reading it). Adds every node it produces to `nodes`, which also
// decides where the node cap stops it.
Json dump(Context& ctx, const platform::Element& element, int64_t depth,
          const std::vector<int64_t>& path, int64_t& nodes);

// A frame coordinate to one decimal, halves away from zero.
double roundTenth(double value);
// The one-line text of an attribute value that "attrs" reports (before its cut).
std::string describe(platform::Accessibility& ax, const platform::AxValue& value);

Json cmdTree(Context& ctx, const Json& request);
Json cmdAt(Context& ctx, const Json& request);
Json cmdAttrs(Context& ctx, const Json& request);

}  // namespace kemu::ax
