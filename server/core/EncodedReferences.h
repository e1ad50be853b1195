// The targets of the references an encoded body names, read straight from
// its bytes (BodyBytes.h) without building its messages: a write reads them
// from the stored version it replaces, whose body it never decodes
// otherwise.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace varnik::server {

// (table, name), views into the bytes read.
using EncodedTarget = std::pair<std::string_view, std::string_view>;

// Appends the targets of every reference of the encoded ObjectBody, at any
// depth, null references left out, in the order they stand. False when the
// bytes are not plainly one encoding of the messages (a field twice where
// decoding would merge or replace, an unknown field, a wrong wire type,
// nesting deeper than owned objects may go): then decode the body instead;
// *targets may hold part of the targets.
bool CollectEncodedTargets(std::string_view body, std::vector<EncodedTarget>* targets);

}  // namespace varnik::server
