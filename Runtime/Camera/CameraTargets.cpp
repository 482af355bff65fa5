// Camera: its render targets (target texture or explicit buffers, the current target),
// the hooks the render-texture code calls, the registry of every camera, and the image
// filter lists the camera owns.
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A function-local static is built on first use, so a camera constructed early still finds the
    // list. The pointers are not owning: the constructor adds each camera and the destructor takes
    // it out. Order means nothing, since removal reshuffles it.
    std::vector<Camera*>& CameraRegistry()
    {
        static std::vector<Camera*> s_Cameras;
        return s_Cameras;
    }

    // One shared empty list lets the const getters return a reference for a camera whose own lists
    // were never made, without allocating any.
    const std::vector<ImageFilterEntry>& NoImageFilters()
    {
        static const std::vector<ImageFilterEntry> s_Empty;
        return s_Empty;
    }
} // namespace

Camera::Camera(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    CameraRegistry().push_back(this);
    // The render loop is handed a camera whose render events and shadow cache are only assigned on
    // the lines below, so creating it must not reach for either.
    m_RenderLoop = CameraRenderLoopService::Get().CreateRenderLoop(*this);
    m_RenderEvents = KOLVI_NEW(RenderingEvents, kMemRenderer)(kMemRenderer, kCameraEventCount);
    m_ShadowCache = PersistentShadowMaps::Create();
}

// The range tests come first because GetCommandBuffers is called with the event as its index; a
// negative or too large event is ignored rather than reported.
void Camera::FireRenderEvent(int event, ShaderPassContext& passContext) const
{
    // Most events of most cameras have no buffer: nothing to look up for them.
    if (event < 0 || event >= m_RenderEvents->GetEventCount() || m_RenderEvents->GetCommandBuffers(event).empty())
        return;
    m_RenderEvents->ExecuteCommandBuffers(event, 0xFFFFFFFFu, passContext, nullptr, GetCameraEventMarkers());
}

void Camera::FireRenderEvent(int event) const
{
    FireRenderEvent(event, GetDefaultPassContext());
}

// Removal from the registry is by swap with the last entry: taking A out of [A, B, C] leaves [C,
// B]. That makes it unsuitable to destroy cameras while looping over the live registry.
Camera::~Camera()
{
    std::vector<Camera*>& all = CameraRegistry();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end())
    {
        *it = all.back();
        all.pop_back();
    }
    // Both lists are created on demand by GetImageFilterLists, so either may still be null here,
    // which delete accepts.
    delete m_AfterOpaqueImageFilters;
    delete m_FinalImageFilters;
    CameraRenderLoopService::Get().DeleteRenderLoop(m_RenderLoop);
    KOLVI_DELETE(m_RenderEvents, kMemRenderer);
    PersistentShadowMaps::Destroy(m_ShadowCache);
}

// Uses the shadow cache and the render events that the destructor frees, so it has to run before
// destruction. The base class cleanup comes last, after everything looked up by the camera's
// instance ID has been dropped.
void Camera::MainThreadCleanup()
{
    CleanupDepthTextures();
    m_ShadowCache->Clear();
    m_RenderEvents->RemoveAllCommandBuffers();
    // The camera was what drew into its target: the texture's GPU surfaces go with it, and a
    // material still showing the texture makes them again when it is next used.
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    if (m_RenderLoop != nullptr)
        CameraRenderLoopService::Get().ReleaseHeldContext(*m_RenderLoop);
    // The intermediate renderers and LOD data are keyed by instance ID, and 0 stands for no
    // object, so a camera without an ID has nothing to remove.
    if (GetInstanceID() != 0)
    {
        RemoveCameraIntermediateRenderers(GetInstanceID());
        if (LODGroupManager* lod = GetLODGroupManager())
            lod->RemoveCamera(GetInstanceID());
    }
    Super::MainThreadCleanup();
}

void RemoveCameraIntermediateRenderers(int32_t cameraID)
{
    IntermediateRendererManager* manager = GetIntermediateRendererManager();
    if (manager != nullptr && manager->HasList(cameraID))
        manager->RemoveIntermediateRenderers(cameraID);
}

// Hands out the live registry, not a copy. Creating or destroying a camera inside a loop over it
// invalidates the iterators; a loop that may do so should copy the vector first, as
// OnTargetTextureDestroyed does.
const std::vector<Camera*>& GetAllCameraObjects()
{
    return CameraRegistry();
}

