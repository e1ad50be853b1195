// A hash map keyed by text that is looked up by any string_view, without
// copying it into a key first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varnik::server {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace varnik::server
