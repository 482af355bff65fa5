#pragma once
// VRDevice: the engine's one object for a loaded VR back end. The VR module creates it for
// a registered definition, initialises it and registers it as the process-wide IVRDevice;
// the back end fills its context in Initialize and is driven through it once per frame
// (the five XR frame points), told of every stereo start and stop, pause and shutdown by
// event codes, and asked for its eye layout, scales, matrices and presence.
//
// Contract:
// - Initialize creates the definition's XR subsystems, calls the back end's Initialize
//   (false: the subsystems go and Initialize answers false), sets the render scale from the
//   context, enables stereo when asked and registers the frame callbacks. Shutdown undoes
//   all of it and calls the back end's Shutdown last; the destructor does not.
// - StartRendering runs only while every XR subsystem made for the device starts and the
//   user is present; it chooses the stereo mode and eye layout (logging them when they
//   change) and makes the eye textures. A device whose context asks for no eye texture
//   renders itself.
// - Every answer that needs the device running says "not active" while it is not.
// Threading: main thread, except OnRenderThreadEvent, which the graphics device calls on
// its render thread in command order (render events travel as plug-in events).

#include "Modules/VR/VRDeviceRecords.h"
#include "Modules/VR/VRHapticBuffers.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/XRCompositorLayerManager.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class Camera;
class VREyeTextureManager;
class VRSplashScreen;

// Stereo rendering modes, as the eye-texture log names them.
enum class VRStereoMode : int
{
    kMultiPass = 0,
    kSinglePass = 1,
    kSinglePassInstancing = 2,
    kMultiview = 3,
};

// Eye-texture layouts, a bit set.
enum VREyeTextureLayout : int
{
    kVREyeLayoutFrameBuffer = 0,
    kVREyeLayoutSeparate = 1,
    kVREyeLayoutDoubleWide = 2,
    kVREyeLayoutTextureArray = 4,
};

const char* VRStereoModeName(int mode);
const char* VREyeTextureLayoutName(int layout);
// The stereo mode the requested rendering path resolves to on this device, and its layout.
int ResolveVRStereoMode(int requestedPath, bool supportsInstancing, int singlePassImplementation);
int VREyeLayoutForMode(int mode, uint32_t renderFlags);

class VRDevice final : public IVRDevice
{
  public:
    explicit VRDevice(const VRDeviceDefinition* definition);
    ~VRDevice() override;
    VRDevice(const VRDevice&) = delete;
    VRDevice& operator=(const VRDevice&) = delete;

    // ---- Lifecycle ----
    bool Initialize(bool enableStereo);
    void Shutdown();
    bool StartRendering();
    void StopRendering();
    void StopIfActive();
    void SetStereoEnabled(bool on);
    bool GetStereoEnabledState() const { return m_StereoEnabled; }
    bool IsInitialized() const { return m_Initialized; }

    // ---- Per frame (the XR frame points call these in this order) ----
    void UpdateInput();
    void AfterScriptUpdate();
    void BeginFrame();
    void SubmitFrame();
    void EndFrame();
    // From the VR module every frame.
    void UpdateDeviceState();
    void UpdatePauseState();
    bool IsQuitRequested() const;
    void Recenter();
    // The audio output and input drivers the back end wants (its definition's identifiers),
    // through the audio module unless audio is off; a refused output keeps the default one
    // with a warning. Also when the audio configuration changes.
    void SelectAudioDrivers();
    // The identifiers last selected (zero: the default driver).
    const uint8_t* GetSelectedAudioOutputId() const { return m_AudioOutputId; }
    const uint8_t* GetSelectedAudioInputId() const { return m_AudioInputId; }

    // ---- Tracking ----
    // The input tracker, from Initialize to Shutdown.
    VRInput* GetInputTracker() const { return m_Input.get(); }
    void ResetInput();
    bool GetDisablePositionalTracking() const { return !m_PositionalTracking; }
    void SetDisablePositionalTracking(bool disable) { m_PositionalTracking = !disable; }
    Vector3f GetNodeLocalPosition(int node) const;
    Quaternionf GetNodeLocalRotation(int node) const;
    // The tracker's when it tracks cameras, else the default 0.064 m.
    float GetEyeSeparation() const;
    // Moves every stereo camera to the tracked head pose (when the context tracks cameras).
    void ApplyCameraTracking();

