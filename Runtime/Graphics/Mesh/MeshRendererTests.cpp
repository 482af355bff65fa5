/*
 * Drives mesh renderers through a real renderer scene and checks what they leave there: bounds,
 * render nodes, reference counts, transform data and the stored form. The fixture builds meshes of
 * unit quads at known x positions, so the expected numbers can be worked out by hand. A mesh
 * normally reaches a renderer through the MeshFilter on the same game object. From there a test
 * either runs the update manager and reads the scene's bounds, or prepares a node into a queue and
 * inspects or draws it. One test calls the transform pass's create, update and finish steps itself
 * to look at the state between them.
 */
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/RendererModule.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Remembers the meshes by instance ID rather than by pointer, because a test may destroy one
    // of them itself before the teardown.
    class MeshRendererTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            // The three class registrations come before InitializeAllTypes, which then covers
            // them; the helpers below produce objects of these types.
            RendererTest::SetUp();
            RegisterMeshClass();
            RegisterMeshFilterClass();
            RegisterMeshRendererClass();
            TypeManager::InitializeAllTypes();
        }
        void TearDown() override
        {
            // The base teardown runs first and the meshes are destroyed after it. An ID whose mesh
            // is already gone finds no object and is skipped, so nothing is freed twice.
            RendererTest::TearDown();
            for (int32_t id : m_Meshes)
            {
                if (Object* mesh = FindObjectByInstanceID(id))
                    Object::DestroyAndFree(mesh);
            }
        }

        // A mesh of one quad per sub-mesh, sub-mesh i spanning x in [2i, 2i + 1], y in [0, 1].
        Mesh* NewMesh(int subMeshes = 1)
        {
            // Quads are one unit wide with a one unit gap, so n sub-meshes span x from 0 to 2n -
            // 1: four of them reach 7. The bounds expected in the tests rest on this layout.
            Mesh* mesh = Object::Produce<Mesh>();
            m_Meshes.push_back(mesh->GetInstanceID());
            std::vector<Vector3f> positions;
            for (int i = 0; i < subMeshes; ++i)
            {
                const float x = 2.0f * float(i);
                positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
            }
            mesh->SetVertices(positions.data(), positions.size());
            // The sub-mesh count is set before the indices, since each SetIndices call below names
            // the sub-mesh it fills.
            mesh->SetSubMeshCount(uint32_t(subMeshes), false);
            for (int i = 0; i < subMeshes; ++i)
            {
                // Each quad owns four consecutive vertices. For sub-mesh 1, b is 4 and the two
                // triangles are 4, 5, 6 and 4, 6, 7.
                const uint32_t b = uint32_t(4 * i);
                const uint32_t indices[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
                mesh->SetIndices(indices, 6, uint32_t(i), kPrimitiveTriangles, 0);
            }
            return mesh;
        }

        // A game object with a MeshFilter (naming `mesh`) and a MeshRenderer.
        MeshRenderer* MakeMeshObject(const char* name, Mesh* mesh)
        {
            GameObject& gameObject = Make(name)->GetGameObject();
            // The filter is added and given its mesh before the renderer exists, so the renderer
            // has to pick the mesh up as it is added. A null mesh becomes ID 0, which gives a
            // renderer with nothing to draw.
            MeshFilter* filter =
                static_cast<MeshFilter*>(GameObjectUtility::AddComponent(gameObject, TypeOf<MeshFilter>()));
            filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
            return static_cast<MeshRenderer*>(GameObjectUtility::AddComponent(gameObject, TypeOf<MeshRenderer>()));
        }

        std::vector<int32_t> m_Meshes;
    };

    TEST_F(MeshRendererTest, BoundsFollowTheFiltersMesh)
    {
        RendererScene& scene = GetRendererScene();
        Mesh* mesh = NewMesh();
        MeshRenderer* renderer = MakeMeshObject("m", mesh);
        renderer->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(10, 0, 0));
        ASSERT_EQ(renderer->GetSharedMeshID(), mesh->GetInstanceID());
        GetRendererUpdateManager()->UpdateAll(scene);
        // AABB takes centre and extent: the quad's local centre (0.5, 0.5, 0) moved by 10 in x
        // gives 10.5, and half of one unit gives the extent 0.5.
        EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()), AABB(Vector3f(10.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)));

        // The mesh grows: its users hear of it and the next pass writes the new bounds.
        const Vector3f bigger[4] = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}};
        mesh->SetVertices(bigger, 4);
        // The quad is now 3 wide, so its local centre is x = 1.5 and the world centre 11.5. The
        // renderer is not touched here; the news can only reach it through the mesh's user list.
        mesh->RecalculateBounds();
        GetRendererUpdateManager()->UpdateAll(scene);
        EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f(11.5f, 0.5f, 0));

        // Mesh 0 empties the bounds; a deleted mesh leaves no pointer behind.
        renderer->SetSharedMesh(0);
        // Local bounds are read with no update pass in between: changing the mesh refreshes them
        // at once, whereas the scene's world bounds above wait for UpdateAll.
        EXPECT_EQ(renderer->GetLocalAABB(), AABB(Vector3f::zero, Vector3f::zero));
        renderer->SetSharedMesh(mesh->GetInstanceID());
        EXPECT_EQ(renderer->GetMeshForRendering(), mesh);
        Object::DestroyAndFree(mesh);
        EXPECT_EQ(renderer->GetMeshForRendering(), nullptr);
        EXPECT_EQ(renderer->GetLocalAABB(), AABB(Vector3f::zero, Vector3f::zero));
        RenderNodeQueue queue(kMemRenderer);
        // A renderer without a mesh reports that it added no node, so callers must check the
        // result before reading node 0.
        EXPECT_FALSE(PrepareOne(*renderer, queue));
    }

    // Reading `mesh` on a statically batched object hands the renderer the copy and leaves its
    // range of the batch as it was.
    TEST_F(MeshRendererTest, TheInstantiatedMeshKeepsTheRenderersStaticBatchRange)
    {
        const bool wasPlaying = IsPlaying();
        SetIsPlaying(true);
        Mesh* shared = NewMesh(4);
        MeshRenderer* renderer = MakeMeshObject("batched", shared);
        // The slice is first sub-mesh 1, count 2, so sub-meshes 1 and 2 of the four. Setting the
        // copy on the renderer must leave both numbers alone.
        renderer->SetStaticBatchInfo(1, 2);
        MeshFilter* filter = renderer->GetGameObject().QueryComponent<MeshFilter>();
        Mesh* own = filter->GetInstantiatedMesh();
        ASSERT_NE(own, shared);
        // The copy did not come from NewMesh, so its ID is added by hand for the teardown to
        // destroy it.
        m_Meshes.push_back(own->GetInstanceID());
        EXPECT_EQ(renderer->GetSharedMeshID(), own->GetInstanceID());
        EXPECT_EQ(renderer->GetRendererData().firstSubMesh, 1);
        EXPECT_EQ(renderer->GetRendererData().subMeshCount, 2);
        SetIsPlaying(wasPlaying);
    }

    TEST_F(MeshRendererTest, AStaticBatchSliceBoundsItsSubMeshes)
    {
        Mesh* mesh = NewMesh(4);
        MeshRenderer* renderer = MakeMeshObject("m", mesh);
        // A count of 0 means not batched and takes the whole mesh, x from 0 to 7, so centre and
        // extent are both 3.5. Slice {2, 1} is the quad from 4 to 5. Slice {1, 3} runs from 2 to
        // 7, giving centre 4.5 and extent 2.5.
        struct Case
        {
            uint16_t first, count;
            AABB expect;
        } const cases[] = {
            {0, 0, AABB(Vector3f(3.5f, 0.5f, 0), Vector3f(3.5f, 0.5f, 0))},
            {2, 1, AABB(Vector3f(4.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0))},
            {1, 3, AABB(Vector3f(4.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0))},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.first * 10 + c.count);
            renderer->SetStaticBatchInfo(c.first, c.count);
            // ComputeLocalAABB only returns the cached box, so the box is rebuilt here after the
            // slice changes.
            renderer->UpdateLocalAABB();
            EXPECT_EQ(renderer->ComputeLocalAABB(), c.expect);
            EXPECT_EQ(renderer->GetStaticBatchMeshID(), c.count != 0 ? mesh->GetInstanceID() : 0);
        }
    }

    // A node of a static batch slice draws the combined mesh alone and is never instanced:
    // the instanced draw would take the slot's own sub-mesh of the combined mesh.
    TEST_F(MeshRendererTest, AStaticBatchSliceNodeIsNotInstancedAndTakesNoAdditionalStreams)
    {
        ScopedRecordingDevice gfx;
        MeshRenderer* renderer = MakeMeshObject("m", NewMesh(3));
        // The extra mesh has the same layout as the drawn one. Streams that do not fit are dropped
        // as well, so a matching mesh leaves the slice as the only reason for them to be missing.
        renderer->SetAdditionalVertexStreams(NewMesh(3)->GetInstanceID());
        struct Case
        {
            uint16_t first, count;
            bool instancingRequested, additionalStreams;
        } const cases[] = {{0, 0, true, true}, {1, 2, false, false}, {2, 1, false, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.first * 10 + c.count);
            renderer->SetStaticBatchInfo(c.first, c.count);
            RenderNodeQueue queue(kMemRenderer);
            ASSERT_TRUE(PrepareOne(*renderer, queue));
            const RenderNode& node = queue.GetNode(0);
            const uint32_t flags = GetBatchNodeFlags(node);
            EXPECT_NE(flags & kBatchNodeBatchable, 0u);
            // Both instancing flags are expected to go together: set for the unbatched case, clear
            // for the two slices. The node stays batchable in all three cases.
            EXPECT_EQ((flags & kBatchNodeInstancingRequest) != 0, c.instancingRequested);
            EXPECT_EQ((flags & kBatchNodeInstancingSingleDraw) != 0, c.instancingRequested);
            const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.rendererTypeData);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->additionalSharedMesh != nullptr, c.additionalStreams);
            // Clearing runs the node's cleanup, which drops its mesh references. The record lies
            // in the queue's own pages, so it is read before this point.
            queue.Clear(false);
        }
    }

    TEST_F(MeshRendererTest, DestroyingTheFilterTakesTheMeshAway)
    {
        // The renderer loses its mesh whether it is the filter's or one it was handed directly.
        for (bool handedDirectly : {false, true})
        {
            Mesh* mesh = NewMesh();
            MeshRenderer* renderer = MakeMeshObject("m", mesh);
            // Here the renderer's mesh differs from the filter's, so the clearing cannot depend on
            // the two IDs being equal.
            if (handedDirectly)
                renderer->SetSharedMesh(NewMesh()->GetInstanceID());
            GameObjectUtility::DestroyObjectHighLevel(renderer->GetGameObject().QueryComponent<MeshFilter>());
            EXPECT_EQ(renderer->GetSharedMeshID(), 0) << handedDirectly;
            EXPECT_EQ(renderer->GetMeshForRendering(), nullptr) << handedDirectly;
        }
    }

    TEST_F(MeshRendererTest, ANodeDrawsItsSubMeshAndReleasesTheMeshData)
    {
        ScopedRecordingDevice gfx;
        Mesh* mesh = NewMesh(2);
        MeshRenderer* renderer = MakeMeshObject("m", mesh);
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareOne(*renderer, queue));
        const RenderNode& node = queue.GetNode(0);
        ASSERT_NE(node.rendererTypeData, nullptr);
        ASSERT_EQ(node.drawCallback, &DrawMeshRendererNode);
        EXPECT_EQ(node.instanceID, renderer->GetInstanceID());
        const SharedMeshData* shared = static_cast<const MeshRenderingData*>(node.rendererTypeData)->sharedMesh;
        // One reference belongs to the mesh and one to the node.
        EXPECT_EQ(shared->GetRefCount(), 2);
        // Slot 0 draws sub-mesh 0, slot 1 sub-mesh 1; slot 5 (past the last sub-mesh) the last one.
        std::vector<std::string> draws;
        for (int slot : {0, 1, 5})
        {
            // The log is emptied before each slot, so exactly one recorded draw is expected. Its 6
            // indices are the two triangles of a single quad.
            gfx.device->ClearLog();
            node.drawCallback(node, slot, 1u << kShaderChannelVertex);
            const std::vector<std::string> recorded = gfx.Recorded("DrawBuffers");
            ASSERT_EQ(recorded.size(), 1u) << slot;
            EXPECT_NE(recorded[0].find("indices=6"), std::string::npos) << recorded[0];
            draws.push_back(recorded[0]);
        }
        EXPECT_NE(draws[0], draws[1]);
        // Slot 5 is clamped to the last sub-mesh, 1, so its recorded draw is identical to that of
        // slot 1.
        EXPECT_EQ(draws[1], draws[2]);
        SharedMeshData* kept = const_cast<SharedMeshData*>(shared);
        // The test's own reference raises the count to 3. Clearing the queue drops the node's,
        // which leaves 2: the mesh's and this one.
        kept->Retain();
        queue.Clear(false);
        EXPECT_EQ(kept->GetRefCount(), 2);
        kept->Release();
    }

    TEST_F(MeshRendererTest, TheSceneCountFollowsRenderersEnteringAndLeaving)
    {
        // Counts are compared with this starting value, so renderers already in the scene do not
        // matter.
        const int before = MeshRenderer::GetSceneMeshRendererCount();
        MeshRenderer* first = MakeMeshObject("a", NewMesh());
        // A renderer with no mesh still enters the scene and is counted.
        MeshRenderer* second = MakeMeshObject("b", nullptr);
        EXPECT_EQ(MeshRenderer::GetSceneMeshRendererCount(), before + 2);
        first->SetEnabled(false);
        EXPECT_EQ(MeshRenderer::GetSceneMeshRendererCount(), before + 1);
        // Disabling an already disabled renderer must not lower the count a second time.
        first->SetEnabled(false);
        EXPECT_EQ(MeshRenderer::GetSceneMeshRendererCount(), before + 1);
        first->SetEnabled(true);
        EXPECT_EQ(MeshRenderer::GetSceneMeshRendererCount(), before + 2);
        GameObjectUtility::DestroyObjectHighLevel(&second->GetGameObject());
        EXPECT_EQ(MeshRenderer::GetSceneMeshRendererCount(), before + 1);
    }

    // A game object may hold two mesh renderers: the pass places both when its transform moves.
    TEST_F(MeshRendererTest, EveryMeshRendererOfAMovedObjectIsPlaced)
    {
        MeshRenderer* first = MakeMeshObject("two", NewMesh());
        MeshRenderer* second =
            static_cast<MeshRenderer*>(GameObjectUtility::AddComponent(first->GetGameObject(), TypeOf<MeshRenderer>()));
        ASSERT_NE(second, nullptr);
        // Both renderers draw the same quad, so one expected centre, 4 + 0.5 in x, serves for
        // both.
        second->SetSharedMesh(first->GetSharedMeshID());
        first->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(4, 0, 0));
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        for (MeshRenderer* renderer : {first, second})
            EXPECT_EQ(renderer->GetTransformInfoRaw().worldAABB.GetCenter(), Vector3f(4.5f, 0.5f, 0));
    }

    // The update jobs walk hierarchies side by side: a batch root in another hierarchy may be
    // under another job, so its renderer is placed by the finish step, after the jobs, with the
    // root read synchronised. A root in the same hierarchy is read by the job itself.
    TEST_F(MeshRendererTest, ABatchRootInAnotherHierarchyIsPlacedAfterTheJobs)
    {
        Transform* root = Make("root");
        root->SetLocalPosition(Vector3f(5, 0, 0));
        MeshRenderer* far = MakeMeshObject("far", NewMesh(2));
        MeshRenderer* near = MakeMeshObject("near", NewMesh(2));
        // Keeping the local position puts this object under the root at world x = 5. The other
        // object stays in a hierarchy of its own at the origin.
        near->GetGameObject().GetComponent<Transform>().SetParent(root, Transform::kLocalPositionStays);
        for (MeshRenderer* renderer : {far, near})
        {
            renderer->SetStaticBatchInfo(0, 2);
            renderer->SetStaticBatchRootID(root->GetInstanceID());
        }
        struct Case
        {
            const char* name;
            MeshRenderer* renderer;
            uint32_t deferred;
        } const cases[] = {{"root in another hierarchy", far, 1}, {"root in the same hierarchy", near, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Resets the world matrix so its x reads 0 until something writes it, which shows
            // whether the job or the finish step placed the renderer.
            c.renderer->GetWritableTransformInfo().worldMatrix = Matrix4x4f();
            MeshRendererTransformUpdateContext* context =
                MeshRenderer::CreateTransformUpdateContext(GetRendererScene(), kMemTempAlloc, 2);
            const TransformAccess access = c.renderer->GetGameObject().GetComponent<Transform>().GetTransformAccess();
            MeshRenderer::UpdateTransformInfo(*context, &access, 1);
            EXPECT_EQ(context->deferredCount.load(), c.deferred);
            // The deferred renderer still reads 0 here, while the one that shares the root's
            // hierarchy already reads the root's 5.
            EXPECT_EQ(c.renderer->GetTransformInfoRaw().worldMatrix.GetPosition().x, c.deferred != 0 ? 0.0f : 5.0f);
            // Finishing also frees the context, so the deferred count has to be read before this
            // call. Both renderers end at the root's position. The two quads span x from 0 to 3,
            // so the world centre is 5 + 1.5 = 6.5 with extent 1.5.
            MeshRenderer::FinishTransformUpdate(context, kMemTempAlloc);
            EXPECT_EQ(c.renderer->GetTransformInfoRaw().worldMatrix.GetPosition(), Vector3f(5, 0, 0));
            EXPECT_EQ(c.renderer->GetTransformInfoRaw().worldAABB,
                      AABB(Vector3f(6.5f, 0.5f, 0), Vector3f(1.5f, 0.5f, 0)));
        }
        // The manager's pass does the same through the registered callbacks.
        root->SetLocalPosition(Vector3f(-5, 0, 0));
        // Moving the root does not change this object's own transform, which lies in another
        // hierarchy, so the renderer is told directly. The new centre is -5 + 1.5 = -3.5.
        far->TransformChanged();
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        EXPECT_EQ(GetRendererScene().GetBounds(far->GetSceneHandle()).GetCenter(), Vector3f(-3.5f, 0.5f, 0));
    }

    // A renderer moved after the frame's renderer pass (by a script that then renders a camera on
    // demand) is culled where it is now: the render brings the changed bounds up to date first.
    TEST_F(MeshRendererTest, PreparingTheSceneForARenderTakesTheBoundsOfMovedRenderers)
    {
        RendererScene& scene = GetRendererScene();
        MeshRenderer* renderer = MakeMeshObject("m", NewMesh());
        // The first call sets a baseline with the object at the origin, so the second result can
        // only come from the move of 7 in y.
        PrepareSceneForRendering();
        EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f(0.5f, 0.5f, 0));
        renderer->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(0, 7, 0));
        PrepareSceneForRendering();
        EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f(0.5f, 7.5f, 0));
    }

    TEST_F(MeshRendererTest, TheStoredFormEndsWithTheAdditionalStreams)
    {
        MeshRenderer* renderer = MakeMeshObject("m", NewMesh());
        Mesh* extra = NewMesh();
        renderer->SetAdditionalVertexStreams(extra->GetInstanceID());
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*renderer, bytes);
        // The copy starts with no mesh and no extra streams, so the ID read back can only come
        // from the stored bytes.
        MeshRenderer* copy = MakeMeshObject("copy", nullptr);
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetAdditionalVertexStreamsID(), extra->GetInstanceID());
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(copy, 0, tree));
        // Taking the last child pins the order of the stored fields: a field written after the
        // additional streams would fail here.
        TypeTreeIterator last = tree.Root().Children().LastSibling();
        EXPECT_STREQ(last.Name(), "m_AdditionalVertexStreams");
        EXPECT_STREQ(last.Type(), "PPtr<Mesh>");
    }

} // namespace
