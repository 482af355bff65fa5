#pragma once
// References that managed fields read during a load make to script components of the same
// load whose managed instances do not exist yet. A component's instance is made when its
// own data is read, so without this a field read earlier (a button's click calling a
// listener further down the scene) would stay null. The readers record such sites here;
// when the loaded objects are integrated (their instance IDs registered, before any of them
// wakes), Resolve stores each registered component's instance into its sites when it is of
// the field's class and drops them; sites of components not yet registered wait for a
// later integration. Recorded holders and arrays are kept alive until their sites go.
//
// Threads: recorded on the loading thread, resolved on the main thread; one mutex guards
// the list.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstddef>
#include <cstdint>

namespace ManagedTransfer
{
    // Records the field at `offset` of the context's holder when `instanceID` names a
    // script-backed object the load has queued but not integrated, without a managed
    // instance yet; false (nothing recorded) otherwise.
    bool DeferBehaviourFieldReference(int32_t instanceID, ScriptingClassPtr klass,
                                      const CommandExecutionContext& context, int32_t offset);
    // The same for element `index` of an array of references.
    bool DeferBehaviourElementReference(int32_t instanceID, ScriptingClassPtr klass, ScriptingArrayPtr array,
                                        int32_t index);
    // Fills and drops the sites of every registered component (null when it still has no
    // instance or is of another class).
    void ResolveDeferredBehaviourReferences();
    size_t GetDeferredBehaviourReferenceCount();
} // namespace ManagedTransfer
