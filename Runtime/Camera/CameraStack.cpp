/*
 * Groups neighbouring cameras with equal targets into stacks and, while a stack renders, answers
 * which texture its cameras draw into. FindStacks pairs each stack with a target description and
 * the merged needs of its cameras; SetupStack derives one target type from the two, and the target
 * getters branch on that type. Temporary textures are made on first request, remembered by
 * instance ID and answered again until Release. A stack therefore runs as setup, current camera,
 * target requests, EndStack, Release; skipping Release would hand the next stack the previous
 * one's textures. ScopedSingleCameraStack wraps that sequence around one camera.
 */
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A camera's target eye mask that names one eye.
    enum CameraEyeMask
    {
        kCameraEyeLeftOnly = 1,
        kCameraEyeRightOnly = 2,
    };

    // Asks the service on each call and stores nothing, so a device that goes away yields null at
    // the next request.
    RenderTexture* EyeTextureOfDevice(int eye)
    {
        const IVRDevice* device = XRService::Get().Device();
        return device != nullptr ? device->GetEyeTexture(eye) : nullptr;
    }

    // Cameras render HDR only on a tier that allows it (no settings: none does).
    bool StackTierUsesHDR()
    {
        const TierGraphicsSettings* tier = GetActiveTierSettings();
        return tier != nullptr && tier->useHDR;
    }

    // Zero stands for "no object" in every ID the state stores, which lets IDs be compared without
    // looking the objects up.
    int32_t ID(const Object* object)
    {
        return object != nullptr ? object->GetInstanceID() : 0;
    }

    // The tolerance absorbs float rounding: a width of 0.9999999 still counts as full, 0.999 does
    // not.
    bool IsFullViewport(const float viewport[4])
    {
        constexpr float kEpsilon = 1e-6f;
        return std::fabs(viewport[0]) <= kEpsilon && std::fabs(viewport[1]) <= kEpsilon &&
               std::fabs(viewport[2] - 1.0f) <= kEpsilon && std::fabs(viewport[3] - 1.0f) <= kEpsilon;
    }

    // A size of -1 stands for the size of the rendering camera's target.
    void ResolveStackTextureSize(int& width, int& height)
    {
        // Otherwise each side is resolved on its own: (512, -1) under a 1920x1080 camera rect
        // becomes 512x1080.
        if (width > 0 && height > 0)
            return;
        // Stays zero when there is neither a current camera nor a screen manager; the lower bound
        // of 1 below then gives a 1x1 texture.
        Vector2f size(0, 0);
        if (Camera* camera = GetRenderManager().GetCurrentCamera())
        {
            Rectf rect = camera->GetPixelRect();
            size = Vector2f(rect.width, rect.height);
        }
        else if (ScreenManager* screen = GetScreenManagerPtr())
            size = Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
        // Rounds to the nearest pixel, so 960.5 gives 961, and 0.3 would give 0 but is raised to
        // 1.
        if (width <= 0)
            width = std::max(1, int(std::floor(size.x + 0.5f)));
        if (height <= 0)
            height = std::max(1, int(std::floor(size.y + 0.5f)));
    }
} // namespace

// Floats are compared exactly here, unlike in IsFullViewport, so the smallest viewport difference
// separates two cameras. All buffer slots are compared, also those past colorBufferCount; unused
// ones hold default handles.
bool CameraStackTargetInfo::operator==(const CameraStackTargetInfo& other) const
{
    for (int i = 0; i < 4; ++i)
        if (viewport[i] != other.viewport[i])
            return false;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (colorBuffers[i] != other.colorBuffers[i])
            return false;
    return targetTexture == other.targetTexture && depthBuffer == other.depthBuffer &&
           targetDisplay == other.targetDisplay && colorBufferCount == other.colorBufferCount &&
           stereo == other.stereo && singlePassStereoMode == other.singlePassStereoMode;
}

