// An animator over a hierarchy stripped of its transforms: curves bind through the skeleton, the
// exposed transforms and skin matrices follow its pose, and nothing binds without an avatar.

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace animator_tests
{
    // A small generic rig: Arm at (1, 0, 0) below the root, Hand at (2, 0, 0) below the arm, and
    // Leg beside the arm; a hierarchy stripped of its transforms keeps Hand as the root's child.
    class FlatAnimatorFixture : public AnimatorFixture
    {
      protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            rig = Produce<Avatar>("Rig");
            HumanDescription& d = rig->GetHumanDescription();
            d.m_Skeleton = {
                avatar_test::HumanoidBone("Rig", "", 0, 0, 0), avatar_test::HumanoidBone("Arm", "Rig", 1, 0, 0),
                avatar_test::HumanoidBone("Hand", "Arm", 2, 0, 0), avatar_test::HumanoidBone("Leg", "Rig", 0, -1, 0)};
            rig->BuildConstant();
            ASSERT_TRUE(rig->HasAvatarConstant());
            ASSERT_FALSE(rig->IsHuman());
            flat = Make("Flat");
            hand = Make("Hand", flat);
            leg = Make("Leg", flat);
            stray = Make("Stray", flat);
        }
        void TearDown() override
        {
            for (Transform* t : {stray, leg, hand, flat})
                if (t != nullptr)
                    Destroy(t);
            AnimatorFixture::TearDown();
        }
        // A looping clip that holds the arm turned a quarter about z.
        AnimationClip* MakeSwing()
        {
            AnimationClip* swing = Produce<AnimationClip>("Swing");
            AnimationCurveQuaternion turn;
            turn.AddKey(KeyframeTpl<Quaternionf>(0, quarter));
            turn.AddKey(KeyframeTpl<Quaternionf>(1, quarter));
            swing->AppendRotationCurve(turn, "Arm");
            swing->GetSettings().m_LoopTime = true;
            swing->BuildMuscleClip();
            return swing;
        }
        const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);
        Avatar* rig = nullptr;
        Transform* flat = nullptr;
        Transform* hand = nullptr;
        Transform* leg = nullptr;
        Transform* stray = nullptr;
    };

    // Without transforms the root's children that name an avatar node are exposed; the scale
    // mask follows scale curves down the skeleton; a destroyed exposed transform is forgotten.
    TEST_F(FlatAnimatorFixture, AvatarBindingsExposeTheRootsNamedChildren)
    {
        memory::HeapAllocator heap(kMemAnimation);
        const animation::AvatarConstant* constant = rig->GetAvatarConstant();
        animation::AvatarBindings* avatarBindings = animation::CreateAvatarBindings(*flat, constant, heap);
        ASSERT_NE(avatarBindings, nullptr);
        EXPECT_EQ(avatarBindings->nodeCount, 0u);
        EXPECT_EQ(avatarBindings->pose, nullptr);
        EXPECT_EQ(avatarBindings->rootObjectID, 0);
        ASSERT_EQ(avatarBindings->exposedCount, 2u);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].transform, hand);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].skeletonNode, 2);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].drivingNode, 2);
        EXPECT_EQ(avatarBindings->exposedTransforms[1].transform, leg);

        struct Case
        {
            const char* scaled;
            uint8_t hand, leg;
        } cases[] = {{"Arm", 1, 0}, {"Arm/Hand", 1, 0}, {"Leg", 0, 1}, {"", 1, 1}, {"Elsewhere", 0, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.scaled);
            AnimationClip* clip = Produce<AnimationClip>("Scaled");
            AnimationCurveVec3 growing;
            growing.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 1, 1)));
            growing.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 2, 2)));
            clip->AppendScaleCurve(growing, c.scaled);
            clip->BuildMuscleClip();
            const AnimationClip* clips[] = {clip};
            animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
            AnimatorBindings* bindings = animation::CreateAnimationSetBindingsWithoutHierarchy(
                *set, *flat, constant, *avatarBindings, true, heap);
            ASSERT_NE(bindings, nullptr);
            EXPECT_EQ(bindings->transformCount, 0u);
            ASSERT_EQ(bindings->exposedCount, 2u);
            EXPECT_EQ(bindings->exposedScaleMask[0], c.hand);
            EXPECT_EQ(bindings->exposedScaleMask[1], c.leg);
            EXPECT_EQ(bindings->rootScale, std::strcmp(c.scaled, "") == 0 ? 0 : -1);
            animation::DestroyAnimationSetBindings(bindings, heap);
            animation::FreeAnimationSetBindings(set, heap);
        }
        Destroy(leg);
        leg = nullptr;
        EXPECT_EQ(avatarBindings->exposedTransforms[1].transform, nullptr);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].transform, hand);
        animation::DestroyAvatarBindings(avatarBindings, heap);
    }

    // Without a hierarchy a property curve reaches the exposed transform of the skeleton node its
    // path names; a path that names no node stays unbound, though a child of that name exists. A
    // skinned mesh whose mesh's root bone is a node is exposed and follows that node.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchyCurvesBindThroughTheSkeleton)
    {
        RegisterSkinnedMeshRendererClass();
        Transform* skin = Make("Skin", flat);
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
            GameObjectUtility::AddComponent(*skin->GetGameObjectPtr(), TypeOf<SkinnedMeshRenderer>()));
        ASSERT_NE(renderer, nullptr);
        Mesh* mesh = Produce<Mesh>("Skinned");
        mesh->SetRootBoneNameHash(Hash("Arm"));
        renderer->SetMesh(mesh->GetInstanceID());
        AnimationClip* blink = Produce<AnimationClip>("Blink");
        for (const char* path : {"Arm/Hand", "Hand"})
            blink->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), path, TypeOf<GameObject>(), "m_IsActive",
                                    nullptr);
        blink->BuildMuscleClip();
        const AnimationClip* clips[] = {blink};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        const animation::AvatarConstant* constant = rig->GetAvatarConstant();
        animation::AvatarBindings* avatarBindings = animation::CreateAvatarBindings(*flat, constant, heap);
        ASSERT_NE(avatarBindings, nullptr);
        ASSERT_EQ(avatarBindings->exposedCount, 3u);
        EXPECT_EQ(avatarBindings->exposedTransforms[2].transform, skin);
        EXPECT_EQ(avatarBindings->exposedTransforms[2].skeletonNode, -1);
        EXPECT_EQ(avatarBindings->exposedTransforms[2].drivingNode, 1);
        AnimatorBindings* bindings =
            animation::CreateAnimationSetBindingsWithoutHierarchy(*set, *flat, constant, *avatarBindings, true, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->floatCount, 2u);
        std::vector<Object*> targets{bindings->floats[0].targetObject, bindings->floats[1].targetObject};
        std::sort(targets.begin(), targets.end());
        std::vector<Object*> expected{nullptr, hand->GetGameObjectPtr()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(targets, expected);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::DestroyAvatarBindings(avatarBindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
        Destroy(skin);
    }

    // An animator without a transform hierarchy poses its avatar's skeleton from its curves and
    // moves the exposed transforms after their nodes: the arm's turn carries the hand, though
    // no transform named Arm exists; the other children stay where they are.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchyTheExposedTransformsFollowTheirNodes)
    {
        AnimationClip* swing = MakeSwing();
        AnimatorController* swinging = MakeController(swing, swing);
        stray->SetLocalPosition(Vector3f(7, 7, 7));
        struct Case
        {
            const char* name;
            bool hierarchy;
            Vector3f hand;
        } cases[] = {
            {"without a hierarchy", false, Vector3f(1, 2, 0)},
            {"with one (no transform Arm)", true, Vector3f(0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            hand->SetLocalPosition(Vector3f(0, 0, 0));
            hand->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            Animator* animator = AddAnimator(*flat, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetHasTransformHierarchy(c.hierarchy);
            animator->SetAvatar(rig);
            animator->SetRuntimeAnimatorController(swinging);
            Frame(1.0f / 30);
            ASSERT_TRUE(animator->IsInitialized());
            const Vector3f p = hand->GetLocalPosition();
            EXPECT_NEAR(p.x, c.hand.x, 1e-4f);
            EXPECT_NEAR(p.y, c.hand.y, 1e-4f);
            EXPECT_NEAR(p.z, c.hand.z, 1e-4f);
            if (!c.hierarchy)
            {
                EXPECT_LT(DegreesBetween(hand->GetLocalRotation(), quarter), 0.1f);
            }
            EXPECT_EQ(stray->GetLocalPosition(), Vector3f(7, 7, 7));
            EXPECT_EQ(leg->GetLocalPosition(), c.hierarchy ? Vector3f(0, 0, 0) : Vector3f(0, -1, 0));
            if (!c.hierarchy)
            {
                // An avatar built anew tells its animators, which bind to its new constant.
                rig->GetHumanDescription().m_Skeleton[2].m_Position = Vector3f(3, 0, 0);
                rig->BuildConstant();
                Frame(1.0f / 30);
                EXPECT_TRUE(animator->IsInitialized());
                EXPECT_NEAR(hand->GetLocalPosition().y, 3.0f, 1e-4f);
                rig->GetHumanDescription().m_Skeleton[2].m_Position = Vector3f(2, 0, 0);
                rig->BuildConstant();
            }
            Object::DestroyAndFree(animator);
            leg->SetLocalPosition(Vector3f(0, 0, 0));
        }
    }

    // Without a hierarchy a skinned mesh's bones map to skeleton nodes by their path hashes,
    // and the bone matrices are the animator's transform times the nodes' pose; an index past
    // the skeleton gives identity and one error.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchySkinMatricesComeFromTheSkeletonsPose)
    {
        AnimationClip* swing = MakeSwing();
        AnimatorController* swinging = MakeController(swing, swing);
        flat->SetLocalPosition(Vector3f(0, 5, 0));
        Animator* animator = AddAnimator(*flat, nullptr);
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(rig);
        animator->SetRuntimeAnimatorController(swinging);

        const uint32_t hashes[] = {Hash("Arm/Hand"), Hash("Leg"), Hash("Arm")};
        uint16_t nodes[3] = {};
        ASSERT_TRUE(animator->MapSkeletonHashes(hashes, 3, nodes));
        EXPECT_EQ(nodes[0], 2);
        EXPECT_EQ(nodes[1], 3);
        EXPECT_EQ(nodes[2], 1);
        const uint32_t missing[] = {Hash("Arm"), Hash("Nowhere")};
        uint16_t unused[2] = {};
        EXPECT_FALSE(animator->MapSkeletonHashes(missing, 2, unused));

        const Matrix4x4f toWorld = flat->GetLocalToWorldMatrix();
        alignas(16) Matrix4x4f out[3];
        // Before the first evaluation the default pose: the hand at (3, 0) of the rig.
        ASSERT_TRUE(animator->CalculateSkinMatrices(nodes, 2, toWorld, out));
        EXPECT_NEAR(out[0].GetPosition().x, 3.0f, 1e-5f);
        EXPECT_NEAR(out[0].GetPosition().y, 5.0f, 1e-5f);
        EXPECT_NEAR(out[1].GetPosition().y, 4.0f, 1e-5f);
        // The arm turned a quarter about z carries the hand to (1, 2) of the rig.
        Frame(1.0f / 30);
        ASSERT_TRUE(animator->CalculateSkinMatrices(nodes, 3, toWorld, out));
        EXPECT_NEAR(out[0].GetPosition().x, 1.0f, 1e-4f);
        EXPECT_NEAR(out[0].GetPosition().y, 7.0f, 1e-4f);
        EXPECT_NEAR(out[2].GetPosition().x, 1.0f, 1e-4f);
        EXPECT_NEAR(out[2].m_Data[0], 0.0f, 1e-4f) << "the arm's x axis turned onto y";
        EXPECT_NEAR(out[2].m_Data[1], 1.0f, 1e-4f);

        const uint16_t wrong[] = {2, 99, 4};
        CapturedLog().clear();
        ASSERT_TRUE(animator->CalculateSkinMatrices(wrong, 3, toWorld, out));
        EXPECT_NEAR(out[0].GetPosition().y, 7.0f, 1e-4f);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_EQ(out[1].m_Data[k], Matrix4x4f::identity.m_Data[k]);
            EXPECT_EQ(out[2].m_Data[k], Matrix4x4f::identity.m_Data[k]);
        }
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_NE(
            CapturedLog()[0].find("Animator 'Flat': a skinned bone names no node of the avatar's 4-node skeleton"),
            std::string::npos)
            << CapturedLog()[0];

        // An animator that keeps its hierarchy skins from the bone transforms, not from here.
        animator->SetHasTransformHierarchy(true);
        Frame(1.0f / 30);
        EXPECT_FALSE(animator->MapSkeletonHashes(hashes, 1, nodes));
        Object::DestroyAndFree(animator);
        flat->SetLocalPosition(Vector3f(0, 0, 0));
    }

    // A skinned mesh's bones map to the skeleton's nodes (a bone the skeleton lacks is an
    // error); it may ask for them relative to its root bone: the root's rotation and position
    // are undone (after each bone's bind pose, when given); the job record carries the
    // animator's transform, the root node and the bind poses to the calculation.
    TEST_F(FlatAnimatorFixture, SkinMatricesRelativeToTheRootBoneUndoItsRotationAndPosition)
    {
        AnimationClip* swing = MakeSwing();
        flat->SetLocalPosition(Vector3f(0, 5, 0));
        Animator* animator = AddAnimator(*flat, nullptr);
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(rig);
        animator->SetRuntimeAnimatorController(MakeController(swing, swing));
        Frame(1.0f / 30);
        // A renderer's bones map to the skeleton's nodes; one the skeleton lacks is an error.
        RavelonAnimation ravelon;
        const uint32_t bones[] = {Hash("Leg"), Hash("Arm")};
        uint16_t mapped[2] = {};
        CapturedLog().clear();
        ASSERT_TRUE(ravelon.MapBones(*animator, bones, 2, mapped));
        EXPECT_EQ(mapped[0], 3);
        EXPECT_EQ(mapped[1], 1);
        uint16_t rootBone = 0;
        ASSERT_TRUE(ravelon.MapRootBone(*animator, Hash("Arm"), rootBone));
        EXPECT_EQ(rootBone, 1);
        EXPECT_TRUE(CapturedLog().empty());
        const uint32_t strays[] = {Hash("Arm"), Hash("Nowhere"), Hash("Leg")};
        uint16_t strayNodes[3] = {};
        EXPECT_FALSE(ravelon.MapBones(*animator, strays, 3, strayNodes));
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_NE(CapturedLog()[0].find("The input bones do not match the skeleton of the Avatar(Rig)."),
                  std::string::npos)
            << CapturedLog()[0];

        // World: the arm at (1, 5) turned a quarter about z, the hand at (1, 7), the leg at (0, 4).
        const uint16_t nodes[] = {1, 2, 3};
        const Matrix4x4f toWorld = flat->GetLocalToWorldMatrix();
        alignas(16) Matrix4x4f world[3];
        ASSERT_TRUE(animator->CalculateSkinMatrices(nodes, 3, toWorld, world));

        Animator::SkinMatrixRequest request;
        alignas(16) Matrix4x4f out[3];
        request.nodes = nodes;
        request.count = 3;
        request.animatorToWorld = &toWorld;
        request.poseSpace = false;
        request.out = out;
        auto expectMatrix = [](const Matrix4x4f& m, const Quaternionf& q, const Vector3f& t, const char* what)
        {
            Matrix4x4f expected;
            expected.SetTRS(t, q, Vector3f(1, 1, 1));
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(m.m_Data[k], expected.m_Data[k], 1e-4f) << what << ", entry " << k;
        };
        // A root moved but not turned: every bone is its pose moved back by the root's position.
        request.rootNode = 3;
        ASSERT_TRUE(animator->CalculateSkinMatrices(request));
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(out[i].m_Data[k], world[i].m_Data[k] - (k == 13 ? 4.0f : 0.0f), 1e-4f) << i << "/" << k;
        // A turned root: the root itself comes out as identity, the hand two up the arm as two along x.
        request.rootNode = 1;
        ASSERT_TRUE(animator->CalculateSkinMatrices(request));
        expectMatrix(out[0], Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0), "the root");
        expectMatrix(out[1], Quaternionf(0, 0, 0, 1), Vector3f(2, 0, 0), "the hand");
        // The bind pose is applied before the root is undone.
        alignas(16) Matrix4x4f bind[3];
        for (Matrix4x4f& b : bind)
        {
            b = Matrix4x4f::identity;
            b.SetPosition(Vector3f(1, 0, 0));
        }
        request.bindPoses = bind;
        ASSERT_TRUE(animator->CalculateSkinMatrices(request));
        expectMatrix(out[0], Quaternionf(0, 0, 0, 1), Vector3f(1, 0, 0), "the root after its bind pose");

        // Through the job record: the animator's own turn (a quarter about y) is undone too.
        const Quaternionf aboutY = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f);
        flat->SetLocalRotation(aboutY);
        SkinMatricesJob job = {};
        job.animator = animator;
        job.boneIndices = nodes;
        job.rootIndex = 1;
        job.boneCount = 2;
        job.poseSpace = false;
        job.transformAccess = flat->GetTransformAccess();
        job.output = out;
        // What the module's start installs in the renderers' hook.
        const SkinMatricesHook calculate = &CalculateAnimatorSkinMatrices;
        calculate(job);
        expectMatrix(out[0], Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0), "the root, animator turned");
        expectMatrix(out[1], Quaternionf(0, 0, 0, 1), Vector3f(2, 0, 0), "the hand, animator turned");
        // A mesh whose bind poses are fewer than the renderer's bones: the list is not read (its
        // second pose would be read past its end; here that memory still holds a shifted pose),
        // and the bones come out as without bind poses.
        SharedMeshData* share = SharedMeshData::Create(kMemAnimation);
        share->bindPoses.resize(2, bind[0]);
        share->bindPoses.resize(1);
        job.bindPoses = share;
        calculate(job);
        expectMatrix(out[0], Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0), "the root, too few bind poses");
        expectMatrix(out[1], Quaternionf(0, 0, 0, 1), Vector3f(2, 0, 0), "the hand, too few bind poses");
        job.bindPoses = nullptr;
        share->Release();
        // In pose space the matrices are the bones' world matrices.
        job.poseSpace = true;
        calculate(job);
        expectMatrix(out[0], aboutY * quarter, Vector3f(0, 5, -1), "the arm in pose space");

        // Not an animator: identities and the error, every call.
        job.animator = flat;
        CapturedLog().clear();
        calculate(job);
        calculate(job);
        expectMatrix(out[1], Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0), "no pose");
        ASSERT_EQ(CapturedLog().size(), 2u);
        EXPECT_NE(CapturedLog()[0].find("no animated pose. thread failure."), std::string::npos) << CapturedLog()[0];
        Object::DestroyAndFree(animator);
        flat->SetLocalRotation(Quaternionf(0, 0, 0, 1));
        flat->SetLocalPosition(Vector3f(0, 0, 0));
    }

    // Without an avatar skeleton an animator without a hierarchy has nothing to bind.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchyOrAnAvatarNothingIsBound)
    {
        Animator* animator = AddAnimator(*flat, nullptr);
        animator->SetHasTransformHierarchy(false);
        animator->SetRuntimeAnimatorController(controller);
        Frame(1.0f / 30);
        EXPECT_FALSE(animator->IsInitialized());
        EXPECT_EQ(animator->GetBindings(), nullptr);
        Object::DestroyAndFree(animator);
    }
} // namespace animator_tests
