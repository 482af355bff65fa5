/*
 * Creates, hands out and destroys the process-wide objects that terrain and cloth share: shader
 * property IDs, memory pools, resting wind sheets, index slots, splat utilities and cloth statics.
 * Each group has a create and a destroy callback, which LinkInto or Register enters with an order
 * number; the getters then return plain pointers that are null until the matching create callback
 * has run. The create callbacks check for existing objects, so a repeated call does not replace
 * them. The cloth library's allocator, error and assert callbacks are here too and send its memory
 * and messages to the engine's own allocator and log.
 */
#include "Modules/Physics/TerrainClothStatics.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdio>
#include <new>

MessageIdentifier kTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts, nullptr,
                                  "TerrainChangedFlags");

namespace
{
    // Where the cloth kit's plain log lines say they come from.
    constexpr const char* kClothManagerFile = "Modules/Cloth/ClothManager.cpp";
    constexpr int kClothManagerLine = 1;
    // Sizes the stack buffer in LogCloth and also caps what FormatClothMessage writes, whatever
    // size its caller passes.
    constexpr size_t kClothMessageCapacity = 10240;

    // The units' property names in their order; repeated names are the units' own statics.
    const char* const kTerrainPropertyNames[] = {
        // quad-tree node renderer
        "_Cutoff", "_TerrainNormalmapGenSize", "_TerrainTilesScaleOffsets", "_TerrainHeightmapTexture",
        "_TerrainNormalmapTexture", "_MainTex", "_Wind", "_WindQuality", "_WindEnabled", "_WindQuality",
        "_GlobalWindTime",
        // batched quad-tree node renderer
        "_TerrainPatchInstanceData", "_TerrainHeightmapRecipSize", "_TerrainHeightmapScale",
        // tree wind
        "_MainTex", "_Cutoff", "_MainTex", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint",
        "_CameraRight", "_CameraUp", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch",
        "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
        "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple",
        "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled",
        // splat utilities
        "_Control", "_DstBlend",
        // tree renderer
        "_TerrainTreeLightDirections", "_TerrainTreeLightColors", "_TreeBillboardCameraRight", "_TreeBillboardCameraUp",
        "_TreeBillboardCameraFront", "_TreeBillboardCameraPos", "_TreeBillboardDistances"};
    // Taken from the name table so that both arrays keep the same length: ID i belongs to name i.
    // Repeated names keep their own places, such as "_MainTex" at 5, 14 and 16; dropping one would
    // shift the IDs after it.
    constexpr size_t kTerrainPropertyCount = sizeof(kTerrainPropertyNames) / sizeof(kTerrainPropertyNames[0]);
    FastPropertyName g_TerrainPropertyIDs[kTerrainPropertyCount];

    ProfilerMarker g_UpdateTreeBillboardTexture(kProfilerCategoryRender, "Terrain.UpdateTreeBillboardTexture");
    ProfilerMarker g_QuadTreeNodeRender(kProfilerCategoryRender, "QuadTreeNode.Render");
    ProfilerMarker g_UpdateMaterials(kProfilerCategoryRender, "Terrain.UpdateMaterials");
    ProfilerMarker g_QuadTreeBatchNodeRender(kProfilerCategoryRender, "QuadTreeBatchNode.Render");
    ProfilerMarker g_GenerateBasemap(kProfilerCategoryRender, "Terrain.GenerateBasemap");

    // The renderers and the shared record are not built: their pools hold records of this
    // size until they are.
    constexpr size_t kTerrainRecordSize = 64;
    constexpr size_t kPoolAlignment = 16;
    // Gives the local wind pool its element size through sizeof, so a change to its fields also
    // changes the size of that pool's elements and blocks.
    struct LocalWindRecord
    {
        void* tree;
        AABB box;
    };

    // Also the guard of CreateTerrainPools: while this pointer is set, none of the pools is
    // created again.
    MemoryPool* g_QuadTreeNodeRendererPool = nullptr;
    MemoryPool* g_BatchedNodeRendererPool = nullptr;
    MemoryPool* g_LocalWindPool = nullptr;
    MemoryPool* g_SharedPoolAlloc = nullptr;
    TerrainClothStatics::SplatUtilities* g_SplatUtilities = nullptr;
    TerrainClothStatics::IndexGeneratorSlot* g_IndexSlots = nullptr;
    TerrainClothStatics::ClothStatics* g_ClothStatics = nullptr;

