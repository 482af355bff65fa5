#pragma once
// The 2D physics module's table of managed classes ("KolviEngine.Physics2DModule.dll",
// namespace "KolviEngine"): the collision object and contact point classes the collision
// messages are built from, and the raycast hit class of the query arrays. Built on the first
// collision message or query that needs a managed type, then kept by the class-table passes;
// only the collision and contact point classes are logged when missing, the others stay null
// without a word. The class proxies of the module's seven classes join the proxy registry at
// start-up, after the core ones. Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct Physics2DScriptingClasses
{
    ScriptingClassPtr collider2D;
    ScriptingClassPtr collision2D;
    ScriptingClassPtr contactFilter2D;
    ScriptingClassPtr contactPoint2D;
    ScriptingClassPtr physicsJobOptions2D;
    ScriptingClassPtr raycastHit2D;
};

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
const ScriptingClassTableEntry* GetPhysics2DScriptingClassEntries(size_t* count);

namespace Scripting
{
    struct ModuleClassProxy;
    // The proxies in registry order; linked into the registry by the start-up node of order 0.
    ModuleClassProxy* GetPhysics2DManagedProxies(size_t* count);
    void RegisterPhysics2DManagedProxies();
} // namespace Scripting
