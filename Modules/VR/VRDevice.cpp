/*
 * Drives one VR headset for the engine through a back end described by a definition, a table of
 * functions that fills in a shared context. Initialize opens the back end and hooks free functions
 * into the player loop. While rendering is active, a frame runs UpdateInput, BeginFrame, the eyes'
 * rendering, SubmitFrame and EndFrame. Main-thread notices go straight to the back end, while
 * graphics work is queued for the render thread, and WaitForGPU brings the two into step. Stereo
 * being enabled, a user being present and rendering being active are separate states: rendering
 * needs the first two, and UpdateDeviceState follows their changes. Shutdown undoes Initialize and
 * calls the definition last.
 */
#include "Modules/VR/VRDevice.h"

#include "Modules/VR/VREyeTextureManager.h"
#include "Modules/VR/VRModule.h"
#include "Modules/VR/VRSplashScreen.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/ScreenOrientation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <list>
#include <thread>

namespace
{
    // Scales within this distance count as equal. Neighbouring floats just above 1 lie about
    // 1.2e-7 apart, so a few rounding steps do not set off an event or a rebuild of the eye
    // textures.
    constexpr float kScaleEpsilon = 1e-6f;

    // The graphics tier's rendering paths that draw through buffers of their own.
    enum TierRenderingPath : int32_t
    {
        // EyeTextureAntiAliasing compares these with the tier settings' renderingPath, so the
        // numbers must match the ones stored there.
        kTierRenderingPathDeferredLighting = 2,
        kTierRenderingPathDeferredShading = 3,
    };

    // The device render events reach, on the render thread. Set while a device is
    // initialised; the device waits for the GPU before it goes, so no event is in flight.
    std::atomic<VRDevice*> g_RenderEventDevice{nullptr};

    // Runs on the render thread when the command stream reaches an event. The stream carries a
    // plain function pointer and no object, so the device is looked up here, and an event that
    // finds the slot empty is dropped.
    void RunVRRenderEvent(int eventId, void* data)
    {
        // This acquire pairs with the release store in Initialize: a thread that sees the pointer
        // also sees the context the back end filled in before it was published.
        if (VRDevice* device = g_RenderEventDevice.load(std::memory_order_acquire))
            device->OnRenderThreadEvent(eventId, reinterpret_cast<intptr_t>(data));
    }

    // Frame points: each looks up the current device, as a device may be replaced between
    // frames.
    void FrameUpdateInput()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->UpdateInput();
    }
    void FrameAfterScriptUpdate()
    {
        // The script hook is skipped on frames that are not playing, while the other frame points
        // run regardless and leave the decision to the device.
        if (!IsPlayingThisFrame())
            return;
        if (VRDevice* device = GetLoadedVRDevice())
            device->AfterScriptUpdate();
    }
    void FrameBegin()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->BeginFrame();
    }
    void FrameSubmit()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->SubmitFrame();
    }
    void FrameEnd()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->EndFrame();
    }

    bool IsLandscape(int orientation)
    {
        return orientation == kLandscapeLeft || orientation == kLandscapeRight;
    }

    // The back end calls these two around its own graphics work on the render thread. The real
    // device is looked up at each call, not kept, so a missing device makes the call a no-op.
    void CallBeforePluginRender()
    {
        if (GfxDevice* device = GetRealGfxDeviceAlt())
            device->BeforePluginRender();
    }
    void CallAfterPluginRender()
    {
        if (GfxDevice* device = GetRealGfxDeviceAlt())
            device->AfterPluginRender();
    }
    // Has static storage, so the address handed to the back end in OnRenderThreadEvent stays valid
    // for as long as the program runs.
    const VRRenderHooks kRenderHooks = {&CallBeforePluginRender, &CallAfterPluginRender};

    // Scales travel to the back end as the bits of the float.
    intptr_t FloatBits(float value)
    {
        // An event argument is an integer, and converting the float would cut off its fraction:
        // 0.5 would arrive as 0. Copying the bits keeps it whole, so 1.0f travels as 0x3F800000,
        // and the receiver has to copy the bits back into a float.
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof(word));
        return intptr_t(word);
    }
} // namespace

// Gives null both when no device is loaded and when the loaded one is another kind of device, so
// callers need one null test for the two cases.
VRDevice* GetLoadedVRDevice()
{
    return dynamic_cast<VRDevice*>(GetUnshimmedVRDevice());
}

// The mode is a plain int that can come straight from the graphics caps, so a value outside the
// enum is possible; it gives a printable word and not a null string.
const char* VRStereoModeName(int mode)
{
    switch (mode)
    {
    case int(VRStereoMode::kMultiPass):
        return "multi-pass";
    case int(VRStereoMode::kSinglePass):
        return "single-pass";
    case int(VRStereoMode::kSinglePassInstancing):
        return "single-pass instancing";
    case int(VRStereoMode::kMultiview):
        return "multiview";
    default:
        return "unknown";
    }
}

const char* VREyeTextureLayoutName(int layout)
{
    switch (layout)
    {
    case kVREyeLayoutFrameBuffer:
        return "frame buffer";
    case kVREyeLayoutSeparate:
        return "separate";
    case kVREyeLayoutDoubleWide:
        return "double wide";
    case kVREyeLayoutTextureArray:
        return "texture array";
    default:
        return "unknown";
    }
}

// A request the hardware cannot meet drops to multi-pass and is not an error. Single-pass has no
// fixed answer: the graphics caps name the mode that implements it, and that value is passed on
// unchecked.
int ResolveVRStereoMode(int requestedPath, bool supportsInstancing, int singlePassImplementation)
{
    if (requestedPath == kStereoRenderingInstancing)
        return supportsInstancing ? int(VRStereoMode::kSinglePassInstancing) : int(VRStereoMode::kMultiPass);
    if (requestedPath == kStereoRenderingSinglePass)
        return singlePassImplementation;
    return int(VRStereoMode::kMultiPass);
}

// The layout follows from the mode, so the two must be chosen together. Only multiview looks at
// the flags: flags of 2 or 3 have bit 1 set and give a texture array, while flags of 5 do not and
// give separate textures.
int VREyeLayoutForMode(int mode, uint32_t renderFlags)
{
    switch (mode)
    {
    case int(VRStereoMode::kMultiPass):
        return kVREyeLayoutSeparate;
    case int(VRStereoMode::kSinglePass):
        return kVREyeLayoutDoubleWide;
    case int(VRStereoMode::kSinglePassInstancing):
        return kVREyeLayoutTextureArray;
    case int(VRStereoMode::kMultiview):
        // Bit 1: the device lets multiview render into a texture array.
        return (renderFlags & 2u) != 0 ? kVREyeLayoutTextureArray : kVREyeLayoutSeparate;
    default:
        return kVREyeLayoutFrameBuffer;
    }
}

// The definition is kept by pointer and read until the end of Shutdown, so it has to outlive the
// device.
VRDevice::VRDevice(const VRDeviceDefinition* definition) : m_Definition(definition)
{
    // Each function pointer in the context starts as null and stays so unless the back end sets
    // it, which is why calls through the context test the pointer first.
    std::memset(&m_Context, 0, sizeof(m_Context));
}

// Removes the two ways by which outside code reaches this object, the frame points and the render
// event slot. It does not close the back end: that takes a call to Shutdown beforehand.
VRDevice::~VRDevice()
{
    UnregisterFrameCallbacks();
    VRDevice* self = this;
    // The exchange clears the slot only if it still holds this device, so a device that has
    // registered since then keeps it. On a mismatch the call overwrites its first argument, hence
    // the local copy of the pointer.
    g_RenderEventDevice.compare_exchange_strong(self, nullptr);
}

// Calls the back end at once on the calling thread. A render event sent just before may still be
// waiting in the command stream, so code that needs the two in order puts WaitForGPU between them.
void VRDevice::SendEvent(VRDeviceEvent code, intptr_t argument)
{
    if (m_Context.OnEvent != nullptr)
        m_Context.OnEvent(int(code), argument);
}

void VRDevice::SendRenderEvent(VRDeviceRenderEvent code, intptr_t argument)
{
    // Only the render thread may run the back end's graphics work: the event travels in
    // the device's command stream.
    GfxDevice* device = GetGfxDeviceUnchecked();
    // Testing the callback here keeps events that no one handles out of the command stream.
    if (device == nullptr || m_Context.OnRenderEvent == nullptr)
        return;
    device->IssuePluginEventAndData(&RunVRRenderEvent, int(code), reinterpret_cast<void*>(argument));
}

// Reached through RunVRRenderEvent on the render thread. The hooks go along with each event so
// that the back end can bracket its own graphics calls with them.
void VRDevice::OnRenderThreadEvent(int code, intptr_t argument)
{
    if (m_Context.OnRenderEvent != nullptr)
        m_Context.OnRenderEvent(code, argument, &kRenderHooks);
}

// Blocks the calling thread until the GPU has passed a fence inserted now, and so until the work
// queued earlier is done. The back end is told afterwards even when there is no graphics device to
// wait for.
void VRDevice::WaitForGPU()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->WaitOnCPUFence(device->InsertCPUFence());
    SendEvent(VRDeviceEvent::kGPUWaited);
}

// The value is sent as text in its shortest form: 1.0 becomes "1" and 1.5 becomes "1.5".
void VRDevice::ReportDeviceStatus(const char* key, float value)
{
    // Through the XR layer's analytics hand-off, which drops it when no analytics runs.
    GetXRAnalyticsSink().Send("deviceStatus", {{core::string(key), Format("%g", value)}});
}

