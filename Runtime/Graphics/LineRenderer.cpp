/*
 * Turns point lists and shape settings into vertex strips and hands their location to render
 * nodes. Setters and loading write to exclusive copies of two shared records and flag the bounds,
 * which the update manager later recomputes through UpdateBounds. For a pass, ScheduleGeometryJobs
 * must run before node filling: it clears and refills m_Prepared and gives each job its own
 * references to the records. FillNode then copies m_Prepared into the node's draw data, and a line
 * with no prepared vertices gets no node from AddAsRenderNode.
 */
#include "Runtime/Graphics/LineRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/CullingCallbackCameraInfo.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/LineParametersTransfer.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/StripJobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LineRenderer, "LineRenderer", "Core", 120, &LineRenderer::InitializeClass,
                                        nullptr, &LineRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

namespace
{
    // One strip job: the snapshot it builds from and the frame it builds in.
    struct LineJobRecord
    {
        // Each record owns one reference to both shared records, taken in ScheduleGeometryJobs and
        // given back exactly once, by the job or by the callback passed to Schedule.
        LineParameters* parameters;
        LinePositions* positions;
        // Takes the stored points into view space. For a line with local points it already
        // includes the Transform's matrix, so it is then not the inverse of viewToWorld.
        Matrix4x4f worldToView;
        Matrix4x4f viewToWorld;
        // Counts the closing point of a loop, so it can be one more than the number of stored
        // positions.
        int32_t pointCount;
        // Zero except in a shadow caster pass.
        float shadowBias;
        bool loop;
    };

    // The casts are unchecked, so callers may pass only LineRenderer objects. Const is dropped
    // because scheduling writes m_Prepared through the result.
    LineRenderer& LineOf(const BaseRenderer* renderer)
    {
        return *static_cast<LineRenderer*>(static_cast<Renderer*>(const_cast<BaseRenderer*>(renderer)));
    }

    // Runs once per reserved strip; the index picks the same slot in the item and record arrays.
    // The points come from the retained snapshot and not from the renderer, which may have moved
    // on to another record by now.
    void BuildLineStripJob(void* data, unsigned index)
    {
        StripJobBlock<LineJobRecord>& batch = *static_cast<StripJobBlock<LineJobRecord>*>(data);
        const DynamicVBOGeometryJobItem& item = batch.header.items[index];
        LineJobRecord& record = batch.records[index];
        if (item.vertexWrite != nullptr)
        {
            uint8_t* output = static_cast<uint8_t*>(item.vertexWrite);
            BuildLine(output, *record.parameters, record.worldToView, record.viewToWorld,
                      record.positions->positions.data(), nullptr, record.pointCount, record.loop, record.shadowBias);
        }
        // A slot the device mapped no range for writes nothing but still lets go.
        record.positions->Release();
        record.parameters->Release();
        // The references are gone, and the records may have been freed with them, so no pointer is
        // left behind.
        record.positions = nullptr;
        record.parameters = nullptr;
    }

    // Works from transforms to components: each changed transform leads to its GameObject, and
    // every LineRenderer on that object gets new bounds from the same access. Entries without a
    // transform or GameObject are skipped.
    void UpdateLineRenderers(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t*, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
                if (component != nullptr && component->IsDerivedFrom<LineRenderer>())
                    static_cast<LineRenderer*>(component)->UpdateBounds(jobData, &accesses[i]);
            }
        }
    }

    void RegisterLineRendererUpdates(RendererUpdateManager& manager)
    {
        manager.RegisterRendererType(kRendererLine, 0, &UpdateLineRenderers, &RendererUpdateUtility::PrepareAll,
                                     &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
    }

    void LineMainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareLineRendererNodes(context, false);
    }

    void LineWorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareLineRendererNodes(context, true);
    }

} // namespace

// The shift is multiplied from the left, so it acts after the world-to-camera step: with a near
// clip of 0.3, a view z of -5 becomes -4.7.
void CalculateLineViewMatrices(const CullingCallbackCameraInfo& info, Matrix4x4f& worldToView, Matrix4x4f& viewToWorld)
{
    worldToView = info.worldToCamera;
    if (info.orthographic)
    {
        // Orthographic strips are built in front of the near plane's origin, so that the
        // viewer-facing construction never sees a point at the eye.
        Matrix4x4f nearShift;
        nearShift.SetTranslate(Vector3f(0.0f, 0.0f, info.nearClip));
        worldToView = nearShift * worldToView;
    }
    // Inverted last, so that the inverse includes the orthographic shift and both matrices
    // describe one frame.
    Matrix4x4f::InvertAffine(worldToView, viewToWorld);
}

