// MonoBehaviour's side of OnRenderObject, OnRenderImage, OnGUI and
// OnAudioFilterRead, driven by the modules installed through MonoBehaviourHooks.h.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Core/Seams/Seams.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    bool g_HasRenderHooks = false;
    bool g_HasGUIHooks = false;
    bool g_HasAudioHooks = false;
    MonoBehaviourRenderHooks g_RenderHooks;
    MonoBehaviourGUIHooks g_GUIHooks;
    MonoBehaviourAudioHooks g_AudioHooks;

    bool CarriesAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
    {
        return attributeClass != nullptr && ScriptingMethodHasAttribute(method, attributeClass);
    }

    // The render module's camera type when it gave one, else the registered "Camera".
    const Kolvi::Type* CameraType()
    {
        if (g_HasRenderHooks && g_RenderHooks.cameraType != nullptr)
            return g_RenderHooks.cameraType;
        return Kolvi::Type::FindTypeByName("Camera");
    }

    bool HasCamera(GameObject* gameObject)
    {
        const Kolvi::Type* camera = CameraType();
        return gameObject != nullptr && camera != nullptr && gameObject->QueryComponentByType(camera) != nullptr;
    }

    void InvokeWithContext(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr a = nullptr,
                           ScriptingObjectPtr b = nullptr, int argumentCount = 0)
    {
        ScriptingInvocation invocation(behaviour.GetInstance(), method);
        invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
        if (argumentCount >= 1)
            invocation.Arguments().AddObject(a);
        if (argumentCount >= 2)
            invocation.Arguments().AddObject(b);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
} // namespace

void SetMonoBehaviourRenderHooks(const MonoBehaviourRenderHooks* hooks)
{
    g_HasRenderHooks = hooks != nullptr;
    g_RenderHooks = hooks ? *hooks : MonoBehaviourRenderHooks();
}

const MonoBehaviourRenderHooks* GetMonoBehaviourRenderHooks()
{
    return g_HasRenderHooks ? &g_RenderHooks : nullptr;
}

void SetMonoBehaviourGUIHooks(const MonoBehaviourGUIHooks* hooks)
{
    g_HasGUIHooks = hooks != nullptr;
    g_GUIHooks = hooks ? *hooks : MonoBehaviourGUIHooks();
}

void SetMonoBehaviourAudioHooks(const MonoBehaviourAudioHooks* hooks)
{
    g_HasAudioHooks = hooks != nullptr;
    g_AudioHooks = hooks ? *hooks : MonoBehaviourAudioHooks();
}

void MonoBehaviour::AddRenderAndGUIHooks()
{
    if (m_ScriptCache == nullptr)
        return;
    if (m_ScriptCache->GetMethod(kMessageOnRenderObject) != nullptr && g_HasRenderHooks &&
        g_RenderHooks.onRenderObjectList != nullptr)
    {
        m_OnRenderObjectNode.RemoveFromList();
        g_RenderHooks.onRenderObjectList->push_back(m_OnRenderObjectNode);
    }
    if (m_ScriptCache->GetMethod(kMessageOnGUI) != nullptr)
    {
        if (g_HasGUIHooks && g_GUIHooks.linkOnGUI != nullptr)
        {
            if (g_GUIHooks.getGUILayoutFlag != nullptr)
                m_GUILayoutFlag = g_GUIHooks.getGUILayoutFlag(m_ScriptCache->GetClass());
            g_GUIHooks.linkOnGUI(m_OnGUINode);
        }
        else
            LogPrintf("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
}

void MonoBehaviour::RemoveRenderAndGUIHooks()
{
    m_OnRenderObjectNode.RemoveFromList();
    m_OnGUINode.RemoveFromList();
}

void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return;
    CallStart();
    ScriptingMethodPtr method = m_ScriptCache->GetMethod(kMessageOnRenderObject);
    if (method != nullptr && IsInstanceAlive() && HasGameObjectAndActive())
        InvokeWithContext(*this, method);
}

void MonoBehaviour::AddImageEffect()
{
    if (m_ScriptCache == nullptr || !g_HasRenderHooks || g_RenderHooks.addImageFilter == nullptr)
        return;
    ScriptingMethodPtr method = m_ScriptCache->GetMethod(kMessageOnRenderImage);
    GameObject* gameObject = GetGameObjectPtr();
    if (method == nullptr || !HasCamera(gameObject))
        return;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    MonoBehaviourImageFilter filter;
    filter.behaviour = this;
    filter.callback = &MonoBehaviour::RenderImageFilter;
    filter.transformsToLDR = CarriesAttribute(method, core.imageEffectTransformsToLDR) ? 1 : 0;
    filter.usesCommandBuffer = CarriesAttribute(method, core.imageEffectUsesCommandBuffer) ? 1 : 0;
    if (CarriesAttribute(method, core.imageEffectOpaque))
        filter.stage = 0;
    else if (CarriesAttribute(method, core.imageEffectAfterScale))
        filter.stage = 2;
    else
        filter.stage = 1;
    g_RenderHooks.addImageFilter(*gameObject, filter);
}

void MonoBehaviour::RemoveImageEffect()
{
    if (m_ScriptCache == nullptr || GetInstance() == nullptr || !g_HasRenderHooks ||
        g_RenderHooks.removeImageFilter == nullptr || m_ScriptCache->GetMethod(kMessageOnRenderImage) == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (!HasCamera(gameObject))
        return;
    // Cameras match filters by behaviour and callback.
    MonoBehaviourImageFilter filter;
    filter.behaviour = this;
    filter.callback = &MonoBehaviour::RenderImageFilter;
    g_RenderHooks.removeImageFilter(*gameObject, filter);
}

void MonoBehaviour::RenderImageFilter(Object* object, Object* source, Object* destination)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour == nullptr || behaviour->m_ScriptCache == nullptr ||
        behaviour->m_ScriptCache->IsStateMachineBehaviour() || behaviour->GetInstance() == nullptr)
        return;
    behaviour->CallStart();
    ScriptingMethodPtr method = behaviour->m_ScriptCache->GetMethod(kMessageOnRenderImage);
    if (method == nullptr || !behaviour->IsInstanceAlive())
        return;
    InvokeWithContext(*behaviour, method, Scripting::GetManagedWrapperForObject(source),
                      Scripting::GetManagedWrapperForObject(destination), 2);
}

