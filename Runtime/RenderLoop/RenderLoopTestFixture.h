#pragma once
// The render-loop tests' shared fixture: a recording graphics device made current, the
// project's error, unlit and lit shaders loaded, a node queue the test fills with nodes
// at chosen places and materials (each node draws by appending {node, slot} to Draws()),
// and a render-loop context over that queue for a camera at the origin looking down -z.

#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

#include <deque>
#include <initializer_list>
#include <vector>

namespace renderlooptest
{
    struct DrawRecord
    {
        int node;
        int material;
        bool operator==(const DrawRecord& o) const { return node == o.node && material == o.material; }
    };

    inline std::vector<DrawRecord>& Draws()
    {
        static std::vector<DrawRecord> draws;
        return draws;
    }

    // The node's index is kept in its instance ID.
    inline void RecordDraw(const RenderNode& node, int materialIndex, uint32_t)
    {
        Draws().push_back(DrawRecord{node.instanceID, materialIndex});
    }
    inline void RecordDrawElsewhere(const RenderNode& node, int materialIndex, uint32_t channels)
    {
        RecordDraw(node, materialIndex, channels);
    }

    class RenderLoopTest : public shadertest::ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            Draws().clear();
            LoadErrorShader();
            m_Unlit = LoadContentShader("UnlitColor");
            m_Lit = LoadContentShader("LitDiffuse");
            m_Context = KOLVI_NEW(RenderLoopContext, kMemTempJobAlloc)();
            m_Context->nodeQueue = &m_Queue;
            m_Context->sort.transparencySortMode = kTransparencySortPerspective;
        }
        void TearDown() override
        {
            m_Queue.Clear(false);
            m_Context->Release();
            SetGfxDevice(m_PreviousDevice);
            Draws().clear();
            ShaderAssetTest::TearDown();
        }

        // A node at `position` (unit box) with one slot per material; custom queues per
        // slot may be given (-1: the shader's).
        uint32_t AddNode(const Vector3f& position, std::initializer_list<Material*> materials,
                         std::initializer_list<int> queues = {})
        {
            RenderNode& node = m_Queue.AppendNode();
            const uint32_t index = m_Queue.GetNodeCount() - 1;
            node.worldMatrix.SetTranslate(position);
            node.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
            node.localAABB = AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData = RendererData();
            node.instanceID = int32_t(index);
            node.drawCallback = &RecordDraw;
            node.materialCount = int32_t(materials.size());
            m_Slots.emplace_back(materials.size());
            std::vector<RenderNodeMaterial>& slots = m_Slots.back();
            size_t i = 0;
            for (Material* material : materials)
            {
                const int queue = i < queues.size() ? *(queues.begin() + i) : -1;
                slots[i] =
                    RenderNodeMaterial{material != nullptr ? material->AcquireSharedMaterialData() : nullptr, queue};
                ++i;
            }
            node.materials = slots.data();
            return index;
        }
        RenderNode& Node(uint32_t index) { return m_Queue.GetNode(index); }

        // The player's start installs the render loop before any camera is made; the cameras made
        // here are made and deleted inside this scope.
        ScopedService<CameraRenderLoopService> m_RenderLoopService{&GetCameraRenderLoopService()};
        GfxDeviceRecorder m_Device;
        GfxDevice* m_PreviousDevice = nullptr;
        Shader* m_Unlit = nullptr;
        Shader* m_Lit = nullptr;
        RenderNodeQueue m_Queue{kMemRenderer};
        RenderLoopContext* m_Context = nullptr;
        std::deque<std::vector<RenderNodeMaterial>> m_Slots;
    };
} // namespace renderlooptest
