/*
 * Draws a ribbon behind a moving Transform from a ring of timed world-space points. Transform
 * changes reach UpdateTransformInfo through the renderer update manager; it adds points, drops
 * expired ones and keeps the bounds. Before a pass, ScheduleGeometryJobs expires points again,
 * sizes the geometry and hands each job a snapshot, from which the job gathers positions and
 * writes vertices; node preparation then attaches the prepared range. Points and line parameters
 * are reference-counted records shared with running jobs, so code that changes them first calls
 * MakePointsExclusive or MakeParametersExclusive.
 */
#include "Runtime/Graphics/TrailRenderer.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/CullingCallbackCameraInfo.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LineParametersTransfer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/StripJobBatch.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Ties InitializeClass and CleanupClass to the class's registration, so the change system and the
// render callback live as long as the class does.
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(TrailRenderer, "TrailRenderer", "Core", 96, &TrailRenderer::InitializeClass,
                                        nullptr, &TrailRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

namespace
{
    // Position, rotation and scale changes move the head.
    constexpr uint32_t kAddPointChangeKinds = TransformChangeKindBit(kChangePosition) |
                                              TransformChangeKindBit(kChangeRotation) |
                                              TransformChangeKindBit(kChangeScale);
    // Index of the change system in the dispatcher, or -1 while none is registered.
    int32_t s_AddPointSystem = -1;

    uint64_t AddPointBit()
    {
        // System 3 gives the mask 8. Without a system the mask is 0, so the test in
        // UpdateTransformInfo never passes and no points are added.
        return s_AddPointSystem >= 0 ? uint64_t(1) << s_AddPointSystem : 0;
    }

    // The frame's game time, as scripts read it.
    float FrameGameTime()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? float(time->GetCurTime()) : 0.0f;
    }

    // One strip job: the snapshot it builds from, the frame it builds in and what the tail
    // cut needs.
    struct TrailJobRecord
    {
        // Both records are retained when the job is scheduled. Exactly one side releases them: the
        // job itself, or the callback given to Schedule when the jobs cannot run.
        LineParameters* parameters;
        TrailPoints* points;
        Matrix4x4f worldToView;
        Matrix4x4f viewToWorld;
        int32_t pointCount; // stored points + the head
        // Ring index of the oldest stored point, copied because the trail's own index may move on
        // while the job runs.
        int32_t oldest;
        Vector3f head;
        // Frame time and point lifetime, from which the job works out how much of the oldest
        // segment has expired.
        float now;
        float time;
        float shadowBias;
        bool emitting;
    };

    // The update-manager job data of trails: the shared part, the point-adding system's bit
    // and the frame's game time (read once on the main thread).
    struct TrailUpdateJobData : RendererUpdateJobData
    {
        // Stays 0 when no change system exists, which turns point adding off.
        uint64_t addPointBit = 0;
        float now = 0.0f;
    };

    // The casts are unchecked, so the renderer must really be a TrailRenderer. That holds for
    // lists delivered under kRendererTrail.
    TrailRenderer& TrailOf(const BaseRenderer* renderer)
    {
        return *static_cast<TrailRenderer*>(static_cast<Renderer*>(const_cast<BaseRenderer*>(renderer)));
    }

    // Builds the vertices of one trail. Items and records run in parallel, so the same index picks
    // the output range and its snapshot. It touches no TrailRenderer, only the record and the two
    // reference-counted objects.
    void BuildTrailStripJob(void* data, unsigned index)
    {
        StripJobBlock<TrailJobRecord>& batch = *static_cast<StripJobBlock<TrailJobRecord>*>(data);
        const DynamicVBOGeometryJobItem& item = batch.header.items[index];
        TrailJobRecord& record = batch.records[index];
        if (item.vertexWrite != nullptr)
        {
            // Up to about 2000 bytes each on the stack, temporary memory above.
            ALLOC_TEMP(positions, Vector3f, size_t(record.pointCount));
            ALLOC_TEMP(widths, float, size_t(record.pointCount));
            const TrailPoints& points = *record.points;
            // The stored count is one less than pointCount because the head is passed separately
            // and fills the first output slot.
            GatherTrailPoints(points.points.data(), int(points.points.size()), record.oldest, record.pointCount - 1,
                              record.head, record.emitting, record.now, record.time, positions, widths);
            uint8_t* output = static_cast<uint8_t*>(item.vertexWrite);
            BuildLine(output, *record.parameters, record.worldToView, record.viewToWorld, positions, widths,
                      record.pointCount, false, record.shadowBias);
        }
        // A slot the device mapped no range for writes nothing but still lets go.
        record.points->Release();
        record.parameters->Release();
        // The pointers are cleared because the references behind them are gone and the objects may
        // already be freed.
        record.points = nullptr;
        record.parameters = nullptr;
    }

    // Called with the Transforms that changed and one change mask for each. It reaches the trails
    // through the game object, because changes are tracked per Transform and not per renderer.
    void UpdateTrailRenderers(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t* masks,
                              unsigned count)
    {
        const TrailUpdateJobData& data = *static_cast<const TrailUpdateJobData*>(jobData);
        for (unsigned i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            // Goes through all components without stopping at the first match, since one game
            // object can carry several trails.
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
                if (component != nullptr && component->IsDerivedFrom<TrailRenderer>())
                    static_cast<TrailRenderer*>(component)->UpdateTransformInfo(&accesses[i], masks[i],
                                                                                data.addPointBit, data, data.now);
            }
        }
    }

    RendererUpdateJobData* PrepareTrailUpdates(RendererScene& scene, MemLabelId label, uint32_t)
    {
        TrailUpdateJobData* data = KOLVI_NEW(TrailUpdateJobData, label)();
        RendererUpdateUtility::InitJobData(*data, scene);
        data->addPointBit = AddPointBit();
        data->now = FrameGameTime();
        return data;
    }

    // The data depends on the scene and not on the renderer, so a single update uses the same
    // preparation as a full one.
    RendererUpdateJobData* PrepareTrailUpdate(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return PrepareTrailUpdates(scene, label, kRendererTrail);
    }

    void FinishTrailUpdates(RendererUpdateJobData* jobData, MemLabelId label)
    {
        // Cast back to the type PrepareTrailUpdates allocated before deleting; the label must be
        // the one used there too.
        TrailUpdateJobData* data = static_cast<TrailUpdateJobData*>(jobData);
        KOLVI_DELETE(data, label);
    }

    void RegisterAddPointSystem()
    {
        // Does nothing once a system is registered or while there is no dispatcher, so
        // InitializeClass and the manager's registration can call it in either order.
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (s_AddPointSystem < 0 && dispatch != nullptr)
            s_AddPointSystem = dispatch->RegisterSystem("gTrailRendererAddPointSystem", kAddPointChangeKinds);
    }

    void RegisterTrailRendererUpdates(RendererUpdateManager& manager)
    {
        // The kind's interest carries the point-adding system's bit, so that system has to
        // exist first (a manager made before the class was initialised registers it here).
        RegisterAddPointSystem();
        manager.RegisterRendererType(kRendererTrail, AddPointBit(), &UpdateTrailRenderers, &PrepareTrailUpdates,
                                     &PrepareTrailUpdate, &FinishTrailUpdates);
    }

    void TrailMainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareTrailRendererNodes(context, false);
    }

    void TrailWorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareTrailRendererNodes(context, true);
    }

    // Stored colours of version 1: five four-byte colours.
    struct DeprecatedColors
    {
        LineTransfer::ByteColor colors[5];
        static const char* GetTypeString() { return "DeprecatedColors"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // These are the names the old data was stored under, so changing one would lose that
            // colour.
            static const char* const kNames[5] = {"m_Color0", "m_Color1", "m_Color2", "m_Color3", "m_Color4"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };
} // namespace

// ---- job points ----

void GatherTrailPoints(const TrailPoint* ring, int ringSize, int oldest, int storedCount, const Vector3f& head,
                       bool headEmitting, float now, float time, Vector3f* positions, float* widths)
{
    // Output runs from newest to oldest: the head at index 0, then the stored points. Both arrays
    // need storedCount + 1 entries.
    positions[0] = head;
    // A point that was not emitting gets width 0, which closes the ribbon there without breaking
    // the strip.
    widths[0] = headEmitting ? 1.0f : 0.0f;
    for (int i = 0; i < storedCount; ++i)
    {
        // Walks back from the newest. With a ring of 4, oldest 2 and 3 stored points, the slots
        // read are 0, 3 and 2.
        const TrailPoint& point = ring[(oldest + storedCount - 1 - i) % ringSize];
        positions[1 + i] = point.position;
        widths[1 + i] = point.emitting ? 1.0f : 0.0f;
    }
    const int pointCount = storedCount + 1;
    // Cutting the tail needs two stored points to move between; with fewer, the arrays stay as
    // they are.
    if (pointCount < 3)
        return;
    const float oldestTime = ring[oldest].time;
    const float nextTime = ring[(oldest + 1) % ringSize].time;
    // The share of the last segment that has outlived the trail. With now 10, time 5 and points at
    // 4 and 6, it is (10 - 5 - 4) / 2 = 0.5, so the tail moves halfway to the next point. The tiny
    // lower bound avoids dividing by zero when both points have the same time.
    float x = (now - time - oldestTime) / std::max(nextTime - oldestTime, 1e-9f);
    // Below 0 the oldest point has not expired and stays put; above 1 the tail would run past the
    // next point.
    x = std::min(std::max(x, 0.0f), 1.0f);
    Vector3f& tail = positions[pointCount - 1];
    // Shortens the trail smoothly between point removals instead of by a whole segment at a time.
    // Only the job's copy changes, not the ring.
    tail = Lerp(tail, positions[pointCount - 2], x);
}

// ---- the component ----

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererTrail, label, mode), m_Points(TrailPoints::Create(label)),
      m_Parameters(LineParameters::Create(label))
{
    // The parameters are reset here directly, as no job can hold a record that was just created.
    m_Parameters->Reset();
    EmptyBox();
    // Trails keep motion vectors but take no probes.
    uint32_t& flags = GetWritableRendererData().flags;
    flags &= ~(kReflectionProbeUsageMask | kLightProbeUsageMask);
}

