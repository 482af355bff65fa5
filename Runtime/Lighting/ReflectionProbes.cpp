/*
 * Keeps the list of enabled reflection probes, queues and runs their captures, and publishes the
 * arrays that culling and shading read. A request becomes one or more operations on an immediate
 * or a time-sliced queue; Update takes them off and runs them through the capture service, with
 * render textures borrowed from a pool for the length of one refresh. Finishing a refresh copies
 * the result to the probe's own or requested texture, rewrites its sampling entry and returns the
 * record. The published arrays are guarded by one mutex, which readers reach through the culling
 * data. A single manager instance exists between CreateReflectionProbes and
 * DestroyReflectionProbes.
 */
#include "Runtime/Lighting/ReflectionProbes.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

KOLVI_SERVICE(ReflectionProbeCaptureService, NullReflectionProbeCaptureService, Subsystem::kCameras)

namespace
{
    // The value goes to the managed method as a plain int, so renumbering an entry changes what
    // scripts receive.
    enum ReflectionProbeEvent : int32_t
    {
        kReflectionProbeAdded = 0,
        kReflectionProbeRemoved = 1,
    };

    // A static method of the managed ReflectionProbe class, from the Core table (rebuilt with
    // every loaded domain); null when no core module is loaded (a bundle without scripts).
    ScriptingMethodPtr ManagedProbeMethod(ScriptingMethodPtr CoreScriptingClasses::*slot)
    {
        return GetCoreScriptingClasses().*slot;
    }

    // The invocation logs an exception, with `context` as the entry's object.
    void InvokeLogged(ScriptingInvocation& invocation, int32_t context)
    {
        invocation.objectInstanceIDContextForException = context;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Scripts hear of probes the manager gains or loses.
    void SendProbeEvent(ReflectionProbe& probe, ReflectionProbeEvent probeEvent)
    {
        ScriptingMethodPtr method = ManagedProbeMethod(&CoreScriptingClasses::reflectionProbe_CallReflectionProbeEvent);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(Scripting::GetManagedWrapperForObject(&probe));
        invocation.Arguments().AddInt(probeEvent);
        InvokeLogged(invocation, probe.GetInstanceID());
    }

    // An ID of 0 reaches the script as a null object, which is how it learns that the default
    // reflection was cleared.
    void SendDefaultReflectionSet(int32_t textureInstanceID)
    {
        ScriptingMethodPtr method = ManagedProbeMethod(&CoreScriptingClasses::reflectionProbe_CallSetDefaultReflection);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddObject(
            textureInstanceID != 0 ? Scripting::GetManagedWrapperForInstanceID(textureInstanceID) : nullptr);
        InvokeLogged(invocation, textureInstanceID);
    }
    // Null before CreateReflectionProbes and after DestroyReflectionProbes, so code that can run
    // outside that span has to test the result of GetReflectionProbes, as the scene callback below
    // does.
    ReflectionProbes* s_ReflectionProbes = nullptr;

    // The level count is tested before GetCurrent so that settings with no levels count as
    // disabled instead of being asked for a current level.
    bool RealtimeProbesEnabled()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().realtimeReflectionProbes;
    }

    const uint32_t kProbeTextureHideFlags = 61;

    // HDR takes both the probe's own setting and a device whose default HDR format is a float
    // format. The pool key and the texture creation both ask here, so a record's key always agrees
    // with the format its textures were made in.
    bool ProbeCapturesHDR(const ReflectionProbe& probe)
    {
        return probe.GetHDR() && HasGfxDevice() && IsFloatFormat(GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR));
    }

    // Clearing both references afterwards leaves the record with nothing to destroy twice. The
    // record itself stays allocated; the callers delete it.
    void DestroyRecordTextures(ReflectionProbeRenderData& record)
    {
        if (RenderTexture* capture = record.capture)
            Object::DestroyAndFree(capture);
        if (RenderTexture* output = record.output)
            Object::DestroyAndFree(output);
        record.capture = PPtr<RenderTexture>();
        record.output = PPtr<RenderTexture>();
    }

    void ReleaseUnusedOnSceneChange(int32_t, int32_t)
    {
        if (ReflectionProbes* manager = GetReflectionProbes())
            manager->ReleaseUnusedRenderData(true);
    }
} // namespace

