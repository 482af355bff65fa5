/*
 * Gives each referenced object a number and later stores the objects into the places that refer to
 * them by number. Writing goes through Register, which hands out IDs in order of first appearance.
 * Reading records fixups while the objects may not exist yet, fills the slots with SetObject, and
 * then calls ApplyFixups. Slots and holders live in managed arrays behind strong handles, so the
 * garbage collector keeps them while the registry exists.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

#include <cstring>

namespace
{
    ScriptingClassPtr SystemObjectClass()
    {
        // Looked up on first use and then reused for each array the registry grows.
        static ScriptingClassPtr s_Class = nullptr;
        if (s_Class == nullptr)
            s_Class = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Object");
        return s_Class;
    }
} // namespace

ManagedReferencesRegistry::ManagedReferencesRegistry() = default;

ManagedReferencesRegistry::~ManagedReferencesRegistry()
{
    m_Objects.ReleaseAndClear();
    m_KeepAlive.ReleaseAndClear();
}

void ManagedReferencesRegistry::Append(ScriptingGCHandle& handle, int32_t& count, ScriptingObjectPtr object)
{
    ScriptingArrayPtr array = handle.Resolve();
    const int32_t capacity = ScriptingArrayLength(array);
    if (count >= capacity)
    {
        // Capacity goes 0, 8, 16, 32 and so on. When the ninth object arrives, count is 8 and 64
        // bytes of references are copied over.
        ScriptingArrayPtr grown = ScriptingArrayNew(SystemObjectClass(), 8, capacity ? int64_t(capacity) * 2 : 8);
        if (array != nullptr)
            std::memcpy(ScriptingArrayElementPtr(grown, 0, 8), ScriptingArrayElementPtr(array, 0, 8),
                        size_t(count) * 8);
        // The old array stays held until its contents are copied; only then does the handle switch
        // to the new one.
        handle.ReleaseAndClear();
        handle.AcquireStrong(grown);
        array = grown;
    }
    ScriptingArraySetRef(array, count, object);
    ++count;
}

void ManagedReferencesRegistry::AppendSlot(ScriptingObjectPtr object)
{
    Append(m_Objects, m_Count, object);
}

void ManagedReferencesRegistry::KeepAlive(ScriptingObjectPtr object)
{
    if (object != nullptr)
        Append(m_KeepAlive, m_KeepAliveCount, object);
}

int32_t ManagedReferencesRegistry::Register(ScriptingObjectPtr object)
{
    // Found by object pointer, so two equal but separate objects get separate IDs. Null is a key
    // like the others: it takes one slot and shares that ID from then on.
    auto found = m_Index.find(object);
    if (found != m_Index.end())
        return found->second;
    const int32_t id = m_Count;
    AppendSlot(object);
    m_Index.emplace(object, id);
    return id;
}

ScriptingObjectPtr ManagedReferencesRegistry::GetObject(int32_t id) const
{
    if (id < 0 || id >= m_Count)
        return nullptr;
    return *ScriptingArrayElementPtrRef(m_Objects.Resolve(), id);
}

void ManagedReferencesRegistry::SetObject(int32_t id, ScriptingObjectPtr object)
{
    // IDs outside the existing slots are ignored, so a slot must have been appended first. m_Index
    // is not updated here.
    if (id >= 0 && id < m_Count)
        ScriptingArraySetRef(m_Objects.Resolve(), id, object);
}

void ManagedReferencesRegistry::AddFieldFixup(int32_t id, const CommandExecutionContext& context, int32_t offset)
{
    if (id < 0 || context.holder == nullptr)
        return;
    // A reference can be met before its object is read, so an empty slot is reserved for it.
    if (id >= m_Count)
        AppendSlot(nullptr);
    // Interior pointers keep their objects alive too (raw value holders).
    KeepAlive(context.holder);
    m_Fixups[id].push_back({false, context.holderIsObject, context.holder, context.valueBaseAdjustment, offset, 0});
    ++m_FixupCount;
}

void ManagedReferencesRegistry::AddElementFixup(int32_t id, ScriptingArrayPtr array, int32_t index)
{
    if (id < 0 || array == nullptr)
        return;
    if (id >= m_Count)
        AppendSlot(nullptr);
    KeepAlive(array);
    m_Fixups[id].push_back({true, true, array, -1, 0, index});
    ++m_FixupCount;
}

void ManagedReferencesRegistry::ApplyFixups()
{
    for (int32_t id = 0; id < m_Count; ++id)
    {
        auto sites = m_Fixups.find(id);
        if (sites == m_Fixups.end())
            continue;
        // Read at this point and not when the fixup was recorded, so SetObject has to be called
        // first. A slot still empty stores null into its sites.
        ScriptingObjectPtr object = GetObject(id);
        for (const Site& site : sites->second)
        {
            if (site.isElement)
            {
                // The array's length is checked again at the time of the store, and an index
                // outside it is skipped.
                if (site.index >= 0 && site.index < ScriptingArrayLength(site.holder))
                    ScriptingArraySetRef(site.holder, site.index, object);
                continue;
            }
            uint8_t* base = static_cast<uint8_t*>(site.holder);
            // An object holder is addressed from its own start, so offset 24 means base + 24. A
            // raw value holder also needs its recorded adjustment to reach the same field.
            uint8_t* field = site.holderIsObject ? base + site.offset : base + site.adjustment + site.offset - 16;
            ScriptingStoreRef(reinterpret_cast<void**>(field), object);
        }
    }
}
