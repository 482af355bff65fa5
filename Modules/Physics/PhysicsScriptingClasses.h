#pragma once
// The 3D physics module's table of managed classes ("KolviEngine.PhysicsModule.dll",
// namespace "KolviEngine"): the collider classes, the collision object and the contact
// point and raycast hit records. Built on the first collision message that needs a managed
// argument, then kept by the class-table passes; the contact point and raycast hit slots
// stay null without a word when missing, the others are logged. Only the collision and
// contact point slots are read by engine code. The module's ten class proxies join the
// proxy registry at start-up. Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct PhysicsScriptingClasses
{
    ScriptingClassPtr boxCollider;
    ScriptingClassPtr capsuleCollider;
    ScriptingClassPtr collider;
    ScriptingClassPtr collision;
    ScriptingClassPtr contactPoint;
    ScriptingClassPtr controllerColliderHit;
    ScriptingClassPtr meshCollider;
    ScriptingClassPtr raycastHit;
    ScriptingClassPtr sphereCollider;
};

const PhysicsScriptingClasses& GetPhysicsScriptingClasses();
const ScriptingClassTableEntry* GetPhysicsScriptingClassEntries(size_t* count);

namespace Scripting
{
    struct ModuleClassProxy;
    // The proxies in registry order; linked into the registry by the start-up node of order 0.
    ModuleClassProxy* GetPhysicsManagedProxies(size_t* count);
    void RegisterPhysicsManagedProxies();
} // namespace Scripting