// The stereo mode is filled in for stereo cameras alone and stays 0 otherwise, so it cannot split
// cameras that draw without stereo.
CameraStackTargetInfo CameraStackTargetInfo::FromCamera(Camera& camera)
{
    CameraStackTargetInfo info;
    const Rectf& rect = camera.GetNormalizedViewportRect();
    info.viewport[0] = rect.x;
    info.viewport[1] = rect.y;
    info.viewport[2] = rect.width;
    info.viewport[3] = rect.height;
    info.targetTexture = ID(camera.GetTargetTexture());
    RenderSurfaceHandle backBuffer =
        HasGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : RenderSurfaceHandle();
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        if (i < camera.GetTargetColorBufferCount())
            info.colorBuffers[i] = camera.GetTargetColorBuffer(i);
        // The back buffer is stored but not counted. A camera whose single colour buffer is the
        // back buffer ends with a count of 0, and ComputeTargetType then treats it like a camera
        // drawing to the screen.
        if (info.colorBuffers[i].IsValid() && info.colorBuffers[i] != backBuffer)
            ++info.colorBufferCount;
    }
    info.depthBuffer = camera.GetTargetDepthBuffer();
    info.stereo = camera.GetStereoEnabled();
    if (info.stereo)
        if (const IVRDevice* device = XRService::Get().Device())
            info.singlePassStereoMode = device->GetStereoRenderingPath(&camera);
    return info;
}

// Flags only accumulate: the cameras share one target, so a single camera that needs HDR or an
// intermediate decides for the whole stack. Until Finish runs, msaa and hdr are merely requests.
void CameraStackFlags::Add(Camera& camera)
{
    forceIntermediate |= camera.HasAnyImageFilters() || camera.GetForceIntoRenderTexture();
    countedImageFilter |= camera.HasCountedImageFilters();
    hdr |= camera.GetHDR();
    const int path = camera.GetResolvedRenderingPath();
    deferred |= path == 2 || path == 3;
    msaa |= camera.GetAllowMSAA();
    dynamicResolution |= camera.GetAllowDynamicResolution() && GetGraphicsCaps().supportsDynamicResolution;
    commandBuffers |= camera.HasCommandBufferFlag();
}

// Has to run after the last Add. A deferred camera added late cancels the MSAA that an earlier
// forward camera asked for, which could not be known while cameras were still being added.
void CameraStackFlags::Finish()
{
    if (deferred || CameraStack::GetQualityAntiAliasing() <= 1)
        msaa = false;
    if (!StackTierUsesHDR())
        hdr = false;
}

// Only neighbours are compared, which preserves the drawing order: cameras with targets A, B, A
// give three stacks, not two.
void CameraStack::FindStacks(const std::list<int32_t>& cameraIDs, std::vector<CameraStack>& outStacks)
{
    // The stacks already in the vector are refilled in place: a caller that keeps the vector
    // from frame to frame keeps their camera lists' storage too.
    size_t count = 0;
    CameraStackTargetInfo previous;
    for (int32_t id : cameraIDs)
    {
        Camera* camera = CameraFromInstanceID(id);
        // A skipped camera leaves `previous` alone, so a disabled camera between two matching ones
        // does not split their stack.
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        CameraStackTargetInfo info = CameraStackTargetInfo::FromCamera(*camera);
        // The count test forces the first camera to open a stack whatever its target; without it,
        // a match with the default `previous` would index entry -1 below.
        if (count == 0 || info != previous)
        {
            if (count == outStacks.size())
                outStacks.emplace_back();
            // Taken after the possible emplace_back, which may move the vector's elements. The
            // flags must be reset because a reused entry still carries those of the earlier call.
            CameraStack& stack = outStacks[count++];
            stack.cameras.clear();
            stack.target = info;
            stack.flags = CameraStackFlags();
        }
        previous = info;
        CameraStack& stack = outStacks[count - 1];
        stack.cameras.push_back(id);
        stack.flags.Add(*camera);
    }
    // Drops entries left from an earlier call, for example the third when three stacks became two,
    // before Finish visits the rest.
    outStacks.resize(count);
    for (CameraStack& stack : outStacks)
        stack.flags.Finish();
}

// Callers can use the result directly as a sample count: a level of 0 or missing quality settings
// give 1, and 16 would give 8.
int CameraStack::GetQualityAntiAliasing()
{
    if (!GetGraphicsCaps().hasMSAA)
        return 1;
    QualitySettings* quality = GetQualitySettingsPtr();
    int level = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().antiAliasing : 0;
    return std::clamp(level, 1, 8);
}

