/*
 * Keeps the known planes and reference points in step with what a plug-in provider reports, and
 * holds the provider slot for raycasts. Each early update schedules a job in which the provider
 * fills an allocator; the later update waits for that job, compares its list with the subsystem's
 * map and sends the differences to the event sink. The job record carries everything between the
 * two steps and must be taken or discarded before another is scheduled. A provider status other
 * than 0 leaves the maps untouched. Plug-ins reach the registration and allocation functions
 * through static tables.
 */
#include "Modules/XR/Subsystems/Trackables/XRTrackableSubsystems.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>

namespace
{
    // Shared by all plane subsystems; atomic, so two built at the same time still get different
    // numbers.
    std::atomic<uint32_t> g_NextPlaneInstance{0};

    // ---- Managed events -----------------------------------------------------------------

    class ManagedTrackableEvents final : public XRTrackableEventSink
    {
      public:
        // The plane is passed on by address, so the reference has to stay valid for the whole
        // call.
        void PlaneChanged(XRSubsystem& subsystem, XRPlaneEvent event, const XRBoundedPlane& plane) override
        {
            ScriptingObjectPtr mirror = XRManagedObjectOf(subsystem);
            switch (event)
            {
            case XRPlaneEvent::kAdded:
                InvokeXRPlaneSubsystemPlaneAddedEvent(mirror, &plane);
                break;
            case XRPlaneEvent::kUpdated:
                InvokeXRPlaneSubsystemPlaneUpdatedEvent(mirror, &plane);
                break;
            case XRPlaneEvent::kRemoved:
                InvokeXRPlaneSubsystemPlaneRemovedEvent(mirror, &plane);
                break;
            }
        }
        void ReferencePointUpdated(XRSubsystem& subsystem, const XRManagedReferencePoint& point, int32_t previousState,
                                   const KolviXRPose& previousPose) override
        {
            // The managed side receives a copy of the previous pose.
            const KolviXRPose pose = previousPose;
            InvokeXRReferencePointSubsystemReferencePointUpdatedEvent(XRManagedObjectOf(subsystem), &point,
                                                                      previousState, &pose);
        }
    };
    ManagedTrackableEvents g_ManagedTrackableEvents;
    XRTrackableEventSink* g_TrackableEvents = &g_ManagedTrackableEvents;

    // Rotation q applied to v.
    KolviXRVector3 Rotate(const float q[4], KolviXRVector3 v)
    {
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        const float tx = 2 * (y * v.z - z * v.y), ty = 2 * (z * v.x - x * v.z), tz = 2 * (x * v.y - y * v.x);
        return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz), v.z + w * tz + (x * ty - y * tx)};
    }

    // ---- Defaults and entries -----------------------------------------------------------
    int32_t DefaultGetPlanes(KolviSubsystemHandle, void*, KolviXRPlaneAllocator*)
    {
        // Nonzero means no list was delivered, so the update keeps the planes it knows. Returning
        // 0 with an empty allocator would remove them all.
        return 1;
    }
    int32_t DefaultAddPoint(KolviSubsystemHandle, void*, const KolviXRPose*, TrackableId*)
    {
        return 1;
    }
    int32_t DefaultRemovePoint(KolviSubsystemHandle, void*, const TrackableId*)
    {
        return 1;
    }
    int32_t DefaultGetPoints(KolviSubsystemHandle, void*, KolviXRReferencePointAllocator*)
    {
        return 1;
    }
    int32_t DefaultRaycast(KolviSubsystemHandle, void*, const void*, KolviXRRaycastHitAllocator*)
    {
        return 1;
    }

    int32_t RegisterPlaneProviderEntry(KolviSubsystemHandle handle, const KolviXRPlaneProvider* provider)
    {
        auto* s = XRKindFromHandle<XRPlaneSubsystem>(handle);
        // A handle that gives no plane subsystem gets 2, the same code as a refused record.
        return s == nullptr ? 2 : s->RegisterPlaneProvider(provider);
    }
    int32_t RegisterReferencePointProviderEntry(KolviSubsystemHandle handle,
                                                const KolviXRReferencePointProvider* provider)
    {
        auto* s = XRKindFromHandle<XRReferencePointSubsystem>(handle);
        return s == nullptr ? 2 : s->RegisterReferencePointProvider(provider);
    }
    int32_t RegisterRaycastProviderEntry(KolviSubsystemHandle handle, const KolviXRRaycastProvider* provider)
    {
        auto* s = XRKindFromHandle<XRRaycastSubsystem>(handle);
        return s == nullptr ? 2 : s->RegisterRaycastProvider(provider);
    }

    // Kind must be the type whose pointer was registered, since the address passes through void.
    // Start uses the shared base for both, and the virtual call then reaches the concrete
    // subsystem.
    template <class Kind> void TrackableEarlyUpdate(const void* s)
    {
        static_cast<Kind*>(const_cast<void*>(s))->ScheduleTrackableUpdate();
    }
    template <class Kind> void TrackableUpdate(const void* s)
    {
        static_cast<Kind*>(const_cast<void*>(s))->ApplyTrackableChanges();
    }
} // namespace