// Takes the target texture's width in preference to the probe's own resolution, then limits it to
// 16 to 2048 with a warning on the probe. A resolution of 8 gives 16, 512 stays 512, and 4096
// gives 2048.
int ReflectionProbeTextureSize(const ReflectionProbe& probe)
{
    const RenderTexture* target = dynamic_cast<RenderTexture*>(Object::IDToPointer(probe.targetTexture));
    const int size = target != nullptr ? target->GetRenderTextureDesc().width : probe.GetResolution();
    if (size <= 15)
    {
        WarningStringObject(Format("The minimum cubemap resolution is %d. The Reflection Probe '%s' will use this "
                                   "resolution instead when baking the cubemap.",
                                   16, probe.GetName())
                                .c_str(),
                            probe.GetInstanceID());
        return 16;
    }
    if (size > 2048)
    {
        WarningStringObject(Format("The maximum cubemap resolution is %d. The Reflection Probe '%s' will use this "
                                   "resolution instead when baking the cubemap.",
                                   2048, probe.GetName())
                                .c_str(),
                            probe.GetInstanceID());
        return 2048;
    }
    return size;
}

// The caller owns the returned texture and must destroy it. The result is null when the graphics
// resource can't be created, and the half-made object is destroyed here first. The mipMaps
// argument counts only for a probe without a target texture, since a target's own mip flag
// replaces it.
RenderTexture* MakeReflectionProbeTexture(const ReflectionProbe& probe, bool hdr, bool mipMaps)
{
    const RenderTexture* target = dynamic_cast<RenderTexture*>(Object::IDToPointer(probe.targetTexture));
    if (target != nullptr)
        mipMaps = (target->GetRenderTextureDesc().flags & kRTFlagMipMap) != 0;
    const int size = ReflectionProbeTextureSize(probe);
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->Reset();
    texture->SetHideFlags(kProbeTextureHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    // Type 0 is the cube probe; other types get a flat texture. The same test decides further down
    // which probes enter the culling arrays.
    texture->SetDimension(probe.GetType() == 0 ? kTexDimCUBE : kTexDim2D);
    // Without a device there are no caps to ask, so a fixed 8-bit format stands in whatever the
    // hdr argument says.
    const GraphicsFormat format = HasGfxDevice()
                                      ? GetGraphicsCaps().GetDefaultFormat(hdr ? kDefaultFormatHDR : kDefaultFormatLDR)
                                      : kFormatRGBA8_UNorm;
    texture->SetGraphicsFormat(format);
    texture->SetDepthFormat(0);
    texture->SetMipMap(mipMaps);
    texture->SetAutoGenerateMips(false);
    if (mipMaps)
        texture->SetFilterMode(2);
    if (!texture->Create())
    {
        Object::DestroyAndFree(texture);
        return nullptr;
    }
    return texture;
}

bool DeviceRendersCubeMipLevels()
{
    // Every OpenGL ES 3 and Metal device attaches single levels of a cube face; OpenGL ES 2
    // has no level choice in its fragment shaders to filter with.
    return HasGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererOpenGLES20;
}

ReflectionProbes::ReflectionProbes()
    : m_Probes(kMemRenderer), m_Immediate(kMemRenderer), m_TimeSliced(kMemRenderer), m_Pool(kMemRenderer),
      m_Boxes(kMemRenderer), m_Records(kMemRenderer), m_Sampling(kMemRenderer)
{
    BuildDefaultSamples();
    // Readers on the culling side lock through this pointer. It refers to a member, so the culling
    // data must not outlive the manager.
    m_CullingData.mutex = &m_Mutex;
}

ReflectionProbes::~ReflectionProbes()
{
    // Records still in use go too: nothing renders after the manager.
    for (ReflectionProbeRenderData* record : m_Pool)
    {
        DestroyRecordTextures(*record);
        KOLVI_DELETE(record, kMemRenderer);
    }
    // The source is cleared only while it still points at this manager's data. Left in place it
    // would dangle, and clearing it without the test could drop a source set by someone else.
    if (GetReflectionProbeCullingSource() == &m_CullingData)
        SetReflectionProbeCullingSource(nullptr);
}

// Layout of the eight floats: slot 0 holds the texture's instance ID, slots 1 to 4 the decode
// values, and slots 5 to 7 the position. SampledTexture reads slot 0 back and must change together
// with this.
void ReflectionProbes::PackSamplingValues(int32_t textureInstanceID, const Vector4f& decode, float out[8],
                                          const Vector3f& position)
{
    std::memset(out, 0, sizeof(float) * 8);
    // The ID is stored as raw bits, not converted to a float. A conversion would round large IDs:
    // 16777217 would come back as 16777216. Slot 0 is therefore meaningless when read as a number.
    std::memcpy(&out[0], &textureInstanceID, sizeof(int32_t));
    out[1] = decode.x;
    out[2] = decode.y;
    out[3] = decode.z;
    out[4] = decode.w;
    out[5] = position.x;
    out[6] = position.y;
    out[7] = position.z;
}

int32_t ReflectionProbes::SampledTexture(const float values[8])
{
    int32_t id = 0;
    std::memcpy(&id, &values[0], sizeof(int32_t));
    return id;
}

// A linear search by address that reads nothing from the probe itself. This is what lets the code
// ask again after a capture, when a callback may have taken the probe off the list.
bool ReflectionProbes::IsEnabled(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// Adding a probe twice does nothing the second time: no event, no refresh and no rebuild.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (IsEnabled(probe))
        return;
    m_Probes.push_back(&probe);
    // A handler hears of the probe once it is listed, before its first refresh is queued.
    SendProbeEvent(probe, kReflectionProbeAdded);
    if (probe.GetMode() == kReflectionProbeRealtime && probe.GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
        ScheduleFullRefresh(probe);
    RebuildCullingData();
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    // A handler hears of the probe while it is still listed, with its queued work and its
    // render record; whatever it queues for it goes with the rest below.
    if (IsEnabled(probe))
        SendProbeEvent(probe, kReflectionProbeRemoved);
    probe.cullingIndex = -1;
    probe.refreshPending = false;
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (it != m_Probes.end())
    {
        // The last entry takes its place.
        *it = m_Probes.back();
        m_Probes.pop_back();
    }
    // Its queued work goes with it (the others keep their order): an operation run later
    // would reach a destroyed probe.
    const auto ofProbe = [&](const ReflectionProbeOperation& operation) { return operation.probe == &probe; };
    m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(), ofProbe), m_Immediate.end());
    m_TimeSliced.erase(std::remove_if(m_TimeSliced.begin(), m_TimeSliced.end(), ofProbe), m_TimeSliced.end());
    // An unfinished capture gives its record back to the pool here. Without this the record would
    // stay marked as taken, and neither AcquireRenderData nor ReleaseUnusedRenderData would touch
    // it again.
    if (probe.inFlight != nullptr)
        probe.inFlight->available = true;
    probe.inFlight = nullptr;
    RebuildCullingData();
}