// Tagged objects that are inactive, or whose camera is missing or disabled, are passed over and
// the search goes on. With several candidates the tag lookup's order decides; with none the result
// is null, which callers must handle.
Camera* FindMainCamera()
{
    std::vector<GameObject*> tagged;
    GameObject::FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        Camera* camera = gameObject->QueryComponent<Camera>();
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

// The first source that applies wins: the override, the current target, the camera's own texture,
// an explicit buffer, the device's eyes, the back buffer, the screen. With none of them the size
// is (0, 0), so check before dividing by it.
Vector2f Camera::GetRenderTargetSize(bool useDynamicResolution, bool stereo) const
{
    if (m_TargetSizeOverride.x > 0 || m_TargetSizeOverride.y > 0)
        return m_TargetSizeOverride;
    // The current target goes first because it can differ from the camera's own while drawing, for
    // instance when a stereo pass points the camera at an eye texture.
    RenderTexture* target = GetCurrentTargetTexture();
    if (target == nullptr)
        target = GetTargetTexture();
    if (target != nullptr)
    {
        if (useDynamicResolution)
            return Vector2f(float(target->GetScaledWidth()), float(target->GetScaledHeight()));
        return Vector2f(float(target->GetRenderTextureDesc().width), float(target->GetRenderTextureDesc().height));
    }
    const RenderSurfaceBase* buffer = m_TargetColorBuffer[0].object;
    // Back buffers are held over to the end: SetTargetTexture(nullptr) stores the back buffer's
    // handles in slot 0, and taking its size here would keep a stereo camera from ever reaching
    // the eye texture size below.
    if (buffer != nullptr && !buffer->backBuffer)
    {
        Vector2f size(float(buffer->width), float(buffer->height));
        if (useDynamicResolution && (buffer->flags & kSurfaceCreateDynamicScale) != 0 &&
            GetGraphicsCaps().supportsDynamicResolution)
        {
            const DynamicResolutionScaler& scaler = GetDynamicResolutionScaler();
            // Rounds up, so a partly covered pixel still counts: a width of 1001 at a scale of 0.5
            // gives 500.5 and then 501.
            size = Vector2f(std::ceil(size.x * scaler.GetWidthScale()), std::ceil(size.y * scaler.GetHeightScale()));
        }
        return size;
    }
    // A stereo camera with no target of its own draws into the device's eyes.
    if (stereo)
    {
        const IVRDevice* device = XRService::Get().Device();
        if (device != nullptr && device->GetActive())
            return Vector2f(float(device->GetEyeTextureWidth()), float(device->GetEyeTextureHeight()));
    }
    if (buffer != nullptr && buffer->textureID.IsValid() && buffer->width > 0 && buffer->height > 0)
        return Vector2f(float(buffer->width), float(buffer->height));
    if (ScreenManager* screen = GetScreenManagerPtr())
        return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
    return Vector2f(0, 0);
}

bool Camera::GetUsesDynamicResolution() const
{
    const bool supported = GetGraphicsCaps().supportsDynamicResolution;
    if (const RenderTexture* target = GetCurrentTargetTexture())
        return target->GetRenderTextureDesc().HasFlag(kRTFlagDynamicallyScalable) && supported;
    // Slot 0 speaks for the colour buffers; the depth buffer is asked only when there is no
    // colour, as in a depth-only setup. A back buffer falls through to the camera's own setting.
    const RenderSurfaceBase* buffer =
        m_TargetColorBuffer[0].IsValid() ? m_TargetColorBuffer[0].object : m_TargetDepthBuffer.object;
    if (buffer != nullptr && !buffer->backBuffer)
        return (buffer->flags & kSurfaceCreateDynamicScale) != 0;
    return m_AllowDynamicResolution && supported;
}

// The camera keeps an instance ID, not a pointer, and looks the texture up on each call. The
// result may be null and should not be held across code that can destroy textures.
RenderTexture* Camera::GetTargetTexture() const
{
    return RenderTextureFromInstanceID(m_TargetTexture);
}

RenderTexture* Camera::GetCurrentTargetTexture() const
{
    return RenderTextureFromInstanceID(m_CurrentTargetTexture);
}

void Camera::SetCurrentTargetTexture(RenderTexture* texture)
{
    m_CurrentTargetTexture = texture != nullptr ? texture->GetInstanceID() : 0;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceHandle color, depth;
    if (texture != nullptr)
    {
        // Create has to precede the surface getters, so that the handles stored in the camera are
        // those of the created texture.
        texture->Create();
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    else if (HasGfxDevice())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
    RenderTexture* textures[1] = {texture};
    SetTargetBuffers(texture, 1, &color, depth, textures);
}

// Common end of both ways to set a target. The colors array must hold colorCount entries;
// colorTextures may be null, which records the buffers as belonging to no texture.
void Camera::SetTargetBuffers(RenderTexture* texture, int colorCount, const RenderSurfaceHandle* colors,
                              RenderSurfaceHandle depth, RenderTexture* const* colorTextures)
{
    colorCount = std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets));
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    // For a texture, an unchanged ID is enough to return. With no texture the ID is 0 both before
    // and after, so the buffers themselves are compared to notice a switch between explicit
    // buffers.
    if (textureID == m_TargetTexture)
    {
        bool same = colorCount == m_TargetColorBufferCount && depth == m_TargetDepthBuffer;
        for (int i = 0; same && i < colorCount; ++i)
            same = colors[i] == m_TargetColorBuffer[i];
        if (same || texture != nullptr)
            return;
    }
    const bool registered = IsAddedToManager();
    RenderManager& manager = GetRenderManager();
    const bool isCurrent = manager.GetCurrentCamera() == this;
    // Must be read before the fields below are overwritten: it describes the old target and helps
    // decide how a change in mid-render is applied.
    const bool hadTarget = m_TargetTexture != 0 || m_TargetColorBuffer[0].IsValid();

    m_TargetTexture = textureID;
    SetCurrentTargetTexture(texture);
    // Walks every slot, not just colorCount of them, so going from three buffers to one also
    // clears slots 1 and 2 and leaves no stale handles.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        m_TargetColorBuffer[i] = i < colorCount ? colors[i] : RenderSurfaceHandle();
        RenderTexture* owner = i < colorCount && colorTextures != nullptr ? colorTextures[i] : nullptr;
        m_TargetBuffersOriginatedFrom[i] = owner != nullptr ? owner->GetInstanceID() : 0;
    }
    m_TargetColorBufferCount = colorCount;
    m_TargetDepthBuffer = depth;
    // An aspect set by a script is left alone; only an implicit one is reset, and only once the
    // new target is in place.
    if (m_ImplicitAspect)
        ResetAspect();
    if (!registered)
        return;
    CameraStackRenderingState* stack = manager.GetCurrentCameraStack();
    // A camera that retargets itself to a texture while drawing redirects the running stack
    // instead. Returning here skips the remove and add below, so the camera keeps its registration
    // in the middle of its own render.
    if (m_IsRendering && isCurrent && (hadTarget || m_IsCustomRendering) &&
        (texture != nullptr || (colorTextures != nullptr && colorTextures[0] != nullptr)) && stack != nullptr)
    {
        stack->SetTargetTextureOverride(texture);
        return;
    }
    manager.RemoveCamera(this);
    manager.AddCamera(this);
}