void SetXRTrackableEventSink(XRTrackableEventSink* sink)
{
    // Null restores the managed sink. Another sink is borrowed and must stay alive while it is
    // set.
    g_TrackableEvents = sink != nullptr ? sink : &g_ManagedTrackableEvents;
}

// ---------------------------------------------------------------------------------------
// Allocators.

KolviXRPlane* AllocatePlanes(KolviXRPlaneAllocator* allocator, size_t count)
{
    if (allocator == nullptr)
        return nullptr;
    // Replaces an earlier list, so pointers from a previous call on this allocator are no longer
    // valid. A count of 0 empties the list and returns null; with status 0 that means no planes
    // exist any more.
    allocator->planes.assign(count, KolviXRPlane{});
    return allocator->planes.empty() ? nullptr : allocator->planes.data();
}

KolviXRVector3* AllocatePlaneBoundary(KolviXRPlaneAllocator* allocator, const TrackableId* planeId, size_t count)
{
    if (allocator == nullptr || planeId == nullptr)
        return nullptr;
    // Creates the entry on first use and overwrites it on a repeat for the same plane. A count of
    // 0 leaves an empty entry, which ConvertPlane treats like a missing boundary.
    XRJobArray<KolviXRVector3>& points = allocator->boundaries[*planeId];
    points.assign(count, KolviXRVector3{0, 0, 0});
    return points.empty() ? nullptr : points.data();
}

KolviXRReferencePoint* AllocateReferencePoints(KolviXRReferencePointAllocator* allocator, size_t count)
{
    if (allocator == nullptr)
        return nullptr;
    allocator->points.assign(count, KolviXRReferencePoint{});
    return allocator->points.empty() ? nullptr : allocator->points.data();
}

XRRaycastHit* AllocateRaycastHits(KolviXRRaycastHitAllocator* allocator, size_t count)
{
    if (allocator == nullptr)
        return nullptr;
    // Unlike the plane list, resize keeps hits already present: with 2 stored and a count of 5,
    // those 2 stay and 3 blank ones follow, while a count of 1 cuts the list to the first.
    allocator->hits.resize(count, XRRaycastHit{});
    return allocator->hits.empty() ? nullptr : allocator->hits.data();
}

XRRaycastHit* AppendRaycastHits(KolviXRRaycastHitAllocator* allocator, size_t count)
{
    if (allocator == nullptr)
        return nullptr;
    // Taken before growing, so the result points at the first new hit: with 2 stored and a count
    // of 3 it is index 2. Growth may move the array, which ends the use of earlier pointers.
    const size_t first = allocator->hits.size();
    allocator->hits.resize(first + count, XRRaycastHit{});
    return count == 0 ? nullptr : allocator->hits.data() + first;
}

XRPlaneAlignment PlaneAlignmentOf(const float rotation[4])
{
    // The y part of the plane's turned up axis, which is the cosine of its tilt: 1 when flat, 0
    // when upright, about 0.707 at 45 degrees, which yields kNone.
    const float d = Rotate(rotation, {0, 1, 0}).y;
    // The outer fabs lets a plane facing down (d = -1) count as horizontal too. The margin allows
    // a tilt of about 2.6 degrees.
    if (std::fabs(std::fabs(d) - 1.0f) < 0.001f)
        return XRPlaneAlignment::kHorizontal;
    // The same margin is much tighter here, about 0.06 degrees from upright, because the cosine
    // changes fastest near 0.
    if (std::fabs(d) < 0.001f)
        return XRPlaneAlignment::kVertical;
    return XRPlaneAlignment::kNone;
}