// Returns false if the back end refuses to start. By then only the subsystems have been made, and
// they are destroyed again, so a failed call leaves no frame callback and no render event slot
// behind.
bool VRDevice::Initialize(bool enableStereo)
{
    XRSubsystemManager& subsystems = XRSubsystemManager::Get();
    // The subsystems are created before the back end starts, which is why the failure path below
    // has to destroy them.
    m_SubsystemKinds = subsystems.CreateSubsystemsForVRDevice(m_Definition->deviceName, m_Definition->subsystemMask);
    if (m_Definition->Initialize != nullptr && !m_Definition->Initialize(&m_Context))
    {
        subsystems.DestroyVRDeviceSubsystems();
        m_SubsystemKinds = 0;
        return false;
    }
    // Published before stereo is enabled, because StartRendering already sends render events and
    // they would be dropped while the slot is empty.
    g_RenderEventDevice.store(this, std::memory_order_release);
    m_Haptics.reset(new VRHapticBuffers(&m_Context));
    // The offset is relative to a scale of 1, so an offset of 0.4 gives 1.4. Set before stereo
    // starts, the scale is in place when the first eye textures are sized, and no rebuild is
    // needed.
    SetRenderScale(1.0f + m_Context.renderScaleOffset);
    SetStereoEnabled(enableStereo);
    // The input keeps a plain pointer to the haptic buffers, so they are made first and, in
    // Shutdown, destroyed after it. On a first start StartRendering has already run with no input
    // object, which ResetInput allows for.
    m_Input.reset(new VRInput(m_Definition, &m_Context, m_Haptics.get()));
    RegisterFrameCallbacks();
    SelectAudioDrivers();
    m_CameraTrackingOverrides.clear();
    m_Initialized = true;
    return true;
}

namespace
{
    // A driver identifier as the audio module takes it: 16 bytes, aligned as its record.
    struct AudioDriverId
    {
        // A null identifier leaves the bytes zero. The alignment is what lets Get hand the raw
        // bytes out as the audio module's record type.
        alignas(8) uint8_t bytes[16] = {};

        explicit AudioDriverId(const uint8_t* id)
        {
            if (id != nullptr)
                std::memcpy(bytes, id, sizeof(bytes));
        }
        const ak::Guid* Get() const { return reinterpret_cast<const ak::Guid*>(bytes); }
    };

    bool SameAudioId(const uint8_t* a, const uint8_t* b)
    {
        return std::memcmp(a, b, 16) == 0;
    }
} // namespace

// Hands the back end's choice of drivers to the audio module and remembers what was asked, so that
// AudioDriversChanged can tell later whether the choice has moved. With audio disabled nothing is
// asked or remembered.
void VRDevice::SelectAudioDrivers()
{
    IAudio& audio = IAudio::Get();
    if (audio.IsAudioDisabled())
        return;
    if (m_Definition->GetAudioOutputId != nullptr)
    {
        const uint8_t* id = m_Definition->GetAudioOutputId();
        const AudioDriverId wanted(id);
        // A back end that returns no identifier is passed on as null and not as sixteen zero
        // bytes, so the audio module is not asked to look for a driver by that identifier.
        if (audio.SetOutputDevice(id != nullptr ? wanted.Get() : nullptr))
        {
            std::memcpy(m_AudioOutputId, wanted.bytes, sizeof(m_AudioOutputId));
            m_AudioOutputRefused = false;
        }
        else
        {
            // Asked again only when the back end names another driver or the audio
            // configuration changes, not at every frame.
            std::memcpy(m_RefusedAudioOutputId, wanted.bytes, sizeof(m_RefusedAudioOutputId));
            m_AudioOutputRefused = true;
            WarningString("XR: Error setting active audio output driver.  Falling back to default.");
        }
    }
    if (m_Definition->GetAudioInputId != nullptr)
    {
        const AudioDriverId wanted(m_Definition->GetAudioInputId());
        audio.SetPreferredOutputDevice(m_Definition->GetAudioInputId() != nullptr ? wanted.Get() : nullptr);
        std::memcpy(m_AudioInputId, wanted.bytes, sizeof(m_AudioInputId));
    }
}

// Tells UpdateInput whether to select again. Suppose driver A was accepted and B then refused:
// while the back end still names B, B differs from A but equals the refused one, so nothing is
// done; once it names C the answer is true.
bool VRDevice::AudioDriversChanged() const
{
    if (m_Definition->GetAudioOutputId != nullptr)
        if (const uint8_t* id = m_Definition->GetAudioOutputId())
            if (!SameAudioId(id, m_AudioOutputId) && !(m_AudioOutputRefused && SameAudioId(id, m_RefusedAudioOutputId)))
                return true;
    if (m_Definition->GetAudioInputId != nullptr)
    {
        // Unlike the output, a null input identifier is compared too, as zero bytes. A change from
        // a named driver to none therefore counts as a change, and none twice in a row does not.
        const AudioDriverId id(m_Definition->GetAudioInputId());
        if (!SameAudioId(id.bytes, m_AudioInputId))
            return true;
    }
    return false;
}

// The free functions are registered, not this object, and each finds the current device when
// called. The flag makes a repeated call harmless and tells UnregisterFrameCallbacks whether there
// is anything to undo.
void VRDevice::RegisterFrameCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    XREngineCallbacks& points = XREngineCallbacks::Get();
    // The input update runs before the VR module's frame update (the early-update list);
    // the script hook and the frame start after the scripts' late update.
    points.beforeEarlyUpdate.Register(&FrameUpdateInput);
    points.frameStarted.Register(&FrameAfterScriptUpdate);
    points.frameStarted.Register(&FrameBegin);
    points.frameComplete.Register(&FrameSubmit);
    points.framePostPresent.Register(&FrameEnd);
    m_CallbacksRegistered = true;
}

void VRDevice::UnregisterFrameCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    // Cleared first, so the destructor's call after Shutdown returns at once. Existing may give
    // null, and then there are no lists left to leave.
    m_CallbacksRegistered = false;
    XREngineCallbacks* points = XREngineCallbacks::Existing();
    if (points == nullptr)
        return;
    points->beforeEarlyUpdate.Unregister(&FrameUpdateInput);
    points->frameStarted.Unregister(&FrameAfterScriptUpdate);
    points->frameStarted.Unregister(&FrameBegin);
    points->frameComplete.Unregister(&FrameSubmit);
    points->framePostPresent.Unregister(&FrameEnd);
}

// Undoes Initialize in an order that matters: frame points first, so no frame can start on a
// half-closed device; then rendering, then the render thread's part, then the objects that hold
// pointers into the context, and the back end itself last.
void VRDevice::Shutdown()
{
    UnregisterFrameCallbacks();
    m_Splash.reset();
    // Goes through StopRendering when stereo is on, so the back end hears that rendering has
    // stopped before it hears of the shutdown.
    SetStereoEnabled(false);
    if (GetGfxDeviceUnchecked() != nullptr)
    {
        // The pool's idle temporaries may have been made at the eyes' size and format; those
        // still taken stay with their holders.
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->GetTextures().GarbageCollect(0);
        // The shutdown event is only queued here. The wait after it lets the render thread run it
        // while this device is still in the event slot and the back end is still open.
        SendRenderEvent(VRDeviceRenderEvent::kShutdown);
        WaitForGPU();
    }
    DestroyEyeTextures();
    m_Layers.Reset();
    // The input goes before the haptic buffers because it holds a pointer to them.
    m_Input.reset();
    m_Haptics.reset();
    if (XRSubsystemManager* subsystems = XRSubsystemManager::Existing())
        subsystems->DestroyVRDeviceSubsystems();
    m_SubsystemKinds = 0;
    SendEvent(VRDeviceEvent::kShutdown);
    // Returns the sound to the default driver, but only for a back end that could have picked one.
    if (m_Definition->GetAudioOutputId != nullptr)
        IAudio::Get().SetOutputDevice(nullptr);
    VRDevice* self = this;
    g_RenderEventDevice.compare_exchange_strong(self, nullptr);
    m_Initialized = false;
    // Comes last, as the events above still call functions that the back end supplied through the
    // context.
    if (m_Definition->Shutdown != nullptr)
        m_Definition->Shutdown();
}

// Turns the wish for stereo on or off; asking for the present state does nothing. StartRendering
// may decline, for example with no user present, and the wish then stays on, so that
// UpdateDeviceState can act when the user comes back.
void VRDevice::SetStereoEnabled(bool on)
{
    if (on == m_StereoEnabled)
        return;
    // Set before StartRendering is called, since that method gives up when the flag is off.
    m_StereoEnabled = on;
    ScreenManager* screen = GetScreenManagerPtr();
    if (on)
    {
        // The headset's display is landscape; the screen turns with it.
        if (screen != nullptr)
        {
            const int requested = screen->GetRequestedOrientation();
            // An orientation of 0 means that none was requested, so the screen's actual one is
            // saved in its place. If that is 0 as well, nothing is restored when stereo is turned
            // off.
            m_SavedOrientation = requested != 0 ? requested : screen->GetScreenOrientation();
            if (!IsLandscape(m_SavedOrientation))
                screen->RequestOrientation(kLandscapeLeft);
        }
        StartRendering();
    }
    else
    {
        StopRendering();
        // The orientation is restored after rendering has stopped, and only if the screen's
        // request now differs, which avoids a needless turn.
        if (screen != nullptr && m_SavedOrientation != 0 && screen->GetRequestedOrientation() != m_SavedOrientation)
            screen->RequestOrientation(m_SavedOrientation);
    }
}

// Refreshes two separate things. m_UserPresent comes from the definition and decides whether
// rendering may run; a definition without that function counts as no user, so such a device does
// not render. m_UserPresence is the context's own status number, with -1 for unknown, and is used
// for reporting.
void VRDevice::UpdateUserPresence()
{
    m_UserPresent = m_Definition->GetUserPresent != nullptr && m_Definition->GetUserPresent(this);
    const int previous = m_UserPresence;
    m_UserPresence = m_Context.GetUserPresence != nullptr ? m_Context.GetUserPresence() : -1;
    // A change is reported only when the earlier status was known: going from -1 to 1 is silent,
    // while going from 1 to 0 reports 0.
    if (previous != -1 && previous != m_UserPresence)
        ReportDeviceStatus("vr_user_presence", float(m_UserPresence));
}

