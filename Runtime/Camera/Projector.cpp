/*
 * Draws a projector's material again over the objects inside its frustum. A listed Projector is
 * asked through AddRenderNode to add itself to a camera's queue: it culls the nodes already
 * prepared there against its frustum, then stores the surviving indices, its matrices and a
 * reference to the material's shared data in page memory. The queue later calls DrawProjectorNode
 * to draw each receiver with that material, and ReleaseProjectorNode to drop the reference.
 * Receivers are stored as indices into the same queue, so the node makes sense only together with
 * it.
 */
#include "Runtime/Camera/Projector.h"

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(Projector, "Projector", 119)
IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
    ProfilerMarker g_ProjectorMarker(kProfilerCategoryRender, "Projector.Render",
                                     kProfilerMarkerFlagAvailabilityNonDev);
    // Used when there is neither a material with its own queue nor a shader to ask.
    const int32_t kDefaultRenderQueue = 2000;

    // What a projector node draws: the material over its receivers (node indices). The node
    // holds one reference on the material's shared data (its shader, state, properties and
    // keywords), which its clean-up drops, so it draws what it was made with even when the
    // material goes before the queue is drawn.
    struct ProjectorNodeData
    {
        SharedMaterialData* sharedData;
        ProjectorMatrices matrices;
        Material* material; // what it was made from; not read when drawing, it may have gone
        int subShaderIndex;
        // Pass count when the node was made; drawing takes the smaller of this and the shader's
        // current count.
        int passCount;
        uint32_t receiverCount;
        // Points into the page memory allocated along with this struct; it isn't freed by the
        // clean-up.
        const uint32_t* receivers;
    };

    // A slot without shared data, shader or shader implementation counts as not ignoring
    // projectors, so it is still drawn over.
    bool IgnoresProjectors(const RenderNodeMaterial& slot)
    {
        const Shader* shader = slot.sharedData != nullptr ? slot.sharedData->shader : nullptr;
        const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        return impl != nullptr && impl->ignoreProjector;
    }

    // Goes receiver by receiver and, for each, pass by pass, calling the receiver's own draw
    // callback with the projector's pass applied. It leaves the material reference alone; that is
    // dropped by ReleaseProjectorNode.
    void DrawProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& passContext)
    {
        const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(queue.GetNode(nodeIndex).drawUserData);
        if (data == nullptr || !HasGfxDevice())
            return;
        Shader* shader = data->sharedData->shader;
        ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->GetSubShaderCount() <= data->subShaderIndex)
            return;
        SubShader& subShader = impl->GetSubShader(data->subShaderIndex);
        // The shader may have fewer passes now than when the node was made: with 3 recorded and 2
        // present, 2 are drawn and GetPass stays in range.
        const int passes = std::min(data->passCount, subShader.GetPassCount());
        ProfilerMarkerScope profile(g_ProjectorMarker);
        GfxDevice& device = GetGfxDevice();
        // Saved because the loop overwrites the device's world matrix for each receiver; both are
        // put back at the end for whatever is drawn next.
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f world = device.GetWorldMatrix();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        for (uint32_t r = 0; r < data->receiverCount; ++r)
        {
            const RenderNode& receiver = queue.GetNode(data->receivers[r]);
            // Nodes without a draw callback can't be drawn a second time with another material;
            // projector nodes are among them.
            if (receiver.drawCallback == nullptr)
                continue;
            // Multiplied by the receiver's world matrix, so the shader can go straight from the
            // receiver's local vertices to projector space. They differ per receiver and must be
            // set before its passes are applied.
            builtins.SetMatrixParam(kShaderMatProjector, data->matrices.projection * receiver.worldMatrix);
            builtins.SetMatrixParam(kShaderMatProjectorClip, data->matrices.clip * receiver.worldMatrix);
            builtins.SetMatrixParam(kShaderMatProjectorDistance, data->matrices.distance * receiver.worldMatrix);
            builtins.SetDirty();
            device.SetWorldMatrixAndType(receiver.worldMatrix, receiver.transformType);
            for (int p = 0; p < passes; ++p)
            {
                const int channels =
                    data->sharedData->ApplyPassWithKeywords(passContext, shader, *subShader.GetPass(p), nullptr);
                // A negative result means the pass could not be applied, so nothing is drawn with
                // it.
                if (channels < 0)
                    continue;
                // At least one round, so a receiver with no materials is still drawn once, as slot
                // 0.
                for (int slot = 0; slot < std::max(receiver.materialCount, 1); ++slot)
                {
                    if (receiver.materials != nullptr && slot < receiver.materialCount &&
                        IgnoresProjectors(receiver.materials[slot]))
                        continue;
                    // A statically batched receiver has no sub-mesh past its last one.
                    const int subMeshes = receiver.rendererData.subMeshCount;
                    // With 2 sub-meshes, slot 3 draws sub-mesh 1. A count of 0 means no limit is
                    // known, and the slot is passed on as it is.
                    receiver.drawCallback(receiver, subMeshes != 0 ? std::min(slot, subMeshes - 1) : slot,
                                          uint32_t(channels));
                }
            }
        }
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }

    // Drops the one reference AddRenderNode took. It must run once per node, after the last draw.
    void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
    {
        const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(queue.GetNode(nodeIndex).drawUserData);
        if (data != nullptr && data->sharedData != nullptr)
            data->sharedData->Release();
    }
} // namespace

