/*
 * Keeps one record per linked module and turns each into an entry of a ModuleRegistry plus three
 * callbacks for registering, initialising and cleaning up. Modules hand in their work by name
 * through SetStaticModuleHooks, and the callbacks read those pointers when they run. The records
 * are global, so hooks and initialised flags are shared by every registry the modules are added
 * to. Hooks with registration work have to be stored before SetUpStaticallyLinkedModules, which
 * invokes that work at its end. Separately, RegisterAllClasses adds the non-object types and
 * labels the engine classes with their modules.
 */
#include "Modules/StaticModules/StaticallyLinkedModules.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <cstring>
#include <utility>

namespace
{
    // One module's row: the table fills the first three members, and the hooks stay null until
    // they are handed in.
    struct StaticModule
    {
        const char* name;
        // Copied into the ModuleRecord when the module is registered.
        int32_t typeCount;
        // 1 while the module is initialised.
        uint8_t initialized;
        // The module's own work, which it hands in (SetStaticModuleHooks): in its
        // registration hook (once every module registered, before the managed runtime
        // starts), in its initialise hook and in its cleanup hook; null where a module has
        // none.
        void (*registration)() = nullptr;
        void (*startUp)() = nullptr;
        void (*shutDown)() = nullptr;
    };

    // In registration order; the modules without a folder of their own are named by position.
    StaticModule g_Modules[] = {
        {"Core", 18, 0},
        {"Animation", 6, 0},
        {"Audio", 9, 0},
        {"ParticleSystem", 4, 0},
        {"Physics", 14, 0},
        {"Physics2D", 32, 0},
        {"TextRendering", 3, 0},
        {"UI", 1, 0},
        {"KolviConnect", 0, 0},
        {"Video", 1, 0},
        {"Unnamed11", 0, 0},
        {"JSONSerialize", 0, 0},
        {"IMGUI", 0, 0},
        {"ImageConversion", 0, 0},
        {"Unnamed15", 0, 0},
        {"XR", 0, 0},
        {"KolviWebRequest", 0, 0},
        {"KolviWebRequestAudio", 0, 0},
        {"ScreenCapture", 0, 0},
        {"Unnamed20", 0, 0},
        {"TextCore", 0, 0},
        {"Input", 0, 0},
        {"VR", 0, 0},
        {"TLS", 0, 0},
        {"KolviAnalytics", 0, 0},
    };
    // Taken from the array, so RegisterStaticallyLinkedModules covers a new row by itself; the
    // assertion below then has to be raised with it.
    constexpr int kModuleCount = int(sizeof(g_Modules) / sizeof(g_Modules[0]));
    static_assert(kModuleCount == 25, "the build links 25 modules");
    // The index of the "TLS" row, counted from 0. A row inserted or removed before it shifts this
    // number, and the assertion above checks only the count.
    constexpr int kTLSModule = 23;
    // Kept outside the array and reached with the template argument -1. SetStaticModuleHooks
    // searches only the array, so this record's hooks stay null and its callbacks merely switch
    // the flag.
    StaticModule g_JobsModule = {"Jobs", 0, 0};

    // One initialise and one cleanup function per module, each bound to its record.
    template <int I> void InitializeModule()
    {
        // For I = -1 the inner choice turns the index into 0: the array expression is still
        // compiled although it is not evaluated, and must not hold a negative index.
        StaticModule& module = I < 0 ? g_JobsModule : g_Modules[I < 0 ? 0 : I];
        // SetUpStaticallyLinkedModules registers the TLS module twice, so a repeated call has to
        // end here instead of starting the module again.
        if (module.initialized != 0)
            return;
        // Set before startUp runs, so a nested call returns at once and IsStaticModuleInitialized
        // already answers true inside the hook.
        module.initialized = 1;
        if (module.startUp != nullptr)
            module.startUp();
    }
    template <int I> void CleanupModule()
    {
        StaticModule& module = I < 0 ? g_JobsModule : g_Modules[I < 0 ? 0 : I];
        // A module that was never initialised, or is already cleaned up, does not get its shutDown
        // call.
        if (module.initialized != 1)
            return;
        // Cleared before shutDown runs; from here on the module counts as uninitialised and may be
        // initialised again later.
        module.initialized = 0;
        if (module.shutDown != nullptr)
            module.shutDown();
    }

    // Unlike the two functions above this one has no flag: each invocation of the registry's
    // registerModules runs the work again. The hook is read here, not when the callback is
    // registered, so it may be stored at any time before the invocation.
    template <int I> void RegisterModuleWork()
    {
        const StaticModule& module = I < 0 ? g_JobsModule : g_Modules[I < 0 ? 0 : I];
        if (module.registration != nullptr)
            module.registration();
    }

