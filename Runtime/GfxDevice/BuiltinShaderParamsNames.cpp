/*
 * Translates between the names of built-in shader parameters and their indices, separately for
 * instance matrices, vectors, matrices and textures. The constant arrays below are the source: a
 * name's position is its index, and alias lists add further spellings for some indices. Create
 * merges both into one sorted table per group and publishes them through an atomic pointer, and
 * the Find functions then search by bisection without a lock. The first lookup builds the tables
 * if Create has not run. Index-to-name queries read the constant arrays directly and need no
 * tables.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
    // The order must follow BuiltinInstanceMatrixParam. Four of these names also stand in
    // kMatrixNames under other indices: "kolvi_MatrixV" is 2 here but 1 there, so an index means
    // something only together with the group it was found in.
    const char* const kInstanceMatrixNames[kShaderInstanceMatCount] = {
        "kolvi_ObjectToWorld", "kolvi_WorldToObject",       "kolvi_MatrixV",
        "kolvi_MatrixInvV",    "glstate_matrix_projection", "kolvi_MatrixVP"};

    // Position is the index into the vector block, so the order must match
    // BuiltinShaderVectorParam, including entries the enumeration does not name, such as 46 and 47
    // between kShaderVecLightmapFade and kShaderVecShadowOffsets0. An extra string fails to
    // compile, but a missing one leaves a null pointer at the end that the sort would hand to
    // strcmp.
    const char* const kVectorNames[kShaderVecCount] = {"kolvi_LightColor0",
                                                       "kolvi_LightColor1",
                                                       "kolvi_LightColor2",
                                                       "kolvi_LightColor3",
                                                       "kolvi_LightColor4",
                                                       "kolvi_LightColor5",
                                                       "kolvi_LightColor6",
                                                       "kolvi_LightColor7",
                                                       "kolvi_LightPosition0",
                                                       "kolvi_LightPosition1",
                                                       "kolvi_LightPosition2",
                                                       "kolvi_LightPosition3",
                                                       "kolvi_LightPosition4",
                                                       "kolvi_LightPosition5",
                                                       "kolvi_LightPosition6",
                                                       "kolvi_LightPosition7",
                                                       "kolvi_SpotDirection0",
                                                       "kolvi_SpotDirection1",
                                                       "kolvi_SpotDirection2",
                                                       "kolvi_SpotDirection3",
                                                       "kolvi_SpotDirection4",
                                                       "kolvi_SpotDirection5",
                                                       "kolvi_SpotDirection6",
                                                       "kolvi_SpotDirection7",
                                                       "kolvi_LightAtten0",
                                                       "kolvi_LightAtten1",
                                                       "kolvi_LightAtten2",
                                                       "kolvi_LightAtten3",
                                                       "kolvi_LightAtten4",
                                                       "kolvi_LightAtten5",
                                                       "kolvi_LightAtten6",
                                                       "kolvi_LightAtten7",
                                                       "kolvi_VertexLightParams",
                                                       "glstate_lightmodel_ambient",
                                                       "_WorldSpaceLightPos0",
                                                       "_LightColor0",
                                                       "_WorldSpaceCameraPos",
                                                       "kolvi_WorldTransformParams",
                                                       "_ProjectionParams",
                                                       "_ScreenParams",
                                                       "_ZBufferParams",
                                                       "kolvi_OrthoParams",
                                                       "_LightPositionRange",
                                                       "_LightProjectionParams",
                                                       "kolvi_Ambient",
                                                       "kolvi_LightmapFade",
                                                       "kolvi_OcclusionMaskSelector",
                                                       "kolvi_ProbesOcclusion",
                                                       "_ShadowOffsets0",
                                                       "_ShadowOffsets1",
                                                       "_ShadowOffsets2",
                                                       "_ShadowOffsets3",
                                                       "_LightShadowData",
                                                       "kolvi_LightShadowBias",
                                                       "_LightSplitsNear",
                                                       "_LightSplitsFar",
                                                       "kolvi_ShadowSplitSpheres0",
                                                       "kolvi_ShadowSplitSpheres1",
                                                       "kolvi_ShadowSplitSpheres2",
                                                       "kolvi_ShadowSplitSpheres3",
                                                       "kolvi_ShadowSplitSqRadii",
                                                       "kolvi_ShadowCascadeScales",
                                                       "kolvi_ShadowFadeCenterAndType",
                                                       "kolvi_ShadowColor",
                                                       "kolvi_LODFade",
                                                       "kolvi_RenderingLayer",
                                                       "kolvi_LightmapST",
                                                       "kolvi_DynamicLightmapST",
                                                       "kolvi_SHAr",
                                                       "kolvi_SHAg",
                                                       "kolvi_SHAb",
                                                       "kolvi_SHBr",
                                                       "kolvi_SHBg",
                                                       "kolvi_SHBb",
                                                       "kolvi_SHC",
                                                       "_Time",
                                                       "_LastTime",
                                                       "_SinTime",
                                                       "_CosTime",
                                                       "_PiTime",
                                                       "kolvi_DeltaTime",
                                                       "kolvi_4LightPosX0",
                                                       "kolvi_4LightPosY0",
                                                       "kolvi_4LightPosZ0",
                                                       "kolvi_4LightAtten0",
                                                       "kolvi_FogStart",
                                                       "kolvi_FogEnd",
                                                       "kolvi_FogDensity",
                                                       "kolvi_FogColor",
                                                       "kolvi_FogParams",
                                                       "kolvi_CameraWorldClipPlanes0",
                                                       "kolvi_CameraWorldClipPlanes1",
                                                       "kolvi_CameraWorldClipPlanes2",
                                                       "kolvi_CameraWorldClipPlanes3",
                                                       "kolvi_CameraWorldClipPlanes4",
                                                       "kolvi_CameraWorldClipPlanes5",
                                                       "kolvi_AmbientSky",
                                                       "kolvi_AmbientEquator",
                                                       "kolvi_AmbientGround",
                                                       "kolvi_IndirectSpecColor",
                                                       "kolvi_SpecCube0_HDR",
                                                       "kolvi_SpecCube0_BoxMax",
                                                       "kolvi_SpecCube0_BoxMin",
                                                       "kolvi_SpecCube0_ProbePosition",
                                                       "kolvi_SpecCube1_HDR",
                                                       "kolvi_SpecCube1_BoxMax",
                                                       "kolvi_SpecCube1_BoxMin",
                                                       "kolvi_SpecCube1_ProbePosition",
                                                       "kolvi_BillboardNormal",
                                                       "kolvi_BillboardTangent",
                                                       "kolvi_BillboardCameraParams",
                                                       "kolvi_ProbeVolumeMin",
                                                       "kolvi_ProbeVolumeSizeInv",
                                                       "kolvi_ProbeVolumeParams",
                                                       "kolvi_StereoEyeIndex",
                                                       "kolvi_LightData",
                                                       "kolvi_LightIndices0",
                                                       "kolvi_LightIndices1",
                                                       "kolvi_ReflectionProbeData",
                                                       "kolvi_MotionVectorsParams",
                                                       "kolvi_HalfStereoSeparation"};

    // Ordered as BuiltinShaderMatrixParam. The four shadow matrices must stay adjacent at 6 to 9,
    // because the array name "kolvi_WorldToShadow" resolves to 6 with a count of 4.
    const char* const kMatrixNames[kShaderMatCount] = {"glstate_matrix_projection",
                                                       "kolvi_MatrixV",
                                                       "kolvi_MatrixInvV",
                                                       "kolvi_MatrixVP",
                                                       "kolvi_WorldToCamera",
                                                       "kolvi_CameraToWorld",
                                                       "kolvi_WorldToShadow0",
                                                       "kolvi_WorldToShadow1",
                                                       "kolvi_WorldToShadow2",
                                                       "kolvi_WorldToShadow3",
                                                       "kolvi_LightmapMatrix",
                                                       "kolvi_Projector",
                                                       "kolvi_ProjectorDistance",
                                                       "kolvi_ProjectorClip",
                                                       "kolvi_GUIClipTextureMatrix",
                                                       "kolvi_WorldToLight",
                                                       "kolvi_CameraProjection",
                                                       "kolvi_CameraInvProjection",
                                                       "kolvi_ProbeVolumeWorldToObject",
                                                       "kolvi_MatrixPreviousM",
                                                       "kolvi_MatrixPreviousMI"};

    // Ordered as BuiltinShaderTexParam. The "gray" and "grey" spellings are separate slots (3 and
    // 4, 5 and 6, 7 and 8), not aliases of one slot, so a value written to one does not appear in
    // the other.
    const char* const kTextureNames[kShaderTexCount] = {"white",
                                                        "black",
                                                        "red",
                                                        "gray",
                                                        "grey",
                                                        "linearGray",
                                                        "linearGrey",
                                                        "grayscaleRamp",
                                                        "greyscaleRamp",
                                                        "bump",
                                                        "blackCube",
                                                        "lightmap",
                                                        "kolvi_Lightmap",
                                                        "kolvi_LightmapInd",
                                                        "kolvi_ShadowMask",
                                                        "kolvi_DynamicLightmap",
                                                        "kolvi_DynamicDirectionality",
                                                        "kolvi_DynamicNormal",
                                                        "kolvi_DitherMask",
                                                        "_DitherMaskLOD",
                                                        "_DitherMaskLOD2D",
                                                        "kolvi_RandomRotation16",
                                                        "kolvi_NHxRoughness",
                                                        "kolvi_SpecCube0",
                                                        "kolvi_SpecCube1",
                                                        "kolvi_ProbeVolumeSH"};

    // A further name for an index that already has one in the arrays above. The same type also
    // describes the array names, where the index is that of the first element.
    struct BuiltinNameAlias
    {
        const char* name;
        int index;
    };
    // The indices are those of kShaderInstanceMatM and kShaderInstanceMatInvM, written as plain
    // numbers; reordering that enumeration means changing them too.
    const BuiltinNameAlias kInstanceMatrixAliases[] = {{"_Object2World", 0}, {"_World2Object", 1}};
    // Second names for the first four lights; lights 4 to 7 have none. The index is the start of
    // the block plus the light number: "glstate_light2_attenuation" is 24 + 2 = 26, the same
    // vector as "kolvi_LightAtten2".
    const BuiltinNameAlias kVectorAliases[] = {
        {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},
        {"glstate_light2_diffuse", 2},        {"glstate_light3_diffuse", 3},
        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
        {"glstate_light2_position", 10},      {"glstate_light3_position", 11},
        {"glstate_light0_attenuation", 24},   {"glstate_light1_attenuation", 25},
        {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
        {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
        {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19}};
    // Names without a number that stand for a whole run of vectors. Each resolves to the first
    // element, so "_ShadowOffsets" and "_ShadowOffsets0" both give 48; the length of the run comes
    // from kVectorArraySizes.
    const BuiltinNameAlias kVectorArrays[] = {{"kolvi_LightColor", 0},
                                              {"kolvi_LightPosition", 8},
                                              {"kolvi_SpotDirection", 16},
                                              {"kolvi_LightAtten", 24},
                                              {"_ShadowOffsets", 48},
                                              {"kolvi_ShadowSplitSpheres", 56},
                                              {"kolvi_CameraWorldClipPlanes", 90},
                                              {"kolvi_LightIndices", 116}};
    // Runs parallel to kVectorArrays: same length, same order. Create loops over the length of
    // kVectorArrays and reads here with the same position, so an array added there needs its size
    // added here. For example, position 6 pairs "kolvi_CameraWorldClipPlanes" with 6, covering
    // vectors 90 to 95.
    const int kVectorArraySizes[] = {8, 8, 8, 8, 4, 4, 6, 2};
    // Both "World2Shadow" families include a form without a number. It gives 6, the first of the
    // four shadow matrices, just as the form ending in 0 does, and so reports the array size of
    // that index as well.
    const BuiltinNameAlias kMatrixAliases[] = {
        {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},
        {"_World2Shadow2", 8},         {"_World2Shadow3", 9},      {"kolvi_World2Shadow", 6},
        {"kolvi_World2Shadow0", 6},    {"kolvi_World2Shadow1", 7}, {"kolvi_World2Shadow2", 8},
        {"kolvi_World2Shadow3", 9},    {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
        {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},
        {"_ProjectorDistance", 12},    {"_ProjectorClip", 13}};
    // The one matrix array: it starts at index 6 and covers 6 to 9.
    const BuiltinNameAlias kMatrixArrays[] = {{"kolvi_WorldToShadow", 6}};
    // Create copies entry 0 without a loop, so a second matrix array would also need its count
    // written there.
    const int kMatrixArraySizes[] = {4};

    // One row of a sorted table. The name is a borrowed pointer to one of the string literals
    // above, which live as long as the program, so rows can be moved by the sort and dropped
    // without freeing any text.
    struct BuiltinNameEntry
    {
        const char* name;
        int index;
    };
    // The lookup data of one parameter kind. Fill it with AddBase and AddAliases, then call Sort
    // once, and only then Find.
    struct BuiltinNameGroup
    {
        // Base names, aliases and array names together, in strcmp order once Sort has run. Several
        // rows may share an index, but a name should occur once: the sort is not stable, so which
        // of two equal names Find returns would be unspecified.
        dynamic_array<BuiltinNameEntry> entries{kMemDynamicArray};
        // Array length by parameter index, not by row of entries, so sorting the names does not
        // disturb it. It stays empty for instance matrices and textures, whose array sizes are not
        // queried.
        dynamic_array<uint16_t> counts{kMemDynamicArray};

        // The position in the array becomes the index, which is how the order of the constant
        // arrays turns into parameter numbers.
        void AddBase(const char* const* names, int count)
        {
            for (int i = 0; i < count; ++i)
                entries.push_back({names[i], i});
        }
        // The length is deduced from the array itself, so a longer alias list needs no count to be
        // kept in step.
        template <size_t N> void AddAliases(const BuiltinNameAlias (&aliases)[N])
        {
            for (const BuiltinNameAlias& alias : aliases)
                entries.push_back({alias.name, alias.index});
        }
        // Find bisects with the same strcmp order, so both comparisons must change together, and
        // rows added after this call could be missed.
        void Sort()
        {
            std::sort(entries.begin(), entries.end(),
                      [](const BuiltinNameEntry& a, const BuiltinNameEntry& b)
                      { return std::strcmp(a.name, b.name) < 0; });
        }
        // Matches the whole name, with case. On failure it returns false and leaves index as the
        // caller set it. The name must not be null, since it goes straight to strcmp.
        bool Find(const char* name, int& index) const
        {
            // Gives the first row that is not less than the name, which need not be a match.
            // Searching the vectors for "kolvi_LightColor9" stops at "kolvi_LightData", the next
            // name in order.
            const BuiltinNameEntry* it =
                std::lower_bound(entries.begin(), entries.end(), name,
                                 [](const BuiltinNameEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
            // The end check must come first: a name greater than all rows, or an empty table,
            // yields end, which must not be dereferenced.
            if (it == entries.end() || std::strcmp(it->name, name) != 0)
                return false;
            index = it->index;
            return true;
        }
    };

    // The four groups are built, published and deleted as one object, so a reader that sees the
    // pointer sees all of them complete.
    struct BuiltinNameTables
    {
        BuiltinNameGroup instanceMatrices;
        BuiltinNameGroup vectors;
        BuiltinNameGroup matrices;
        BuiltinNameGroup textures;
    };

    // Null until Create has run and again after Destroy. It is constant-initialized, so it already
    // holds null when other static initializers run and may look up names.
    std::atomic<BuiltinNameTables*> s_BuiltinNameTables{nullptr};

    // Serializes Create and Destroy; lookups that find the tables already published do not take
    // it.
    Mutex& BuiltinNamesMutex()
    {
        // Constructed on first call, which the language makes thread-safe, so the mutex is ready
        // even if a static initializer elsewhere gets here first.
        static Mutex mutex;
        return mutex;
    }

    // The way to the tables for the Find and array-size functions. The reference stays valid until
    // Destroy, and readers hold no lock while using it, so Destroy must wait until no lookup is in
    // progress.
    const BuiltinNameTables& BuiltinTables()
    {
        // Acquire pairs with the release store in Create: a thread that sees the pointer also sees
        // the filled and sorted rows behind it.
        BuiltinNameTables* registry = s_BuiltinNameTables.load(std::memory_order_acquire);
        if (registry == nullptr)
        {
            // Several threads may arrive here together. Create lets one build and the others
            // return early, so the reload below gives them all the same tables.
            BuiltinParamNameRegistry::Create();
            registry = s_BuiltinNameTables.load(std::memory_order_acquire);
        }
        return *registry;
    }

    // Returns the base name, never an alias: vector 0 found through "glstate_light0_diffuse" reads
    // back as "kolvi_LightColor0". An index out of range gives the placeholder text instead of
    // null.
    const char* BuiltinNameOf(const char* const* names, int count, int index)
    {
        // The unsigned cast folds both range checks into one: -1 becomes 4294967295, which is not
        // below 121, so negative indices take the placeholder path too.
        return static_cast<unsigned>(index) < static_cast<unsigned>(count) ? names[index] : "<noninit>";
    }
} // namespace

namespace BuiltinParamNameRegistry
{
    // May be called more than once and from several threads; while tables exist, further calls
    // change nothing. Calling it early spares the first lookup the cost of building and sorting.
    void Create()
    {
        Mutex::AutoLock lock(BuiltinNamesMutex());
        // Checked under the lock, because another thread may have finished building between the
        // caller's null check and the moment the lock was obtained.
        if (s_BuiltinNameTables.load(std::memory_order_acquire) != nullptr)
            return;
        // Local to this thread until the store at the end, so the steps in between need no
        // ordering against readers.
        BuiltinNameTables* registry = KOLVI_NEW(BuiltinNameTables, kMemDynamicArray)();
        registry->instanceMatrices.AddBase(kInstanceMatrixNames, kShaderInstanceMatCount);
        registry->instanceMatrices.AddAliases(kInstanceMatrixAliases);
        registry->instanceMatrices.Sort();

        BuiltinNameGroup& vectors = registry->vectors;
        vectors.AddBase(kVectorNames, kShaderVecCount);
        // Each parameter starts as a single value. This must precede the loop below, which
        // overwrites the counts of the array starts.
        vectors.counts.resize(kShaderVecCount, 1);
        vectors.AddAliases(kVectorAliases);
        // Array names go into the same table as ordinary names, so FindVector accepts them, and a
        // caller learns that the result is an array from GetVectorArraySize.
        vectors.AddAliases(kVectorArrays);
        // Only the first index of each run gets the array length. Vector 8 ends up with 8 while 9
        // to 15 keep 1, and any name that resolves to 8, such as "glstate_light0_position",
        // reports 8 as well.
        for (size_t i = 0; i < sizeof(kVectorArrays) / sizeof(kVectorArrays[0]); ++i)
            vectors.counts[kVectorArrays[i].index] = static_cast<uint16_t>(kVectorArraySizes[i]);
        vectors.Sort();

        BuiltinNameGroup& matrices = registry->matrices;
        matrices.AddBase(kMatrixNames, kShaderMatCount);
        matrices.counts.resize(kShaderMatCount, 1);
        matrices.AddAliases(kMatrixAliases);
        matrices.AddAliases(kMatrixArrays);
        // Matrix 6 gets 4; matrices 7 to 9 keep 1.
        matrices.counts[kMatrixArrays[0].index] = static_cast<uint16_t>(kMatrixArraySizes[0]);
        matrices.Sort();

        // Textures have neither aliases nor arrays, so the base names are the whole table and
        // counts stays empty.
        registry->textures.AddBase(kTextureNames, kShaderTexCount);
        registry->textures.Sort();
        // Must remain the last step. Lookups use the tables without the lock as soon as the
        // pointer is visible, and release makes all the writes above visible with it.
        s_BuiltinNameTables.store(registry, std::memory_order_release);
    }

    // Ends the life of every reference BuiltinTables has handed out. The tables can come back: the
    // next lookup, or a call to Create, builds them anew.
    void Destroy()
    {
        Mutex::AutoLock lock(BuiltinNamesMutex());
        // Unpublishes before deleting, so a lookup that starts after this point sees null and goes
        // through Create, where it waits for the lock.
        BuiltinNameTables* registry = s_BuiltinNameTables.exchange(nullptr, std::memory_order_acq_rel);
        KOLVI_DELETE(registry, kMemDynamicArray);
    }

    // Searches the per-object names alone. "kolvi_MatrixVP" gives 5 here and 3 from FindMatrix, so
    // a caller that tries both groups has to remember which one answered.
    bool FindInstanceMatrix(const char* name, int& index)
    {
        return BuiltinTables().instanceMatrices.Find(name, index);
    }
    // Accepts base names, aliases and array names alike. "kolvi_LightAtten", "kolvi_LightAtten0"
    // and "glstate_light0_attenuation" all give 24.
    bool FindVector(const char* name, int& index)
    {
        return BuiltinTables().vectors.Find(name, index);
    }
    // Older and newer spellings meet in one index: "_World2Shadow1" and "kolvi_WorldToShadow1"
    // both give 7.
    bool FindMatrix(const char* name, int& index)
    {
        return BuiltinTables().matrices.Find(name, index);
    }
    // Knows only the names in kTextureNames; for any other texture name it returns false.
    bool FindTexture(const char* name, int& index)
    {
        return BuiltinTables().textures.Find(name, index);
    }

    // Like the three name getters after it, reads a constant array, so it neither builds the
    // tables nor depends on them and works before Create and after Destroy.
    const char* GetInstanceMatrixName(int index)
    {
        return BuiltinNameOf(kInstanceMatrixNames, kShaderInstanceMatCount, index);
    }
    const char* GetVectorName(int index)
    {
        return BuiltinNameOf(kVectorNames, kShaderVecCount, index);
    }
    const char* GetMatrixName(int index)
    {
        return BuiltinNameOf(kMatrixNames, kShaderMatCount, index);
    }
    const char* GetTextureName(int index)
    {
        return BuiltinNameOf(kTextureNames, kShaderTexCount, index);
    }

    // Number of vectors from this index to the end of its array if the index starts one, otherwise
    // 1. Unlike the name getters it needs the tables and builds them if absent.
    // GetVectorArraySize(90) is 6, GetVectorArraySize(91) is 1.
    int GetVectorArraySize(int index)
    {
        const BuiltinNameTables& registry = BuiltinTables();
        // The cast sends negative indices past the end of counts, so these and too large ones give
        // 1, the same answer as a single vector. A result of 1 therefore does not prove that the
        // index is valid.
        return static_cast<unsigned>(index) < registry.vectors.counts.size() ? registry.vectors.counts[index] : 1;
    }
    // Works as the vector version does: 4 for index 6, the start of the shadow matrices, and 1 for
    // other indices, including those out of range.
    int GetMatrixArraySize(int index)
    {
        const BuiltinNameTables& registry = BuiltinTables();
        return static_cast<unsigned>(index) < registry.matrices.counts.size() ? registry.matrices.counts[index] : 1;
    }
} // namespace BuiltinParamNameRegistry
