#pragma once
// The display kind of XR subsystem, through which a plug-in drives a head-mounted or stereo
// display. Its main-thread provider reports the display's focus once per frame; its
// graphics-thread provider starts and stops the display, fills the next frame's description
// and submits the finished frame, all on the render thread. Two double-buffered record pairs
// keep the halves apart: hints travel from the main thread to the render thread, frame
// descriptions and status travel back, and both pairs are swapped on the main thread only
// after a GPU fence has proven the render thread done with the previous frame's callbacks.
// A status other than 0 from the render thread stops the subsystem at the next frame start
// ("Error on graphics thread: %d"). Render-pass and render-param counts outside the record's
// arrays are refused as status 2, never indexed.
//
// Threading: lifecycle, hints, focus and swaps on the main thread; the four render-thread
// events on the render thread, reaching the records through pointers that only the main
// thread moves, inside the fence wait.

#include "Modules/XR/Subsystems/Display/XRTextureManager.h"
#include "Modules/XR/XRDisplayPluginInterface.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>

// The viewport and resolution scales the engine asks a display to render with.
float GetXRRenderViewportScale();
void SetXRRenderViewportScale(float scale);
float GetXRRenderScale();
void SetXRRenderScale(float scale);

// What a frame's description asks for: bit 0 a pass with two eyes, bit 8 an eye in a
// texture-array slice other than 0.
enum XRFrameLayoutBits : uint32_t
{
    kXRFrameLayoutMultipleParams = 1u << 0,
    kXRFrameLayoutArraySlices = 1u << 8,
};

struct XRDisplayStateRecord
{
    const XRDisplayGraphicsThreadProvider* provider;
    void* subsystem;
    XRDisplayHints hints;
    uint64_t changeFlags;
};

struct XRDisplayFrameRecord
{
    int32_t status;
    XRFrameDescription description;
    double populateTime;
    XRDisplayCaps caps;
    float viewport[4];
};

class Camera;
class XRSplashScreen;

// The eye the display's VR device view is rendering, -1 between eyes.
int GetXRDisplayCurrentEye();
// A pose in the space of the camera's parent as the camera's world-to-eye matrix (eye space
// looks down -z).
Matrix4x4f ViewMatrixFromPose(const Vector3f& position, const Quaternionf& rotation, Camera& camera);

class XRDisplaySubsystem final : public XRKindSubsystem<XRManagedClassSlot::kDisplaySubsystem>
{
  public:
    XRDisplaySubsystem();
    ~XRDisplaySubsystem() override;
    KolviSubsystemErrorCode Initialize() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;
    void Shutdown() override;

    int32_t RegisterMainThreadProvider(const XRDisplayMainThreadProvider* provider);
    int32_t RegisterGraphicsThreadProvider(const XRDisplayGraphicsThreadProvider* provider);
    XRTextureManager& GetTextureManager() { return m_TextureManager; }

    // Main-thread steps (public for the callback lists' entries and tests).
    void UpdateHints();
    // The hints become the write state's, each field that changed marked in its change flags.
    void SetHints(const XRDisplayHints& hints);
    void UpdateFocus();
    void CheckFrameStatus();
    void SwapDisplayBuffers();
    void QueueSubmit();
    void QueuePopulate();
    void OnPauseChanged(bool paused);

    // The display answers the engine's VR device operations through the device shim from
    // Initialize to Shutdown (XRDisplayVRDevice.cpp).
    void InstallVRDeviceOperations();
    void UninstallVRDeviceOperations();
    // The start-up splash in the headset, made in place of the first scene's load and
    // driven every frame until the scene took over.
    void CreateSplashScreen();
    void UpdateSplashScreen();
    const XRSplashScreen* GetSplashScreen() const { return m_Splash.get(); }

    const XRDisplayFrameRecord& GetReadFrame() const { return *m_ReadFrame; }
    const XRTextureManager& GetTextureManager() const { return m_TextureManager; }
    const XRDisplayStateRecord& GetWriteState() const { return *m_WriteState; }
    uint32_t GetFrameLayout() const;
    bool GetFocusLost() const { return m_FocusState.focusLost != 0; }

    // Set by the legacy adapter when it forwards to an older provider.
    bool legacyPoseSpace = false;

    // The render-thread events' data: the current read-state and write-frame pointers are
    // followed when an event runs.
    struct RenderThreadView
    {
        XRDisplayStateRecord** readState;
        XRDisplayFrameRecord** writeFrame;
        XRDisplayCaps caps;
    };

  private:
    void RegisterFrameSteps();
    void UnregisterFrameSteps();
    void QueueRenderEvent(void (*event)(int, void*));

    XRDisplayMainThreadProvider m_MainProvider{};
    XRDisplayGraphicsThreadProvider m_GraphicsProvider{};
    XRDisplayStateRecord m_States[2]{};
    uint64_t m_StateIndex = 0;
    XRDisplayStateRecord* m_ReadState = nullptr;
    XRDisplayStateRecord* m_WriteState = nullptr;
    XRDisplayFrameRecord m_Frames[2]{};
    uint64_t m_FrameIndex = 0;
    XRDisplayFrameRecord* m_ReadFrame = nullptr;
    XRDisplayFrameRecord* m_WriteFrame = nullptr;
    RenderThreadView m_RenderView{};
    XRTextureManager m_TextureManager;
    XRDisplayState m_FocusState{0};
    bool m_Initialized = false;
    bool m_StepsRegistered = false;
    std::unique_ptr<XRSplashScreen> m_Splash;
};
