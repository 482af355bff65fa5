/*
 * Turns texture requests queued from other threads into engine render textures on the main thread.
 * RequestCreateTexture and RequestDestroyTexture only write to the two queues; ProcessRequests,
 * called at the GPU fence point, drains them, sets the textures up, creates their surfaces and
 * writes the native pointers back into the stored descriptors. Handles of textures the plug-in
 * owns travel through a global first-in, first-out list that the graphics device empties through
 * the VR device shim while it creates surfaces. That list carries no ids, so handles must be
 * queued in the order in which the surfaces are created.
 */
#include "Modules/XR/Subsystems/Display/XRTextureManager.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XRSubsystem.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
    // Shared by all managers, so an id names one texture across the process and not just within
    // one manager.
    std::atomic<uint32_t> g_NextTextureId{0};

    // Native handles of wrapped textures, oldest first. Appended on the main thread before the
    // pass's creations are issued, taken where the device creates surfaces.
    std::mutex g_PendingEyeTexturesLock;
    XRArray<void*> g_PendingEyeTextures;

    // The record is copied as raw bytes through the create queue, so its layout is fixed: 4 bytes
    // of id, 4 of padding and 48 of descriptor make the 56 checked below.
    struct CreateMessage
    {
        uint32_t id;
        uint32_t pad;
        XRTextureDescriptor descriptor;
    };
    static_assert(sizeof(CreateMessage) == 56, "create messages are 56 bytes");

    constexpr int kRTDimension2DArray = 5;
    constexpr int kVRUsageEye = 3;
    constexpr int kVRUsageArray = 2;
    constexpr int kDepthFormat16 = 1;
    constexpr int kDepthFormat24 = 2;

    // The sRGB flag matters only for the two 8-bit formats; every other value gets the same
    // fallback format, with or without the flag.
    GraphicsFormat ColorFormatOf(uint32_t colorFormat, uint32_t flags)
    {
        const bool srgb = (flags & kXRTextureSRGB) != 0;
        switch (colorFormat)
        {
        case kXRColorRGBA8:
            return srgb ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
        case kXRColorBGRA8:
            return srgb ? kFormatBGRA8_SRGB : kFormatBGRA8_UNorm;
        default:
            return GraphicsFormat(69);
        }
    }

    // Gives false when there is no device, so a caller that excludes OpenGL treats a missing
    // device like any other renderer.
    bool IsOpenGLRenderer()
    {
        if (!HasGfxDevice())
            return false;
        const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
               renderer == kGfxRendererOpenGLCore;
    }

    void AppendPendingEyeTexture(uint64_t handle)
    {
        std::lock_guard<std::mutex> lock(g_PendingEyeTexturesLock);
        g_PendingEyeTextures.push_back(reinterpret_cast<void*>(uintptr_t(handle)));
    }

    // The graphics tier's rendering paths that draw through buffers of their own.
    enum TierRenderingPath : int32_t
    {
        kTierRenderingPathDeferredLighting = 2,
        kTierRenderingPathDeferredShading = 3,
    };

    // The fence callback passes back the pointer given to Register, which is the manager itself.
    // The const is cast away because processing changes the manager.
    void ProcessTextureRequests(const void* manager)
    {
        static_cast<XRTextureManager*>(const_cast<void*>(manager))->ProcessRequests();
    }

    // Entries keep instance ids instead of pointers, so the object is looked up at every use. Id 0
    // stands for no texture, and an object of another type also gives null, so callers have to
    // check.
    RenderTexture* RenderTextureOf(int32_t instanceID)
    {
        return instanceID == 0 ? nullptr : dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(instanceID));
    }

    // One warning for each run of refusals: the flag clears when the fence step drains the
    // queue, so a queue that fills again in a later frame is reported again.
    void WarnFullQueue(std::atomic<bool>& warned, const char* what)
    {
        // The exchange lets exactly one of several threads that hit the full queue at once write
        // the warning.
        if (!warned.exchange(true))
            WarningString(Format("XR texture manager: the %s queue is full; the request is refused until the "
                                 "next frame",
                                 what)
                              .c_str());
    }
} // namespace