std::vector<KolviXRVector3> PlaneRectangle(const XRBoundedPlane& plane)
{
    const KolviXRVector3 r = Rotate(plane.pose.rotation, {1, 0, 0});
    const KolviXRVector3 f = Rotate(plane.pose.rotation, {0, 0, 1});
    // size[0] runs along the plane's own x axis and size[1] along its z axis; halves are used
    // because the corners are measured from the centre.
    const float hx = plane.size[0] / 2, hz = plane.size[1] / 2;
    const KolviXRVector3 c = plane.center;
    auto at = [&](float sx, float sz)
    {
        return KolviXRVector3{c.x + r.x * sx * hx + f.x * sz * hz, c.y + r.y * sx * hx + f.y * sz * hz,
                              c.z + r.z * sx * hx + f.z * sz * hz};
    };
    // The corners go round the edge, so they form a valid outline. Without rotation, centre 0 and
    // size 2 by 4 give (-1, -2), (-1, 2), (1, 2), (1, -2) in x and z.
    return {at(-1, -1), at(-1, 1), at(1, 1), at(1, -1)};
}

// ---------------------------------------------------------------------------------------
// Descriptors.

XRSubsystem* XRPlaneSubsystemDescriptor::CreateInstance()
{
    return new XRPlaneSubsystem();
}
void XRPlaneSubsystemDescriptor::RegisterProviderInterface()
{
    // The registry receives this address, so the table has to be static; a local one would be gone
    // after the return.
    static IKolviXRPlane table = []
    {
        IKolviXRPlane t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterPlaneProvider = &RegisterPlaneProviderEntry;
        t.AllocatePlanes = &AllocatePlanes;
        t.AllocatePlaneBoundary = &AllocatePlaneBoundary;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

XRSubsystem* XRReferencePointSubsystemDescriptor::CreateInstance()
{
    return new XRReferencePointSubsystem();
}
void XRReferencePointSubsystemDescriptor::RegisterProviderInterface()
{
    // Built once by the lambda; calling again registers the same table.
    static IKolviXRReferencePoint table = []
    {
        IKolviXRReferencePoint t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterReferencePointProvider = &RegisterReferencePointProviderEntry;
        t.AllocateReferencePoints = &AllocateReferencePoints;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

XRSubsystem* XRRaycastSubsystemDescriptor::CreateInstance()
{
    return new XRRaycastSubsystem();
}
void XRRaycastSubsystemDescriptor::RegisterProviderInterface()
{
    static IKolviXRRaycast table = []
    {
        IKolviXRRaycast t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.RegisterRaycastProvider = &RegisterRaycastProviderEntry;
        t.AllocateRaycastHits = &AllocateRaycastHits;
        // Offered beside AllocateRaycastHits so that a provider can add hits in several steps
        // without knowing the total.
        t.AppendRaycastHits = &AppendRaycastHits;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
}

// ---------------------------------------------------------------------------------------
// What planes and reference points share.

template <XRManagedClassSlot Slot> XRTrackableKind<Slot>::~XRTrackableKind()
{
    // A pending job is not handled here: freeing it needs the subclass's FreeJob, which can no
    // longer be reached from a base destructor. Each subclass must discard its job in its own
    // destructor.
    Unregister();
}

template <XRManagedClassSlot Slot> KolviSubsystemErrorCode XRTrackableKind<Slot>::Start()
{
    if (this->IsRunning())
        return 0;
    // Registration follows a successful base start, so a failure returns with no callbacks in
    // place. Starting a running subsystem returns 0 above and adds no second pair.
    const KolviSubsystemErrorCode result = this->StartBase();
    if (result != 0)
        return result;
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    // The template argument is this base class, matching the static type of this.
    callbacks.earlyUpdate.Register(&TrackableEarlyUpdate<XRTrackableKind>, this);
    callbacks.update.Register(&TrackableUpdate<XRTrackableKind>, this);
    m_Registered = true;
    return 0;
}

template <XRManagedClassSlot Slot> void XRTrackableKind<Slot>::Unregister()
{
    if (!m_Registered)
        return;
    // Makes a second call harmless, as happens when the destructor follows Stop.
    m_Registered = false;
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
    {
        callbacks->earlyUpdate.Unregister(&TrackableEarlyUpdate<XRTrackableKind>, this);
        callbacks->update.Unregister(&TrackableUpdate<XRTrackableKind>, this);
    }
}

template <XRManagedClassSlot Slot> void XRTrackableKind<Slot>::DiscardTrackableJob()
{
    if (void* job = TakeFinishedJob())
        FreeJob(job);
}

// Hands the job record to the caller, who must free it. Returns null when none is pending.
template <XRManagedClassSlot Slot> void* XRTrackableKind<Slot>::TakeFinishedJob()
{
    // Waits for the worker, which may still be writing into the record; reading or freeing it
    // earlier would race with the provider.
    if (!m_Fence.IsNull())
        m_Fence.Complete();
    void* job = m_Job;
    // Cleared so that the same record cannot be applied or freed twice.
    m_Job = nullptr;
    return job;
}

template <XRManagedClassSlot Slot> void XRTrackableKind<Slot>::Stop()
{
    if (!this->IsRunning())
        return;
    // The order matters: unregistering prevents a new job, discarding waits for the running one,
    // and after that no job is inside the provider when the base stops.
    Unregister();
    DiscardTrackableJob();
    this->StopBase();
}

// The member bodies live in this source file, so each slot used by a subsystem class needs an
// instantiation here, or linking fails. A new trackable kind needs its own line.
template class XRTrackableKind<XRManagedClassSlot::kPlaneSubsystem>;
template class XRTrackableKind<XRManagedClassSlot::kReferencePointSubsystem>;
template class XRTrackableKind<XRManagedClassSlot::kDepthSubsystem>;

// ---------------------------------------------------------------------------------------
// Planes.

struct XRPlaneSubsystem::Job
{
    XRPlaneSubsystem* subsystem;
    KolviXRPlaneProvider provider;
    KolviXRPlaneAllocator allocator;
    // Stays at failure until the provider has answered.
    int32_t status = 1;

    // Runs as a scheduled job and writes to its own record alone; the subsystem's maps are left
    // for ApplyTrackableChanges.
    static void Run(void* data)
    {
        auto* job = static_cast<Job*>(data);
        job->status = job->provider.GetPlanes(job->subsystem, job->provider.userData, &job->allocator);
    }
};

// fetch_add returns the value before the increment, so the first subsystem gets 0.
XRPlaneSubsystem::XRPlaneSubsystem() : m_InstanceNumber(g_NextPlaneInstance.fetch_add(1))
{
    m_Provider = {nullptr, &DefaultGetPlanes};
}

XRPlaneSubsystem::~XRPlaneSubsystem()
{
    // Done here while the override of FreeJob still exists; it also waits for a job that holds a
    // pointer to this object.
    DiscardTrackableJob();
}

void XRPlaneSubsystem::FreeJob(void* job)
{
    // The record must be deleted as its real type, so that the arrays in its allocator are
    // released, and with the label it was allocated under.
    Job* record = static_cast<Job*>(job);
    KOLVI_DELETE(record, kMemTempJobAlloc);
}

int32_t XRPlaneSubsystem::RegisterPlaneProvider(const KolviXRPlaneProvider* provider)
{
    if (provider == nullptr)
        return 2;
    if (provider->GetPlanes == nullptr)
    {
        // A record without the function replaces an earlier provider with the default, whereas a
        // null record above changes nothing.
        m_Provider = {nullptr, &DefaultGetPlanes};
        return 2;
    }
    m_Provider = *provider;
    return 0;
}

void XRPlaneSubsystem::Shutdown()
{
    ShutdownBase();
    // Planes outlive Stop and are dropped here; the clearing itself sends no removed events.
    m_Planes.clear();
    m_Boundaries.clear();
}

void XRPlaneSubsystem::ScheduleTrackableUpdate()
{
    // A job the update never applied (its subsystem was not updated) goes first.
    DiscardTrackableJob();
    auto* job = KOLVI_NEW(Job, kMemTempJobAlloc){this, m_Provider, {}, 1};
    // Stored so that the next update, stop or destructor can find the record; ownership stays with
    // the subsystem until it is taken.
    SetJob(job);
    ScheduleJob(Fence(), &Job::Run, job);
}

// Fills e from the provider's record and refreshes the stored outline for the same id. Used for
// new and updated planes alike, so it rewrites every field it handles.
void XRPlaneSubsystem::ConvertPlane(const KolviXRPlane& p, const XRJobArray<KolviXRVector3>* boundary,
                                    XRBoundedPlane& e)
{
    e.instanceNumber = m_InstanceNumber;
    e.id = p.id;
    // The provider's id counts only when its flag is set; otherwise a zero id is stored rather
    // than whatever the field held.
    e.subsumedBy = p.hasSubsumedBy != 0 ? p.subsumedBy : TrackableId{0, 0};
    e.pose = p.pose;
    e.center = p.center;
    e.size[0] = p.size[0];
    e.size[1] = p.size[1];
    e.alignment = int32_t(PlaneAlignmentOf(e.pose.rotation));
    XRArray<KolviXRVector3>& kept = m_Boundaries[p.id];
    // Fewer than three points enclose no area, so a boundary of 2 points is replaced by the
    // plane's four rectangle corners.
    if (boundary != nullptr && boundary->size() >= 3)
        kept.assign(boundary->begin(), boundary->end());
    else
    {
        // Reads pose, centre and size from e, so these must be filled in first.
        const std::vector<KolviXRVector3> corners = PlaneRectangle(e);
        kept.assign(corners.begin(), corners.end());
    }
}

// Turns the finished list into events, in the order added, updated, removed. With A and B known
// and a list of B (not flagged) and C, it sends added for C and removed for A, and nothing for B.
void XRPlaneSubsystem::ApplyTrackableChanges()
{
    Job* job = static_cast<Job*>(TakeFinishedJob());
    if (job == nullptr)
        return;
    if (job->status == 0)
    {
        std::set<TrackableId> seen;
        // Sorting comes before any change to m_Planes, so a plane added now is not taken for a
        // known one. The pointers refer to the job's list and hold until the job is freed.
        std::vector<const KolviXRPlane*> added, updated;
        for (const KolviXRPlane& p : job->allocator.planes)
        {
            // Unflagged planes are recorded too; being listed is what keeps a plane alive.
            seen.insert(p.id);
            if (m_Planes.find(p.id) == m_Planes.end())
                added.push_back(&p);
            else if (p.updated != 0)
                updated.push_back(&p);
        }
        auto boundaryOf = [&](const TrackableId& id) -> const XRJobArray<KolviXRVector3>*
        {
            auto it = job->allocator.boundaries.find(id);
            return it == job->allocator.boundaries.end() ? nullptr : &it->second;
        };
        for (const KolviXRPlane* p : added)
        {
            XRBoundedPlane& e = m_Planes[p->id];
            // Clears the whole record, padding included, before ConvertPlane fills it.
            std::memset(&e, 0, sizeof(e));
            ConvertPlane(*p, boundaryOf(p->id), e);
            g_TrackableEvents->PlaneChanged(*this, XRPlaneEvent::kAdded, e);
        }
        for (const KolviXRPlane* p : updated)
        {
            XRBoundedPlane& e = m_Planes[p->id];
            ConvertPlane(*p, boundaryOf(p->id), e);
            g_TrackableEvents->PlaneChanged(*this, XRPlaneEvent::kUpdated, e);
        }
        for (auto it = m_Planes.begin(); it != m_Planes.end();)
        {
            if (seen.count(it->first) != 0)
            {
                ++it;
                continue;
            }
            // The event goes out with a copy while both map entries still exist. The boundary is
            // erased first because its key is read from the plane's entry.
            const XRBoundedPlane last = it->second;
            g_TrackableEvents->PlaneChanged(*this, XRPlaneEvent::kRemoved, last);
            m_Boundaries.erase(it->first);
            it = m_Planes.erase(it);
        }
    }
    // Reached for failed queries as well, since the record was taken from the subsystem above.
    FreeJob(job);
}

// ---------------------------------------------------------------------------------------
// Reference points.

struct XRReferencePointSubsystem::Job
{
    XRReferencePointSubsystem* subsystem;
    KolviXRReferencePointProvider provider;
    KolviXRReferencePointAllocator allocator;
    int32_t status = 1;

    static void Run(void* data)
    {
        // Works like the plane job: the provider's answer lands in this record, and the update
        // reads it after the fence.
        auto* job = static_cast<Job*>(data);
        job->status = job->provider.GetReferencePoints(job->subsystem, job->provider.userData, &job->allocator);
    }
};

XRReferencePointSubsystem::XRReferencePointSubsystem()
{
    ResetProvider();
}

XRReferencePointSubsystem::~XRReferencePointSubsystem()
{
    // Must happen in this class, while its FreeJob can still be called.
    DiscardTrackableJob();
}

void XRReferencePointSubsystem::FreeJob(void* job)
{
    Job* record = static_cast<Job*>(job);
    KOLVI_DELETE(record, kMemTempJobAlloc);
}

void XRReferencePointSubsystem::ResetProvider()
{
    m_Provider = {nullptr, &DefaultAddPoint, &DefaultRemovePoint, &DefaultGetPoints};
}

int32_t XRReferencePointSubsystem::RegisterReferencePointProvider(const KolviXRReferencePointProvider* provider)
{
    if (provider == nullptr)
        return 2;
    // All three functions are required together; a partial record puts the defaults back, so calls
    // never mix two providers.
    if (provider->TryAddReferencePoint == nullptr || provider->TryRemoveReferencePoint == nullptr ||
        provider->GetReferencePoints == nullptr)
    {
        ResetProvider();
        return 2;
    }
    m_Provider = *provider;
    return 0;
}

void XRReferencePointSubsystem::Shutdown()
{
    ShutdownBase();
    // Forgotten without events. A point listed again later counts as new.
    m_Points.clear();
}

void XRReferencePointSubsystem::ScheduleTrackableUpdate()
{
    // Waits for and frees a result that no update picked up, so at most one job is pending.
    DiscardTrackableJob();
    auto* job = KOLVI_NEW(Job, kMemTempJobAlloc){this, m_Provider, {}, 1};
    SetJob(job);
    ScheduleJob(Fence(), &Job::Run, job);
}

// Stores the new pose and state and reports them, unless nothing changed noticeably. A skipped
// change is not stored, so slow drift adds up against the last reported pose until it passes the
// limit.
void XRReferencePointSubsystem::UpdateReferencePoint(XRManagedReferencePoint& e, int32_t state, const KolviXRPose& pose,
                                                     bool isNew)
{
    const float dx = e.pose.position.x - pose.position.x, dy = e.pose.position.y - pose.position.y,
                dz = e.pose.position.z - pose.position.z;
    // Compares squared lengths, so 1e-12 stands for a distance of 1e-6: a move of 0.001 gives 1e-6
    // squared and is reported.
    const bool moved = dx * dx + dy * dy + dz * dz > 1e-12f;
    float turn = 0;
    for (int i = 0; i < 4; ++i)
        turn += (e.pose.rotation[i] - pose.rotation[i]) * (e.pose.rotation[i] - pose.rotation[i]);
    const bool turned = turn > 1e-12f;
    if (!moved && !turned && !isNew && state == e.trackingState)
        return;
    // Copied before the overwrite, since e then holds the new values and the sink receives both.
    const int32_t previousState = e.trackingState;
    const KolviXRPose previousPose = e.pose;
    e.pose = pose;
    e.trackingState = state;
    g_TrackableEvents->ReferencePointUpdated(*this, e, previousState, previousPose);
}

void XRReferencePointSubsystem::ApplyTrackableChanges()
{
    Job* job = static_cast<Job*>(TakeFinishedJob());
    if (job == nullptr)
        return;
    if (job->status == 0)
    {
        std::set<TrackableId> seen;
        for (const KolviXRReferencePoint& r : job->allocator.points)
        {
            seen.insert(r.id);
            auto it = m_Points.find(r.id);
            const bool isNew = it == m_Points.end();
            if (isNew)
            {
                XRManagedReferencePoint fresh = {};
                fresh.id = r.id;
                // Together with the zeroed fields this is an identity pose at the origin with
                // state 0, which the first event reports as the previous pose and state.
                fresh.pose.rotation[3] = 1.0f;
                it = m_Points.emplace(r.id, fresh).first;
            }
            // isNew forces the event even when the first pose and state equal those starting
            // values.
            UpdateReferencePoint(it->second, r.trackingState, r.pose, isNew);
        }
        // Points missing from a successful list are dropped with no event. The iterator is
        // advanced, or replaced by erase's result, so it stays valid.
        for (auto it = m_Points.begin(); it != m_Points.end();)
            it = seen.count(it->first) != 0 ? std::next(it) : m_Points.erase(it);
    }
    FreeJob(job);
}

// ---------------------------------------------------------------------------------------
// Raycasts.

XRRaycastSubsystem::XRRaycastSubsystem()
{
    // Gives the slot a callable function from the start; it reports failure until a provider is
    // registered.
    m_Provider = {nullptr, &DefaultRaycast};
}

int32_t XRRaycastSubsystem::RegisterRaycastProvider(const KolviXRRaycastProvider* provider)
{
    if (provider == nullptr)
        return 2;
    // Same rule as for the other kinds: a record without its function resets the slot, a null
    // record leaves it alone.
    if (provider->Raycast == nullptr)
    {
        m_Provider = {nullptr, &DefaultRaycast};
        return 2;
    }
    // The functions and the userData pointer are copied, so the caller keeps ownership of what
    // userData points to.
    m_Provider = *provider;
    return 0;
}