// Builds the world-to-projector matrices. farClip must not be 0 or equal to nearClip, since both
// farClip and the difference are divisors.
void CalculateProjectorMatrices(const Matrix4x4f& worldToLocal, const ProjectorShape& shape, ProjectorMatrices& out)
{
    const float nearClip = shape.nearClip;
    const float farClip = shape.farClip;
    Matrix4x4f projection;
    if (shape.orthographic)
    {
        // The size is half the height: size 10 with aspect 2 covers 40 x 20 units.
        const float h = shape.orthographicSize;
        const float w = h * shape.aspectRatio;
        projection.SetOrtho(-w, w, -h, h, nearClip, farClip);
    }
    else
        projection.SetPerspective(shape.fieldOfView, shape.aspectRatio, nearClip, farClip);
    // The projector looks along its local +z, while the projection matrix expects -z to be
    // forward.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f half;
    // Halving x and y before the projection and adding 0.5 after it turns the range -1 to 1 into
    // texture coordinates 0 to 1. For an orthographic size of 10 and aspect 1, a local x of 10
    // becomes 5, projects to 0.5 and ends at 1; -10 ends at 0.
    half.SetScale(Vector3f(0.5f, 0.5f, 1));
    Matrix4x4f offset;
    offset.SetTranslate(Vector3f(0.5f, 0.5f, 0));
    out.projection = offset * projection * flipZ * half * worldToLocal;
    // D moves the depth into x.
    Matrix4x4f depthToX;
    // Row 0 picks z in place of x, so the shader finds the depth in the first coordinate.
    depthToX.SetIdentity();
    depthToX.Get(0, 0) = 0;
    depthToX.Get(0, 2) = 1;
    Matrix4x4f scale;
    // x becomes depth / farClip: depth 25 with a far plane of 100 gives 0.25.
    scale.SetScale(Vector3f(1 / farClip, 1 / farClip, 1 / farClip));
    out.clip = depthToX * scale * worldToLocal;
    // x runs from 0 at the near plane to 1 at the far plane: with planes at 10 and 110, depth 60
    // gives (60 - 10) / 100 = 0.5.
    const float range = 1 / (farClip - nearClip);
    scale.SetScale(Vector3f(range, range, range));
    Matrix4x4f back;
    back.SetTranslate(Vector3f(-nearClip, -nearClip, -nearClip));
    out.distance = depthToX * scale * back * worldToLocal;
    // Without the halving and the offset, as the culling planes are extracted from an ordinary
    // projection.
    out.frustum = projection * flipZ * worldToLocal;
}