bool CreateEyeTextureResources(void* nativeTextureOut)
{
    void* handle = nullptr;
    {
        // The lock covers only the list, not the logging below. Taking from the front keeps the
        // order in which the handles were queued, which is the only link between a handle and its
        // surface.
        std::lock_guard<std::mutex> lock(g_PendingEyeTexturesLock);
        if (!g_PendingEyeTextures.empty())
        {
            handle = g_PendingEyeTextures.front();
            g_PendingEyeTextures.erase(g_PendingEyeTextures.begin());
        }
    }
    // Written even when nothing was waiting, so the caller's pointer becomes null rather than
    // keeping an old value.
    if (nativeTextureOut != nullptr)
        *static_cast<void**>(nativeTextureOut) = handle;
    XRLog("%s %p\n", "IVRDeviceCallback_CreateEyeTextureResources", handle);
    return handle != nullptr;
}

bool DestroyEyeTextureResources()
{
    return true;
}

size_t PendingEyeTextureCount()
{
    std::lock_guard<std::mutex> lock(g_PendingEyeTexturesLock);
    return g_PendingEyeTextures.size();
}

namespace
{
    // The shim's entries for the device's two eye-texture questions.
    bool ShimCreateEyeTextureResources(void*, uint32_t, RenderSurfaceBase*, int, void* nativeTexture)
    {
        return CreateEyeTextureResources(nativeTexture);
    }
    bool ShimDestroyEyeTextureResources(void*, int, RenderSurfaceBase*)
    {
        return DestroyEyeTextureResources();
    }
} // namespace

// May run again while the entries are in place; it then sets the same ones anew. The entries hold
// this manager's pointer, so they must be reset before the manager goes.
void XRTextureManager::InstallEyeTextureEntries()
{
    using Op = VRDeviceOperation;
    IVRDeviceShim& shim = IVRDeviceShim::Get();
    shim.SetCallback(Op::CreateEyeTextureResources,
                     VRDeviceShimEntry<Op::CreateEyeTextureResources>(&ShimCreateEyeTextureResources, this));
    shim.SetCallback(Op::DestroyEyeTextureResources,
                     VRDeviceShimEntry<Op::DestroyEyeTextureResources>(&ShimDestroyEyeTextureResources, this));
    m_EyeTextureEntries = true;
}

// The flag keeps a manager that never installed entries from clearing somebody else's. Existing is
// used in place of Get because there may be no shim left by the time of the destructor.
void XRTextureManager::ResetEyeTextureEntries()
{
    if (!m_EyeTextureEntries)
        return;
    m_EyeTextureEntries = false;
    if (IVRDeviceShim* shim = IVRDeviceShim::Existing())
    {
        shim->ResetCallback(VRDeviceOperation::DestroyEyeTextureResources);
        shim->ResetCallback(VRDeviceOperation::CreateEyeTextureResources);
    }
}

XRTextureManager::XRTextureManager() = default;

// Takes the hooks away so that neither the fence point nor the shim can call into a destroyed
// manager. It does not destroy textures; ShutdownTextures does that.
XRTextureManager::~XRTextureManager()
{
    Unregister();
    ResetEyeTextureEntries();
}

// The flag makes a second call do nothing; a second entry would run ProcessRequests twice at each
// fence.
void XRTextureManager::Register()
{
    if (m_Registered)
        return;
    XREngineCallbacks::Get().afterGpuFence.Register(&ProcessTextureRequests, this);
    m_Registered = true;
}

void XRTextureManager::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
        callbacks->afterGpuFence.Unregister(&ProcessTextureRequests, this);
}

// Returns before any texture exists: until the next ProcessRequests the new id finds nothing in
// GetRenderTexture or GetTextureDesc. It touches only the queue and atomics, never m_Textures,
// which belongs to the main thread.
XRTextureRequestResult XRTextureManager::RequestCreateTexture(const XRTextureDescriptor& descriptor, uint32_t* outId)
{
    XRLog("%s\n", "RequestCreateTexture");
    // Formats the engine has no table entry for, and depth shared from a texture whose colour
    // is itself shared or absent, have no defined result: refused.
    if (descriptor.colorFormat > kXRColorNone ||
        (descriptor.depthFormat == kXRDepthShare &&
         (descriptor.colorFormat == kXRColorShare || descriptor.colorFormat == kXRColorNone)))
        return XRTextureRequestResult::kInvalidFormat;
    // The slot is reserved before an id is drawn, so a refused request uses up no id.
    MultiWriterSingleReaderAtomicCircularBuffer::Reservation r = m_CreateQueue.Reserve(sizeof(CreateMessage));
    if (!r)
    {
        WarnFullQueue(m_CreateQueueWarned, "create");
        return XRTextureRequestResult::kQueueFull;
    }
    CreateMessage message{};
    // fetch_add returns the value before the addition, so the first request gets 0 + 1 = 1. With
    // several writers the ids need not follow the order of the slots in the queue.
    message.id = g_NextTextureId.fetch_add(1) + 1;
    message.descriptor = descriptor;
    m_CreateQueue.Commit(r, &message, sizeof(message));
    if (outId != nullptr)
        *outId = message.id;
    return XRTextureRequestResult::kOk;
}