// ---------------------------------------------------------------------------------------

void CameraStackRenderingState::Init()
{
    // Release takes care of the texture slots, so the lines below reset only the remaining
    // members.
    Release();
    m_TargetType = kStackTargetBackBuffer;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = 0;
    m_LeftEyeCamera = m_RightEyeCamera = 0;
    m_Eye = 0;
    m_Target = CameraStackTargetInfo();
    m_Flags = CameraStackFlags();
    m_FirstStack = false;
}

// The order of the tests is the priority: stereo first, then a live target texture, then explicit
// colour buffers, then the screen. Each later test relies on the earlier cases having returned.
CameraStackTargetType CameraStackRenderingState::ComputeTargetType(const CameraStackTargetInfo& target,
                                                                   const CameraStackFlags& flags)
{
    if (target.stereo)
    {
        // Cameras that need a target of their own draw into eye textures of the stack, which
        // the device copies into its eyes when the stack ends. A camera covering only part of
        // the eyes draws straight into them inside its viewport: the copy of whole eyes would
        // replace what lies around it.
        if ((flags.forceIntermediate || flags.hdr || flags.deferred) && IsFullViewport(target.viewport))
            return kStackTargetEyeIntermediate;
        // Multisampled instanced rendering needs a multisampled texture array. A device without
        // one gets this type, for which GetEyeIntermediateTarget adds
        // kRTFlagNoResolvedColorSurface.
        if (flags.msaa && target.singlePassStereoMode == kStereoRenderingInstancing &&
            !GetGraphicsCaps().hasMultisampledTextureArrays)
            return kStackTargetEyeArrayIntermediate;
        return kStackTargetEyeTexture;
    }
    // The ID is looked up rather than tested against 0, so a target texture that no longer exists
    // falls through to the tests below.
    if (RenderTexture* texture = RenderTextureFromInstanceID(target.targetTexture))
    {
        if (flags.countedImageFilter)
            return kStackTargetIntermediate;
        GraphicsFormat format = texture->GetGraphicsFormat();
        // A colour format that is not float would clip HDR values before the stack is finished, so
        // they are kept in a texture of the stack's own. Depth formats hold no colour to clip.
        if (flags.hdr && !IsFloatFormat(format) && !IsDepthFormat(format))
            return kStackTargetIntermediate;
        // Finish has switched msaa off for deferred stacks, so the intermediate has one sample
        // where this texture has several.
        if (flags.deferred && texture->GetRenderTextureDesc().antiAliasing > 1)
            return kStackTargetIntermediate;
        return kStackTargetCamera;
    }
    // Comes before the screen tests on purpose: a forward stack draws into its explicit buffers
    // even when HDR or image filters are flagged. A deferred one goes on and gets an intermediate.
    if (!flags.deferred && target.colorBufferCount > 0)
        return kStackTargetCamera;
    if (flags.forceIntermediate || flags.hdr || flags.deferred || flags.dynamicResolution)
        return kStackTargetIntermediate;
    // What remains is a quality level above 1 with no camera allowing MSAA. At level 4, for
    // instance, such a stack falls to the intermediate below, which is then created with a single
    // sample.
    if (flags.msaa || CameraStack::GetQualityAntiAliasing() == 1)
        return kStackTargetBackBuffer;
    return kStackTargetIntermediate;
}

// Looks at the last two cameras only. With cameras 10, 11, 12, where 12 draws the right eye alone
// and 11 is stereo, the right eye camera is 12 and the left one 11. Both IDs stay 0 when the last
// camera is not limited to one eye.
void CameraStackRenderingState::FindEyeCameras(const CameraStack& stack)
{
    m_LeftEyeCamera = m_RightEyeCamera = 0;
    Camera* last = stack.cameras.empty() ? nullptr : CameraFromInstanceID(stack.cameras.back());
    if (last == nullptr)
        return;
    const int eye = last->GetTargetEye();
    int32_t* own = eye == kCameraEyeLeftOnly    ? &m_LeftEyeCamera
                   : eye == kCameraEyeRightOnly ? &m_RightEyeCamera
                                                : nullptr;
    if (own == nullptr)
        return;
    *own = stack.cameras.back();
    // A stereo camera just before it draws the other eye.
    if (stack.cameras.size() < 2)
        return;
    const int32_t before = stack.cameras[stack.cameras.size() - 2];
    Camera* other = CameraFromInstanceID(before);
    // The other camera's own eye mask is not consulted; being stereo is enough to be given the
    // remaining eye.
    if (other != nullptr && other->GetStereoEnabled())
        *(own == &m_LeftEyeCamera ? &m_RightEyeCamera : &m_LeftEyeCamera) = before;
}

