/*
 * Each cull evaluates the spheres of all registered groups in jobs and then reports the
 * differences on the calling thread. CullAndSendEvents first destroys the groups handed over for
 * deletion, then cuts the spheres into work items and waits for the jobs to write the current
 * state bytes. Only after that does SendEvents compare these with the states last reported, which
 * it updates as it builds each batch for the sink. Groups join and leave the shared manager
 * through their constructor and destructor.
 */
#include "Runtime/Camera/CullingGroup.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
    // With n thresholds the highest band is n, so 127 is the most that fits in bits 0..6; band 128
    // would set the visible bit.
    const int kMaxBands = 127;
    const int kMaxJobs = 16;
    const int kSpheresPerJob = 256;

    enum WorkMode : uint32_t
    {
        kWorkVisibility = 1,
        kWorkBands = 2,
    };

    // A consecutive run of one group's spheres.
    struct WorkItem
    {
        const Vector4f* spheres;
        // The whole group's state array, indexed like spheres. Jobs share it but write only
        // [first, end) of their items, and those ranges never overlap.
        uint8_t* states;
        int first;
        int end;
        uint32_t mode;
        Vector3f reference;
        // Already squared, as BandOf compares them with a squared distance.
        const float* thresholds;
        int bandCount;
        bool visibleBeyondLastBand;
    };

    // Read-only input shared by the jobs of one cull. It lives on the stack of CullAndSendEvents,
    // so the fence must complete before that function goes on.
    struct CullingGroupJobData
    {
        std::vector<WorkItem> items;
        // Items of each job: [jobStart[j], jobStart[j + 1]).
        std::vector<size_t> jobStart;
        const Plane* planes;
        int planeCount;
    };

    uint8_t BandOf(const Vector4f& sphere, const Vector3f& reference, const float* thresholds, int count)
    {
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        // Squared centre distance less the squared radius, which avoids a square root. A sphere at
        // distance 30 with radius 1 gives 899; against thresholds 15 and 25 (225 and 625) it
        // passes both and lands in band 2. With the reference point inside the sphere the value is
        // negative, which is band 0.
        const float d = SqrMagnitude(centre - reference) - sphere.w * sphere.w;
        int band = 0;
        // The band is the number of thresholds exceeded; a value equal to a threshold stays in the
        // nearer band.
        for (int t = 0; t < count; ++t)
            band += d > thresholds[t] ? 1 : 0;
        return uint8_t(band);
    }

    void RunWorkItem(const WorkItem& item, const Plane* planes, int planeCount)
    {
        // Bands go first because this writes the whole byte and so wipes the visible bit, which
        // the steps below set or clear.
        if ((item.mode & kWorkBands) != 0)
            for (int i = item.first; i < item.end; ++i)
                item.states[i] = BandOf(item.spheres[i], item.reference, item.thresholds, item.bandCount);
        if ((item.mode & kWorkVisibility) != 0)
            CullingKernels::SetSphereVisibility(item.spheres, item.first, item.end, planes, planeCount, item.states,
                                                kCullingGroupVisible);
        else
            for (int i = item.first; i < item.end; ++i)
                item.states[i] = uint8_t(item.states[i] & ~kCullingGroupVisible);
        // Needs both earlier results: the band decides, and the visible bit must already be
        // written to be taken away. The band itself stays, so such a sphere still reports band
        // changes.
        if ((item.mode & kWorkBands) != 0 && !item.visibleBeyondLastBand)
            for (int i = item.first; i < item.end; ++i)
                if ((item.states[i] & kCullingGroupBandMask) >= item.bandCount)
                    item.states[i] = uint8_t(item.states[i] & ~kCullingGroupVisible);
    }

    void CullingGroupJob(void* data, unsigned job)
    {
        const CullingGroupJobData& work = *static_cast<const CullingGroupJobData*>(data);
        for (size_t i = work.jobStart[job]; i < work.jobStart[job + 1]; ++i)
            RunWorkItem(work.items[i], work.planes, work.planeCount);
    }

    // Guards only the list of groups waiting for destruction; the group list has no lock and
    // belongs to the main thread.
    std::mutex& PendingDestroyMutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }

    // The Core table's slot, rebuilt with every loaded domain: a method kept across domains
    // would outlive the one that went.
    ScriptingMethodPtr SendEventsMethod()
    {
        return GetCoreScriptingClasses().cullingGroup_SendEvents;
    }
} // namespace

CullingGroup::CullingGroup() : m_Sink(&SendCullingGroupEventsToManaged)
{
    CullingGroupManager::Get().Add(*this);
}

