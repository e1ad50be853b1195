// Client text inside the server's own texts. Names and query text come from
// clients, may be of any length and need not be valid UTF-8, but every error
// text and log line must stay short and valid UTF-8: an error's details
// travel in the reply metadata, which the client both size-limits and
// decodes strictly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnik::server {

// Most bytes of one name quoted in an error text or a log line.
constexpr size_t kMaxQuotedBytes = 200;

bool IsValidUtf8(std::string_view text);
// text with each byte that is not part of a valid UTF-8 character replaced
// by '?'.
std::string ValidUtf8(std::string_view text);
// The longest start of text, at most maxBytes long, that does not end inside
// a UTF-8 character.
std::string_view CutAtCharBoundary(std::string_view text, size_t maxBytes);
// text made valid UTF-8 and cut to at most maxBytes at a character
// boundary, "..." added when something was cut.
std::string Bounded(std::string_view text, size_t maxBytes = kMaxQuotedBytes);

}  // namespace varnik::server