// Copies what it needs, so the stack passed in may go away afterwards. The current camera is not
// touched: the caller sets it for each camera, and IsLastCamera depends on it.
void CameraStackRenderingState::SetupStack(const CameraStack& stack, bool isFirstStack)
{
    m_Flags = stack.flags;
    m_Target = stack.target;
    FindEyeCameras(stack);
    m_FirstStack = isFirstStack;
    m_FirstCamera = stack.cameras.empty() ? 0 : stack.cameras.front();
    m_LastCamera = stack.cameras.empty() ? 0 : stack.cameras.back();
    m_TargetType = ComputeTargetType(m_Target, m_Flags);
}

void CameraStackRenderingState::SetupSingleCamera(Camera& camera, RenderTexture* targetOverride)
{
    CameraStack stack;
    stack.cameras.push_back(camera.GetInstanceID());
    stack.target = CameraStackTargetInfo::FromCamera(camera);
    // A camera on its own draws into its own target, or the eye texture given; only the frame
    // loop's stacks draw for the VR device.
    stack.target.stereo = false;
    stack.target.singlePassStereoMode = 0;
    // Replaces the texture ID alone; the camera's buffers stay in the description. The override
    // still wins because ComputeTargetType looks at the texture before the buffers.
    if (targetOverride != nullptr)
        stack.target.targetTexture = targetOverride->GetInstanceID();
    stack.flags.Add(camera);
    stack.flags.Finish();
    SetupStack(stack, false);
    m_CurrentCamera = camera.GetInstanceID();
    // Must follow the setup and the current camera: this call may already create the intermediate,
    // which needs the target type and falls back on the current camera for its format.
    camera.SetCurrentTargetTexture(GetStackTarget());
}

void CameraStackRenderingState::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = ID(camera);
}

Camera* CameraStackRenderingState::GetCurrentCamera() const
{
    return CameraFromInstanceID(m_CurrentCamera);
}

// The target type is not recomputed. A stack of type kStackTargetCamera answers the new texture at
// once, while an intermediate that already exists keeps its size.
void CameraStackRenderingState::SetTargetTextureOverride(RenderTexture* texture)
{
    m_Target.targetTexture = ID(texture);
}

void CameraStackRenderingState::ForgetTargetTexture(const RenderTexture* texture)
{
    if (texture == nullptr || m_Target.targetTexture != texture->GetInstanceID())
        return;
    m_Target.targetTexture = 0;
    // The buffers were the texture's surfaces, destroyed with it.
    for (RenderSurfaceHandle& color : m_Target.colorBuffers)
        color = RenderSurfaceHandle();
    m_Target.colorBufferCount = 0;
    m_Target.depthBuffer = RenderSurfaceHandle();
}

void CameraStackRenderingState::ForgetTargetSurface(RenderSurfaceHandle surface)
{
    // An invalid handle could equal the empty slots, and each such match would lower the count.
    if (!surface.IsValid())
        return;
    for (RenderSurfaceHandle& color : m_Target.colorBuffers)
        if (color == surface)
        {
            color = RenderSurfaceHandle();
            // The bound matters for the back buffer, which sits in a slot without being counted:
            // forgetting it as the only buffer would otherwise take the count from 0 to -1.
            m_Target.colorBufferCount = std::max(m_Target.colorBufferCount - 1, 0);
        }
    if (m_Target.depthBuffer == surface)
        m_Target.depthBuffer = RenderSurfaceHandle();
}

