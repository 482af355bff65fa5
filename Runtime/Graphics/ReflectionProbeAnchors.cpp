/*
 * Keeps a world position for each anchor that renderers name by instance ID, and culls reflection
 * probes against a camera's planes in jobs. AddAnchor and RemoveAnchor count users per ID. A
 * tracked anchor is either watched through the transform dispatchers or pending;
 * OnHierarchyChanged makes it pending again until UpdateAnchors resolves it. The culling functions
 * are used in order: collect candidates, schedule the range jobs, wait on the fence, build the
 * visible list. The two halves share no state.
 */
#include "Runtime/Graphics/ReflectionProbeAnchors.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Core/Services/LightingServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    ReflectionProbeAnchorManager* s_AnchorManager = nullptr;
    constexpr int kMinProbesPerJob = 16;

    // The transform an anchor reference stands for: a transform, or that of a game object
    // or component; null while the object is not loaded.
    Transform* ResolveAnchorTransform(int32_t instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            return nullptr;
        if (Transform* transform = dynamic_kolvi_object_cast<Transform>(object))
            return transform;
        if (GameObject* go = dynamic_kolvi_object_cast<GameObject>(object))
            return go->QueryComponent<Transform>();
        if (Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(object))
            return component->GetGameObjectPtr() != nullptr ? component->QueryComponent<Transform>() : nullptr;
        return nullptr;
    }

    void AnchorHierarchyChanged(const TransformAccess* accesses, size_t count)
    {
        if (s_AnchorManager != nullptr)
            s_AnchorManager->OnHierarchyChanged(accesses, count);
    }

    // One culling pass, shared by its range jobs. It copies the planes but only points at the
    // probe arrays, candidates and output, so those must outlive the fence. Each job writes only
    // its own slot of counts; CombineProbeRanges frees the struct.
    struct ProbeCullingJob
    {
        Plane planes[16];
        int planeCount = 0;
        ReflectionProbeCullingData data;
        const int64_t* candidates = nullptr;
        ReflectionProbeCullingOutput* output = nullptr;
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount = 0;
        unsigned counts[kMaxBlockRangeJobs] = {};
    };

    // The plane rotated about the probe's position into the frame in which its box is
    // axis-aligned; the box is outside when it lies wholly on the negative side.
    bool ProbeBoxOutsidePlane(const Plane& plane, const ReflectionProbeCullingRecord& probe, const AABB& box)
    {
        // A world point x sits at R(x - position) + position in the probe's frame. Put into the
        // plane, this leaves the normal rotated by R and the distance shifted by the two dot
        // products with the position; with identity rows the shift is zero.
        Vector3f n(Dot(probe.rotationRows[0], plane.normal), Dot(probe.rotationRows[1], plane.normal),
                   Dot(probe.rotationRows[2], plane.normal));
        float d = plane.distance + Dot(plane.normal, probe.position) - Dot(n, probe.position);
        const float length = std::sqrt(Dot(n, n));
        // Scaling does not change the sign tested below. Without the guard a zero normal would
        // become NaN, which never compares below zero; skipping the division leaves the test to d
        // alone.
        if (length > 0.0f)
        {
            n /= length;
            d /= length;
        }
        const Vector3f& c = box.GetCenter();
        const Vector3f& e = box.GetExtent();
        // The sum is the signed distance of the box corner farthest along n. With n = (1, 0, 0), d
        // = 0, centre x = -3 and extent x = 4 it is 1 and the box stays; with extent 2 it is -1
        // and the box is outside. Touching the plane gives 0 and stays.
        return Dot(n, c) + d + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z < 0.0f;
    }

    // Tests the candidates of one range and packs the survivors at the start of that range's own
    // slice of visibleIndices. The slices do not overlap, so the output needs no lock; the mutex
    // guards the probe arrays and is held for the whole loop.
    void CullProbeRange(void* userData, unsigned rangeIndex)
    {
        ProbeCullingJob& job = *static_cast<ProbeCullingJob*>(userData);
        const BlockRange& range = job.ranges[rangeIndex];
        if (job.data.mutex != nullptr)
            job.data.mutex->Lock();
        unsigned count = 0;
        for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            const int64_t index = job.candidates[i];
            if (index < 0 || size_t(index) >= job.data.probeCount)
                continue;
            bool outside = false;
            for (int p = 0; p < job.planeCount && !outside; ++p)
                outside = ProbeBoxOutsidePlane(job.planes[p], job.data.records[index], job.data.boxes[index]);
            if (!outside)
                job.output->visibleIndices[range.startIndex + count++] = index;
        }
        if (job.data.mutex != nullptr)
            job.data.mutex->Unlock();
        job.counts[rangeIndex] = count;
    }

    // Closes the gaps between the slices once the range jobs are done. Copying forward in place
    // works because total never passes the slot being read: with slices at 0 and 16 holding 3 and
    // 2 survivors, slots 16 and 17 move to 3 and 4, and visibleCount becomes 5.
    void CombineProbeRanges(void* userData)
    {
        ProbeCullingJob* job = static_cast<ProbeCullingJob*>(userData);
        size_t total = 0;
        for (int r = 0; r < job->rangeCount; ++r)
            for (unsigned i = 0; i < job->counts[r]; ++i)
                job->output->visibleIndices[total++] = job->output->visibleIndices[job->ranges[r].startIndex + i];
        job->output->visibleCount = total;
        KOLVI_DELETE(job, kMemTempJobAlloc);
    }
} // namespace