TrailRenderer::~TrailRenderer()
{
    // A job still running keeps its own references; the records go with the last one.
    m_Parameters->Release();
    m_Points->Release();
}

// Reads and writes the trail's settings and converts version 1 data. The points are not stored.
template <class TransferFunction> void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading overwrites the parameters, which a running job may still be using; writing leaves
    // them shared.
    if (transfer.IsReading())
        MakeParametersExclusive();
    transfer.Transfer(m_Time, "m_Time");
    TransferLineParameters(*m_Parameters, transfer);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Transfer(m_Emitting, "m_Emitting");
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // Older trails stored a start and an end width and five colours along the trail.
        float startWidth = 1.0f, endWidth = 1.0f;
        // The old fields are read into locals and converted below, after the current parameters,
        // so the converted values win.
        DeprecatedColors colors;
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        LineParameters& p = *m_Parameters;
        const float larger = std::max(startWidth, endWidth);
        // The curve is scaled so that its larger end is at most 1. Widths 2 and 1 give multiplier
        // 2 and keys 1 and 0.5; widths 0.5 and 0.2 keep multiplier 1 and are stored unchanged. The
        // multiplier is therefore never zero in the divisions below.
        p.widthMultiplier = larger > 1.0f ? larger : 1.0f;
        AnimationCurve::KeyframeContainer& keys = p.widthCurve.GetKeys();
        keys.clear();
        keys.push_back(AnimationCurve::Keyframe(0.0f, startWidth / p.widthMultiplier));
        keys.push_back(AnimationCurve::Keyframe(1.0f, endWidth / p.widthMultiplier));
        // The keys were edited in place, so values cached from the old keys have to be dropped.
        p.widthCurve.InvalidateCache();
        Gradient::ColorKey colorKeys[5];
        Gradient::AlphaKey alphaKeys[5];
        for (int i = 0; i < 5; ++i)
        {
            const LineTransfer::ByteColor& c = colors.colors[i];
            // The five colours sit at 0, 0.25, 0.5, 0.75 and 1 along the trail. Alpha goes into
            // its own keys, so the colour keys carry 1.
            colorKeys[i] = {ColorRGBAf(c.Channel(0), c.Channel(1), c.Channel(2), 1.0f), float(i) * 0.25f};
            alphaKeys[i] = {c.Channel(3), float(i) * 0.25f};
        }
        p.colorGradient.SetColorKeys(colorKeys, 5);
        p.colorGradient.SetAlphaKeys(alphaKeys, 5);
    }
    // A reloaded trail that does not destroy itself forgets that it had points.
    if (transfer.IsReading() && !m_Autodestruct)
        m_HadPoints = false;
}

