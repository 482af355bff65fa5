#pragma once
// Test scenes of shadow casters: renderers with a placement and a lightmap behind scene
// nodes and world boxes, for the culling code that reads the renderers.

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <memory>
#include <vector>

// A renderer with a placement and a lightmap, for the filters that read them.
class CasterTestRenderer : public BaseRenderer
{
  public:
    CasterTestRenderer(const Matrix4x4f& world, const AABB& local, uint16_t lightmapIndex) : BaseRenderer(kRendererMesh)
    {
        m_TransformInfo.worldMatrix = world;
        m_TransformInfo.localAABB = local;
        m_RendererData.lightmapIndex = lightmapIndex;
    }
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodePrepareRequest&) override { return -1; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int) const override { return 0; }
};

struct CasterScene
{
    std::vector<std::unique_ptr<CasterTestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;

    // A caster whose world box is its local box placed by `world` (axis-aligned worlds only).
    void Add(const Vector3f& centre, const Vector3f& extent, uint32_t layer = 0, uint32_t shadowMode = 1,
             uint16_t lightmapIndex = 0xFFFF)
    {
        Matrix4x4f world;
        world.SetTranslate(centre);
        Add(world, AABB(Vector3f::zero, extent), AABB(centre, extent), layer, shadowMode, lightmapIndex);
    }
    void Add(const Matrix4x4f& world, const AABB& local, const AABB& worldBox, uint32_t layer, uint32_t shadowMode,
             uint16_t lightmapIndex)
    {
        renderers.push_back(std::make_unique<CasterTestRenderer>(world, local, lightmapIndex));
        SceneNode node;
        node.renderer = renderers.back().get();
        node.layer = layer;
        node.SetShadowCastingMode(shadowMode);
        nodes.push_back(node);
        bounds.push_back(worldBox);
    }
    std::vector<int32_t> All() const
    {
        std::vector<int32_t> list(nodes.size());
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = int32_t(i);
        return list;
    }
};