void Camera::ActivateTargetBuffers()
{
    if (RenderTexture* target = GetCurrentTargetTexture())
    {
        // m_TargetSlice is normally 0, the eye's index when eyes are drawn one by one into an
        // array, or -1 in single-pass instancing, where the whole array is bound.
        RenderTexture::SetActive(target, 0, -1, m_TargetSlice);
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    // At least one slot is bound even with a count of 0; slot 0 then falls back to the back
    // buffer's colour below.
    const int count = std::max(1, m_TargetColorBufferCount);
    for (int i = 0; i < count; ++i)
    {
        colors[i] = m_TargetColorBuffer[i];
        textures[i] = RenderTextureFromInstanceID(m_TargetBuffersOriginatedFrom[i]);
    }
    if (!colors[0].IsValid())
        colors[0] = device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth =
        m_TargetDepthBuffer.IsValid() ? m_TargetDepthBuffer : device.GetBackBufferDepthSurface();
    RenderTexture::SetActiveSurfaces(count, colors, depth, textures, 0, -1, 0, 0);
    // Records the texture that owns slot 0, or null when no texture does, since the size and
    // dynamic resolution queries ask for the current target before they look at the buffers.
    SetCurrentTargetTexture(textures[0]);
}

// Matches a camera by its target texture's ID or by any surface it holds, then drops its handles.
// m_TargetTexture is kept: the texture has been released, not destroyed, and still is the camera's
// target.
void Camera::OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture)
{
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    for (Camera* camera : CameraRegistry())
    {
        bool fromTarget = textureID != 0 && camera->m_TargetTexture == textureID;
        // The validity test matters: an invalid handle could otherwise equal the empty slots of
        // cameras that have nothing to do with this texture.
        bool fromBuffers = surface.IsValid() && camera->m_TargetDepthBuffer == surface;
        for (int i = 0; !fromBuffers && surface.IsValid() && i < camera->m_TargetColorBufferCount; ++i)
            fromBuffers = camera->m_TargetColorBuffer[i] == surface;
        // Done before the early continue, because a camera may be drawing into this texture for
        // the moment while its own target is another.
        if (textureID != 0 && camera->m_CurrentTargetTexture == textureID)
            camera->m_CurrentTargetTexture = 0;
        if (!fromTarget && !fromBuffers)
            continue;
        camera->m_TargetColorBuffer[0] = RenderSurfaceHandle();
        camera->m_TargetBuffersOriginatedFrom[0] = 0;
        camera->m_TargetDepthBuffer = RenderSurfaceHandle();
        camera->m_TargetColorBufferCount = 1;
        // Only explicit buffers with no target texture earn the warning, and only on an enabled
        // camera.
        if (!fromTarget && camera->m_TargetTexture == 0 && camera->GetEnabled())
            WarningStringObject(Format("Releasing a render texture which is being used as a camera target (via "
                                       "Camera.SetTargetBuffers) for camera with name '%s'.",
                                       camera->GetName())
                                    .c_str(),
                                camera->GetInstanceID());
    }
}

