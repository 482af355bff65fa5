#pragma once
// The internal calls of the managed Mesh and MeshFilter classes: creation, channel
// reads and writes through managed arrays, indices, bounds, the readability message and
// the filter's mesh.
// Registered through the internal-call registrar that RegisterMeshClass adds.

void RegisterMeshInternalCalls();
