// Root motion: the clip's move in the object's own frame, the root's scale left to its curves, and
// a generic avatar's root-motion bone and its chain.

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/ravelon/AvatarSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace animator_tests
{
    // The generic skeleton the bone root-motion cases share: Hips 1 above Root, and Hips the
    // bone whose motion moves the object.
    static void GiveHipsRootMotion(HumanDescription& description)
    {
        description.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                  avatar_test::HumanoidBone("Hips", "Root", 0, 1, 0)};
        description.m_RootMotionBoneName = "Hips";
    }

    // A clip moving the animator's own transform by 2 along x each looping second: with root
    // motion on the move goes into the transform in the root's frame (turned and scaled with
    // it) and keeps adding up over loops; off, the curve itself places the root.
    TEST_F(AnimatorFixture, RootMotionMovesTheObjectByTheClipsMoveInItsOwnFrame)
    {
        AnimationClip* walk = MovingClip("Walk", {""});
        AnimatorController* walker = MakeController(walk, up);
        struct Case
        {
            const char* name;
            bool apply;
            Quaternionf rotation;
            float scale;
            Vector3f after15, delta;
        };
        const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f);
        const Case cases[] = {
            {"on", true, Quaternionf(0, 0, 0, 1), 1.0f, Vector3f(3, 0, 0), Vector3f(0.2f, 0, 0)},
            {"on, turned and scaled", true, quarter, 2.0f, Vector3f(0, 0, -6), Vector3f(0, 0, -0.4f)},
            // Nobody asks for the move: none is computed.
            {"off", false, Quaternionf(0, 0, 0, 1), 1.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
            // A turn that the identity, turned through it and back, leaves with rounding in.
            {"off, turned and scaled", false, NormalizeSafe(Quaternionf(0.1f, 0.1f, 0.2f, 0.5f)), 2.0f,
             Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            root->SetLocalPosition(Vector3f(0, 0, 0));
            root->SetLocalRotation(c.rotation);
            root->SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetApplyRootMotion(c.apply);
            animator->SetRuntimeAnimatorController(walker);
            for (int k = 0; k < 15; ++k)
                Frame(0.1f);
            const Vector3f p = root->GetLocalPosition();
            EXPECT_NEAR(p.x, c.after15.x, 1e-3f);
            EXPECT_NEAR(p.y, c.after15.y, 1e-3f);
            EXPECT_NEAR(p.z, c.after15.z, 1e-3f);
            // What a script's OnAnimatorMove reads: the last frame's move in the world.
            const Vector3f d = animator->GetDeltaPosition();
            EXPECT_NEAR(d.x, c.delta.x, 1e-4f);
            EXPECT_NEAR(d.z, c.delta.z, 1e-4f);
            EXPECT_NEAR(animator->GetDeltaRotation().w, 1.0f, 1e-6f);
            // The root's speed over the frame's step, in the world like the move.
            const Vector3f v = animator->GetVelocity();
            EXPECT_NEAR(v.x, c.delta.x / 0.1f, 1e-3f);
            EXPECT_NEAR(v.y, 0.0f, 1e-3f);
            EXPECT_NEAR(v.z, c.delta.z / 0.1f, 1e-3f);
            EXPECT_EQ(animator->GetAngularVelocity(), Vector3f(0, 0, 0));
            // No move is no move exactly, however the root is turned: a script adding the
            // deltas up every frame must not drift.
            if (!c.apply)
            {
                EXPECT_EQ(d, Vector3f(0, 0, 0));
                EXPECT_EQ(animator->GetDeltaRotation(), Quaternionf(0, 0, 0, 1));
                EXPECT_EQ(v, Vector3f(0, 0, 0));
            }
            // A frame that takes no time moves nothing at no speed.
            Frame(0.0f);
            EXPECT_EQ(animator->GetVelocity(), Vector3f(0, 0, 0));
            EXPECT_EQ(animator->GetAngularVelocity(), Vector3f(0, 0, 0));
            GameObjectUtility::DestroyObjectHighLevel(animator);
            director->FlushCommands();
        }
    }

    // A clip tilting the root about its own x, on a root turned a quarter about y: the delta
    // rotation a script reads is the clip's turn as the clip gives it (about x, not about the
    // world axis the root's x now points along), so a script's `rotation *= deltaRotation`
    // turns the root as the built-in apply does.
    TEST_F(AnimatorFixture, TheDeltaRotationIsTheClipsTurnInTheRootsOwnFrame)
    {
        AnimationClip* tilt = Produce<AnimationClip>("Tilt");
        AnimationCurveQuaternion turn;
        turn.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
        turn.AddKey(KeyframeTpl<Quaternionf>(1, AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f)));
        tilt->AppendRotationCurve(turn, "");
        tilt->BuildMuscleClip();
        AnimatorController* tilting = MakeController(tilt, up);
        const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f);
        root->SetLocalPosition(Vector3f(0, 0, 0));
        root->SetLocalRotation(quarter);
        Animator* animator = AddAnimator(*root, nullptr);
        ASSERT_NE(animator, nullptr);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(tilting);
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(k);
            const Quaternionf before = root->GetRotation();
            Frame(0.1f);
            const Quaternionf d = animator->GetDeltaRotation();
            if (k == 0)
                continue; // the first frame plays time 0: no turn yet
            EXPECT_GT(std::fabs(d.x), 1e-3f) << "a turn about the root's own x";
            EXPECT_NEAR(d.y, 0.0f, 1e-5f);
            EXPECT_NEAR(d.z, 0.0f, 1e-5f);
            // The root still faces a quarter about y, tilted about its own x.
            const Quaternionf own = Inverse(quarter) * root->GetRotation();
            EXPECT_NEAR(own.y, 0.0f, 1e-5f);
            EXPECT_NEAR(own.z, 0.0f, 1e-5f);
            const Quaternionf scripted = NormalizeSafe(before * d);
            const Quaternionf applied = root->GetRotation();
            const float same = std::fabs(Dot(scripted, applied));
            EXPECT_NEAR(same, 1.0f, 1e-5f) << "before * deltaRotation is where the apply took the root";
            // The turn's angle over the step, about the root's own x, which the quarter turn
            // points along the world's -z.
            const float angle = 2.0f * std::atan2(std::fabs(d.x), d.w) * (d.x < 0.0f ? -1.0f : 1.0f);
            const Vector3f w = animator->GetAngularVelocity();
            EXPECT_NEAR(w.x, 0.0f, 1e-4f);
            EXPECT_NEAR(w.y, 0.0f, 1e-4f);
            EXPECT_NEAR(w.z, -angle / 0.1f, 1e-3f);
            EXPECT_LT(w.z, -0.1f);
        }
        GameObjectUtility::DestroyObjectHighLevel(animator);
        director->FlushCommands();
    }

    // With root motion the root's position and rotation are the motion's, its scale the curves'.
    TEST_F(AnimatorFixture, RootMotionLeavesTheRootsScaleToItsCurves)
    {
        AnimationClip* grow = Produce<AnimationClip>("Grow");
        for (int part = 0; part < 2; ++part)
        {
            AnimationCurveVec3 curve;
            curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 1, 1)));
            curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 1, 1)));
            if (part == 0)
                grow->AppendPositionCurve(curve, "");
            else
                grow->AppendScaleCurve(curve, "");
        }
        AnimationCurveQuaternion turn;
        turn.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 1, 0, 0)));
        turn.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 1, 0, 0)));
        grow->AppendRotationCurve(turn, "");
        grow->BuildMuscleClip();
        const AnimationClip* clips[] = {grow};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        ValueArrayCopy(*bindings->defaults, *values);
        ASSERT_NE(bindings->rootScale, -1);
        values->m_PositionValues[bindings->rootPosition] = float3(4, 5, 6);
        values->m_QuaternionValues[bindings->rootRotation] = float4(0, 1, 0, 0);
        values->m_ScaleValues[bindings->rootScale] = float3(2, 2, 2);
        EXPECT_FALSE(WriteAnimatorTransformValues(*bindings, *values, 0, root)) << "the whole root skipped";
        EXPECT_EQ(root->GetLocalScale(), Vector3f(1, 1, 1));
        EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, root, false));
        EXPECT_EQ(root->GetLocalPosition(), Vector3f(0, 0, 0));
        EXPECT_EQ(root->GetLocalRotation().w, 1.0f);
        EXPECT_EQ(root->GetLocalScale(), Vector3f(2, 2, 2));
        EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        EXPECT_EQ(root->GetLocalPosition(), Vector3f(4, 5, 6));
        DestroyValueArray(values, heap);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
    }

    // A generic avatar naming Root/Hips its root-motion bone: a walk moving Hips along x by 2
    // each looping second moves the animator's object by the clip's deltas, and Hips stays
    // where the clip starts it. Without root motion the object stays and Hips walks.
    TEST_F(AnimatorFixture, AGenericAvatarsRootMotionBoneMovesTheObject)
    {
        Transform* hips = Make("Hips", root);
        hips->SetLocalPosition(Vector3f(0, 1, 0));
        AnimationClip* stroll = MovingClip("Stroll", {"Hips"}, Vector3f(2, 1, 0), Vector3f(0, 1, 0));
        AnimatorController* strolling = MakeController(stroll, up);
        Avatar* avatar = Produce<Avatar>("Strider");
        GiveHipsRootMotion(avatar->GetHumanDescription());
        avatar->BuildConstant();
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        ASSERT_EQ(avatar->GetAvatarConstant()->m_RootMotionBoneIndex, 1);

        for (bool apply : {true, false})
        {
            SCOPED_TRACE(apply ? "root motion" : "no root motion");
            root->SetLocalPosition(Vector3f(0, 0, 0));
            hips->SetLocalPosition(Vector3f(0, 1, 0));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(apply);
            animator->SetRuntimeAnimatorController(strolling);
            struct Step
            {
                float dt, rootX, hipsX;
            } steps[] = {{0.25f, 0.5f, 0.5f}, {0.25f, 1.0f, 1.0f}, {0.5f, 2.0f, 0.0f}, {0.25f, 2.5f, 0.5f}};
            for (const Step& step : steps)
            {
                Frame(step.dt);
                EXPECT_NEAR(root->GetLocalPosition().x, apply ? step.rootX : 0.0f, 1e-4f);
                EXPECT_NEAR(hips->GetLocalPosition().x, apply ? 0.0f : step.hipsX, 1e-4f);
                EXPECT_NEAR(hips->GetLocalPosition().y, 1.0f, 1e-4f);
                EXPECT_NEAR(root->GetLocalPosition().y, 0.0f, 1e-4f);
            }
            Object::DestroyAndFree(animator);
        }
        EXPECT_TRUE(RecorderErrors().empty());
        Destroy(hips);
    }

    // On a generic avatar whose root motion comes from a bone, an upper layer with a skeleton
    // mask moves the object only when its mask keeps that bone.
    TEST_F(AnimatorFixture, AMaskedLayerMovesAGenericRootOnlyWhenItsMaskKeepsTheBone)
    {
        Transform* hips = Make("Hips", root);
        Avatar* avatar = Produce<Avatar>("Strider");
        GiveHipsRootMotion(avatar->GetHumanDescription());
        avatar->BuildConstant();
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        // The base layer strolls the bone 2 along x each second, the upper one dashes it 4.
        AnimationClip* stroll = MovingClip("Stroll", {"Hips"}, Vector3f(2, 1, 0), Vector3f(0, 1, 0));
        AnimationClip* dash = MovingClip("Dash", {"Hips"}, Vector3f(4, 1, 0), Vector3f(0, 1, 0));
        const HumanPoseMask wholeBody{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
        struct Case
        {
            const char* name;
            // The upper layer's mask: none, or one element for `path` at `weight`.
            bool masked;
            const char* path;
            float weight;
            float speed;
        };
        const Case cases[] = {
            {"no mask", false, "", 0.0f, 4.0f},
            {"a mask keeping the bone", true, "Hips", 1.0f, 4.0f},
            {"a mask with the bone at weight 0", true, "Hips", 0.0f, 2.0f},
            {"a mask keeping another bone", true, "Hands", 1.0f, 2.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimatorController* layered = MakeController(stroll, dash, false, &wholeBody);
            LayerConstant& upper = *const_cast<LayerConstant*>(layered->GetConstant()->m_LayerArray[1].Get());
            if (c.masked)
            {
                skeleton::SkeletonMask* mask = b.Make<skeleton::SkeletonMask>();
                b.Array(mask->m_Count, mask->m_Data, {skeleton::SkeletonMaskElement{Hash(c.path), c.weight}});
                upper.m_SkeletonMask.Set(mask);
            }
            root->SetLocalPosition(Vector3f(0, 0, 0));
            hips->SetLocalPosition(Vector3f(0, 1, 0));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(true);
            animator->SetRuntimeAnimatorController(layered);
            for (int k = 1; k <= 3; ++k)
            {
                Frame(0.25f);
                EXPECT_NEAR(root->GetLocalPosition().x, c.speed * 0.25f * float(k), 1e-4f) << "frame " << k;
            }
            Object::DestroyAndFree(animator);
        }
        EXPECT_TRUE(RecorderErrors().empty());
        Destroy(hips);
    }

    // A root-motion bone the description's skeleton lacks fails the build with its message.
    TEST_F(AnimatorFixture, AnAbsentRootMotionBoneFailsTheAvatar)
    {
        HumanDescription description;
        description.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                  avatar_test::HumanoidBone("Hips", "Root", 0, 1, 0)};
        description.m_RootMotionBoneName = "Pelvis";
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        std::string error;
        EXPECT_EQ(BuildAvatarConstantFromDescription(description, allocator, error), nullptr);
        EXPECT_EQ(error, "Cannot find root motion transform 'Pelvis'.");
    }

    // The chain's bone takes the values' pose and its rotation, which no value holds, from the
    // avatar pose; an intermediate node stands at its default pose; nothing is written for a
    // missing index.
    TEST_F(AnimatorFixture, TheRootMotionChainKeepsTheBoneUnderTheNewRoot)
    {
        HumanDescription description;
        description.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                  avatar_test::HumanoidBone("Pelvis", "Root", 0, 1, 0),
                                  avatar_test::HumanoidBone("Hips", "Pelvis", 1, 0, 0)};
        description.m_RootMotionBoneName = "Hips";
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        std::string error;
        animation::AvatarConstant* avatar = BuildAvatarConstantFromDescription(description, allocator, error);
        ASSERT_NE(avatar, nullptr) << error;
        ASSERT_EQ(avatar->m_RootMotionSkeleton.Get()->m_Count, 3u);
        // Values: one position (Hips'), Pelvis animated to (0, 5, 0) but held at default.
        ValueArrayConstant* layout = b.Make<ValueArrayConstant>();
        b.Array(layout->m_Count, layout->m_ValueArray,
                {ValueConstant{1, kPositionType, 0}, ValueConstant{2, kPositionType, 1},
                 ValueConstant{3, kQuaternionType, 0}});
        ValueArray* values = ValueArray::CreateFromConstant(layout, allocator);
        ASSERT_NE(values, nullptr);
        values->m_PositionValues[0] = float3(3, 1, 0, 0); // Hips
        values->m_PositionValues[1] = float3(0, 5, 0, 0); // Pelvis
        values->m_QuaternionValues[0] = float4(0, 0, 0, 1);
        animation::SkeletonValueIndex index[3];
        index[1].positionIndex = 1;
        index[2].positionIndex = 0;
        skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(*avatar->m_RootMotionSkeleton.Get(), allocator);
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(*avatar->m_RootMotionSkeleton.Get(), allocator);
        xform moved;
        moved.t = float3(2, 0, 0, 0);
        animation::ComputeRootMotionBoneChain(*avatar, index, moved, *values, *local, *global);
        // Hips was at (3, 6, 0) in the avatar's frame (Pelvis at y 5); under the root moved by
        // 2 along x with Pelvis back at y 1 it lies at (1, 5, 0) from Pelvis.
        const float3 hipsLocal = values->m_PositionValues[0];
        EXPECT_NEAR(hipsLocal.x, 1.0f, 1e-5f);
        EXPECT_NEAR(hipsLocal.y, 5.0f, 1e-5f);
        EXPECT_NEAR(values->m_PositionValues[1].y, 1.0f, 1e-5f) << "Pelvis written at its default";
        EXPECT_EQ(values->m_QuaternionValues[0].w, 1.0f) << "no rotation index: nothing written";
        skeleton::DestroySkeletonPose(local, allocator);
        skeleton::DestroySkeletonPose(global, allocator);
        DestroyValueArray(values, allocator);
        animation::DestroyAvatarConstant(avatar, allocator);
    }
} // namespace animator_tests
