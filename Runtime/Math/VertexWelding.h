#pragma once
// Merging of duplicate mesh vertices.
//
// WeldVertices keeps the first vertex of every group of duplicates, compacts the
// kept vertices to the front of `positions` (and of `attributes` when it is not
// empty), rewrites `indices` to the kept vertices and fills `remap` with, for every
// input vertex, the new index of the vertex that stands for it.
//
// Two vertices are duplicates when their positions compare equal as floats and,
// with attributes, attribute values 0..3 differ by at most 1e-6 and attribute words
// 4..7 are bit-identical.
//
// Returns true when at least one vertex was merged. When nothing was merged (or
// there are no vertices) the arrays keep their contents and only `remap` is
// written (remap[i] == i).
//
// Failure: `attributes` must be empty or hold one entry per position, and every
// index must be below the vertex count; otherwise the call logs an error, changes
// nothing and returns false.
//
// Thread safety: pure function of its arguments; any thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct Vector3f;

// One vertex's extra data: 8 floats (32 bytes) parallel to the position.
struct WeldVertexAttribute
{
    float data[8];
};

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttribute>& attributes,
                  dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap);
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap);