// Brings the back end and the eye textures up and returns whether rendering runs. No user being
// present is an ordinary reason for false. Input, presence and the frame index are refreshed
// before that test, so they are up to date even when rendering does not start.
bool VRDevice::StartRendering()
{
    if (XRSubsystemManager* subsystems = XRSubsystemManager::Existing())
        if (!subsystems->StartVRDeviceSubsystems())
            return false;
    ResetInput();
    UpdateUserPresence();
    // Makes the first BeginFrame clear the screen once, so nothing drawn before the headset
    // started stays beside the mirror picture.
    m_MirrorModeChanged = true;
    m_Context.frameIndex = 0;
    if (!m_StereoEnabled)
        return false;
    if (!m_UserPresent)
        return false;
    if (m_Definition->CheckGraphicsAdapter != nullptr && m_AdapterMismatch)
        WarningString("If your machine has multiple graphics adapters, Kolvi may have created a WindowContext on the "
                      "wrong adapter. If you experience a black screen when playing, please restart the Editor.");
    // The four steps keep the two threads in order: the main-thread notice, the queued
    // render-thread start, a wait until that has run, then the notice that rendering has started.
    // Without the wait the last notice could overtake the render thread.
    SendEvent(VRDeviceEvent::kRenderingStarting);
    SendRenderEvent(VRDeviceRenderEvent::kRenderingStarts);
    WaitForGPU();
    SendEvent(VRDeviceEvent::kRenderingStarted);
    if (m_Context.UpdateDeviceInfo != nullptr)
    {
        // UpdateDeviceInfo may write anywhere in the context it is given, so the old aspect is
        // saved for the comparison. It runs before CreateEyeTextures because the texture sizes are
        // read from that same context.
        const float aspect = m_Context.aspectRatio;
        m_Context.UpdateDeviceInfo(&m_Context);
        if (m_Context.aspectRatio != aspect)
            ReportDeviceStatus("vr_aspect_ratio", m_Context.aspectRatio);
    }
    const bool created = CreateEyeTextures();
    m_Layers.Reset();
    if (m_Context.layerCount > 0)
        m_Layers.Size(m_Context);
    // Set even when the textures failed, because StopRendering sends the stopping events only for
    // an active device. The back end has already been told that rendering started and has to be
    // told that it stopped.
    m_Active = true;
    if (!created)
    {
        StopRendering();
        return false;
    }
    return true;
}

// Tears down what StartRendering built and may be called when nothing is running: the textures,
// the events and the cameras each have their own test. The textures go first, so the back end gets
// its stopping events when no eye texture is left.
void VRDevice::StopRendering()
{
    ResetInput();
    // A capture begun on the eyes about to go has nothing left to draw.
    DestroyCaptureTexture();
    DestroyEyeTextures();
    if (GetGfxDeviceUnchecked() != nullptr && m_Active)
    {
        SendRenderEvent(VRDeviceRenderEvent::kRenderingStops);
        WaitForGPU();
        SendEvent(VRDeviceEvent::kRenderingStopped);
        m_Active = false;
        // Cameras drop the device's field of view and take their own aspect again.
        if (RenderManager* cameras = GetRenderManagerIfExists())
            for (int32_t id : cameras->GetOnScreenCameras())
                if (Camera* camera = CameraFromInstanceID(id))
                    if (camera->IsImplicitAspect())
                        camera->ResetAspect();
    }
    // Repeated for the case with no graphics device, where the block above is skipped.
    m_Active = false;
    // Forgets that UpdatePauseState had taken the textures away, so the next start is not treated
    // as a return from a pause.
    m_EyeTexturesAllowed = true;
    if (XRSubsystemManager* subsystems = XRSubsystemManager::Existing())
        subsystems->StopVRDeviceSubsystems();
}

void VRDevice::StopIfActive()
{
    if (m_Active)
        StopRendering();
}

// Works out mode and layout before any texture is sized, as the anti-aliasing and the texture
// manager both depend on them. With no player settings the requested path is 0.
void VRDevice::ChooseStereoModeAndLayout()
{
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    const int requested = settings != nullptr ? settings->m_StereoRenderingPath : 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int mode = ResolveVRStereoMode(requested, caps.supportsInstancedStereo, caps.singlePassStereoMode);
    const int layout = VREyeLayoutForMode(mode, m_Context.renderFlags);
    // Compares with the previous choice before storing the new one, so the log gets a line the
    // first time and then only on a change, not at each rebuild of the textures.
    if (!m_ModeLogged || layout != m_EyeTextureLayout || mode != m_StereoRenderingMode)
    {
        LogStringFormat("Created eye textures with a \"%s\" layout.  The \"%s\" stereo mode will be used.\n",
                        VREyeTextureLayoutName(layout), VRStereoModeName(mode));
        m_ModeLogged = true;
    }
    m_EyeTextureLayout = layout;
    m_StereoRenderingMode = mode;
}

// Returns false only when textures were wanted and could not be made. A device that asks for none
// succeeds with m_HasEyeTextures left as it was. The render scale may come out lower than
// requested, and the lower value is kept.
bool VRDevice::CreateEyeTextures()
{
    ChooseStereoModeAndLayout();
    if (m_Context.eyeTextureMode == kVREyeTexturesNone)
        return true;
    ScreenManager* screen = GetScreenManagerPtr();
    // If either size is missing both are replaced: each eye gets half the screen's width and its
    // full height, so a 1920 by 1080 screen gives 960 by 1080. The result is stored in the
    // context, where later size queries find it.
    if ((m_Context.eyeTextureWidth == 0 || m_Context.eyeTextureHeight == 0) && screen != nullptr)
    {
        m_Context.eyeTextureWidth = uint32_t(screen->GetWidth() / 2);
        m_Context.eyeTextureHeight = uint32_t(screen->GetHeight());
    }
    // The textures must fit the device's largest texture: halve the render scale until
    // they do, as long as it stays above 1.
    const int maximum = GetGraphicsCaps().maxTextureSize;
    // The width counts both eyes side by side, whatever the layout. With eyes 3000 wide, a scale
    // of 2 and a limit of 8192, the first test sees 12000; the scale is halved to 1 and 6000 fits.
    auto width = [&] { return int(float(m_Context.eyeTextureWidth) * m_RenderScale * 2.0f); };
    auto height = [&] { return int(m_RenderScale * float(m_Context.eyeTextureHeight)); };
    while (width() > maximum || height() > maximum)
    {
        // The test comes before the halving, so the last halving may land below 1: a scale of 1.5
        // can become 0.75. If that is still too large, the next pass ends here with a failure.
        if (m_RenderScale <= 1.0f)
        {
            ErrorStringFormat("Failure creating VR textures of size (%d, %d) for requested render scale %0.2f.",
                              width(), height(), m_RenderScale);
            WaitForGPU();
            return false;
        }
        ErrorStringFormat("Requested VR texture of dimensions (%d,%d) at render scale %0.2f exceeds max texture size "
                          "%d on one or both dimensions. Reducing render scale to %0.2f and retrying...",
                          width(), height(), m_RenderScale, maximum, m_RenderScale * 0.5f);
        m_RenderScale *= 0.5f;
    }
    // Without a graphics device (a headless run) there is nothing to render into, and the
    // device keeps its sizes only.
    if (HasGfxDevice())
    {
        if (!m_EyeTextures)
            m_EyeTextures = std::make_unique<VREyeTextureManager>();
        // Depends on the mode and layout chosen at the top, since EyeTextureAntiAliasing reads
        // both. The manager is configured, given its parameters and then asked to create, in that
        // order.
        m_EyeTextures->Configure(m_EyeTextureLayout, GetActiveColorSpace() == kVRLinearColorSpace,
                                 EyeTextureAntiAliasing());
        VREyeTextureParameters parameters;
        parameters.supportedLayouts = m_Context.supportedLayouts;
        parameters.eyeWidth = m_Context.eyeTextureWidth;
        parameters.eyeHeight = m_Context.eyeTextureHeight;
        // The context's texture mode also serves as the number of texture sets the manager keeps.
        parameters.setCount = m_Context.eyeTextureMode;
        parameters.colorFormat = m_Context.eyeTextureFormat;
        parameters.depthFormatSetting = m_Context.eyeTextureDepthFormat;
        parameters.deviceFlags = m_Context.renderFlags;
        m_EyeTextures->SetTextureParameters(parameters);
        if (!m_EyeTextures->CreateTextures(GetRenderFlagBit4(), (m_Context.renderFlags & kVREyeDeviceAdoptDepth) != 0,
                                           m_RenderScale))
        {
            ErrorStringFormat("Failure creating VR textures of size (%d, %d) for requested render scale %0.2f.",
                              width(), height(), m_RenderScale);
            // Dropping the manager makes GetEyeTexture return null, so nothing goes on to render
            // into textures that were not fully made.
            m_EyeTextures.reset();
            WaitForGPU();
            return false;
        }
    }
    // Also set in a headless run, where there is no manager. The flag alone therefore does not
    // prove that m_EyeTextures exists, and code that uses the manager tests the pointer as well.
    m_HasEyeTextures = true;
    WaitForGPU();
    return true;
}

// The flag is cleared first, which makes a second call a no-op; StopRendering and Shutdown can
// both call this in one shutdown. The wait at the end covers frames that still used the textures.
void VRDevice::DestroyEyeTextures()
{
    if (!m_HasEyeTextures)
        return;
    m_HasEyeTextures = false;
    if (m_EyeTextures)
        m_EyeTextures->ReleaseTextures();
    m_EyeTextures.reset();
    WaitForGPU();
}

// Gives the sample count the eye textures should have now, with 1 meaning none. A quality setting
// of 0 becomes 1, and 4 stays 4 only if the hardware can multisample this kind of texture and the
// tier does not use a deferred path.
int VRDevice::EyeTextureAntiAliasing() const
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int antiAliasing =
        quality != nullptr && quality->GetLevelCount() > 0 ? std::max(quality->GetCurrent().antiAliasing, 1) : 1;
    // The deferred paths draw into buffers of their own: their eyes take no samples.
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    if (tier != nullptr && (tier->renderingPath == kTierRenderingPathDeferredLighting ||
                            tier->renderingPath == kTierRenderingPathDeferredShading))
        return 1;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Multiview into a texture array needs a hardware ability of its own, so that pair of mode and
    // layout asks a different cap from the rest.
    const bool multisampled =
        m_StereoRenderingMode == int(VRStereoMode::kMultiview) && m_EyeTextureLayout == kVREyeLayoutTextureArray
            ? caps.hasMultisampledTextureArrays
            : caps.hasMultisampledRenderToTexture;
    return multisampled && antiAliasing >= 2 ? antiAliasing : 1;
}

