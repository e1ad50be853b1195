// The objects that a written object's references name, and the check that
// they exist, made in the write's transaction so that no concurrent delete
// slips between the check and the write.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "core/Status.h"
#include "core/Store.h"
#include "varnik.pb.h"

namespace varnik::server {

// (table, name) of each object referred to, null references left out.
using ReferenceTargets = std::set<std::pair<std::string, std::string>>;

// Adds the targets of every reference in body, at any depth.
void CollectReferenceTargets(const varnik::v1::ObjectBody& body, ReferenceTargets* targets);

// Every target of object's references must exist in tx, except the object
// itself (it exists once written) and the targets its stored version
// already named (previousBody; empty for a new object): an object whose
// target was deleted since stays writable. VORN_E_NO_OBJECT names the first
// missing one. The targets previousBody names are read from its bytes
// (decoded only when they are not plain); the others are looked up without
// their bodies (Exists).
Status CheckReferenceTargets(StoreTransaction& tx, const StoredObject& object,
                             const ReferenceTargets& targets, const std::string& previousBody);

}  // namespace varnik::server