CullingGroup::~CullingGroup()
{
    CullingGroupManager::Get().Remove(*this);
}

CullingGroup* CullingGroup::Create()
{
    return KOLVI_NEW(CullingGroup, kMemCulling)();
}

void CullingGroup::Destroy(CullingGroup* group)
{
    // Must name the same label as Create, under which the memory was counted.
    KOLVI_DELETE(group, kMemCulling);
}

CullingGroupError CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int arrayLength, int count)
{
    // All checks come before the first write, so a refused call leaves the group as it was. A null
    // array passes with a count of 0.
    if (count < 0)
        return kCullingGroupNegativeCount;
    if (count > arrayLength || (count > 0 && spheres == nullptr))
        return kCullingGroupCountPastArray;
    // Only the pointer is kept, so the array must outlive its use by the group.
    m_Spheres = spheres;
    m_SphereCount = count;
    m_SphereArrayLength = arrayLength;
    // Clearing both arrays forgets what was reported: a sphere still in view is sent again as
    // 0>128, and one that went out of view meanwhile sends nothing.
    m_CurrentStates.assign(size_t(count), 0);
    m_PreviousStates.assign(size_t(count), 0);
    return kCullingGroupOK;
}

CullingGroupError CullingGroup::SetBoundingSphereCount(int count)
{
    if (count < 0)
        return kCullingGroupNegativeCount;
    if (count > m_SphereArrayLength)
        return kCullingGroupCountPastArray;
    m_SphereCount = count;
    // Both arrays change size together, as SendEvents indexes them with the same sphere number.
    // Shrinking drops the states at the end, so growing again starts those spheres from 0.
    m_CurrentStates.resize(size_t(count), 0);
    m_PreviousStates.resize(size_t(count), 0);
    return kCullingGroupOK;
}

CullingGroupError CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (count < 0)
        return kCullingGroupNegativeCount;
    if (count > kMaxBands)
        return kCullingGroupTooManyBands;
    m_Thresholds.resize(size_t(count));
    // Stored squared for BandOf: 15 becomes 225. A count of 0 empties the list and turns band work
    // off for the group.
    for (int i = 0; i < count; ++i)
        m_Thresholds[size_t(i)] = distances[i] * distances[i];
    return kCullingGroupOK;
}

void CullingGroup::SetReferenceTransform(Transform* transform)
{
    m_ReferenceTransform = transform;
}

void CullingGroup::SetWrapper(ScriptingObjectPtr wrapper, bool strong)
{
    m_Wrapper.Acquire(wrapper, strong ? ScriptingGCHandle::kStrong : ScriptingGCHandle::kWeak);
}

void CullingGroup::SendEvents()
{
    // The spheres that are visible now come first, then the ones that changed otherwise
    // (became invisible); both batches are sent, also empty.
    for (int batch = 0; batch < 2; ++batch)
    {
        // The buffer is reused for both batches, so a sink that wants to keep events must copy
        // them before it returns.
        m_Events.clear();
        for (int i = 0; i < m_SphereCount; ++i)
        {
            const uint8_t current = m_CurrentStates[size_t(i)];
            uint8_t& previous = m_PreviousStates[size_t(i)];
            // The first pass takes changed spheres that are visible now, such as 130>129; the
            // second finds what is left, such as 128>0.
            if (current == previous || (batch == 0 && (current & kCullingGroupVisible) == 0))
                continue;
            m_Events.push_back({i, previous, current, {0, 0}});
            // Marking the state as reported keeps the second pass from sending it again. It
            // happens before the sink runs, so a batch that is dropped there is not repeated at a
            // later cull.
            previous = current;
        }
        if (m_Sink != nullptr)
            m_Sink(*this, m_Events.data(), int(m_Events.size()));
    }
}

CullingGroupManager& CullingGroupManager::Get()
{
    static CullingGroupManager s_Manager;
    return s_Manager;
}

void CullingGroupManager::Add(CullingGroup& group)
{
    group.managerIndex = int32_t(m_Groups.size());
    m_Groups.push_back(&group);
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int32_t index = group.managerIndex;
    // Makes removing a group that is not registered a no-op.
    if (index < 0 || size_t(index) >= m_Groups.size() || m_Groups[size_t(index)] != &group)
        return;
    m_Groups[size_t(index)] = m_Groups.back();
    m_Groups[size_t(index)]->managerIndex = index;
    m_Groups.pop_back();
    // Must come last: when the group is itself the last entry, the swap above has just written its
    // old index back.
    group.managerIndex = -1;
}

