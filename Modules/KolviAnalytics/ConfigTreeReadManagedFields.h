#pragma once
// Managed objects filled from a configuration tree: the configuration-tree reader as the
// managed-field transfer's back end 13. Each serialized field of the object is looked up by
// name in the tree's current object, the way the JSON reader looks it up in its text;
// nested classes and structs, arrays and lists of them, engine-object references and
// serialize-by-reference fields are read as the JSON reader reads them, and
// ISerializationCallbackReceiver.OnAfterDeserialize runs after the last field.
//
// Unlike the JSON reader, a class field holding null gets a new instance (its constructor
// run) even when its member is missing, and a member of the wrong kind for an array makes
// the array empty.
//
// Serialize-by-reference objects are read from the root's "references" member, in the
// JSON utility's form (entries "%08X" with "type" {"class", "ns", "asm"} and "data").
//
// Threading: the read runs managed constructors and callbacks: the main thread (or a
// thread attached to the runtime with kConfigTreeReadLockedObjectLookup). Nothing is logged.

#include "Modules/KolviAnalytics/ConfigStore.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

struct TransferFunctionScriptingTraits;

namespace KolviEngine::Analytics
{
    // The traits table of back end 13 (allocated under the Serialization label).
    TransferFunctionScriptingTraits* BuildConfigTreeReadTraits();
    // Builds the table and stores it in slot 13 (a table already there is replaced).
    void CreateConfigTreeReadTraitsCache();

    // Hooks the back end into the managed-field transfer: its table is built whenever the
    // script manager builds the back ends' tables, and every class's command lists gain a
    // slot-13 list. Unregistering unhooks both (a table already built stays). Main thread.
    void RegisterConfigTreeReadSerialization();
    void UnregisterConfigTreeReadSerialization();

    // Reads the object's serialized fields from `members` (options: ConfigTreeReadOptions),
    // then resolves its serialize-by-reference fields. Null object or class: nothing.
    void ReadManagedObjectFromConfigTree(const ConfigValueMembers& members, ScriptingObjectPtr object,
                                         ScriptingClassPtr klass, uint32_t options = 0);
} // namespace KolviEngine::Analytics