// Answers with the device's format only while real eye textures are in use; otherwise a fixed
// format stands in, so the caller gets a usable one.
int VRDevice::GetEyeTextureDepthFormat() const
{
    if (m_Active && m_HasEyeTextures && m_EyeTextures)
        return VREyeTextureDepthFormat(m_Context.eyeTextureDepthFormat);
    return kDepthFormatMin24bits_Stencil;
}

// Copies what a camera drew in its own targets over to the eye textures. A missing second target
// means both eyes share the first. Colour is copied only on request, while depth depends on the
// render flag alone, so a call may copy just the depth.
void VRDevice::AdoptEyeTargets(RenderTexture* const targets[2], bool replace)
{
    if (!m_EyeTextures || targets[0] == nullptr)
        return;
    RenderTexture* left = targets[0];
    RenderTexture* right = targets[1] != nullptr ? targets[1] : targets[0];
    if (replace)
        m_EyeTextures->CopyFromTargets(left, right);
    if (GetRenderFlagBit4())
        m_EyeTextures->CopyDepthFromTargets(left, right);
}

void VRDevice::CopyCameraTargetsToEyeTextures(RenderTexture* first, RenderTexture* second, bool copyColor)
{
    RenderTexture* const targets[2] = {first, second};
    AdoptEyeTargets(targets, copyColor);
}

// Only cameras that allow multisampling and belong to a stack drawing into the eye textures can
// show that the quality setting has changed; other cameras say nothing about the eyes.
void VRDevice::OnCameraRendered(Camera* camera)
{
    if (!m_Active || camera == nullptr || !camera->GetAllowMSAA())
        return;
    const CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack != nullptr && stack->GetTargetType() == kStackTargetEyeTexture)
        CheckQualityAntiAliasing();
}

void VRDevice::CheckQualityAntiAliasing()
{
    if (!m_HasEyeTextures || !m_EyeTextures)
        return;
    // Asks for a rebuild and does not do it here, because cameras are still drawing into these
    // textures. BeginFrame carries it out before the next frame's first eye.
    if (m_EyeTextures->GetAntiAliasing() != EyeTextureAntiAliasing())
        m_RebuildEyeTextures = true;
}

RenderTexture* VRDevice::GetEyeTexture(int eye) const
{
    return m_EyeTextures ? m_EyeTextures->GetEyeTexture(eye) : nullptr;
}

bool VRDevice::RendersToEyeTextures() const
{
    return m_Active && GetEyeTexture(0) != nullptr;
}

// First step of the frame, ahead of the scripts, so they see fresh poses and controllers. A back
// end that sets alwaysSubmitInput gets its input updated even while nothing is rendered; camera
// tracking and layers still need active rendering.
void VRDevice::UpdateInput()
{
    if (m_Active || m_Context.alwaysSubmitInput != 0)
    {
        SendEvent(VRDeviceEvent::kInputFrameStart, intptr_t(m_Context.frameIndex));
        if (m_Input)
        {
            m_Input->UpdateNodes();
            m_Input->UpdateControllers();
            m_Input->UpdateHaptics();
        }
    }
    if (m_Active)
    {
        ApplyCameraTracking();
        if (AudioDriversChanged())
            SelectAudioDrivers();
        // Layers may be registered from here until BeginFrame closes registration again, which
        // leaves the scripts' updates in between as the time to do it.
        m_Layers.SetRegistrationOpen(true);
    }
}

void VRDevice::ResetInput()
{
    if (m_Input)
        m_Input->Reset();
}

Vector3f VRDevice::GetNodeLocalPosition(int node) const
{
    return m_Input ? m_Input->GetNodeLocalPosition(node, 0) : Vector3f(0, 0, 0);
}

Quaternionf VRDevice::GetNodeLocalRotation(int node) const
{
    return m_Input ? m_Input->GetNodeLocalRotation(node, 0) : Quaternionf::identity();
}

// The tracked separation counts only when the device moves the cameras; in the other cases the
// constant is returned.
float VRDevice::GetEyeSeparation() const
{
    if (m_Input && m_Context.tracksCameras != 0)
        return m_Input->GetEyeSeparation();
    return 0.064f;
}

// Unlike GetEyeSeparation this measures the distance between the two eye positions: eyes at x =
// -0.032 and x = 0.032 give 0.064. Without an input object the answer is 0.
float VRDevice::GetUserDeviceIPD() const
{
    if (!m_Input)
        return 0.0f;
    // The XR input's eyes where it has both, else the tracker's.
    Vector3f left = m_Input->GetNodeLocalPosition(int(XRNode::kLeftEye), 0);
    Vector3f right = m_Input->GetNodeLocalPosition(int(XRNode::kRightEye), 0);
    float a[4], b[4];
    // Both eyes must be found before either replaces the tracker's value. Mixing one source's left
    // eye with the other's right eye would give a distance that neither of them measured.
    if (XRInputTracking* tracking = GetXRInputTracking(); tracking != nullptr &&
                                                          tracking->GetNodeLocalPosition(XRNode::kLeftEye, a) &&
                                                          tracking->GetNodeLocalPosition(XRNode::kRightEye, b))
    {
        left = Vector3f(a[0], a[1], a[2]);
        right = Vector3f(b[0], b[1], b[2]);
    }
    return Magnitude(left - right);
}

// Puts the head pose on each on-screen camera's transform. Each pose is built from the stored base
// pose, not from the transform's present one, so running twice in a frame, from UpdateInput and
// from BeginFrame, does not move a camera twice.
void VRDevice::ApplyCameraTracking()
{
    RenderManager* cameras = GetRenderManagerIfExists();
    if (m_Context.tracksCameras == 0 || cameras == nullptr || !m_Input)
        return;
    XRInputTracking* tracking = GetXRInputTracking();
    // Copied: a camera moved here may leave or join the list.
    const std::list<int32_t> ids = cameras->GetOnScreenCameras();
    for (int32_t id : ids)
    {
        Camera* camera = CameraFromInstanceID(id);
        // A camera with no target eye is not part of the stereo view and keeps the pose it has.
        if (camera == nullptr || camera->GetTargetEye() == 0)
            continue;
        Transform* transform =
            camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        const int32_t transformID = transform != nullptr ? transform->GetInstanceID() : 0;
        if (GetCameraTrackingOverride(camera->GetInstanceID()) == 1)
        {
            // Automatic tracking is off for it: the tracker only learns its base pose.
            m_Input->TrackTransform(transformID);
            continue;
        }
        // Outside play the cameras are left where they are, as are cameras without a transform.
        if (!IsPlayingThisFrame() || transform == nullptr)
            continue;
        m_Input->TrackTransform(transformID);
        const VRInput::Pose& base = m_Input->GetTrackedTransformPose(transformID);
        float value[4];
        if (m_PositionalTracking)
        {
            // The tracker's pose is the starting value and the XR input's replaces it when there
            // is one. The rotation below is chosen the same way, but separately.
            Vector3f centre = m_Input->GetNodeLocalPosition(int(XRNode::kCenterEye), 0);
            if (tracking != nullptr && tracking->GetNodeLocalPosition(XRNode::kCenterEye, value))
                centre = Vector3f(value[0], value[1], value[2]);
            // The head offset is turned into the base's frame before it is added. With the base at
            // (1, 0, 0), turned 90 degrees about y, and the head at (0, 0, 1), the camera ends at
            // (2, 0, 0). With positional tracking off the position is not touched.
            transform->SetLocalPosition(base.position + RotateVectorByQuat(base.rotation, centre));
        }
        Quaternionf turn = m_Input->GetNodeLocalRotation(int(XRNode::kCenterEye), 0);
        if (tracking != nullptr && tracking->GetNodeLocalRotation(XRNode::kCenterEye, value))
            turn = Quaternionf(value[0], value[1], value[2], value[3]);
        // The head's turn is applied inside the base rotation, so a base facing sideways stays the
        // direction from which the head turns.
        transform->SetLocalRotation(base.rotation * turn);
        if (m_Context.OnCameraClipPlanes != nullptr)
            m_Context.OnCameraClipPlanes(GetGraphicsCaps().usesReverseZ, camera, camera->GetNear(), camera->GetFar());
    }
}

void VRDevice::AfterScriptUpdate()
{
    if (m_Active)
        SendEvent(VRDeviceEvent::kAfterScriptUpdate);
}

// Opens the headset's frame: waits for earlier GPU work, tells both threads of the new frame,
// replaces the eye textures if asked, then reads the poses again so the cameras render with the
// latest ones and not those the scripts saw.
void VRDevice::BeginFrame()
{
    if (!m_Active)
        return;
    // A graphics device configured to wait for the last present waits here, before the
    // headset's frame starts.
    OnFrameSyncPoint(kGfxSyncWaitForPresent);
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (m_MirrorModeChanged)
    {
        // The screen, whatever target the last frame left current.
        if (device != nullptr && RenderTexture::SetActive(nullptr))
            device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_MirrorModeChanged = false;
    }
    // In this mode EndFrame leaves a fence and the next frame waits for it here, which keeps the
    // CPU from getting more than a frame ahead of the GPU. A fence of 0 means that none is
    // outstanding, as on the first frame.
    if (m_Context.gpuSyncMode == kVRGpuSyncFrameFence && m_FrameFence != 0)
    {
        if (device != nullptr)
            device->WaitOnCPUFence(m_FrameFence);
        m_FrameFence = 0;
        SendEvent(VRDeviceEvent::kGPUWaited);
    }
    SendRenderEvent(VRDeviceRenderEvent::kFrameStart, intptr_t(m_Context.frameIndex));
    SendEvent(VRDeviceEvent::kFrameStart, intptr_t(m_Context.frameIndex));
    // The one place where a requested rebuild happens: no camera of this frame has drawn yet, and
    // the last frame has been submitted. If the new textures cannot be made, rendering stops and
    // does not go on without them.
    if (m_RebuildEyeTextures && m_HasEyeTextures)
    {
        DestroyEyeTextures();
        if (!CreateEyeTextures())
            StopRendering();
    }
    // Cleared even when there were no textures to replace, since textures made later pick up the
    // current scale and sample count by themselves.
    m_RebuildEyeTextures = false;
    if (m_EyeTextures)
        m_EyeTextures->BeginFrame(m_Context.frameIndex);
    m_Layers.SetRegistrationOpen(false);
    if (m_Input)
        m_Input->UpdateNodes();
    ApplyCameraTracking();
    SendEvent(VRDeviceEvent::kFrameStartFinished);
}