Projector::Projector(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The render manager is given the provider, not the projector, so the provider needs the way
    // back to its owner.
    m_Provider.owner = this;
}

Projector::~Projector() = default;

void Projector::Reset()
{
    Super::Reset();
    m_Shape = ProjectorShape();
    m_IgnoreLayers = 0;
    m_Material = PPtr<Material>();
}

// Brings loaded values into the range the matrices can be built from. The near plane is corrected
// first because the far plane's lower limit depends on it: near 5 and far 2 become 5 and 5.0001.
void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    m_Shape.nearClip = std::max(m_Shape.nearClip, 0.0001f);
    m_Shape.farClip = std::max(m_Shape.farClip, m_Shape.nearClip + 0.0001f);
    m_Shape.fieldOfView = std::clamp(m_Shape.fieldOfView, 0.0001f, 179.0f);
    m_Shape.aspectRatio = std::max(m_Shape.aspectRatio, 0.0001f);
    m_Shape.orthographicSize = std::max(m_Shape.orthographicSize, 0.0001f);
}

template <class TransferFunction> void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shape.nearClip, "m_NearClipPlane");
    transfer.Transfer(m_Shape.farClip, "m_FarClipPlane");
    transfer.Transfer(m_Shape.fieldOfView, "m_FieldOfView");
    transfer.Transfer(m_Shape.aspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Shape.orthographic, "m_Orthographic");
    // The bool before this takes less than the alignment, so the stream is padded before the next
    // float. The order of the transfers is part of the stored format.
    transfer.Align();
    transfer.Transfer(m_Shape.orthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}

Material* Projector::GetMaterial() const
{
    return m_Material;
}

void Projector::SetMaterial(Material* material)
{
    m_Material = material;
    // The queue is taken from the material, so a listed projector has to be added again to move to
    // the new one's queue.
    if (m_Listed)
        AddToManager();
}

// The queue is chosen in this order: the material's custom queue if it is not negative, then its
// shader's, then the default.
void Projector::AddToManager()
{
    // The node takes its material's queue, so it draws among the objects of that queue.
    int32_t queue = kDefaultRenderQueue;
    if (Material* material = m_Material)
    {
        const Shader* shader = material->GetShader();
        const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (material->GetCustomRenderQueue() >= 0)
            queue = material->GetCustomRenderQueue();
        else if (impl != nullptr)
            queue = impl->renderQueue;
    }
    GetRenderManager().AddProjector(m_Provider, uint32_t(queue));
    m_Listed = true;
}

void Projector::RemoveFromManager()
{
    GetRenderManager().RemoveProjector(m_Provider);
    m_Listed = false;
}

// The transform's scale is left out, so the shape's planes and sizes are measured in world units
// whatever the object's scale. Without a transform the projector sits at the origin.
Matrix4x4f Projector::GetWorldToProjector() const
{
    Transform* transform = const_cast<Projector*>(this)->QueryComponent<Transform>();
    Matrix4x4f localToWorld;
    if (transform == nullptr)
        localToWorld.SetIdentity();
    else
        localToWorld.SetTRS(transform->GetPosition(), transform->GetRotation(), Vector3f(1, 1, 1));
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
    return worldToLocal;
}