// The texture must still be alive enough to give its instance ID. Each camera using it goes back
// to the screen's buffers; disabled ones do so without an error message.
void Camera::OnTargetTextureDestroyed(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t textureID = texture->GetInstanceID();
    // A copy: SetTargetTexture may re-register the camera but never adds cameras.
    std::vector<Camera*> cameras = CameraRegistry();
    for (Camera* camera : cameras)
    {
        if (camera->m_TargetTexture != textureID)
            continue;
        camera->SetTargetTexture(nullptr);
        if (camera->GetEnabled())
            ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
    }
}

// Creates both lists on first call, even if the caller fills just one. The camera owns them and
// the counter, so the returned pointers are good only until it is destroyed.
ImageFilterLists Camera::GetImageFilterLists()
{
    if (m_AfterOpaqueImageFilters == nullptr)
        m_AfterOpaqueImageFilters = new std::vector<ImageFilterEntry>();
    if (m_FinalImageFilters == nullptr)
        m_FinalImageFilters = new std::vector<ImageFilterEntry>();
    ImageFilterLists lists;
    lists.afterOpaque = m_AfterOpaqueImageFilters;
    lists.final = m_FinalImageFilters;
    lists.countedEntries = &m_CountedImageFilters;
    return lists;
}

bool Camera::HasCommandBufferFlag() const
{
    // Only the lowest flag bit counts: flags of 3 match, flags of 2 do not. The first match on any
    // event ends the search.
    for (int event = 0; event < m_RenderEvents->GetEventCount(); ++event)
        for (const RenderingCommandBuffer* buffer : m_RenderEvents->GetCommandBuffers(event))
            if (buffer != nullptr && (buffer->cameraStackFlags & 1) != 0)
                return true;
    return false;
}

// A list that exists may still be empty, as GetImageFilterLists creates both, so a null test alone
// would not do.
bool Camera::HasAnyImageFilters() const
{
    return (m_AfterOpaqueImageFilters != nullptr && !m_AfterOpaqueImageFilters->empty()) ||
           (m_FinalImageFilters != nullptr && !m_FinalImageFilters->empty());
}

// A reference taken before the list exists is to the shared empty one and won't show filters added
// later; ask again instead of keeping it.
const std::vector<ImageFilterEntry>& Camera::GetAfterOpaqueImageFilters() const
{
    return m_AfterOpaqueImageFilters != nullptr ? *m_AfterOpaqueImageFilters : NoImageFilters();
}

const std::vector<ImageFilterEntry>& Camera::GetFinalImageFilters() const
{
    return m_FinalImageFilters != nullptr ? *m_FinalImageFilters : NoImageFilters();
}
