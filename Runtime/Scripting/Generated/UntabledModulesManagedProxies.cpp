/*
 * Holds the class proxies of ten engine modules in one table and registers each with the managed
 * proxy registry. A start-up callback calls the registration function, which creates the registry
 * and hands the table to the shared templates; these give each entry its own look-up and clear
 * function. Those functions later write the class handle and the empty array into the entry
 * itself, so pointers from the accessors stay valid across passes while the handles in them
 * change. Until a look-up succeeds, an entry's class is null.
 */
#include "Runtime/Scripting/Generated/UntabledModulesManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace UntabledModulesProxies
    {
        // These strings are passed unchanged to the class lookup as assembly file names, so they
        // need the ".dll" ending. A wrong name would leave the proxies of that module empty.
        const char kTerrain[] = "KolviEngine.TerrainModule.dll";
        const char kAccessibility[] = "KolviEngine.AccessibilityModule.dll";
        const char kTilemap[] = "KolviEngine.TilemapModule.dll";
        const char kParticles[] = "KolviEngine.ParticleSystemModule.dll";
        const char kAndroid[] = "KolviEngine.AndroidJNIModule.dll";
        const char kGrid[] = "KolviEngine.GridModule.dll";
        const char kVFX[] = "KolviEngine.VFXModule.dll";
        const char kAI[] = "KolviEngine.AIModule.dll";
        const char kBundles[] = "KolviEngine.AssetBundleModule.dll";
        const char kCloth[] = "KolviEngine.ClothModule.dll";
        // Elements of a reference type's array are object pointers, so the element size is that of
        // a pointer, 8 bytes on a 64-bit platform.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

// The namespace is given twice because the registration name joins its parts with "::" while the
// class lookup wants dots. Adjacent literals are merged, so these arguments must be string
// literals: "KolviEngine::Tilemaps" with "TileData" gives
// "::Scripting::KolviEngine::Tilemaps::TileDataProxy". The last two initializers start the entry
// with a null class and an empty array handle. Pass kRef for classes and interfaces and kValue for
// structs and enums, as the size goes straight into the array creation.
#define KOLVI_PROXY(assembly, nsPath, ns, name, size)                                                                  \
    {                                                                                                                  \
        assembly,                                                                                                      \
        {                                                                                                              \
            "::Scripting::" nsPath "::" name "Proxy", ns, name, size, nullptr, {}                                      \
        }                                                                                                              \
    }
        // clang-format off
        ModuleClassProxy g_Proxies[] = {
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "DetailPrototype", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "PatchExtents", kValue),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "SplatPrototype", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "Terrain", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "TerrainData", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "TerrainLayer", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "TreeInstance", kValue),
            KOLVI_PROXY(kTerrain, "KolviEngine", "KolviEngine", "TreePrototype", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine::Experimental::TerrainAPI", "KolviEngine.Experimental.TerrainAPI", "TerrainCallbacks", kRef),
            KOLVI_PROXY(kTerrain, "KolviEngine::Experimental::TerrainAPI", "KolviEngine.Experimental.TerrainAPI", "TerrainUtility", kRef),
            KOLVI_PROXY(kAccessibility, "KolviEngine::Accessibility", "KolviEngine.Accessibility", "VisionUtility", kRef),
            KOLVI_PROXY(kTilemap, "KolviEngine::Tilemaps", "KolviEngine.Tilemaps", "ITilemap", kRef),
            KOLVI_PROXY(kTilemap, "KolviEngine::Tilemaps", "KolviEngine.Tilemaps", "TileBase", kRef),
            KOLVI_PROXY(kTilemap, "KolviEngine::Tilemaps", "KolviEngine.Tilemaps", "Tile", kRef),
            KOLVI_PROXY(kTilemap, "KolviEngine::Tilemaps", "KolviEngine.Tilemaps", "TileAnimationData", kValue),
            KOLVI_PROXY(kTilemap, "KolviEngine::Tilemaps", "KolviEngine.Tilemaps", "TileData", kValue),
            KOLVI_PROXY(kParticles, "KolviEngine", "KolviEngine", "ParticleCollisionEvent", kValue),
            KOLVI_PROXY(kParticles, "KolviEngine", "KolviEngine", "ParticleSystem", kRef),
            KOLVI_PROXY(kParticles, "KolviEngine", "KolviEngine", "ParticleSystemRenderer", kRef),
            KOLVI_PROXY(kParticles, "KolviEngine", "KolviEngine", "ParticleSystemVertexStream", kValue),
            // The particle record nested in ParticleSystem: looked up by its bare name.
            KOLVI_PROXY(kParticles, "KolviEngine::ParticleSystem", "", "Particle", kValue),
            KOLVI_PROXY(kAndroid, "KolviEngine", "KolviEngine", "_AndroidJNIHelper", kRef),
            KOLVI_PROXY(kAndroid, "KolviEngine", "KolviEngine", "AndroidJNIHelper", kRef),
            KOLVI_PROXY(kGrid, "KolviEngine", "KolviEngine", "GridLayout", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXEventAttribute", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXExpressionMesh", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXExpressionNoise", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXExpressionValues", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXManager", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXSpawnerCallbacks", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VFXSpawnerState", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VisualEffectObject", kRef),
            KOLVI_PROXY(kVFX, "KolviEngine::Experimental::VFX", "KolviEngine.Experimental.VFX", "VisualEffectAsset", kRef),
            KOLVI_PROXY(kAI, "KolviEngine::AI", "KolviEngine.AI", "NavMesh", kRef),
            KOLVI_PROXY(kAI, "KolviEngine::AI", "KolviEngine.AI", "NavMeshBuildSource", kValue),
            KOLVI_PROXY(kAI, "KolviEngine::AI", "KolviEngine.AI", "NavMeshTriangulation", kValue),
            KOLVI_PROXY(kBundles, "KolviEngine", "KolviEngine", "AssetBundleCreateRequest", kRef),
            KOLVI_PROXY(kBundles, "KolviEngine", "KolviEngine", "AssetBundleRecompressOperation", kRef),
            KOLVI_PROXY(kBundles, "KolviEngine", "KolviEngine", "AssetBundleRequest", kRef),
            KOLVI_PROXY(kBundles, "KolviEngine", "KolviEngine", "BuildCompression", kValue),
            KOLVI_PROXY(kCloth, "KolviEngine", "KolviEngine", "ClothSkinningCoefficient", kValue),
            KOLVI_PROXY(kCloth, "KolviEngine", "KolviEngine", "ClothSphereColliderPair", kValue),
        };
        // clang-format on