void TrailRenderer::InitializeClass()
{
    // Comes before the update registration below, which puts this system's bit into the kind's
    // interest mask.
    RegisterAddPointSystem();
    RegisterRenderNodePrepareCallbacks(kRendererTrail, &TrailMainThreadPrepare, &TrailWorkerPrepare, nullptr, nullptr,
                                       nullptr);
    AddRendererKindRegistration(&RegisterTrailRendererUpdates);
    GlobalCallbacks::Get().willRender[kRendererTrail].Register(&TrailRenderer::ScheduleGeometryJobs);
}

void TrailRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->UnregisterSystem(s_AddPointSystem);
    // Back to -1, so a later initialisation registers a new system instead of using a stale index.
    s_AddPointSystem = -1;
    // Must match the registration in InitializeClass, or the callback would outlast the class.
    GlobalCallbacks::Get().willRender[kRendererTrail].Unregister(&TrailRenderer::ScheduleGeometryJobs);
}

int32_t TrailRenderer::GetAddPointSystem()
{
    return s_AddPointSystem;
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    MakeParametersExclusive();
    m_Parameters->Reset();
    // A running job keeps the old points; without this, freeing the array would pull them from
    // under it.
    MakePointsExclusive();
    m_Points->points.clear_dealloc();
    // The indices refer to the ring just emptied and have to restart with it.
    m_Newest = m_Oldest = m_Count = 0;
    EmptyBox();
    // The bounds depended on the points and the width, so they need computing again.
    TransformChanged();
}

