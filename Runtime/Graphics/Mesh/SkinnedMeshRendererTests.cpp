/*
 * Checks skinning from the bone Transforms to the drawn copy, on a strip of eight vertices and a
 * rig of two bones whose results can be worked out by hand. The fixture builds mesh and rig; a
 * test then moves bones, sets weights or damages the mesh, skins, and compares positions, bounds,
 * errors or counters. A fake animation service and matrix hook stand in for the animator where the
 * skeleton binding is tested. The fakes and the log listener report through globals, so a test
 * resets those it reads before the step it checks.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include "Runtime/Core/Services/IAnimation.h"

#include "Runtime/Graphics/Mesh/SkinnedMeshRendererFuzzHarness.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    Matrix4x4f SkinTranslation(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    ::testing::AssertionResult SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        // The comparison is exact, without a tolerance. That suits these tests because their
        // matrices are built from translations by small whole numbers, which floats add without
        // rounding.
        for (int i = 0; i < 16; ++i)
        {
            if (a.GetPtr()[i] != b.GetPtr()[i])
                return ::testing::AssertionFailure()
                       << "entry " << i << ": " << a.GetPtr()[i] << " vs " << b.GetPtr()[i];
        }
        return ::testing::AssertionSuccess();
    }

    // Assertions logged while a test listens.
    std::vector<std::string> g_SkinAsserts;
    void NoteSkinAssert(const LogEntry& entry, LogType type, bool)
    {
        // Other log types are dropped, so a test can count assertions even when errors or messages
        // are logged while it listens.
        if (type == kLogTypeAssert)
            g_SkinAsserts.push_back(entry.message);
    }

    // What the fake skeleton was asked.
    std::vector<uint32_t> g_RootHashes;
    // Written by the fake calculation on each run, so a test can tell which space the job record
    // asked for.
    bool g_PoseSpace = false;

    // A skeleton on components of `animatorType`, installed for one test.
    class FakeSkeleton : public NullAnimation
    {
      public:
        explicit FakeSkeleton(const Kolvi::Type* animatorType) : m_AnimatorType(animatorType)
        {
            // Without an installed hook no job record is created, so the fake needs this as well
            // as the service. The destructor clears it again, because the hook is global and would
            // otherwise reach later tests.
            SetSkinMatricesHook(&CalculateSkinMatrices);
        }
        ~FakeSkeleton() override { SetSkinMatricesHook(nullptr); }
        const Kolvi::Type* AnimatorType() override { return m_AnimatorType; }
        bool MapRootBone(Object&, uint32_t hash, uint16_t& index) override
        {
            // The hash is recorded so that tests can check both whether a root hash was asked for
            // and which one. The index 7 differs from the 0 expected when the lookup is skipped,
            // so the two cases cannot be confused.
            g_RootHashes.push_back(hash);
            index = 7;
            return true;
        }
        bool MapBones(Object&, const uint32_t* hashes, size_t count, uint16_t* out) override
        {
            // The skeleton index is the low byte of the hash: 0x101 maps to 1 and 0x102 to 2.
            // Tests choose their hashes with this in mind.
            for (size_t i = 0; i < count; ++i)
                out[i] = uint16_t(hashes[i] & 0xFF);
            return true;
        }
        static void CalculateSkinMatrices(const SkinMatricesJob& job)
        {
            // Each output matrix carries its skeleton index as an x translation, so index 2 gives
            // (2, 0, 0) and a test can read from the matrix which bone it was computed for.
            for (int32_t i = 0; i < job.boneCount; ++i)
                job.output[i] = SkinTranslation(float(job.boneIndices[i]), 0, 0);
            g_PoseSpace = job.poseSpace;
        }

      private:
        const Kolvi::Type* m_AnimatorType;
        // Members are destroyed after the destructor's body, so the hook is already cleared when
        // this registration ends.
        ScopedService<IAnimation> m_Installed{this};
    };

    class SkinnedMeshRendererTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            // The class has to be registered before InitializeAllTypes runs, since the tests
            // create the component by its type.
            RegisterSkinnedMeshRendererClass();
            TypeManager::InitializeAllTypes();
        }
        void TearDown() override
        {
            RendererTest::TearDown();
            // Meshes are kept by instance ID, not by pointer, because a test may destroy its mesh
            // itself. The lookup then finds nothing and the mesh is not freed twice.
            for (int32_t id : m_Meshes)
            {
                if (Object* mesh = FindObjectByInstanceID(id))
                    Object::DestroyAndFree(mesh);
            }
        }

        // The bundle's strip (SkinnedMeshRendererFuzz::BuildStrip): rows y = 0, 1.5 (bone 0) and
        // 2.5, 4 (bone `upperBone`), x = -0.5 and 0.5; bone 1's bind pose undoes its rest position
        // (0, 2, 0). Blend shape "Wide" (full weight 100) moves the bottom row 1 outwards.
        Mesh* NewStrip(int32_t upperBone = 1)
        {
            Mesh* mesh = Object::Produce<Mesh>();
            // Registered at once, so the mesh is freed in TearDown even when the test stops early
            // on a failed assertion.
            m_Meshes.push_back(mesh->GetInstanceID());
            SkinnedMeshRendererFuzz::BuildStrip(*mesh, upperBone);
            return mesh;
        }

        // A rig: the renderer's game object "Arm" with bones "Lower" and "Lower/Upper" as siblings
        // under "Rig".
        SkinnedMeshRenderer* MakeRig(Mesh* mesh)
        {
            // A second call builds another rig and points m_Rig, m_Lower and m_Upper at it.
            // Renderers made earlier keep their own bones, but the test can no longer move those
            // through the members.
            m_Rig = Make("Rig");
            m_Lower = Make("Lower", m_Rig);
            m_Upper = Make("Upper", m_Lower);
            // This is the rest position that bind pose 1 undoes: (0, 2, 0) followed by (0, -2, 0)
            // cancels out, so an unmoved rig leaves the strip as it was built.
            m_Upper->SetLocalPosition(Vector3f(0, 2, 0));
            Transform* arm = Make("Arm", m_Rig);
            SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
                GameObjectUtility::AddComponent(arm->GetGameObject(), TypeOf<SkinnedMeshRenderer>()));
            // The order matters: the mesh's bone indices 0 and 1 select entries of this list, so
            // Lower carries the bottom two rows and Upper the top two.
            const int32_t bones[2] = {m_Lower->GetInstanceID(), m_Upper->GetInstanceID()};
            renderer->SetBones(bones, 2);
            renderer->SetMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
            return renderer;
        }

        // Reads back the positions of the drawn copy. The result is empty when there is no copy,
        // so tests check its size or the success of UpdateSkin before they index it.
        std::vector<Vector3f> Deformed(const SkinnedMeshRenderer& renderer)
        {
            Mesh* mesh = renderer.GetMeshForRendering();
            if (mesh == nullptr)
                return {};
            std::vector<Vector3f> out(mesh->GetVertexCount());
            mesh->GetVertices(out.data());
            return out;
        }

        std::vector<int32_t> m_Meshes;
        Transform* m_Rig = nullptr;
        Transform* m_Lower = nullptr;
        Transform* m_Upper = nullptr;
    };

    // Vertices are numbered row by row, left before right: 0 to 3 are the rows on bone 0, and 4 to
    // 7 the rows on bone 1.
    TEST_F(SkinnedMeshRendererTest, VerticesFollowTheirBonesAndTheBoundsFollowTheVertices)
    {
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        // The rig is moved off the origin so that a missing world-to-local step would show. For
        // the upper bone the y offsets are +2 (renderer's inverse), 0 (bone's world) and -2 (bind
        // pose), which add up to 0.
        m_Rig->SetLocalPosition(Vector3f(0, -2, 0));
        ASSERT_TRUE(renderer->UpdateSkin());
        // At rest the skin matrices are the identity: the copy equals the mesh.
        std::vector<Vector3f> rest = Deformed(*renderer);
        ASSERT_EQ(rest.size(), 8u);
        EXPECT_EQ(rest[7], Vector3f(0.5f, 4, 0));
        // Bounds are given as centre and half size: x from -0.5 to 0.5 and y from 0 to 4 give
        // centre (0, 2, 0) and extent (0.5, 2, 0).
        EXPECT_EQ(renderer->ComputeLocalAABB(), AABB(Vector3f(0, 2, 0), Vector3f(0.5f, 2, 0)));
        // The copy's vertices are already in their final place, so it carries no blend weights or
        // indices.
        EXPECT_EQ(renderer->GetMeshForRendering()->GetAvailableChannels() &
                      (kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask),
                  0u);

        // The upper bone moves two units right: its rows follow, the lower rows stay.
        m_Upper->SetLocalPosition(Vector3f(2, 2, 0));
        ASSERT_TRUE(renderer->UpdateSkin());
        std::vector<Vector3f> moved = Deformed(*renderer);
        EXPECT_EQ(moved[0], Vector3f(-0.5f, 0, 0));
        EXPECT_EQ(moved[3], Vector3f(0.5f, 1.5f, 0));
        EXPECT_EQ(moved[4], Vector3f(1.5f, 2.5f, 0));
        EXPECT_EQ(moved[7], Vector3f(2.5f, 4, 0));
        // x now runs from -0.5 on the lower rows to 2.5 on the upper ones, which gives centre 1
        // and extent 1.5. The world bounds below differ just in y, where the rig's -2 moves the
        // centre from 2 to 0.
        EXPECT_EQ(renderer->ComputeLocalAABB(), AABB(Vector3f(1, 2, 0), Vector3f(1.5f, 2, 0)));
        // The scene's bounds are the local ones carried by the renderer's transform.
        EXPECT_EQ(renderer->GetWorldAABB(), AABB(Vector3f(1, 0, 0), Vector3f(1.5f, 2, 0)));

        // Moving the renderer with its bones changes nothing in its own space.
        m_Rig->SetLocalPosition(Vector3f(5, 5, 0));
        ASSERT_TRUE(renderer->UpdateSkin());
        EXPECT_EQ(Deformed(*renderer), moved);
        // The counter rises once per successful skinning, and UpdateSkin has succeeded three times
        // here, including the run that left the positions unchanged.
        EXPECT_EQ(renderer->GetSkinCount(), 3u);
    }

    TEST_F(SkinnedMeshRendererTest, BlendShapesDeformBeforeTheBones)
    {
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        m_Upper->SetLocalPosition(Vector3f(2, 2, 0));
        // Half of the full weight 100 applies half of the shape's offset of 1: vertex 0 goes from
        // -0.5 to -1 and vertex 1 from 0.5 to 1.
        renderer->SetBlendShapeWeight(0, 50);
        ASSERT_TRUE(renderer->UpdateSkin());
        std::vector<Vector3f> v = Deformed(*renderer);
        EXPECT_EQ(v[0], Vector3f(-1, 0, 0));
        EXPECT_EQ(v[1], Vector3f(1, 0, 0));
        // Vertex 7 is not part of the shape, so it shows the bone's movement alone: 0.5 + 2 = 2.5.
        EXPECT_EQ(v[7], Vector3f(2.5f, 4, 0));
        // A weight past the stored ones reads 0 and setting it grows the weights.
        EXPECT_EQ(renderer->GetBlendShapeWeight(3), 0.0f);
        renderer->SetBlendShapeWeight(0, 100);
        ASSERT_TRUE(renderer->UpdateSkin());
        EXPECT_EQ(Deformed(*renderer)[1], Vector3f(1.5f, 0, 0));
        renderer->SetBlendShapeWeight(0, 0);
        // Going back to weight 0 must restore 0.5 exactly. This would fail if a run started from
        // the previously deformed positions instead of the mesh's own.
        ASSERT_TRUE(renderer->UpdateSkin());
        EXPECT_EQ(Deformed(*renderer)[1], Vector3f(0.5f, 0, 0));
    }

    TEST_F(SkinnedMeshRendererTest, ABoneIndexPastTheBindPosesSkipsSkinningWithOneError)
    {
        // The upper rows name bone 2 while the strip has two bind poses, so the valid indices are
        // 0 and 1. The index equals the count, which is the smallest value that must be refused.
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip(2));
        TransformTest::LoggedErrors().clear();
        EXPECT_FALSE(renderer->UpdateSkin());
        // The second call is refused as well but logs nothing, which keeps a bad mesh from filling
        // the log once a frame.
        EXPECT_FALSE(renderer->UpdateSkin());
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("names bone 2 but has 2 bind poses"), std::string::npos);
        // Nothing is copied for drawing.
        EXPECT_EQ(renderer->GetMeshForRendering(), nullptr);
        EXPECT_EQ(renderer->GetSkinCount(), 0u);
        // A changed mesh is checked, and reported, again.
        renderer->OnMeshChanged();
        // The mesh is still bad, so the call fails again. The second error shows that the change
        // message made the renderer check and report anew.
        EXPECT_FALSE(renderer->UpdateSkin());
        EXPECT_EQ(TransformTest::LoggedErrors().size(), 2u);
    }

    TEST_F(SkinnedMeshRendererTest, VerticesWithoutStoredPositionsAreNotSkinned)
    {
        // As a damaged stored mesh reads: its vertex count stands, its layout has no positions
        // (so the count needs no bytes, and could be any size).
        Mesh* mesh = NewStrip();
        // Removing the position channel leaves the vertex count at 8. The renderer therefore
        // cannot rely on the count alone before it reads positions.
        mesh->RemoveChannels(kShaderChannelVertexMask);
        ASSERT_EQ(mesh->GetVertexCount(), 8u);
        SkinnedMeshRenderer* renderer = MakeRig(mesh);
        TransformTest::LoggedErrors().clear();
        EXPECT_FALSE(renderer->UpdateSkin());
        EXPECT_FALSE(renderer->UpdateSkin());
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("claims 8 vertices but stores no positions"), std::string::npos)
            << TransformTest::LoggedErrors()[0];
        EXPECT_EQ(renderer->GetMeshForRendering(), nullptr);
        EXPECT_EQ(renderer->GetSkinCount(), 0u);
    }

    TEST_F(SkinnedMeshRendererTest, ValidBlendShapeWeightCount)
    {
        struct Case
        {
            const char* name;
            std::vector<float> weights;
            bool negativeFrame;
            int expected;
        };
        // Weights count up to the last one whose size exceeds 0.0001. In {0, -0.5} that is index
        // 1, so the count is 2: zeros before the last valid weight are included.
        const Case cases[] = {
            {"the last weight above 0.0001 counts", {0.5f, 0, 0.00005f, 0}, false, 1},
            {"a negative frame weight keeps every weight", {0.5f, 0, 0.00005f, 0}, true, 4},
            {"no weight", {}, false, 0},
            {"only negligible weights", {0.00001f, -0.00005f}, false, 0},
            {"a negative weight counts by its size", {0, -0.5f}, false, 2},
            {"more weights than channels", {1, 1, 1, 1, 1, 1}, false, 4},
        };
        Mesh* mesh = NewStrip();
        BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
        // Copies the strip's single channel three times. The resulting four channels are what
        // limits the six stored weights to 4 in the last case.
        for (int i = 1; i < 4; ++i)
        {
            shapes.channels.push_back(shapes.channels[0]);
            shapes.fullWeights.push_back(100);
        }
        SkinnedMeshRenderer* renderer = MakeRig(mesh);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The reference reaches into the mesh's own data, so changing a frame weight takes
            // effect without setting the mesh again. It is written in both directions because the
            // cases share one mesh.
            shapes.fullWeights[2] = c.negativeFrame ? -100.0f : 100.0f;
            // All six weights are zeroed first, since the cases share one renderer and setting a
            // weight never shortens the list. A weight left from an earlier case would raise the
            // count.
            for (int i = 0; i < 6; ++i)
                renderer->SetBlendShapeWeight(i, 0);
            for (size_t i = 0; i < c.weights.size(); ++i)
                renderer->SetBlendShapeWeight(int(i), c.weights[i]);
            // The shared renderer holds six zeros by now, so an empty list needs a renderer that
            // has had no weight set.
            if (c.weights.empty())
            {
                SkinnedMeshRenderer* bare = MakeRig(mesh);
                EXPECT_EQ(bare->GetValidBlendShapeWeightCount(), 0);
                continue;
            }
            EXPECT_EQ(renderer->GetValidBlendShapeWeightCount(), c.expected);
        }
        // Without blend-shape vertices nothing counts.
        shapes.vertices.clear();
        // The weights and channels are still there, so the 0 comes from the missing vertices.
        EXPECT_EQ(renderer->GetValidBlendShapeWeightCount(), 0);
        renderer->SetMesh(0);
        EXPECT_EQ(renderer->GetValidBlendShapeWeightCount(), 0);
    }

    TEST_F(SkinnedMeshRendererTest, BonesPerVertexIsCappedByTheMeshLayout)
    {
        struct Case
        {
            int32_t quality;
            int dimension;
            int expected;
        };
        // Quality: 0 the project's choice (any), 1, 2, 3 or 4, more: any.
        const Case cases[] = {
            {3, 2, 2}, {0, 4, 4}, {1, 4, 1}, {2, 1, 1}, {5, 4, 4}, {4, 4, 4}, {0, 2, 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", dimension " << c.dimension);
            Mesh* mesh = NewStrip();
            // Re-lay the bone indices with the wanted dimension.
            VertexChannelFormats formats = kDefaultChannelFormats;
            formats.channels[kShaderChannelBlendIndices].dimension = uint8_t(c.dimension);
            formats.channels[kShaderChannelBlendWeights].dimension = uint8_t(c.dimension);
            const uint32_t blend = kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask;
            // The blend channels are removed first so that the resize adds them afresh in the
            // changed formats.
            mesh->RemoveChannels(blend);
            mesh->ResizeVertices(mesh->GetVertexCount(), mesh->GetAvailableChannels() | blend, blend, formats);
            SkinnedMeshRenderer* renderer = MakeRig(mesh);
            renderer->SetQuality(c.quality);
            EXPECT_EQ(renderer->GetBonesPerVertex(false), c.expected);
        }
        // Variable-count weights allow any number; no mesh gives 0.
        Mesh* variable = NewStrip();
        // Nine offsets come first, the eight starts and the end, counted in words of this same
        // array. Vertex 0 owns words 9 up to 10, and the last offset, 17, is the array's length.
        const uint32_t words[] = {9,        10,       11,       12,       13,       14,       15,       16,      17,
                                  1u << 16, 1u << 16, 1u << 16, 1u << 16, 1u << 16, 1u << 16, 1u << 16, 1u << 16};
        variable->SetVariableBoneCountWeights(words, sizeof(words) / sizeof(words[0]));
        SkinnedMeshRenderer* renderer = MakeRig(variable);
        // 255 stands for no limit on the influences per vertex, here with the quality left at 0.
        EXPECT_EQ(renderer->GetBonesPerVertex(false), 255);
        renderer->SetMesh(0);
        EXPECT_EQ(renderer->GetBonesPerVertex(false), 0);
    }

    TEST_F(SkinnedMeshRendererTest, BoneMatricesComeFromTheBoneList)
    {
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        m_Rig->SetLocalPosition(Vector3f(0, -2, 0));
        Matrix4x4f out[3];
        // Fills the output with a recognizable value, so that a call which writes nothing can be
        // told from one that writes identity matrices.
        for (Matrix4x4f& m : out)
            m = SkinTranslation(9, 9, 9);
        // A bone list shorter than the count gives false and writes nothing.
        EXPECT_FALSE(SkinnedMeshRendererManager::CalculateBoneWorldMatrices(*renderer, out, 3));
        EXPECT_TRUE(SameMatrix(out[0], SkinTranslation(9, 9, 9)));

        ASSERT_TRUE(SkinnedMeshRendererManager::CalculateBoneWorldMatrices(*renderer, out, 2));
        // World positions add up along the hierarchy: Lower has the rig's y of -2, and Upper adds
        // its own 2 to reach 0.
        EXPECT_TRUE(SameMatrix(out[0], SkinTranslation(0, -2, 0)));
        EXPECT_TRUE(SameMatrix(out[1], SkinTranslation(0, 0, 0)));

        // Skin matrices: base x bone world x bind pose.
        const Matrix4x4f bind[2] = {SkinTranslation(1, 0, 0), SkinTranslation(0, -2, 0)};
        ASSERT_TRUE(
            SkinnedMeshRendererManager::CalculateSkinMatrices(*renderer, SkinTranslation(0, 2, 0), bind, out, 2));
        // The translations add up: (0, 2, 0) + (0, -2, 0) + (1, 0, 0) = (1, 0, 0) for bone 0. For
        // bone 1 the base's 2 and the bind pose's -2 cancel.
        EXPECT_TRUE(SameMatrix(out[0], SkinTranslation(1, 0, 0)));
        EXPECT_TRUE(SameMatrix(out[1], SkinTranslation(0, 0, 0)));

        // A bone whose transform is gone counts as the identity (times base and bind pose).
        GameObjectUtility::DestroyObjectHighLevel(&m_Upper->GetGameObject());
        // The call still succeeds because Lower is present; one live bone is enough.
        ASSERT_TRUE(
            SkinnedMeshRendererManager::CalculateSkinMatrices(*renderer, SkinTranslation(0, 2, 0), bind, out, 2));
        EXPECT_TRUE(SameMatrix(out[1], Matrix4x4f::identity));
        // No bone present at all is a failure.
        GameObjectUtility::DestroyObjectHighLevel(&m_Lower->GetGameObject());
        // The list still has two entries, though neither resolves, so the call stays on the
        // bone-list path and fails there instead of turning to the skeleton.
        EXPECT_FALSE(SkinnedMeshRendererManager::CalculateBoneWorldMatrices(*renderer, out, 2));
    }

    TEST_F(SkinnedMeshRendererTest, TheRootBoneFallsBackToTheRenderersTransform)
    {
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        // No root bone has been set yet, so the renderer's own Transform is returned.
        EXPECT_EQ(renderer->GetActualRootBone(), renderer->GetGameObject().QueryComponent<Transform>());
        renderer->SetRootBone(m_Lower->GetInstanceID());
        EXPECT_EQ(renderer->GetActualRootBone(), m_Lower);
        EXPECT_EQ(renderer->GetBindPoseCount(), 2);
    }

    TEST_F(SkinnedMeshRendererTest, ASkeletonBindingMapsTheBoneHashes)
    {
        Mesh* mesh = NewStrip();
        const uint32_t hashes[2] = {0x101, 0x102};
        // The number of hashes must equal the number of bind poses, here two, or the binding is
        // refused.
        mesh->SetBoneNameHashes(hashes, 2);
        SkinnedMeshRenderer* renderer = MakeRig(mesh);
        // The renderer's own game object stands in for the animator (its transform is the
        // component the fake skeleton belongs to).
        FakeSkeleton skeleton(TypeOf<Transform>());
        g_RootHashes.clear();
        renderer->CreateCachedAnimatorBinding();
        // An animator on the renderer's own game object: root index 0, no hash asked.
        EXPECT_TRUE(g_RootHashes.empty());
        const dynamic_array<uint16_t>& indices = renderer->CompleteSkinJobAndGetIndices();
        ASSERT_EQ(indices.size(), 2u);
        EXPECT_EQ(indices[0], 1);
        EXPECT_EQ(indices[1], 2);

        // Three matrices are reserved for two results, so that output shifted by four bytes still
        // ends inside the array.
        alignas(16) Matrix4x4f out[3];
        {
            // Output off a 16-byte boundary is asserted on and still stored.
            g_SkinAsserts.clear();
            ScopedLogCallback capture(&NoteSkinAssert);
            Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(reinterpret_cast<char*>(out) + 4);
            SkinMatricesJob* kept = renderer->CreateSkinMatricesJobData(misaligned, 2, false, false);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->output, misaligned);
            ASSERT_EQ(g_SkinAsserts.size(), 1u);
            EXPECT_EQ(g_SkinAsserts[0], "Skin matrices must be 16-byte aligned");
            // Running the job also frees its record, so kept must not be read after this.
            SkinnedMeshRenderer::RunSkinMatricesJob(kept);
            EXPECT_EQ(g_SkinAsserts.size(), 1u) << "running the job asserts nothing more";
        }

        SkinMatricesJob* job = renderer->CreateSkinMatricesJobData(out, 2, true, true);
        // The record's fields are checked before the job runs, because the run releases it.
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->rootIndex, 0u);
        EXPECT_EQ(job->boneCount, 2);
        EXPECT_TRUE(job->poseSpace);
        EXPECT_TRUE(job->releaseWhenDone);
        EXPECT_NE(job->bindPoses, nullptr);
        SkinnedMeshRenderer::RunSkinMatricesJob(job);
        // The second bone's skeleton index is 2, which the fake turns into an x translation of 2.
        EXPECT_TRUE(SameMatrix(out[1], SkinTranslation(2, 0, 0)));

        // Without a bone list the manager asks the skeleton.
        renderer->SetBones(nullptr, 0);
        // The earlier run left this flag true, so it is reset to prove that the manager's own
        // request sets it.
        g_PoseSpace = false;
        ASSERT_TRUE(SkinnedMeshRendererManager::CalculateBoneWorldMatrices(*renderer, out, 2));
        EXPECT_TRUE(SameMatrix(out[0], SkinTranslation(1, 0, 0)));
        EXPECT_TRUE(g_PoseSpace) << "the manager asks for the bones' pose matrices as they are";

        // The animator's skeleton going away unbinds the renderer.
        SkinnedMeshRenderer::OnAnimatorEvent(renderer, nullptr, kAnimatorEventSkeletonChanged);
        // An empty index list is how an unbound renderer shows itself here.
        EXPECT_TRUE(renderer->CompleteSkinJobAndGetIndices().empty());
    }

    TEST_F(SkinnedMeshRendererTest, ABindingBelowTheAnimatorHashesThePathWhenTheMeshHasNoRootHash)
    {
        Mesh* mesh = NewStrip();
        const uint32_t hashes[2] = {1, 2};
        mesh->SetBoneNameHashes(hashes, 2);
        SkinnedMeshRenderer* renderer = MakeRig(mesh);
        // The rig's own transform component plays the animator found above the renderer; the
        // renderer's game object has a transform too, so a type only the rig has is needed:
        // the test kind's renderer on the rig.
        AddRendererTo(m_Rig->GetGameObject());
        FakeSkeleton skeleton(TypeOf<TestRenderer>());
        g_RootHashes.clear();
        renderer->CreateCachedAnimatorBinding();
        ASSERT_EQ(g_RootHashes.size(), 1u);
        // The path runs from the animator's object down to the renderer's and leaves out the
        // animator's own name, so under Rig it is just "Arm".
        EXPECT_EQ(g_RootHashes[0], CRC32::Compute("Arm", 3));
        EXPECT_EQ(renderer->CompleteSkinJobAndGetIndices().size(), 2u);

        // The mesh's root hash wins over the path.
        mesh->SetRootBoneNameHash(0xABCD);
        g_RootHashes.clear();
        // Binding again replaces the earlier one, and the root hash is looked up afresh. The list
        // was cleared, so exactly one entry is expected.
        renderer->CreateCachedAnimatorBinding();
        ASSERT_EQ(g_RootHashes.size(), 1u);
        EXPECT_EQ(g_RootHashes[0], 0xABCDu);

        // Hashes that do not match the bind poses leave the renderer unbound, with the error.
        mesh->SetBoneNameHashes(hashes, 1);
        // One hash against two bind poses is the mismatch.
        TransformTest::LoggedErrors().clear();
        renderer->CreateCachedAnimatorBinding();
        EXPECT_TRUE(renderer->CompleteSkinJobAndGetIndices().empty());
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("Bones do not match bindpose."), std::string::npos);
        // The fake's hook is still installed, so the null result comes from the missing binding.
        EXPECT_EQ(renderer->CreateSkinMatricesJobData(nullptr, 2, false, false), nullptr);
    }

    TEST_F(SkinnedMeshRendererTest, TheSkinMeshInfoCarriesPosesWeightsAndValidBlendShapes)
    {
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        m_Upper->SetLocalPosition(Vector3f(3, 2, 0));
        renderer->SetBlendShapeWeight(0, 25);
        // With the identity as reference the poses stay in world space. Upper's (3, 2, 0) and its
        // bind pose's (0, -2, 0) give the (3, 0, 0) checked below.
        SkinMeshInfo* info = renderer->CreateSkinMeshInfo(Matrix4x4f::identity);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->boneCount, 2);
        EXPECT_EQ(info->vertexCount, 8);
        EXPECT_EQ(info->bonesPerVertex, 4);
        EXPECT_NE(info->boneWeights, nullptr);
        // The flag is 1 when the pose matrices were computed, which needs at least one live bone
        // here.
        EXPECT_EQ(info->flag, 1);
        EXPECT_TRUE(SameMatrix(info->cachedPose[1], SkinTranslation(3, 0, 0)));
        ASSERT_EQ(info->blendshapeCount, 1);
        EXPECT_EQ(info->blendshapeWeights[0], 25.0f);
        // The info points at the mesh's own blend-shape data and holds no copy, so the mesh must
        // outlive it.
        EXPECT_EQ(info->blendshapeData, &renderer->GetMesh()->GetBlendShapeData());
        SkinMeshInfo::Release(info);

        renderer->SetMesh(0);
        EXPECT_EQ(renderer->CreateSkinMeshInfo(Matrix4x4f::identity), nullptr);
        EXPECT_FALSE(renderer->UpdateSkin());
    }

    TEST_F(SkinnedMeshRendererTest, TheRenderLoopDrawsTheDeformedCopy)
    {
        ScopedRecordingDevice gfx;
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        RenderNodeQueue queue(kMemRenderer);
        // Nothing is drawn before the first skinning.
        EXPECT_FALSE(PrepareOne(*renderer, queue));
        m_Upper->SetLocalPosition(Vector3f(2, 2, 0));
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
        ASSERT_EQ(renderer->GetSkinCount(), 1u);
        // The queue is emptied first so that node 0 is the one prepared after skinning.
        queue.Clear(false);
        ASSERT_TRUE(PrepareOne(*renderer, queue));
        const RenderNode& node = queue.GetNode(0);
        ASSERT_NE(node.rendererTypeData, nullptr);
        EXPECT_EQ(node.instanceID, renderer->GetInstanceID());
        const SharedMeshData* shared = static_cast<const MeshRenderingData*>(node.rendererTypeData)->sharedMesh;
        // The node must refer to the deformed copy's data; the source mesh's data would draw the
        // strip undeformed.
        EXPECT_EQ(shared, &renderer->GetMeshForRendering()->GetSharedData());
        // Clears what skinning and preparation recorded, so the single draw expected below comes
        // from the callback.
        gfx.device->ClearLog();
        node.drawCallback(node, 0, 1u << kShaderChannelVertex);
        const std::vector<std::string> draws = gfx.Recorded("DrawBuffers");
        ASSERT_EQ(draws.size(), 1u);
        // Three gaps between the four rows, with two triangles each, make 3 x 2 x 3 = 18 indices.
        EXPECT_NE(draws[0].find("indices=18"), std::string::npos) << draws[0];
        queue.Clear(false);
    }

    // The player loop's skinning step is what skins in a running program: without it a
    // skinned mesh would never be drawn.
    TEST_F(SkinnedMeshRendererTest, ThePlayerLoopsSkinningStepSkins)
    {
        SkinnedMeshRenderer* renderer = MakeRig(NewStrip());
        // The step table is global and registration overwrites entries in it, so every entry is
        // saved first.
        std::vector<PlayerLoopStepFunction> cells;
        for (int i = 0; i < PlayerLoop::kStepCount; ++i)
            cells.push_back(PlayerLoop::GetStepFunction(i));
        PlayerLoop::RegisterStepCallbacks();
        const PlayerLoopStepFunction step =
            PlayerLoop::GetStepFunction(PlayerLoop::FindStep("PostLateUpdate/UpdateAllSkinnedMeshes"));
        // The table is restored before the first assertion, so a failure cannot leave the
        // callbacks installed for other tests. The step's function was copied out beforehand and
        // can still be called.
        for (int i = 0; i < PlayerLoop::kStepCount; ++i)
            PlayerLoop::SetStepFunction(i, cells[size_t(i)]);
        ASSERT_NE(step, nullptr);
        m_Upper->SetLocalPosition(Vector3f(2, 2, 0));
        step();
        EXPECT_EQ(renderer->GetSkinCount(), 1u);
    }

    TEST_F(SkinnedMeshRendererTest, ADeletedMeshLeavesNothingToDraw)
    {
        Mesh* mesh = NewStrip();
        SkinnedMeshRenderer* renderer = MakeRig(mesh);
        ASSERT_TRUE(renderer->UpdateSkin());
        ASSERT_NE(renderer->GetMeshForRendering(), nullptr);
        // The mesh goes away before its renderer. The renderer must drop its deformed copy at
        // once, without waiting for the next skinning, and reset its bounds to zero.
        Object::DestroyAndFree(mesh);
        EXPECT_EQ(renderer->GetMeshForRendering(), nullptr);
        EXPECT_FALSE(renderer->UpdateSkin());
        EXPECT_EQ(renderer->ComputeLocalAABB(), AABB(Vector3f::zero, Vector3f::zero));
    }
} // namespace