    // The callbacks take no arguments, so the index is part of their type: RegisterModule<4>
    // registers InitializeModule<4>, which works on the "Physics" row. Nothing of the module
    // itself runs here.
    template <int I> void RegisterModule(ModuleRegistry& registry)
    {
        const StaticModule& module = I < 0 ? g_JobsModule : g_Modules[I < 0 ? 0 : I];
        ModuleRecord record;
        record.name = module.name;
        record.typeCount = module.typeCount;
        registry.AddModule(record);
        registry.registerModules.Register(&RegisterModuleWork<I>);
        registry.initializeModules.Register(&InitializeModule<I>);
        registry.cleanupModules.Register(&CleanupModule<I>);
    }

    // Expands to one call per index. The comma fold runs from left to right, so modules are added
    // in the order of the array, from "Core" at 0 to "KolviAnalytics" at 24.
    template <int... I> void RegisterModules(ModuleRegistry& registry, std::integer_sequence<int, I...>)
    {
        (RegisterModule<I>(registry), ...);
    }

    // Ties a class to its module. The ID finds the type and the name confirms it, so both must
    // agree with the registered type for the row to take effect.
    struct ClassModule
    {
        const char* className;
        const char* module;
        int32_t persistentTypeID;
    };
    // The engine classes of the player, in registration order, with their modules.
    const ClassModule kClassModules[] = {
        {"Camera", "Core", 20},
        {"Behaviour", "Core", 8},
        {"Component", "Core", 2},
        {"EditorExtension", "Core", 18},
        {"ReflectionProbe", "Core", 215},
        {"QualitySettings", "Core", 47},
        {"GlobalGameManager", "Core", 6},
        {"GameManager", "Core", 9},
        {"TrailRenderer", "Core", 96},
        {"Renderer", "Core", 25},
        {"LineRenderer", "Core", 120},
        {"Shader", "Core", 48},
        {"NamedObject", "Core", 130},
        {"Material", "Core", 21},
        {"Light", "Core", 108},
        {"MeshFilter", "Core", 33},
        {"MeshRenderer", "Core", 23},
        {"GraphicsSettings", "Core", 30},
        {"Mesh", "Core", 43},
        {"Texture", "Core", 27},
        {"Texture2D", "Core", 28},
        {"Cubemap", "Core", 89},
        {"Texture3D", "Core", 117},
        {"Texture2DArray", "Core", 187},
        {"CubemapArray", "Core", 188},
        {"RenderTexture", "Core", 84},
        {"GUIElement", "Core", 133},
        {"GUILayer", "Core", 92},
        {"GameObject", "Core", 1},
        {"MonoBehaviour", "Core", 114},
        {"TextAsset", "Core", 49},
        {"ComputeShader", "Core", 72},
        {"LowerResBlitTexture", "Core", 1480428607},
        {"PreloadData", "Core", 150},
        {"RectTransform", "Core", 224},
        {"Transform", "Core", 4},
        {"SpriteRenderer", "Core", 212},
        {"Sprite", "Core", 213},
        {"SpriteAtlas", "Core", 687078895},
        {"AudioClip", "Audio", 83},
        {"SampleClip", "Audio", 271},
        {"AudioSource", "Audio", 82},
        {"AudioBehaviour", "Audio", 180},
        {"WebCamTexture", "Audio", 158},
        {"BaseVideoTexture", "Audio", 237},
        {"CanvasGroup", "UI", 225},
        {"CanvasRenderer", "UI", 222},
        {"Canvas", "UI", 223},
        {"TextMesh", "TextRendering", 102},
        {"Font", "TextRendering", 128},
        {"Rigidbody", "Physics", 54},
        {"Collider", "Physics", 56},
        {"Rigidbody2D", "Physics2D", 50},
        {"Collider2D", "Physics2D", 53},
        {"EdgeCollider2D", "Physics2D", 68},
        {"PolygonCollider2D", "Physics2D", 60},
        {"Animator", "Animation", 95},
        {"AnimatorOverrideController", "Animation", 221},
        {"RuntimeAnimatorController", "Animation", 93},
        {"ParticleSystem", "ParticleSystem", 198},
        {"ParticleSystemRenderer", "ParticleSystem", 199},
        {"VideoClip", "Video", 329},
        {"VideoPlayer", "Video", 328},
        {"InputManager", "Core", 13},
        {"BoxCollider", "Physics", 65},
        {"PhysicsMaterial2D", "Physics2D", 62},
        {"AudioListener", "Audio", 81},
        {"MeshCollider", "Physics", 64},
        {"MonoScript", "Core", 115},
        {"KolviConnectSettings", "KolviConnect", 310},
        {"AudioManager", "Audio", 11},
        {"PlayerSettings", "Core", 129},
        {"PhysicsManager", "Physics", 55},
        {"TimeManager", "Core", 5},
        {"TagManager", "Core", 78},
        {"DelayedCallManager", "Core", 98},
        {"BuildSettings", "Core", 141},
        {"RuntimeInitializeOnLoadManager", "Core", 300},
        {"ResourceManager", "Core", 147},
        {"ScriptMapper", "Core", 94},
        {"MonoManager", "Core", 116},
        {"Physics2DSettings", "Physics2D", 19},
        {"CGProgram", "Core", 109},
        {"LightmapSettings", "Core", 157},
        {"LevelGameManager", "Core", 3},
        {"FlareLayer", "Core", 124},
        {"RenderSettings", "Core", 104},
        {"AnimationClip", "Animation", 74},
        {"Motion", "Animation", 207},
        {"AnimatorController", "Animation", 91},
    };
    static_assert(sizeof(kClassModules) / sizeof(kClassModules[0]) == 90, "90 engine classes");