// Full refreshes go to the immediate queue, at most one per probe; the other kinds go to the
// time-sliced queue in the order they are scheduled. That order matters, because faces must be
// rendered before they are filtered and filtered before the refresh is finished.
void ReflectionProbes::ScheduleOperation(ReflectionProbe& probe, ReflectionProbeOperationKind kind, int faceMask)
{
    if (!IsEnabled(probe))
        return;
    // Update clears this flag while it runs operations, so a request made from inside a probe's
    // render ends here with a warning instead of adding work to the queues being drained.
    if (!m_SchedulingAllowed)
    {
        WarningStringObject(Format("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive "
                                   "rendering has been detected.",
                                   probe.GetName())
                                .c_str(),
                            probe.GetInstanceID());
        return;
    }
    if (kind != kProbeOperationFullRefresh)
    {
        m_TimeSliced.push_back({&probe, faceMask, kind});
        return;
    }
    for (const ReflectionProbeOperation& queued : m_Immediate)
        if (queued.probe == &probe && queued.kind == kProbeOperationFullRefresh)
            return;
    probe.refreshPending = true;
    m_Immediate.push_back({&probe, faceMask, kind});
}

// Returns the frame number of the request as its render ID, or 0 without a time manager. While a
// refresh is pending, an unforced call queues nothing and returns the ID of the earlier request,
// so calling it every frame doesn't pile up work.
int32_t ReflectionProbes::RequestRefresh(ReflectionProbe& probe, int timeSlicing, int32_t target, bool force)
{
    if (!IsEnabled(probe))
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.",
                            probe.GetInstanceID());
    if (probe.refreshPending && !force)
        return probe.renderID;
    probe.refreshPending = false;
    // A capture that was under way is abandoned and its record returned. The next operation to run
    // acquires a record again, with a key computed from the new target.
    if (probe.inFlight != nullptr)
        probe.inFlight->available = true;
    probe.inFlight = nullptr;
    probe.targetTexture = target;
    const bool enabled = IsEnabled(probe);
    if (timeSlicing == 2)
        ScheduleOperation(probe, kProbeOperationFullRefresh, 63);
    else
    {
        // Mode 1 queues six single-face operations with masks 1, 2, 4, 8, 16 and 32; otherwise one
        // operation with mask 63 covers all six faces. With the two steps below that makes eight
        // or three operations. Update runs one sliced operation per call, so a probe alone in the
        // queue needs eight or three updates.
        if (timeSlicing == 1)
            for (int face = 0; face < 6; ++face)
                ScheduleOperation(probe, kProbeOperationRenderFaces, 1 << face);
        else
            ScheduleOperation(probe, kProbeOperationRenderFaces, 63);
        ScheduleOperation(probe, kProbeOperationFilterFirstLevel, 63);
        ScheduleOperation(probe, kProbeOperationFinish, 63);
        // Nothing was queued for a probe the manager does not hold.
        probe.refreshPending = enabled;
    }
    const TimeManager* time = GetTimeManagerPtr();
    probe.renderID = time != nullptr ? time->GetFrameCount() : 0;
    return probe.renderID;
}