void TrailRenderer::CheckConsistency()
{
    // The generic renderer check has nothing to repair on a trail.
    MakeParametersExclusive();
    m_Parameters->CheckConsistency();
}

LineParameters& TrailRenderer::GetWritableParameters()
{
    // The caller writes through the returned reference, so it should do so at once and not keep
    // it: after the next ScheduleGeometryJobs the record may be shared with a job again.
    MakeParametersExclusive();
    // The width multiplier widens the box.
    TransformChanged();
    return *m_Parameters;
}

// ---- scene membership ----

void TrailRenderer::WatchForPoints(bool watch)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // Without a dispatcher, a system or a Transform with storage there is nothing to watch, and
    // the call does nothing.
    if (dispatch == nullptr || s_AddPointSystem < 0 || transform == nullptr || !transform->HasStorage())
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // Interest is one flag per Transform and system, shared by all trails on the game object.
    // RemoveFromScene therefore looks for other trails before clearing it.
    dispatch->SetSystemInterested(*access.hierarchy, access.index, s_AddPointSystem, watch);
}

void TrailRenderer::AddToScene()
{
    Super::AddToScene();
    // The base call may leave the renderer out of the scene, so the result is checked before
    // watching.
    if (IsInScene())
        WatchForPoints(true);
}

void TrailRenderer::RemoveFromScene()
{
    Super::RemoveFromScene();
    // Another trail of the game object still in the scene keeps the Transform watched.
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(i);
            // This trail is left out explicitly, so only another trail can keep the watch alive.
            if (component != nullptr && component != this && component->IsDerivedFrom<TrailRenderer>() &&
                static_cast<TrailRenderer*>(component)->IsInScene())
                return;
        }
    }
    WatchForPoints(false);
}

// ---- points ----

const TrailPoint& TrailRenderer::GetPoint(int i) const
{
    // Index 0 is the oldest point and m_Count - 1 the newest. With a ring of 4 and oldest 3, point
    // 2 is in slot 1. The index is not checked.
    return m_Points->points[size_t((m_Oldest + i) % RingSize())];
}

// Appends a point without a distance test and makes it the newest. The ring grows by one slot only
// when every slot is in use; otherwise slots freed by DropOldest are used again.
void TrailRenderer::AddPosition(const Vector3f& position, float time)
{
    // Has to come before the reference to the ring is taken, because it may put another record in
    // m_Points.
    MakePointsExclusive();
    dynamic_array<TrailPoint>& ring = m_Points->points;
    if (m_Count == RingSize())
    {
        // Full: put the points in order at the front and append a slot.
        ALLOC_TEMP(ordered, TrailPoint, size_t(m_Count));
        // With 3 points and oldest 1, the slots are read as 1, 2, 0 and written back to 0, 1, 2;
        // the new point then goes into slot 3. Growing without reordering would put the new slot
        // in the middle of the sequence.
        for (int i = 0; i < m_Count; ++i)
            ordered[i] = ring[size_t((m_Oldest + i) % std::max(m_Count, 1))];
        ring.push_back(TrailPoint());
        std::copy(ordered, ordered + m_Count, ring.begin());
        m_Oldest = 0;
        // m_Count is still the old count here, which is the index of the slot just appended.
        m_Newest = m_Count;
    }
    else
        m_Newest = (m_Newest + 1) % RingSize();
    ++m_Count;
    TrailPoint& point = ring[size_t(m_Newest)];
    point.position = position;
    point.time = time;
    // Stored with each point, so switching emission later leaves the parts already laid down as
    // they were.
    point.emitting = m_Emitting ? 1 : 0;
}

