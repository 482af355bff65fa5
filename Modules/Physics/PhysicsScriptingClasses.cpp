/*
 * Holds two lists of the physics module's managed classes and the functions that hand them out.
 * The first list describes the class slots of PhysicsScriptingClasses and is resolved through the
 * shared class-table template; the second holds the class proxies that are linked into the proxy
 * registry. A static object puts a node on the runtime's initialize list while globals are
 * constructed, and that node later calls RegisterPhysicsManagedProxies, which does its work once
 * however often it is called.
 */
#include "Modules/Physics/PhysicsScriptingClasses.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

namespace PhysicsTables
{
    typedef ScriptingClassTableEntry E;
    constexpr const char* kEngineNs = "KolviEngine";

    struct PhysicsSpec
    {
        using Table = PhysicsScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.PhysicsModule.dll";
        // The entries stand in the same order as the fields of PhysicsScriptingClasses, and no
        // entry names its field, so a class added or moved here needs the same change in the
        // struct. Quiet entries may be missing without a log line.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassLogged, kEngineNs, "BoxCollider", nullptr},
            {E::kClassLogged, kEngineNs, "CapsuleCollider", nullptr},
            {E::kClassLogged, kEngineNs, "Collider", nullptr},
            {E::kClassLogged, kEngineNs, "Collision", nullptr},
            {E::kClassQuiet, kEngineNs, "ContactPoint", nullptr},
            {E::kClassLogged, kEngineNs, "ControllerColliderHit", nullptr},
            {E::kClassLogged, kEngineNs, "MeshCollider", nullptr},
            {E::kClassQuiet, kEngineNs, "RaycastHit", nullptr},
            {E::kClassLogged, kEngineNs, "SphereCollider", nullptr},
        };
    };
    using PhysicsTable = ModuleScriptingClassTable<PhysicsSpec>;
} // namespace PhysicsTables

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return PhysicsTables::PhysicsTable::Get();
}

// The count is written without a check, so the caller must pass a valid pointer.
const ScriptingClassTableEntry* GetPhysicsScriptingClassEntries(size_t* count)
{
    *count = PhysicsTables::PhysicsTable::kCount;
    return PhysicsTables::PhysicsSpec::kEntries;
}

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace PhysicsProxies
    {
        constexpr const char kPhysics[] = "KolviEngine.PhysicsModule.dll";
        // An array of a reference type holds pointers, so its element size is that of a pointer: 8
        // on a 64-bit platform.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

// The name must be a string literal, since it is joined to its neighbours at compile time:
// "Collider" gives "::Scripting::KolviEngine::ColliderProxy".
#define KOLVI_PHYSICS_PROXY(name, size)                                                                                \
    {                                                                                                                  \
        kPhysics,                                                                                                      \
        {                                                                                                              \
            "::Scripting::KolviEngine::" name "Proxy", "KolviEngine", name, size, nullptr, {}                          \
        }                                                                                                              \
    }
        // clang-format off
        ModuleClassProxy g_PhysicsProxies[] = {
            KOLVI_PHYSICS_PROXY("Collider", kRef),
            KOLVI_PHYSICS_PROXY("BoxCollider", kRef),
            KOLVI_PHYSICS_PROXY("CapsuleCollider", kRef),
            KOLVI_PHYSICS_PROXY("Collision", kRef),
            KOLVI_PHYSICS_PROXY("ContactPoint", kValue),
            KOLVI_PHYSICS_PROXY("ControllerColliderHit", kRef),
            KOLVI_PHYSICS_PROXY("MeshCollider", kRef),
            KOLVI_PHYSICS_PROXY("Physics", kRef),
            KOLVI_PHYSICS_PROXY("RaycastHit", kValue),
            KOLVI_PHYSICS_PROXY("SphereCollider", kRef),
        };
        // clang-format on
#undef KOLVI_PHYSICS_PROXY

        bool g_PhysicsProxiesRegistered = false;
        void RegisterPhysicsProxyNode(void*)
        {
            RegisterPhysicsManagedProxies();
        }
        RuntimeInitializeAndCleanupNode g_PhysicsProxyNode;
        // Its constructor does the registration during static initialization. The node is declared
        // before the registrar object, so within this translation unit it is initialized first. No
        // cleanup function is given.
        struct PhysicsProxyNodeRegistrar
        {
            PhysicsProxyNodeRegistrar()
            {
                RegisterRuntimeInitializeAndCleanup(g_PhysicsProxyNode, &RegisterPhysicsProxyNode, nullptr, 0);
            }
        } g_PhysicsProxyNodeRegistrar;
    } // namespace PhysicsProxies

    ModuleClassProxy* GetPhysicsManagedProxies(size_t* count)
    {
        *count = sizeof(PhysicsProxies::g_PhysicsProxies) / sizeof(PhysicsProxies::g_PhysicsProxies[0]);
        return PhysicsProxies::g_PhysicsProxies;
    }

    void RegisterPhysicsManagedProxies()
    {
        // The start-up node and direct callers can both arrive here; a later call returns at once,
        // so the proxies are not linked a second time.
        if (PhysicsProxies::g_PhysicsProxiesRegistered)
            return;
        // The registry has to exist before the module's proxies are added to it.
        CreateManagedProxyRegistry();
        PhysicsProxies::g_PhysicsProxiesRegistered = true;
        RegisterModuleClassProxies<PhysicsProxies::g_PhysicsProxies>();
    }
} // namespace Scripting
