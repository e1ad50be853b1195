// Decoding an encoded ObjectBody for a short look (a write's checks): the
// messages go onto an arena whose first block is on the caller's stack, so
// that a body of a few kilobytes costs no allocation per message and no
// walk to free them; only long strings still reach the heap.
#pragma once

#include <google/protobuf/arena.h>

#include <string_view>

#include "varnik.pb.h"

namespace varnik::server {

// Threads: one thread; lives on the stack of the function that decodes.
class BodyArena {
 public:
  BodyArena();
  BodyArena(const BodyArena&) = delete;
  BodyArena& operator=(const BodyArena&) = delete;

  // The decoded body, owned by the arena (valid while it lives); null when
  // the bytes do not decode.
  varnik::v1::ObjectBody* Parse(std::string_view encoded);

 private:
  // About what a body of 1 KB decodes into; larger ones go on in the heap.
  alignas(8) char m_first[8192];
  google::protobuf::Arena m_arena;
};

// Whether any message of the body, at any depth, holds data of fields
// unknown to this build (written by a newer client). Looks at each message
// type of the body: a new message type in proto/varnik.proto belongs here.
bool HasUnknownFields(const varnik::v1::ObjectBody& body);

}  // namespace varnik::server