void TrailRenderer::AddPositionIfFarEnough(const Vector3f& position, float time)
{
    // An empty trail has nothing to measure from, so its first point is added wherever it is.
    if (m_Count > 0)
    {
        const Vector3f newest = m_Points->points[size_t(m_Newest)].position;
        // Squared lengths avoid a square root. The negated comparison also turns away a NaN
        // distance, and a move of exactly the minimum adds nothing.
        if (!(SqrMagnitude(position - newest) > m_MinVertexDistance * m_MinVertexDistance))
            return;
    }
    AddPosition(position, time);
}

// Needs at least one stored point. Only the indices move; the slot keeps its contents, so a job
// reading the same ring is not disturbed.
void TrailRenderer::DropOldest()
{
    m_Oldest = (m_Oldest + 1) % RingSize();
    --m_Count;
    // A box can grow by one point but cannot shrink by one, so it has to be rebuilt from the
    // points that remain.
    m_BoxDirty = true;
}

// Drops expired points from the old end. Transform updates pass false for testAutodestruct, so
// only ScheduleGeometryJobs can destroy the game object.
void TrailRenderer::RemoveOldPoints(bool testAutodestruct, float now)
{
    const dynamic_array<TrailPoint>& ring = m_Points->points;
    // Tests the second-oldest point, not the oldest. With lifetime 5 and now 10, points at 4 and 6
    // both stay although the first has expired, because GatherTrailPoints still needs it as the
    // start of the segment it cuts.
    while (m_Count >= 2 && ring[size_t((m_Oldest + 1) % RingSize())].time + m_Time < now)
        DropOldest();
    // The last point has no successor to wait for, so it goes by its own age.
    if (m_Count == 1 && ring[size_t(m_Oldest)].time + m_Time < now)
        DropOldest();
    if (m_Count == 0)
    {
        // m_HadPoints keeps a trail that has not yet moved from destroying its game object before
        // it has drawn anything.
        if (testAutodestruct && m_Autodestruct && m_HadPoints && IsPlaying())
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        return;
    }
    m_HadPoints = true;
}

// ---- bounds ----

void TrailRenderer::EmptyBox()
{
    // Inverted infinite bounds are the neutral start for min and max: the first point merged in
    // becomes the whole box.
    const float inf = std::numeric_limits<float>::infinity();
    m_BoxMin = Vector3f(inf, inf, inf);
    m_BoxMax = Vector3f(-inf, -inf, -inf);
}

void TrailRenderer::RecomputeBox(const Vector3f& fallback)
{
    if (m_Count == 0)
    {
        // With no points the box shrinks to the given position, which keeps it finite.
        m_BoxMin = m_BoxMax = fallback;
        return;
    }
    EmptyBox();
    for (int i = 0; i < m_Count; ++i)
    {
        const Vector3f& p = GetPoint(i).position;
        m_BoxMin = min(m_BoxMin, p);
        m_BoxMax = max(m_BoxMax, p);
    }
}

// World bounds of the stored points and the given position, which callers set to the Transform's
// position because the ribbon's head reaches it without being a stored point.
AABB TrailRenderer::WorldBoxAround(const Vector3f& position) const
{
    const float inf = std::numeric_limits<float>::infinity();
    const bool empty = (m_BoxMin.x == inf && m_BoxMin.y == inf && m_BoxMin.z == inf) ||
                       (m_BoxMax.x == -inf && m_BoxMax.y == -inf && m_BoxMax.z == -inf);
    Vector3f lo = empty ? Vector3f::zero : m_BoxMin;
    Vector3f hi = empty ? Vector3f::zero : m_BoxMax;
    lo = min(lo, position);
    hi = max(hi, position);
    // The ribbon extends half its width to each side. On one axis, points from 0 to 4, a position
    // of 6 and a multiplier of 2 give centre 3 and extent 3 + 1 = 4.
    const float half = m_Parameters->widthMultiplier * 0.5f;
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(half, half, half));
}