// ---- the component ----

LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererLine, label, mode), m_Parameters(LineParameters::Create(label)),
      m_Positions(LinePositions::Create(label))
{
    // The record was just created and no job knows it yet, so it is written without being made
    // exclusive.
    m_Parameters->Reset();
    uint32_t& flags = GetWritableRendererData().flags;
    // Sets these three fields to zero and leaves the other renderer flags as the base constructor
    // set them.
    flags &= ~(kMotionVectorsMask | kReflectionProbeUsageMask | kLightProbeUsageMask);
}

LineRenderer::~LineRenderer()
{
    // A job still running keeps its own references; the records go with the last one.
    m_Parameters->Release();
    m_Positions->Release();
}

// The order of the calls is the stored layout for back ends that read fields in sequence, so
// moving one would misread existing data.
template <class TransferFunction> void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReading())
    {
        // Must come before the record pointers are dereferenced below, since unsharing may replace
        // them. Writing data needs no exclusive copy because it changes nothing.
        MakePositionsExclusive();
        MakeParametersExclusive();
    }
    TransferLinePositions(m_Positions->positions, transfer);
    transfer.Align();
    TransferLineParameters(*m_Parameters, transfer);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
}

void LineRenderer::InitializeClass()
{
    // Data stored under the older field name still loads into m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterRenderNodePrepareCallbacks(kRendererLine, &LineMainThreadPrepare, &LineWorkerPrepare, nullptr, nullptr,
                                       nullptr);
    AddRendererKindRegistration(&RegisterLineRendererUpdates);
    GlobalCallbacks::Get().willRender[kRendererLine].Register(&LineRenderer::ScheduleGeometryJobs);
}

// Undoes the will-render registration with the same function pointer that InitializeClass passed.
void LineRenderer::CleanupClass()
{
    GlobalCallbacks::Get().willRender[kRendererLine].Unregister(&LineRenderer::ScheduleGeometryJobs);
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    MakePositionsExclusive();
    m_Positions->positions.clear();
    m_Positions->positions.push_back(Vector3f(0, 0, 0));
    m_Positions->positions.push_back(Vector3f(0, 0, 1));
    MakeParametersExclusive();
    m_Parameters->Reset();
    TransformChanged();
}

// Loading writes the points directly, without the setters, so the bounds are flagged here.
void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    TransformChanged();
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The repairs write to the record, which a running job may still be reading.
    MakeParametersExclusive();
    m_Parameters->CheckConsistency();
}

// ---- points ----

void LineRenderer::SetPositionCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!",
                          GetInstanceID());
        // Execution goes on after the error, so a negative count empties the line.
        count = 0;
    }
    MakePositionsExclusive();
    // Existing points keep their values: going from 2 to 5 appends three points at the origin, and
    // going back to 2 drops the last three.
    m_Positions->positions.resize_initialized(size_t(count), Vector3f(0, 0, 0));
    TransformChanged();
}

// Never grows the list; SetPositionCount has to make room first.
void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    MakePositionsExclusive();
    if (index < 0 || index >= GetPositionsCount())
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    else
        m_Positions->positions[size_t(index)] = position;
    TransformChanged();
}

void LineRenderer::SetPositions(const Vector3f* positions, size_t n)
{
    MakePositionsExclusive();
    // With 3 stored points, an input of 5 copies the first 3, and an input of 2 leaves the third
    // as it was.
    const size_t count = std::min(n, m_Positions->positions.size());
    if (count > 0 && positions != nullptr)
        std::memcpy(m_Positions->positions.data(), positions, count * sizeof(Vector3f));
    TransformChanged();
}

// ---- settings ----

LineParameters& LineRenderer::GetWritableParameters()
{
    // The returned reference is good for immediate writes only. Once ScheduleGeometryJobs has run,
    // a job may share this record, and writing through a kept reference would change the data
    // under it; call this again for each edit.
    MakeParametersExclusive();
    // The width multiplier widens the box.
    TransformChanged();
    return *m_Parameters;
}

