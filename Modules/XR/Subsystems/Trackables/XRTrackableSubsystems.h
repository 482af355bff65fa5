#pragma once
// The plane, reference-point and raycast kinds. While a plane or reference-point subsystem
// runs, each frame's early update schedules one job that asks the provider for its whole
// current list (into per-frame allocators the job alone owns); the frame's update waits for
// that job and compares the list with the known set on the main thread: planes raise added,
// updated and removed events (with their alignment and boundary derived), reference points
// an updated event for each new, moved, turned or re-tracked point. A provider status other
// than 0 keeps the known set. Raycast subsystems only offer hit buffers to their provider.
//
// Managed code is told through an XRTrackableEventSink: the production one invokes the
// mirror's methods, tests record.
//
// Threading: the provider's query on a job worker (or the main thread while it waits);
// everything else on the main thread.

#include "Modules/XR/XRKindsPluginInterface.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Runtime/Core/Containers/Map.h"
#include "Runtime/Jobs/JobFence.h"

#include <cstdint>
#include <map>
#include <vector>

enum class XRPlaneAlignment : int32_t
{
    kHorizontal = 1,
    kVertical = 2,
    kNone = 4,
};

// The engine's record of a plane (the layout of the managed BoundedPlane).
struct XRBoundedPlane
{
    uint32_t instanceNumber;
    uint32_t reserved0;
    TrackableId id;
    TrackableId subsumedBy;
    KolviXRPose pose;
    KolviXRVector3 center;
    float size[2];
    int32_t alignment;
    uint32_t reserved1;
};
static_assert(sizeof(XRBoundedPlane) == 96, "a bounded plane is 96 bytes");

// The engine's record of a reference point (the layout of the managed ReferencePoint).
struct XRManagedReferencePoint
{
    TrackableId id;
    int32_t trackingState;
    KolviXRPose pose;
};
static_assert(sizeof(XRManagedReferencePoint) == 48, "a reference point is 48 bytes");

enum class XRPlaneEvent
{
    kAdded,
    kUpdated,
    kRemoved,
};

class XRTrackableEventSink
{
  public:
    virtual ~XRTrackableEventSink() = default;
    virtual void PlaneChanged(XRSubsystem& subsystem, XRPlaneEvent event, const XRBoundedPlane& plane) = 0;
    virtual void ReferencePointUpdated(XRSubsystem& subsystem, const XRManagedReferencePoint& point,
                                       int32_t previousState, const KolviXRPose& previousPose) = 0;
};
// Null puts back the production sink.
void SetXRTrackableEventSink(XRTrackableEventSink* sink);

// What a provider's query fills lives for one frame, in the frame-aged job memory.
struct KolviXRPlaneAllocator
{
    XRJobArray<KolviXRPlane> planes;
    core::map<TrackableId, XRJobArray<KolviXRVector3>, std::less<TrackableId>, kMemLabel_TempJobAlloc> boundaries;
};
struct KolviXRReferencePointAllocator
{
    XRJobArray<KolviXRReferencePoint> points;
};
struct KolviXRRaycastHitAllocator
{
    std::vector<XRRaycastHit> hits;
};

// Planes' alignment from their rotation; the boundary a plane gets when its provider gave
// fewer than three points.
XRPlaneAlignment PlaneAlignmentOf(const float rotation[4]);
std::vector<KolviXRVector3> PlaneRectangle(const XRBoundedPlane& plane);

// What planes, reference points and depth share: while running, the early update schedules the
// provider's query and the update applies it; a stop waits for a job in flight and drops it.
template <XRManagedClassSlot Slot> class XRTrackableKind : public XRKindSubsystem<Slot>
{
  public:
    ~XRTrackableKind() override;
    KolviSubsystemErrorCode Start() override;
    void Stop() override;
    virtual void ScheduleTrackableUpdate() = 0;
    virtual void ApplyTrackableChanges() = 0;

  protected:
    // Waits for the job in flight, if any, and frees it without applying it.
    void DiscardTrackableJob();
    // Completes the job's fence and hands over its record (null when none).
    void* TakeFinishedJob();
    void SetJob(void* job) { m_Job = job; }
    JobFence& Fence() { return m_Fence; }
    virtual void FreeJob(void* job) = 0;

  private:
    void Unregister();
    JobFence m_Fence;
    void* m_Job = nullptr;
    bool m_Registered = false;
};

class XRPlaneSubsystem final : public XRTrackableKind<XRManagedClassSlot::kPlaneSubsystem>
{
  public:
    XRPlaneSubsystem();
    ~XRPlaneSubsystem() override;
    void Shutdown() override;

    int32_t RegisterPlaneProvider(const KolviXRPlaneProvider* provider);
    void ScheduleTrackableUpdate() override;
    void ApplyTrackableChanges() override;

    // The known set, kept from frame to frame under the VR label.
    using Planes = core::map<TrackableId, XRBoundedPlane, std::less<TrackableId>, kMemLabel_VR>;
    using Boundaries = core::map<TrackableId, XRArray<KolviXRVector3>, std::less<TrackableId>, kMemLabel_VR>;
    const Planes& GetPlanes() const { return m_Planes; }
    const Boundaries& GetBoundaries() const { return m_Boundaries; }
    uint32_t GetInstanceNumber() const { return m_InstanceNumber; }

  private:
    struct Job;
    void ConvertPlane(const KolviXRPlane& reported, const XRJobArray<KolviXRVector3>* boundary, XRBoundedPlane& e);
    void FreeJob(void* job) override;

    KolviXRPlaneProvider m_Provider{};
    Planes m_Planes;
    Boundaries m_Boundaries;
    uint32_t m_InstanceNumber = 0;
};

class XRReferencePointSubsystem final : public XRTrackableKind<XRManagedClassSlot::kReferencePointSubsystem>
{
  public:
    XRReferencePointSubsystem();
    ~XRReferencePointSubsystem() override;
    void Shutdown() override;

    int32_t RegisterReferencePointProvider(const KolviXRReferencePointProvider* provider);
    void ScheduleTrackableUpdate() override;
    void ApplyTrackableChanges() override;
    using Points = core::map<TrackableId, XRManagedReferencePoint, std::less<TrackableId>, kMemLabel_VR>;
    const Points& GetReferencePoints() const { return m_Points; }

  private:
    struct Job;
    void UpdateReferencePoint(XRManagedReferencePoint& e, int32_t state, const KolviXRPose& pose, bool isNew);
    void FreeJob(void* job) override;
    void ResetProvider();

    KolviXRReferencePointProvider m_Provider{};
    Points m_Points;
};

class XRRaycastSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kRaycastSubsystem>
{
  public:
    XRRaycastSubsystem();
    int32_t RegisterRaycastProvider(const KolviXRRaycastProvider* provider);
    const KolviXRRaycastProvider& GetProvider() const { return m_Provider; }

  private:
    KolviXRRaycastProvider m_Provider{};
};

// The plug-in entries of the allocators (tests call them directly).
KolviXRPlane* AllocatePlanes(KolviXRPlaneAllocator* allocator, size_t count);
KolviXRVector3* AllocatePlaneBoundary(KolviXRPlaneAllocator* allocator, const TrackableId* planeId, size_t count);
KolviXRReferencePoint* AllocateReferencePoints(KolviXRReferencePointAllocator* allocator, size_t count);
XRRaycastHit* AllocateRaycastHits(KolviXRRaycastHitAllocator* allocator, size_t count);
XRRaycastHit* AppendRaycastHits(KolviXRRaycastHitAllocator* allocator, size_t count);