// Hands the finished eyes to the headset. The eye textures are resolved first, the layers follow,
// and the present event comes last, so that when it reaches the render thread the work it presents
// is already ahead of it in the stream.
void VRDevice::SubmitFrame()
{
    if (!m_Active)
        return;
    // In linear colour space the resolve and the layers write sRGB, whatever the last camera left.
    GfxDevice* device = GetGfxDeviceUnchecked();
    // Remembers whether the setting is changed here at all, so the end of the method restores only
    // what this method altered.
    const bool turnSRGBOn =
        device != nullptr && !device->GetSRGBWrite() && GetActiveColorSpace() == kVRLinearColorSpace;
    if (turnSRGBOn)
        device->SetSRGBWrite(true);
    if (m_EyeTextures)
    {
        static ProfilerMarker s_Marker(kProfilerCategoryVR, "XR.Blit");
        ProfilerMarkerScope scope(s_Marker);
        m_EyeTextures->ResolveToDevice(IsDefaultEyeViewport());
    }
    m_Layers.Submit(m_Context);
    SendRenderEvent(VRDeviceRenderEvent::kPresent, intptr_t(m_Context.frameIndex));
    if (m_Context.gpuSyncMode == kVRGpuSyncWaitAfterPresent)
        WaitForGPU();
    SendEvent(VRDeviceEvent::kFrameSubmitted, intptr_t(m_Context.frameIndex));
    // No eye is being drawn now, so SetRenderViewportScale accepts changes again until the next
    // frame's first eye.
    m_CameraRenderPending = true;
    if (turnSRGBOn)
        device->SetSRGBWrite(false);
}

// Closes the frame after the present and, in the fence mode, marks the point that the next
// BeginFrame waits for.
void VRDevice::EndFrame()
{
    if (!m_Active)
        return;
    SendRenderEvent(VRDeviceRenderEvent::kFrameEnd, intptr_t(m_Context.frameIndex));
    SendEvent(VRDeviceEvent::kFrameEnd, intptr_t(m_Context.frameIndex));
    if (m_Context.gpuSyncMode == kVRGpuSyncFrameFence)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            m_FrameFence = device->InsertCPUFence();
    // Raised last, so the events from BeginFrame to here carry the same number for one frame.
    ++m_Context.frameIndex;
}

// Polls the back end for a changed device or user and moves rendering to match. With no user the
// rendering stops but the wish for stereo is remembered; when the user returns, the device is
// requested again by name.
void VRDevice::UpdateDeviceState()
{
    // Read first, because the restart below refreshes m_UserPresent through StartRendering, and
    // the change would then go unseen.
    const bool wasPresent = m_UserPresent;
    const bool present = m_Definition->GetUserPresent != nullptr && m_Definition->GetUserPresent(this);
    if (m_Context.HasDeviceChanged != nullptr && m_Context.HasDeviceChanged(present))
    {
        StopRendering();
        StartRendering();
    }
    UpdateUserPresence();
    if (m_UserPresent != wasPresent)
    {
        // While no user is present the model name is blank; UpdateDeviceInfo gets the context
        // again when one returns.
        if (!m_UserPresent)
            std::memset(m_Context.model, 0, sizeof(m_Context.model));
        else if (m_Context.UpdateDeviceInfo != nullptr)
            m_Context.UpdateDeviceInfo(&m_Context);
    }
    if (!m_UserPresent)
    {
        if (m_Active)
            StopRendering();
        // Only a device that was meant to show stereo is queued for reloading; without that a
        // returning user would switch on something no one had asked for.
        if (m_StereoEnabled)
            m_DeviceChangePending = true;
    }
    else if (m_DeviceChangePending)
    {
        VRModule::RequestDeviceLoad({core::string(m_Definition->deviceName)}, m_StereoEnabled, false);
        m_DeviceChangePending = false;
    }
}

// Follows the back end's wish to pause in one of two ways. If the player may run in the
// background, it keeps running and only the eye textures are given up; otherwise the whole player
// is paused.
void VRDevice::UpdatePauseState()
{
    if (m_Context.ShouldPause == nullptr)
        return;
    const bool pause = m_Context.ShouldPause();
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (settings != nullptr && settings->GetRunInBackground() && m_Context.noBackgroundRendering == 0)
    {
        // m_EyeTexturesAllowed records which side of the pause the device is on, so the textures
        // are released once when the pause begins and made once when it ends, although this runs
        // repeatedly.
        if (pause && m_EyeTexturesAllowed)
        {
            if (GfxDevice* device = GetGfxDeviceUnchecked())
                device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            m_EyeTexturesAllowed = false;
            DestroyEyeTextures();
        }
        else if (!pause && !m_EyeTexturesAllowed)
        {
            CreateEyeTextures();
            m_EyeTexturesAllowed = true;
        }
        return;
    }
    // Marks the request as the device's own for as long as the call lasts, so that CanChangePause
    // files it under the right state.
    m_PausingPlayer = true;
    SetPlayerPause(pause ? 1 : 0, true);
    m_PausingPlayer = false;
    if (pause)
    {
        // While paused there is nothing to render, so either the back end blocks until there is
        // news or the thread sleeps 100 ms, which keeps a paused player from spinning.
        if (m_Context.WaitWhilePaused != nullptr)
            m_Context.WaitWhilePaused();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool VRDevice::IsQuitRequested() const
{
    return m_Active && m_Context.ShouldQuit != nullptr && m_Context.ShouldQuit();
}

void VRDevice::Recenter()
{
    if (m_Active)
        SendEvent(VRDeviceEvent::kRecenter);
}

// Keeps the device's last request in A and everyone else's in B, and grants a request only if it
// is no lower than both. Say the device asked for 1 and the user then asks for 0: B becomes 0, but
// A is 1, so the answer is no. When the device asks for 0 later, both are 0 and the player
// resumes.
bool VRDevice::CanChangePause(int current, int requested)
{
    if (m_PausingPlayer)
    {
        m_PauseStateA = requested;
        return requested >= std::max(m_PauseStateA, m_PauseStateB);
    }
    // Going from 1 to 2 is granted at once, before the blocking test, and is not recorded in
    // either state.
    if (current == 1 && requested == 2)
        return true;
    // A back end that blocks pausing refuses here, before B is written, so the refused request
    // leaves no trace to hold up later ones.
    if (m_Active && m_Context.blocksPauseWhileActive != 0)
        return false;
    m_PauseStateB = requested;
    return requested >= std::max(m_PauseStateA, m_PauseStateB);
}

int VRDevice::AllowPauseStateChange(int currentState, int newState) const
{
    // The pause logic asks through the const interface; the rule keeps its two states.
    return const_cast<VRDevice*>(this)->CanChangePause(currentState, newState) ? 1 : 0;
}

void VRDevice::OnPauseChanged(bool paused)
{
    if (!m_Active)
        return;
    if (!paused)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            if (!device->IsValidState())
                LogString("Could not recreate VR window because GfxDevice is in an invalid state (device lost)");
    SendEvent(VRDeviceEvent::kPauseChanged, paused ? 1 : 0);
    SendRenderEvent(VRDeviceRenderEvent::kPauseChanged, paused ? 1 : 0);
}

bool VRDevice::GetBlocksPause() const
{
    return m_Active && m_Context.blocksPauseWhileActive != 0;
}

// A splash screen holds off the pause, as it would otherwise stop before it has finished.
bool VRDevice::ShouldPause() const
{
    if (m_Splash)
        return false;
    return m_Context.ShouldPause != nullptr && m_Context.ShouldPause();
}

// True when the engine's own splash is switched on or when a custom picture is set. The cast makes
// an unset reference, or one to something other than a texture, count as no picture.
bool VRDevice::ShouldShowSplashScreen() const
{
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (settings == nullptr)
        return false;
    return settings->m_ShowKolviSplashScreen || dynamic_cast<Texture*>(DereferenceObjectByInstanceID(
                                                    settings->m_VirtualRealitySplashScreen.GetInstanceID())) != nullptr;
}

// Does nothing while a splash is already up. An installed factory takes the place of the default
// screen, and the object it returns is owned and later destroyed by this device.
void VRDevice::CreateSplashScreen()
{
    if (m_Splash)
        return;
    if (m_SplashFactory != nullptr)
        m_Splash.reset(m_SplashFactory(*this));
    else
        m_Splash = std::make_unique<VRSplashScreen>(DefaultVRSplashSettings(m_Definition->splashNoFollow != 0), this);
}

void VRDevice::UpdateSplashScreen()
{
    // Update returning false means the splash is over, and the object is destroyed at once;
    // ShouldPause then listens to the back end again.
    if (m_Splash && !m_Splash->Update(m_SplashPoseCallback))
        m_Splash.reset();
}

int VRDevice::ShowSplashTexture(void* texture, const float* position, const float* scale)
{
    return m_Active && m_Context.ShowSplashTexture != nullptr ? m_Context.ShowSplashTexture(texture, position, scale)
                                                              : 0;
}

bool VRDevice::GetPresentsFrames() const
{
    return m_Active && !ShouldPause() && m_Context.presentsFrames != 0;
}

bool VRDevice::GetSkipsPlayerPresent() const
{
    return m_Active && m_Context.skipsPlayerPresent != 0;
}

std::string VRDevice::GetDeviceName() const
{
    // The name sits in a fixed-size field, and the bounded length stops at the end of that field
    // even if no terminating zero is found there.
    return std::string(m_Definition->deviceName, strnlen(m_Definition->deviceName, kVRDeviceNameSize));
}

std::string VRDevice::GetDeviceModel() const
{
    return std::string(m_Context.model, strnlen(m_Context.model, kVRDeviceNameSize));
}

// The mode is stored even while nothing is rendering, but the back end hears of it only when
// active. Any change also asks for one clear of the screen.
void VRDevice::SetMirrorMode(int mode)
{
    if (mode == m_MirrorMode)
        return;
    m_MirrorMode = mode;
    m_MirrorModeChanged = true;
    if (m_Active)
    {
        SendEvent(VRDeviceEvent::kMirrorMode, mode);
        ReportDeviceStatus("vr_device_mirror_mode", float(mode));
    }
}

int VRDevice::GetMirrorViewMode() const
{
    return m_Active ? m_Context.mirrorViewMode : 1;
}

bool VRDevice::SetMirrorViewMode(int mode)
{
    // The bounds are inclusive at both ends. Nothing is stored for an inactive device or for a
    // back end that has locked the mode, and false tells the caller so.
    if (!m_Active || mode < kVRMirrorViewNone || mode > kVRMirrorViewModeLast || m_Context.mirrorViewModeLocked != 0)
        return false;
    // A mode that draws less of the screen (one eye where both were, or none) would leave
    // the last mode's picture beside it: the screen is cleared once before the next frame.
    if (mode != m_Context.mirrorViewMode)
        m_MirrorModeChanged = true;
    m_Context.mirrorViewMode = mode;
    return true;
}

Vector3f VRDevice::BoundaryDimensions(int area) const
{
    float dimensions[3] = {0, 0, 0};
    // A failed query may have written some of the three values already, so zeros are returned in
    // place of the buffer.
    if (m_Context.TryGetBoundaryDimensions != nullptr && !m_Context.TryGetBoundaryDimensions(dimensions, area))
        return Vector3f(0, 0, 0);
    return Vector3f(dimensions[0], dimensions[1], dimensions[2]);
}

bool VRDevice::BoundaryGeometry(int area, std::vector<Vector3f>& points) const
{
    return m_Context.TryGetBoundaryGeometry != nullptr && m_Context.TryGetBoundaryGeometry(area, &points);
}

// Only cameras with tracking switched off have an entry. Switching it on again erases the entry,
// so a camera that is not in the map reads as 0, the automatic case.
void VRDevice::DisableAutoXRCameraTracking(Camera* camera, bool disabled)
{
    if (camera == nullptr)
        return;
    if (disabled)
        m_CameraTrackingOverrides[camera->GetInstanceID()] = 1;
    else
        m_CameraTrackingOverrides.erase(camera->GetInstanceID());
}

int VRDevice::GetCameraTrackingOverride(int cameraInstanceID) const
{
    auto found = m_CameraTrackingOverrides.find(cameraInstanceID);
    return found != m_CameraTrackingOverrides.end() ? found->second : 0;
}

int VRDevice::GetEyeTextureWidth() const
{
    if (m_Context.eyeTextureWidth == 0)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetWidth() : 0;
    }
    // The size follows the render scale and is rounded to the nearest pixel: 1080 at a scale of
    // 1.4 gives 1512.
    return int(std::lround(m_RenderScale * float(m_Context.eyeTextureWidth)));
}

int VRDevice::GetEyeTextureHeight() const
{
    if (m_Context.eyeTextureHeight == 0)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetHeight() : 0;
    }
    return int(std::lround(m_RenderScale * float(m_Context.eyeTextureHeight)));
}