    // What a tree renderer draws a tree with while no wind moves it: wind off and every wind
    // vector it reads at zero; the reduced sheet holds the three a lower wind quality reads.
    ShaderPropertySheet* g_DefaultWindSheets[2] = {};
    int32_t g_DefaultWindSheetHashes[2] = {};
    const char* const kFullWindSheetVectors[] = {
        "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",           "_ST_WindBranchTwitch",
        "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
        "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",      "_ST_WindLeaf2Ripple",
        "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple"};
    const char* const kReducedWindSheetVectors[] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences"};

    // Builds the two resting sheets, the reduced one at index 0 with 3 vectors and the full one at
    // index 1 with 15. GetDefaultWindSheet and GetDefaultWindSheetHash rely on these indices.
    void CreateDefaultWindSheets()
    {
        for (int full = 0; full < 2; ++full)
        {
            // Each sheet is checked by itself, so an existing one is kept and not leaked by a
            // second call.
            if (g_DefaultWindSheets[full] != nullptr)
                continue;
            ShaderPropertySheet* sheet = KOLVI_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain);
            sheet->SetFloat(FastPropertyName("_WindEnabled"), 0.0f);
            if (full != 0)
                for (const char* name : kFullWindSheetVectors)
                    sheet->SetVector(FastPropertyName(name), Vector4f());
            else
                for (const char* name : kReducedWindSheetVectors)
                    sheet->SetVector(FastPropertyName(name), Vector4f());
            // The hash has to come after the last value is set, or it would not match the contents
            // of the finished sheet.
            g_DefaultWindSheetHashes[full] = sheet->ComputeHash();
            g_DefaultWindSheets[full] = sheet;
        }
    }

    // Lets go of the sheets through Release, then clears pointers and hashes, so the getters
    // return null and 0 afterwards and a later create starts afresh.
    void DestroyDefaultWindSheets()
    {
        for (int full = 0; full < 2; ++full)
        {
            if (g_DefaultWindSheets[full] != nullptr)
                g_DefaultWindSheets[full]->Release();
            g_DefaultWindSheets[full] = nullptr;
            g_DefaultWindSheetHashes[full] = 0;
        }
    }

    // The property IDs are set on each call, before the guard; the pools and wind sheets follow
    // only when the first pool does not exist yet. The argument is ignored and is there for the
    // callback signature.
    void CreateTerrainPools(void*)
    {
        for (size_t i = 0; i < kTerrainPropertyCount; ++i)
            g_TerrainPropertyIDs[i].Init(kTerrainPropertyNames[i]);
        if (g_QuadTreeNodeRendererPool != nullptr)
            return;
        g_QuadTreeNodeRendererPool = KOLVI_NEW(MemoryPool, kMemTerrain)(kMemTerrain, "QuadTreeNodeRenderer",
                                                                        kTerrainRecordSize, 3600, kPoolAlignment);
        // The block size is in bytes: 50 records of 64 make 3200. The local wind pool below is
        // sized the same way for 20 of its records.
        g_BatchedNodeRendererPool = KOLVI_NEW(MemoryPool, kMemTerrain)(
            kMemTerrain, "QuadTreeBatchedNodeRenderer", kTerrainRecordSize, 50 * kTerrainRecordSize, kPoolAlignment);
        g_LocalWindPool = KOLVI_NEW(MemoryPool, kMemTerrain)(kMemTerrain, "SpeedTreeLocalWind", sizeof(LocalWindRecord),
                                                             20 * sizeof(LocalWindRecord), kPoolAlignment);
        g_SharedPoolAlloc = KOLVI_NEW(MemoryPool, kMemPoolAlloc)(kMemPoolAlloc, "MemPoolAlloc", kTerrainRecordSize,
                                                                 32768, kPoolAlignment);
        // Only this pool is registered, so DestroyTerrainPools has to unregister this one alone,
        // and before deleting it.
        RegisterMemoryPool(g_SharedPoolAlloc);
        CreateDefaultWindSheets();
    }

    // Takes things down in the reverse of their creation: the sheets, the shared pool, then the
    // other three. Each delete names the label the pool was created with.
    void DestroyTerrainPools(void*)
    {
        DestroyDefaultWindSheets();
        if (g_SharedPoolAlloc != nullptr)
            UnregisterMemoryPool(g_SharedPoolAlloc);
        KOLVI_DELETE(g_SharedPoolAlloc, kMemPoolAlloc);
        KOLVI_DELETE(g_LocalWindPool, kMemTerrain);
        KOLVI_DELETE(g_BatchedNodeRendererPool, kMemTerrain);
        KOLVI_DELETE(g_QuadTreeNodeRendererPool, kMemTerrain);
    }

    void CreateIndexSlots(void*)
    {
        if (g_IndexSlots != nullptr)
            return;
        // One raw allocation holds the whole slot array, and the slots are then constructed in
        // place. It therefore has to be freed with KOLVI_FREE under the same label, not with
        // KOLVI_DELETE.
        void* memory = KOLVI_MALLOC(kMemDefault, sizeof(TerrainClothStatics::IndexGeneratorSlot) *
                                                     TerrainClothStatics::kIndexGeneratorSlotCount);
        g_IndexSlots =
            new (memory) TerrainClothStatics::IndexGeneratorSlot[TerrainClothStatics::kIndexGeneratorSlotCount];
    }

    void DestroyIndexSlots(void*)
    {
        if (g_IndexSlots == nullptr)
            return;
        // The index buffers go first, since their pointers live in the array freed below. Slot
        // destructors are not run, so whatever a slot owns has to be released in this loop.
        for (int i = 0; i < TerrainClothStatics::kIndexGeneratorSlotCount; ++i)
            if (g_IndexSlots[i].indices != nullptr)
                KOLVI_FREE(kMemVertexData, g_IndexSlots[i].indices);
        KOLVI_FREE(kMemDefault, g_IndexSlots);
        // Clearing the pointer lets CreateIndexSlots allocate again and makes a second destroy do
        // nothing.
        g_IndexSlots = nullptr;
    }

    void CreateSplatUtilities(void*)
    {
        if (g_SplatUtilities == nullptr)
            g_SplatUtilities = KOLVI_NEW(TerrainClothStatics::SplatUtilities, kMemTerrain)();
    }

    void DestroySplatUtilities(void*)
    {
        KOLVI_DELETE(g_SplatUtilities, kMemTerrain);
    }

    void CreateClothStatics(void*)
    {
        if (g_ClothStatics == nullptr)
            g_ClothStatics = KOLVI_NEW(TerrainClothStatics::ClothStatics, kMemPhysics)();
    }

    void DestroyClothStatics(void*)
    {
        KOLVI_DELETE(g_ClothStatics, kMemPhysics);
    }

    // Writes a cloth message as an error at the caller's file and line. With plainFirst the same
    // text goes out beforehand as an ordinary log entry under the fixed cloth manager place, so
    // one message makes two entries. A null file is logged as an empty name.
    void LogCloth(const char* message, const char* file, int line, bool plainFirst)
    {
        char text[kClothMessageCapacity];
        TerrainClothStatics::FormatClothMessage(message, text, sizeof(text));
        if (plainFirst)
            DebugStringToFile(text, kClothManagerFile, kClothManagerLine, kLogMessageFlagLog);
        DebugStringToFile(text, file != nullptr ? file : "", line, kLogMessageFlagError);
    }
} // namespace

