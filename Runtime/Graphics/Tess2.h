#pragma once
// The triangulator's C interface, declared here because its package ships no header: only
// what the sprite outlines and the 2D polygon colliders use. The library is opened the first
// time one of them triangulates instead of being linked (a start without either never maps
// it): call it through tess2::Table() after tess2::Load() answered true.
#include <string>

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

namespace tess2
{
    struct Functions
    {
#define KOLVI_TESS2_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Runtime/Graphics/Tess2Functions.inc"
#undef KOLVI_TESS2_FUNCTION
    };

    // The library's file as the system names it (its soname carries no version of its own).
    inline constexpr const char* kLibraryFile = "libtess2-tulip-5.4.so";

    // Opens `file` and fills `table` with every function of Tess2Functions.inc; false, with
    // the loader's reason or the missing function in `error`, when either fails (`table` is
    // then left as it was).
    bool OpenLibrary(const char* file, Functions& table, std::string& error);

    // Opens kLibraryFile once for the process (any thread); later calls answer the first
    // outcome. A failure is logged once: "the triangulator library could not be loaded:
    // <reason>".
    bool Load();

    // The table, after Load answered true (aborts otherwise).
    const Functions& Table();
} // namespace tess2
