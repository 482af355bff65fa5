#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <mutex>

namespace
{
    const char* const kManagerClassNames[kManagerCount] = {
        "PlayerSettings",
        "InputManager",
        "TagManager",
        "AudioManager",
        "ScriptMapper",
        "MonoManager",
        "GraphicsSettings",
        "TimeManager",
        "DelayedCallManager",
        "PhysicsManager",
        "BuildSettings",
        "QualitySettings",
        "ResourceManager",
        "NavMeshProjectSettings",
        "Physics2DSettings",
        "ClusterInputManager",
        "RuntimeInitializeOnLoadManager",
        "KolviConnectSettings",
        "StreamingManager",
        "VFXManager",
        "OcclusionCullingSettings",
        "RenderSettings",
        "LightmapSettings",
        "NavMeshSettings",
    };

    // The class of each slot's manager, recorded at its first typed look-up once the object
    // is numbered. Not when it is put in: a manager may put itself in from a base class's
    // constructor, when its class is not yet its own.
    // Look-ups run on any thread (a loading thread asks for the quality settings) and the
    // first of them records: the pair is read as one under a sequence count (odd while a
    // record is written, written by one thread at a time), so that no reader takes one
    // manager's object with another's class.
    struct CheckedManager
    {
        std::atomic<uint32_t> sequence{0};
        std::atomic<const Object*> object{nullptr};
        std::atomic<const Kolvi::Type*> type{nullptr};
    };
    CheckedManager g_CheckedManagers[kManagerCount];
    std::mutex g_CheckedManagersWrite;

    void RecordCheckedManager(int slot, const Object* object, const Kolvi::Type* type)
    {
        std::lock_guard<std::mutex> hold(g_CheckedManagersWrite);
        CheckedManager& checked = g_CheckedManagers[slot];
        const uint32_t sequence = checked.sequence.load(std::memory_order_relaxed);
        checked.sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        checked.object.store(object, std::memory_order_relaxed);
        checked.type.store(type, std::memory_order_relaxed);
        checked.sequence.store(sequence + 2, std::memory_order_release);
    }

    // False while the slot's record is being written or when it changed during the read.
    bool ReadCheckedManager(int slot, const Object*& object, const Kolvi::Type*& type)
    {
        const CheckedManager& checked = g_CheckedManagers[slot];
        const uint32_t sequence = checked.sequence.load(std::memory_order_acquire);
        if ((sequence & 1) != 0)
            return false;
        object = checked.object.load(std::memory_order_relaxed);
        type = checked.type.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return checked.sequence.load(std::memory_order_relaxed) == sequence;
    }
} // namespace

ManagerContext& GetManagerContext()
{
    static ManagerContext s_Context;
    return s_Context;
}

void ManagerContext::InitializeClasses()
{
    for (int i = 0; i < kManagerCount; ++i)
    {
        m_ManagerNames[i] = kManagerClassNames[i];
        m_ManagerTypes[i] = kManagerClassNames[i][0] != 0 ? FindTypeByName(kManagerClassNames[i]) : nullptr;
    }
}

int ManagerContext::FindSlotForObject(const Object& object) const
{
    const Kolvi::Type* type = object.GetType();
    for (int i = 0; i < kManagerCount; ++i)
    {
        const Kolvi::Type* slotType = m_ManagerTypes[i];
        if (slotType == nullptr && kManagerClassNames[i][0] != 0)
            slotType = FindTypeByName(kManagerClassNames[i]);
        if (slotType != nullptr && type->IsDerivedFrom(slotType))
            return i;
    }
    return -1;
}

Object* GetManagerFromContext(int slot)
{
    if (slot < 0 || slot >= kManagerCount)
        return nullptr;
    return GetManagerContext().m_Managers[slot];
}

Object* GetManagerFromContextChecked(int slot)
{
    Object* manager = GetManagerFromContext(slot);
    if (manager == nullptr && slot >= 0 && slot < kManagerCount)
        ErrorStringFormat("The manager '%s' (slot %d) is not loaded", kManagerClassNames[slot], slot);
    return manager;
}

void SetManagerInContext(int slot, Object* manager)
{
    if (slot < 0 || slot >= kManagerCount)
    {
        ErrorStringFormat("SetManagerInContext: slot %d is out of range", slot);
        return;
    }
    GetManagerContext().m_Managers[slot] = manager;
    RecordCheckedManager(slot, nullptr, nullptr);
}

namespace
{
    // A slot's first look-up since it changed (and every look-up of a manager not yet
    // numbered): out of line, so the usual look-up saves no registers.
    [[gnu::noinline]] Object* CheckManagerClass(int slot, Object* manager, const Kolvi::Type* type)
    {
        const uint32_t index = manager->GetRuntimeTypeIndex();
        const Kolvi::Type* held =
            index != Object::kNoRuntimeTypeIndexInFlags ? Kolvi::Type::FindTypeByRuntimeTypeIndex(index) : nullptr;
        // Not numbered yet (still being made, or its class is not registered): asked each time.
        if (held == nullptr)
            return manager->IsDerivedFrom(type) ? manager : nullptr;
        RecordCheckedManager(slot, manager, held);
        return held->IsDerivedFrom(type) ? manager : nullptr;
    }
} // namespace

Object* GetManagerFromContextOfType(int slot, const Kolvi::Type* type)
{
    if (slot < 0 || slot >= kManagerCount)
        return nullptr;
    Object* manager = GetManagerContext().m_Managers[slot];
    if (manager == nullptr)
        return nullptr;
    const Object* checkedObject = nullptr;
    const Kolvi::Type* checkedType = nullptr;
    if (!ReadCheckedManager(slot, checkedObject, checkedType) || checkedObject != manager || checkedType == nullptr)
        return CheckManagerClass(slot, manager, type);
    return checkedType->IsDerivedFrom(type) ? manager : nullptr;
}

bool RegisterManagerInContext(Object* manager)
{
    if (manager == nullptr)
        return false;
    int slot = GetManagerContext().FindSlotForObject(*manager);
    if (slot < 0)
        return false;
    SetManagerInContext(slot, manager);
    return true;
}

void RemoveManagerFromContext(const Object* manager)
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kManagerCount; ++i)
    {
        if (context.m_Managers[i] == manager)
        {
            context.m_Managers[i] = nullptr;
            RecordCheckedManager(i, nullptr, nullptr);
        }
    }
}

bool IsManagedScriptingAvailable()
{
    return GetManagerFromContext(kMonoManager) != nullptr;
}
