#pragma once
// Reflection-probe anchors and culling.
//
// ReflectionProbeAnchorManager keeps the world positions of the objects renderers name as
// their probe anchor ("m_ProbeAnchor"): it watches the anchors' transforms and recomputes only
// the positions of anchors that moved, and it copes with anchors that are referenced before
// they are loaded (pending until UpdateAnchors can resolve them) or whose hierarchy changed.
//
// Reflection-probe culling tests each candidate probe's box against a camera's culling planes
// (rotated into the probe's frame) in range jobs, and lists every candidate with its
// visibility.
//
// Storage: one manager (Initialize / Cleanup); entries are keyed by the anchor's instance ID.
// Threading: the manager is used on the main thread. Culling jobs read the probe data under
// its mutex; the caller waits on the fence before building the visible list.

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Mutex;

class ReflectionProbeAnchorManager
{
  public:
    struct AnchorEntry
    {
        int32_t pending = 1;
        int32_t refCount = 0;
        Vector3f position;
    };

    // Creates the manager and registers its transform systems / frees it.
    static void Initialize();
    static void Cleanup();
    static ReflectionProbeAnchorManager* Get();

    // A renderer starts / stops using the anchor (0 does nothing).
    void AddAnchor(int32_t instanceID);
    void RemoveAnchor(int32_t instanceID);
    // Resolves pending anchors and refreshes the positions of moved ones.
    void UpdateAnchors();

    bool HasAnchor(int32_t instanceID) const;
    // The stored world position (zero for an unknown or pending anchor).
    Vector3f GetAnchorPosition(int32_t instanceID) const;
    bool IsPending(int32_t instanceID) const;
    // The bounds reflection probes are chosen with: the renderer's own without an anchor,
    // else centred on the anchor's position (the extents kept). An anchor whose game object
    // holds a cube probe the probe manager uses keeps the renderer's bounds and gives that
    // probe's index (among the manager's culled probes) and importance; otherwise both are -1.
    void GetProbeSamplingBounds(int32_t anchorID, const AABB& rendererBounds, AABB& boundsOut, int& probeIndexOut,
                                int& importanceOut) const;

    // The hierarchy of these transforms changed: their anchors wait for the next update.
    void OnHierarchyChanged(const struct TransformAccess* accesses, size_t count);

    // Use Initialize and Cleanup.
    ReflectionProbeAnchorManager();
    ~ReflectionProbeAnchorManager();
    ReflectionProbeAnchorManager(const ReflectionProbeAnchorManager&) = delete;
    ReflectionProbeAnchorManager& operator=(const ReflectionProbeAnchorManager&) = delete;

  private:
    bool Track(int32_t instanceID, AnchorEntry& entry);
    void SetWatched(class Transform& transform, bool watched);

    core::hash_set<int32_t> m_PendingAnchors;
    core::hash_map<int32_t, AnchorEntry> m_Anchors;
    int32_t m_ChangeSystem = -1;
    int32_t m_HierarchySystem = -1;
};

// One probe as culling reads it from the probe manager.
struct ReflectionProbeCullingRecord
{
    Vector3f rotationRows[3]{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Vector3f position;
    uint64_t sceneCullingMask = ~uint64_t(0);
};

struct ReflectionProbeCullingData
{
    const AABB* boxes = nullptr;
    const ReflectionProbeCullingRecord* records = nullptr;
    size_t probeCount = 0;
    Mutex* mutex = nullptr; // held while probe data is read; may be null
};

struct VisibleReflectionProbe
{
    ReflectionProbeCullingRecord probeData;
    AABB bounds;
    int64_t probeIndex = -1;
    bool visible = false;
};

// The output of one pass: the visible candidate indices (after the fence) and the list.
struct ReflectionProbeCullingOutput
{
    dynamic_array<int64_t> visibleIndices{kMemTempJobAlloc};
    size_t visibleCount = 0;
    JobFence fence;
};

// The probes a camera's culling pass considers: what the reflection-probe manager publishes
// while it has probes (null before and after). The arrays must not change while a culling
// pass's jobs run (they hold the mutex while reading). Main thread.
void SetReflectionProbeCullingSource(const ReflectionProbeCullingData* data);
const ReflectionProbeCullingData* GetReflectionProbeCullingSource();

// The candidates of a pass: the probes (in manager order) whose scene culling mask shares a
// bit with the pass's. Appends to `out` (cleared first).
void CollectReflectionProbeCandidates(const ReflectionProbeCullingData& data, uint64_t sceneCullingMask,
                                      dynamic_array<int64_t>& out);

// Nothing is scheduled without candidates. planes: normals inward. The data, candidates and
// output must live until the fence completes.
void ScheduleReflectionProbeCulling(const Plane* planes, int planeCount, const ReflectionProbeCullingData& data,
                                    const int64_t* candidates, size_t candidateCount,
                                    ReflectionProbeCullingOutput& output);
// Every candidate, in candidate order, with whether its box met the planes (call after the
// fence).
void BuildVisibleReflectionProbes(const ReflectionProbeCullingData& data, const int64_t* candidates,
                                  size_t candidateCount, const ReflectionProbeCullingOutput& culled,
                                  dynamic_array<VisibleReflectionProbe>& out);