namespace
{
    ProfilerMarker g_ReflectionProbesUpdateMarker(kProfilerCategoryRender, "ReflectionProbes.Update");

    // The update's marker with the device's matching profile event.
    class ScopedProbesUpdateMarker
    {
      public:
        // The device state is remembered at the start so that the profile event is ended exactly
        // when it was begun. The destructor closes the two in reverse order, which keeps them
        // properly nested.
        ScopedProbesUpdateMarker() : m_Device(HasGfxDevice())
        {
            g_ReflectionProbesUpdateMarker.Begin();
            if (m_Device)
                GetGfxDevice().BeginProfileEvent(&g_ReflectionProbesUpdateMarker);
        }
        ~ScopedProbesUpdateMarker()
        {
            if (m_Device)
                GetGfxDevice().EndProfileEvent();
            g_ReflectionProbesUpdateMarker.End();
        }
        ScopedProbesUpdateMarker(const ScopedProbesUpdateMarker&) = delete;
        ScopedProbesUpdateMarker& operator=(const ScopedProbesUpdateMarker&) = delete;

      private:
        bool m_Device;
    };

    // A probe captured once on awake would keep the lighting of before the realtime GI had
    // its first results: it waits for them. Without a GI runtime there is nothing to wait for.
    bool RealtimeGIOutputsPending()
    {
        return !IEnlighten::IsNull() && !IEnlighten::Get().AreOutputsReady();
    }
} // namespace