// The points are in world space, so the box is built there and then carried into local space with
// the inverse matrix.
AABB TrailRenderer::ComputeLocalAABB() const
{
    const Matrix4x4f& world = GetTransformInfoRaw().worldMatrix;
    const AABB worldBox = WorldBoxAround(world.GetPosition());
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(world, worldToLocal);
    AABB local;
    TransformAABBByExtents(worldBox, worldToLocal, local);
    return local;
}

// Handles two independent kinds of change: the add-point bit updates points and box, the scene's
// system bit stores matrix and bounds. The points come first, so the stored bounds already include
// them.
void TrailRenderer::UpdateTransformInfo(const TransformAccess* access, uint64_t changed, uint64_t addPointBit,
                                        const RendererUpdateJobData& jobData, float now)
{
    const Matrix4x4f world = RendererUpdateUtility::ComputeWorldMatrix(*this, access);
    const Vector3f position = world.GetPosition();
    // This part reads the previous matrix through GetTransformInfoRaw, so it has to run before
    // StoreRendererTransform replaces it.
    if ((changed & addPointBit) != 0)
    {
        // The first move of an empty trail starts it where the Transform was before.
        if (m_Count == 0 && GetTransformFrame() != -1)
            AddPosition(GetTransformInfoRaw().worldMatrix.GetPosition(), now);
        // If the starting point was just added, this measures from it, so a first move shorter
        // than the minimum distance leaves one point and not two.
        AddPositionIfFarEnough(position, now);
        RemoveOldPoints(false, now);
        // Also picks up points that ScheduleGeometryJobs dropped since the last move.
        if (m_BoxDirty)
        {
            RecomputeBox(position);
            m_BoxDirty = false;
        }
        else if (m_Count > 0)
        {
            // Nothing was dropped, so merging the newest point is enough. If no point was added
            // this time, merging it again changes nothing.
            const Vector3f& newest = m_Points->points[size_t(m_Newest)].position;
            m_BoxMin = min(m_BoxMin, newest);
            m_BoxMax = max(m_BoxMax, newest);
        }
    }
    if ((changed & jobData.systemBit) != 0)
    {
        const AABB worldBox = WorldBoxAround(position);
        Matrix4x4f worldToLocal;
        Matrix4x4f::InvertAffine(world, worldToLocal);
        AABB local;
        TransformAABBByExtents(worldBox, worldToLocal, local);
        RendererUpdateUtility::StoreRendererTransform(jobData, *this, world, local, worldBox);
    }
}

// ---- geometry ----

void TrailRenderer::CalculateVertexCount(int& pointCount, uint32_t& vertexCount) const
{
    // The head adds one point to the stored ones, so 3 stored points give 4. With none stored the
    // head alone draws nothing.
    pointCount = m_Count > 0 ? m_Count + 1 : 0;
    vertexCount = pointCount == 0 ? 0 : GetLineVertexCount(*m_Parameters, pointCount, false);
}