// Fills the node and returns true, or returns false with the node untouched and no reference held.
// It fails without a material or game object, when the camera excludes the projector, when nothing
// is in the frustum, or when memory or shared data can't be had.
bool Projector::AddRenderNode(uint32_t key, uint32_t nodeIndex, RenderNodeQueue& queue, PerThreadPageAllocator& pages)
{
    Material* material = m_Material;
    GameObject* owner = GetGameObjectPtr();
    if (material == nullptr || owner == nullptr)
        return false;
    // With no current camera these filters don't apply. A camera with a replacement shader gets no
    // projectors at all.
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        if ((camera->GetCullingMask() & (1u << owner->GetLayer())) == 0 || camera->HasReplacementShader() ||
            (camera->GetSceneCullingMask() & GetSceneCullingMask(*owner)) == 0)
            return false;
    ProjectorMatrices matrices;
    CalculateProjectorMatrices(GetWorldToProjector(), m_Shape, matrices);
    Plane planes[6];
    ExtractProjectionPlanes(matrices.frustum, planes);
    std::vector<uint32_t> receivers;
    // Goes only over the nodes prepared so far, so objects added to the queue later don't become
    // receivers.
    for (uint32_t i = 0; i < queue.GetPreparedCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // The range check comes first because shifting by a negative amount or by 32 and more is
        // undefined; a node with such a layer is never ignored.
        if (node.layer >= 0 && node.layer < 32 && (m_IgnoreLayers & (1u << node.layer)) != 0)
            continue;
        const AABB& box = node.worldAABB;
        bool outside = false;
        for (const Plane& plane : planes)
        {
            // The box's half size measured along the plane's normal: extent (1, 2, 3) against
            // normal (0, 0, 1) reaches 3.
            const Vector3f& e = box.GetExtent();
            const float reach =
                std::abs(plane.normal.x) * e.x + std::abs(plane.normal.y) * e.y + std::abs(plane.normal.z) * e.z;
            // Outside only when the whole box is behind one plane: with a reach of 3, a centre at
            // -4 is out and one at -2 is in. A box near a frustum corner may be kept without
            // touching it, which costs a draw but loses no receiver.
            if (Dot(plane.normal, box.GetCenter()) + plane.distance < -reach)
            {
                outside = true;
                break;
            }
        }
        if (!outside)
            receivers.push_back(i);
    }
    if (receivers.empty())
        return false;
    // The local vector ends with this call, so the indices are copied into page memory for
    // drawing. The size is rounded up to a multiple of 8: 3 indices take 12 bytes and get 16.
    uint32_t* indices = static_cast<uint32_t*>(pages.Allocate((receivers.size() * sizeof(uint32_t) + 7) & ~size_t(7)));
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(pages.Allocate(sizeof(ProjectorNodeData)));
    if (indices == nullptr || data == nullptr)
        return false;
    // Taken after the allocations, the last step that can fail, so no early return has a reference
    // to give back.
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    if (shared == nullptr)
        return false;
    std::memcpy(indices, receivers.data(), receivers.size() * sizeof(uint32_t));
    const ShaderImpl* impl = shared->shader != nullptr ? shared->shader->GetShaderImpl() : nullptr;
    data->sharedData = shared;
    data->matrices = matrices;
    data->material = material;
    data->subShaderIndex = 0;
    // Only the first sub-shader is used. Without a shader or sub-shader the count is 0.
    data->passCount = impl != nullptr && impl->GetSubShaderCount() > 0 ? impl->GetSubShader(0).GetPassCount() : 0;
    data->receiverCount = uint32_t(receivers.size());
    data->receivers = indices;
    RenderNode& node = queue.GetNode(nodeIndex);
    // Clears whatever the slot held, which also leaves drawCallback null: the node draws through
    // queueCallback and is passed over as a receiver.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.layer = int32_t(key);
    node.queueCallback = &DrawProjectorNode;
    // Must be set together with the data, as this callback is what gives back the reference taken
    // above.
    node.cleanupCallback = &ReleaseProjectorNode;
    node.drawUserData = data;
    return true;
}

uint32_t GetProjectorNodeReceivers(const RenderNode& node, const uint32_t*& receivers)
{
    receivers = nullptr;
    // The draw callback identifies the node's kind. Other nodes may keep a different type behind
    // drawUserData, so the cast is made only after this check.
    if (node.queueCallback != &DrawProjectorNode || node.drawUserData == nullptr)
        return 0;
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(node.drawUserData);
    receivers = data->receivers;
    return data->receiverCount;
}

void RegisterProjectorClass()
{
    // Makes repeated calls harmless: the class is registered only the first time.
    if (!TypeOf<Projector>()->IsRegistered())
        RegisterClass_Projector();
}
