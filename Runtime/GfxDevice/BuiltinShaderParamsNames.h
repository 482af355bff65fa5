#pragma once
// BuiltinParamNameRegistry: the process-wide registry that turns a built-in shader
// parameter name into its slot index (BuiltinShaderParams.h) and back. Four groups (the
// per-object matrices, vectors, matrices and textures), each sorted by name (strcmp
// order) and searched by halving; aliases and array names are entries of their group.
// Vector and matrix groups also know how many consecutive slots an array name covers.
//
// Storage: built once by Create (start-up, before any shader loads; a lookup before that
// creates it), read-only until Destroy. Names point at constant tables.
// Threading: lookups on any thread without locking.

#include <cstdint>

namespace BuiltinParamNameRegistry
{
    void Create();
    void Destroy();

    // True (and the index) when `name` is an entry of the group; `index` is untouched
    // otherwise. Comparison is case-sensitive.
    bool FindInstanceMatrix(const char* name, int& index);
    bool FindVector(const char* name, int& index);
    bool FindMatrix(const char* name, int& index);
    bool FindTexture(const char* name, int& index);

    // The base name of an index, "<noninit>" outside the group (indices compared unsigned).
    const char* GetInstanceMatrixName(int index);
    const char* GetVectorName(int index);
    const char* GetMatrixName(int index);
    const char* GetTextureName(int index);

    // Slots an array name covers, stored at its first index (1 for others).
    int GetVectorArraySize(int index);
    int GetMatrixArraySize(int index);
} // namespace BuiltinParamNameRegistry