// Queues refreshes for the probes that update every frame, then drains the immediate queue and
// runs a single time-sliced operation. Returns true when a finish operation ran in this call.
bool ReflectionProbes::Update()
{
    const ScopedProbesUpdateMarker marker;
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe* probe = m_Probes[i];
        if (probe->GetMode() == kReflectionProbeRealtime &&
            probe->GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
            RequestRefresh(*probe, probe->GetTimeSlicingMode(), 0, false);
    }
    RebuildCullingData();
    // With realtime probes switched off, the queued work stays where it is and runs once they are
    // enabled again. The culling data has already been rebuilt by then, so probe movements still
    // take effect.
    if (!RealtimeProbesEnabled())
        return false;
    m_SchedulingAllowed = false;
    bool finished = false;
    // A capture may disable or destroy probes (a behaviour's callback during the render),
    // which takes their entries off the lists: each entry is taken off before it runs, and
    // the next is looked for from the front again.
    const bool giPending = RealtimeGIOutputsPending();
    const auto runsNow = [giPending](const ReflectionProbeOperation& operation)
    { return !giPending || operation.probe->GetRefreshMode() != kReflectionProbeRefreshOnAwake; };
    for (;;)
    {
        auto next = std::find_if(m_Immediate.begin(), m_Immediate.end(), runsNow);
        if (next == m_Immediate.end())
            break;
        // Copied before the erase, which invalidates the iterator. The entry has to be gone before
        // the capture starts, since callbacks may change the queue themselves.
        const ReflectionProbeOperation operation = *next;
        m_Immediate.erase(next);
        RunOperation(operation);
        finished |= operation.kind == kProbeOperationFinish;
        if (HasGfxDevice())
            GetGfxDevice().FinishRendering();
    }
    if (!m_TimeSliced.empty())
    {
        const ReflectionProbeOperation operation = m_TimeSliced.front();
        m_TimeSliced.erase(m_TimeSliced.begin());
        RunOperation(operation);
        finished |= operation.kind == kProbeOperationFinish;
    }
    m_SchedulingAllowed = true;
    return finished;
}

// The first operation of a refresh acquires a record and the later ones find it in inFlight, so
// the faces captured over several updates end up in the same textures. FinishRefresh ends that
// span.
void ReflectionProbes::RunOperation(const ReflectionProbeOperation& operation)
{
    ReflectionProbe& probe = *operation.probe;
    if (!IsEnabled(probe))
        return;
    if (probe.inFlight == nullptr)
        probe.inFlight = AcquireRenderData(probe);
    switch (operation.kind)
    {
    case kProbeOperationRenderFaces:
        RenderFaces(probe, operation.faceMask);
        break;
    case kProbeOperationFilterFirstLevel:
        ReflectionProbeCaptureService::Get().FilterFirstLevel(*probe.inFlight);
        break;
    case kProbeOperationFinish:
        ReflectionProbeCaptureService::Get().FilterRemainingLevels(*probe.inFlight);
        FinishRefresh(probe);
        break;
    case kProbeOperationFullRefresh:
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const int bounces = settings != nullptr ? settings->m_ReflectionBounces : 1;
        // Each bounce is a complete refresh whose result is published before the next begins, so
        // with three bounces the second and third captures can see the probe's previous result. A
        // bounce count of 0 captures nothing.
        for (int bounce = 0; bounce < bounces && IsEnabled(probe); ++bounce)
        {
            // FinishRefresh gave the record back at the end of the previous bounce, so each
            // further bounce has to acquire one again. It usually gets the same record, as the key
            // has not changed.
            if (probe.inFlight == nullptr)
                probe.inFlight = AcquireRenderData(probe);
            RenderFaces(probe, 63);
            // The render can run script callbacks that disable this probe, and RemoveProbe then
            // clears inFlight. Filtering without this test would dereference null.
            if (!IsEnabled(probe))
                break;
            ReflectionProbeCaptureService::Get().FilterFirstLevel(*probe.inFlight);
            ReflectionProbeCaptureService::Get().FilterRemainingLevels(*probe.inFlight);
            FinishRefresh(probe);
        }
        break;
    }
    }
}