int VRDevice::GetEyeTextureDimension() const
{
    // Layout values are used as bits here, so the test is for the array bit and not for equality.
    return (m_EyeTextureLayout & kVREyeLayoutTextureArray) != 0 ? int(kTexDim2DArray) : int(kTexDim2D);
}

int VRDevice::GetEyeTextureDimensionFor(int) const
{
    return GetEyeTextureDimension();
}

RenderTextureDesc VRDevice::GetEyeTextureDesc() const
{
    if (m_EyeTextures)
        return m_EyeTextures->GetEyeTextureDesc();
    // Without textures the description carries the expected size only, and the other members keep
    // their default values.
    RenderTextureDesc desc;
    desc.width = GetEyeTextureWidth();
    desc.height = GetEyeTextureHeight();
    return desc;
}

int VRDevice::GetStereoRenderingPath(const Camera*) const
{
    switch (m_StereoRenderingMode)
    {
    case int(VRStereoMode::kSinglePass):
        return kStereoRenderingSinglePass;
    case int(VRStereoMode::kSinglePassInstancing):
        return kStereoRenderingInstancing;
    default:
        return kStereoRenderingMultiPass;
    }
}

// The viewport scale in force. An override from the back end wins over the engine's setting, and
// the width of its rectangle for eye 0 stands for the scale.
float VRDevice::GetEffectiveViewportScale() const
{
    if (m_Context.GetEyeViewportOverride != nullptr)
    {
        float rect[4] = {0, 0, 1, 1};
        float projection[4] = {};
        if (m_Context.GetEyeViewportOverride(0, rect, projection))
            return rect[2];
    }
    return m_RenderViewportScale;
}

bool VRDevice::IsEyeViewportFull() const
{
    const float scale = GetEffectiveViewportScale();
    return std::fabs(scale - 1.0f) <= kScaleEpsilon;
}

// Gives the eye's part of the texture as fractions from 0 to 1. An eye other than 0 or 1 returns
// false and leaves rect untouched, so callers have to test the result.
bool VRDevice::GetEyeViewportRect(int eye, Rectf& rect) const
{
    if (eye < 0 || eye > 1)
        return false;
    const float scale = GetEffectiveViewportScale();
    rect = Rectf(0, 0, scale, scale);
    // Both eyes share one surface in two cases: a double-wide texture, or no eye textures on a
    // device that does not render each eye to the back buffer by itself. For eye 1 at a scale of
    // 0.8 the rectangle starts at x = 0.5, with width 0.4 and height 0.8.
    if (m_EyeTextureLayout == kVREyeLayoutDoubleWide ||
        (m_Definition->rendersPerEyeToBackBuffer == 0 && !m_HasEyeTextures))
    {
        rect.x = float(eye) * 0.5f + 0.5f * rect.x;
        rect.width = 0.5f * rect.width;
    }
    return true;
}

// Called for each eye before its camera draws, and replaces the camera's viewport rectangle. The
// rectangle on entry must be the camera's own: EndEye does not put it back, and a second call on
// the result would shrink it again.
void VRDevice::BeginEyeRendering(Camera* camera, int eye)
{
    if (!m_Active)
        return;
    // Only the first eye after a submit comes in here. It tells both threads which viewport scale
    // the frame uses and, by clearing the flag, locks that scale, so the second eye cannot be
    // drawn at another size.
    if (m_CameraRenderPending)
    {
        SendEvent(VRDeviceEvent::kViewportScale, FloatBits(m_RenderViewportScale));
        SendEvent(VRDeviceEvent::kFirstEye, intptr_t(m_Context.frameIndex));
        SendRenderEvent(VRDeviceRenderEvent::kViewportScaleApplied, FloatBits(m_RenderViewportScale));
        SendRenderEvent(VRDeviceRenderEvent::kFirstEye, intptr_t(m_Context.frameIndex));
        m_CameraRenderPending = false;
    }
    m_CurrentEye = eye;
    if (HasGfxDevice())
        SetStereoActiveEyeIndex(GetGfxDevice(), eye);
    // The camera draws into its eye's part of the eye texture: its rect inside the eye's
    // viewport (a render viewport scale below 1 leaves the rest of the texture unused), and
    // inside that eye's half when both eyes share one texture or the screen.
    if (camera != nullptr)
        camera->SetNormalizedViewportRect(EyeViewportOfRect(camera->GetNormalizedViewportRect(), eye));
}

// First fits the rectangle into the eye's viewport, then into the eye's half of a shared surface.
// A full rectangle for eye 1 at a scale of 0.8 becomes 0.8 wide at x = 0, and then 0.4 wide at x =
// 0.5; the height stays 0.8.
Rectf VRDevice::EyeViewportOfRect(const Rectf& rect, int eye) const
{
    const Vector4f t = GetEyeViewportTransform(false, eye);
    Rectf out(t.x + rect.x * t.z, t.y + rect.y * t.w, t.z * rect.width, t.w * rect.height);
    if (m_EyeTextureLayout == kVREyeLayoutDoubleWide ||
        (m_Definition->rendersPerEyeToBackBuffer == 0 && !m_HasEyeTextures))
    {
        out.x = float(eye) * 0.5f + 0.5f * out.x;
        out.width = 0.5f * out.width;
    }
    return out;
}

void VRDevice::EndEyeRendering()
{
    EndEye(m_CurrentEye);
}

void VRDevice::EndEye(int eye)
{
    if (!m_Active)
        return;
    // From here on no eye is current, which -1 stands for.
    m_CurrentEye = -1;
    SendRenderEvent(VRDeviceRenderEvent::kEyeEnd, eye);
    // Whatever renders after the eye (a screen camera, the mirror) is no eye's.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        device->BindDefaultFramebuffer(eye == 1);
        SetStereoActiveEyeIndex(*device, 0);
    }
}

void VRDevice::ForwardDefinitionCallback848(void* a, void* b) const
{
    if (m_Definition->Callback848 != nullptr)
        m_Definition->Callback848(a, b);
}

void VRDevice::ForwardDefinitionCallback856(void* a, void* b) const
{
    if (m_Definition->Callback856 != nullptr)
        m_Definition->Callback856(a, b);
}

void VRDevice::ForwardCallback432(void* a, void* b) const
{
    if (m_Context.Callback432 != nullptr)
        m_Context.Callback432(a, b);
}

int VRDevice::ForwardCallback448(void* a, void* b) const
{
    return m_Context.Callback448 != nullptr ? m_Context.Callback448(a, b) : 0;
}

// A back end without this callback answers 2, where its neighbours answer 0, so the fallbacks
// cannot be merged into one.
int VRDevice::ForwardCallback440(void* a, void* b) const
{
    return m_Context.Callback440 != nullptr ? m_Context.Callback440(a, b) : 2;
}

int VRDevice::ForwardCallback568(void* a, void* b) const
{
    return m_Active && m_Context.Callback568 != nullptr ? m_Context.Callback568(a, b) : 0;
}

int VRDevice::GetRequestedStereoRenderingPath() const
{
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    return settings != nullptr ? settings->m_StereoRenderingPath : 0;
}

