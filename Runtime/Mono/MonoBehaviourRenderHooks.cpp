// MonoBehaviour's side of OnRenderObject, OnRenderImage, OnGUI and
// OnAudioFilterRead, driven by the modules installed through MonoBehaviourHooks.h and, for
// the audio filters, by the audio module's IAudio (without it no filter is made).
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/IAudio.h"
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
    // An attribute class that was not found counts as an attribute the method does not carry.
    bool CarriesAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
    {
        return attributeClass != nullptr && ScriptingMethodHasAttribute(method, attributeClass);
    }

    // The render module's camera type when it gave one, else the registered "Camera".
    const Kolvi::Type* CameraType()
    {
        if (const Kolvi::Type* type = MonoBehaviourRenderService::Get().CameraType())
            return type;
        return Kolvi::Type::FindTypeByName("Camera");
    }

    // Without a known camera type or a game object the answer is false, which makes AddImageEffect
    // and RemoveImageEffect do nothing.
    bool HasCamera(GameObject* gameObject)
    {
        const Kolvi::Type* camera = CameraType();
        return gameObject != nullptr && camera != nullptr && gameObject->QueryComponentByType(camera) != nullptr;
    }

    // The count, not a null test, decides how many arguments are passed, so a null a or b still
    // fills its parameter. The method must not be null; callers check that first. The script's
    // return value is dropped, so no coroutine starts from here.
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

KOLVI_SERVICE(MonoBehaviourRenderService, NullMonoBehaviourRenderService, Subsystem::kCameras)
KOLVI_SERVICE(MonoBehaviourGUIService, NullMonoBehaviourGUIService, Subsystem::kImmediateGUI)

void MonoBehaviour::AddRenderAndGUIHooks()
{
    if (m_ScriptCache == nullptr)
        return;
    BehaviourList* renderObjects = MonoBehaviourRenderService::Get().OnRenderObjectList();
    if (m_ScriptCache->GetMethod(kMessageOnRenderObject) != nullptr && renderObjects != nullptr)
    {
        // Unlinking first keeps the node in the list once, at its end, when the hooks are added
        // again without a removal in between.
        m_OnRenderObjectNode.RemoveFromList();
        renderObjects->push_back(m_OnRenderObjectNode);
    }
    if (m_ScriptCache->GetMethod(kMessageOnGUI) != nullptr)
    {
        if (!MonoBehaviourGUIService::IsNull())
        {
            MonoBehaviourGUIService& gui = MonoBehaviourGUIService::Get();
            // The flag is read from the script class before the node is linked, so it is already
            // set when the GUI module first walks to this behaviour.
            m_GUILayoutFlag = gui.GUILayoutFlag(m_ScriptCache->GetClass());
            gui.LinkOnGUI(m_OnGUINode);
        }
        else
            LogPrintf("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
}

// Both nodes are unlinked without asking whether the script has the methods, so removal also works
// when the cache is already gone.
void MonoBehaviour::RemoveRenderAndGUIHooks()
{
    m_OnRenderObjectNode.RemoveFromList();
    m_OnGUINode.RemoveFromList();
}

void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return;
    // Start has to run before the first render callback. It is script code that may destroy or
    // deactivate the object, hence the tests for a live instance and an active game object after
    // it and not before.
    CallStart();
    ScriptingMethodPtr method = m_ScriptCache->GetMethod(kMessageOnRenderObject);
    if (method != nullptr && IsInstanceAlive() && HasGameObjectAndActive())
        InvokeWithContext(*this, method);
}

// Describes the script's OnRenderImage as a filter and hands it to the render module. It needs a
// camera on the same game object; otherwise nothing is added.
void MonoBehaviour::AddImageEffect()
{
    if (m_ScriptCache == nullptr || MonoBehaviourRenderService::IsNull())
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
    // Stage 0 is for the opaque attribute, 2 for the after-scale attribute and 1 for a method with
    // neither. A method carrying both gets 0, because opaque is tested first.
    if (CarriesAttribute(method, core.imageEffectOpaque))
        filter.stage = 0;
    else if (CarriesAttribute(method, core.imageEffectAfterScale))
        filter.stage = 2;
    else
        filter.stage = 1;
    MonoBehaviourRenderService::Get().AddImageFilter(*gameObject, filter);
}

// Repeats the conditions of AddImageEffect, so a script that could not have added a filter does
// not ask for a removal. Stage and attribute flags are left unset, as they play no part in the
// match.
void MonoBehaviour::RemoveImageEffect()
{
    if (m_ScriptCache == nullptr || GetInstance() == nullptr || MonoBehaviourRenderService::IsNull() ||
        m_ScriptCache->GetMethod(kMessageOnRenderImage) == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (!HasCamera(gameObject))
        return;
    // Cameras match filters by behaviour and callback.
    MonoBehaviourImageFilter filter;
    filter.behaviour = this;
    filter.callback = &MonoBehaviour::RenderImageFilter;
    MonoBehaviourRenderService::Get().RemoveImageFilter(*gameObject, filter);
}

// Static, so that one function pointer serves all behaviours and can be compared on removal; the
// behaviour itself arrives as the first argument. Unlike CallOnRenderObject, it does not test
// whether the game object is active.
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

// Returns 0 whenever OnGUI is not run, including when Start destroyed the instance just before.
// Note that c goes to the GUI module first, ahead of the state, a and b.
int32_t MonoBehaviour::DoGUI(int32_t a, int32_t b, int32_t c)
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return 0;
    ScriptingMethodPtr method = m_ScriptCache->GetMethod(kMessageOnGUI);
    if (method == nullptr || MonoBehaviourGUIService::IsNull())
        return 0;
    CallStart();
    if (!IsInstanceAlive())
        return 0;
    return MonoBehaviourGUIService::Get().CallOnGUI(c, GetOrCreateGUIState(), a, b, method, GetInstanceID());
}

// The state is made on first use, so behaviours that never reach OnGUI cost nothing. This
// behaviour owns it and frees it in ReleaseModuleHooks with the same memory label.
MonoBehaviourGUIState* MonoBehaviour::GetOrCreateGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = KOLVI_NEW(MonoBehaviourGUIState, kMemScriptManager)();
    return m_GUIState;
}

