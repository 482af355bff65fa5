#pragma once
// Managed field path binding: a dotted field path ("speed", "tint.r") resolved once against a
// script object's class into a bound field {the final field's element-type code, its byte
// offset from the object's start (header included)}, then written with a float by offset.
//
// Contract:
// - BindFieldPath searches the class and its bases, stopping before PlayableBehaviour
//   ("KolviEngine.Playables") and ScriptableObject; each further part names a field inside
//   the value-type field before it. Only boolean, 32-bit and 64-bit float final fields bind
//   (true). A path that resolves to a field of another kind still records its code and offset
//   in `out` and returns false; an empty path or part or a missing field leaves `out` as it was.
// - WriteBoundField stores a float or a double; a boolean gets 1 when the value lies outside
//   -0.001..0.001, else 0; any other code writes nothing.
//
// Threading: main thread (class queries of the scripting runtime).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

enum ManagedFieldCode : int32_t
{
    kManagedFieldBoolean = 2,
    kManagedFieldSingle = 12,
    kManagedFieldDouble = 13
};

struct BoundManagedField
{
    int32_t typeCode = 0;
    int32_t offset = 0;
    int32_t reserved = 0;
};

bool BindFieldPath(const char* path, ScriptingClassPtr klass, BoundManagedField& out);
bool BindFieldPath(const char* path, ScriptingObjectPtr object, BoundManagedField& out);
void WriteBoundField(const BoundManagedField& field, void* objectData, float value);