// The stored points are not converted. The same numbers are read in the other space from now on,
// which moves the line and its box.
void LineRenderer::SetUseWorldSpace(bool value)
{
    m_UseWorldSpace = value;
    TransformChanged();
}

void LineRenderer::SetStartWidth(float width)
{
    GetWritableParameters().SetStartWidth(width);
}

void LineRenderer::SetEndWidth(float width)
{
    GetWritableParameters().SetEndWidth(width);
}

namespace
{
    // The colour as 8 bits per channel, back as floats: what the gradient keeps.
    ColorRGBAf QuantizeLineColor(const ColorRGBAf& color)
    {
        // Each channel lands on a multiple of 1/255; a byte of 51, for example, comes back as 0.2.
        const ColorRGBA32 bytes = ColorRGBA32::FromColorRGBAf(color);
        return ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
    }
} // namespace

// The first slot holds both the first colour key and the first alpha key, so one assignment sets
// both. Key times stay as they are.
void LineRenderer::SetStartColor(const ColorRGBAf& color)
{
    const ColorRGBAf c = QuantizeLineColor(color);
    Gradient& gradient = GetWritableParameters().colorGradient;
    gradient.m_Keys[0] = c;
}

// Colour and alpha keys share the slots of m_Keys but are counted separately, so the end colour
// may go to two slots. With 3 colour keys and 2 alpha keys, r, g and b go to slot 2 and a goes to
// slot 1.
void LineRenderer::SetEndColor(const ColorRGBAf& color)
{
    const ColorRGBAf c = QuantizeLineColor(color);
    Gradient& gradient = GetWritableParameters().colorGradient;
    // With a single key the last slot would also be the first, and setting the end would overwrite
    // the start. The alpha keys need the same step below.
    if (gradient.m_NumColorKeys < 2)
    {
        gradient.m_NumColorKeys = 2;
        gradient.m_ColorTimes[1] = 65535;
    }
    if (gradient.m_NumAlphaKeys < 2)
    {
        gradient.m_NumAlphaKeys = 2;
        gradient.m_AlphaTimes[1] = 65535;
    }
    // The clamp keeps the index inside the array even if the stored count is larger than
    // kMaxNumKeys.
    const int lastColor = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxNumKeys) - 1;
    const int lastAlpha = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxNumKeys) - 1;
    gradient.m_Keys[lastColor].r = c.r;
    gradient.m_Keys[lastColor].g = c.g;
    gradient.m_Keys[lastColor].b = c.b;
    gradient.m_Keys[lastAlpha].a = c.a;
}

// ---- bounds ----

MinMaxAABB LineRenderer::ComputePointBox() const
{
    // The box is in the space the points are stored in, world or local. Without points nothing is
    // encapsulated, and callers must test IsValid before using the result.
    MinMaxAABB box;
    for (const Vector3f& p : m_Positions->positions)
        box.Encapsulate(p);
    return box;
}

AABB LineRenderer::ComputeLocalAABB() const
{
    const MinMaxAABB box = ComputePointBox();
    if (!box.IsValid())
        return AABB(Vector3f::zero, Vector3f::zero);
    AABB points(box);
    // Half the multiplier is passed, so 0.4 expands by 0.2. UpdateBounds does the same, and the
    // two must stay in step for the boxes to agree.
    const float half = m_Parameters->widthMultiplier * 0.5f;
    points.Expand(half);
    if (!m_UseWorldSpace)
        return points;
    // World-space points are carried back through the inverse of the renderer's world matrix.
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(GetTransformInfoRaw().worldMatrix, worldToLocal);
    AABB local;
    TransformAABBByExtents(points, worldToLocal, local);
    return local;
}

