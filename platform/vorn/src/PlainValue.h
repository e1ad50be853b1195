// Values of the copy read straight from their encoded bytes, with no message
// in between: the quick way for the containers and owned objects a listing
// reads from every object.
#pragma once

#include <cstdint>

#include "Node.h"

namespace varnik::vorn {

// Decodes one encoded Value of field (element: one element of a container
// field) into *out. Only for bytes in the plain form our encoders write and
// values the schema takes: anything else gives false, and the caller then
// decodes through the message (DecodeValue), which says exactly what is
// wrong. *out is unspecified after false.
bool DecodePlainValue(const uint8_t* data, size_t size, const FieldInfo& field, bool element,
                      const SchemaIndex& schema, ValueData* out);

}  // namespace varnik::vorn
