#pragma once
// The triangulator's C interface, declared here because its package ships no header: only
// what the sprite outlines and the 2D polygon colliders use.
extern "C"
{
    typedef float TESSreal;
    typedef int TESSindex;
    typedef struct TESStesselator TESStesselator;
    typedef struct TESSalloc TESSalloc;
    enum
    {
        TESS_WINDING_ODD = 0,
        TESS_WINDING_NONZERO = 1,
    };
    enum
    {
        TESS_POLYGONS = 0,
        TESS_UNDEF = ~0,
    };
    TESStesselator* tessNewTess(TESSalloc* alloc);
    void tessDeleteTess(TESStesselator* tess);
    void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
    int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                      const TESSreal* normal);
    int tessGetVertexCount(TESStesselator* tess);
    const TESSreal* tessGetVertices(TESStesselator* tess);
    int tessGetElementCount(TESStesselator* tess);
    const TESSindex* tessGetElements(TESStesselator* tess);
}