// The id is not checked here, since the map may be read only on the main thread; ProcessRequests
// skips an id it does not know.
XRTextureRequestResult XRTextureManager::RequestDestroyTexture(uint32_t id)
{
    XRLog("%s\n", "RequestDestroyTexture");
    MultiWriterSingleReaderAtomicCircularBuffer::Reservation r = m_DestroyQueue.Reserve(sizeof(id));
    if (!r)
    {
        WarnFullQueue(m_DestroyQueueWarned, "destroy");
        return XRTextureRequestResult::kQueueFull;
    }
    m_DestroyQueue.Commit(r, &id, sizeof(id));
    return XRTextureRequestResult::kOk;
}

RenderTexture* XRTextureManager::GetRenderTexture(uint32_t id) const
{
    auto found = m_Textures.find(id);
    return found == m_Textures.end() ? nullptr : RenderTextureOf(found->second.renderTexture);
}

bool XRTextureManager::GetTextureDesc(uint32_t id, XRTextureDescriptor* out) const
{
    auto found = m_Textures.find(id);
    if (found == m_Textures.end())
        return false;
    if (out != nullptr)
        *out = found->second.descriptor;
    return true;
}

bool XRTextureManager::HasDepth(uint32_t id) const
{
    auto found = m_Textures.find(id);
    return found != m_Textures.end() && found->second.hasDepth;
}

// An id of 0x0000000500000007 names texture 7; the upper half is ignored. The result is null when
// that texture has not been set up yet.
RenderTexture* XRTextureManager::SharedRenderTexture(uint64_t sharedId) const
{
    // A shared buffer is named by its texture's id in the handle's low 32 bits.
    return GetRenderTexture(uint32_t(sharedId & 0xFFFFFFFFu));
}