#undef KOLVI_PROXY
        // Taken from the initializer list, now 42 entries, so adding a row needs no other change
        // here.
        constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);

        // Shared by the start-up callback and direct callers, and never set back, so the entries
        // are registered once per process whichever comes first.
        bool g_Registered = false;
        // Adapts the registration function to the callback signature; the user data is not used.
        void RegisterNode(void*)
        {
            RegisterUntabledModulesManagedProxies();
        }
        // Linked at program load and unlinked again at exit, so the start-up list never keeps
        // a node of a unit whose statics are gone.
        RuntimeInitializeAndCleanupRegistration g_ProxyNodeRegistration(&RegisterNode, nullptr, 0);
    } // namespace UntabledModulesProxies

    // The count is written without a check, so it must not be null. The returned entries are the
    // live ones that the passes write to, not a copy.
    ModuleClassProxy* GetUntabledModulesManagedProxies(size_t* count)
    {
        *count = UntabledModulesProxies::kProxyCount;
        return UntabledModulesProxies::g_Proxies;
    }

    // Compares the full registration name, prefix and suffix included:
    // "::Scripting::KolviEngine::AI::NavMeshProxy" is found, "NavMesh" alone gives null. The name
    // itself must not be null, since strcmp reads it. A found proxy can still have a null class,
    // so callers check that separately.
    const ManagedClassProxy* FindUntabledModulesManagedProxy(const char* registrationName)
    {
        for (const ModuleClassProxy& entry : UntabledModulesProxies::g_Proxies)
            if (std::strcmp(entry.proxy.registrationName, registrationName) == 0)
                return &entry.proxy;
        return nullptr;
    }

    // May be called repeatedly; calls after the first return at once and leave the registry
    // untouched.
    void RegisterUntabledModulesManagedProxies()
    {
        if (UntabledModulesProxies::g_Registered)
            return;
        // Must come before the registration, which fetches the registry and adds the entries to
        // it.
        CreateManagedProxyRegistry();
        // Set before the entries are added, so a nested call would return instead of registering
        // them twice.
        UntabledModulesProxies::g_Registered = true;
        // The table is a template argument, which is why it has to be a namespace-level object.
        // Each index gets its own pair of functions, index 0 serving DetailPrototype, because the
        // registry's callbacks take no arguments and could not tell entries apart.
        RegisterModuleClassProxies<UntabledModulesProxies::g_Proxies>();
    }
} // namespace Scripting