// Runs as the willRender callback with a list of trail renderers and the camera of the pass. The
// first loop expires points for all trails; the second sizes each trail's geometry and records a
// job for it.
void TrailRenderer::ScheduleGeometryJobs(const void* rendererList, int32_t count, const void* cameraInfo)
{
    if (count <= 0 || rendererList == nullptr || cameraInfo == nullptr)
        return;
    const BaseRenderer* const* renderers = static_cast<const BaseRenderer* const*>(rendererList);
    const CullingCallbackCameraInfo& info = *static_cast<const CullingCallbackCameraInfo*>(cameraInfo);
    const float now = FrameGameTime();
    // Expiry and autodestruction happen whether or not a device draws.
    for (int32_t i = 0; i < count; ++i)
    {
        TrailRenderer& trail = TrailOf(renderers[i]);
        // Cleared for every trail first, so one skipped below keeps no geometry from an earlier
        // pass and AddAsRenderNode leaves it out.
        trail.m_Prepared = LinePreparedGeometry();
        trail.RemoveOldPoints(true, now);
    }
    if (!HasGfxDevice())
        return;

    Matrix4x4f worldToView, viewToWorld;
    // Shared by every trail in the pass except those aligned to the Transform, which replace it
    // below.
    CalculateLineViewMatrices(info, worldToView, viewToWorld);
    StripJobBatch<TrailJobRecord> batch(count);
    for (int32_t i = 0; i < count; ++i)
    {
        TrailRenderer& trail = TrailOf(renderers[i]);
        int pointCount = 0;
        uint32_t vertexCount = 0;
        trail.CalculateVertexCount(pointCount, vertexCount);
        if (pointCount < 2 || vertexCount == 0)
            continue;
        const LineParameters& parameters = *trail.m_Parameters;
        TrailJobRecord* record =
            batch.Add(trail.m_Prepared, vertexCount, GetLineVertexStride(parameters), parameters.generateLightingData);
        // No record means no job for this trail, so no references are taken for it.
        if (record == nullptr)
            continue;
        record->parameters = trail.m_Parameters;
        record->points = trail.m_Points;
        // Retained before the jobs are scheduled, so the records outlive the trail or a later
        // change to it if the job is still running.
        record->parameters->Retain();
        record->points->Retain();
        record->pointCount = pointCount;
        record->oldest = trail.m_Oldest;
        const Matrix4x4f& world = trail.GetTransformInfoRaw().worldMatrix;
        record->head = world.GetPosition();
        record->now = now;
        record->time = trail.m_Time;
        // The bias applies only when the pass draws shadow casters.
        record->shadowBias = info.shadowCasterPass ? parameters.shadowBias : 0.0f;
        record->emitting = trail.m_Emitting;
        record->worldToView = worldToView;
        record->viewToWorld = viewToWorld;
        if (parameters.alignment == kLineAlignmentTransformZ)
        {
            // A frame on the Transform's axes looking along +Z, its eye beyond the point box,
            // so that the ribbon faces along Z wherever the camera is. Points are world
            // positions: the frame has no translation of the Transform's own.
            const Vector3f x = world.GetAxisX(), y = world.GetAxisY(), z = world.GetAxisZ();
            float h = 0.0f;
            // An empty box has its minimum at plus infinity and fails this test, so h stays 0
            // instead of becoming infinite.
            if (trail.m_BoxMin.x <= trail.m_BoxMax.x)
            {
                const Vector3f half = (trail.m_BoxMax - trail.m_BoxMin) * 0.5f;
                h = std::max(half.x, std::max(half.y, half.z));
            }
            Matrix4x4f frame;
            frame.SetColumn(0, Vector4f(x.x, x.y, x.z, 0.0f));
            frame.SetColumn(1, Vector4f(y.x, y.y, y.z, 0.0f));
            frame.SetColumn(2, Vector4f(z.x, z.y, z.z, 0.0f));
            // A box of 4 x 2 x 6 has halves 2, 1 and 3, so h is 3 and the origin lies 4 along the
            // Z axis.
            const Vector3f origin = z * (1.0f + h);
            frame.SetColumn(3, Vector4f(origin.x, origin.y, origin.z, 1.0f));
            record->viewToWorld = frame;
            // The two matrices must stay inverses of each other, since BuildLine receives both.
            Matrix4x4f::InvertAffine(frame, record->worldToView);
        }
    }
    // When nothing can be written, no trail draws this pass and the snapshots go back.
    batch.Schedule(&BuildTrailStripJob,
                   [](TrailJobRecord& record)
                   {
                       // BuildTrailStripJob does not run for these records, so the references it
                       // would have released are given back here.
                       record.points->Release();
                       record.parameters->Release();
                   });
}

// ---- render nodes ----

void TrailRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded)
{
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRendererNode(node, request, threaded);
    // Takes the range set by the last ScheduleGeometryJobs, which therefore has to run before node
    // preparation.
    AttachStripDrawData(node, request, m_Prepared, kTrailStripBatchKey);
}

int TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    // Returning -1 means no node: the trail had too few points or got no geometry this pass.
    if (m_Prepared.vertexCount == 0)
        return -1;
    FillNode(queue, request, false);
    return request.nodeIndex;
}

void PrepareTrailRendererNodes(RenderNodePrepareContext& context, bool threaded)
{
    PrepareStripRendererNodes<TrailRenderer>(context, threaded, kRendererTrail);
}

void RegisterTrailRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // The base renderer class is registered before the class derived from it.
    RegisterRendererClass();
    RegisterClass_TrailRenderer();
}
