#pragma once
// Culling groups: lists of bounding spheres whose visibility from a target camera and distance
// band from a reference point the engine evaluates every time that camera is culled, sending
// the group's managed wrapper one batch of 8-byte state-change events for the spheres that
// became (or stayed, in another band) visible, then one for the rest that changed.
//
// State byte of a sphere: bit 7 visible, bits 0..6 the band (0 nearer than the first
// threshold, n beyond all n). The sphere array belongs to the caller (the managed side) and
// must not change while a cull runs.
//
// Threading: groups are made, changed and destroyed on the main thread; the evaluation runs
// as jobs that write only the state bytes of their own sphere ranges, and events are sent on
// the main thread after the fence.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdint>
#include <vector>

class Transform;
struct Plane;

struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed side reads 8-byte event records");

enum CullingGroupStateBits : uint8_t
{
    kCullingGroupVisible = 0x80,
    kCullingGroupBandMask = 0x7F,
};

enum CullingGroupError
{
    kCullingGroupOK = 0,
    kCullingGroupCountPastArray, // more spheres than the array holds
    kCullingGroupTooManyBands,   // more than 127 distance bands
    kCullingGroupNegativeCount,
};

class CullingGroup
{
  public:
    // Where a group's batches go (the managed wrapper in the player); null drops them.
    typedef void (*EventSink)(CullingGroup& group, const CullingGroupEvent* events, int count);

    CullingGroup();
    ~CullingGroup();
    // A group on the heap under the Culling memory label, as scripts make them; Destroy
    // frees one (null is ignored).
    static CullingGroup* Create();
    static void Destroy(CullingGroup* group);
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    // The first count spheres of an array of arrayLength (x, y, z, radius); a count past the
    // array is refused and nothing changes. New spheres start invisible in band 0.
    CullingGroupError SetBoundingSpheres(const Vector4f* spheres, int arrayLength, int count);
    // Counts the first count spheres of the array last set; spheres kept keep their states,
    // added ones start invisible in band 0. A count past that array is refused.
    CullingGroupError SetBoundingSphereCount(int count);
    // Band thresholds (distances, ascending); more than 127 are refused.
    CullingGroupError SetBoundingDistances(const float* distances, int count);
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(Transform* transform);
    void SetVisibleBeyondLastBand(bool visible) { m_VisibleBeyondLastBand = visible; }

    int GetSphereCount() const { return m_SphereCount; }
    uint8_t GetState(int sphere) const { return m_CurrentStates[size_t(sphere)]; }
    uint8_t GetReportedState(int sphere) const { return m_PreviousStates[size_t(sphere)]; }

    // The managed wrapper that receives the events (weak or strong).
    void SetWrapper(ScriptingObjectPtr wrapper, bool strong);
    ScriptingObjectPtr GetWrapper() const { return m_Wrapper.Resolve(); }
    void SetEventSink(EventSink sink) { m_Sink = sink; }

    // The manager's bookkeeping.
    int32_t managerIndex = -1;

  private:
    friend class CullingGroupManager;
    void SendEvents();

    ScriptingGCHandle m_Wrapper;
    EventSink m_Sink;
    int32_t m_TargetCamera = 0;
    const Vector4f* m_Spheres = nullptr;
    int m_SphereCount = 0;
    int m_SphereArrayLength = 0;
    std::vector<uint8_t> m_CurrentStates;
    std::vector<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint{0, 0, 0};
    PPtr<Transform> m_ReferenceTransform;
    // Squared thresholds.
    std::vector<float> m_Thresholds;
    bool m_VisibleBeyondLastBand = true;
    std::vector<CullingGroupEvent> m_Events;
};

class CullingGroupManager
{
  public:
    static CullingGroupManager& Get();

    void Add(CullingGroup& group);
    // The last group takes the removed one's slot.
    void Remove(CullingGroup& group);
    size_t GetGroupCount() const { return m_Groups.size(); }
    // A group whose owner went away on another thread (the collector's finalizer): it is
    // destroyed on the main thread, before the next cull evaluates the groups.
    void DestroyOnMainThread(CullingGroup* group);
    void DestroyPending();

    // Evaluates every group against the culled camera (visibility only for the groups that
    // target it) and sends the events of those groups.
    void CullAndSendEvents(const Plane* planes, int planeCount, int32_t cameraInstanceID);

  private:
    std::vector<CullingGroup*> m_Groups;
    std::vector<CullingGroup*> m_PendingDestroy;
};

// The production sink: the managed KolviEngine.CullingGroup.SendEvents. A group whose wrapper
// was collected (its finalizer has not run yet) has nobody to tell: nothing is sent.
void SendCullingGroupEventsToManaged(CullingGroup& group, const CullingGroupEvent* events, int count);