void ReflectionProbes::RenderFaces(ReflectionProbe& probe, int faceMask)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const bool oneBounce = settings != nullptr && settings->m_ReflectionBounces == 1;
    if (oneBounce)
    {
        // Probes must not see each other's reflections in a single bounce.
        Mutex::AutoLock lock(m_Mutex);
        for (ReflectionProbe* other : m_Probes)
            if (other->cullingIndex >= 0 && size_t(other->cullingIndex) < m_Sampling.size())
                PackSamplingValues(0, Vector4f(1, 1, 0, 0), m_Sampling[other->cullingIndex].samplingValues);
    }
    ReflectionProbeCaptureService::Get().RenderFaces(*probe.inFlight, &probe, faceMask, probe.GetUseOcclusionCulling());
    // Puts back the real sampling values that were blanked above. A full rebuild also copes with
    // probes that were added or removed during the capture, when the old indices no longer hold.
    if (oneBounce)
        RebuildCullingData();
}

// Publishes the captured cube and ends the refresh. The result goes to the requested target if
// that ID still names a render texture, otherwise to the probe's own realtime texture, created on
// demand. If neither is available, the record is still released and the pending flag cleared, so
// the probe can be refreshed again.
void ReflectionProbes::FinishRefresh(ReflectionProbe& probe)
{
    // The capture's render may have taken the probe out.
    if (!IsEnabled(probe) || probe.inFlight == nullptr)
        return;
    ReflectionProbeRenderData& record = *probe.inFlight;
    RenderTexture* capture = record.capture;
    Object* targetObject = probe.targetTexture != 0 ? Object::IDToPointer(probe.targetTexture) : nullptr;
    RenderTexture* target = targetObject != nullptr && targetObject->IsDerivedFrom<RenderTexture>()
                                ? static_cast<RenderTexture*>(targetObject)
                                : nullptr;
    RenderTexture* result = nullptr;
    if (target != nullptr)
    {
        ReflectionProbeCaptureService::Get().BlendCubemaps(capture, capture, target, 1.0f);
        // With the result going to an outside target, the probe's own realtime texture is no
        // longer needed and its memory is freed.
        if (RenderTexture* own = probe.GetRealtimeTexture())
            Object::DestroyAndFree(own);
        result = target;
    }
    else if ((result = probe.GetOrCreateRealtimeTexture()) != nullptr)
        ReflectionProbeCaptureService::Get().BlendCubemaps(capture, capture, result, 1.0f);
    if (result != nullptr)
    {
        result->IncrementUpdateCount();
        probe.MarkRealtimeTextureFinished();
    }
    probe.refreshPending = false;
    WriteCullingEntry(probe);
    // Released last: from here another probe with the same key may take the record and overwrite
    // the capture, so nothing may read it after this point.
    record.available = true;
    probe.inFlight = nullptr;
}

// Updates one probe's sampling values in place, which is enough after a refresh because its box
// and index have not changed.
void ReflectionProbes::WriteCullingEntry(ReflectionProbe& probe)
{
    Mutex::AutoLock lock(m_Mutex);
    // The type is tested as well as the index because card probes carry index 0, which belongs to
    // the first cube probe. Without the test a card probe would overwrite that entry.
    if (probe.GetType() != 0 || probe.cullingIndex < 0 || size_t(probe.cullingIndex) >= m_Sampling.size())
        return;
    PackSamplingValues(probe.GetTexture(), probe.GetTextureDecodeValues(),
                       m_Sampling[probe.cullingIndex].samplingValues, probe.GetWorldCenter() - probe.GetBoxOffset());
}

