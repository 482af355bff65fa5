#pragma once
// The objects held by serialize-by-reference fields of one transferred managed object.
// Writers and visitors register objects (an object's ID is its index in the object list;
// null is registered like any object); readers record fix-up sites per ID, which receive
// the referenced objects once they have been read after the object's fields.
//
// Storage: the object list lives in a managed array held by a strong GC handle, so objects
// the readers create stay alive while only the registry knows them; arrays and holder
// objects of recorded sites are kept alive the same way. Sites and the object index are
// native. One registry per transfer of one managed root, on one thread.

#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <unordered_map>
#include <vector>

struct CommandExecutionContext;

class ManagedReferencesRegistry
{
  public:
    ManagedReferencesRegistry();
    ~ManagedReferencesRegistry();
    ManagedReferencesRegistry(const ManagedReferencesRegistry&) = delete;
    ManagedReferencesRegistry& operator=(const ManagedReferencesRegistry&) = delete;

    // The object's ID; a new object (null included) is appended.
    int32_t Register(ScriptingObjectPtr object);
    // Records that the field at `offset` of the context's holder waits for object `id`.
    // An ID at or past the list's end appends one empty slot (IDs arrive densely); a
    // negative ID records nothing.
    void AddFieldFixup(int32_t id, const CommandExecutionContext& context, int32_t offset);
    void AddElementFixup(int32_t id, ScriptingArrayPtr array, int32_t index);

    int32_t GetObjectCount() const { return m_Count; }
    ScriptingObjectPtr GetObject(int32_t id) const;
    void SetObject(int32_t id, ScriptingObjectPtr object);
    bool IsEmpty() const { return m_Count == 0; }
    bool HasFixups() const { return m_FixupCount != 0; }
    // Every site of every slot, from ID 0, in recording order, receives the slot's object
    // (null for an empty slot); sites of IDs past the list's end are left alone.
    void ApplyFixups();

  private:
    struct Site
    {
        bool isElement;
        bool holderIsObject;
        void* holder;
        int32_t adjustment;
        int32_t offset;
        int32_t index;
    };

    void AppendSlot(ScriptingObjectPtr object);
    void KeepAlive(ScriptingObjectPtr object);
    static void Append(ScriptingGCHandle& handle, int32_t& count, ScriptingObjectPtr object);

    ScriptingGCHandle m_Objects;
    int32_t m_Count = 0;
    ScriptingGCHandle m_KeepAlive;
    int32_t m_KeepAliveCount = 0;
    std::unordered_map<ScriptingObjectPtr, int32_t> m_Index;
    std::unordered_map<int32_t, std::vector<Site>> m_Fixups;
    size_t m_FixupCount = 0;
};
