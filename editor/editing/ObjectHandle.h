// An object handle of the client interface that releases its reference
// when it goes, and the object lists that table reads deliver.
#pragma once

#include <list>
#include <memory>

#include "vorn/VORNClient.h"

// Owns one reference to each object handle it holds.
struct ObjectHandleRelease {
  void operator()(VORNObjHandle* object) const { VORNHandleRelease(object); }
};
using ObjectHandle = std::unique_ptr<VORNObjHandle, ObjectHandleRelease>;
using ObjectList = std::list<ObjectHandle>;
