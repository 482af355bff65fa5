#pragma once
// Where one field of a stored object lies in the object's bytes, found by walking the
// object's type tree over the plain (little-endian stream) form: leaves by their byte
// size, arrays by their stored count, structures child by child, alignment to 4 bytes
// after nodes with the align flag. Tests and test tools use it to damage one stored value
// of a real object; the engine itself reads through its transfer functions.
//
// A path names fields from the object's root: "near clip plane", "m_LocalPosition.x",
// "m_Children[1].m_PathID" ("[i]" picks element i of an array or vector field). Every
// count and length is checked against the bytes: damaged bytes give false, never a read
// outside them. Pure; any thread.

#include <cstddef>
#include <cstdint>

class TypeTree;

struct StoredFieldRange
{
    size_t offset = 0;     // from the start of the object's bytes
    size_t size = 0;       // bytes of the whole field (a structure's full extent)
    const char* type = ""; // the field's type name in the tree
};

bool FindStoredField(const TypeTree& tree, const uint8_t* bytes, size_t size, const char* path, StoredFieldRange& out);