// The first request fixes size, format and sample count for the rest of the stack; later calls
// return the same texture until it is released or destroyed.
RenderTexture* CameraStackRenderingState::GetIntermediateTarget()
{
    if (RenderTexture* texture = RenderTextureFromInstanceID(m_Intermediate))
        return texture;
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return nullptr;
    RenderTextureDesc desc;
    desc.flags = 0x86;
    desc.SetFlag(kRTFlagDynamicallyScalable, DynamicResolutionApplies());
    desc.antiAliasing = m_Flags.msaa ? CameraStack::GetQualityAntiAliasing() : 1;
    // The stack's first camera decides, as it decided the flags.
    Camera* first = CameraFromInstanceID(m_FirstCamera);
    if (first == nullptr)
        first = GetCurrentCamera();
    desc.colorFormat = first != nullptr ? first->GetTargetGraphicsFormat(m_Flags.hdr, false, kKeepDefaultTargetFormat)
                                        : GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
    desc.depthFormat = kDepthFormatMin24bits_Stencil;
    // The target texture's size comes first, then the screen's. The -1 survives only when neither
    // exists, and ResolveStackTextureSize then uses the current camera's rect or 1x1.
    desc.width = desc.height = -1;
    if (RenderTexture* current = RenderTextureFromInstanceID(m_Target.targetTexture))
    {
        desc.width = current->GetRenderTextureDesc().width;
        desc.height = current->GetRenderTextureDesc().height;
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        desc.width = screen->GetWidth();
        desc.height = screen->GetHeight();
    }
    ResolveStackTextureSize(desc.width, desc.height);
    RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
    // A failed allocation stores 0, so the next request tries again.
    m_Intermediate = ID(texture);
    return texture;
}

// Answers for the stack as a whole, whichever camera is current; GetCurrentTarget is the one that
// depends on the camera's position. May create the intermediate or eye textures.
RenderTexture* CameraStackRenderingState::GetStackTarget()
{
    switch (m_TargetType)
    {
    case kStackTargetCamera:
        return RenderTextureFromInstanceID(m_Target.targetTexture);
    case kStackTargetBackBuffer:
        return nullptr;
    case kStackTargetIntermediate:
        return GetIntermediateTarget();
    case kStackTargetEyeTexture:
        return EyeTextureOfDevice(m_Eye);
    case kStackTargetEyeIntermediate:
    case kStackTargetEyeArrayIntermediate:
        return GetEyeIntermediateTarget();
    default:
        ErrorString(Format("Unknown camera stack stereo target type: %d.", int(m_TargetType)).c_str());
        return nullptr;
    }
}

RenderTexture* CameraStackRenderingState::GetCurrentTarget(bool intermediateOnly)
{
    Camera* camera = GetCurrentCamera();
    switch (m_TargetType)
    {
    case kStackTargetBackBuffer:
        return nullptr;
    case kStackTargetCamera:
        if (RenderTexture* texture = RenderTextureFromInstanceID(m_Target.targetTexture))
            return texture;
        if (IsLastCamera() || camera == nullptr)
            return nullptr;
        return camera->GetCurrentTargetTexture();
    case kStackTargetIntermediate:
        // The last camera leaves the intermediate and gets its own target, where null means the
        // screen. With cameras 10 and 11, 10 gets the intermediate and 11 its target texture;
        // intermediateOnly keeps 11 on the intermediate too.
        if (!intermediateOnly && IsLastCamera() && camera != nullptr)
            return camera->GetTargetTexture();
        return GetIntermediateTarget();
    case kStackTargetEyeArrayIntermediate:
        return GetEyeIntermediateTarget();
    case kStackTargetEyeTexture:
        return EyeTextureOfDevice(m_Eye);
    case kStackTargetEyeIntermediate:
        // A pair of one-eye cameras closes the stack together, so the one before the last also
        // counts as final for its eye.
        if (!intermediateOnly && camera != nullptr &&
            (IsLastCamera() || m_CurrentCamera == m_LeftEyeCamera || m_CurrentCamera == m_RightEyeCamera))
            return EyeTextureOfDevice(m_Eye);
        return GetEyeIntermediateTarget();
    default:
        return nullptr;
    }
}

// Where the current camera's result has to end up, regardless of any intermediate. Creates
// nothing.
RenderTexture* CameraStackRenderingState::GetFinalTarget() const
{
    if (m_TargetType == kStackTargetBackBuffer)
        return nullptr;
    if (IsStereoTarget())
        return EyeTextureOfDevice(m_Eye);
    Camera* camera = GetCurrentCamera();
    return camera != nullptr ? camera->GetTargetTexture() : nullptr;
}