// Takes the world matrix from the transform access, builds the box in the space of the points,
// derives the other box from it and stores all three together.
void LineRenderer::UpdateBounds(const void* jobData, const TransformAccess* access)
{
    const RendererUpdateJobData& data = *static_cast<const RendererUpdateJobData*>(jobData);
    const Matrix4x4f world = RendererUpdateUtility::ComputeWorldMatrix(*this, access);
    const MinMaxAABB box = ComputePointBox();
    AABB points;
    if (box.IsValid())
    {
        points = AABB(box);
        const float half = m_Parameters->widthMultiplier * 0.5f;
        points.Expand(half);
    }
    else
        // No points: an empty box where the renderer sits.
        points = AABB(m_UseWorldSpace ? world.GetPosition() : Vector3f::zero, Vector3f::zero);
    // The box in the points' own space is used as it is. The other one is an axis-aligned box
    // around a transformed box, so under rotation it can be larger than the points need.
    AABB local, worldBox;
    if (m_UseWorldSpace)
    {
        Matrix4x4f worldToLocal;
        Matrix4x4f::InvertAffine(world, worldToLocal);
        TransformAABBByExtents(points, worldToLocal, local);
        worldBox = points;
    }
    else
    {
        local = points;
        TransformAABBByExtents(points, world, worldBox);
    }
    RendererUpdateUtility::StoreRendererTransform(data, *this, world, local, worldBox);
}

// ---- geometry ----

void LineRenderer::CalculateVertexCount(int& pointCount, uint32_t& vertexCount) const
{
    const int n = GetPositionsCount();
    // A loop of 4 points builds 5, the last one closing the ring. A single point stays 1 even with
    // the loop on, and has no vertices.
    pointCount = m_Loop && n > 1 ? n + 1 : n;
    vertexCount = n <= 1 ? 0 : GetLineVertexCount(*m_Parameters, pointCount, m_Loop);
}

// Clears what every listed line had prepared, then reserves a range and fills a job record for
// each drawable line, and finally schedules all jobs as one batch.
void LineRenderer::ScheduleGeometryJobs(const void* rendererList, int32_t count, const void* cameraInfo)
{
    if (count <= 0 || rendererList == nullptr || cameraInfo == nullptr)
        return;
    const BaseRenderer* const* renderers = static_cast<const BaseRenderer* const*>(rendererList);
    const CullingCallbackCameraInfo& info = *static_cast<const CullingCallbackCameraInfo*>(cameraInfo);
    // All lines are cleared before any early exit, so a line skipped below cannot draw a range
    // left from an earlier pass.
    for (int32_t i = 0; i < count; ++i)
        LineOf(renderers[i]).m_Prepared = LinePreparedGeometry();
    if (!HasGfxDevice())
        return;

    Matrix4x4f worldToView, viewToWorld;
    CalculateLineViewMatrices(info, worldToView, viewToWorld);

    StripJobBatch<LineJobRecord> batch(count);
    for (int32_t i = 0; i < count; ++i)
    {
        LineRenderer& line = LineOf(renderers[i]);
        int pointCount = 0;
        uint32_t vertexCount = 0;
        line.CalculateVertexCount(pointCount, vertexCount);
        if (pointCount < 2 || vertexCount == 0)
            continue;
        const LineParameters& parameters = *line.m_Parameters;
        const uint32_t stride = GetLineVertexStride(parameters);
        // The product is taken in 64 bits. In 32 bits, a stride of 32 with 134217728 vertices
        // would wrap to 0 and pass the limit.
        if (uint64_t(stride) * vertexCount > kMaxStripBytes)
        {
            WarningStringObject("Attempting to render too many vertices in a LineRenderer. Reduce position count, "
                                "or corner vertex count.",
                                line.GetInstanceID());
            continue;
        }
        // The shared range is addressed with 32-bit offsets; what does not fit waits for
        // another pass rather than wrapping onto other strips.
        LineJobRecord* record = batch.Add(line.m_Prepared, vertexCount, stride, parameters.generateLightingData);
        if (record == nullptr)
            continue;
        // References are taken only once a slot exists, since only slots in the batch release
        // them. From here on, a setter that makes its record exclusive gets a copy, and the job
        // keeps this one.
        record->parameters = line.m_Parameters;
        record->positions = line.m_Positions;
        record->parameters->Retain();
        record->positions->Retain();
        record->pointCount = pointCount;
        record->loop = line.m_Loop;
        record->shadowBias = info.shadowCasterPass ? parameters.shadowBias : 0.0f;
        record->worldToView = worldToView;
        record->viewToWorld = viewToWorld;
        if (parameters.alignment == kLineAlignmentTransformZ)
        {
            // A frame on the Transform's axes, its eye behind the line's box along Z, so
            // that the strip faces along Z wherever the camera is.
            const TransformInfo& transformInfo = line.GetTransformInfo();
            const Matrix4x4f& world = transformInfo.worldMatrix;
            const Vector3f x = world.GetAxisX(), y = world.GetAxisY(), z = world.GetAxisZ();
            const Vector3f extent = transformInfo.worldAABB.GetExtent();
            // The largest half size of the box sets the distance. With unit axes, a position at
            // the origin and an extent of (2, 1, 3), e is 3 and the eye sits at (0, 0, -4).
            const float e = std::max(extent.x, std::max(extent.y, extent.z));
            Matrix4x4f frame;
            frame.SetColumn(0, Vector4f(x.x, x.y, x.z, 0.0f));
            frame.SetColumn(1, Vector4f(y.x, y.y, y.z, 0.0f));
            // Z is negated because the view looks down its own negative Z, which makes it look
            // along the Transform's positive Z.
            frame.SetColumn(2, Vector4f(-z.x, -z.y, -z.z, 0.0f));
            const Vector3f origin = world.GetPosition() - z * (1.0f + e);
            frame.SetColumn(3, Vector4f(origin.x, origin.y, origin.z, 1.0f));
            record->viewToWorld = frame;
            // A frame whose axes have no length gives the zero matrix (nothing visible).
            Matrix4x4f::InvertAffine(frame, record->worldToView);
        }
        // Local points go straight to view space in one matrix, while viewToWorld is left alone so
        // that the vertices still come out in world space. This has to follow the alignment block,
        // which replaces worldToView.
        if (!line.m_UseWorldSpace)
            record->worldToView = record->worldToView * line.GetTransformInfo().worldMatrix;
    }
    // When nothing can be written, no line draws this pass and the snapshots go back.
    batch.Schedule(&BuildLineStripJob,
                   [](LineJobRecord& record)
                   {
                       record.positions->Release();
                       record.parameters->Release();
                   });
}

