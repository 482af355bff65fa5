#pragma once
// CameraStack: cameras that draw one after another into the same target. The frame loop
// groups its cameras into stacks; while a stack renders, one CameraStackRenderingState
// says where its cameras draw (their own target, the back buffer, or an intermediate
// texture shared by the stack) and owns the stack's temporary render textures, which
// render loops and image filters ask for by built-in texture type.
//
// Storage: stacks hold camera instance IDs; the state holds temporary textures from the
// render buffer pool and gives them back in Release. A stack of stereo cameras draws into the
// VR device's eye textures, or into eye-sized textures of its own that EndStack hands to the
// device to copy into its eyes (where the cameras need a target of their own: image filters,
// HDR, deferred rendering).
// Threading: main thread.

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/StereoRenderTexture.h"

#include <cstdint>
#include <list>
#include <vector>

class Camera;
class RenderTexture;

// Where a stack's cameras draw; two cameras share a stack when these are equal.
struct CameraStackTargetInfo
{
    float viewport[4] = {0, 0, 0, 0};
    int32_t targetTexture = 0; // instance ID, 0 = the screen
    RenderSurfaceHandle colorBuffers[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depthBuffer;
    int32_t targetDisplay = 0;
    int32_t colorBufferCount = 0;
    bool stereo = false;
    int32_t singlePassStereoMode = 0;

    bool operator==(const CameraStackTargetInfo& other) const;
    bool operator!=(const CameraStackTargetInfo& other) const { return !(*this == other); }
    static CameraStackTargetInfo FromCamera(Camera& camera);
};

struct CameraStackFlags
{
    bool forceIntermediate = false;
    bool countedImageFilter = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool commandBuffers = false;

    void Add(Camera& camera);
    // MSAA needs a forward stack and quality anti-aliasing above 1; HDR needs the tier's HDR.
    void Finish();
};

struct CameraStack
{
    std::vector<int32_t> cameras;
    CameraStackTargetInfo target;
    CameraStackFlags flags;

    // Enabled cameras of the list in order; a camera whose target differs from the
    // previous camera's opens a new stack.
    static void FindStacks(const std::list<int32_t>& cameraIDs, std::vector<CameraStack>& outStacks);
    // 1 when the device cannot multisample, else the quality level's anti-aliasing in [1, 8].
    static int GetQualityAntiAliasing();
};

enum CameraStackTargetType
{
    kStackTargetIntermediate = 0,
    kStackTargetCamera = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetEyeIntermediate = 3,
    kStackTargetEyeTexture = 4,
    kStackTargetEyeArrayIntermediate = 5,
};

class CameraStackRenderingState
{
  public:
    static const int kBuiltinTextureCount = 20;

    // The members' initial values are Init's: a new state has nothing to release.
    CameraStackRenderingState() = default;
    ~CameraStackRenderingState() { Release(); }
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    void Init();
    void SetupStack(const CameraStack& stack, bool isFirstStack);
    // A stack of the one camera; with an override it draws into that texture (an eye texture)
    // in place of its own target.
    void SetupSingleCamera(Camera& camera, RenderTexture* targetOverride = nullptr);
    void SetCurrentCamera(Camera* camera);
    Camera* GetCurrentCamera() const;
    void SetTargetTextureOverride(RenderTexture* texture);
    // The stack no longer draws into `texture` when it did (the texture is being destroyed),
    // nor into its buffers.
    void ForgetTargetTexture(const RenderTexture* texture);
    // A target buffer of the stack is about to be destroyed: the stack stops naming it.
    void ForgetTargetSurface(RenderSurfaceHandle surface);
    const CameraStackTargetInfo& GetTargetInfo() const { return m_Target; }
    // The eye (0 left, 1 right) whose texture the stereo targets answer.
    void SetEye(int eye) { m_Eye = eye; }
    bool IsStereoTarget() const
    {
        return m_TargetType == kStackTargetEyeIntermediate || m_TargetType == kStackTargetEyeTexture ||
               m_TargetType == kStackTargetEyeArrayIntermediate;
    }

    CameraStackTargetType GetTargetType() const { return m_TargetType; }
    RenderTexture* GetStackTarget();
    RenderTexture* GetCurrentTarget(bool intermediateOnly);
    RenderTexture* GetFinalTarget() const;
    bool IsLastCamera() const { return m_CurrentCamera != 0 && m_CurrentCamera == m_LastCamera; }
    bool FirstCameraKeepsColor() const;
    // A stereo stack hands the device the eye textures its cameras drew into (when they were
    // the stack's own) and tells it the last camera has rendered.
    void EndStack();
    // Returns every temporary texture to the pool.
    void Release();

    // The stack's temporary texture of a type, made on first request (null on failure); a
    // two-dimensional array of `slices` slices when that is above 1.
    RenderTexture* GetBuiltinRenderTexture(int type, int width, int height, int depthFormat, int colorFormat,
                                           uint32_t flags, uint32_t memoryless, int antiAliasing, int slices = 1);
    // Never creates: type 1 is the active target, others the slot's texture or null.
    RenderTexture* PeekBuiltinRenderTexture(int type) const;
    // Whether the stack's own textures scale with the dynamic resolution: as its target
    // texture does; without one, as its first colour buffer, else its depth buffer, does;
    // with neither, when a camera of the stack allows it on a device that supports it.
    bool DynamicResolutionApplies() const;

  private:
    static CameraStackTargetType ComputeTargetType(const CameraStackTargetInfo& target, const CameraStackFlags& flags);
    RenderTexture* GetIntermediateTarget();
    RenderTexture* GetEyeIntermediateTarget();
    void FindEyeCameras(const CameraStack& stack);

    int32_t m_Builtin[kBuiltinTextureCount] = {};
    int32_t m_Intermediate = 0;
    StereoRenderTexture m_EyeIntermediate;
    int m_Eye = 0;
    CameraStackTargetType m_TargetType = kStackTargetBackBuffer;
    int32_t m_CurrentCamera = 0;
    int32_t m_FirstCamera = 0;
    int32_t m_LastCamera = 0;
    int32_t m_LeftEyeCamera = 0;
    int32_t m_RightEyeCamera = 0;
    CameraStackTargetInfo m_Target;
    CameraStackFlags m_Flags;
    bool m_FirstStack = false;
};

// Makes a camera current with a one-camera stack for its lifetime (on-demand and cubemap
// renders), then restores the render manager's camera and stack.
class ScopedSingleCameraStack
{
  public:
    explicit ScopedSingleCameraStack(Camera& camera);
    ~ScopedSingleCameraStack();
    ScopedSingleCameraStack(const ScopedSingleCameraStack&) = delete;
    ScopedSingleCameraStack& operator=(const ScopedSingleCameraStack&) = delete;

  private:
    CameraStackRenderingState m_State;
    int32_t m_SavedCamera;
    CameraStackRenderingState* m_SavedStack;
};