ReflectionProbeAnchorManager::ReflectionProbeAnchorManager()
{
    TransformChangeDispatch::CreateInstance();
    m_ChangeSystem = TransformChangeDispatch::Get()->RegisterSystem("ReflectionProbeAnchorManager::kChangeSystem",
                                                                    TransformChangeKindBit(kChangePosition));
    TransformHierarchyChangeDispatch::CreateInstance();
    m_HierarchySystem = TransformHierarchyChangeDispatch::Get()->RegisterSystem(
        "ReflectionProbeAnchorManager::kHierarchyChangeSystem",
        kHierarchyParentChanged | kHierarchyDestroyed | kHierarchyReleased, &AnchorHierarchyChanged);
}

ReflectionProbeAnchorManager::~ReflectionProbeAnchorManager()
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->UnregisterSystem(m_ChangeSystem);
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
        dispatch->UnregisterSystem(m_HierarchySystem);
}

void ReflectionProbeAnchorManager::Initialize()
{
    if (s_AnchorManager == nullptr)
        s_AnchorManager = KOLVI_NEW(ReflectionProbeAnchorManager, kMemRenderer)();
}

void ReflectionProbeAnchorManager::Cleanup()
{
    KOLVI_DELETE(s_AnchorManager, kMemRenderer);
}

ReflectionProbeAnchorManager* ReflectionProbeAnchorManager::Get()
{
    return s_AnchorManager;
}

// Interest is recorded against the transform's current hierarchy and index, not the transform
// itself. One that changes hierarchy therefore has to be registered again, which
// OnHierarchyChanged and the next Track do between them.
void ReflectionProbeAnchorManager::SetWatched(Transform& transform, bool watched)
{
    TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get(); dispatch != nullptr && m_ChangeSystem >= 0)
        dispatch->SetSystemInterested(*access.hierarchy, uint32_t(access.index), m_ChangeSystem, watched);
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get();
        dispatch != nullptr && m_HierarchySystem >= 0)
        dispatch->SetSystemInterested(*access.hierarchy, uint32_t(access.index), m_HierarchySystem, watched);
}

// Resolves the anchor, starts watching it and takes its position at once, so later updates only
// have to follow moves. On failure the entry is left untouched. On success the entry's pending
// flag is cleared, but removing the ID from m_PendingAnchors is left to the caller.
bool ReflectionProbeAnchorManager::Track(int32_t instanceID, AnchorEntry& entry)
{
    Transform* transform = ResolveAnchorTransform(instanceID);
    if (transform == nullptr)
        return false;
    SetWatched(*transform, true);
    entry.position = transform->GetPosition();
    entry.pending = 0;
    return true;
}