// ---- render nodes ----

void LineRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded)
{
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    // The general fill comes first, so that the identity matrix, draw hooks and batching word set
    // by the next call are the ones that stay.
    FillRendererNode(node, request, threaded);
    AttachStripDrawData(node, request, m_Prepared, kLineStripBatchKey);
}

// The low bit of batchKey must be clear, as it carries the lighting flag: lines use 12 or 13 and
// trails 10 or 11, so no two combinations meet.
void AttachStripDrawData(RenderNode& node, const RenderNodePrepareRequest& request,
                         const LinePreparedGeometry& prepared, uint32_t batchKey)
{
    // Strip positions are world positions.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = kNoScaleTransform;
    LineNodeData* data = nullptr;
    if (request.allocator != nullptr)
        data = static_cast<LineNodeData*>(request.allocator->Allocate(sizeof(LineNodeData), alignof(LineNodeData)));
    // Without an allocator or memory, the draw data, hooks and batching word are not set here.
    if (data == nullptr)
        return;
    // The location is copied into the node's block because the next pass that lists the renderer
    // resets its prepared geometry.
    data->fence = prepared.fence;
    data->buffer = prepared.buffer;
    data->vertexByteOffset = prepared.vertexByteOffset;
    data->lightingData = prepared.lightingData;
    data->vertexCount = prepared.vertexCount;
    node.rendererTypeData = data;
    node.drawCallback = &DrawUtil::DrawLineNode;
    node.drawBatchCallback = &DrawUtil::DrawLineNodesBatched;
    // Runs break between kinds and between strips with and without lighting data.
    node.batchKey = batchKey | (prepared.lightingData ? 1u : 0u);
}

int LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    // Relies on ScheduleGeometryJobs having run for this pass. On success the result is the index
    // the request already carried, not a new one.
    if (m_Prepared.vertexCount == 0)
        return -1;
    FillNode(queue, request, false);
    return request.nodeIndex;
}

void PrepareLineRendererNodes(RenderNodePrepareContext& context, bool threaded)
{
    PrepareStripRendererNodes<LineRenderer>(context, threaded, kRendererLine);
}

void RegisterLineRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the registrations, so a nested call returns at once. The base class is registered
    // before the class derived from it.
    s_Registered = true;
    RegisterRendererClass();
    RegisterClass_LineRenderer();
}
