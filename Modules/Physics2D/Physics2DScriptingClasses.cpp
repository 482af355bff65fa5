/*
 * Presents the 2D physics module's managed classes in two forms: a class table that fills
 * Physics2DScriptingClasses, and an array of class proxies that joins the proxy registry. The
 * table is reached through the two getters below. The proxies are registered by a callback that a
 * static object hooks into start-up before main runs. A flag makes repeated registration harmless,
 * and the core proxies have to be in place before this module's own.
 */
#include "Modules/Physics2D/Physics2DScriptingClasses.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreManagedProxies.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

namespace Physics2DTables
{
    typedef ScriptingClassTableEntry E;
    constexpr const char* kEngineNs = "KolviEngine";

    struct Physics2DSpec
    {
        using Table = Physics2DScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.Physics2DModule.dll";
        // These six entries stand in the same order as the six fields of
        // Physics2DScriptingClasses. No entry names its field, so a new class needs its place in
        // both lists.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassQuiet, kEngineNs, "Collider2D", nullptr},
            {E::kClassLogged, kEngineNs, "Collision2D", nullptr},
            {E::kClassQuiet, kEngineNs, "ContactFilter2D", nullptr},
            {E::kClassLogged, kEngineNs, "ContactPoint2D", nullptr},
            {E::kClassQuiet, kEngineNs, "PhysicsJobOptions2D", nullptr},
            {E::kClassQuiet, kEngineNs, "RaycastHit2D", nullptr},
        };
    };
    using Physics2DTable = ModuleScriptingClassTable<Physics2DSpec>;
} // namespace Physics2DTables

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    return Physics2DTables::Physics2DTable::Get();
}

// Hands out the raw entries without going through the table's Get. The count is written unchecked,
// so the pointer must not be null.
const ScriptingClassTableEntry* GetPhysics2DScriptingClassEntries(size_t* count)
{
    *count = Physics2DTables::Physics2DTable::kCount;
    return Physics2DTables::Physics2DSpec::kEntries;
}

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace Physics2DProxies
    {
        constexpr const char kPhysics2D[] = "KolviEngine.Physics2DModule.dll";
        // Arrays of reference types hold pointers, so their element size is 8 on a 64-bit target
        // and 4 on a 32-bit one.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

// The name must be a string literal, because it is joined to its neighbours: "Collider2D" gives
// "::Scripting::KolviEngine::Collider2DProxy".
#define KOLVI_PHYSICS2D_PROXY(name, size)                                                                              \
    {                                                                                                                  \
        kPhysics2D,                                                                                                    \
        {                                                                                                              \
            "::Scripting::KolviEngine::" name "Proxy", "KolviEngine", name, size, nullptr, {}                          \
        }                                                                                                              \
    }
        // clang-format off
        ModuleClassProxy g_Physics2DProxies[] = {
            KOLVI_PHYSICS2D_PROXY("Collider2D", kRef),
            KOLVI_PHYSICS2D_PROXY("Collision2D", kRef),
            KOLVI_PHYSICS2D_PROXY("ContactFilter2D", kValue),
            KOLVI_PHYSICS2D_PROXY("ContactPoint2D", kValue),
            KOLVI_PHYSICS2D_PROXY("Physics2D", kRef),
            KOLVI_PHYSICS2D_PROXY("PhysicsJobOptions2D", kValue),
            KOLVI_PHYSICS2D_PROXY("RaycastHit2D", kValue),
        };
        // clang-format on
#undef KOLVI_PHYSICS2D_PROXY

        bool g_Physics2DProxiesRegistered = false;
        void RegisterPhysics2DProxyNode(void*)
        {
            RegisterPhysics2DManagedProxies();
        }
        // Passed by reference at registration, so it has static storage. It is defined before the
        // registrar, whose constructor uses it.
        RuntimeInitializeAndCleanupNode g_Physics2DProxyNode;
        struct Physics2DProxyNodeRegistrar
        {
            Physics2DProxyNodeRegistrar()
            {
                // Only the node is hooked up here; the proxies wait for the callback. Nothing is
                // passed for cleanup.
                RegisterRuntimeInitializeAndCleanup(g_Physics2DProxyNode, &RegisterPhysics2DProxyNode, nullptr, 2);
            }
        } g_Physics2DProxyNodeRegistrar;
    } // namespace Physics2DProxies

    ModuleClassProxy* GetPhysics2DManagedProxies(size_t* count)
    {
        *count = sizeof(Physics2DProxies::g_Physics2DProxies) / sizeof(Physics2DProxies::g_Physics2DProxies[0]);
        return Physics2DProxies::g_Physics2DProxies;
    }

    void RegisterPhysics2DManagedProxies()
    {
        if (Physics2DProxies::g_Physics2DProxiesRegistered)
            return;
        // After the Core proxies, in the registry's fixed order: Core, Game Center, 2D physics.
        RegisterCoreManagedProxies();
        CreateManagedProxyRegistry();
        // Set before the proxies go in, so a call that comes back here meanwhile returns at once.
        Physics2DProxies::g_Physics2DProxiesRegistered = true;
        // The array is a template argument, which is why it must be a namespace-scope object and
        // not a local.
        RegisterModuleClassProxies<Physics2DProxies::g_Physics2DProxies>();
    }
} // namespace Scripting
