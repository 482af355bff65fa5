#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    const char* const kMessageNames[kMessageFixedCount] = {
        "Update",     "LateUpdate",        "FixedUpdate",       "Awake",        "__internalAwake",
        "Start",      "Main",              "OnRenderObject",    "OnEnable",     "OnEnableINTERNAL",
        "OnDisable",  "OnDisableINTERNAL", "Start",             "Main",         "OnRenderImage",
        "OnDrawGizmos", "OnGUI",           "OnValidate",        "OnDestroy",    "OnAudioFilterRead",
        "OnDidApplyAnimationProperties", "", "", "", "", "", "", ""};

    bool ReturnsEnumerator(ScriptingMethodPtr method)
    {
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ScriptingTypePtr type = ScriptingMethodGetReturnType(method);
        ScriptingClassPtr klass = type ? ScriptingTypeToClass(type) : nullptr;
        return klass != nullptr && common != nullptr && common->iEnumerator != nullptr &&
               ScriptingClassIsSubclassOf(klass, common->iEnumerator);
    }

    // Instance or static method of that name with no parameters in the class or its bases.
    ScriptingMethodPtr FindNoArgumentMethod(ScriptingClassPtr klass, const char* name)
    {
        return ScriptingClassFindMethod(klass, name, 0, 0, nullptr);
    }
} // namespace

const char* MonoScriptCache::GetMessageName(int message)
{
    return message >= 0 && message < kMessageFixedCount ? kMessageNames[message] : "";
}

MonoScriptCache* MonoScriptCache::Create(ScriptingClassPtr klass, int32_t executionOrder)
{
    MonoScriptCache* cache = KOLVI_NEW(MonoScriptCache, kMemScriptManager)();
    cache->m_ExecutionOrder = executionOrder;
    cache->Build(klass);
    return cache;
}

MonoScriptCache* MonoScriptCache::GetOrCreate(ScriptingClassPtr klass, int32_t executionOrder)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && klass != nullptr)
        if (MonoScriptCache* existing = manager->FindScriptCache(klass))
        {
            existing->Retain();
            return existing;
        }
    MonoScriptCache* cache = Create(klass, executionOrder);
    if (manager != nullptr && klass != nullptr)
    {
        cache->Retain(); // the registry's reference
        manager->RegisterScriptCache(cache);
    }
    return cache;
}

void MonoScriptCache::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MonoScriptCache* self = this;
        KOLVI_DELETE(self, kMemScriptManager);
    }
}

void MonoScriptCache::Build(ScriptingClassPtr klass)
{
    m_Class = klass;
    m_Key = ~reinterpret_cast<uint64_t>(klass);
    if (klass == nullptr)
    {
        m_ScriptKind = kScriptKindNoClass;
        return;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
        m_ScriptKind = kScriptKindGeneric;
    else if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        m_ScriptKind = kScriptKindAbstract;
    else if (core.monoBehaviour && ScriptingClassIsSubclassOf(klass, core.monoBehaviour))
        m_ScriptKind = kScriptKindBehaviour;
    else if (core.scriptableObject && ScriptingClassIsSubclassOf(klass, core.scriptableObject))
        m_ScriptKind = kScriptKindScriptableObject;
    else
        m_ScriptKind = kScriptKindNotDerived;
    if (m_ScriptKind < 0)
        return;
    // A stored order of 0 defers to the class's DefaultExecutionOrder.
    if (m_ExecutionOrder == 0)
        m_ExecutionOrder = ManagedAttributeManager::GetDefaultExecutionOrder(klass);

    for (int message = 0; message < kMessageFixedCount; ++message)
    {
        const char* name = kMessageNames[message];
        if (name[0] == '\0' || message == kMessageOnRenderImage || message == kMessageOnAudioFilterRead)
            continue;
        ScriptingMethodPtr method = FindNoArgumentMethod(klass, name);
        if (method == nullptr)
            continue;
        // Methods of the engine's own base classes are not script messages.
        ScriptingClassPtr owner = ScriptingMethodGetClass(method);
        if (owner == core.monoBehaviour || owner == core.behaviour || owner == core.component ||
            owner == core.object || owner == core.scriptableObject)
            continue;
        const bool coroutine = ReturnsEnumerator(method);
        const bool coroutineAllowed = message == kMessageStart || message == kMessageMain;
        if (coroutine && !coroutineAllowed)
            continue;
        m_Methods[message] = method;
    }
    m_Methods[kMessageOnRenderImage] = ScriptingClassFindMethod(klass, "OnRenderImage", 2, 0, nullptr);
    m_Methods[kMessageOnAudioFilterRead] = ScriptingClassFindMethod(klass, "OnAudioFilterRead", 2, 0, nullptr);
}
