#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <algorithm>
#include <vector>

namespace
{
    // Renderers of the renderer scene culled by a camera at the origin looking along +z.
    class CameraCullingPassTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            RegisterCameraClass();
            m_Eye = GameObjectUtility::CreateGameObject("CullingEye", "Transform", "Camera", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            m_Camera->SetTargetSizeOverride(100, 50);
        }
        void TearDown() override
        {
            GameObjectUtility::DestroyObjectHighLevel(m_Eye);
            RendererTest::TearDown();
        }

        TestRenderer* Place(const char* name, const Vector3f& position, int layer = 0)
        {
            TestRenderer* renderer = MakeRenderer(name);
            renderer->GetGameObject().QueryComponent<Transform>()->SetPosition(position);
            renderer->GetGameObject().SetLayer(layer);
            return renderer;
        }

        std::vector<TestRenderer*> Visible(const CullResults& results)
        {
            std::vector<TestRenderer*> out;
            const IndexList& list = results.sceneCullingOutput.lists[kCullingListDynamicScene];
            const SceneNode* nodes = results.sources[kCullingListDynamicScene].nodes;
            for (int i = 0; i < list.size; ++i)
                out.push_back(static_cast<TestRenderer*>(static_cast<Renderer*>(nodes[list.indices[i]].renderer)));
            return out;
        }

        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
    };
} // namespace

TEST_F(CameraCullingPassTest, CameraCullsTheSceneByFrustumAndLayer)
{
    TestRenderer* front = Place("Front", Vector3f(0, 0, 10));
    TestRenderer* behind = Place("Behind", Vector3f(0, 0, -10));
    TestRenderer* hidden = Place("Hidden layer", Vector3f(0, 0, 20), 9);
    m_Camera->SetCullingMask(~(1u << 9));
    {
        CullResults results;
        Camera::StandaloneCull(m_Camera, results, 0);
        EXPECT_TRUE(results.isCulled);
        EXPECT_EQ(std::vector<TestRenderer*>{front}, Visible(results));
    }
    EXPECT_EQ(1, front->becameVisible) << "became-visible follows the culling";
    EXPECT_EQ(0, behind->becameVisible);
    EXPECT_EQ(0, hidden->becameVisible);

    // Moving a renderer into view is seen by the next cull: bounds are brought up to date first.
    behind->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 5));
    CullResults results;
    Camera::StandaloneCull(m_Camera, results, 0);
    std::vector<TestRenderer*> visible = Visible(results);
    std::sort(visible.begin(), visible.end());
    std::vector<TestRenderer*> expected = {front, behind};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, visible);
}
