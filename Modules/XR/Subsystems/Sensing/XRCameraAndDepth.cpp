/*
 * Connects plug-in provider functions to the camera and depth subsystems. The descriptors publish
 * function tables in the plug-in registry, and a provider comes in through them to
 * RegisterCameraProvider or RegisterDepthProvider, which keep a copy of its struct; failing
 * defaults stand in otherwise, so the frame steps call the provider without null checks. Camera
 * data goes from the provider into members and textures within one call. Depth data travels in a
 * Job that owns its cloud, and is copied to the published arrays only when the result is 0. Both
 * paths end at g_SensingEvents, after the new values are in place.
 */
#include "Modules/XR/Subsystems/Sensing/XRCameraAndDepth.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Texture settings of wrapped camera textures: clamped, linear-filtered, stored as sRGB.
    constexpr int kCameraTextureWrapClamp = 1;
    constexpr int kCameraTextureFilterBilinear = 1;
    constexpr int kCameraTextureColorSpaceGamma = 1;

    // Any nonzero answer counts as failure, so UpdateCameraFrame returns early and a subsystem
    // without a provider publishes nothing.
    int32_t DefaultGetFrame(KolviSubsystemHandle, void*, const XRCameraParams*, XRCameraFrame*)
    {
        return 1;
    }
    void* DefaultReserved1(void* value)
    {
        return value;
    }
    int32_t DefaultReserved2(KolviSubsystemHandle, void*)
    {
        return 1;
    }
    // Failure again: the depth job ends with result 1 and ApplyTrackableChanges publishes nothing.
    int32_t DefaultGetPointCloud(KolviSubsystemHandle, void*, KolviXRPointCloudHandle)
    {
        return 1;
    }

    class ManagedSensingEvents final : public XRSensingEventSink
    {
      public:
        void FrameReceived(XRCameraSubsystem& camera) override
        {
            InvokeXRCameraSubsystemFrameReceivedEvent(XRManagedObjectOf(camera));
        }
        void PointCloudUpdated(XRDepthSubsystem& depth) override
        {
            InvokeXRDepthSubsystemPointCloudUpdatedEvent(XRManagedObjectOf(depth));
        }
    };
    ManagedSensingEvents g_ManagedSensingEvents;
    // Not owned and never null, so the subsystems call it unchecked.
    XRSensingEventSink* g_SensingEvents = &g_ManagedSensingEvents;

    // A null provider is turned away here and leaves the current one in place. A provider that
    // merely lacks a required function reaches the subsystem, which goes back to its defaults.
    // Both answer 2.
    int32_t RegisterCameraProviderEntry(KolviSubsystemHandle handle, const XRCameraProvider* provider)
    {
        XRCameraSubsystem* camera = XRKindFromHandle<XRCameraSubsystem>(handle);
        return camera == nullptr || provider == nullptr ? 2 : camera->RegisterCameraProvider(provider);
    }
    int32_t RegisterDepthProviderEntry(KolviSubsystemHandle handle, const XRDepthProvider* provider)
    {
        XRDepthSubsystem* depth = XRKindFromHandle<XRDepthSubsystem>(handle);
        return depth == nullptr || provider == nullptr ? 2 : depth->RegisterDepthProvider(provider);
    }

    // Two levels of indirection: the handle points to a slot and the slot to the cloud. The result
    // is null for a null handle and for an empty slot, so callers test only the result.
    XRPointCloud* PointCloudFromHandle(KolviXRPointCloudHandle handle)
    {
        return handle == nullptr ? nullptr : *static_cast<XRPointCloud**>(handle);
    }
    // Sizes both arrays together and zeroes them, dropping earlier contents. A count of 4 gives 12
    // position floats and 4 confidences. Resizing can move the storage, so a provider must size
    // first and fetch the array pointers afterwards.
    int32_t SetPointCloudSizeEntry(KolviXRPointCloudHandle handle, size_t count)
    {
        XRPointCloud* cloud = PointCloudFromHandle(handle);
        if (cloud == nullptr)
            return 2;
        cloud->positions.assign(count * 3, 0.0f);
        cloud->confidences.assign(count, 0.0f);
        return 0;
    }
    // The pointer stays usable until the cloud is sized again or its job is freed.
    float* GetPointCloudPositionsEntry(KolviXRPointCloudHandle handle)
    {
        XRPointCloud* cloud = PointCloudFromHandle(handle);
        return cloud == nullptr ? nullptr : cloud->positions.data();
    }
    float* GetPointCloudConfidencesEntry(KolviXRPointCloudHandle handle)
    {
        XRPointCloud* cloud = PointCloudFromHandle(handle);
        return cloud == nullptr ? nullptr : cloud->confidences.data();
    }

    // Start registers `this` as an XRCameraSubsystem pointer, so the cast must name exactly that
    // type. Removing const is valid because the registered object was not const.
    void CameraEarlyUpdate(const void* camera)
    {
        static_cast<XRCameraSubsystem*>(const_cast<void*>(camera))->UpdateCameraFrame();
    }

    // Objects are kept as instance ids and looked up at each use, so one destroyed elsewhere shows
    // up as null instead of a dangling pointer.
    template <class T> T* ObjectOf(int32_t instanceID)
    {
        return instanceID == 0 ? nullptr : dynamic_kolvi_object_cast<T>(Object::IDToPointer(instanceID));
    }

    int32_t EngineFrameCount()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }

    // The native pointer is left out because UpdateCameraTextures handles a change of it without
    // making a new texture.
    bool SameShape(const XRCameraTextureDescriptor& a, const XRCameraTextureDescriptor& b)
    {
        return a.width == b.width && a.height == b.height && a.format == b.format;
    }
} // namespace