bool CameraStackRenderingState::FirstCameraKeepsColor() const
{
    // These types draw straight into the destination, so there is no separate texture that would
    // lack its earlier contents.
    if (m_TargetType == kStackTargetCamera || m_TargetType == kStackTargetBackBuffer)
        return false;
    Camera* camera = GetCurrentCamera();
    return camera != nullptr && m_CurrentCamera == m_FirstCamera &&
           (camera->GetClearFlags() == 3 || camera->GetClearFlags() == 4);
}

// Can run twice in a row: ScopedSingleCameraStack calls it, then the state's destructor does.
// Target, flags and camera IDs are left as they were.
void CameraStackRenderingState::Release()
{
    for (int32_t& id : m_Builtin)
        ReleaseTemporaryTextureByID(id);
    ReleaseTemporaryTextureByID(m_Intermediate);
    if (m_EyeIntermediate.IsAllocated())
        m_EyeIntermediate.ReleaseTemp();
}

// One allocation serves both eyes; SetEye merely selects which texture is returned. Null without a
// device.
RenderTexture* CameraStackRenderingState::GetEyeIntermediateTarget()
{
    if (!m_EyeIntermediate.IsAllocated())
    {
        IVRDevice* device = XRService::Get().Device();
        if (device == nullptr)
            return nullptr;
        // The device's eye texture decides size, slices and dimension; the stack's cameras
        // decide the rest, as for the stack's own texture on the screen.
        RenderTextureDesc desc = device->GetEyeTextureDesc();
        // Assigns rather than adds, so flags from the device's description do not carry over.
        desc.flags = kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagAllowVerticalFlip;
        if (m_TargetType == kStackTargetEyeArrayIntermediate)
            desc.flags |= kRTFlagNoResolvedColorSurface;
        desc.SetFlag(kRTFlagDynamicallyScalable, DynamicResolutionApplies());
        desc.antiAliasing = m_Flags.msaa ? CameraStack::GetQualityAntiAliasing() : 1;
        // The device copies the stack's depth into its eyes through a shader, which reads a
        // multisampled depth only as a multisampled texture: 2D ones from ES 3.1, arrays of
        // them where the device has them.
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (desc.antiAliasing > 1 &&
            (desc.dimension == kTexDim2DArray ? caps.hasMultisampledTextureArrays : caps.glesLevel >= 3))
            desc.flags |= kRTFlagSampleableDepth;
        // If the first camera is gone, the colour format of the device's eye texture stays in
        // place.
        if (Camera* first = CameraFromInstanceID(m_FirstCamera))
            desc.colorFormat = first->GetTargetGraphicsFormat(m_Flags.hdr, false, kKeepDefaultTargetFormat);
        desc.depthFormat = kDepthFormatMin24bits_Stencil;
        // One texture per eye where the device has one per eye.
        desc.vrUsage = device->GetEyeTexture(1) != device->GetEyeTexture(0) ? kVRUsagePerEyeTextures : 0;
        m_EyeIntermediate.AllocateTemp(desc);
    }
    return m_EyeIntermediate.GetEyeTexture(m_Eye);
}

// Must run before Release, since the device copies from textures that Release returns to the pool.
// Stacks without stereo have nothing to do here.
void CameraStackRenderingState::EndStack()
{
    if (!IsStereoTarget())
        return;
    IVRDevice* device = XRService::Get().Device();
    if (device == nullptr)
        return;
    if (m_EyeIntermediate.IsAllocated() && !m_EyeIntermediate.IsEmpty())
    {
        // Said once: the e2e cases tell this hand-over from drawing into the eyes directly.
        static bool s_Logged = false;
        if (!s_Logged)
        {
            LogString("Stereo cameras draw into eye textures of their own, which the VR device copies into its eyes.");
            s_Logged = true;
        }
        RenderTexture* left = m_EyeIntermediate.GetEyeTexture(0);
        RenderTexture* right = m_EyeIntermediate.GetEyeTexture(1);
        // When both eyes answer the same texture, the right one is passed as null so that the
        // device is not given it twice.
        device->CopyCameraTargetsToEyeTextures(left, right != left ? right : nullptr, true);
    }
    // Sent for every stereo type, also when the cameras drew into the device's textures directly,
    // and only after the copy was requested.
    device->OnCameraRendered(GetCurrentCamera());
}