void ReflectionProbeAnchorManager::AddAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    AnchorEntry& entry = m_Anchors[instanceID];
    // A count of zero means operator[] has just created the entry, since RemoveAnchor erases
    // entries that reach zero. Further users share the existing watch and only raise the count.
    if (entry.refCount == 0)
    {
        if (!Track(instanceID, entry))
        {
            entry.pending = 1;
            m_PendingAnchors.insert(instanceID);
        }
    }
    ++entry.refCount;
}

void ReflectionProbeAnchorManager::RemoveAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    auto it = m_Anchors.find(instanceID);
    if (it == m_Anchors.end())
        return;
    AnchorEntry& entry = it->second;
    if (--entry.refCount > 0)
        return;
    // A pending anchor holds no watch of its own, so only its place in the set has to be cleared.
    // Otherwise the transform is looked up again, because the entry keeps no pointer to it and the
    // object may be gone by now.
    if (entry.pending)
        m_PendingAnchors.erase(instanceID);
    else if (Transform* transform = ResolveAnchorTransform(instanceID))
        SetWatched(*transform, false);
    m_Anchors.erase(it);
}

// Stops watching each changed transform and marks its anchors pending, without reading a position.
// UpdateAnchors later resolves them and registers the watch anew. Until then the stored position
// stays as it was, so readers get the last known one.
void ReflectionProbeAnchorManager::OnHierarchyChanged(const TransformAccess* accesses, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
        if (transform == nullptr)
            continue;
        SetWatched(*transform, false);
        // The anchor may have been named through its transform or its game object.
        const int32_t ids[2] = {transform->GetInstanceID(), transform->GetGameObjectInstanceID()};
        for (int32_t id : ids)
        {
            auto it = m_Anchors.find(id);
            if (it == m_Anchors.end())
                continue;
            it->second.pending = 1;
            m_PendingAnchors.insert(id);
        }
    }
}

// Resolves pending anchors first, then applies the reported moves. An anchor that cannot be
// resolved stays pending and is tried again on the next call. Resolved IDs are erased after the
// loop, because erasing while iterating over the set could invalidate the iterator.
void ReflectionProbeAnchorManager::UpdateAnchors()
{
    std::vector<int32_t> resolved;
    for (int32_t id : m_PendingAnchors)
    {
        auto it = m_Anchors.find(id);
        if (it != m_Anchors.end() && Track(id, it->second))
            resolved.push_back(id);
    }
    for (int32_t id : resolved)
        m_PendingAnchors.erase(id);

    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch == nullptr || m_ChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        if (transform == nullptr)
            continue;
        const Vector3f position = access.hierarchy->GetWorldPosition(access.index);
        const int32_t ids[2] = {transform->GetInstanceID(), transform->GetGameObjectInstanceID()};
        for (int32_t id : ids)
        {
            auto it = m_Anchors.find(id);
            if (it != m_Anchors.end() && !it->second.pending)
                it->second.position = position;
        }
    }
}