// Two probes with equal keys can share a pooled record, so whatever decides the size, format or
// shape of the textures belongs in the key. A new property of that sort has to be added both to
// the struct and to the appends below.
void ReflectionProbes::ComputeRenderDataKey(const ReflectionProbe& probe, uint64_t key[2]) const
{
    struct
    {
        uint64_t device;
        int32_t type;
        int32_t resolution;
        uint8_t hdr;
        int32_t colorSpace;
        uint8_t linearLdr;
    } fields;
    std::memset(&fields, 0, sizeof(fields));
    fields.device = HasGfxDevice() ? uint64_t(GetGfxDevice().GetRenderer()) : 0;
    fields.type = probe.GetType();
    const RenderTexture* target = dynamic_cast<RenderTexture*>(Object::IDToPointer(probe.targetTexture));
    fields.resolution = target != nullptr ? target->GetRenderTextureDesc().width : probe.GetResolution();
    fields.hdr = ProbeCapturesHDR(probe) ? 1 : 0;
    fields.colorSpace = GetActiveColorSpace();
    fields.linearLdr = fields.colorSpace == 1 && fields.hdr == 0 ? 1 : 0;
    // Each field hashed in order, without the padding between them.
    uint8_t bytes[sizeof(fields)];
    size_t length = 0;
    const auto append = [&](const void* data, size_t size)
    {
        std::memcpy(bytes + length, data, size);
        length += size;
    };
    append(&fields.device, 8);
    append(&fields.type, 4);
    append(&fields.resolution, 4);
    append(&fields.hdr, 1);
    append(&fields.colorSpace, 4);
    append(&fields.linearLdr, 1);
    // Hash128 reads these two values as its seeds before it writes the hash to them. The caller's
    // array is uninitialised, so without the zeros equal probes would get different keys.
    key[0] = 0;
    key[1] = 0;
    SpookyHash::Hash128(bytes, length, &key[0], &key[1]);
}

// Reuses a free record with the same key or adds a new one, so the pool grows to the largest
// number of captures in flight at once for each key. The pool keeps ownership; the probe only
// borrows the record until it is marked available again.
ReflectionProbeRenderData* ReflectionProbes::AcquireRenderData(ReflectionProbe& probe)
{
    uint64_t key[2];
    ComputeRenderDataKey(probe, key);
    for (ReflectionProbeRenderData* record : m_Pool)
        if (record->available && record->key[0] == key[0] && record->key[1] == key[1])
        {
            record->available = false;
            return record;
        }
    ReflectionProbeRenderData* record = KOLVI_NEW(ReflectionProbeRenderData, kMemRenderer)();
    record->key[0] = key[0];
    record->key[1] = key[1];
    record->available = false;
    const bool hdr = ProbeCapturesHDR(probe);
    const bool mips = DeviceRendersCubeMipLevels();
    record->capture = MakeReflectionProbeTexture(probe, hdr, mips);
    record->output = MakeReflectionProbeTexture(probe, hdr, mips);
    record->madeTextures = true;
    m_Pool.push_back(record);
    return record;
}

// Records in flight are skipped, because a probe still points at them and would be left with a
// dangling pointer.
void ReflectionProbes::ReleaseUnusedRenderData(bool destroyTextures)
{
    for (size_t i = 0; i < m_Pool.size();)
    {
        ReflectionProbeRenderData* record = m_Pool[i];
        if (!record->available)
        {
            ++i;
            continue;
        }
        if (destroyTextures && record->madeTextures)
            DestroyRecordTextures(*record);
        KOLVI_DELETE(record, kMemRenderer);
        // The index stays put after an erase, since the next record has moved into this slot.
        // Advancing here would skip it.
        m_Pool.erase(m_Pool.begin() + i);
    }
}

// The data is rebuilt before scripts are told, so a handler already finds the new default in
// place.
void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultReflection = textureInstanceID;
    m_DefaultReflectionIntensity = intensity;
    RebuildCullingData();
    SendDefaultReflectionSet(textureInstanceID);
}

