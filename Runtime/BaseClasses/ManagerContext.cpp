#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"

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
    for (Object*& slot : context.m_Managers)
    {
        if (slot == manager)
            slot = nullptr;
    }
}

bool IsManagedScriptingAvailable()
{
    return GetManagerFromContext(kMonoManager) != nullptr;
}
