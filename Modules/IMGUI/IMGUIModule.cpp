/*
 * Connects the immediate-mode GUI core to the engine: it supplies the GUI's materials and clip
 * texture, the device side of clipping, calls into managed GUI code, and the list of behaviours
 * that have OnGUI. Initialize builds the shared state and installs the service objects, and
 * Cleanup uninstalls them before freeing what they use. A display request enters through
 * DisplayGUI, which refreshes the manager's behaviours, feeds it queued input events when the
 * display is 0, then repaints. The manager reaches scripts through wrapper objects, and
 * CallOnGUIOfBehaviour reports an exception back to the matching wrapper by instance ID.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Modules/IMGUI/IMGUIStyleFieldCodec.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/GUIStyleFieldCodec.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Generated/GUIModulesScriptingClasses.h"
#include "Runtime/Scripting/Generated/InputLegacyScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <array>
#include <map>
#include <memory>

namespace
{
    // Shared by the GUI materials and the clip texture, despite the name.
    constexpr int32_t kGUIMaterialHideFlags = 61;

    // One lazily created material. When manualSRGB is set, _ManualTex2SRGB is written on the
    // material once, at creation; the pointer stays null until the shader has been found.
    struct MaterialSlot
    {
        const char* shader;
        bool manualSRGB;
        Material* material = nullptr;
    };
    // The order is a contract: the four getters below pass fixed indices 0 to 3 to GUIMaterial, so
    // a reordered entry would hand callers the wrong shader.
    std::array<MaterialSlot, 4> s_Materials = {{{"Hidden/Internal-GUITextureClip", true},
                                                {"Hidden/Internal-GUITextureBlit", true},
                                                {"Hidden/Internal-GUIRoundedRect", true},
                                                {"Hidden/Internal-GUITextureClipText", false}}};
    Texture2D* s_ClipTexture = nullptr;
    // Real time of each display's last press, release or key press (the text cursor's
    // blink starts there).
    std::array<float, kGUIDisplayCount> s_LastInputTime{};
    const ProfilerMarker s_RepaintMarker(4, "GUI.Repaint");
    const ProfilerMarker s_EventsMarker(4, "GUI.ProcessEvents");

    // Runs whenever a GUI material is first created, and does nothing once the texture exists. If
    // InitTexture fails, s_ClipTexture stays null, so the creation of the next material tries
    // again.
    void MakeClipTexture()
    {
        if (s_ClipTexture != nullptr)
            return;
        Texture2D* texture = Object::Produce<Texture2D>();
        texture->SetHideFlags(kGUIMaterialHideFlags);
        texture->SetName("KolviGUIClip");
        if (!texture->InitTexture(16, 16, kTexFormatAlpha8, kTextureCreationNone, 1, 1))
        {
            Object::DestroyAndFree(texture);
            return;
        }
        // One byte per texel, matching the 16 by 16 Alpha8 texture, so sizeof(texels) is the 256
        // bytes uploaded. The outermost ring is 0 and the inner 14 by 14 block is 255: sampling
        // inside the visible rectangle gives full alpha, and beyond its edge gives none.
        // AimGUIClipTexture relies on the ring being exactly one texel wide.
        uint8_t texels[16 * 16];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                texels[y * 16 + x] = (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255;
        texture->LoadRawTextureData(texels, sizeof(texels));
        texture->Apply(false, false);
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        s_ClipTexture = texture;
        // Bound once for every shader: the GUI shaders read it as a global, never as a material's.
        ShaderTextureSource described;
        if (DescribeTextureForSheet(texture->GetInstanceID(), described))
            GetDefaultPassContext().properties.SetTexture(TexturePropertyNames(FastPropertyName("_GUIClipTexture")),
                                                          &described);
    }

    // Returns null while the script mapper, the shader or the material is unavailable. A failure
    // is not remembered, so each later call tries again; callers must cope with null.
    Material* GUIMaterial(size_t index)
    {
        MaterialSlot& slot = s_Materials[index];
        if (slot.material != nullptr)
            return slot.material;
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(slot.shader) : nullptr;
        if (shader == nullptr)
            return nullptr;
        slot.material = Material::CreateMaterialFromShader(shader, kGUIMaterialHideFlags);
        if (slot.material == nullptr)
            return nullptr;
        // Read only here, so a material keeps the colour space setting that was active when it was
        // made, until ForgetMaterials drops it.
        if (slot.manualSRGB)
            slot.material->SetFloat(FastPropertyName("_ManualTex2SRGB"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
        MakeClipTexture();
        return slot.material;
    }

    // Destroys the materials and the clip texture and nulls every pointer, so a later GUIMaterial
    // call builds them afresh instead of returning a freed object.
    void ForgetMaterials()
    {
        for (MaterialSlot& slot : s_Materials)
        {
            if (slot.material != nullptr)
                Object::DestroyAndFree(slot.material);
            slot.material = nullptr;
        }
        if (s_ClipTexture != nullptr)
        {
            // The global binding is cleared before the texture is destroyed; otherwise the default
            // property sheet would go on naming a texture that no longer exists.
            GetDefaultPassContext().properties.SetTextureByID(FastPropertyName("_GUIClipTexture"), 0, kTexDim2D, 0);
            Object::DestroyAndFree(s_ClipTexture);
        }
        s_ClipTexture = nullptr;
    }

    // ---- the device side of the clip stack ------------------------------------------
    class DeviceClip final : public GUIClipDevice
    {
      public:
        // The display index is ignored: an active render texture decides the size, then the
        // screen, and with neither the size is zero by zero.
        Vector2f GetTargetSize(int32_t) override
        {
            if (RenderTexture* active = RenderTexture::GetActive())
                return Vector2f(float(active->GetDataWidth()), float(active->GetDataHeight()));
            ScreenManager* screen = GetScreenManagerPtr();
            return screen != nullptr ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0, 0);
        }
        void SetPixelAlignmentTargetSize(const Vector2f& size) override { SetGUIPixelSnapScreenSize(size); }
        // The casts drop fractions, so a viewport x of 10.7 becomes 10.
        void SetViewport(const Rectf& viewport) override
        {
            if (HasGfxDevice())
                GetGfxDevice().SetViewport(
                    RectInt(int(viewport.x), int(viewport.y), int(viewport.width), int(viewport.height)));
        }
        void SetPixelAlignmentMatrices(const Matrix4x4f& projection, const Matrix4x4f& inverse) override
        {
            SetGUIPixelSnapMatrices(projection, inverse);
        }
        void SetProjectionAndView(const Matrix4x4f& projection, const Matrix4x4f& view) override
        {
            if (!HasGfxDevice())
                return;
            GfxDevice& device = GetGfxDevice();
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            // The world matrix is reset as well, so a transform left by earlier drawing cannot
            // shift the GUI.
            device.SetWorldMatrix(Matrix4x4f::identity);
        }
        void AimClipTexture(const Rectf& visibleRect) override { AimGUIClipTexture(visibleRect); }
    };
    DeviceClip s_DeviceClip;

    // While the managed domain unloads and reloads, OnGUI methods and the managed GUI they
    // call are on their way out: a GUI event then calls nothing.
    void SuspendOnGUI()
    {
        if (GUIStatesExist())
            GetSharedGUIState().suspended = 1;
    }
    void ResumeOnGUI()
    {
        if (GUIStatesExist())
            GetSharedGUIState().suspended = 0;
    }

    // Stateless forwarders to the generated managed proxies. The one instance below is static
    // because the GUI core is given its address, which Cleanup withdraws.
    class ManagedCalls final : public GUIManagedCalls
    {
      public:
        void TakeCapture() override { InvokeGUIUtilityTakeCapture(); }
        void RemoveCapture() override { InvokeGUIUtilityRemoveCapture(); }
        void MarkGUIChanged() override { InvokeGUIUtilityMarkGUIChanged(); }
        void MakeMasterEventCurrent(int32_t displayIndex) override { InvokeEventMakeMasterEventCurrent(displayIndex); }
        void SetMouseMoved() override { InvokeSendMouseEventsSetMouseMoved(); }
    };
    ManagedCalls s_ManagedCalls;

    // ---- behaviours with OnGUI ------------------------------------------------------
    class ScriptGUIBehaviour final : public GUIBehaviour
    {
      public:
        // The lookup goes through Get, so the behaviour's instance ID must already be assigned.
        // Without a live behaviour or a script class, the query is made with a null type.
        explicit ScriptGUIBehaviour(int32_t instanceID) : m_InstanceID(instanceID)
        {
            // The displays the class's OnGUI draws on, asked once: display 0 unless it says.
            MonoBehaviour* b = Get();
            MonoScriptCache* cache = b != nullptr ? b->GetScriptCache() : nullptr;
            ScriptingClassPtr klass = cache != nullptr ? cache->GetClass() : nullptr;
            m_DisplayMask = uint32_t(
                GetGUITargetValueOfBehaviourType(klass != nullptr ? ScriptingClassGetTypeObject(klass) : nullptr));
        }
        // Looked up by ID on every use rather than kept as a pointer: a behaviour destroyed in the
        // meantime gives null here, not a dangling address.
        MonoBehaviour* Get() const { return PPtr<MonoBehaviour>(m_InstanceID).Dereference(); }
        bool UsesGUILayout() const override
        {
            MonoBehaviour* b = Get();
            return b != nullptr && b->GetUseGUILayout();
        }
        uint32_t GetDisplayMask() const override { return m_DisplayMask; }
        bool IsAlive() const override { return Get() != nullptr; }
        ControlIDList& GetControlIDList() override { return m_IDs; }
        // The result travels sideways: DoGUI's own return value is not used, and
        // CallOnGUIOfBehaviour calls MarkThrew on this object if the script throws. The flag must
        // therefore be cleared before each call, or one exception would be reported for every
        // later event too.
        CallResult CallOnGUI(GUIState& state, int32_t layoutType) override
        {
            MonoBehaviour* b = Get();
            if (b == nullptr)
                return CallResult::kReturned;
            m_Threw = false;
            b->DoGUI(layoutType, 0, state.displayIndex);
            return m_Threw ? CallResult::kThrew : CallResult::kReturned;
        }
        void MarkThrew() { m_Threw = true; }

      private:
        int32_t m_InstanceID;
        uint32_t m_DisplayMask = 1;
        // Lives as long as the wrapper, which is why SyncBehaviours reuses wrappers instead of
        // making new ones for each event.
        ControlIDList m_IDs;
        bool m_Threw = false;
    };

    // The map owns the wrappers, while the manager is handed raw pointers to them. A wrapper must
    // leave the manager before it is erased from the map.
    struct ModuleState
    {
        GUIManager manager;
        BehaviourList list;
        std::map<int32_t, std::unique_ptr<ScriptGUIBehaviour>> behaviours;
        ScriptGUIBehaviour* calling = nullptr;
    };
    ModuleState* s_State = nullptr;

    // The manager's list follows the linked behaviours: one that left (disabled,
    // destroyed) has unlinked its node.
    void SyncBehaviours()
    {
        std::vector<GUIBehaviour*> order;
        s_State->list.ForEachOwner(
            [&](Behaviour* owner)
            {
                if (owner == nullptr)
                    return;
                std::unique_ptr<ScriptGUIBehaviour>& slot = s_State->behaviours[owner->GetInstanceID()];
                if (!slot)
                    slot = std::make_unique<ScriptGUIBehaviour>(owner->GetInstanceID());
                order.push_back(slot.get());
            });
        // Every wrapper is removed and the linked ones are added again, so the manager receives
        // them in list order. RemoveBehaviour is also called for wrappers made a moment ago, which
        // the manager has never held, so it has to accept those.
        for (auto& entry : s_State->behaviours)
            s_State->manager.RemoveBehaviour(entry.second.get());
        for (GUIBehaviour* b : order)
            s_State->manager.AddBehaviour(b);
        // Only destroyed behaviours lose their wrapper. A disabled one is out of the manager but
        // stays in the map, and gets the same wrapper and control IDs back when it is linked
        // again.
        for (auto it = s_State->behaviours.begin(); it != s_State->behaviours.end();)
            it = it->second->IsAlive() ? std::next(it) : s_State->behaviours.erase(it);
    }

    // Returns 1 if the display's current event ended up used, otherwise 0. BeginGUI is paired with
    // exactly one ending: EndGUI after a normal return, or EndGUIFromException after a throw.
    int32_t CallOnGUIOfBehaviour(int32_t display, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr method,
                                 int32_t instanceID)
    {
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(instanceID).Dereference();
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            return 0;
        InvokeGUIUtilityBeginGUI(skinMode, instanceID, layoutType);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        // GUIUtility decides whether an exception is worth a log entry: the GUI's own exit
        // exception (GUIUtility.ExitGUI) ends the call as planned and is not an error.
        invocation.logException = false;
        invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            if (s_State != nullptr)
            {
                auto it = s_State->behaviours.find(instanceID);
                // Marked for any exception, including the planned exit, because this happens
                // before GUIUtility is asked which kind it is.
                if (it != s_State->behaviours.end())
                    it->second->MarkThrew();
            }
            // When GUIUtility accepts the exception, control falls through to the event check
            // below, so a script that used the event and then exited early still reports 1. A
            // rejected exception is logged and reports 0.
            if (!InvokeGUIUtilityEndGUIFromException(exception))
            {
                Scripting::LogException(exception, instanceID, nullptr, true);
                return 0;
            }
        }
        else
            InvokeGUIUtilityEndGUI(layoutType);
        // Whether the GUI took the event.
        if (!GUIStatesExist() || display < 0 || display >= kGUIDisplayCount)
            return 0;
        const InputEvent* current = GetGUIStateForDisplay(display).event;
        return current != nullptr && current->type == InputEvent::kUsed ? 1 : 0;
    }

    // Behaviours with OnGUI join the module's list and are called through GUIUtility's
    // begin and end.
    class BehaviourGUIService : public MonoBehaviourGUIService
    {
      public:
        int32_t GUILayoutFlag(ScriptingClassPtr) override { return 1; }
        void LinkOnGUI(BehaviourListNode& node) override
        {
            if (s_State == nullptr)
                return;
            // Unlinking first means that linking a node twice moves it to the back of the list
            // rather than inserting it a second time.
            node.RemoveFromList();
            s_State->list.push_back(node);
        }
        int32_t CallOnGUI(int32_t display, MonoBehaviourGUIState*, int32_t layoutType, int32_t skinMode,
                          ScriptingMethodPtr method, int32_t instanceID) override
        {
            return CallOnGUIOfBehaviour(display, layoutType, skinMode, method, instanceID);
        }
    };
    BehaviourGUIService s_BehaviourGUI;

    class GUIDisplay : public ImmediateGUIDisplayService
    {
      public:
        void DisplayGUI(int displayIndex) override { IMGUIModule::DisplayGUI(displayIndex); }
    };
    GUIDisplay s_GUIDisplay;

} // namespace

Material* GetGUIBlendMaterial()
{
    return GUIMaterial(0);
}
Material* GetGUIBlitMaterial()
{
    return GUIMaterial(1);
}
Material* GetGUIRoundedRectMaterial()
{
    return GUIMaterial(2);
}
Material* GetGUITextMaterial()
{
    return GUIMaterial(3);
}

Texture* GetGUIWhiteTexture()
{
    return GetWhiteTexture();
}

// Sets the matrix that turns GUI positions into clip texture coordinates, using the rectangle
// after pixel snapping so that the clip edge falls where the snapped geometry does.
void AimGUIClipTexture(const Rectf& rect)
{
    if (!HasGfxDevice())
        return;
    const Rectf r = SnapGUIRectToPixels(rect);
    Matrix4x4f m = Matrix4x4f::identity;
    const float inf = std::numeric_limits<float>::infinity();
    // The rectangle is mapped onto the 14 inner texels of 16: 0.875 is 14/16 and 0.0625 is 1/16.
    // With x = 100 and width = 200 the scale is 0.004375 and the offset -0.375, so position 100
    // lands on 0.0625 and position 300 on 0.9375, the borders of the opaque block.
    m.Get(0, 0) = r.width > 0 ? 0.875f / r.width : inf;
    m.Get(1, 1) = r.height > 0 ? 0.875f / r.height : inf;
    m.Get(0, 3) = 0.0625f - r.x * m.Get(0, 0);
    m.Get(1, 3) = 0.0625f - r.y * m.Get(1, 1);
    // With this row the third output is 1 whatever the input depth.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    GfxDevice& device = GetGfxDevice();
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatGUIClipTexture, m);
}

// Gives 0 for a display out of range, the same value as for a display that has had no press,
// release or key yet.
float GetGUICursorFlashOffset(int32_t display)
{
    return display >= 0 && display < kGUIDisplayCount ? s_LastInputTime[size_t(display)] : 0.0f;
}

namespace IMGUIModule
{
    void Register()
    {
        RegisterIMGUIInternalCalls();
    }

    // A second call returns at once. The GUI states and the module state exist before any service
    // or callback is installed, since those reach for them as soon as they are called.
    void Initialize()
    {
        if (s_State != nullptr)
            return;
        CreateGUIStates();
        s_State = new ModuleState();
        SetGUIClipDevice(&s_DeviceClip);
        SetGUIManagedCalls(&s_ManagedCalls);
        MonoBehaviourGUIService::Set(&s_BehaviourGUI);
        ImmediateGUIDisplayService::Set(&s_GUIDisplay);
        GUIStyleFieldCodec::Set(&GetIMGUIStyleFieldCodec());
        GUIStyleClassService::Set(&GetIMGUIStyleClassService());
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.beforeDomainUnload.Register(&SuspendOnGUI);
        callbacks.domainReloaded.Register(&ResumeOnGUI);
    }

    // Undoes Initialize, and does nothing without it. Callbacks and services are withdrawn first
    // so that nobody can call into the state being deleted; the GUI states go last, after the
    // manager and the wrappers.
    void Cleanup()
    {
        if (s_State == nullptr)
            return;
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.beforeDomainUnload.Unregister(&SuspendOnGUI);
        callbacks.domainReloaded.Unregister(&ResumeOnGUI);
        ImmediateGUIDisplayService::Set(nullptr);
        MonoBehaviourGUIService::Set(nullptr);
        GUIStyleClassService::Set(nullptr);
        GUIStyleFieldCodec::Set(nullptr);
        SetGUIManagedCalls(nullptr);
        SetGUIClipDevice(nullptr);
        delete s_State;
        s_State = nullptr;
        ForgetMaterials();
        DestroyGUIStates();
    }

    // Null before Initialize and after Cleanup; the pointer must not be kept across a Cleanup.
    GUIManager* GetGUIManager()
    {
        return s_State != nullptr ? &s_State->manager : nullptr;
    }

    // Input for all displays is handled in the call for display 0; calls for other displays only
    // repaint. Handling the queue in each call would deliver the same events several times.
    void DisplayGUI(int32_t display)
    {
        // Without a behaviour with OnGUI there is nobody to hand an event to (and a bundle
        // without the GUI's managed image has none).
        if (s_State == nullptr || !GUIStatesExist() || s_State->list.empty())
            return;
        SyncBehaviours();
        if (display == 0)
        {
            InputEventQueue& queue = GetInputEventQueue();
            // A locked cursor points nowhere the GUI could be.
            ScreenManager* screen = GetScreenManagerPtr();
            const bool locked = screen != nullptr && screen->GetAppliedCursorLock() == ScreenManager::kCursorLocked;
            auto unlocked = [locked](InputEvent& e)
            {
                // Only the copy is moved far off the GUI; the event in the queue keeps its real
                // position for other readers.
                if (locked)
                    e.mousePosition[0] = e.mousePosition[1] = -10000.0f;
            };
            // Each display's newest event is recorded before any event is dispatched.
            for (int32_t d = 0; d < kGUIDisplayCount; ++d)
                if (InputEvent* last = queue.FindLastForDisplay(d))
                {
                    InputEvent copy = *last;
                    unlocked(copy);
                    s_State->manager.SetLastEvent(copy);
                }
            s_EventsMarker.Begin();
            std::vector<int32_t> used;
            const int32_t count = queue.Count();
            // The count is taken up front, so events queued by a script during the loop wait for a
            // later call. The second test covers a queue that shrinks while scripts run.
            for (int32_t i = 0; i < count && i < queue.Count(); ++i)
            {
                InputEvent copy = queue.At(i);
                // Moves are not dispatched, and as their index never enters the used list, they
                // are not removed here either.
                if (copy.type == InputEvent::kMouseMove)
                    continue;
                unlocked(copy);
                // Tested before dispatch, because afterwards the copy's type may have become kUsed
                // and the original kind of event would be lost.
                if ((copy.type == InputEvent::kMouseDown || copy.type == InputEvent::kMouseUp ||
                     copy.type == InputEvent::kKeyDown) &&
                    copy.displayIndex >= 0 && copy.displayIndex < kGUIDisplayCount)
                    s_LastInputTime[size_t(copy.displayIndex)] = float(GetTimeSinceStartup());
                s_State->manager.DoGUIEvent(copy, true);
                // OnGUI may have enabled, disabled or destroyed behaviours, so the manager is
                // brought up to date before the next event or the repaint.
                SyncBehaviours();
                if (copy.type == InputEvent::kUsed)
                    used.push_back(i);
            }
            // Indices were collected in ascending order and are removed from the back, which keeps
            // the remaining ones valid. With 1 and 3 used, removing 1 first would shift the other
            // event to index 2.
            for (size_t k = used.size(); k-- > 0;)
                queue.RemoveAt(used[k]);
            s_EventsMarker.End();
        }
        s_RepaintMarker.Begin();
        // Cleared ahead of the repaint, so that anything the repaint sets survives it.
        if (InputManager* input = GetInputManagerPtr())
            input->SetTextFieldInput(false);
        s_State->manager.Repaint(display);
        s_RepaintMarker.End();
    }
} // namespace IMGUIModule