RenderTexture* CameraStackRenderingState::GetBuiltinRenderTexture(int type, int width, int height, int depthFormat,
                                                                  int colorFormat, uint32_t flags, uint32_t memoryless,
                                                                  int antiAliasing, int slices)
{
    // Type 1 has no slot of its own: it follows whatever target is active at the moment of the
    // call.
    if (type == 1)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinTextureCount)
        return nullptr;
    // The request's size and format count only the first time. Asking for 256x256 after the same
    // type was made at 512x512 returns the 512x512 texture.
    if (RenderTexture* existing = RenderTextureFromInstanceID(m_Builtin[type]))
        return existing;
    RenderBufferManager* manager = GetRenderBufferManager();
    constexpr uint32_t kTempFlagDynamicallyScalable = 0x40;
    if (DynamicResolutionApplies())
        flags |= kTempFlagDynamicallyScalable;
    // Kept for the error message, which then shows the size the caller passed, such as -1, instead
    // of the resolved one.
    const int requestedWidth = width, requestedHeight = height;
    ResolveStackTextureSize(width, height);
    RenderTexture* texture =
        manager != nullptr
            ? manager->GetTextures().GetTempBuffer(width, height, depthFormat, GraphicsFormat(colorFormat), flags,
                                                   antiAliasing, memoryless, slices)
            : nullptr;
    if (texture == nullptr)
        ErrorString(Format("Failed to create temporary builtin render texture (type %i size %ix%i color format %i "
                           "depth format %i)",
                           type, requestedWidth, requestedHeight, colorFormat, depthFormat)
                        .c_str());
    // Failure stores 0, so a later request for this type tries to create it again.
    m_Builtin[type] = ID(texture);
    return texture;
}

bool CameraStackRenderingState::DynamicResolutionApplies() const
{
    if (const RenderTexture* texture = RenderTextureFromInstanceID(m_Target.targetTexture))
        return texture->GetRenderTextureDesc().HasFlag(kRTFlagDynamicallyScalable);
    const RenderSurfaceHandle& buffer =
        m_Target.colorBuffers[0].IsValid() ? m_Target.colorBuffers[0] : m_Target.depthBuffer;
    // The back buffer says nothing about scaling here, so a stack whose first colour buffer is the
    // back buffer is decided by its cameras' flag.
    if (buffer.IsValid() && !buffer.object->backBuffer)
        return (buffer.object->flags & kSurfaceCreateDynamicScale) != 0;
    return m_Flags.dynamicResolution;
}

RenderTexture* CameraStackRenderingState::PeekBuiltinRenderTexture(int type) const
{
    if (type == 1)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinTextureCount)
        return nullptr;
    // A slot whose texture was destroyed answers null, just like one that was never filled.
    return RenderTextureFromInstanceID(m_Builtin[type]);
}

// ---------------------------------------------------------------------------------------

ScopedSingleCameraStack::ScopedSingleCameraStack(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    Camera* saved = manager.GetCurrentCamera();
    // Kept as an ID because the saved camera may be destroyed during the render; the lookup in the
    // destructor then restores null.
    m_SavedCamera = ID(saved);
    m_SavedStack = manager.GetCurrentCameraStack();
    // Precedes the setup because that may create the intermediate, and ResolveStackTextureSize
    // asks the render manager for the current camera.
    manager.SetCurrentCameraAndStack(&camera, &m_State);
    m_State.SetupSingleCamera(camera);
}

// Scopes must nest: the saved stack is a plain pointer and has to outlive this object. The
// textures are released while this state is still the manager's current one, and only then does
// the outer stack return.
ScopedSingleCameraStack::~ScopedSingleCameraStack()
{
    m_State.EndStack();
    m_State.Release();
    GetRenderManager().SetCurrentCameraAndStack(CameraFromInstanceID(m_SavedCamera), m_SavedStack);
}