// The method and active tests guard only the creation. Once the filter exists, its DSP is returned
// even if the game object has since become inactive.
void* MonoBehaviour::GetOrCreateAudioCustomFilter()
{
    IAudio& audio = IAudio::Get();
    if (m_AudioCustomFilter == nullptr)
    {
        if (m_ScriptCache == nullptr || m_ScriptCache->GetMethod(kMessageOnAudioFilterRead) == nullptr ||
            !HasGameObjectAndActive())
            return nullptr;
        m_AudioCustomFilter = audio.CreateScriptFilter(this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio.GetOrCreateScriptFilterDSP(static_cast<AudioCustomFilter*>(m_AudioCustomFilter));
}

// Pure lookup: unlike GetOrCreateAudioCustomFilter it never makes a filter, so null can simply
// mean that none was needed yet.
void* MonoBehaviour::GetAudioCustomFilterDSP()
{
    if (m_AudioCustomFilter == nullptr)
        return nullptr;
    return IAudio::Get().GetScriptFilterDSP(static_cast<AudioCustomFilter*>(m_AudioCustomFilter));
}

// May create the filter as a side effect, even when bypass is true. Without a DSP the request is
// dropped and not remembered.
void MonoBehaviour::SetAudioCustomFilterBypass(bool bypass)
{
    if (void* handle = GetOrCreateAudioCustomFilter())
        IAudio::Get().SetDSPBypass(static_cast<ak::DSP*>(handle), bypass);
}

// Unlinks the list nodes first, so the render and GUI lists no longer lead to this behaviour while
// its filter and GUI state are torn down.
void MonoBehaviour::ReleaseModuleHooks()
{
    RemoveRenderAndGUIHooks();
    if (m_AudioCustomFilter != nullptr)
    {
        IAudio::Get().DestroyScriptFilter(static_cast<AudioCustomFilter*>(m_AudioCustomFilter));
        // Cleared so that a later call neither hands out nor destroys the released filter again.
        m_AudioCustomFilter = nullptr;
    }
    if (m_GUIState != nullptr)
        KOLVI_DELETE(m_GUIState, kMemScriptManager);
}