bool VRDevice::TryGetDeviceValue(int index, int32_t& value) const
{
    // Set before the test, so a caller that ignores the result reads 0 and not an old value.
    value = 0;
    if (!m_Active || m_Context.deviceValues[index].valid == 0)
        return false;
    value = m_Context.deviceValues[index].value;
    return true;
}

// The input tracks transforms, not cameras, so the transform's ID is the one registered.
// RemoveCameraFromInput has to find the same transform to undo it.
void VRDevice::AddCameraToInput(Camera* camera)
{
    Transform* transform = camera != nullptr && camera->GetGameObjectPtr() != nullptr
                               ? camera->GetGameObjectPtr()->QueryComponent<Transform>()
                               : nullptr;
    if (m_Input && transform != nullptr)
        m_Input->TrackTransform(transform->GetInstanceID());
}

void VRDevice::RemoveCameraFromInput(Camera* camera)
{
    Transform* transform = camera != nullptr && camera->GetGameObjectPtr() != nullptr
                               ? camera->GetGameObjectPtr()->QueryComponent<Transform>()
                               : nullptr;
    if (m_Input && transform != nullptr)
        m_Input->UntrackTransform(transform->GetInstanceID());
}

void VRDevice::NotifySplashScreenFinished()
{
    if (m_Active && m_Context.OnSplashScreenFinished != nullptr)
        m_Context.OnSplashScreenFinished();
}

void VRDevice::NotifyStereoCulling(Camera*, int flag)
{
    if (m_Active)
        SendEvent(VRDeviceEvent::kStereoCulling, intptr_t(flag));
}

// Returns an offset in x and y and a size in z and w. With an override, passing true keeps its
// size but sets the offset to zero, and passing false returns the whole rectangle. Without one the
// viewport starts at the corner and is square in scale.
Vector4f VRDevice::GetEyeViewportTransform(bool useOverrideOffset, int eye) const
{
    if (m_Context.GetEyeViewportOverride != nullptr)
    {
        float rect[4] = {0, 0, 1, 1};
        float projection[4] = {};
        if (m_Context.GetEyeViewportOverride(eye, rect, projection))
            return useOverrideOffset ? Vector4f(0, 0, rect[2], rect[3]) : Vector4f(rect[0], rect[1], rect[2], rect[3]);
    }
    const float scale = GetEffectiveViewportScale();
    return Vector4f(0, 0, scale, scale);
}

// Tells the resolve in SubmitFrame whether eye 0 uses a plain, evenly scaled viewport. An override
// 0.8 wide and 0.8 high passes; one 0.8 wide and 0.6 high fails, as the scale is taken from the
// width and the height is then off by 0.2.
bool VRDevice::IsDefaultEyeViewport() const
{
    const Vector4f t = GetEyeViewportTransform(true, 0);
    const float scale = GetEffectiveViewportScale();
    return std::fabs(t.x) <= kScaleEpsilon && std::fabs(t.y) <= kScaleEpsilon &&
           std::fabs(t.z - scale) <= kScaleEpsilon && std::fabs(t.w - scale) <= kScaleEpsilon;
}

bool VRDevice::GetEyeViewportInTexture(int eye, int singlePassMode, const Rectf& rect, Rectf& out) const
{
    if (singlePassMode != 1)
        return false;
    // Squeezes the rectangle into the eye's half: the full rectangle for eye 1 becomes x = 0.5 and
    // width 0.5, with y and height kept. For any mode but 1 the method returns false and out is
    // not written.
    out = Rectf((rect.x + float(eye)) * 0.5f, rect.y, rect.width * 0.5f, rect.height);
    return true;
}

// Width over height in pixels of what the eye really draws. With eyes of 1000 by 1000 and a full
// rectangle this gives 1; on a shared surface without fullWidth the width is halved and it gives
// 0.5. A height of zero gives 1, which avoids a division by zero.
float VRDevice::GetEyeAspect(const Rectf& rect, int eye, bool fullWidth) const
{
    if (m_Active && m_Context.useDeviceAspect != 0)
        return m_Context.aspectRatio;
    // The eye's viewport of the rect, as its camera gets it.
    const Vector4f t = GetEyeViewportTransform(false, eye);
    float width = t.z * rect.width;
    const float height = t.w * rect.height;
    if (!fullWidth && (m_EyeTextureLayout == kVREyeLayoutDoubleWide ||
                       (m_Definition->rendersPerEyeToBackBuffer == 0 && !m_HasEyeTextures)))
        width *= 0.5f;
    const float pixelsHigh = height * float(GetEyeTextureHeight());
    return pixelsHigh > 0.0f ? width * float(GetEyeTextureWidth()) / pixelsHigh : 1.0f;
}

// A tracked device supplies the matrix itself. Otherwise the camera's own view is shifted sideways
// for eyes 0 and 1, while any other number, such as the 2 used for culling, gives the view from
// the middle.
Matrix4x4f VRDevice::GetEyeViewMatrix(Camera* camera, int eye) const
{
    if (camera == nullptr)
        return Matrix4x4f::identity;
    if (m_Input && m_Context.tracksCameras != 0)
    {
        Transform* transform =
            camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        return m_Input->GetEyeViewMatrix(eye, transform != nullptr ? transform->GetInstanceID() : 0);
    }
    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    if (eye == 0 || eye == 1)
    {
        // Half the separation to each side. At 0.064 the left eye's shift is -0.032, and
        // subtracting it adds 0.032 to the view's x: the world moves right because the eye sits to
        // the left.
        float shift = camera->GetStereoSeparation() * (eye == 0 ? -0.5f : 0.5f);
        if (m_Context.invertEyeOffset != 0)
            shift = -shift;
        view.Get(0, 3) -= shift;
    }
    return view;
}

// Builds one eye's projection, from the back end if it has one. The extra distances are added to
// the camera's clip planes; rendering passes zeros, and culling passes values that allow for its
// view having been moved back.
Matrix4x4f VRDevice::EyeProjection(Camera* camera, int eye, float extraNear, float extraFar) const
{
    const float nearClip = camera->GetNear() + extraNear;
    const float farClip = camera->GetFar() + extraFar;
    Matrix4x4f matrix;
    if (m_Context.GetProjection != nullptr && m_Context.GetProjection(eye, &matrix, nearClip, farClip))
        return matrix;
    // The headset's field of view applies only while it renders; an inactive device leaves the
    // camera its own.
    const float fov =
        m_Context.usesDeviceFieldOfView != 0 && m_Active ? m_Context.fieldOfView : camera->GetFieldOfView();
    // The eye's own shape, not the camera's target: side by side the target is both eyes wide.
    const float aspect = GetEyeAspect(camera->GetNormalizedViewportRect(), eye,
                                      GetStereoRenderingPath(camera) != kStereoRenderingMultiPass);
    // Half the height of the near plane. A field of view of 90 degrees with a near plane at 0.1
    // gives tan 45 = 1, so top is 0.1.
    const float top = nearClip * std::tan(fov * 0.5f * float(M_PI) / 180.0f);
    float right = aspect * top;
    float left = -right;
    if (eye == 0 || eye == 1)
    {
        // Slides both edges by the same amount, so the frustum is skewed but not widened, and the
        // two eyes' frusta line up at the convergence distance. With near 0.1, separation 0.06 and
        // convergence 10, the left eye's shift is -0.0003 and both of its edges move right by that
        // much.
        const float shift =
            nearClip * (eye == 0 ? -0.5f : 0.5f) * camera->GetStereoSeparation() / camera->GetStereoConvergence();
        left -= shift;
        right -= shift;
    }
    matrix.SetFrustum(left, right, -top, top, nearClip, farClip);
    return matrix;
}

Matrix4x4f VRDevice::GetEyeProjectionMatrix(Camera* camera, int eye) const
{
    if (camera == nullptr)
        return Matrix4x4f::identity;
    Matrix4x4f matrix = EyeProjection(camera, eye, 0.0f, 0.0f);
    if (std::fabs(m_ProjectionZoom - 1.0f) <= kScaleEpsilon)
        return matrix;
    // Zoom narrows each edge's angle; the frustum is rebuilt from the new edges.
    const float nearClip = camera->GetNear();
    const float m00 = matrix.Get(0, 0), m02 = matrix.Get(0, 2), m11 = matrix.Get(1, 1), m12 = matrix.Get(1, 2);
    // Reverses SetFrustum to get the edges on the near plane back, since the matrix may have come
    // from the back end and its edges are not known otherwise. With near 0.1, m00 = 1 and m02 = 0
    // the edges are -0.1 and 0.1; a skewed eye has a nonzero m02 and keeps its skew.
    float left = nearClip * (m02 - 1.0f) / m00, right = nearClip * (m02 + 1.0f) / m00;
    float bottom = nearClip * (m12 - 1.0f) / m11, top = nearClip * (m12 + 1.0f) / m11;
    // The factor is the inverse of the zoom, so a zoom of 2 scales by 0.5.
    ScaleFrustumExtents(left, right, bottom, top, nearClip, 1.0f / m_ProjectionZoom);
    matrix.SetFrustum(left, right, bottom, top, nearClip, camera->GetFar());
    return matrix;
}