void CullingGroupManager::DestroyOnMainThread(CullingGroup* group)
{
    std::lock_guard<std::mutex> lock(PendingDestroyMutex());
    m_PendingDestroy.push_back(group);
}

void CullingGroupManager::DestroyPending()
{
    std::vector<CullingGroup*> pending;
    {
        std::lock_guard<std::mutex> lock(PendingDestroyMutex());
        // Taking the list in one swap keeps the lock short; groups handed over during the
        // destruction below wait for the next call.
        pending.swap(m_PendingDestroy);
    }
    for (CullingGroup* group : pending)
        CullingGroup::Destroy(group);
}

void CullingGroupManager::CullAndSendEvents(const Plane* planes, int planeCount, int32_t cameraInstanceID)
{
    DestroyPending();
    if (m_Groups.empty())
        return;
    CullingGroupJobData work;
    work.planes = planes;
    work.planeCount = planeCount;
    int total = 0;
    for (const CullingGroup* group : m_Groups)
        total += group->m_SphereCount;
    const int workers = JobQueue::GetWorkerThreadCount();
    // One job per started 256 spheres, capped by the worker count and by 16; without workers, a
    // single job. With 4 workers and 600 spheres that is min(10, 3, 16) = 3 jobs of 200.
    int jobs = workers > 0 ? std::min({2 * workers + 2, (total + kSpheresPerJob - 1) / kSpheresPerJob, kMaxJobs}) : 1;
    jobs = std::max(jobs, 1);
    const int perJob = std::max(1, (total + jobs - 1) / jobs);
    // Cut all groups' spheres into runs of at most perJob, group by group: a job may take
    // parts of several groups.
    work.jobStart.push_back(0);
    int inJob = 0;
    for (CullingGroup* group : m_Groups)
    {
        WorkItem item{};
        item.spheres = group->m_Spheres;
        item.states = group->m_CurrentStates.data();
        // Groups of other cameras still get an item: their visible bits are cleared and their
        // bands updated.
        item.mode = (group->m_TargetCamera == cameraInstanceID ? kWorkVisibility : 0u) |
                    (group->m_Thresholds.empty() ? 0u : kWorkBands);
        // A transform takes precedence over the fixed point. Its position is read here once per
        // cull, so the jobs work on a plain copy.
        Transform* reference = group->m_ReferenceTransform;
        item.reference = reference != nullptr ? reference->GetPosition() : group->m_ReferencePoint;
        item.thresholds = group->m_Thresholds.data();
        item.bandCount = int(group->m_Thresholds.size());
        item.visibleBeyondLastBand = group->m_VisibleBeyondLastBand;
        // With perJob 200 and groups of 150 and 450 spheres, the first job takes 150 and 50, the
        // next two 200 each; jobStart becomes 0, 2, 3, 4.
        for (int first = 0; first < group->m_SphereCount;)
        {
            const int take = std::min(perJob - inJob, group->m_SphereCount - first);
            item.first = first;
            item.end = first + take;
            work.items.push_back(item);
            first += take;
            inJob += take;
            if (inJob == perJob)
            {
                work.jobStart.push_back(work.items.size());
                inJob = 0;
            }
        }
    }
    // Closes a last job that was not filled. With no spheres at all nothing is added and no job is
    // scheduled, but targeted groups still send their two empty batches.
    if (work.jobStart.back() != work.items.size())
        work.jobStart.push_back(work.items.size());
    const unsigned jobCount = unsigned(work.jobStart.size() - 1);
    if (jobCount > 0)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &CullingGroupJob, &work, jobCount);
        fence.Complete();
    }
    // A handler may destroy groups: walk a copy and skip those that went.
    const std::vector<CullingGroup*> groups = m_Groups;
    // The lookup must stand before the camera test, which reads the group and may not touch a
    // destroyed one.
    for (CullingGroup* group : groups)
        if (std::find(m_Groups.begin(), m_Groups.end(), group) != m_Groups.end() &&
            group->m_TargetCamera == cameraInstanceID)
            group->SendEvents();
}

void SendCullingGroupEventsToManaged(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    ScriptingMethodPtr method = SendEventsMethod();
    ScriptingObjectPtr wrapper = group.GetWrapper();
    if (method == nullptr || wrapper == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(wrapper);
    // The managed side gets the raw address of the group's event buffer, which the next batch
    // overwrites.
    invocation.Arguments().AddIntPtr(intptr_t(events));
    invocation.Arguments().AddInt(count);
    // The invocation logs an exception.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
