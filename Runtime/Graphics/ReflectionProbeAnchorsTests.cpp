/*
 * Exercises anchor tracking on live transforms, probe culling on hand-built arrays, and render
 * nodes that sample probes at an anchor. The anchor tests share a fixture that brings up the
 * manager and gives back the anchors a test added. They add an anchor, change its transform or its
 * users, then check what the manager holds. The culling tests need no fixture, as the culling
 * functions work on the arrays they are given.
 */
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <vector>

namespace
{
    // Works whether or not a manager already exists: one is created only if missing, and only then
    // torn down. m_Added mirrors the references held, one element per AddAnchor, so an ID added
    // twice is listed twice.
    class ReflectionProbeAnchorTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            m_OwnsManager = ReflectionProbeAnchorManager::Get() == nullptr;
            ReflectionProbeAnchorManager::Initialize();
            anchors = ReflectionProbeAnchorManager::Get();
        }
        void TearDown() override
        {
            // Anchors are given back before the base TearDown, so that RemoveAnchor can still look
            // up their transforms and switch off the watch. The manager goes last because
            // RemoveAnchor needs it.
            for (int32_t id : m_Added)
                anchors->RemoveAnchor(id);
            LightingTest::Fixture::TearDown();
            if (m_OwnsManager)
                ReflectionProbeAnchorManager::Cleanup();
        }
        Transform* Make(const char* name, const Vector3f& position)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            m_Made.push_back(go);
            Transform* transform = go->QueryComponent<Transform>();
            transform->SetLocalPosition(position);
            return transform;
        }
        void Add(int32_t id)
        {
            anchors->AddAnchor(id);
            m_Added.push_back(id);
        }
        // The ID must have been added through Add, since erasing at end() is undefined. One
        // occurrence is removed, so TearDown still releases the rest.
        void Remove(int32_t id)
        {
            anchors->RemoveAnchor(id);
            m_Added.erase(std::find(m_Added.begin(), m_Added.end(), id));
        }
        ReflectionProbeAnchorManager* anchors = nullptr;
        std::vector<int32_t> m_Added;
        bool m_OwnsManager = false;
    };

    TEST_F(ReflectionProbeAnchorTest, AnchorsFollowTheirTransforms)
    {
        Transform* anchor = Make("Anchor", Vector3f(1, 2, 3));
        // The anchor is named by its game object while the dispatcher reports transforms, so this
        // covers the second of the two IDs UpdateAnchors looks up.
        const int32_t id = anchor->GetGameObjectInstanceID();
        Add(id);
        EXPECT_FALSE(anchors->IsPending(id));
        EXPECT_EQ(anchors->GetAnchorPosition(id), Vector3f(1, 2, 3));
        anchor->SetLocalPosition(Vector3f(4, 5, 6));
        anchors->UpdateAnchors();
        EXPECT_EQ(anchors->GetAnchorPosition(id), Vector3f(4, 5, 6));

        AABB bounds;
        int probe = 0, importance = 0;
        anchors->GetProbeSamplingBounds(id, AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), bounds, probe, importance);
        EXPECT_EQ(bounds.GetCenter(), Vector3f(4, 5, 6));
        EXPECT_EQ(bounds.GetExtent(), Vector3f(1, 2, 3));
        EXPECT_EQ(probe, -1);
        EXPECT_EQ(importance, -1);
        anchors->GetProbeSamplingBounds(0, AABB(Vector3f(7, 7, 7), Vector3f(1, 1, 1)), bounds, probe, importance);
        EXPECT_EQ(bounds.GetCenter(), Vector3f(7, 7, 7));
    }

    TEST_F(ReflectionProbeAnchorTest, AnAnchorReferencedBeforeItCanBeResolvedIsPendingUntilTheUpdate)
    {
        // A game object without its transform yet stands for an anchor not loaded yet.
        GameObject* go = Object::Produce<GameObject>();
        go->Reset();
        m_Made.push_back(go);
        const int32_t id = go->GetInstanceID();
        Add(id);
        EXPECT_TRUE(anchors->IsPending(id));
        GameObjectUtility::AddComponent(*go, TypeOf<Transform>());
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 9, 0));
        anchors->UpdateAnchors();
        EXPECT_FALSE(anchors->IsPending(id));
        EXPECT_EQ(anchors->GetAnchorPosition(id), Vector3f(0, 9, 0));
    }

    TEST_F(ReflectionProbeAnchorTest, SharedAnchorsStayTrackedUntilTheLastUserGoes)
    {
        Transform* anchor = Make("Shared", Vector3f(1, 0, 0));
        const int32_t id = anchor->GetInstanceID();
        Add(id);
        Add(id);
        Remove(id);
        EXPECT_TRUE(anchors->HasAnchor(id));
        Remove(id);
        EXPECT_FALSE(anchors->HasAnchor(id));
        // No longer watched: moving it changes nothing for the manager.
        anchor->SetLocalPosition(Vector3f(2, 0, 0));
        anchors->UpdateAnchors();
        EXPECT_FALSE(anchors->HasAnchor(id));
    }

    TEST_F(ReflectionProbeAnchorTest, ReparentingMakesTheAnchorPendingAndTheUpdateRecomputesIt)
    {
        Transform* parent = Make("Parent", Vector3f(10, 0, 0));
        Transform* anchor = Make("Child", Vector3f(1, 0, 0));
        const int32_t id = anchor->GetInstanceID();
        Add(id);
        // The parent change reaches OnHierarchyChanged during this call, which is why the anchor
        // is pending before any update. Keeping the world position makes the local x 1 - 10 = -9.
        anchor->SetParent(parent, Transform::kWorldPositionStays);
        EXPECT_TRUE(anchors->IsPending(id));
        anchors->UpdateAnchors();
        EXPECT_FALSE(anchors->IsPending(id));
        // Moving only the parent shows that the update also renewed the watch: the child itself is
        // not touched, yet its world x becomes 20 - 9 = 11.
        parent->SetLocalPosition(Vector3f(20, 0, 0));
        anchors->UpdateAnchors();
        EXPECT_EQ(anchors->GetAnchorPosition(id), Vector3f(11, 0, 0));
    }

    TEST(ReflectionProbeCulling, CandidatesAreTheProbesSharingAScene)
    {
        AABB boxes[3];
        ReflectionProbeCullingRecord records[3];
        records[0].sceneCullingMask = 0x1;
        records[1].sceneCullingMask = 0x6;
        records[2].sceneCullingMask = 0x8;
        ReflectionProbeCullingData data{boxes, records, 3, nullptr};
        dynamic_array<int64_t> candidates(kMemTempAlloc);
        // 0x3 & 0x1 is 0x1 and 0x3 & 0x6 is 0x2, so probes 0 and 1 pass; 0x3 & 0x8 is 0. One
        // shared bit is enough.
        CollectReflectionProbeCandidates(data, 0x3, candidates);
        EXPECT_EQ(std::vector<int64_t>(candidates.begin(), candidates.end()), (std::vector<int64_t>{0, 1}));
        // The array still holds two entries here, so the empty result also shows that the function
        // clears it.
        CollectReflectionProbeCandidates(data, 0x10, candidates);
        EXPECT_TRUE(candidates.empty());
    }

    TEST(ReflectionProbeCulling, EveryCandidateIsListedWithItsVisibility)
    {
        // One plane: x >= 0. Probe 1 is rotated a quarter turn about y: its box, long along its
        // own x, reaches across the plane only once rotated.
        const Plane planes[] = {Plane(Vector3f(1, 0, 0), 0.0f)};
        AABB boxes[3] = {AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(-3, 0, 0), Vector3f(4, 1, 1)),
                         AABB(Vector3f(-5, 0, 0), Vector3f(1, 1, 1))};
        ReflectionProbeCullingRecord records[3];
        // Only the rotated probe needs a position, the pivot of its rotation. With identity rows
        // the position terms in ProbeBoxOutsidePlane cancel.
        records[1].position = Vector3f(-3, 0, 0);
        // These rows turn the normal (1, 0, 0) into (0, 0, 1) and the distance into -3. The box
        // centre then adds 0 and the z extent 1, giving -2, so the box is outside.
        records[1].rotationRows[0] = Vector3f(0, 0, -1);
        records[1].rotationRows[2] = Vector3f(1, 0, 0);
        Mutex mutex;
        ReflectionProbeCullingData data{boxes, records, 3, &mutex};
        const int64_t candidates[] = {0, 1, 2};
        ReflectionProbeCullingOutput output;
        ScheduleReflectionProbeCulling(planes, 1, data, candidates, 3, output);
        // visibleIndices and visibleCount are final only once the combine step has run, so the
        // fence is completed before the list is built.
        output.fence.Complete();
        dynamic_array<VisibleReflectionProbe> visible(kMemTempAlloc);
        BuildVisibleReflectionProbes(data, candidates, 3, output, visible);
        ASSERT_EQ(visible.size(), 3u);
        EXPECT_TRUE(visible[0].visible);
        EXPECT_FALSE(visible[1].visible);
        EXPECT_FALSE(visible[2].visible);
        EXPECT_EQ(visible[2].probeIndex, 2);

        // Unrotated, probe 1's box reaches x = 1 and is seen.
        records[1].rotationRows[0] = Vector3f(1, 0, 0);
        records[1].rotationRows[2] = Vector3f(0, 0, 1);
        ScheduleReflectionProbeCulling(planes, 1, data, candidates, 3, output);
        output.fence.Complete();
        BuildVisibleReflectionProbes(data, candidates, 3, output, visible);
        // The normal stays (1, 0, 0) and the distance 0, so the test gives -3 + 4 = 1 and the box
        // is kept.
        EXPECT_TRUE(visible[1].visible);

        // No candidates: nothing is scheduled and the list stays empty.
        ReflectionProbeCullingOutput none;
        ScheduleReflectionProbeCulling(planes, 1, data, candidates, 0, none);
        EXPECT_TRUE(none.fence.IsNull());
        BuildVisibleReflectionProbes(data, candidates, 0, none, visible);
        EXPECT_TRUE(visible.empty());
    }

    // Render nodes take their probes where the renderer's anchor stands, and preparing a queue
    // brings the anchors up to date first.
    TEST_F(ReflectionProbeAnchorTest, RenderNodesSampleProbesAtTheirAnchor)
    {
        Transform* anchor = Make("Anchor", Vector3f(1, 2, 3));
        const int32_t id = anchor->GetInstanceID();
        Add(id);
        anchor->SetLocalPosition(Vector3f(4, 5, 6));
        RenderNodeQueue queue(kMemTempAlloc);
        IndexList empty;
        RenderNodeQueueInput input;
        input.visibleLists = &empty;
        input.listCount = 1;
        EXPECT_EQ(nullptr, BeginRenderNodePreparation(queue, input, 0)) << "nothing is visible";
        // No UpdateAnchors call is made here, so the moved position must come from the
        // preparation, even though that returned null.
        EXPECT_EQ(anchors->GetAnchorPosition(id), Vector3f(4, 5, 6));

        RenderNode node;
        node.worldAABB = AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1));
        node.rendererData = RendererData();
        int32_t hint = -1;
        BaseRenderer::FillRenderNodeProbes(id, hint, -1, nullptr, node);
        EXPECT_EQ(Vector3f(4, 5, 6), node.reflectionProbeSamplePosition);
        BaseRenderer::FillRenderNodeProbes(0, hint, -1, nullptr, node);
        EXPECT_EQ(Vector3f(9, 9, 9), node.reflectionProbeSamplePosition) << "no anchor: the bounds centre";
    }

    // Light probes are blended where the renderer's anchor stands: the node carries the cell
    // and weights of the anchor's position, which the render loops blend from; without an
    // anchor, those of the bounds centre.
    TEST_F(ReflectionProbeAnchorTest, RenderNodesBlendLightProbesAtTheirAnchor)
    {
        // One cell: probes 0..3 at the origin and 2 along each axis, probe i's SH 1 + i.
        const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)};
        dynamic_array<Vector3f> positions(kMemTempAlloc), rays(kMemTempAlloc);
        dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
        for (int i = 0; i < 4; ++i)
        {
            positions.push_back(points[i]);
            // (0.5, 0.5, 0.5) is the mean of the four probe positions, so the rays point outward
            // from the middle of the cell.
            rays.push_back(Normalize(points[i] - Vector3f(0.5f, 0.5f, 0.5f)));
            SphericalHarmonicsL2 sh;
            sh.sh[0] = float(i + 1);
            coefficients.push_back(sh);
        }
        Tetrahedron cell;
        // The probe at the origin comes last, so the edges from it to the other three corners are
        // the plain axis vectors the matrix below inverts.
        const int32_t corners[4] = {1, 2, 3, 0};
        std::copy(corners, corners + 4, cell.indices);
        // The columns of the inverse of [a b c] for a = 2x, b = 2y, c = 2z.
        cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 0.5f;
        dynamic_array<Tetrahedron> cells(kMemTempAlloc);
        cells.push_back(cell);
        LightProbes* probes = Object::Produce<LightProbes>();
        probes->Reset();
        ASSERT_TRUE(probes->SetData(positions, rays, coefficients, cells));
        Object* previousSettings = GetManagerFromContext(kLightmapSettings);
        LightmapSettings* settings = Object::Produce<LightmapSettings>();
        settings->Reset();
        settings->SetLightProbes(probes);
        SetManagerInContext(kLightmapSettings, settings);

        Transform* anchor = Make("Light probe anchor", Vector3f(0.2f, 0.2f, 0.2f));
        const int32_t id = anchor->GetInstanceID();
        Add(id);
        const Vector3f centre(0.1f, 0.1f, 1.5f);
        struct Case
        {
            const char* name;
            int32_t anchor;
            Vector3f position;
        } cases[] = {
            {"an anchor", id, Vector3f(0.2f, 0.2f, 0.2f)},
            {"no anchor", 0, centre},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            RenderNode node;
            // Both cases use the same bounds, so a difference in the blend can come only from the
            // anchor.
            node.worldAABB = AABB(centre, Vector3f(0.1f, 0.1f, 0.1f));
            node.rendererData = RendererData();
            // The usage field is cleared before the blend value is put in, since or-ing alone
            // would mix it with bits already there.
            node.rendererData.flags = (node.rendererData.flags & ~kLightProbeUsageMask) |
                                      (uint32_t(kLightProbeUsageBlendProbes) << kLightProbeUsageShift);
            int32_t hint = -1;
            BaseRenderer::FillRenderNodeProbes(c.anchor, hint, -1, nullptr, node);
            const LightProbeSamplingCoordinates& coordinates = node.lightProbeCoordinates;
            ASSERT_TRUE(coordinates.valid);
            EXPECT_EQ(0, coordinates.tetrahedronIndex);
            EXPECT_EQ(0, hint);
            SphericalHarmonicsL2 fromNode, expected;
            // The first blend uses the cell and weights stored in the node, the second works from
            // the position itself. Matching results show that the node carries the coordinates of
            // the expected place.
            probes->GetInterpolatedSH(coordinates.tetrahedronIndex,
                                      Vector4f(coordinates.weights[0], coordinates.weights[1], coordinates.weights[2],
                                               coordinates.weights[3]),
                                      fromNode);
            int start = -1;
            probes->GetInterpolatedSH(c.position, start, expected);
            EXPECT_NEAR(expected.sh[0], fromNode.sh[0], 1e-5f);
        }
        // The two positions blend differently: the case above tells them apart.
        SphericalHarmonicsL2 atAnchor, atCentre;
        int start = -1;
        probes->GetInterpolatedSH(Vector3f(0.2f, 0.2f, 0.2f), start, atAnchor);
        probes->GetInterpolatedSH(centre, start, atCentre);
        // At 0.2 on each axis the weights are 0.1 for probes 1 to 3 and 0.7 for probe 0, a blend
        // of 0.7 + 0.2 + 0.3 + 0.4 = 1.6. At the centre they are 0.05, 0.05, 0.75 and 0.15, giving
        // 3.4, well over 0.5 apart.
        EXPECT_GT(std::fabs(atAnchor.sh[0] - atCentre.sh[0]), 0.5f);

        // The previous settings go back before the test's own are freed, so the context is not
        // left pointing at a destroyed object. The settings are freed before the probes they were
        // given.
        SetManagerInContext(kLightmapSettings, previousSettings);
        Object::DestroyAndFree(settings);
        Object::DestroyAndFree(probes);
    }
} // namespace