// The caller keeps ownership, and must put another sink or null here before destroying its own.
void SetXRSensingEventSink(XRSensingEventSink* sink)
{
    g_SensingEvents = sink != nullptr ? sink : &g_ManagedSensingEvents;
}

// ---------------------------------------------------------------------------------------
// The descriptors.

XRSubsystem* XRCameraSubsystemDescriptor::CreateInstance()
{
    return new XRCameraSubsystem();
}

void XRCameraSubsystemDescriptor::RegisterProviderInterface()
{
    // The registry receives the address of this table, so it has to outlive the call. Being
    // static, it is filled once, and registering again passes the same address.
    static IKolviXRCamera table = []
    {
        IKolviXRCamera t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterCameraProvider = &RegisterCameraProviderEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

XRSubsystem* XRDepthSubsystemDescriptor::CreateInstance()
{
    return new XRDepthSubsystem();
}

void XRDepthSubsystemDescriptor::RegisterProviderInterface()
{
    // Static for the same reason as the camera table. The three point-cloud entries are here
    // because the handle is opaque to a provider, which can size and fill the cloud only through
    // them.
    static IKolviXRDepth table = []
    {
        IKolviXRDepth t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterDepthProvider = &RegisterDepthProviderEntry;
        t.SetPointCloudSize = &SetPointCloudSizeEntry;
        t.GetPointCloudPositions = &GetPointCloudPositionsEntry;
        t.GetPointCloudConfidences = &GetPointCloudConfidencesEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

// ---------------------------------------------------------------------------------------
// The camera.

XRCameraSubsystem::XRCameraSubsystem()
{
    // The member initializer leaves null function pointers; this makes GetFrame callable from the
    // start.
    ResetProvider();
}

XRCameraSubsystem::~XRCameraSubsystem()
{
    // The callback list holds a raw pointer to this object and must lose it first. The loop covers
    // an object deleted without Shutdown; after Shutdown the list is empty.
    Unregister();
    for (XRCameraTextureEntry& entry : m_TextureEntries)
        DestroyEntryTexture(entry);
}

void XRCameraSubsystem::ResetProvider()
{
    m_Provider = {nullptr, &DefaultGetFrame, &DefaultReserved1, &DefaultReserved2};
}

// A refused provider also removes the one registered before. GetFrame and Reserved2 are required,
// while a missing Reserved1 is replaced by a function that returns its argument.
int32_t XRCameraSubsystem::RegisterCameraProvider(const XRCameraProvider* provider)
{
    if (provider == nullptr || provider->GetFrame == nullptr || provider->Reserved2 == nullptr)
    {
        ResetProvider();
        return 2;
    }
    // The struct is copied, so the caller's may be a local, but whatever userData points to must
    // live as long as the registration.
    m_Provider = *provider;
    if (m_Provider.Reserved1 == nullptr)
        m_Provider.Reserved1 = &DefaultReserved1;
    return 0;
}

KolviSubsystemErrorCode XRCameraSubsystem::Start()
{
    // A second Start reports success without adding a second callback, which would poll the
    // provider twice a frame.
    if (IsRunning())
        return 0;
    const KolviSubsystemErrorCode result = StartBase();
    if (result != 0)
        return result;
    XREngineCallbacks::Get().earlyUpdate.Register(&CameraEarlyUpdate, this);
    m_Registered = true;
    return 0;
}

// Can be called repeatedly; the flag makes later calls do nothing. The callback list may already
// be gone when the destructor gets here, hence the null check on Existing.
void XRCameraSubsystem::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
        callbacks->earlyUpdate.Unregister(&CameraEarlyUpdate, this);
}

void XRCameraSubsystem::Stop()
{
    if (!IsRunning())
        return;
    Unregister();
    StopBase();
}

void XRCameraSubsystem::Shutdown()
{
    ShutdownBase();
    // The entries hold only ids, so clearing the array would not destroy the engine textures.
    for (XRCameraTextureEntry& entry : m_TextureEntries)
        DestroyEntryTexture(entry);
    m_TextureEntries.clear();
    m_TextureEntries.shrink_to_fit();
}

void XRCameraSubsystem::UpdateCameraFrame()
{
    Camera* camera = ObjectOf<Camera>(m_Camera);
    Material* material = ObjectOf<Material>(m_Material);

    XRCameraParams params{};
    if (camera != nullptr)
    {
        params.zNear = camera->GetNear();
        params.zFar = camera->GetFar();
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        const int orientation = screen->GetScreenOrientation();
        // Values outside the portrait to landscape-right range reach the provider as 0.
        params.screenOrientation = orientation >= kPortrait && orientation <= kLandscapeRight ? orientation : 0;
        params.screenWidth = float(screen->GetWidth());
        params.screenHeight = float(screen->GetHeight());
    }

    XRCameraFrame frame;
    // A provider that returns 0 without writing anything thus reports no fields and no textures.
    std::memset(&frame, 0, sizeof(frame));
    // Leaves before any member changes, so the last good frame stays whole, including its frame
    // number and valid bits.
    if (m_Provider.GetFrame(this, m_Provider.userData, &params, &frame) != 0)
        return;

    m_LastFrame = EngineFrameCount();
    // Only the bits are reset, not the values. If one frame gives brightness 0.5 and the next
    // gives none, the getter still returns 0.5 but its bit is off, so readers must check the bits.
    m_ValidFields = 0;
    if (frame.providedFields & kXRCameraProvidesAverageBrightness)
    {
        m_AverageBrightness = frame.averageBrightness;
        m_ValidFields |= kXRCameraValidAverageBrightness;
    }
    if (frame.providedFields & kXRCameraProvidesAverageColorTemperature)
    {
        m_AverageColorTemperature = frame.averageColorTemperature;
        m_ValidFields |= kXRCameraValidAverageColorTemperature;
    }
    if (frame.providedFields & kXRCameraProvidesTimestamp)
    {
        m_Timestamp = frame.timestamp;
        m_ValidFields |= kXRCameraValidTimestamp;
    }
    if (frame.providedFields & kXRCameraProvidesProjectionMatrix)
    {
        std::memcpy(m_ProjectionMatrix.GetPtr(), frame.projectionMatrix, sizeof(frame.projectionMatrix));
        m_ValidFields |= kXRCameraValidProjectionMatrix;
        if (camera != nullptr)
            camera->SetProjectionMatrix(m_ProjectionMatrix);
    }
    if (frame.providedFields & kXRCameraProvidesDisplayMatrix)
    {
        std::memcpy(m_DisplayMatrix.GetPtr(), frame.displayMatrix, sizeof(frame.displayMatrix));
        m_ValidFields |= kXRCameraValidDisplayMatrix;
        if (material != nullptr)
            material->SetMatrix(FastPropertyName("_KolviDisplayTransform"), m_DisplayMatrix);
    }
    // The limit is applied in 64 bits before narrowing: 12 becomes 8, and a huge count cannot wrap
    // to a small one where size_t is 32 bits.
    UpdateCameraTextures(material, frame.textures,
                         size_t(std::min<uint64_t>(frame.textureCount, kXRCameraMaxTextures)));
    g_SensingEvents->FrameReceived(*this);
}

// The id is zeroed even if the texture was already gone, so a repeated call does nothing.
void XRCameraSubsystem::DestroyEntryTexture(XRCameraTextureEntry& entry)
{
    if (Texture2D* texture = ObjectOf<Texture2D>(entry.texture))
        GameObjectUtility::DestroyObjectHighLevel(texture);
    entry.texture = 0;
}

// Expects entry.descriptor to be set and the old texture destroyed. On failure the entry keeps id
// 0, which the material also receives, and the next frame tries again because the lookup gives
// null.
void XRCameraSubsystem::CreateEntryTexture(XRCameraTextureEntry& entry, Material* material)
{
    const XRCameraTextureDescriptor& d = entry.descriptor;
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemBaseObject);
    texture->SetHideFlags(kHideAndDontSave);
    // Compared as 64-bit values before the casts to int; a width of 2^40 would otherwise be cut to
    // 0.
    const bool sized =
        d.width <= uint64_t(Texture2D::kMaxTextureSide) && d.height <= uint64_t(Texture2D::kMaxTextureSide);
    if (sized &&
        texture->InitTextureFromGraphicsFormat(int(d.width), int(d.height), GraphicsFormat(d.format),
                                               kTextureCreationKeepDeviceTexture, 1, -1, intptr_t(d.nativeTexture)))
    {
        texture->SetWrapMode(kCameraTextureWrapClamp);
        texture->SetStoredColorSpace(kCameraTextureColorSpaceGamma);
        texture->SetFilterMode(kCameraTextureFilterBilinear);
        entry.texture = texture->GetInstanceID();
    }
    else
    {
        GameObjectUtility::DestroyObjectHighLevel(texture);
        entry.texture = 0;
    }
    if (material != nullptr)
        material->SetTexture(FastPropertyName(d.propertyName), entry.texture);
}

void XRCameraSubsystem::UpdateCameraTextures(Material* material, const XRCameraTextureDescriptor* descriptors,
                                             size_t count)
{
    count = std::min(count, kXRCameraMaxTextures);
    XRCameraTextureDescriptor incoming[kXRCameraMaxTextures];
    for (size_t i = 0; i < count; ++i)
    {
        incoming[i] = descriptors[i];
        // Terminating a local copy leaves the caller's descriptors untouched and lets the name be
        // used as a C string later.
        incoming[i].propertyName[kXRCameraPropertyNameSize - 1] = '\0';
    }

    // Entries below this index are compared and reused. With 3 entries and 5 descriptors, 3 are
    // kept and 2 created; with 5 and 2, 2 are kept and 3 destroyed.
    const size_t kept = std::min(m_TextureEntries.size(), count);
    for (size_t i = 0; i < kept; ++i)
    {
        XRCameraTextureEntry& entry = m_TextureEntries[i];
        Texture2D* texture = ObjectOf<Texture2D>(entry.texture);
        // A null texture means that creation failed earlier or the object was destroyed elsewhere;
        // either way it is made anew.
        if (texture == nullptr || !SameShape(entry.descriptor, incoming[i]))
        {
            DestroyEntryTexture(entry);
            entry.descriptor = incoming[i];
            CreateEntryTexture(entry, material);
        }
        else if (entry.descriptor.nativeTexture != incoming[i].nativeTexture)
        {
            // The engine texture and its id survive, so the material needs no new binding. Storing
            // the new pointer below prevents another registration next frame.
            GetGfxDevice().RegisterNativeTexture(texture->GetTextureID(), intptr_t(incoming[i].nativeTexture),
                                                 kTexDim2D);
            entry.descriptor.nativeTexture = incoming[i].nativeTexture;
        }
    }
    // Must come before the resize, which would discard the only ids by which these textures can be
    // destroyed.
    for (size_t i = count; i < m_TextureEntries.size(); ++i)
        DestroyEntryTexture(m_TextureEntries[i]);
    m_TextureEntries.resize(std::max(count, kept));
    for (size_t i = kept; i < count; ++i)
    {
        m_TextureEntries[i] = XRCameraTextureEntry{0, incoming[i]};
        CreateEntryTexture(m_TextureEntries[i], material);
    }
}

// ---------------------------------------------------------------------------------------
// Depth.

struct XRDepthSubsystem::Job
{
    // The provider is a copy, so registering another one while the job runs does not affect it.
    // The subsystem is a raw pointer.
    XRDepthSubsystem* subsystem;
    XRDepthProvider provider;
    XRPointCloud cloud;
    int32_t result = 1;

    static void Run(void* data)
    {
        auto* job = static_cast<Job*>(data);
        // The handle is the address of this local, so it is valid only during the provider call
        // and must not be kept.
        XRPointCloud* slot = &job->cloud;
        job->result = job->provider.GetPointCloud(job->subsystem, job->provider.userData, &slot);
    }
};

XRDepthSubsystem::XRDepthSubsystem()
{
    m_Provider = {nullptr, &DefaultGetPointCloud};
}

XRDepthSubsystem::~XRDepthSubsystem()
{
    // Done here rather than left to the base class, because virtual calls made from a base
    // destructor no longer reach this class's FreeJob.
    DiscardTrackableJob();
}

int32_t XRDepthSubsystem::RegisterDepthProvider(const XRDepthProvider* provider)
{
    // Going back to the default affects jobs scheduled from now on; one already scheduled carries
    // its own copy.
    if (provider == nullptr || provider->GetPointCloud == nullptr)
    {
        m_Provider = {nullptr, &DefaultGetPointCloud};
        return 2;
    }
    m_Provider = *provider;
    return 0;
}

void XRDepthSubsystem::Shutdown()
{
    ShutdownBase();
    m_Positions.clear();
    m_Positions.shrink_to_fit();
    m_Confidences.clear();
    m_Confidences.shrink_to_fit();
}

void XRDepthSubsystem::ScheduleTrackableUpdate()
{
    // A job from an earlier frame that nobody completed is dropped, never leaked.
    DiscardTrackableJob();
    Job* job = KOLVI_NEW(Job, kMemTempJobAlloc){this, m_Provider, {}, 1};
    SetJob(job);
    ScheduleJob(Fence(), &Job::Run, job);
}

void XRDepthSubsystem::ApplyTrackableChanges()
{
    // Null when no job is pending, for example after a discard.
    Job* job = static_cast<Job*>(TakeFinishedJob());
    if (job == nullptr)
        return;
    if (job->result == 0)
    {
        m_LastFrame = EngineFrameCount();
        // Copied, not moved: the two array types differ, and the job's storage is freed below.
        m_Positions.assign(job->cloud.positions.begin(), job->cloud.positions.end());
        m_Confidences.assign(job->cloud.confidences.begin(), job->cloud.confidences.end());
        g_SensingEvents->PointCloudUpdated(*this);
    }
    // Reached on success and failure alike, so a failed query does not leak its record.
    FreeJob(job);
}

// The cast back to Job lets the delete run the cloud's destructor. The label must match the one
// used in ScheduleTrackableUpdate.
void XRDepthSubsystem::FreeJob(void* job)
{
    Job* record = static_cast<Job*>(job);
    KOLVI_DELETE(record, kMemTempJobAlloc);
}
