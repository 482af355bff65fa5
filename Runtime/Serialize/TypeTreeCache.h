#pragma once
// The process-wide cache of generated type trees: one tree per class and transfer-flag
// combination (and, for script-backed objects, per script class), shared by reference.
//
// Two maps back it, each double-buffered: look-ups read the current table without a lock;
// an insert takes the map's mutex and fills a free slot, or copies the table into a larger
// one, publishes that and hands the old table to the end-of-frame deletion (freed at the
// end of the next frame), so a concurrent reader never sees freed memory. A key that is
// already present keeps its entry.
//  - tree map: key -> CachedTypeTreeData (a stored entry holds one reference to its data);
//  - class-hash map: managed class -> hash of its assembly, namespace and name.
//
// Lifetime: the runtime initialisation step (order -999) hooks the clearing into the
// managed-class cache event (GlobalCallbacks::clearManagedClassCaches); the cleanup step
// unhooks it and drops everything. Tables are allocated on first insert, so the cache also
// works before the initialisers ran (tools, tests).
//
// Threads: Find*, Insert and ClassHash from any thread. Clear only while no other thread
// builds or reads trees (the managed-class event and shutdown run on the main thread with
// loading stopped).

#include "Runtime/Core/Services/Service.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class Object;
struct TypeTreeData;

struct CachedTypeTreeData
{
    int32_t state = 1; // 0: a valid entry
    int32_t flags = 0; // the transfer flags the tree was built with
    TypeTreeData* data = nullptr;
};

namespace TypeTreeCache
{
    // Keys, over the little-endian bytes of the values.
    uint64_t FlagsHash(uint32_t flags);
    uint64_t ClassKey(int32_t persistentTypeID, uint32_t flags);
    uint64_t ScriptKey(uint64_t keySoFar, uint64_t classHash);
    // Computed once per class and kept; 0 for a null class.
    uint64_t ClassHash(ScriptingClassPtr klass);

    // A miss answers an entry whose state is 1.
    CachedTypeTreeData Find(uint64_t key);
    // Stores {0, flags, data} taking one reference; false (nothing taken) when the key is
    // present.
    bool Insert(uint64_t key, uint32_t flags, TypeTreeData* data);
    // Releases every cached tree and empties both maps.
    void Clear();
    // Number of cached trees (tests).
    size_t GetTreeCount();

    // The class-name queries of the hash: the managed runtime's class queries by default.
    struct ClassNames
    {
        const char* (*name)(ScriptingClassPtr) = nullptr;
        const char* (*classNamespace)(ScriptingClassPtr) = nullptr;
        const char* (*assemblyName)(ScriptingClassPtr) = nullptr;
    };
    void SetClassNameQueries(const ClassNames& queries);
    const ClassNames& GetClassNameQueries();
} // namespace TypeTreeCache

// Script look-ups of the type trees, installed by the managed-field transfer (main thread,
// at start-up). The null implementation looks nothing up: trees of script-backed objects
// are then built every time and never cached.
class TypeTreeScriptService
{
  public:
    KOLVI_SERVICE_ACCESS(TypeTreeScriptService)
    virtual ~TypeTreeScriptService() = default;
    // The managed class the object's script names (null: none); false when scripts are not
    // looked up at all.
    virtual bool ScriptClass(Object& object, ScriptingClassPtr& scriptClass) = 0;
    // Whether the object's script can provide its serialized layout.
    virtual bool CanProvideLayout(Object& object) = 0;
};

class NullTypeTreeScriptService : public TypeTreeScriptService
{
  public:
    bool ScriptClass(Object&, ScriptingClassPtr&) override { return false; }
    bool CanProvideLayout(Object&) override { return true; }
};
