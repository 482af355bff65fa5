#pragma once
// MeshRenderer: the renderer component that draws the mesh of the MeshFilter on its game
// object with the materials of its Renderer part; sub-mesh i is drawn with material slot i.
// An optional second mesh (m_AdditionalVertexStreams) adds vertex streams to every draw.
//
// The renderer follows its meshes through their user lists: a mesh that changes its bounds
// or geometry updates the renderer's local bounds, a mesh that is deleted clears the cached
// pointers (so nothing dangling is ever drawn). Local bounds are the mesh's bounds, or the
// union of the statically batched sub-meshes.
//
// Render nodes: rendererTypeData points at a MeshRenderingData carved from the queue's pages
// (holding a reference on each mesh's shared data, dropped by the node's cleanup);
// drawCallback draws one sub-mesh with the pass the caller has applied and with the
// caller's world matrix already set on the device.
//
// Threading: main thread, except the worker node preparation, which defers to the main
// thread every renderer whose mesh has pending uploads or whose materials are not built.

#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"

#include <atomic>

class Mesh;
class MeshRenderer;
class SharedMeshData;
class VertexFormat;
struct RenderNodePrepareContext;

// The mesh renderers' node preparation over a run of the context (main thread or worker).
void PrepareMeshRendererNodes(RenderNodePrepareContext& context, bool threaded);

// True when the mesh has vertices or indices waiting for their upload.
bool MeshHasPendingUploads(const Mesh* mesh);

// The per-node geometry record of a mesh node.
struct MeshRenderingData
{
    SharedMeshData* sharedMesh;
    SharedMeshData* additionalSharedMesh;
    VertexFormat* vertexFormat;
    VertexFormat* additionalVertexFormat;
    MeshDrawBuffers buffers;
    uint32_t indexStride;
};

// The job data of a mesh renderers' transform pass: the shared fields, then the renderers
// whose static-batch root lies in another hierarchy, finished on the main thread after the
// jobs. The list has room for every mesh renderer in the scene (one for a single update).
struct MeshRendererTransformUpdateContext : RendererUpdateJobData
{
    std::atomic<uint32_t> deferredCount{0};
    uint32_t deferredCapacity = 0;
    MeshRenderer** deferred = nullptr;
};

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

  public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    Mesh* GetMeshForRendering() const override { return m_CachedMesh; }
    AABB ComputeLocalAABB() const override { return m_MeshLocalAABB; }

    // The mesh to draw (the MeshFilter pushes its mesh here).
    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    void SetAdditionalVertexStreams(int32_t meshInstanceID);
    int32_t GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    void UpdateCachedMesh();
    void UpdateLocalAABB();
    // The cached mesh's ID while statically batched, else 0.
    int32_t GetStaticBatchMeshID() const;

    // Mesh messages (class handlers).
    void OnMeshChanged();
    void OnMeshDeleted();

    static void InitializeClass();

    // Mesh renderers in the renderer scene now (main thread); sizes a pass's deferred list.
    static int GetSceneMeshRendererCount();
    // The transform pass (registered with the renderer update manager): the context with
    // room for `capacity` deferred renderers, the update of a slice of changed transforms
    // (job workers), and the finish that places the deferred ones and frees the context.
    static MeshRendererTransformUpdateContext* CreateTransformUpdateContext(RendererScene& scene, MemLabelId label,
                                                                            uint32_t capacity);
    static void UpdateTransformInfo(MeshRendererTransformUpdateContext& context, const TransformAccess* accesses,
                                    unsigned count);
    static void FinishTransformUpdate(MeshRendererTransformUpdateContext* context, MemLabelId label);

  protected:
    ~MeshRenderer() override;
    void AddToScene() override;
    void RemoveFromScene() override;

  private:
    // The node for this renderer: `threaded` takes only built data and uploads nothing.
    void FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded, bool withAdditional);

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalMesh = nullptr;
    UserListNode m_MeshUser;
    UserListNode m_AdditionalMeshUser;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    AABB m_MeshLocalAABB{Vector3f::zero, Vector3f::zero};

    friend void PrepareMeshRendererNodes(RenderNodePrepareContext& context, bool threaded);
};

// The geometry part of a mesh node (after the renderer part): the record (a reference on each
// mesh's shared data), the draw, batch and cleanup callbacks. The main thread uploads what is
// pending; `threaded` takes the buffers as they are. `additional`'s streams are dropped when
// the combination does not fit.
void FillMeshNodeGeometry(RenderNode& node, const RenderNodePrepareRequest& request, Mesh& mesh, Mesh* additional,
                          bool threaded);

// Draws sub-mesh `materialIndex` of a mesh node (the render loops' draw hook).
void DrawMeshRendererNode(const RenderNode& node, int materialIndex, uint32_t channelMask);

// Registers the MeshRenderer class (persistent type 23). Idempotent.
void RegisterMeshRendererClass();