// Configures the texture and its entry but creates no surfaces; ProcessRequests does that in a
// later pass. Later settings deliberately override earlier ones, so the order of the blocks
// matters.
void XRTextureManager::SetupRenderTextureFromXRRequest(uint32_t id, const XRTextureDescriptor& d, XRTextureEntry& entry)
{
    RenderTexture* texture = CreateObjectFromCode<RenderTexture>(kMemBaseObject);
    entry.descriptor = d;
    // The entry stays in the map with its descriptor and render texture id 0, and no handle has
    // been queued, so the later passes skip it without upsetting the handle order.
    if (texture == nullptr)
        return;
    entry.renderTexture = texture->GetInstanceID();
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetWidth(int(d.width));
    texture->SetHeight(int(d.height));
    if (d.flags & kXRTextureAntiAlias)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        const int samples = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
        // The deferred paths draw into buffers of their own: their eyes take no samples.
        const TierGraphicsSettings* tier = GetActiveTierSettings();
        const bool deferred = tier != nullptr && (tier->renderingPath == kTierRenderingPathDeferredLighting ||
                                                  tier->renderingPath == kTierRenderingPathDeferredShading);
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool multisampled =
            d.textureArrayLength != 0 ? caps.hasMultisampledTextureArrays : caps.hasMultisampledRenderToTexture;
        // Samples are set only when all three conditions hold. With a quality setting of 4 and an
        // array length of 2, a device without multisampled texture arrays leaves the texture as it
        // was.
        if (!deferred && samples >= 2 && multisampled)
            texture->SetAntiAliasing(samples);
    }
    texture->SetMipMap(false);
    texture->SetEyeTexture(true);
    texture->SetVRUsage(kVRUsageEye);
    // A length of 0 or 1 stays an ordinary eye texture; from 2 on, the array usage replaces the
    // eye usage set above.
    if (d.textureArrayLength >= 2)
    {
        texture->SetDimension(kRTDimension2DArray);
        texture->SetVolumeDepth(int(d.textureArrayLength));
        texture->SetVRUsage(kVRUsageArray);
    }

    entry.sharesColor = false;
    entry.sharedColorTexture = 0;
    // With a shared format the native field holds another texture's id, not a handle. The source's
    // description replaces the one built so far, so that it fits the surface being aliased. If the
    // source is not found, nothing is shared.
    if (d.colorFormat == kXRColorShare)
    {
        if (RenderTexture* other = SharedRenderTexture(d.nativeColorTexture))
        {
            texture->SetRenderTextureDesc(other->GetRenderTextureDesc());
            entry.sharesColor = true;
            entry.sharedColorTexture = other->GetInstanceID();
        }
    }
    else if (d.colorFormat != kXRColorNone)
        texture->SetGraphicsFormat(ColorFormatOf(d.colorFormat, d.flags));

    entry.sharesDepth = false;
    entry.sharedDepthTexture = 0;
    if (d.depthFormat == kXRDepthShare)
    {
        if (RenderTexture* other = SharedRenderTexture(d.nativeDepthTexture))
        {
            texture->SetRenderTextureDesc(other->GetRenderTextureDesc());
            // The copied description brought the source's colour format along, so this texture's
            // own format has to be set after it. Colour is real here, because a request sharing
            // depth with shared or absent colour was refused.
            texture->SetGraphicsFormat(ColorFormatOf(d.colorFormat, d.flags));
            entry.sharesDepth = true;
            entry.sharedDepthTexture = other->GetInstanceID();
        }
    }
    else
    {
        // With no colour at all the texture becomes a depth-only one.
        if (d.colorFormat == kXRColorNone)
            texture->SetGraphicsFormat(kFormatDepthAuto);
        entry.hasDepth = d.depthFormat == kXRDepth24 || d.depthFormat == kXRDepth16;
        // A request without a plug-in depth texture still renders with a 24-bit depth buffer.
        texture->SetDepthFormat(d.depthFormat == kXRDepth16 ? kDepthFormat16 : kDepthFormat24);
    }

    // External means a non-zero field that really is a handle. A colour field of 7 with the share
    // format is texture id 7 and must never reach the handle list.
    entry.externalColor = d.nativeColorTexture != 0 && d.colorFormat != kXRColorShare && d.colorFormat != kXRColorNone;
    entry.externalDepth = d.nativeDepthTexture != 0 && d.depthFormat != kXRDepthShare &&
                          d.depthFormat != kXRDepthNone && !IsOpenGLRenderer();
    // Colour goes in before depth, so the device has to ask for this texture's surfaces in that
    // order.
    if (entry.externalColor)
        AppendPendingEyeTexture(d.nativeColorTexture);
    if (entry.externalDepth)
        AppendPendingEyeTexture(d.nativeDepthTexture);
    // These flags must agree with what was just queued: a surface that asks without a handle of
    // its own would take the next texture's.
    texture->SetAllocateWithVRDevice(entry.externalColor, entry.externalDepth);
    XRLog("%s (id: %d col: %p d: %p)\n", "SetupRenderTextureFromXRRequest", int(id),
          reinterpret_cast<void*>(uintptr_t(d.nativeColorTexture)),
          reinterpret_cast<void*>(uintptr_t(d.nativeDepthTexture)));
    // The longest result is 12 characters, up to 11 for the number and the closing bracket, 24 in
    // all, so it fits in 32 with its terminator.
    char name[32];
    std::snprintf(name, sizeof(name), "XR Texture [%d]", int(id));
    texture->SetName(name);
}

