#pragma once
// The start-up state of the terrain, tree and cloth units: shader property and tag
// identifiers, profiler markers, the "OnTerrainChanged" message, their memory pools, the
// splat utilities' record, the terrain index generator's cache slots and the callback
// objects a cloth kit would be handed. Terrain and tree rendering and cloth simulation are
// not built; this fixes the names, pools and log formats such code uses.
//
// Lifecycle: RegisterTerrainClothStatics links the runtime initialisers (pools order -1,
// index slots 0, splat record 1, cloth statics 0); the engine's start-up makes everything,
// its shutdown frees it in reverse order. Main thread only.
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class MemoryPool;
class ShaderPropertySheet;
class MessageIdentifier;

// Sent with the changed parts as an int ("TerrainChangedFlags" for scripts).
extern MessageIdentifier kTerrainChanged;

// The cloth kit's memory: engine allocations of 16-byte alignment under the Physics label.
class ClothAllocator
{
  public:
    void* allocate(size_t size);
    void deallocate(void* ptr);
};

enum class ClothErrorCode : int32_t
{
    DebugInfo = 1,
    DebugWarning = 2,
    InvalidParameter = 4,
    InvalidOperation = 8,
    OutOfMemory = 16,
    InternalError = 32,
    Abort = 64,
    PerfWarning = 128,
};

// The cloth kit's reports: debug warnings and performance warnings are dropped; debug
// information is also logged plainly from the cloth manager; every other report is an error
// at the kit's file and line.
class ClothErrorStream
{
  public:
    void reportError(ClothErrorCode code, const char* message, const char* file, int line);
};

// The cloth kit's failed assertions: a plain log from the cloth manager, then an error at the
// kit's file and line.
class ClothAssertHandler
{
  public:
    void operator()(const char* message, const char* file, int line);
};

namespace TerrainClothStatics
{
    constexpr int kIndexGeneratorSlotCount = 16;
    constexpr int kSplatArrayCount = 14;

    struct IndexGeneratorSlot
    {
        uint32_t count = 0;
        uint16_t* indices = nullptr;
    };

    struct SplatUtilities
    {
        FastPropertyName control;
        dynamic_array<void*> arrays[kSplatArrayCount];
        FastPropertyName dstBlend;
        ShaderTagID splatCountTag = 0;
        ShaderTagID nameTag = 0;
        ShaderTagID formatTag = 0;
        ShaderTagID sizeTag = 0;
        SplatUtilities();
    };

    struct ClothStatics
    {
        ClothAllocator allocator;
        ClothErrorStream errorStream;
        ClothAssertHandler assertHandler;
        Mutex mutex;
        dynamic_array<void*> pending{kMemDynamicArray};
    };

    // Links the runtime initialisers into the engine's list (once; later calls do nothing).
    void Register();
    // The same initialisers on caller-owned nodes of another list (tests).
    struct StartupNodes
    {
        RuntimeInitializeAndCleanupNode pools;
        RuntimeInitializeAndCleanupNode indexSlots;
        RuntimeInitializeAndCleanupNode splat;
        RuntimeInitializeAndCleanupNode cloth;
    };
    void LinkInto(RuntimeInitializeAndCleanupList& list, StartupNodes& nodes);

    // What start-up made; null (or unresolved ids) before it and after shutdown.
    MemoryPool* GetQuadTreeNodeRendererPool();
    MemoryPool* GetBatchedNodeRendererPool();
    MemoryPool* GetLocalWindPool();
    MemoryPool* GetSharedPoolAlloc();
    SplatUtilities* GetSplatUtilities();
    IndexGeneratorSlot* GetIndexGeneratorSlots();
    ClothStatics* GetClothStatics();
    // The tree wind's default sheets (made with the pools): "_WindEnabled" 0 and, at zero, the
    // fifteen wind vectors but "_ST_WindAnimation" (full) or only "_ST_WindVector",
    // "_ST_WindGlobal" and "_ST_WindBranchAdherences" (reduced); and their hashes.
    const ShaderPropertySheet* GetDefaultWindSheet(bool full);
    int32_t GetDefaultWindSheetHash(bool full);

    // The units' shader property identifiers, in each unit's order.
    const FastPropertyName* GetShaderPropertyIDs(size_t& count);
    // The cloth kit's log line for a message ("[Cloth.NvCloth] ...", cut to 10239 bytes).
    void FormatClothMessage(const char* message, char* out, size_t outSize);
} // namespace TerrainClothStatics