void ReflectionProbes::BuildDefaultSamples()
{
    const float infinity = std::numeric_limits<float>::infinity();
    static_assert(std::is_trivially_copyable_v<ReflectionProbeSamples>, "the samples are plain bytes");
    std::memset(static_cast<void*>(&m_Defaults), 0, sizeof(m_Defaults));
    PPtr<Texture> reference(m_DefaultReflection);
    // An ID whose texture can't be resolved ends up as null here and is treated like no default at
    // all: ID 0 is packed with the fallback decode values.
    const Texture* texture = m_DefaultReflection != 0 ? static_cast<const Texture*>(reference) : nullptr;
    float decode[4];
    if (texture == nullptr)
        ::GetTextureDecodeValues(0, 0, decode);
    else
        GetTextureDecodeValuesWithIntensity(texture, m_DefaultReflectionIntensity, decode);
    const Vector4f values(decode[0], decode[1], decode[2], decode[3]);
    for (ReflectionProbeSample& sample : m_Defaults.samples)
    {
        // Infinite extents make the default's box contain every point, so it applies wherever no
        // probe does.
        sample.boxExtents = Vector3f(infinity, infinity, infinity);
        PackSamplingValues(texture != nullptr ? m_DefaultReflection : 0, values, sample.samplingValues);
    }
}

// Rebuilds three parallel arrays in which a cube probe's cullingIndex is its position in each. A
// list of cube, card, cube gives indices 0, 0 and 1, with two entries in the arrays. Anything that
// adds to one array must add to the others.
void ReflectionProbes::RebuildCullingData()
{
    Mutex::AutoLock lock(m_Mutex);
    BuildDefaultSamples();
    m_Boxes.clear();
    m_Records.clear();
    m_Sampling.clear();
    for (ReflectionProbe* probe : m_Probes)
    {
        // Card probes have no cube to sample.
        if (probe->GetType() != 0)
        {
            probe->cullingIndex = 0;
            continue;
        }
        probe->cullingIndex = int32_t(m_Boxes.size());
        const AABB box(probe->GetWorldCenter(), probe->GetExtents());
        m_Boxes.push_back(box);
        ReflectionProbeCullingRecord record;
        record.position = probe->GetWorldCenter();
        m_Records.push_back(record);
        ReflectionProbeRecord sampling;
        sampling.box = box;
        sampling.importance = probe->GetImportance();
        sampling.boxProjection = probe->GetBoxProjection();
        sampling.blendDistance = probe->GetBlendDistance();
        PackSamplingValues(probe->GetTexture(), probe->GetTextureDecodeValues(), sampling.samplingValues,
                           probe->GetWorldCenter() - probe->GetBoxOffset());
        m_Sampling.push_back(sampling);
    }
    // The pointers are taken again on each rebuild because the arrays may have moved while
    // growing. This happens under the lock, so a reader holding the mutex never sees old pointers
    // with a new count.
    m_CullingData.boxes = m_Boxes.data();
    m_CullingData.records = m_Records.data();
    m_CullingData.probeCount = m_Boxes.size();
    // With no cube probes the source is null rather than an empty set of arrays.
    SetReflectionProbeCullingSource(m_Boxes.empty() ? nullptr : &m_CullingData);
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

// A second call does nothing, which keeps the callbacks from being registered twice.
void CreateReflectionProbes()
{
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = KOLVI_NEW(ReflectionProbes, kMemRenderer)();
    GlobalCallbacks::Get().activeSceneChanged.Register(&ReleaseUnusedOnSceneChange);
    // The reflection system that ticks realtime probes lives as long as their manager.
    RegisterReflectionSystemCallbacks();
}

void DestroyReflectionProbes()
{
    if (s_ReflectionProbes != nullptr)
    {
        // The callbacks are removed while the manager still exists, so none of them can arrive
        // during or after its destruction.
        GlobalCallbacks::Get().activeSceneChanged.Unregister(&ReleaseUnusedOnSceneChange);
        UnregisterReflectionSystemCallbacks();
    }
    KOLVI_DELETE(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}