    // ---- Pause ----
    bool CanChangePause(int current, int requested);
    // The start-up splash (false for pausing while it shows).
    bool ShouldShowSplashScreen() const override;
    // While its splash screen exists the device shows its own: the screen's splash stays away
    // from the logo the headset's quad samples.
    bool GetShowsOwnSplashScreen() const override { return m_Splash != nullptr; }
    void CreateSplashScreen() override;
    void UpdateSplashScreen() override;
    bool HasSplashScreen() const { return m_Splash != nullptr; }
    const VRSplashScreen* GetSplashScreen() const { return m_Splash.get(); }
    // A back end's own splash (null: the device default) and the function that hears the
    // splash image's pose while it follows the head.
    using SplashFactory = VRSplashScreen* (*)(VRDevice& device);
    using SplashPoseCallback = void (*)(const Quaternionf& rotation, const Vector3f& position,
                                        const Vector3f& velocity);
    void SetSplashFactory(SplashFactory factory) { m_SplashFactory = factory; }
    void SetSplashPoseCallback(SplashPoseCallback callback) { m_SplashPoseCallback = callback; }
    // The back end's own showing of the splash image (position and scale three floats each);
    // nonzero when it shows it.
    int ShowSplashTexture(void* texture, const float* position, const float* scale);
    void OnPauseChanged(bool paused);
    bool GetBlocksPause() const;
    bool ShouldPause() const;

    // ---- Presence ----
    bool GetUserPresentState() const { return m_UserPresent; }
    int GetUserPresence() const { return m_UserPresence; }
    bool GetPresentsFrames() const;
    bool GetSkipsPlayerPresent() const;
    bool GetCannotUnload() const { return m_Context.cannotUnload != 0; }