    // A type that RegisterAllClasses itself registers under a fixed ID, in contrast to the classes
    // above, which it only looks up.
    struct NonObjectType
    {
        const char* name;
        int32_t persistentTypeID;
    };
    const NonObjectType kNonObjectTypes[] = {
        {"int", 100000},
        {"bool", 100001},
        {"float", 100002},
        {"void", 100011},
        {"Polygon2D", 100010},
        {"Vector3f", 100005},
        {"AudioMixerLiveUpdateBool", 100009},
        {"AudioMixerLiveUpdateFloat", 100008},
        {"Collision", 100004},
        {"Collision2D", 100007},
        {"MonoObject", 100003},
        {"RootMotionData", 100006},
    };
    // Storage for the types registered from the list above, entry i for row i. It is static
    // because the registration receives the addresses of these objects.
    Kolvi::Type g_NonObjectTypes[sizeof(kNonObjectTypes) / sizeof(kNonObjectTypes[0])];
} // namespace

// Replaces all three hooks of the first record with that name, so a null argument also removes a
// hook stored earlier. Returns false, with nothing stored, when the array has no such name; "Jobs"
// is one of those.
bool SetStaticModuleHooks(const char* moduleName, void (*registration)(), void (*startUp)(), void (*shutDown)())
{
    for (StaticModule& module : g_Modules)
        if (std::strcmp(module.name, moduleName) == 0)
        {
            module.registration = registration;
            module.startUp = startUp;
            module.shutDown = shutDown;
            return true;
        }
    return false;
}

// Adds the modules and their callbacks but invokes none of them; a caller with its own registry
// does that itself.
void RegisterStaticallyLinkedModules(ModuleRegistry& registry)
{
    RegisterModules(registry, std::make_integer_sequence<int, kModuleCount>());
}

void SetUpStaticallyLinkedModules()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the work starts, so a registration hook that calls back into this function
    // returns instead of adding the modules again.
    s_Done = true;
    ModuleRegistry& registry = ModuleRegistry::Get();
    // TLS and Jobs go in ahead of the array's modules. TLS comes up once more at its place in the
    // array, where its initialised flag keeps startUp from running a second time.
    RegisterModule<kTLSModule>(registry);
    RegisterModule<-1>(registry);
    RegisterStaticallyLinkedModules(registry);
    // Every module is in the list before any of them does its registration work.
    registry.registerModules.Invoke();
}

void RegisterAllClasses()
{
    // An ID that already has a type is left alone, so its entry in g_NonObjectTypes stays unused.
    for (size_t i = 0; i < sizeof(kNonObjectTypes) / sizeof(kNonObjectTypes[0]); ++i)
        if (Kolvi::Type::FindTypeByPersistentTypeID(kNonObjectTypes[i].persistentTypeID) == nullptr)
            RegisterNonObjectType(&g_NonObjectTypes[i], kNonObjectTypes[i].persistentTypeID, kNonObjectTypes[i].name);
    for (const ClassModule& entry : kClassModules)
    {
        // A class that is not registered is skipped, and so is an ID held by a type of another
        // name: ID 20 is labelled "Core" only if its type is called "Camera". The class types must
        // therefore be registered before this runs.
        const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(entry.persistentTypeID);
        if (type != nullptr && std::strcmp(type->GetName(), entry.className) == 0)
            const_cast<Kolvi::Type*>(type)->m_Module = entry.module;
    }
}

bool IsStaticModuleInitialized(const char* moduleName)
{
    for (const StaticModule& module : g_Modules)
        if (std::strcmp(module.name, moduleName) == 0)
            return module.initialized != 0;
    // Jobs is not in the array and needs its own comparison; an unknown name ends here as false,
    // the same answer as for a module not yet initialised.
    return std::strcmp(g_JobsModule.name, moduleName) == 0 && g_JobsModule.initialized != 0;
}
