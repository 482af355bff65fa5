#pragma once
// IntermediateRenderer: a renderer that exists for one frame only (a draw submitted without
// a component). It carries one material, a layer, a world matrix with bounds and an
// optional property sheet. IntermediateRenderers: a list of them in culling form (scene
// nodes and bounds at the same index) that refuses additions while its owner has it locked.
//
// Ownership: a list owns the renderers added to it and destroys them (Destroy) when it is
// resized below them (Resize(0) at the end of a frame). A refused addition leaves the renderer with
// the caller. Storage: two parallel dynamic arrays under the DynamicArray label.
// Threading: main thread; culling jobs read the arrays while the list is locked.

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Utilities/dynamic_array.h"

class IntermediateRenderer : public BaseRenderer
{
  public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // Layers above 31 become 0; flag bits 6-12 become the shadow modes and the intermediate
    // bit; non-finite local bounds give zero world and local bounds.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int layer,
                    uint32_t castShadows, bool receiveShadows);
    // The property sheet the node gets (a reference is taken; null clears it).
    void SetPropertySheet(ShaderPropertySheet* sheet);

    // Frees the renderer the way its kind made it (a pooled kind gives its block back); the
    // lists free their renderers through it.
    virtual void Destroy();

    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int) const override { return m_MaterialID; }

  private:
    int32_t m_MaterialID = 0;
    int m_Layer = 0;
};

class IntermediateRenderers
{
  public:
    IntermediateRenderers();
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes ownership and returns true; while locked logs the "after Culling" error, adds
    // nothing and returns false (the caller keeps the renderer).
    bool Add(IntermediateRenderer* renderer);
    // Destroys the renderers at index >= count and shrinks both arrays to count.
    void Resize(size_t count);
    void Clear() { Resize(0); }

    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    size_t GetCount() const { return m_Nodes.size(); }

    // Nesting depth of the owner's walks; additions are refused while non-zero.
    void AddLock(int delta) { m_LockCount += delta; }
    bool IsLocked() const { return m_LockCount != 0; }

  private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    int m_LockCount = 0;
};

// Allocation pools of the mesh, procedural and indirect procedural one-frame renderers,
// made at start-up and freed at shutdown (creating twice keeps the first set).
enum IntermediateRendererKind
{
    kIntermediateRendererMesh = 0,
    kIntermediateRendererProcedural = 1,
    kIntermediateRendererProceduralIndirect = 2,
    kIntermediateRendererKindCount = 3
};

class MemoryPool;
void CreateIntermediateRendererPools();
void DestroyIntermediateRendererPools();
// Null before start-up and after shutdown.
MemoryPool* GetIntermediateRendererPool(IntermediateRendererKind kind);