// Works in passes over the queued requests: set up all new textures, create their surfaces, read
// back native pointers, then destroy. Handles are thus all queued before the first surface is
// created.
void XRTextureManager::ProcessRequests()
{
    CreateMessage message;
    size_t length = 0;
    std::vector<uint32_t> created;
    bool requests = false;
    while (m_CreateQueue.Read(&message, sizeof(message), &length))
    {
        // The entries must be in place before any surface is created, or the device could not
        // fetch the queued handles.
        if (!requests)
            InstallEyeTextureEntries();
        requests = true;
        // A message of the wrong size is dropped before it can make an entry.
        if (length != sizeof(message))
            continue;
        SetupRenderTextureFromXRRequest(message.id, message.descriptor, m_Textures[message.id]);
        created.push_back(message.id);
    }
    m_CreateQueueWarned = false;
    // Runs in request order, so a source is created before a texture that shares it. If 8 shares
    // from 7 and both came in this step, 7 has its surfaces by the time 8 asks for them.
    for (uint32_t id : created)
    {
        XRTextureEntry& entry = m_Textures[id];
        RenderTexture* texture = RenderTextureOf(entry.renderTexture);
        if (texture == nullptr)
            continue;
        XRLog("RenderTexture->Create\n");
        RenderTexture* colorSource = RenderTextureOf(entry.sharedColorTexture);
        RenderTexture* depthSource = RenderTextureOf(entry.sharedDepthTexture);
        // A default handle stands for a surface that is not shared.
        texture->CreateWithSurfaces(colorSource != nullptr ? colorSource->GetColorSurface() : RenderSurfaceHandle(),
                                    depthSource != nullptr ? depthSource->GetDepthSurface() : RenderSurfaceHandle(),
                                    false);
    }
    for (uint32_t id : created)
    {
        XRTextureEntry& entry = m_Textures[id];
        RenderTexture* texture = RenderTextureOf(entry.renderTexture);
        if (texture == nullptr || !HasGfxDevice())
            continue;
        // The colour surface's own texture: a render texture's native pointer names its depth
        // texture when that is sampleable, which a plug-in reading its eyes must not get.
        const RenderSurfaceHandle color = texture->GetColorSurface();
        // Only a zero field is filled in, so a plug-in's own handle or a shared id stays as it was
        // sent. GetTextureDesc then returns the engine's pointer for surfaces the engine
        // allocated.
        if (entry.descriptor.colorFormat != kXRColorNone && entry.descriptor.nativeColorTexture == 0 &&
            color.object != nullptr)
            entry.descriptor.nativeColorTexture =
                uint64_t(GetGfxDevice().GetNativeTexturePointer(color.object->textureID));
        const RenderSurfaceHandle depth = texture->GetDepthSurface();
        if (entry.descriptor.depthFormat != kXRDepthNone && entry.descriptor.nativeDepthTexture == 0 &&
            depth.object != nullptr)
            entry.descriptor.nativeDepthTexture =
                uint64_t(GetGfxDevice().GetNativeTexturePointer(depth.object->textureID));
    }
    // Destroys come after creates so that a texture requested and given up within one frame is
    // made and then removed. The other way round, its id would be unknown here and the texture
    // would stay.
    uint32_t id = 0;
    while (m_DestroyQueue.Read(&id, sizeof(id), &length))
    {
        // A destroyed surface asks too, on the render thread before the next fence point.
        if (!requests)
            InstallEyeTextureEntries();
        requests = true;
        auto found = m_Textures.find(id);
        if (found == m_Textures.end())
            continue;
        // The render texture may already be gone; its entry is erased all the same.
        if (RenderTexture* texture = RenderTextureOf(found->second.renderTexture))
            GameObjectUtility::DestroyObjectHighLevel(texture);
        m_Textures.erase(found);
    }
    m_DestroyQueueWarned = false;
    // A step without requests comes after the fence that saw every earlier surface made
    // and released.
    if (!requests)
        ResetEyeTextureEntries();
}

// Waits for the device before and after, since surfaces are released on the render thread and that
// release still calls through the shim entries.
void XRTextureManager::ShutdownTextures()
{
    if (HasGfxDevice())
        GetGfxDevice().WaitOnCPUFence(GetGfxDevice().InsertCPUFence());
    CreateMessage message;
    // Creates still waiting are thrown away, otherwise ProcessRequests below would build textures
    // during shutdown.
    while (m_CreateQueue.Read(&message, sizeof(message)))
    {
    }
    uint32_t id = 0;
    // Emptying the destroy queue makes room for the requests below. Nothing is lost, as every
    // texture left in the map is requested again.
    while (m_DestroyQueue.Read(&id, sizeof(id)))
    {
    }
    for (auto& texture : m_Textures)
        RequestDestroyTexture(texture.first);
    ProcessRequests();
    // A destroy queue too small for every texture leaves the rest: they go here directly.
    for (auto& texture : m_Textures)
        if (RenderTexture* rt = RenderTextureOf(texture.second.renderTexture))
            GameObjectUtility::DestroyObjectHighLevel(rt);
    m_Textures.clear();
    // The entries may be reset only after this wait, when the surfaces destroyed above have been
    // released.
    if (HasGfxDevice())
        GetGfxDevice().WaitOnCPUFence(GetGfxDevice().InsertCPUFence());
    ResetEyeTextureEntries();
}
