// The two type numberings of field values: value types (what a value record
// holds, tagVORN_VALUE_TYPE) and field types (a field's own type, or the
// element type of a container, tagVORN_FIELD_TYPE). They differ: boolean is
// value type 2 but field type 6, and number to unumber64 move up by one.
#pragma once

#include <cstdint>

// The name shown in the "Type" column: "string", "boolean", "number",
// "unumber", "number64", "unumber64", "owned object", "reference",
// "container", "ordered container" for the codes 1 to 10; null otherwise.
const char* GetValueTypeName(int32_t valueType);

// The value type used for a field type: 1 string -> 1, 2 number -> 3,
// 3 unumber -> 4, 4 number64 -> 5, 5 unumber64 -> 6, 6 boolean -> 2,
// 7 owned object -> 7; 0 for the reference kinds (8, 9) and any other code.
int32_t GetElementValueType(int32_t fieldType);