bool ReflectionProbeAnchorManager::HasAnchor(int32_t instanceID) const
{
    return m_Anchors.find(instanceID) != m_Anchors.end();
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(int32_t instanceID) const
{
    auto it = m_Anchors.find(instanceID);
    return it != m_Anchors.end() ? it->second.position : Vector3f(0, 0, 0);
}

bool ReflectionProbeAnchorManager::IsPending(int32_t instanceID) const
{
    auto it = m_Anchors.find(instanceID);
    return it != m_Anchors.end() && it->second.pending != 0;
}

void ReflectionProbeAnchorManager::GetProbeSamplingBounds(int32_t anchorID, const AABB& rendererBounds, AABB& boundsOut,
                                                          int& probeIndexOut, int& importanceOut) const
{
    boundsOut = rendererBounds;
    probeIndexOut = -1;
    importanceOut = -1;
    if (anchorID == 0)
        return;
    // An anchor that is itself a cube probe in use: the renderer samples that probe alone,
    // wherever the renderer stands.
    if (Transform* transform = ResolveAnchorTransform(anchorID))
    {
        GameObject* owner = transform->GetGameObjectPtr();
        if (owner != nullptr && LightingService::Get().AnchorReflectionProbe(*owner, probeIndexOut, importanceOut))
            return;
    }
    // An ID that was never added has no stored position, so the bounds end up centred on the
    // origin; callers need AddAnchor first.
    boundsOut = AABB(GetAnchorPosition(anchorID), rendererBounds.GetExtent());
}

namespace
{
    const ReflectionProbeCullingData* s_ReflectionProbeCullingSource = nullptr;
}

void SetReflectionProbeCullingSource(const ReflectionProbeCullingData* data)
{
    s_ReflectionProbeCullingSource = data;
}

const ReflectionProbeCullingData* GetReflectionProbeCullingSource()
{
    return s_ReflectionProbeCullingSource;
}

void CollectReflectionProbeCandidates(const ReflectionProbeCullingData& data, uint64_t sceneCullingMask,
                                      dynamic_array<int64_t>& out)
{
    out.clear();
    if (data.records == nullptr || data.boxes == nullptr)
        return;
    // A probe's own layer plays no part: it lights what the camera draws, not what it is.
    for (size_t i = 0; i < data.probeCount; ++i)
        if ((data.records[i].sceneCullingMask & sceneCullingMask) != 0)
            out.push_back(int64_t(i));
}

void ScheduleReflectionProbeCulling(const Plane* planes, int planeCount, const ReflectionProbeCullingData& data,
                                    const int64_t* candidates, size_t candidateCount,
                                    ReflectionProbeCullingOutput& output)
{
    output.visibleCount = 0;
    if (candidateCount == 0)
    {
        output.visibleIndices.clear();
        return;
    }
    ProbeCullingJob* job = KOLVI_NEW(ProbeCullingJob, kMemTempJobAlloc)();
    job->planeCount = std::clamp(planeCount, 0, 16);
    std::copy(planes, planes + job->planeCount, job->planes);
    job->data = data;
    job->candidates = candidates;
    job->output = &output;
    // Sized before scheduling because the jobs write straight into the slots. There is one slot
    // per candidate, enough even when none is culled.
    output.visibleIndices.resize_uninitialized(candidateCount);
    job->rangeCount = ConfigureBlockRangesWithMinIndicesPerJob(job->ranges, int(candidateCount), kMinProbesPerJob);
    ScheduleJobForEach(output.fence, &CullProbeRange, job, unsigned(job->rangeCount), &CombineProbeRanges);
}

// Turns the culled indices into a flag per probe, then walks the candidates in their own order, so
// the result does not depend on how the ranges were split. Out-of-range candidates are dropped, so
// the list can be shorter than candidateCount. Records and boxes are copied while the mutex is
// held.
void BuildVisibleReflectionProbes(const ReflectionProbeCullingData& data, const int64_t* candidates,
                                  size_t candidateCount, const ReflectionProbeCullingOutput& culled,
                                  dynamic_array<VisibleReflectionProbe>& out)
{
    out.clear();
    if (data.mutex != nullptr)
        data.mutex->Lock();
    std::vector<bool> visible(data.probeCount, false);
    // Entries past visibleCount are leftovers from the range jobs, since the array is not shrunk
    // after combining.
    for (size_t i = 0; i < culled.visibleCount && i < culled.visibleIndices.size(); ++i)
    {
        const int64_t index = culled.visibleIndices[i];
        if (index >= 0 && size_t(index) < data.probeCount)
            visible[size_t(index)] = true;
    }
    for (size_t i = 0; i < candidateCount; ++i)
    {
        const int64_t index = candidates[i];
        if (index < 0 || size_t(index) >= data.probeCount)
            continue;
        VisibleReflectionProbe probe;
        probe.probeData = data.records[index];
        probe.bounds = data.boxes[index];
        probe.probeIndex = index;
        probe.visible = visible[size_t(index)];
        out.push_back(probe);
    }
    if (data.mutex != nullptr)
        data.mutex->Unlock();
}
