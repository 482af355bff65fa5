/*
 * Drives a plug-in's display through the frame. The table entries store the plug-in's callbacks in
 * a display, which calls them from engine callback points and from render-thread events. Start
 * queues the start event, waits on a fence so that its status and caps become readable, then
 * queues the first populate. From then on a frame checks the last status, gathers hints, queues a
 * submit, then a populate and a fence. While the display runs, a fence wait leads to
 * SwapDisplayBuffers, whose record copies carry an error status, the caps and the last hints
 * forward until something overwrites them.
 */
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"

#include "Modules/XR/Subsystems/Display/XRDisplayLegacy.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Camera/Camera.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Both scales are process-wide, not per display. UpdateHints reads them at frame start, so a
    // change made later in a frame first enters the hints of the next one.
    float g_RenderViewportScale = 1.0f;
    float g_RenderScale = 1.0f;
    constexpr int32_t kLinearColorSpace = 1;
    constexpr int32_t kStatusInvalid = 2;

    // The defaults answer 0 and write nothing to their output records, so a display whose plug-in
    // registered no functions still starts, keeps its focus state and has a frame of zero passes.
    int32_t DefaultUpdateDisplayState(KolviSubsystemHandle, void*, XRDisplayState*)
    {
        return 0;
    }
    int32_t DefaultOnFrameElapsed(KolviSubsystemHandle, void*, const XRFrameDescription*)
    {
        return 0;
    }
    int32_t DefaultStartGraphics(KolviSubsystemHandle, void*, XRDisplayCaps*)
    {
        return 0;
    }
    int32_t DefaultGraphicsCall(KolviSubsystemHandle, void*)
    {
        return 0;
    }
    int32_t DefaultPopulateNextFrame(KolviSubsystemHandle, void*, const XRDisplayHintsWithChanges*, XRFrameDescription*)
    {
        return 0;
    }

    // The callback lists hand back the pointer given at registration. It must have been registered
    // as an XRDisplaySubsystem pointer to a non-const object, or neither the cast to that type nor
    // the removal of const would be valid.
    XRDisplaySubsystem* DisplayOf(const void* data)
    {
        return static_cast<XRDisplaySubsystem*>(const_cast<void*>(data));
    }
    void DisplayPauseChanged(const void* display, bool paused)
    {
        DisplayOf(display)->OnPauseChanged(paused);
    }
    void DisplayUpdateHints(const void* display)
    {
        DisplayOf(display)->UpdateHints();
    }
    void DisplayUpdateFocus(const void* display)
    {
        DisplayOf(display)->UpdateFocus();
    }
    void DisplayCheckFrameStatus(const void* display)
    {
        DisplayOf(display)->CheckFrameStatus();
    }
    void DisplayQueueSubmit(const void* display)
    {
        DisplayOf(display)->QueueSubmit();
    }
    void DisplayQueuePopulate(const void* display)
    {
        DisplayOf(display)->QueuePopulate();
    }
    void DisplaySwapBuffers(const void* display)
    {
        DisplayOf(display)->SwapDisplayBuffers();
    }

    // ---- Render-thread events -----------------------------------------------------------
    using View = XRDisplaySubsystem::RenderThreadView;

    // Counts come from the plug-in: a frame whose counts leave the record's arrays is refused.
    bool FrameCountsValid(const XRFrameDescription& frame)
    {
        // The pass count has to be checked first, because the loop uses it to index renderPasses.
        // Passes beyond the count are not looked at.
        if (frame.renderPassCount < 0 || frame.renderPassCount > kXRMaxRenderPasses)
            return false;
        for (int i = 0; i < frame.renderPassCount; ++i)
        {
            const int32_t params = frame.renderPasses[i].renderParamsCount;
            if (params < 0 || params > kXRMaxRenderParams)
                return false;
        }
        return true;
    }

    // The status written here replaces the one left in the record, so an error from an earlier run
    // no longer blocks submit and populate.
    void GraphicsStartEvent(int, void* data)
    {
        View& view = *static_cast<View*>(data);
        XRDisplayStateRecord& state = **view.readState;
        XRDisplayFrameRecord& frame = **view.writeFrame;
        frame.status = state.provider->StartGraphics(state.subsystem, state.provider->userData, &frame.caps);
        // With a copy in the view, later events can read the caps whichever frame record is
        // current.
        view.caps = frame.caps;
    }

    void GraphicsSubmitEvent(int, void* data)
    {
        View& view = *static_cast<View*>(data);
        XRDisplayStateRecord& state = **view.readState;
        XRDisplayFrameRecord& frame = **view.writeFrame;
        // The swap copies the status from record to record, so a failure the main thread has not
        // handled yet still stands here. Calling the provider again would overwrite it and the
        // display would keep running.
        if (frame.status != 0)
            return;
        // BeforePluginRender and AfterPluginRender have to stay paired, so nothing between them
        // may return early.
        const bool wrap = view.caps.wrapInPluginRender != 0;
        if (wrap)
            GetRealGfxDevice().BeforePluginRender();
        frame.status = state.provider->SubmitFrame(state.subsystem, state.provider->userData);
        if (wrap)
            GetRealGfxDevice().AfterPluginRender();
    }

    void GraphicsPopulateEvent(int, void* data)
    {
        View& view = *static_cast<View*>(data);
        XRDisplayStateRecord& state = **view.readState;
        XRDisplayFrameRecord& frame = **view.writeFrame;
        // A submit that failed just before left its status in this record, and it must reach
        // CheckFrameStatus unchanged.
        if (frame.status != 0)
            return;
        const bool wrap = view.caps.wrapInPluginRender != 0;
        if (wrap)
            GetRealGfxDevice().BeforePluginRender();
        // The hints are copied so that clearing singlePass stays out of the state record. That
        // record becomes the one SetHints compares with, where a cleared value would look like a
        // change.
        XRDisplayHintsWithChanges hints;
        hints.hints = state.hints;
        hints.changeFlags = state.changeFlags;
        if (view.caps.disableSinglePass != 0)
            hints.hints.singlePass = 0;
        frame.status =
            state.provider->PopulateNextFrame(state.subsystem, state.provider->userData, &hints, &frame.description);
        // A provider's own error wins over the count check. A refusal sets the status alone: the
        // description with its bad counts stays in the record and is swapped to the main thread,
        // so readers there still have to clamp.
        if (frame.status == 0 && !FrameCountsValid(frame.description))
            frame.status = kStatusInvalid;
        // CheckFrameStatus measures the elapsed time from here, after the provider has returned.
        frame.populateTime = GetTimeSinceStartup();
        if (wrap)
            GetRealGfxDevice().AfterPluginRender();
        std::memcpy(frame.viewport, state.hints.viewport, sizeof(frame.viewport));
    }

    // StopGraphics is called whatever the status is, so a display stopped because of an error
    // still gets its stop call.
    void GraphicsStopEvent(int, void* data)
    {
        View& view = *static_cast<View*>(data);
        XRDisplayStateRecord& state = **view.readState;
        XRDisplayFrameRecord& frame = **view.writeFrame;
        frame.status = state.provider->StopGraphics(state.subsystem, state.provider->userData);
    }

    // ---- The display table ------------------------------------------------------------------
    int32_t RegisterMainThreadProviderEntry(KolviSubsystemHandle handle, const XRDisplayMainThreadProvider* provider)
    {
        XRDisplaySubsystem* display = XRKindFromHandle<XRDisplaySubsystem>(handle);
        return display == nullptr || provider == nullptr ? 2 : display->RegisterMainThreadProvider(provider);
    }
    int32_t RegisterGraphicsThreadProviderEntry(KolviSubsystemHandle handle,
                                                const XRDisplayGraphicsThreadProvider* provider)
    {
        XRDisplaySubsystem* display = XRKindFromHandle<XRDisplaySubsystem>(handle);
        return display == nullptr || provider == nullptr ? 2 : display->RegisterGraphicsThreadProvider(provider);
    }
    int32_t CreateTextureEntry(KolviSubsystemHandle handle, const XRTextureDescriptor* descriptor, uint32_t* outId)
    {
        XRDisplaySubsystem* display = XRKindFromHandle<XRDisplaySubsystem>(handle);
        if (display == nullptr || descriptor == nullptr || outId == nullptr)
            return 2;
        // The result reaches the plug-in as a plain number, so the numeric values of
        // XRTextureRequestResult are part of the plug-in interface.
        return int32_t(display->GetTextureManager().RequestCreateTexture(*descriptor, outId));
    }
    int32_t QueryTextureDescEntry(KolviSubsystemHandle handle, uint32_t id, XRTextureDescriptor* out)
    {
        XRDisplaySubsystem* display = XRKindFromHandle<XRDisplaySubsystem>(handle);
        if (display == nullptr || out == nullptr)
            return 2;
        // A texture that was only just requested has no description yet and answers 1 until a
        // fence step has made it.
        return display->GetTextureManager().GetTextureDesc(id, out) ? 0 : 1;
    }
    int32_t DestroyTextureEntry(KolviSubsystemHandle handle, uint32_t id)
    {
        XRDisplaySubsystem* display = XRKindFromHandle<XRDisplaySubsystem>(handle);
        if (display == nullptr)
            return 2;
        if (id == 0)
            return 1;
        return int32_t(display->GetTextureManager().RequestDestroyTexture(id));
    }
    int32_t GetDeviceNativeHandleEntry(KolviSubsystemHandle, void** outHandle)
    {
        if (outHandle == nullptr)
            return 2;
        IVRDevice* device = GetRegisteredVRDevice();
        if (device == nullptr)
            return 1;
        // An override takes the place of the device's own handle. The failing paths above leave
        // the caller's output as it was.
        void* handle = device->GetNativeHandleOverride();
        *outHandle = handle != nullptr ? handle : device->GetNativeHandle();
        return 0;
    }

    bool SameFloat(float a, float b, float tolerance)
    {
        return std::fabs(a - b) <= tolerance;
    }
} // namespace