// The cloth library keeps SIMD data in this memory and requires 16-byte alignment. The label must
// match the one in deallocate.
void* ClothAllocator::allocate(size_t size)
{
    return KOLVI_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

// Accepts null and does nothing with it.
void ClothAllocator::deallocate(void* ptr)
{
    if (ptr != nullptr)
        KOLVI_FREE(kMemPhysics, ptr);
}

// Debug and performance warnings are dropped. DebugInfo is logged twice, plain and then as an
// error; the remaining codes give the error entry alone.
void ClothErrorStream::reportError(ClothErrorCode code, const char* message, const char* file, int line)
{
    if (code == ClothErrorCode::DebugWarning || code == ClothErrorCode::PerfWarning)
        return;
    LogCloth(message, file, line, code == ClothErrorCode::DebugInfo);
}

// A failed assert gives both entries, and control then returns to the library: this handler does
// not stop the program itself.
void ClothAssertHandler::operator()(const char* message, const char* file, int line)
{
    LogCloth(message, file, line, true);
}

namespace TerrainClothStatics
{
    SplatUtilities::SplatUtilities()
        : control("_Control"), dstBlend("_DstBlend"), splatCountTag(GetShaderTagID("SplatCount")),
          nameTag(GetShaderTagID("Name")), formatTag(GetShaderTagID("Format")), sizeTag(GetShaderTagID("Size"))
    {
        // The label is set while the arrays are still empty, so their first allocation is already
        // counted as terrain memory.
        for (dynamic_array<void*>& array : arrays)
            array.set_memory_label(kMemTerrain);
    }

    // Enters the four callback pairs into a list the caller supplies, using the caller's nodes.
    // Pairs and orders (-1, 0, 0, 1) are the same as in Register, so a change to one belongs in
    // the other.
    void LinkInto(RuntimeInitializeAndCleanupList& list, StartupNodes& nodes)
    {
        list.Register(nodes.pools, CreateTerrainPools, DestroyTerrainPools, -1, nullptr);
        list.Register(nodes.indexSlots, CreateIndexSlots, DestroyIndexSlots, 0, nullptr);
        list.Register(nodes.cloth, CreateClothStatics, DestroyClothStatics, 0, nullptr);
        list.Register(nodes.splat, CreateSplatUtilities, DestroySplatUtilities, 1, nullptr);
    }

    void Register()
    {
        // Static storage keeps the nodes in place after this call returns; a second call would
        // hand over the same nodes again.
        static StartupNodes s_Nodes;
        RegisterRuntimeInitializeAndCleanup(s_Nodes.pools, CreateTerrainPools, DestroyTerrainPools, -1);
        RegisterRuntimeInitializeAndCleanup(s_Nodes.indexSlots, CreateIndexSlots, DestroyIndexSlots, 0);
        RegisterRuntimeInitializeAndCleanup(s_Nodes.cloth, CreateClothStatics, DestroyClothStatics, 0);
        RegisterRuntimeInitializeAndCleanup(s_Nodes.splat, CreateSplatUtilities, DestroySplatUtilities, 1);
    }

    // Null before CreateTerrainPools has run and again after DestroyTerrainPools.
    const ShaderPropertySheet* GetDefaultWindSheet(bool full)
    {
        return g_DefaultWindSheets[full ? 1 : 0];
    }

    int32_t GetDefaultWindSheetHash(bool full)
    {
        return g_DefaultWindSheetHashes[full ? 1 : 0];
    }

    MemoryPool* GetQuadTreeNodeRendererPool()
    {
        return g_QuadTreeNodeRendererPool;
    }
    MemoryPool* GetBatchedNodeRendererPool()
    {
        return g_BatchedNodeRendererPool;
    }
    MemoryPool* GetLocalWindPool()
    {
        return g_LocalWindPool;
    }
    MemoryPool* GetSharedPoolAlloc()
    {
        return g_SharedPoolAlloc;
    }
    SplatUtilities* GetSplatUtilities()
    {
        return g_SplatUtilities;
    }
    // Points to the first of kIndexGeneratorSlotCount slots; the count is not passed along.
    IndexGeneratorSlot* GetIndexGeneratorSlots()
    {
        return g_IndexSlots;
    }
    ClothStatics* GetClothStatics()
    {
        return g_ClothStatics;
    }

    // The array exists from program start, but its entries are usable only after
    // CreateTerrainPools has initialized them. Callers pick an ID by its position in the name
    // table.
    const FastPropertyName* GetShaderPropertyIDs(size_t& count)
    {
        count = kTerrainPropertyCount;
        return g_TerrainPropertyIDs;
    }

    // Output is cut to fit and ends in a terminator unless outSize is 0, when nothing is written.
    // A size of 8 gives "[Cloth." and the terminator. At the full 10240 bytes the 16-character
    // prefix leaves room for 10223 characters of message. A null message gives the prefix alone.
    void FormatClothMessage(const char* message, char* out, size_t outSize)
    {
        std::snprintf(out, outSize < kClothMessageCapacity ? outSize : kClothMessageCapacity, "[Cloth.NvCloth] %s",
                      message != nullptr ? message : "");
    }
} // namespace TerrainClothStatics
