#include "Runtime/Camera/Projector.h"

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include "Runtime/Math/Vector2.h"

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
    // x / w and y / w of the point through the matrix.
    Vector2f Project(const Matrix4x4f& m, const Vector3f& p)
    {
        float out[4];
        for (int row = 0; row < 4; ++row)
            out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
        return Vector2f(out[0] / out[3], out[1] / out[3]);
    }

    class ProjectorTest : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            RegisterProjectorClass();
            RegisterShaderClasses();
            m_Owner = GameObjectUtility::CreateGameObject("Slide", "Transform", nullptr);
            m_Projector = static_cast<Projector*>(GameObjectUtility::AddComponent(*m_Owner, TypeOf<Projector>()));
            m_Material = Object::Produce<Material>();
            m_Material->Reset();
        }
        void TearDown() override
        {
            m_Queue.Clear(false);
            GameObjectUtility::DestroyObjectHighLevel(m_Owner);
            Object::DestroyAndFree(m_Material);
            CameraTestFixture::TearDown();
        }

        void AddReceiver(const Vector3f& centre, int layer)
        {
            RenderNode& node = m_Queue.AppendNode();
            node.worldMatrix.SetTranslate(centre);
            node.worldAABB = AABB(centre, Vector3f(0.1f, 0.1f, 0.1f));
            node.layer = layer;
        }

        GameObject* m_Owner = nullptr;
        Projector* m_Projector = nullptr;
        Material* m_Material = nullptr;
        RenderNodeQueue m_Queue{kMemRenderer};
    };

    // The projection maps the frustum's cross-section onto 0..1 texture coordinates; the clip
    // and distance matrices put the depth along the axis into x, over the far plane and over
    // the near-to-far range.
    TEST(ProjectorMatricesTest, ProjectionClipAndDistance)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        ProjectorShape ortho;
        ortho.orthographic = true;
        ortho.orthographicSize = 2;
        ortho.aspectRatio = 1.5f;
        ortho.nearClip = 1;
        ortho.farClip = 11;
        ProjectorMatrices m;
        CalculateProjectorMatrices(identity, ortho, m);
        struct Case
        {
            Vector3f point;
            float u, v;
        } const cases[] = {
            {Vector3f(-3, -2, 5), 0, 0},
            {Vector3f(3, 2, 5), 1, 1},
            {Vector3f(0, 0, 5), 0.5f, 0.5f},
            {Vector3f(1.5f, -1, 9), 0.75f, 0.25f},
        };
        for (const Case& c : cases)
        {
            const Vector2f uv = Project(m.projection, c.point);
            EXPECT_NEAR(c.u, uv.x, 1e-5f) << c.point.x << "," << c.point.y;
            EXPECT_NEAR(c.v, uv.y, 1e-5f) << c.point.x << "," << c.point.y;
        }
        EXPECT_NEAR(0.5f, m.clip.MultiplyPoint3(Vector3f(0, 0, 5.5f)).x, 1e-6f);
        EXPECT_NEAR(0.45f, m.distance.MultiplyPoint3(Vector3f(0, 0, 5.5f)).x, 1e-6f);
        EXPECT_NEAR(0.0f, m.distance.MultiplyPoint3(Vector3f(0, 0, 1)).x, 1e-6f);

        ProjectorShape perspective;
        perspective.fieldOfView = 90;
        perspective.aspectRatio = 1;
        CalculateProjectorMatrices(identity, perspective, m);
        // The corner of the 90-degree frustum at depth 4 is at (4, 4).
        const Vector2f corner = Project(m.projection, Vector3f(4, 4, 4));
        EXPECT_NEAR(1.0f, corner.x, 1e-5f);
        EXPECT_NEAR(1.0f, corner.y, 1e-5f);
    }

    // A registered projector adds one node drawn over the nodes its frustum reaches, not over
    // those on layers it ignores; one that reaches nothing, or has no material, adds none.
    TEST_F(ProjectorTest, NodesCoverTheReceiversInTheFrustum)
    {
        ProjectorShape shape;
        shape.orthographic = true;
        shape.orthographicSize = 1;
        shape.nearClip = 0.1f;
        shape.farClip = 10;
        m_Projector->SetShape(shape);
        m_Projector->SetIgnoreLayers(1u << 9);
        AddReceiver(Vector3f(0, 0, 5), 0);      // inside
        AddReceiver(Vector3f(5, 0, 5), 0);      // beside the frustum
        AddReceiver(Vector3f(0, 0.5f, 5), 9);   // inside, ignored layer
        AddReceiver(Vector3f(0, -0.5f, 12), 0); // past the far plane
        AddReceiver(Vector3f(0.9f, 0, 9), 0);   // inside near its corner
        PerThreadPageAllocator pages(m_Queue.GetPageAllocator());
        // The slot the node goes into (a node at the origin, before the projector's near plane).
        const uint32_t slot = m_Queue.GetNodeCount();
        m_Queue.AppendNode();

        EXPECT_FALSE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages)) << "no material";
        m_Projector->SetMaterial(m_Material);
        ASSERT_TRUE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages));
        const RenderNode& node = m_Queue.GetNode(slot);
        EXPECT_EQ(3000, node.layer);
        EXPECT_NE(nullptr, node.queueCallback);
        const uint32_t* receivers = nullptr;
        ASSERT_EQ(2u, GetProjectorNodeReceivers(node, receivers));
        EXPECT_EQ(0u, receivers[0]);
        EXPECT_EQ(4u, receivers[1]);
        // The slot is filled again below: its node lets go of what it holds first, as the
        // queue's clear would make it.
        const auto release = [&]
        {
            RenderNode& filled = m_Queue.GetNode(slot);
            if (filled.cleanupCallback != nullptr)
                filled.cleanupCallback(m_Queue, slot);
            filled.cleanupCallback = nullptr;
        };
        release();

        // A projector of a scene the camera does not see (its scene mask shares no bit with the
        // camera's) adds nothing.
        RuntimeSceneManager& scenes = GetSceneManager();
        KolviScene* previous = scenes.GetActiveScene();
        KolviScene* hidden = scenes.CreateEmptyScene(0);
        ASSERT_NE(nullptr, hidden);
        hidden->SetSceneCullingMask(1);
        ASSERT_TRUE(scenes.SetActiveScene(hidden));
        Camera* current = GetRenderManager().GetCurrentCamera();
        GetRenderManager().SetCurrentCamera(m_Camera);
        EXPECT_FALSE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages)) << "a scene the camera does not see";
        hidden->SetSceneCullingMask(m_Camera->GetSceneCullingMask() | 1);
        EXPECT_TRUE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages));
        release();
        GetRenderManager().SetCurrentCamera(current);
        if (previous != nullptr)
            scenes.SetActiveScene(previous);
        scenes.RemoveScene(*hidden);

        m_Owner->QueryComponent<Transform>()->SetPosition(Vector3f(50, 0, 0));
        EXPECT_FALSE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages)) << "reaches nothing";
    }

    // A projector node holds one reference on its material's shared data, which the queue's
    // clean-up drops: what the node draws stays alive however long the material does.
    TEST_F(ProjectorTest, ANodeHoldsTheMaterialsSharedDataUntilTheQueueLetsItGo)
    {
        ProjectorShape shape;
        shape.orthographic = true;
        shape.orthographicSize = 1;
        m_Projector->SetShape(shape);
        m_Projector->SetMaterial(m_Material);
        AddReceiver(Vector3f(0, 0, 5), 0);
        PerThreadPageAllocator pages(m_Queue.GetPageAllocator());
        const uint32_t slot = m_Queue.GetNodeCount();
        m_Queue.AppendNode();
        SharedMaterialData* shared = m_Material->AcquireSharedMaterialData();
        ASSERT_NE(nullptr, shared);
        const int held = shared->GetRefCount();

        ASSERT_TRUE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages));
        EXPECT_EQ(held + 1, shared->GetRefCount());
        EXPECT_NE(nullptr, m_Queue.GetNode(slot).cleanupCallback);
        m_Queue.Clear(false);
        EXPECT_EQ(held, shared->GetRefCount()) << "the clean-up dropped the node's reference";
        shared->Release();
    }

    // The projector's drawing is timed under a render marker that builds outside development
    // too.
    TEST(ProjectorMarkerTest, ProjectorRenderIsARenderMarkerAvailableOutsideDevelopment)
    {
        ASSERT_NE(nullptr, GetProfilerManager());
        const ProfilerMarker* marker = GetProfilerManager()->GetMarker("Projector.Render");
        ASSERT_NE(nullptr, marker);
        EXPECT_EQ(kProfilerCategoryRender, marker->GetCategory());
        EXPECT_EQ(kProfilerMarkerFlagAvailabilityNonDev, marker->GetFlags());
    }

    // The sub-meshes a receiver's draw callback was asked for, in order.
    std::vector<std::pair<const RenderNode*, int>> g_ReceiverDraws;
    void RecordReceiverDraw(const RenderNode& node, int subMesh, uint32_t)
    {
        g_ReceiverDraws.emplace_back(&node, subMesh);
    }

    class ProjectorDrawTest : public shadertest::ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            RegisterTransformModule();
            RegisterProjectorClass();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            LoadErrorShader();
            m_Owner = GameObjectUtility::CreateGameObject("Slide", "Transform", nullptr);
            m_Projector = static_cast<Projector*>(GameObjectUtility::AddComponent(*m_Owner, TypeOf<Projector>()));
            ProjectorShape shape;
            shape.orthographic = true;
            shape.orthographicSize = 1;
            shape.farClip = 10;
            m_Projector->SetShape(shape);
            m_Projector->SetMaterial(NewMaterial(LoadContentShader("ProjectorColor")));
            g_ReceiverDraws.clear();
        }
        void TearDown() override
        {
            m_Queue.Clear(false);
            GameObjectUtility::DestroyObjectHighLevel(m_Owner);
            SetGfxDevice(m_PreviousDevice);
            ShaderAssetTest::TearDown();
        }

        GfxDeviceRecorder m_Device;
        GfxDevice* m_PreviousDevice = nullptr;
        GameObject* m_Owner = nullptr;
        Projector* m_Projector = nullptr;
        RenderNodeQueue m_Queue{kMemRenderer};
    };

    // Each receiver is drawn once per material slot through its own draw callback, skipping a
    // slot whose shader ignores projectors; a statically batched receiver's slots past its
    // sub-meshes draw its last one (the callback adds the batch's first sub-mesh).
    TEST_F(ProjectorDrawTest, ReceiversDrawTheirSlotsSkippingThoseThatIgnoreProjectors)
    {
        Material* plain = NewMaterial(LoadContentShader("UnlitColor"));
        Material* ignoring = NewMaterial(LoadContentShader("ParticlesAdditive"));
        struct Receiver
        {
            const char* what;
            std::vector<Material*> slots;
            uint16_t staticBatchSubMeshes;
            std::vector<int> drawn;
        } const receivers[] = {
            {"one slot", {plain}, 0, {0}},
            {"the second slot ignores projectors", {plain, ignoring, plain}, 0, {0, 2}},
            {"statically batched, two sub-meshes for three slots", {plain, plain, plain}, 2, {0, 1, 1}},
        };
        std::vector<std::vector<RenderNodeMaterial>> slots;
        for (const Receiver& r : receivers)
        {
            RenderNode& node = m_Queue.AppendNode();
            node.worldMatrix.SetTranslate(Vector3f(0, 0, 5));
            node.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(0.1f, 0.1f, 0.1f));
            node.drawCallback = &RecordReceiverDraw;
            node.rendererData.firstSubMesh = r.staticBatchSubMeshes != 0 ? 4 : 0;
            node.rendererData.subMeshCount = r.staticBatchSubMeshes;
            slots.emplace_back();
            for (Material* material : r.slots)
                slots.back().push_back({material->AcquireSharedMaterialData(), -1});
        }
        for (size_t i = 0; i < slots.size(); ++i)
        {
            m_Queue.GetNode(uint32_t(i)).materials = slots[i].data();
            m_Queue.GetNode(uint32_t(i)).materialCount = int32_t(slots[i].size());
        }
        PerThreadPageAllocator pages(m_Queue.GetPageAllocator());
        const uint32_t slot = m_Queue.GetNodeCount();
        m_Queue.AppendNode();
        ASSERT_TRUE(m_Projector->AddRenderNode(3000, slot, m_Queue, pages));
        ShaderPassContext passContext;
        m_Queue.GetNode(slot).queueCallback(m_Queue, slot, passContext);
        for (size_t i = 0; i < std::size(receivers); ++i)
        {
            std::vector<int> drawn;
            for (const auto& draw : g_ReceiverDraws)
                if (draw.first == &m_Queue.GetNode(uint32_t(i)))
                    drawn.push_back(draw.second);
            EXPECT_EQ(receivers[i].drawn, drawn) << receivers[i].what;
        }
        m_Queue.Clear(false); // the slots' references go while their arrays are here
    }

    // Enabled projectors are listed with the render manager under their material's queue.
    TEST_F(ProjectorTest, EnabledProjectorsAreListed)
    {
        m_Projector->SetMaterial(m_Material);
        m_Projector->SetEnabled(false);
        const size_t before = GetRenderManager().GetProjectors().size();
        m_Projector->SetEnabled(true);
        ASSERT_EQ(before + 1, GetRenderManager().GetProjectors().size());
        m_Projector->SetEnabled(false);
        EXPECT_EQ(before, GetRenderManager().GetProjectors().size());
    }

} // namespace