float GetXRRenderViewportScale()
{
    return g_RenderViewportScale;
}
void SetXRRenderViewportScale(float scale)
{
    g_RenderViewportScale = scale;
}
float GetXRRenderScale()
{
    return g_RenderScale;
}
void SetXRRenderScale(float scale)
{
    g_RenderScale = scale;
}

// ---------------------------------------------------------------------------------------
// The descriptor.

XRSubsystem* XRDisplaySubsystemDescriptor::CreateInstance()
{
    return new XRDisplaySubsystem();
}

XRDisplaySubsystemDescriptor::~XRDisplaySubsystemDescriptor()
{
    // A descriptor never leaves the hook pointing at freed memory.
    if (GetVRDeviceInitialization() == this)
        SetVRDeviceInitialization(nullptr);
}

void XRDisplaySubsystemDescriptor::OnAdded()
{
    SetVRDeviceInitialization(this);
}

// If A and then B were added, the hook points at B, and removing A must leave it there.
void XRDisplaySubsystemDescriptor::OnRemoved()
{
    if (GetVRDeviceInitialization() == this)
        SetVRDeviceInitialization(nullptr);
}

void XRDisplaySubsystemDescriptor::LoadDevice(const std::vector<core::string>&)
{
    WarningString("Use SubsystemManager to load XR devices.");
}

