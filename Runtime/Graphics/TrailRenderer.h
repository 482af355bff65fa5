#pragma once
// TrailRenderer: the renderer component that draws a ribbon behind its moving Transform.
// Whenever the Transform moves farther than the minimum vertex distance it records a timed
// point; points older than the trail's time fall off the end, and the ribbon runs from the
// Transform's current position (the head) through the recorded points to a tail cut exactly
// at that age. Shape and colour come from a LineParameters record, shared with the line
// renderer; the strip is built by the same geometry-job pipeline (StripJobBatch, BuildLine).
//
// Storage: the points live in a TrailPoints record used as a ring (the renderer keeps the
// oldest and newest index and the count); the record and the parameters are
// reference-counted and copy-on-write like the line's, so a geometry job building from a
// snapshot never sees a later edit. Points are world positions with the game time they
// were recorded at; they are not saved.
//
// Points are recorded while the trail is in the renderer scene: its Transform is then
// watched by the point-adding change system as well as by the renderer kind's own, and the
// renderer update manager's callback adds and drops points when the Transform moves.
// Expired points are also dropped when a pass prepares the trail; only then does a trail
// set to destroy itself destroy its game object once it has emptied.
//
// Threading: points are added and dropped on the main thread, or in the update manager's
// change callback for this trail's Transform (one job per Transform while the main thread
// waits); strips are built on job workers from the job's own snapshot.

#include "Runtime/Graphics/LineRenderer.h"

#include <atomic>
#include <cstdint>

struct RendererUpdateJobData;

// One recorded point: world position, game time when recorded, and whether the trail was
// emitting then (points recorded while not emitting have width 0).
struct TrailPoint
{
    Vector3f position;
    float time = 0.0f;
    uint8_t emitting = 1;
};

// The shared point storage of a trail (a ring; its indices live in the renderer).
struct TrailPoints : CopyOnWriteRecord<TrailPoints>
{
    // An empty record with one reference.
    static TrailPoints* Create(MemLabelId label) { return Allocate(label); }

    dynamic_array<TrailPoint> points;

  private:
    friend struct CopyOnWriteRecord<TrailPoints>;
    explicit TrailPoints(MemLabelId label) : CopyOnWriteRecord(label), points(label) {}
    ~TrailPoints() = default;
    // A copy's capacity equals its size.
    void CopyContentsFrom(const TrailPoints& other)
    {
        points.reserve(other.points.size());
        points.assign(other.points.begin(), other.points.end());
    }
};

// The strip builder's input for a trail: output point 0 is the head (width factor 1 when
// `headEmitting`, else 0), points 1 .. storedCount the stored points from newest to oldest
// (factor 1 or 0 by their emitting byte). With three output points or more the oldest is
// moved towards the next one so that the ribbon ends where the age is exactly `time` at
// `now`. `positions` and `widths` hold storedCount + 1 entries; the ring holds `storedCount`
// points from index `oldest` on, wrapping at `ringSize`.
void GatherTrailPoints(const TrailPoint* ring, int ringSize, int oldest, int storedCount, const Vector3f& head,
                       bool headEmitting, float now, float time, Vector3f* positions, float* widths);

class TrailRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

  public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);

    // Points live 5 seconds, a point every 0.1 units; parameters reset; no points.
    void Reset() override;
    // The parameters' repairs only.
    void CheckConsistency() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    // The point box grown to the Transform's position and widened by half the width, in
    // the renderer's own space.
    AABB ComputeLocalAABB() const override;

    // ---- points ----
    // Records a point (position, time, the current emitting switch) as the newest; grows the
    // ring when it is full.
    void AddPosition(const Vector3f& position, float time);
    // Records the point only when the trail is empty or the point lies farther than the
    // minimum vertex distance from the newest one.
    void AddPositionIfFarEnough(const Vector3f& position, float time);
    // Drops the points that expired by `now` (the oldest stays until the one after it
    // expires too, so that the tail can be cut between them; a last single point goes once
    // it expired). With `testAutodestruct`, a trail set to destroy itself that had points
    // and is now empty destroys its game object (at the next processing of delayed calls).
    void RemoveOldPoints(bool testAutodestruct, float now);
    int GetPointCount() const { return m_Count; }
    // Point i of the ring, 0 the oldest.
    const TrailPoint& GetPoint(int i) const;
    const TrailPoints& GetPointsRecord() const { return *m_Points; }
    int GetOldestIndex() const { return m_Oldest; }
    bool HadPoints() const { return m_HadPoints; }
    // Empty: minimum above maximum.
    void GetPointBox(Vector3f& min, Vector3f& max) const
    {
        min = m_BoxMin;
        max = m_BoxMax;
    }

    // ---- settings ----
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The parameters made exclusive for writing (bounds are flagged for an update).
    LineParameters& GetWritableParameters();
    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    bool GetEmitting() const { return m_Emitting; }
    void SetEmitting(bool value) { m_Emitting = value; }

    // ---- geometry ----
    // (points built, vertices): points = stored points + 1 (the head), 0 for an empty trail.
    void CalculateVertexCount(int& pointCount, uint32_t& vertexCount) const;
    const LinePreparedGeometry& GetPreparedGeometry() const { return m_Prepared; }
    // The will-render callback of renderer type 5 (renderers, count,
    // const CullingCallbackCameraInfo*): drops expired points and prepares the strips of
    // the listed trails.
    static void ScheduleGeometryJobs(const void* renderers, int32_t count, const void* cameraInfo);

    // The renderer update manager's callback for this trail's changed Transform: with the
    // point-adding system's bit in `changed`, records and drops points at game time `now`
    // and keeps the point box; with the kind's own bit, stores matrices and both boxes.
    void UpdateTransformInfo(const TransformAccess* access, uint64_t changed, uint64_t addPointBit,
                             const RendererUpdateJobData& jobData, float now);

    // The index of the point-adding change system (-1 before the class is initialised).
    static int32_t GetAddPointSystem();
    static void InitializeClass();
    static void CleanupClass();

  protected:
    ~TrailRenderer() override;
    void AddToScene() override;
    void RemoveFromScene() override;

  private:
    void FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded);
    void MakePointsExclusive() { m_Points = TrailPoints::Unshare(m_Points); }
    void MakeParametersExclusive() { m_Parameters = LineParameters::Unshare(m_Parameters); }
    int RingSize() const { return int(m_Points->points.size()); }
    void DropOldest();
    void EmptyBox();
    void RecomputeBox(const Vector3f& fallback);
    // The world box: the point box (zero vectors when empty) grown to `position` and widened
    // by half the width multiplier.
    AABB WorldBoxAround(const Vector3f& position) const;
    void WatchForPoints(bool watch);

    bool m_BoxDirty = true;
    bool m_HadPoints = false;
    TrailPoints* m_Points;
    int32_t m_Newest = 0;
    int32_t m_Oldest = 0;
    int32_t m_Count = 0;
    Vector3f m_BoxMin;
    Vector3f m_BoxMax;
    LineParameters* m_Parameters;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    bool m_Emitting = true;
    LinePreparedGeometry m_Prepared;

    template <class StripRenderer>
    friend void PrepareStripRendererNodes(RenderNodePrepareContext& context, bool threaded, RendererType rendererType);
};

// The trail renderers' node preparation over a run of the context (main thread or worker).
void PrepareTrailRendererNodes(RenderNodePrepareContext& context, bool threaded);

// Registers the TrailRenderer class (persistent type 96). Idempotent.
void RegisterTrailRendererClass();