// Produces one view and projection that cover both eyes, so culling runs once. A null camera
// leaves the outputs unwritten; in other cases separation is filled in even when the back end
// supplies the two matrices.
void VRDevice::GetCullingParameters(Camera* camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation) const
{
    if (camera == nullptr)
        return;
    view = GetEyeViewMatrix(camera, 2);
    separation = m_Input && m_Context.tracksCameras != 0 ? m_Input->GetEyeSeparation() : camera->GetStereoSeparation();
    if (m_Context.GetViewMatrix != nullptr && m_Context.GetViewMatrix(&view, &projection))
        return;
    // Both eyes' frusta fit in one moved back along the view axis far enough that its
    // sides pass through the two eyes.
    const float halfAngle = camera->GetFieldOfView() * 0.5f * camera->GetAspect() * float(M_PI) / 180.0f;
    const float d = separation * 0.5f / std::tan(halfAngle);
    Vector3f offset(d, d, d);
    if (Transform* transform =
            camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr)
        if (transform->GetParent() != nullptr)
            offset = Scale(offset, transform->GetWorldScaleLossy());
    const Vector3f forward(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    // Moving the world along the view axis has the same effect as moving the camera the opposite
    // way, so the camera itself is left alone.
    view.Translate(Vector3f(-forward.x * offset.x, -forward.y * offset.y, -forward.z * offset.z));
    const float distance = Magnitude(offset);
    projection = EyeProjection(camera, 2, distance, distance);
}

// Refused with an error while eyes are being drawn, from the first BeginEyeRendering to
// SubmitFrame, since the two eyes of one frame must share a scale. The accepted value lies between
// 0 and 1.
void VRDevice::SetRenderViewportScale(float scale)
{
    if (!m_CameraRenderPending)
    {
        ErrorString("Cannot change renderViewportScale while cameras are rendering!");
        return;
    }
    if (!m_ViewportScaleEnabled)
    {
        ErrorString("RenderViewportScale is not supported on this rendering path");
        return;
    }
    float v = std::clamp(scale, 0.0f, 1.0f);
    if (std::fabs(v - m_RenderViewportScale) <= kScaleEpsilon)
        return;
    if (m_Active && m_HasEyeTextures)
    {
        const float width = float(GetEyeTextureWidth());
        if (width > 0.0f)
            v = std::floor(v * width + 0.5f) / width;
    }
    m_RenderViewportScale = v;
    SendEvent(VRDeviceEvent::kViewportScale, FloatBits(v));
}

void VRDevice::SetRenderViewportScaleEnabled(bool on)
{
    // Switching the feature off resets a scale other than 1, because SetRenderViewportScale will
    // from then on refuse the call that could reset it.
    if (!on && m_RenderViewportScale != 1.0f)
    {
        ErrorString("RenderViewportScale is not supported on this rendering path");
        m_RenderViewportScale = 1.0f;
    }
    m_ViewportScaleEnabled = on;
}

// Values below 1 are raised to 1. The scale is kept while inactive, but the back end is told only
// during rendering.
void VRDevice::SetOcclusionMaskScale(float scale)
{
    const float clamped = std::max(scale, 1.0f);
    if (std::fabs(clamped - m_OcclusionMaskScale) <= kScaleEpsilon)
        return;
    m_OcclusionMaskScale = clamped;
    if (m_Active && m_Context.SetOcclusionMaskScale != nullptr)
        m_Context.SetOcclusionMaskScale(clamped);
}

void VRDevice::SetProjectionZoom(float zoom)
{
    // At least 1, so the zoom can narrow the view but not widen it, and the division by it in
    // GetEyeProjectionMatrix cannot meet a zero.
    m_ProjectionZoom = std::max(zoom, 1.0f);
}

void VRDevice::SetRenderScale(float scale)
{
    if (std::fabs(scale - m_RenderScale) <= kScaleEpsilon)
        return;
    // Eye textures too large for the device would fail at the next frame's rebuild and stop
    // stereo rendering: keep the scale that fits.
    if (m_HasEyeTextures && m_EyeTextures && !m_EyeTextures->CanAllocate(scale))
    {
        WarningStringFormat("The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye "
                            "Textures. VRSettings.renderScale reverted to %f.",
                            scale, m_RenderScale);
        return;
    }
    // An inactive device just keeps the number for the next CreateEyeTextures. An active one tells
    // the back end at once, while the textures change at the next BeginFrame, when no camera is
    // drawing.
    m_RenderScale = scale;
    if (m_Active)
    {
        SendEvent(VRDeviceEvent::kRenderScale, FloatBits(scale));
        m_RebuildEyeTextures = true;
    }
}

namespace
{
    // The eyes the engine renders into, as the device the engine reaches gives them (an XR
    // display's through the shim), with the layout they form.
    VRMirrorSource EngineEyes()
    {
        VRMirrorSource eyes;
        IVRDevice* device = GetRegisteredVRDevice();
        if (device == nullptr)
            return eyes;
        eyes.left = device->GetEyeTexture(0);
        eyes.right = device->GetEyeTexture(1);
        if (eyes.left == nullptr)
            return eyes;
        // The layout is read off the textures themselves: an array holds both eyes, a lone or
        // repeated texture has them side by side, and two different ones are separate. If there is
        // no left texture the source comes back without one, which callers test for.
        if (eyes.left->GetDimension() == kTexDim2DArray)
            eyes.layout = kVREyeLayoutTextureArray;
        else if (eyes.right == nullptr || eyes.right == eyes.left)
            eyes.layout = kVREyeLayoutDoubleWide;
        else
            eyes.layout = kVREyeLayoutSeparate;
        return eyes;
    }

    Rectf EyeSourceRect(int eye, int layout)
    {
        Rectf rect(0, 0, 1, 1);
        // The engine's device knows best which part holds the eye. If it cannot say, a new
        // rectangle is built, as a failed call may have changed rect: half the width for a
        // double-wide texture, else the whole of it.
        if (IVRDevice* device = GetRegisteredVRDevice(); device != nullptr && device->GetEyeViewportRect(eye, rect))
            return rect;
        if (layout == kVREyeLayoutDoubleWide)
            return Rectf(eye == 0 ? 0.0f : 0.5f, 0.0f, 0.5f, 1.0f);
        return Rectf(0, 0, 1, 1);
    }
} // namespace

// Draws the headset's picture into the game view or into the mirror target. It leaves early when
// mirroring is off or no left eye texture exists. A mirror target gets the left eye alone,
// whatever view mode is chosen for the screen.
void VRDevice::MirrorToGameView(int)
{
    static ProfilerMarker s_Marker(kProfilerCategoryVR, "XR.MirrorToGameView");
    if (m_MirrorMode == 0 || m_Context.mirrorViewMode == kVRMirrorViewNone || !HasGfxDevice())
        return;
    const VRMirrorSource eyes = EngineEyes();
    if (eyes.left == nullptr)
        return;
    ProfilerMarkerScope scope(s_Marker);
    const Rectf left = EyeSourceRect(0, eyes.layout), right = EyeSourceRect(1, eyes.layout);
    // The device's own eyes are the frame's set; an XR display's come through the interface.
    if (m_EyeTextures && m_EyeTextures->GetCurrentLayout() != kVREyeLayoutFrameBuffer)
    {
        if (m_MirrorTarget != nullptr)
            m_EyeTextures->MirrorBlit(m_Context, kVRMirrorViewLeftEye, 0, left, right, m_MirrorTarget);
        else
            m_EyeTextures->MirrorBlit(m_Context, m_Context.mirrorViewMode, int(m_Context.mirrorFitMode), left, right,
                                      nullptr);
        return;
    }
    // The same choice as above for eyes that another display supplies, but here the size of the
    // destination has to be passed in: the target's own, or the screen's.
    if (m_MirrorTarget != nullptr)
    {
        const RenderTextureDesc& desc = m_MirrorTarget->GetRenderTextureDesc();
        VRMirrorBlit(eyes, kVRMirrorViewLeftEye, 0, left, right, m_MirrorTarget,
                     Vector2f(float(desc.width), float(desc.height)));
        return;
    }
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    VRMirrorBlit(eyes, m_Context.mirrorViewMode, int(m_Context.mirrorFitMode), left, right, nullptr,
                 Vector2f(float(screen->GetWidth()), float(screen->GetHeight())));
}

bool VRDevice::SupportsScreenCapture() const
{
    return m_Active && m_Definition->noScreenCapture == 0;
}

// Only prepares the texture and remembers the mode; the eyes are drawn and read back in
// FinishScreenCapture. False means a size of zero or less, no eyes to capture, or no texture
// object.
bool VRDevice::BeginScreenCapture(int width, int height, int mode)
{
    if (width <= 0 || height <= 0 || EngineEyes().left == nullptr)
        return false;
    // A capture that was begun but not finished is dropped here, so its texture is not left behind
    // when the ID is overwritten.
    DestroyCaptureTexture();
    RenderTexture* texture = CreateObjectFromCode<RenderTexture>(kMemBaseObject);
    if (texture == nullptr)
        return false;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetMipMap(false);
    texture->Create();
    // Kept as an ID and not a pointer: if the texture is destroyed elsewhere in the meantime, the
    // later lookup finds nothing instead of following a dead pointer.
    m_CaptureTexture = texture->GetInstanceID();
    m_CaptureMode = mode;
    return true;
}

void VRDevice::DestroyCaptureTexture()
{
    if (m_CaptureTexture != 0)
        if (RenderTexture* previous = dynamic_cast<RenderTexture*>(Object::IDToPointer(m_CaptureTexture)))
            GameObjectUtility::DestroyObjectHighLevel(previous);
    m_CaptureTexture = 0;
}

// Draws the eyes into the texture from BeginScreenCapture and reads it back. The caller owns the
// returned image and must free it under the same memory label, kMemImage. Null means no capture
// was pending or the read failed.
Image* VRDevice::FinishScreenCapture()
{
    RenderTexture* texture =
        m_CaptureTexture != 0 ? dynamic_cast<RenderTexture*>(Object::IDToPointer(m_CaptureTexture)) : nullptr;
    // Cleared at once, so a capture can be finished one time only and StopRendering will not look
    // for this texture again.
    m_CaptureTexture = 0;
    if (texture == nullptr || !HasGfxDevice())
        return nullptr;
    const VRMirrorSource eyes = EngineEyes();
    const int width = texture->GetRenderTextureDesc().width, height = texture->GetRenderTextureDesc().height;
    VRMirrorBlit(eyes, m_CaptureMode, 0, EyeSourceRect(0, eyes.layout), EyeSourceRect(1, eyes.layout), texture,
                 Vector2f(float(width), float(height)));
    Image* image = KOLVI_NEW(Image, kMemImage)(width, height, kTexFormatRGBA32, kMemImage);
    bool read = false;
    if (image->IsValidImage() && RenderTexture::SetActive(texture))
        read = GetGfxDevice().ReadbackImage(*image, 0, 0, width, height, 0, 0);
    // The texture is the active target after the readback, so the screen is made active again
    // before the texture is destroyed.
    RenderTexture::SetActive(nullptr);
    GameObjectUtility::DestroyObjectHighLevel(texture);
    if (!read)
    {
        // A failed readback would leave the caller with undefined pixels, so the image is freed
        // and null returned.
        KOLVI_DELETE(image, kMemImage);
        return nullptr;
    }
    return image;
}