void XRDisplaySubsystemDescriptor::GetSupportedDevices(std::vector<core::string>& devices) const
{
    // Cleared first, so without a manager the caller gets an empty list and not its old contents.
    devices.clear();
    const XRSubsystemManager* manager = XRSubsystemManager::Existing();
    if (manager == nullptr)
        return;
    // The manager's descriptors are listed whatever their kind, and an id that several of them
    // share appears once.
    for (const XRSubsystemDescriptor* d : manager->GetDescriptors())
        if (std::find(devices.begin(), devices.end(), d->id) == devices.end())
            devices.push_back(d->id);
}

void XRDisplaySubsystemDescriptor::SetEnabled(bool)
{
    WarningString("XRSettings.enabled is deprecated: Use XRDisplaySubsystem.Start() and XRDisplaySubsystem.Stop().");
}

void XRDisplaySubsystemDescriptor::RegisterProviderInterface()
{
    // The registry is given the address of this table, so it needs static storage; a repeated call
    // publishes the same table.
    static XRDisplayProviderInterface table = []
    {
        XRDisplayProviderInterface t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterMainThreadProvider = &RegisterMainThreadProviderEntry;
        t.RegisterGraphicsThreadProvider = &RegisterGraphicsThreadProviderEntry;
        t.CreateTexture = &CreateTextureEntry;
        t.QueryTextureDesc = &QueryTextureDescEntry;
        t.DestroyTexture = &DestroyTextureEntry;
        t.GetDeviceNativeHandle = &GetDeviceNativeHandleEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
    RegisterXRDisplayLegacyInterfaces(table);
}

// ---------------------------------------------------------------------------------------
// The subsystem.

XRDisplaySubsystem::XRDisplaySubsystem()
{
    // Each function slot is filled from the start and the Register functions never store a null
    // over one, so the calls need no null checks.
    m_MainProvider = {nullptr, &DefaultUpdateDisplayState, &DefaultOnFrameElapsed};
    m_GraphicsProvider = {nullptr, &DefaultStartGraphics, &DefaultGraphicsCall, &DefaultPopulateNextFrame,
                          &DefaultGraphicsCall};
    m_StateIndex = 0;
    m_FrameIndex = 0;
    m_WriteState = &m_States[0];
    m_ReadState = &m_States[1];
    m_WriteFrame = &m_Frames[0];
    m_ReadFrame = &m_Frames[1];
    m_WriteState->provider = &m_GraphicsProvider;
    m_WriteState->subsystem = this;
    m_RenderView = {&m_ReadState, &m_WriteFrame, {}};
    // The provider was set in m_States[0] only. This swap makes that the read state and copies it
    // to m_States[1]; without it the start event would follow a null provider.
    SwapDisplayBuffers();
}

XRDisplaySubsystem::~XRDisplaySubsystem()
{
    UnregisterFrameSteps();
    if (m_Initialized)
        UninstallVRDeviceOperations();
    if (m_Initialized)
        if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
        {
            callbacks->pauseChanged.Unregister(&DisplayPauseChanged, this);
            callbacks->frameStarted.Unregister(&DisplayUpdateHints, this);
        }
}

// Merges the record into the stored one: a null function keeps the function already there.
// userData is replaced in either case, so a kept function is called with the new one.
int32_t XRDisplaySubsystem::RegisterMainThreadProvider(const XRDisplayMainThreadProvider* provider)
{
    m_MainProvider.userData = provider->userData;
    if (provider->UpdateDisplayState != nullptr)
        m_MainProvider.UpdateDisplayState = provider->UpdateDisplayState;
    if (provider->OnFrameElapsed != nullptr)
        m_MainProvider.OnFrameElapsed = provider->OnFrameElapsed;
    return 0;
}

// Merges in the same way. The state records point at m_GraphicsProvider and do not copy it, so a
// change is seen by the render thread without a swap; register while no event is queued.
int32_t XRDisplaySubsystem::RegisterGraphicsThreadProvider(const XRDisplayGraphicsThreadProvider* provider)
{
    m_GraphicsProvider.userData = provider->userData;
    if (provider->StartGraphics != nullptr)
        m_GraphicsProvider.StartGraphics = provider->StartGraphics;
    if (provider->SubmitFrame != nullptr)
        m_GraphicsProvider.SubmitFrame = provider->SubmitFrame;
    if (provider->PopulateNextFrame != nullptr)
        m_GraphicsProvider.PopulateNextFrame = provider->PopulateNextFrame;
    if (provider->StopGraphics != nullptr)
        m_GraphicsProvider.StopGraphics = provider->StopGraphics;
    m_WriteState->provider = &m_GraphicsProvider;
    return 0;
}

// When the base fails nothing has been registered and m_Initialized stays false, so Shutdown and
// the destructor skip the matching removals. The pause callback belongs here and not in Start,
// because a resume has to reach a stopped display.
KolviSubsystemErrorCode XRDisplaySubsystem::Initialize()
{
    const KolviSubsystemErrorCode result = InitializeBase();
    if (result != 0)
        return result;
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    callbacks.pauseChanged.Register(&DisplayPauseChanged, this);
    callbacks.frameStarted.Register(&DisplayUpdateHints, this);
    // Requests may come from the render thread; their processing step goes on the fence point
    // here, on the main thread, rather than from whichever thread asks first.
    m_TextureManager.Register();
    m_Initialized = true;
    InstallVRDeviceOperations();
    return 0;
}

void XRDisplaySubsystem::RegisterFrameSteps()
{
    if (m_StepsRegistered)
        return;
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    callbacks.earlyUpdate.Register(&DisplayUpdateFocus, this);
    callbacks.frameStarted.Register(&DisplayCheckFrameStatus, this);
    callbacks.frameComplete.Register(&DisplayQueueSubmit, this);
    callbacks.framePostPresent.Register(&DisplayQueuePopulate, this);
    callbacks.afterGpuFence.Register(&DisplaySwapBuffers, this);
    m_StepsRegistered = true;
}

// CheckFrameStatus gets here through Stop while the frameStarted list is being invoked, so that
// list must allow removal from inside a callback.
void XRDisplaySubsystem::UnregisterFrameSteps()
{
    if (!m_StepsRegistered)
        return;
    m_StepsRegistered = false;
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
    {
        callbacks->afterGpuFence.Unregister(&DisplaySwapBuffers, this);
        callbacks->frameComplete.Unregister(&DisplayQueueSubmit, this);
        callbacks->framePostPresent.Unregister(&DisplayQueuePopulate, this);
        callbacks->frameStarted.Unregister(&DisplayCheckFrameStatus, this);
        callbacks->earlyUpdate.Unregister(&DisplayUpdateFocus, this);
    }
}

// The event receives the address of m_RenderView inside this object, so the display must outlive
// its queued events. The fence waits in Stop and Shutdown ensure that.
void XRDisplaySubsystem::QueueRenderEvent(void (*event)(int, void*))
{
    // Without a device there is no render thread: the event runs in place.
    if (HasGfxDevice())
        GetGfxDevice().IssuePluginEventAndData(event, 0, &m_RenderView);
    else
        event(0, &m_RenderView);
}

// The steps are registered first because the swap runs from afterGpuFence; otherwise the wait
// would leave the start event's status and caps in the write frame. The first populate is fenced
// but not waited for here, and a later wait swaps its frame in.
KolviSubsystemErrorCode XRDisplaySubsystem::Start()
{
    if (IsRunning())
        return 0;
    const KolviSubsystemErrorCode result = StartBase();
    if (result != 0)
        return result;
    RegisterFrameSteps();
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    QueueRenderEvent(&GraphicsStartEvent);
    callbacks.InsertGpuFence();
    callbacks.WaitForGpuFence();
    QueueRenderEvent(&GraphicsPopulateEvent);
    callbacks.InsertGpuFence();
    return 0;
}

// The steps are removed last, so this fence wait still swaps, and StopBase runs after the render
// thread is through with StopGraphics.
void XRDisplaySubsystem::Stop()
{
    if (!IsRunning())
        return;
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    QueueRenderEvent(&GraphicsStopEvent);
    callbacks.InsertGpuFence();
    callbacks.WaitForGpuFence();
    StopBase();
    UnregisterFrameSteps();
}

// Hints end first and the fence drains the render thread before the base and the textures go.
// Clearing m_Initialized keeps a second Shutdown from repeating the removals.
void XRDisplaySubsystem::Shutdown()
{
    if (IsRunning())
        Stop();
    if (m_Initialized)
    {
        UninstallVRDeviceOperations();
        XREngineCallbacks& callbacks = XREngineCallbacks::Get();
        callbacks.frameStarted.Unregister(&DisplayUpdateHints, this);
        callbacks.InsertGpuFence();
        callbacks.WaitForGpuFence();
    }
    ShutdownBase();
    if (m_Initialized)
    {
        XREngineCallbacks::Get().pauseChanged.Unregister(&DisplayPauseChanged, this);
        m_Initialized = false;
    }
    m_TextureManager.ShutdownTextures();
    m_TextureManager.Unregister();
}

void XRDisplaySubsystem::OnPauseChanged(bool paused)
{
    if (paused)
        Stop();
    else
        Start();
}

// With m_StateIndex 0 the main thread writes m_States[0] and the render thread reads m_States[1].
// Afterwards the index is 1: m_States[0] with the new hints is read, and m_States[1] is a copy of
// it to write. The frame pair flips alike, in the other direction.
void XRDisplaySubsystem::SwapDisplayBuffers()
{
    m_StateIndex = 1 - m_StateIndex;
    m_WriteState = &m_States[m_StateIndex];
    m_ReadState = &m_States[1 - m_StateIndex];
    *m_WriteState = *m_ReadState;
    m_FrameIndex = 1 - m_FrameIndex;
    m_WriteFrame = &m_Frames[m_FrameIndex];
    m_ReadFrame = &m_Frames[1 - m_FrameIndex];
    *m_WriteFrame = *m_ReadFrame;
    // Cleared in the copy alone: the read record keeps its flags for the next populate.
    m_WriteState->changeFlags = 0;
}

void XRDisplaySubsystem::UpdateFocus()
{
    const uint8_t before = m_FocusState.focusLost;
    if (m_MainProvider.UpdateDisplayState(this, m_MainProvider.userData, &m_FocusState) != 0)
        return;
    if (m_FocusState.focusLost == before)
        return;
    // The two notices have opposite senses. When focusLost goes from 0 to 1, the engine callback
    // receives true and the scripting event false.
    XREngineCallbacks::Get().displayFocusChanged.Invoke(m_FocusState.focusLost != 0);
    InvokeXRDisplaySubsystemDisplayFocusChanged(m_FocusState.focusLost == 0);
}

void XRDisplaySubsystem::CheckFrameStatus()
{
    // Returning after Stop keeps OnFrameElapsed from being called on a stopped display.
    if (m_ReadFrame->status != 0)
    {
        XRLog("Error on graphics thread: %d\n", m_ReadFrame->status);
        Stop();
        return;
    }
    const float elapsed = float(GetTimeSinceStartup() - m_ReadFrame->populateTime);
    // With an interval of 0.5 and a frame populated at 10.0, the provider is not called at 10.25
    // but is called at 10.5.
    if (m_ReadFrame->caps.frameElapsedInterval <= elapsed)
        m_MainProvider.OnFrameElapsed(this, m_MainProvider.userData, &m_ReadFrame->description);
}

void XRDisplaySubsystem::QueueSubmit()
{
    QueueRenderEvent(&GraphicsSubmitEvent);
}

// The fence behind the populate also covers the submit queued before it.
void XRDisplaySubsystem::QueuePopulate()
{
    QueueRenderEvent(&GraphicsPopulateEvent);
    XREngineCallbacks::Get().InsertGpuFence();
}

void XRDisplaySubsystem::UpdateHints()
{
    XRDisplayHints hints;
    // Zeroing supplies what is not set below: the viewport origin, the clip planes when there is
    // no main camera, and reserved[0], which SetHints compares.
    std::memset(&hints, 0, sizeof(hints));
    const XRFrameDescription& frame = m_ReadFrame->description;
    const XRSubsystemManager* manager = XRSubsystemManager::Existing();
    // Before the first populated frame both culling indices are 0, so the passes count as shared.
    const bool samePass =
        frame.renderPassCount == 1 || frame.renderPasses[0].cullingPassIndex == frame.renderPasses[1].cullingPassIndex;
    hints.singlePass = manager != nullptr && manager->HasDisplayDescriptor() &&
                               (m_ReadFrame->caps.disableSinglePass & 1) == 0 && samePass
                           ? 1
                           : 0;
    hints.viewport[2] = g_RenderViewportScale;
    hints.viewport[3] = g_RenderViewportScale;
    hints.renderScale = g_RenderScale;
    if (Camera* camera = FindMainCamera())
    {
        hints.zNear = camera->GetNear();
        hints.zFar = camera->GetFar();
    }
    hints.linearColorSpace = GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
    if (const PlayerSettings* settings = GetPlayerSettingsOrNull())
        hints.not32BitDisplayBuffer = settings->use32BitDisplayBuffer ? 0 : 1;

    SetHints(hints);
}

// Flags are or-ed in, so several calls before a swap add up. The clip planes, colour space and
// buffer format are stored without raising a flag.
void XRDisplaySubsystem::SetHints(const XRDisplayHints& hints)
{
    XRDisplayHints& current = m_WriteState->hints;
    uint64_t& flags = m_WriteState->changeFlags;
    if (hints.singlePass != current.singlePass)
        flags |= kXRHintSinglePassChanged;
    if (!ApproximatelyEqual4(hints.viewport, current.viewport, 1e-4f))
        flags |= kXRHintViewportChanged;
    if (!SameFloat(hints.renderScale, current.renderScale, 1e-6f))
        flags |= kXRHintRenderScaleChanged;
    if (hints.reserved[0] != current.reserved[0])
        flags |= kXRHintReservedChanged;
    current = hints;
}

// The counts are clamped because a refused description still reaches the read frame. One pass with
// two params, the second in slice 1, gives 1 | 256 = 257; two passes of one param in slice 0 give
// 0.
uint32_t XRDisplaySubsystem::GetFrameLayout() const
{
    const XRFrameDescription& frame = m_ReadFrame->description;
    uint32_t layout = 0;
    const int passes = frame.renderPassCount < 0 ? 0 : std::min(frame.renderPassCount, kXRMaxRenderPasses);
    for (int i = 0; i < passes; ++i)
    {
        const XRRenderPass& pass = frame.renderPasses[i];
        const int params = pass.renderParamsCount < 0 ? 0 : std::min(pass.renderParamsCount, kXRMaxRenderParams);
        if (pass.renderParamsCount > 1)
            layout |= kXRFrameLayoutMultipleParams;
        for (int p = 0; p < params; ++p)
            if (pass.renderParams[p].textureArraySlice != 0)
                layout |= kXRFrameLayoutArraySlices;
    }
    return layout;
}
