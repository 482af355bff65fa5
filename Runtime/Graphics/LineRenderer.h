#pragma once
// LineRenderer: the renderer component that draws a polyline through its points as one
// triangle strip, with width and colour varying along the line (LineParameters). Every
// stroke the user draws is one of these, its points appended while the finger moves.
//
// Storage: the points live in a LinePositions record and the shape settings in a
// LineParameters record, both reference-counted and copy-on-write. The renderer holds one
// reference to each; every geometry job building the line's strip holds another until it
// finishes. Every writer (setters, Reset, CheckConsistency, reading stored data) first
// makes its record exclusive, so a job always reads a stable snapshot.
//
// Drawing: lines have no mesh. Whenever a pass is about to draw lines (the camera's render,
// through the will-render callbacks of renderer type 6), ScheduleGeometryJobs counts the
// strip vertices of every listed line, reserves one range of the frame's dynamic geometry
// buffer for all of them and schedules one batch of jobs that write the strips. Each line
// remembers where its vertices went (its prepared geometry); its render node carries that
// location and draws the strip after the batch's fence. Strip positions are world positions,
// so line nodes are drawn with the identity world matrix.
//
// Threading: setters, preparation and node filling run on the main thread (the worker node
// preparation only reads the prepared geometry); strips are built on job workers.

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/CopyOnWriteRecord.h"
#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Graphics/Renderer.h"

#include <atomic>

struct CullingCallbackCameraInfo;
struct RenderNodePrepareContext;
struct TransformAccess;

// The shared point list of a line.
struct LinePositions : CopyOnWriteRecord<LinePositions>
{
    // An empty record with one reference.
    static LinePositions* Create(MemLabelId label) { return Allocate(label); }

    dynamic_array<Vector3f> positions;

  private:
    friend struct CopyOnWriteRecord<LinePositions>;
    explicit LinePositions(MemLabelId label) : CopyOnWriteRecord(label), positions(label) {}
    ~LinePositions() = default;
    // A copy's capacity equals its size.
    void CopyContentsFrom(const LinePositions& other)
    {
        positions.reserve(other.positions.size());
        positions.assign(other.positions.begin(), other.positions.end());
    }
};

// Where a line's strip was written by the last pass that listed it.
struct LinePreparedGeometry
{
    GeometryJobFenceNumber fence = kInvalidGeometryJobFence;
    GeometryBufferRef buffer;
    uint32_t vertexByteOffset = 0;
    bool lightingData = false;
    // 0: nothing to draw.
    uint64_t vertexCount = 0;
};

// The pass's view frame for line strips: worldToView is the pass's world-to-camera matrix,
// for an orthographic camera moved by the near clip distance along the view axis first;
// viewToWorld its affine inverse.
void CalculateLineViewMatrices(const CullingCallbackCameraInfo& info, Matrix4x4f& worldToView, Matrix4x4f& viewToWorld);

class LineRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LineRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // A strip larger than this (bytes) is not drawn.
    static constexpr uint64_t kMaxStripBytes = 100ull * 1024 * 1024;

    LineRenderer(MemLabelId label, ObjectCreationMode mode);

    // World space on, two points (0, 0, 0) and (0, 0, 1), parameters reset; the loop
    // switch is kept.
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The Renderer check, then the parameters' repairs.
    void CheckConsistency() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    // The point box in the renderer's own space (see UpdateBounds).
    AABB ComputeLocalAABB() const override;

    // ---- points ----
    // A negative count logs an error and uses 0; new points are (0, 0, 0).
    void SetPositionCount(int count);
    // An index outside 0 .. count - 1 logs an error and stores nothing.
    void SetPosition(int index, const Vector3f& position);
    // Overwrites the first min(count, n) points; the count never changes.
    void SetPositions(const Vector3f* positions, size_t n);
    int GetPositionsCount() const { return int(m_Positions->positions.size()); }
    const Vector3f* GetPositions() const { return m_Positions->positions.data(); }
    const LinePositions& GetPositionsRecord() const { return *m_Positions; }

    // ---- settings ----
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The parameters made exclusive for writing (bounds are flagged for an update).
    LineParameters& GetWritableParameters();
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool value) { m_Loop = value; }

    // Start and end of the width curve and the gradient as the managed setters edit them.
    void SetStartWidth(float width);
    void SetEndWidth(float width);
    void SetStartColor(const ColorRGBAf& color);
    void SetEndColor(const ColorRGBAf& color);

    // ---- geometry ----
    // (points built, vertices): points = positions (+ 1 for a loop); 0 vertices below two
    // positions.
    void CalculateVertexCount(int& pointCount, uint32_t& vertexCount) const;
    const LinePreparedGeometry& GetPreparedGeometry() const { return m_Prepared; }
    // The will-render callback of renderer type 6 (renderers, count,
    // const CullingCallbackCameraInfo*): prepares the strips of the listed lines.
    static void ScheduleGeometryJobs(const void* renderers, int32_t count, const void* cameraInfo);

    // Recomputes matrices and both boxes (the renderer update manager's callback).
    void UpdateBounds(const void* jobData, const TransformAccess* access);

    static void InitializeClass();
    static void CleanupClass();

  protected:
    ~LineRenderer() override;

  private:
    void FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded);
    void MakePositionsExclusive() { m_Positions = LinePositions::Unshare(m_Positions); }
    void MakeParametersExclusive() { m_Parameters = LineParameters::Unshare(m_Parameters); }
    MinMaxAABB ComputePointBox() const;

    bool m_UseWorldSpace = false;
    bool m_Loop = false;
    LineParameters* m_Parameters;
    LinePositions* m_Positions;
    LinePreparedGeometry m_Prepared;

    template <class StripRenderer>
    friend void PrepareStripRendererNodes(RenderNodePrepareContext& context, bool threaded, RendererType rendererType);
};

// The line renderers' node preparation over a run of the context (main thread or worker).
void PrepareLineRendererNodes(RenderNodePrepareContext& context, bool threaded);
// Batching words of strip nodes (the lighting flag is added): a line and a trail never share
// a run.
const uint32_t kLineStripBatchKey = 12;
const uint32_t kTrailStripBatchKey = 10;
// Makes a filled node of a line or trail draw its prepared strip: identity world matrix, the
// strip's location in a draw block carved from the request's pages, the strip draw hooks
// (one node, or a run of nodes with one range each) and the kind's batching word.
void AttachStripDrawData(RenderNode& node, const RenderNodePrepareRequest& request,
                         const LinePreparedGeometry& prepared, uint32_t batchKey);

// Registers the LineRenderer class (persistent type 120). Idempotent.
void RegisterLineRendererClass();
