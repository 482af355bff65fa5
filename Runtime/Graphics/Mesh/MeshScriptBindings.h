#pragma once
// The internal calls of the managed Mesh class ("KolviEngine.Mesh::..."): creation, channel
// reads and writes through managed arrays, indices, bounds and the readability message.
// Registered through the internal-call registrar that RegisterMeshClass adds.

void RegisterMeshInternalCalls();