int32_t MonoBehaviour::DoGUI(int32_t a, int32_t b, int32_t c)
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return 0;
    ScriptingMethodPtr method = m_ScriptCache->GetMethod(kMessageOnGUI);
    if (method == nullptr || !g_HasGUIHooks || g_GUIHooks.callOnGUI == nullptr)
        return 0;
    CallStart();
    if (!IsInstanceAlive())
        return 0;
    return g_GUIHooks.callOnGUI(c, GetOrCreateGUIState(), a, b, method, GetInstanceID());
}

MonoBehaviourGUIState* MonoBehaviour::GetOrCreateGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = KOLVI_NEW(MonoBehaviourGUIState, kMemScriptManager)();
    return m_GUIState;
}

void* MonoBehaviour::GetOrCreateAudioCustomFilter()
{
    if (!g_HasAudioHooks || g_AudioHooks.createFilter == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        if (m_ScriptCache == nullptr || m_ScriptCache->GetMethod(kMessageOnAudioFilterRead) == nullptr ||
            !HasGameObjectAndActive())
            return nullptr;
        m_AudioCustomFilter = g_AudioHooks.createFilter(*this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return g_AudioHooks.getHandle ? g_AudioHooks.getHandle(m_AudioCustomFilter) : m_AudioCustomFilter;
}

void* MonoBehaviour::GetAudioCustomFilterDSP()
{
    if (!g_HasAudioHooks || m_AudioCustomFilter == nullptr || g_AudioHooks.getDSP == nullptr)
        return nullptr;
    return g_AudioHooks.getDSP(m_AudioCustomFilter);
}

void MonoBehaviour::SetAudioCustomFilterBypass(bool bypass)
{
    if (!g_HasAudioHooks || g_AudioHooks.setBypass == nullptr)
        return;
    if (void* handle = GetOrCreateAudioCustomFilter())
        g_AudioHooks.setBypass(handle, bypass);
}

void MonoBehaviour::ReleaseModuleHooks()
{
    RemoveRenderAndGUIHooks();
    if (m_AudioCustomFilter != nullptr)
    {
        if (g_HasAudioHooks && g_AudioHooks.releaseFilter != nullptr)
            g_AudioHooks.releaseFilter(m_AudioCustomFilter);
        m_AudioCustomFilter = nullptr;
    }
    if (m_GUIState != nullptr)
        KOLVI_DELETE(m_GUIState, kMemScriptManager);
}

KOLVI_SEAMS(MonoBehaviourRenderHooks, "MonoBehaviourRenderHooks", &g_RenderHooks,
            KOLVI_SEAM(MonoBehaviourRenderHooks, onRenderObjectList, Subsystem::kRenderLoop),
            KOLVI_NOT_A_SEAM(MonoBehaviourRenderHooks, cameraType),
            KOLVI_SEAM(MonoBehaviourRenderHooks, addImageFilter, Subsystem::kCameras),
            KOLVI_SEAM(MonoBehaviourRenderHooks, removeImageFilter, Subsystem::kCameras))

KOLVI_SEAMS(MonoBehaviourGUIHooks, "MonoBehaviourGUIHooks", &g_GUIHooks,
            KOLVI_SEAM(MonoBehaviourGUIHooks, getGUILayoutFlag, Subsystem::kImmediateGUI),
            KOLVI_SEAM(MonoBehaviourGUIHooks, linkOnGUI, Subsystem::kImmediateGUI),
            KOLVI_SEAM(MonoBehaviourGUIHooks, callOnGUI, Subsystem::kImmediateGUI))

KOLVI_SEAMS(MonoBehaviourAudioHooks, "MonoBehaviourAudioHooks", &g_AudioHooks,
            KOLVI_SEAM(MonoBehaviourAudioHooks, createFilter, Subsystem::kAudio),
            KOLVI_SEAM(MonoBehaviourAudioHooks, getHandle, Subsystem::kAudio),
            KOLVI_SEAM(MonoBehaviourAudioHooks, getDSP, Subsystem::kAudio),
            KOLVI_SEAM(MonoBehaviourAudioHooks, setBypass, Subsystem::kAudio),
            KOLVI_SEAM(MonoBehaviourAudioHooks, releaseFilter, Subsystem::kAudio))