    // ---- Definition and context answers ----
    uint8_t GetDefinitionFlag785() const { return m_Definition->flag785; }
    uint8_t GetDefinitionFlag787() const { return m_Definition->flag787; }
    uint8_t GetDefinitionFlag788() const { return m_Definition->flag788; }
    uint8_t GetDefinitionFlag789() const { return m_Definition->flag789; }
    uint8_t GetDefinitionFlag790() const { return m_Definition->flag790; }
    bool GetRendersPerEyeToBackBuffer() const { return m_Definition->rendersPerEyeToBackBuffer != 0; }
    void ForwardDefinitionCallback848(void* a, void* b) const;
    void ForwardDefinitionCallback856(void* a, void* b) const;
    // The context's spare callbacks; absent: nothing, 0, 2 and 0.
    void ForwardCallback432(void* a, void* b) const;
    int ForwardCallback448(void* a, void* b) const;
    int ForwardCallback440(void* a, void* b) const;
    int ForwardCallback568(void* a, void* b) const;
    bool Reserved29() const { return false; }
    bool Reserved30() const { return false; }
    bool GetEyeTexturesAllowed() const { return m_EyeTexturesAllowed; }
    bool GetStereoSkybox() const override { return m_Active && m_Context.monoSkybox == 0; }
    bool GetUsesDeviceFieldOfView() const override { return m_Active && m_Context.usesDeviceFieldOfView != 0; }
    bool GetUsesDeviceEyeSeparation() const { return m_Active && m_Context.usesDeviceEyeSeparation != 0; }
    bool GetEyeTextureIsArrayOrDoubleWide() const
    {
        return (m_EyeTextureLayout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0;
    }
    bool GetOcclusionMeshEnabled() const { return m_OcclusionMeshEnabled; }
    void SetOcclusionMeshEnabled(bool on) { m_OcclusionMeshEnabled = on; }
    void* GetNativePtr() const { return m_Context.nativeDevicePtr; }
    void* GetNativePtr2() const { return m_Context.nativeDevicePtr2; }
    bool HasInput() const { return m_Input != nullptr; }
    // The player settings' stereo rendering path (0 multi-pass, 1 single-pass, 2 instancing).
    int GetRequestedStereoRenderingPath() const;
    bool GetRenderFlagBit4() const { return m_RenderFlagGate && (m_Context.renderFlags & 4u) != 0; }
    // The context's device value 0, 1 or 2 while it is valid and the device active.
    bool TryGetDeviceValue0(int32_t& value) const { return TryGetDeviceValue(0, value); }
    bool TryGetDeviceValue1(int32_t& value) const { return TryGetDeviceValue(1, value); }
    bool TryGetDeviceValue2(int32_t& value) const { return TryGetDeviceValue(2, value); }
    // The camera's transform becomes (or stops being) one the tracker drives.
    void AddCameraToInput(Camera* camera);
    void RemoveCameraFromInput(Camera* camera);
    void NotifySplashScreenFinished();
    void NotifyStereoCulling(Camera* camera, int flag);

    // ---- Eye viewports ----
    // (x, y, width scale, height scale) of the eye inside its texture.
    Vector4f GetEyeViewportTransform(bool useOverrideOffset, int eye) const;
    // A camera's normalized rect as that eye draws it: inside the eye's viewport, and inside
    // the eye's half when both eyes share one target.
    Rectf EyeViewportOfRect(const Rectf& rect, int eye) const;
    float GetDefaultEyeViewport() const { return GetEffectiveViewportScale(); }
    bool IsDefaultEyeViewport() const;
    // Single-pass (mode 1) only: the rect's half of the double-wide texture.
    bool GetEyeViewportInTexture(int eye, int singlePassMode, const Rectf& rect, Rectf& out) const;
    float GetEyeAspect(const Rectf& rect, int eye, bool fullWidth) const;
    void EndEye(int eye);
    void GetStereoCullingMatrices(Camera* camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation) const
    {
        GetCullingParameters(camera, view, projection, separation);
    }

    // ---- Compositor layers (sized from the context when rendering starts) ----
    void GetLayerLimits(int32_t out[2]) const { m_Layers.GetLayerLimits(out); }
    bool GetLayerRegistrationOpen() const { return m_Layers.GetLayerRegistrationOpen(); }
    bool RegisterLayers(const XRLayerRegistration* list, int listLength, int count)
    {
        return m_Layers.RegisterLayers(list, listLength, count, m_Context);
    }
    void UpdateLayer(int index, const XRLayerUpdate& request) { m_Layers.UpdateLayer(index, request); }
    RenderTexture* GetLayerTexture(int index) { return m_Layers.GetLayerTexture(index); }
    XRCompositorLayerManager& GetCompositorLayers() { return m_Layers; }

    // ---- Scales ----
    float GetOcclusionMaskScale() const { return m_OcclusionMaskScale; }
    void SetOcclusionMaskScale(float scale);
    void SetRenderViewportScaleEnabled(bool on);
    bool GetRenderViewportScaleEnabled() const { return m_ViewportScaleEnabled; }
    float GetEffectiveViewportScale() const;
    void SetProjectionZoom(float zoom);
    float GetProjectionZoom() const { return m_ProjectionZoom; }
    void SetMirrorTarget(RenderTexture* target) { m_MirrorTarget = target; }

    const VRDeviceDefinition* GetDefinition() const { return m_Definition; }
    VRDeviceContext& GetContext() { return m_Context; }
    const VRDeviceContext& GetContextForReading() const { return m_Context; }
    int GetEyeTextureLayout() const { return m_EyeTextureLayout; }
    uint32_t GetSubsystemKinds() const { return m_SubsystemKinds; }
    bool HasSubsystemKinds(uint32_t mask) const { return (m_SubsystemKinds & mask) == mask; }
    void RequestEyeTextureRebuild() { m_RebuildEyeTextures = true; }
    bool GetRebuildEyeTextures() const { return m_RebuildEyeTextures; }
    // The camera-tracking override of a camera instance: 1 = automatic tracking off.
    int GetCameraTrackingOverride(int cameraInstanceID) const;
    // The controllers' vibration, made with the context at initialisation.
    VRHapticBuffers* GetHaptics() const { return m_Haptics.get(); }
    void OnRenderThreadEvent(int code, intptr_t argument);

    // ---- IVRDevice ----
    bool GetActive() const override { return m_Active; }
    bool GetEnabled() const override { return m_StereoEnabled; }
    void* GetNativeHandle() const override { return m_Context.nativeDevicePtr; }
    bool OverridesFramePacing() const override { return GetPresentsFrames(); }
    bool SuppressMainScreenPresent() const override { return GetSkipsPlayerPresent(); }
    int AllowPauseStateChange(int currentState, int newState) const override;
    std::string GetDeviceName() const override;
    std::string GetDeviceModel() const override;
    float GetRefreshRate() const override { return m_Active ? m_Context.refreshRate : 0.0f; }
    float GetFieldOfView() const override { return m_Context.fieldOfView; }
    float GetAspectRatio() const override { return m_Context.aspectRatio; }
    // The distance between the eye nodes; 0 without input.
    float GetUserDeviceIPD() const override;
    int GetStereoRenderingMode() const override { return m_StereoRenderingMode; }
    int GetMirrorMode() const override { return m_MirrorMode; }
    void SetMirrorMode(int mode) override;
    int GetMirrorViewMode() const override;
    bool SetMirrorViewMode(int mode) override;
    // The engine's eyes onto the screen (or the mirror target) as the context's mirror view
    // mode and fit say, while mirroring is on and eyes exist.
    void MirrorToGameView(int mode) override;
    Vector3f GetPlayAreaDimensions() const override { return BoundaryDimensions(0); }
    Vector3f GetTrackedAreaDimensions() const override { return BoundaryDimensions(1); }
    bool GetPlayAreaGeometry(std::vector<Vector3f>& points) const override { return BoundaryGeometry(0, points); }
    bool GetTrackedAreaGeometry(std::vector<Vector3f>& points) const override { return BoundaryGeometry(1, points); }
    void DisableAutoXRCameraTracking(Camera* camera, bool disabled) override;
    int GetEyeTextureWidth() const override;
    int GetEyeTextureHeight() const override;
    int GetEyeTextureDimension() const override;
    int GetEyeTextureDimensionFor(int value) const override;
    RenderTextureDesc GetEyeTextureDesc() const override;
    // The frame's eye textures of a device that asks for them (none while not rendering).
    RenderTexture* GetEyeTexture(int eye) const override;
    bool RendersToEyeTextures() const override;
    // The eyes' depth format for the context's setting while they exist, else 24-bit depth.
    int GetEyeTextureDepthFormat() const;
    // The manager's eye texture of that index (null without a manager).
    RenderTexture* GetEyeTextureByIndex(int index) const { return GetEyeTexture(index); }
    RenderTexture* GetEyeTextureAt(int index) const override { return GetEyeTextureByIndex(index); }
    // A camera stack's own eye targets (the first two of the set; a null second is the
    // first's) into the frame's eyes: their colour when `replace`, their depth too where the
    // device shares its textures' depth (render flag bit 4). Nothing without eye textures.
    void AdoptEyeTargets(RenderTexture* const targets[2], bool replace);
    void CopyCameraTargetsToEyeTextures(RenderTexture* first, RenderTexture* second, bool copyColor) override;
    // After a stereo stack's cameras: a camera allowing MSAA that drew straight into the eyes
    // checks that the eyes still have the quality level's anti-aliasing.
    void OnCameraRendered(Camera* camera) override;
    // The eyes are made again at the next frame start when their anti-aliasing is no longer
    // what the quality level asks of this device.
    void CheckQualityAntiAliasing();
    // The quality settings applied a level with another anti-aliasing or vertical sync.
    void OnQualitySettingsChanged() override { CheckQualityAntiAliasing(); }
    const VREyeTextureManager* GetEyeTextureManager() const { return m_EyeTextures.get(); }
    int GetStereoRenderingPath(const Camera* camera) const override;
    void BeginEyeRendering(Camera* camera, int eye) override;
    void EndEyeRendering() override;
    bool IsRenderingEye() const override { return m_CurrentEye >= 0; }
    bool IsEyeViewportFull() const override;
    bool GetEyeViewportRect(int eye, Rectf& rect) const override;
    Matrix4x4f GetEyeViewMatrix(Camera* camera, int eye) const override;
    Matrix4x4f GetEyeProjectionMatrix(Camera* camera, int eye) const override;
    void GetCullingParameters(Camera* camera, Matrix4x4f& view, Matrix4x4f& projection,
                              float& separation) const override;
    float GetRenderViewportScale() const override { return m_RenderViewportScale; }
    void SetRenderViewportScale(float scale) override;
    float GetRenderScale() const override { return m_RenderScale; }
    void SetRenderScale(float scale) override;
    bool SupportsScreenCapture() const override;
    bool BeginScreenCapture(int width, int height, int mode) override;
    Image* FinishScreenCapture() override;

  private:
    void DestroyCaptureTexture();
    bool TryGetDeviceValue(int index, int32_t& value) const;
    void SendEvent(VRDeviceEvent code, intptr_t argument = 0);
    void SendRenderEvent(VRDeviceRenderEvent code, intptr_t argument = 0);
    void WaitForGPU();
    void UpdateUserPresence();
    // A driver identifier of the definition differs from the one last selected.
    bool AudioDriversChanged() const;
    bool CreateEyeTextures();
    // The anti-aliasing the eyes are made with: the quality level's where the device can
    // render multisampled into textures, else 1.
    int EyeTextureAntiAliasing() const;
    void DestroyEyeTextures();
    void ChooseStereoModeAndLayout();
    void RegisterFrameCallbacks();
    void UnregisterFrameCallbacks();
    void ReportDeviceStatus(const char* key, float value);
    Vector3f BoundaryDimensions(int area) const;
    bool BoundaryGeometry(int area, std::vector<Vector3f>& points) const;
    // The eye's projection frustum with extra near and far distances, before the zoom.
    Matrix4x4f EyeProjection(Camera* camera, int eye, float extraNear, float extraFar) const;

    const VRDeviceDefinition* m_Definition;
    VRDeviceContext m_Context;
    int m_SavedOrientation = 0;
    bool m_StereoEnabled = false;
    bool m_UserPresent = false;
    int m_UserPresence = -1;
    bool m_DeviceChangePending = false;
    bool m_Active = false;
    bool m_EyeTexturesAllowed = true;
    bool m_MirrorModeChanged = false;
    int m_MirrorMode = 1;
    bool m_RebuildEyeTextures = false;
    RenderTexture* m_MirrorTarget = nullptr;
    float m_RenderScale = 1.0f;
    float m_RenderViewportScale = 1.0f;
    float m_OcclusionMaskScale = 1.0f;
    int m_CurrentEye = -1;
    uint32_t m_FrameFence = 0;
    bool m_PausingPlayer = false;
    int m_PauseStateA = 0;
    int m_PauseStateB = 0;
    bool m_AdapterMismatch = false;
    bool m_CameraRenderPending = false;
    bool m_ViewportScaleEnabled = true;
    bool m_OcclusionMeshEnabled = true;
    bool m_RenderFlagGate = true;
    bool m_PositionalTracking = true;
    int m_EyeTextureLayout = 0;
    int m_StereoRenderingMode = 0;
    // The stereo mode and layout are logged when they differ from the last logged pair.
    bool m_ModeLogged = false;
    // The eye textures exist (a device whose context asks for none has none).
    bool m_HasEyeTextures = false;
    float m_ProjectionZoom = 1.0f;
    std::unordered_map<int, int> m_CameraTrackingOverrides;
    // The render texture a screen capture draws into (none between captures), and its mode.
    int32_t m_CaptureTexture = 0;
    int m_CaptureMode = 0;
    uint32_t m_SubsystemKinds = 0;
    uint8_t m_AudioOutputId[16] = {};
    uint8_t m_AudioInputId[16] = {};
    // The output identifier the audio module refused last (not asked again each frame).
    uint8_t m_RefusedAudioOutputId[16] = {};
    bool m_AudioOutputRefused = false;
    std::unique_ptr<VRHapticBuffers> m_Haptics;
    std::unique_ptr<VRInput> m_Input;
    std::unique_ptr<VRSplashScreen> m_Splash;
    std::unique_ptr<VREyeTextureManager> m_EyeTextures;
    SplashFactory m_SplashFactory = nullptr;
    SplashPoseCallback m_SplashPoseCallback = nullptr;
    XRCompositorLayerManager m_Layers;
    bool m_Initialized = false;
    bool m_CallbacksRegistered = false;
};

// The VR device the engine loaded (under the XR device shim when a display took operations
// over), or null when none is loaded or the registered device is not one of ours.
VRDevice* GetLoadedVRDevice();
