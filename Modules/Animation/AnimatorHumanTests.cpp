// A humanoid below the animator: muscle and body curves through the avatar, the feet pivot and
// foot IK, layer masks of body parts, interruptions of the body pose, refused IK positions, a
// destroyed bone, bone hashes mapped to the skeleton's nodes, and the human's bones bound as
// transforms, with and without a hierarchy.

#include "Modules/Animation/AnimatorHuman.h"

#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace animator_tests
{
    // Hears the root motion an animator offers the components of its object before it moves
    // the object itself.
    class BuiltinMoveListener : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(BuiltinMoveListener, Kolvi::Component)
      public:
        BuiltinMoveListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        std::vector<float> gravityWeights;
    };
    IMPLEMENT_REGISTER_CLASS(BuiltinMoveListener, "AnimationTestBuiltinMoveListener", 92300)

    // Hears the IK callbacks of its object's animator: the layer of each.
    class IKListener : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(IKListener, Kolvi::Component)
      public:
        IKListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        std::vector<int> layers;
    };
    IMPLEMENT_REGISTER_CLASS(IKListener, "AnimationTestIKListener", 92302)

    // A humanoid rig below the animator: muscle curves turn the bones through the avatar,
    // and a script's IK goal pulls a hand.
    class HumanoidAnimatorFixture : public AnimatorFixture
    {
      protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            const HumanDescription description = avatar_test::StickFigureDescription();
            avatar = Produce<Avatar>("Stick");
            avatar->GetHumanDescription() = description;
            avatar->BuildConstant();
            ASSERT_TRUE(avatar->IsHuman());
            figure = Make("Figure");
            std::map<std::string, Transform*> made{{"Figure", figure}};
            for (size_t i = 1; i < description.m_Skeleton.size(); ++i)
            {
                const SkeletonBone& bone = description.m_Skeleton[i];
                Transform* t = Make(bone.m_Name.c_str(), made[bone.m_ParentName.c_str()]);
                t->SetLocalPosition(bone.m_Position);
                made[bone.m_Name.c_str()] = t;
                bones.push_back(t);
            }
            bend = Produce<AnimationClip>("Bend");
            bend->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<Animator>(), "Left Forearm Stretch",
                                   nullptr);
            bend->AppendFloatCurve(MakeLinearCurve({{0, 0.5f}, {1, 0.5f}}), "", TypeOf<Animator>(), "Right Arm Down-Up",
                                   nullptr);
            bend->GetSettings().m_LoopTime = true;
            bend->BuildMuscleClip();
            humanController = MakeController(bend, bend);
        }
        void TearDown() override
        {
            for (auto it = bones.rbegin(); it != bones.rend(); ++it)
                Destroy(*it);
            bones.clear();
            if (figure != nullptr)
                Destroy(figure);
            AnimatorFixture::TearDown();
        }
        Transform* Bone(const char* name)
        {
            for (Transform* t : bones)
                if (std::strcmp(t->GetGameObjectPtr()->GetName(), name) == 0)
                    return t;
            return nullptr;
        }
        // A humanoid clip with root motion: the body moves `bodyZ` along z over its second, the
        // feet stand 0.1 to each side and 0.75 below it with the (time, z) keys given, in the
        // body's space.
        AnimationClip* FeetClip(const char* name, float bodyZ, const std::vector<std::pair<float, float>>& leftZ,
                                const std::vector<std::pair<float, float>>& rightZ)
        {
            AnimationClip* clip = Produce<AnimationClip>(name);
            const Kolvi::Type* type = TypeOf<Animator>();
            clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", type, "RootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, bodyZ}}), "", type, "RootT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.1f}, {1, -0.1f}}), "", type, "LeftFootT.x", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.75f}, {1, -0.75f}}), "", type, "LeftFootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve(leftZ), "", type, "LeftFootT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0.1f}, {1, 0.1f}}), "", type, "RightFootT.x", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.75f}, {1, -0.75f}}), "", type, "RightFootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve(rightZ), "", type, "RightFootT.z", nullptr);
            clip->GetSettings().m_LoopTime = true;
            clip->BuildMuscleClip();
            return clip;
        }
        // The local rotation a muscle vector gives the bone playing `humanBone`.
        Quaternionf MuscleRotation(int32_t humanBone, const float4& muscles)
        {
            const human::Human& h = *avatar->GetAvatarConstant()->m_Human.Get();
            memory::HeapAllocator heap(kMemAnimation);
            skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*h.m_Skeleton.Get(), heap);
            skeleton::SkeletonMusclesToNode(*h.m_Skeleton.Get(), *pose, muscles, h.m_HumanBoneIndex[humanBone]);
            const float4 q = pose->m_X[h.m_HumanBoneIndex[humanBone]].q;
            skeleton::DestroySkeletonPose(pose, heap);
            return Quaternionf(q.x, q.y, q.z, q.w);
        }

        Avatar* avatar = nullptr;
        Transform* figure = nullptr;
        std::vector<Transform*> bones;
        AnimationClip* bend = nullptr;
        AnimatorController* humanController = nullptr;
    };

    TEST_F(HumanoidAnimatorFixture, MuscleCurvesTurnTheBonesThroughTheAvatar)
    {
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "jobs" : "one thread");
            AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                               : AnimatorEvaluation::JobUse::kNone);
            Animator* animator = AddAnimator(*figure, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(humanController);
            const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
            const Quaternionf raised = MuscleRotation(human::kRightUpperArm, float4(0, 0, 0.5f, 0));
            for (int k = 1; k <= 9; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman()) << k;
                const float t = 0.1f * float(k);
                // Left Forearm Stretch t: the elbow turns t times its 80 degree limit.
                EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 80.0f * t, 0.05f)
                    << "frame " << k;
                EXPECT_LT(DegreesBetween(Bone("ArmR")->GetLocalRotation(), raised), 0.05f) << "frame " << k;
                EXPECT_EQ(animator->GetBoneTransform(human::kLeftLowerArm), Bone("ElbowL"));
            }
            // Bones keep their lengths; the figure's own transform is not a bone.
            EXPECT_NEAR(Bone("ElbowL")->GetLocalPosition().x, -0.3f, 1e-5f);
            EXPECT_EQ(figure->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
            Object::DestroyAndFree(animator);
        }
    }

    // The avatar's skeleton is matched from the transform that best holds it: the animator's
    // own object when the rig starts there, the model's root when the model sits below the
    // animator's object (the bones then bend as they do on the model itself). The root is found
    // once, and looked for again after the bindings are cleared.
    TEST_F(HumanoidAnimatorFixture, TheAvatarRootIsWhereTheSkeletonIsFound)
    {
        Transform* holder = Make("Holder");
        struct Case
        {
            const char* what;
            bool underHolder;
        };
        for (const Case& c : {Case{"the animator on the model", false}, Case{"the model below the animator", true}})
        {
            SCOPED_TRACE(c.what);
            figure->SetParent(c.underHolder ? holder : nullptr, Transform::kLocalPositionStays);
            Animator* animator = AddAnimator(c.underHolder ? *holder : *figure, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(humanController);
            const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
            for (int k = 1; k <= 5; ++k)
                Frame(0.1f);
            EXPECT_EQ(animator->GetAvatarRoot(), figure);
            ASSERT_TRUE(animator->IsHuman());
            EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 80.0f * 0.5f, 0.05f);
            EXPECT_EQ(animator->GetBoneTransform(human::kLeftLowerArm), Bone("ElbowL"));
            if (c.underHolder)
            {
                // Moved out from under the animator, the model is no longer its avatar root once
                // the bindings are made again.
                figure->SetParent(nullptr, Transform::kLocalPositionStays);
                EXPECT_EQ(animator->GetAvatarRoot(), figure) << "kept while bound";
                animator->Rebind();
                EXPECT_EQ(animator->GetAvatarRoot(), holder);
            }
            Object::DestroyAndFree(animator);
        }
        figure->SetParent(nullptr, Transform::kLocalPositionStays);
        Destroy(holder);
    }

    // Each bone takes its pose rotation divided by its length, as every other transform write
    // of the animator normalises: the written rotation is that quotient bit for bit.
    TEST_F(HumanoidAnimatorFixture, BonesTakeTheirPoseRotationDividedByItsLength)
    {
        Animator* animator = AddAnimator(*figure, nullptr);
        ASSERT_NE(animator, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(humanController);
        int32_t checked = 0;
        for (int k = 1; k <= 9; ++k)
        {
            Frame(0.1f);
            const AnimatorHumanState* state = animator->GetHumanState();
            ASSERT_NE(state, nullptr);
            const animation::AvatarConstant& constant = *state->constant;
            const int32_t* toAvatar = constant.m_HumanSkeletonIndexArray.Get();
            for (uint32_t i = 1; i < constant.m_HumanSkeletonIndexCount; ++i)
            {
                const int32_t a = toAvatar[i];
                Transform* bone = a > 0 ? state->NodeTransform(a) : nullptr;
                if (bone == nullptr)
                    continue;
                const float4 q = state->avatarLocal->m_X[a].q;
                const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                const Quaternionf written = bone->GetLocalRotation();
                EXPECT_EQ(written, Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length))
                    << "frame " << k << " node " << a;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0);
        Object::DestroyAndFree(animator);
    }

    // An animator whose sources have no controller layers runs the base layer's IK pass only
    // when its pose asks for one (a clip playable's second IK request): without it the script
    // is not called on to set goals.
    // Registers IKListener and its OnAnimatorIK callback once for every test that uses it.
    bool ListenForIK()
    {
        RegisterClass_IKListener();
        const MessageIdentifier* ik = MessageIdentifier::FindMessageByName("OnAnimatorIK");
        if (ik == nullptr)
            return false;
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            GetMessageHandler().RegisterMessageCallback(
                TypeOf<IKListener>(), *ik,
                [](void* receiver, int32_t, MessageData& data)
                { static_cast<IKListener*>(static_cast<Object*>(receiver))->layers.push_back(data.GetData<int>()); });
        }
        return true;
    }

    TEST_F(HumanoidAnimatorFixture, WithoutControllerLayersTheBaseIKPassRunsOnlyWhenAskedFor)
    {
        ASSERT_TRUE(ListenForIK());
        for (bool asks : {false, true})
        {
            SCOPED_TRACE(asks ? "asked for" : "not asked for");
            Animator* animator = AddAnimator(*figure, nullptr);
            ASSERT_NE(animator, nullptr);
            auto* listener = static_cast<IKListener*>(
                GameObjectUtility::AddComponent(*figure->GetGameObjectPtr(), TypeOf<IKListener>()));
            ASSERT_NE(listener, nullptr);
            animator->SetAvatar(avatar);
            PlayableGraph* graph = director->CreateGraph("Plain");
            AnimationClipPlayable* clip = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            clip->SetClip(bend);
            clip->m_SecondIK = asks;
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
            output->SetTarget(animator);
            ASSERT_TRUE(output->SetSourcePlayable(clip));
            director->Play(*graph);
            for (int k = 0; k < 3; ++k)
                Frame(0.1f);
            ASSERT_TRUE(animator->IsHuman());
            EXPECT_TRUE(animator->GetControllerPlayables().empty());
            const std::vector<int> expected = asks ? std::vector<int>{0, 0, 0} : std::vector<int>();
            EXPECT_EQ(listener->layers, expected);
            director->DestroyGraph(graph->GetHandle());
            Object::DestroyAndFree(listener);
            Object::DestroyAndFree(animator);
        }
    }

    // A clip's request for the base layer's IK pass runs it beside a controller whose base
    // layer has its own IK pass off: the request, not the controller, decides layer 0.
    TEST_F(HumanoidAnimatorFixture, AClipsBaseIKRequestRunsTheBasePassBesideAController)
    {
        ASSERT_TRUE(ListenForIK());
        AnimatorController* withoutIK = MakeController(bend, bend);
        ASSERT_NE(withoutIK->GetConstant(), nullptr);
        // The builder's memory is writable; the controller only hands it out as const.
        const_cast<bool&>(withoutIK->GetConstant()->m_LayerArray[0u]->m_IKPass) = false;
        for (bool asks : {false, true})
        {
            SCOPED_TRACE(asks ? "asked for" : "not asked for");
            Animator* animator = AddAnimator(*figure, nullptr);
            ASSERT_NE(animator, nullptr);
            auto* listener = static_cast<IKListener*>(
                GameObjectUtility::AddComponent(*figure->GetGameObjectPtr(), TypeOf<IKListener>()));
            ASSERT_NE(listener, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(withoutIK);
            PlayableGraph* graph = director->CreateGraph("Beside");
            AnimationClipPlayable* clip = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            clip->SetClip(bend);
            clip->m_SecondIK = asks;
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
            output->SetTarget(animator);
            ASSERT_TRUE(output->SetSourcePlayable(clip));
            director->Play(*graph);
            for (int k = 0; k < 3; ++k)
                Frame(0.1f);
            ASSERT_TRUE(animator->IsHuman());
            ASSERT_EQ(animator->GetControllerPlayables().size(), 1u);
            EXPECT_FALSE(animator->GetControllerPlayables()[0]->GetLayerIKPass(0));
            const std::vector<int> expected = asks ? std::vector<int>{0, 0, 0} : std::vector<int>();
            EXPECT_EQ(listener->layers, expected);
            director->DestroyGraph(graph->GetHandle());
            Object::DestroyAndFree(listener);
            Object::DestroyAndFree(animator);
        }
    }

    // A humanoid's recording keeps its avatar memory with each frame: playing a frame back puts
    // that frame's held feet (and the root transform that placed them) and feet pivot back, so
    // that going on from it starts from where the body stood then, not from the last frame.
    TEST_F(HumanoidAnimatorFixture, PlaybackPutsTheRecordedFeetAndPivotBack)
    {
        AnimationClip* walk =
            FeetClip("Walk", 2.0f, {{0, 0.5f}, {0.5f, -0.5f}, {1, 0.5f}}, {{0, -0.5f}, {0.5f, 0.5f}, {1, -0.5f}});
        footIK = true;
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(MakeController(walk, walk));
        const float dt = 0.1f;
        const int kFrames = 8;
        ASSERT_TRUE(animator->StartRecording(kFrames));
        struct Held
        {
            float rootZ, leftFootZ, pivotX;
        };
        std::vector<Held> recorded;
        for (int k = 0; k < kFrames; ++k)
        {
            Frame(dt);
            ASSERT_NE(animator->GetHumanState(), nullptr);
            const AnimatorHumanState& state = *animator->GetHumanState();
            recorded.push_back({state.feet.m_AvatarX.t.z, state.feet.m_LeftFootX.t.z, state.pivot.m_Pivot.x});
        }
        animator->StopRecording();
        // The frames differ where they are compared.
        ASSERT_GT(recorded[7].rootZ - recorded[2].rootZ, 0.5f);
        ASSERT_NE(recorded[2].pivotX, recorded[7].pivotX);

        animator->StartPlayback();
        for (int k : {2, 6})
        {
            SCOPED_TRACE(k);
            animator->SetPlaybackTime((float(k) + 0.5f) * dt);
            const AnimatorHumanState& state = *animator->GetHumanState();
            EXPECT_NEAR(state.feet.m_AvatarX.t.z, recorded[size_t(k)].rootZ, 1e-5f);
            EXPECT_NEAR(state.feet.m_LeftFootX.t.z, recorded[size_t(k)].leftFootZ, 1e-5f);
            EXPECT_NEAR(state.pivot.m_Pivot.x, recorded[size_t(k)].pivotX, 1e-5f);
        }
        animator->StopPlayback();
        Object::DestroyAndFree(animator);
    }

    // A rig whose hips hang under a lifted armature stands where it stands: with the body held
    // at its rest height (RootT.y 1, in the human's scale) hips one unit up under an armature one
    // unit up are where hips two units up on the figure itself are.
    TEST_F(HumanoidAnimatorFixture, HipsUnderALiftedArmatureStandWhereTheyRest)
    {
        AnimationClip* stand = Produce<AnimationClip>("Stand");
        stand->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", TypeOf<Animator>(), "RootT.y", nullptr);
        stand->GetSettings().m_LoopTime = true;
        stand->BuildMuscleClip();
        AnimatorController* standing = MakeController(stand, stand);
        HumanDescription& description = avatar->GetHumanDescription();
        auto pelvisBone = [&]() -> SkeletonBone&
        {
            for (SkeletonBone& bone : description.m_Skeleton)
                if (bone.m_Name == "Pelvis")
                    return bone;
            return description.m_Skeleton[0];
        };
        auto hipsAfterThreeFrames = [&]() -> Vector3f
        {
            avatar->BuildConstant();
            EXPECT_TRUE(avatar->IsHuman());
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(standing);
            for (int k = 0; k < 3; ++k)
                Frame(0.1f);
            EXPECT_TRUE(animator->IsHuman());
            const Vector3f hips = Bone("Pelvis")->GetPosition();
            Object::DestroyAndFree(animator);
            return hips;
        };

        pelvisBone().m_Position = Vector3f(0, 2, 0);
        Bone("Pelvis")->SetLocalPosition(Vector3f(0, 2, 0));
        const Vector3f direct = hipsAfterThreeFrames();

        Transform* armature = Make("Armature", figure);
        armature->SetLocalPosition(Vector3f(0, 1, 0));
        Bone("Pelvis")->SetParent(armature, Transform::kLocalPositionStays);
        Bone("Pelvis")->SetLocalPosition(Vector3f(0, 1, 0));
        description.m_Skeleton.insert(description.m_Skeleton.begin() + 1,
                                      avatar_test::HumanoidBone("Armature", "Figure", 0, 1, 0));
        pelvisBone().m_ParentName = "Armature";
        pelvisBone().m_Position = Vector3f(0, 1, 0);
        const Vector3f hung = hipsAfterThreeFrames();

        EXPECT_GT(direct.y, 1.9f);
        EXPECT_NEAR(hung.x, direct.x, 1e-4f);
        EXPECT_NEAR(hung.y, direct.y, 1e-4f);
        EXPECT_NEAR(hung.z, direct.z, 1e-4f);
        Bone("Pelvis")->SetParent(figure, Transform::kLocalPositionStays);
        Destroy(armature);
    }

    // The sources of a humanoid blend their poses by their outputs' weights: a partial weight
    // turns the bones part of the way, and two outputs that share the weight turn them as one
    // would. Neither leaves the bones where they were.
    TEST_F(HumanoidAnimatorFixture, HumanPosesBlendByTheOutputsWeights)
    {
        struct Case
        {
            const char* name;
            float controllerWeight;
            // The weight of a second output playing the same clip, 0 for none.
            float clipWeight;
            // The share of the clip's turn the bones get.
            float share;
        };
        const Case cases[] = {
            {"the controller's output alone", 1.0f, 0.0f, 1.0f},
            {"the controller's output at half weight", 0.5f, 0.0f, 0.5f},
            {"the controller and a clip output at half weight each", 0.5f, 0.5f, 1.0f},
        };
        const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Animator* animator = AddAnimator(*figure, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(humanController);
            animator->Rebind();
            ASSERT_EQ(animator->GetBoundOutputs().size(), 1u);
            animator->GetBoundOutputs()[0].output->SetWeight(c.controllerWeight);
            if (c.clipWeight > 0.0f)
            {
                PlayableGraph& graph = *animator->GetGraph();
                AnimationClipPlayable* clip = CreatePlayable<AnimationClipPlayable>(graph, kAnimationOutputKind, 0);
                ASSERT_NE(clip, nullptr);
                clip->SetClip(bend);
                AnimationPlayableOutput* output = CreateAnimationPlayableOutput(graph);
                ASSERT_NE(output, nullptr);
                output->SetTarget(animator);
                ASSERT_TRUE(output->SetSourcePlayable(clip));
                output->SetWeight(c.clipWeight);
                ASSERT_EQ(animator->GetBoundOutputs().size(), 2u);
            }
            for (int k = 1; k <= 5; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman()) << k;
                // Left Forearm Stretch t: the elbow turns t times its 80 degree limit.
                const float t = 0.1f * float(k);
                EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 80.0f * t * c.share, 0.05f)
                    << "frame " << k;
            }
            Object::DestroyAndFree(animator);
        }
    }

    // The body's curves move a humanoid with root motion on by its human scale, and the body
    // stays where the clip puts it relative to the moving root; without root motion the body
    // moves inside a standing root.
    TEST_F(HumanoidAnimatorFixture, BodyCurvesMoveTheRootByTheHumanScale)
    {
        AnimationClip* run = Produce<AnimationClip>("Run");
        run->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", TypeOf<Animator>(), "RootT.y", nullptr);
        run->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<Animator>(), "RootT.z", nullptr);
        run->GetSettings().m_LoopTime = true;
        run->BuildMuscleClip();
        AnimatorController* running = MakeController(run, run);
        for (bool applied : {true, false})
        {
            SCOPED_TRACE(applied ? "root motion" : "in place");
            figure->SetLocalPosition(Vector3f(0, 0, 0));
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(applied);
            animator->SetRuntimeAnimatorController(running);
            float hipsZ = 0.0f;
            for (int k = 1; k <= 15; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const float t = 0.1f * float(k);
                const float scale = animator->GetHumanScale();
                const float z = Bone("Pelvis")->GetLocalPosition().z;
                if (k == 1)
                    hipsZ = z - (applied ? 0.0f : scale * t);
                if (applied)
                {
                    EXPECT_NEAR(figure->GetLocalPosition().z, scale * t, 1e-4f) << "frame " << k;
                    EXPECT_NEAR(z, hipsZ, 1e-4f) << "frame " << k;
                }
                else
                {
                    EXPECT_EQ(figure->GetLocalPosition().z, 0.0f) << "frame " << k;
                    EXPECT_NEAR(z, hipsZ + scale * (t - std::floor(t)), 1e-4f) << "frame " << k;
                }
            }
            Object::DestroyAndFree(animator);
        }
    }

    // The move a humanoid offers its object's components carries its clip's gravity weight: a
    // clip that keeps its height (its loop pose on y) leaves the fall to gravity, one that
    // animates the height takes it over.
    TEST_F(HumanoidAnimatorFixture, TheBuiltinMoveCarriesTheClipsGravityWeight)
    {
        RegisterClass_BuiltinMoveListener();
        const MessageIdentifier* move = MessageIdentifier::FindMessageByName("OnAnimatorMoveBuiltin");
        ASSERT_NE(move, nullptr);
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            GetMessageHandler().RegisterMessageCallback(
                TypeOf<BuiltinMoveListener>(), *move,
                [](void* receiver, int32_t, MessageData& data)
                {
                    static_cast<BuiltinMoveListener*>(static_cast<Object*>(receiver))
                        ->gravityWeights.push_back(data.GetData<RootMotionData*>()->gravityWeight);
                });
        }
        for (bool keepsHeight : {false, true})
        {
            SCOPED_TRACE(keepsHeight ? "loop pose on y" : "animated height");
            AnimationClip* run = Produce<AnimationClip>("Run");
            run->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", TypeOf<Animator>(), "RootT.y", nullptr);
            run->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<Animator>(), "RootT.z", nullptr);
            run->GetSettings().m_LoopTime = true;
            run->GetSettings().m_LoopBlendPositionY = keepsHeight;
            run->BuildMuscleClip();
            figure->SetLocalPosition(Vector3f(0, 0, 0));
            Animator* animator = AddAnimator(*figure, nullptr);
            ASSERT_NE(animator, nullptr);
            auto* listener = static_cast<BuiltinMoveListener*>(
                GameObjectUtility::AddComponent(*figure->GetGameObjectPtr(), TypeOf<BuiltinMoveListener>()));
            ASSERT_NE(listener, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(true);
            animator->SetRuntimeAnimatorController(MakeController(run, run));
            for (int k = 0; k < 4; ++k)
                Frame(0.1f);
            ASSERT_TRUE(animator->IsHuman());
            ASSERT_FALSE(listener->gravityWeights.empty());
            for (float w : listener->gravityWeights)
                EXPECT_EQ(w, keepsHeight ? 1.0f : 0.0f);
            EXPECT_GT(figure->GetLocalPosition().z, 0.1f) << "no listener takes the move: the animator applies it";
            // The body goes with the root's move (the clip's body stands at the motion frame's
            // origin), and the root moves by its speed over the step.
            const Vector3f body = animator->GetBodyPosition();
            EXPECT_NEAR(body.z, figure->GetPosition().z, 1e-4f);
            EXPECT_NEAR(std::fabs(Dot(animator->GetBodyRotation(), figure->GetRotation())), 1.0f, 1e-5f);
            EXPECT_NEAR(animator->GetVelocity().z, animator->GetDeltaPosition().z / 0.1f, 1e-3f);
            EXPECT_GT(animator->GetVelocity().z, 0.0f);
            Object::DestroyAndFree(listener);
            Object::DestroyAndFree(animator);
        }
    }

    // A clip's own gravity curve says how much of the fall its move leaves to gravity, over
    // what its height setting would.
    TEST_F(HumanoidAnimatorFixture, AClipsGravityCurveGivesTheMovesGravityWeight)
    {
        AnimationClip* run = Produce<AnimationClip>("Run");
        run->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", TypeOf<Animator>(), "RootT.y", nullptr);
        run->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<Animator>(), "RootT.z", nullptr);
        run->AppendFloatCurve(MakeLinearCurve({{0, 0.25f}, {1, 0.25f}}), "", TypeOf<Animator>(), "GravityWeight",
                              nullptr);
        run->GetSettings().m_LoopTime = true;
        run->GetSettings().m_LoopBlendPositionY = true;
        run->BuildMuscleClip();
        Animator* animator = AddAnimator(*figure, nullptr);
        ASSERT_NE(animator, nullptr);
        animator->SetAvatar(avatar);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(MakeController(run, run));
        Frame(0.1f);
        ASSERT_TRUE(animator->IsHuman());
        ASSERT_NE(animator->GetEvaluationContext().m_GravityWeightIndex, -1);
        for (int k = 0; k < 3; ++k)
        {
            Frame(0.1f);
            ASSERT_NE(animator->GetHumanState(), nullptr);
            EXPECT_NEAR(animator->GetHumanState()->motion.m_GravityWeight, 0.25f, 1e-5f);
        }
        Object::DestroyAndFree(animator);
    }

    // A walk with root motion: the body goes 2 m/s along z, the left foot stands at z 0.5 for
    // the first half while the right one swings, then the right one stands at 1.5 (the goal
    // curves hold the feet in the body's space). The animator's feet pivot stands on the planted
    // foot in the world and the clean walk's move is not corrected; a state with foot IK keeps
    // each planted foot still in the world while the other swings past.
    TEST_F(HumanoidAnimatorFixture, TheFeetPivotStandsOnThePlantedFootOfAWalk)
    {
        AnimationClip* walk =
            FeetClip("Walk", 2.0f, {{0, 0.5f}, {0.5f, -0.5f}, {1, 0.5f}}, {{0, -0.5f}, {0.5f, 0.5f}, {1, -0.5f}});
        for (bool held : {false, true})
        {
            SCOPED_TRACE(held ? "foot IK" : "no foot IK");
            footIK = held;
            figure->SetLocalPosition(Vector3f(0, 0, 0));
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(true);
            animator->SetRuntimeAnimatorController(MakeController(walk, walk));
            Vector3f planted[2];
            float slid[2] = {0, 0};
            float swung[2] = {0, 0};
            for (int k = 1; k <= 10; ++k)
            {
                SCOPED_TRACE(testing::Message() << "frame " << k);
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const float h = animator->GetHumanScale();
                const bool leftStands = k <= 5;
                EXPECT_NEAR(figure->GetLocalPosition().z, h * 0.2f * float(k), 1e-4f);
                const Vector3f pivot = animator->GetPivotPosition();
                EXPECT_NEAR(pivot.x, h * (leftStands ? -0.1f : 0.1f), 1e-4f);
                EXPECT_NEAR(pivot.z, h * (leftStands ? 0.5f : 1.5f), 1e-4f);
                const int standing = leftStands ? 0 : 1;
                const Vector3f feet[2] = {Bone("FootL")->GetPosition(), Bone("FootR")->GetPosition()};
                if (k == 1 || k == 6)
                    planted[standing] = feet[standing];
                slid[standing] = std::max(slid[standing], Magnitude(feet[standing] - planted[standing]));
                swung[1 - standing] =
                    std::max(swung[1 - standing], Magnitude(feet[1 - standing] - planted[1 - standing]));
            }
            if (held)
            {
                EXPECT_LT(std::max(slid[0], slid[1]), 2e-3f) << "a planted foot stays";
                EXPECT_GT(std::min(swung[0], swung[1]), 0.3f) << "the other one swings past";
            }
            else
                EXPECT_GT(slid[0], 0.1f) << "without foot IK the foot goes with the body";
            Object::DestroyAndFree(animator);
        }
    }

    // A transition between two stands whose feet lie 0.4 apart along z: the blended feet carry
    // the pivot, so while the weights move the root steps back under feet that stay where they
    // stand in the world (feet the blend dropped would leave the root still and then jump).
    TEST_F(HumanoidAnimatorFixture, ATransitionCarriesTheFeetThatHoldThePivot)
    {
        AnimationClip* here = FeetClip("Here", 0.0f, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}});
        AnimationClip* ahead = FeetClip("Ahead", 0.0f, {{0, 0.4f}, {1, 0.4f}}, {{0, 0.4f}, {1, 0.4f}});
        figure->SetLocalPosition(Vector3f(0, 0, 0));
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(MakeController(here, ahead));
        Frame(0.05f);
        ASSERT_TRUE(animator->IsHuman());
        const float h = animator->GetHumanScale();
        EXPECT_NEAR(animator->GetPivotPosition().z, 0.0f, 1e-4f);
        ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
        int between = 0;
        for (int k = 0; k < 10; ++k)
        {
            SCOPED_TRACE(testing::Message() << "frame " << k);
            Frame(0.05f);
            EXPECT_NEAR(animator->GetPivotPosition().z, 0.0f, 1e-4f);
            EXPECT_NEAR(animator->GetPivotPosition().x, 0.0f, 1e-4f) << "both feet stand";
            const float z = figure->GetLocalPosition().z;
            between += z < -0.01f * h && z > -0.39f * h ? 1 : 0;
        }
        EXPECT_GE(between, 3) << "the root glides while the weights move";
        EXPECT_NEAR(figure->GetLocalPosition().z, -0.4f * h, 1e-4f);
        Object::DestroyAndFree(animator);
    }

    // A state with foot IK holds the left foot where it first stood while the clip's muscles
    // swing the leg and its foot goal creeps forward slower than a still body lets a foot move;
    // without it the foot swings with the leg.
    TEST_F(HumanoidAnimatorFixture, AStateWithFootIKHoldsTheFootWhereItStood)
    {
        AnimationClip* step = Produce<AnimationClip>("Step");
        const Kolvi::Type* type = TypeOf<Animator>();
        step->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", type, "RootT.y", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", type, "Left Upper Leg Front-Back", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, -0.1f}, {1, -0.1f}}), "", type, "LeftFootT.x", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, -0.75f}, {1, -0.75f}}), "", type, "LeftFootT.y", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, 0.1f}, {1, 0.3f}}), "", type, "LeftFootT.z", nullptr);
        step->GetSettings().m_LoopTime = true;
        step->BuildMuscleClip();
        // At half weight the animator blends its source: the request for foot IK comes with it.
        for (const float weight : {1.0f, 0.5f})
            for (bool held : {false, true})
            {
                SCOPED_TRACE(held ? "foot IK" : "no foot IK");
                SCOPED_TRACE(weight);
                footIK = held;
                Animator* animator = AddAnimator(*figure, MakeController(step, step));
                animator->SetAvatar(avatar);
                animator->Rebind();
                ASSERT_EQ(animator->GetBoundOutputs().size(), 1u);
                animator->GetBoundOutputs()[0].output->SetWeight(weight);
                Transform* foot = Bone("FootL");
                Vector3f first;
                float moved = 0.0f;
                for (int k = 1; k <= 6; ++k)
                {
                    Frame(0.1f);
                    ASSERT_TRUE(animator->IsHuman());
                    const Vector3f p = foot->GetPosition();
                    ASSERT_TRUE(IsFinite(p));
                    if (k == 1)
                        first = p;
                    moved = std::max(moved, Magnitude(p - first));
                }
                if (held)
                    EXPECT_LT(moved, 2e-3f);
                else
                    EXPECT_GT(moved, 0.02f);
                Object::DestroyAndFree(animator);
            }
    }

    // A bone may be destroyed while its humanoid animator stays bound: it is forgotten at once,
    // the other bones go on turning and nothing writes the freed transform.
    TEST_F(HumanoidAnimatorFixture, ADestroyedBoneIsForgotten)
    {
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(humanController);
        Frame(0.1f);
        Transform* hand = Bone("HandL");
        ASSERT_NE(hand, nullptr);
        ASSERT_EQ(animator->GetBoneTransform(human::kLeftHand), hand);
        bones.erase(std::find(bones.begin(), bones.end(), hand));
        Destroy(hand);
        EXPECT_EQ(animator->GetBoneTransform(human::kLeftHand), nullptr);
        const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
        for (int k = 2; k <= 4; ++k)
        {
            Frame(0.1f);
            EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 8.0f * float(k), 0.05f)
                << "frame " << k;
        }
        Object::DestroyAndFree(animator);
    }

    // A script's non-finite goal is refused with one error and the goal kept, so no NaN reaches
    // the bones the solver moves.
    TEST_F(HumanoidAnimatorFixture, NonFiniteIKAndLookAtPositionsAreRefused)
    {
        Animator* animator = AddAnimator(*figure, humanController);
        animator->SetAvatar(avatar);
        Frame(0.1f);
        ASSERT_TRUE(animator->IsHuman());
        const Vector3f reach(0.4f, 1.2f, 0.3f);
        animator->SetIKPositionWeight(kAvatarIKLeftHand, 1.0f);
        animator->SetIKPosition(kAvatarIKLeftHand, reach);
        animator->SetLookAtWeight(1, 1, 1, 1, 0.5f);
        animator->SetLookAtPosition(Vector3f(0, 1.5f, 2));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const Vector3f bad[] = {Vector3f(nan, 0, 0), Vector3f(0, inf, 0), Vector3f(0, 0, -inf)};
        for (const Vector3f& p : bad)
        {
            CapturedLog().clear();
            animator->SetIKPosition(kAvatarIKLeftHand, p);
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("Animator 'Figure': SetIKPosition refused: the position is not finite"),
                      std::string::npos)
                << CapturedLog()[0];
            const Vector3f kept = animator->GetIKPosition(kAvatarIKLeftHand);
            EXPECT_NEAR(kept.x, reach.x, 1e-5f);
            EXPECT_NEAR(kept.y, reach.y, 1e-5f);
            EXPECT_NEAR(kept.z, reach.z, 1e-5f);
            CapturedLog().clear();
            animator->SetLookAtPosition(p);
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("SetLookAtPosition refused"), std::string::npos) << CapturedLog()[0];
            CapturedLog().clear();
            animator->SetIKHintPositionWeight(kAvatarIKHintLeftElbow, 1.0f);
            animator->SetIKHintPosition(kAvatarIKHintLeftElbow, Vector3f(0.4f, 1.0f, -0.5f));
            animator->SetIKHintPosition(kAvatarIKHintLeftElbow, p);
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("SetIKHintPosition refused"), std::string::npos) << CapturedLog()[0];
            const Vector3f hint = animator->GetIKHintPosition(kAvatarIKHintLeftElbow);
            EXPECT_NEAR(hint.z, -0.5f, 1e-5f) << "the hint kept";
        }
        Frame(0.1f);
        for (Transform* t : bones)
        {
            const Quaternionf q = t->GetLocalRotation();
            EXPECT_TRUE(IsFinite(t->GetLocalPosition()) && std::isfinite(q.x) && std::isfinite(q.y) &&
                        std::isfinite(q.z) && std::isfinite(q.w))
                << t->GetGameObjectPtr()->GetName();
        }
        Object::DestroyAndFree(animator);
    }

    TEST_F(HumanoidAnimatorFixture, WithoutAHumanAvatarMuscleCurvesMoveNothing)
    {
        Animator* animator = AddAnimator(*figure, humanController);
        ASSERT_NE(animator, nullptr);
        const Quaternionf before = Bone("ElbowL")->GetLocalRotation();
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FALSE(animator->IsHuman());
        EXPECT_EQ(Bone("ElbowL")->GetLocalRotation(), before);
        // An avatar whose description fails its rules builds nothing: still generic.
        Avatar* broken = Produce<Avatar>("Broken");
        broken->GetHumanDescription() = avatar_test::StickFigureDescription();
        broken->GetHumanDescription().m_Human.erase(broken->GetHumanDescription().m_Human.begin());
        CapturedLog().clear();
        broken->BuildConstant();
        EXPECT_FALSE(broken->HasAvatarConstant());
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_NE(CapturedLog()[0].find("Avatar 'Broken': Required human bone 'Hips' not found"), std::string::npos)
            << CapturedLog()[0];
        animator->SetAvatar(broken);
        Frame(0.1f);
        EXPECT_FALSE(animator->IsHuman());
        EXPECT_EQ(Bone("ElbowL")->GetLocalRotation(), before);
        // The avatar going away unbinds the human, and nothing reads its constant.
        animator->SetAvatar(avatar);
        Frame(0.1f);
        EXPECT_TRUE(animator->IsHuman());
        Forget(avatar);
        Object::DestroyAndFree(avatar);
        avatar = nullptr;
        Frame(0.1f);
        EXPECT_FALSE(animator->IsHuman());
        Object::DestroyAndFree(animator);
    }

    // The muscle's index in a human pose's mask (bit 0 is the root, then one bit per muscle).
    int32_t MuscleMaskBit(const char* name)
    {
        for (int32_t m = 0; m < human::kMuscleCount; ++m)
            if (std::strcmp(human::HumanMuscleName(m), name) == 0)
                return m + 1;
        return -1;
    }

    HumanPoseMask MaskOfBits(std::initializer_list<int32_t> bits)
    {
        HumanPoseMask mask;
        for (int32_t bit : bits)
            (bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2) |= 1u << (bit % 32);
        return mask;
    }

    // A second layer over the base animates only the body parts of its mask: all of them, one
    // muscle, or none (a layer stored without a mask).
    TEST_F(HumanoidAnimatorFixture, ALayerAnimatesTheBodyPartsOfItsMask)
    {
        AnimationClip* drop = Produce<AnimationClip>("Drop");
        drop->AppendFloatCurve(MakeLinearCurve({{0, 0.25f}, {1, 0.25f}}), "", TypeOf<Animator>(),
                               "Left Forearm Stretch", nullptr);
        drop->AppendFloatCurve(MakeLinearCurve({{0, -0.5f}, {1, -0.5f}}), "", TypeOf<Animator>(), "Right Arm Down-Up",
                               nullptr);
        drop->GetSettings().m_LoopTime = true;
        drop->BuildMuscleClip();
        const int32_t arm = MuscleMaskBit("Right Arm Down-Up");
        ASSERT_GT(arm, 0);
        struct Case
        {
            const char* name;
            HumanPoseMask body;
            bool elbowFromOverlay, armFromOverlay;
        } cases[] = {{"whole body", HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu}, true, true},
                     {"the right arm's muscle", MaskOfBits({arm}), false, true},
                     {"nothing", HumanPoseMask{}, false, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimatorController* layered = MakeController(bend, drop, false, &c.body);
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(layered);
            for (int k = 1; k <= 4; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const float stretch = c.elbowFromOverlay ? 0.25f : 0.1f * float(k);
                const float down = c.armFromOverlay ? -0.5f : 0.5f;
                EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(),
                                           MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0))),
                            80.0f * stretch, 0.05f)
                    << "frame " << k;
                EXPECT_LT(DegreesBetween(Bone("ArmR")->GetLocalRotation(),
                                         MuscleRotation(human::kRightUpperArm, float4(0, 0, down, 0))),
                          0.05f)
                    << "frame " << k;
            }
            Object::DestroyAndFree(animator);
        }
    }

    // An interrupted transition of a humanoid fades from the body's pose at the interruption:
    // the frozen side holds the muscles it had.
    TEST_F(HumanoidAnimatorFixture, AnInterruptionFadesFromTheFrozenBodyPose)
    {
        AnimationClip* still = Produce<AnimationClip>("Still");
        still->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 0}}), "", TypeOf<Animator>(), "Left Forearm Stretch",
                                nullptr);
        still->BuildMuscleClip();
        AnimatorController* interruptible = MakeController(bend, still, true);
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(interruptible);
        // Show before frame 4, Hide before frame 6: frame 5's stretch (0.6 of Idle at 0.5 s,
        // 0.4 of Still) is frozen and fades into Idle started again.
        const float frozen = 0.6f * 0.5f;
        const float stretches[] = {
            0.1f, 0.2f, 0.3f, 0.4f, frozen, frozen, 0.6f * frozen + 0.4f * 0.1f, 0.2f * frozen + 0.8f * 0.2f,
            0.3f, 0.4f};
        const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
        for (size_t k = 0; k < std::size(stretches); ++k)
        {
            if (k == 3)
            {
                ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
            }
            if (k == 5)
            {
                ASSERT_EQ(animator->SetTrigger(Hash("Hide")), kParameterOK);
            }
            Frame(0.1f);
            EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 80.0f * stretches[k], 0.05f)
                << "frame " << k + 1;
        }
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
        EXPECT_EQ(info.nameHash, Hash("Idle"));
        Object::DestroyAndFree(animator);
    }

    // A skinned mesh below an animator without its transform hierarchy finds its bones among
    // the avatar skeleton's nodes by their path hashes: all or nothing, stopping at the first
    // bone the skeleton lacks (one error naming the avatar); an animator that keeps its
    // hierarchy, or has no avatar, maps nothing.
    TEST_F(HumanoidAnimatorFixture, BoneHashesMapToTheAvatarSkeletonsNodes)
    {
        const skeleton::Skeleton& nodes = *avatar->GetAvatarConstant()->m_AvatarSkeleton.Get();
        ASSERT_GE(nodes.m_Count, 4u);
        const uint32_t h1 = nodes.m_ID[1], h3 = nodes.m_ID[3], missing = Hash("Nowhere");
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        ASSERT_FALSE(IAnimation::IsNull());
        IAnimation* animation = &IAnimation::Get();
        const std::string error =
            "error: The input bones do not match the skeleton of the Avatar(Stick).\nPlease check if the Avatar is "
            "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";
        struct Case
        {
            const char* name;
            bool keepsHierarchy;
            bool withAvatar;
            std::vector<uint32_t> hashes;
            bool result;
            std::vector<int16_t> out;
            bool logged;
        } cases[] = {
            {"keeps its hierarchy", true, true, {h1, h3}, false, {99, 99, 99}, false},
            {"no bones", false, true, {}, true, {99, 99, 99}, false},
            {"all found", false, true, {h3, h1}, true, {3, 1, 99}, false},
            {"one missing", false, true, {h1, missing, h3}, false, {1, -1, 99}, true},
            {"no avatar", false, false, {h1}, false, {99, 99, 99}, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CapturedLog().clear();
            animator->SetHasTransformHierarchy(c.keepsHierarchy);
            animator->SetAvatar(c.withAvatar ? avatar : nullptr);
            std::vector<int16_t> out(3, 99);
            EXPECT_EQ(
                animation->MapBoneHashesToSkeletonIndices(*animator, c.hashes.data(), c.hashes.size(), out.data()),
                c.result);
            EXPECT_EQ(out, c.out);
            EXPECT_EQ(CapturedLog(), c.logged ? std::vector<std::string>{error} : std::vector<std::string>{});
        }
        animator->SetHasTransformHierarchy(true);
        Object::DestroyAndFree(animator);
    }

    // A human avatar with its hierarchy binds its human's bones and the chain above the human's
    // root, not the rig's other bones; a generic avatar binds none and keeps the identity pose.
    TEST_F(HumanoidAnimatorFixture, TransformBindingsBindTheHumansBones)
    {
        Avatar* tailed = Produce<Avatar>("Tailed");
        tailed->GetHumanDescription() = avatar_test::StickFigureDescription();
        tailed->GetHumanDescription().m_Skeleton.push_back(avatar_test::HumanoidBone("Tail", "Pelvis", 0, 0, -0.2f));
        tailed->BuildConstant();
        ASSERT_TRUE(tailed->IsHuman());
        Avatar* generic = Produce<Avatar>("Generic");
        generic->GetHumanDescription().m_Skeleton = avatar_test::StickFigureDescription().m_Skeleton;
        generic->BuildConstant();
        ASSERT_FALSE(generic->IsHuman());
        Transform* tail = Make("Tail", Bone("Pelvis"));
        memory::HeapAllocator heap(kMemAnimation);
        struct Case
        {
            const char* name;
            const Avatar* avatar;
            uint64_t nodes, bound;
            bool tailBound;
        } cases[] = {
            {"human", tailed, 18, 17, false},
            {"generic", generic, 17, 0, false},
            {"no avatar", nullptr, 0, 0, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const animation::AvatarConstant* constant = c.avatar != nullptr ? c.avatar->GetAvatarConstant() : nullptr;
            animation::AvatarBindings* b = animation::CreateTransformBindings(*figure, constant, heap);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->nodeCount, c.nodes);
            EXPECT_EQ(b->rootObjectID, figure->GetGameObjectPtr()->GetInstanceID());
            uint64_t bound = 0;
            for (uint64_t i = 0; i < b->nodeCount; ++i)
            {
                bound += b->nodeTransforms[i] != nullptr;
                EXPECT_NE(b->nodeTransforms[i], tail) << i;
            }
            EXPECT_EQ(bound, c.bound);
            EXPECT_EQ(b->nodeTransforms != nullptr && b->nodeTransforms[0] == figure, c.bound != 0);
            EXPECT_EQ(b->pose != nullptr, c.nodes != 0);
            // The pose is read from the bound transforms; unbound nodes keep the identity.
            for (uint64_t i = 0; b->pose != nullptr && i < b->nodeCount; ++i)
                if (b->nodeTransforms[i] == Bone("Pelvis"))
                    EXPECT_EQ(b->pose->m_X[i].t.y, 1.0f);
                else if (b->nodeTransforms[i] == nullptr)
                {
                    EXPECT_EQ(b->pose->m_X[i].t.y, 0.0f);
                }
            animation::DestroyAvatarBindings(b, heap);
        }
        Destroy(tail);
    }

    // A transform curve on a human bone is evaluated but never written: the human pose drives
    // the bone (its scale stays), while a transform below it that is no bone takes its curve.
    TEST_F(HumanoidAnimatorFixture, TransformCurvesOnHumanBonesAreNotWritten)
    {
        Transform* hat = Make("Hat", Bone("Skull"));
        AnimationClip* grow = Produce<AnimationClip>("Grow");
        AnimationCurveVec3 growing;
        growing.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(2, 2, 2)));
        growing.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(3, 3, 3)));
        grow->AppendScaleCurve(growing, "Pelvis/Back/Ribs/Skull");
        grow->AppendScaleCurve(growing, "Pelvis/Back/Ribs/Skull/Hat");
        grow->GetSettings().m_LoopTime = true;
        grow->BuildMuscleClip();
        const AnimationClip* clips[] = {grow};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        AnimatorBindings* bindings =
            animation::CreateAnimationSetBindings(*set, *figure, avatar->GetAvatarConstant(), true, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 2u);
        std::vector<Object*> targets{bindings->transforms[0].targetObject, bindings->transforms[1].targetObject};
        EXPECT_NE(std::find(targets.begin(), targets.end(), hat), targets.end());
        EXPECT_NE(std::find(targets.begin(), targets.end(), nullptr), targets.end());
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);

        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(MakeController(grow, grow));
        Frame(1.0f / 30);
        Frame(1.0f / 30);
        ASSERT_TRUE(animator->IsHuman());
        EXPECT_EQ(Bone("Skull")->GetLocalScale(), Vector3f(1, 1, 1));
        EXPECT_GT(hat->GetLocalScale().x, 2.0f);
        Object::DestroyAndFree(animator);
        Destroy(hat);
    }

    // A humanoid without its transform hierarchy (only the hand kept, as the root's child named
    // like its bone) puts the hand where the same clip puts the hand of the full rig.
    TEST_F(HumanoidAnimatorFixture, WithoutAHierarchyAHumanoidsExposedBonesFollowItsPose)
    {
        Transform* stripped = Make("Stripped");
        Transform* hand = Make("HandL", stripped);
        Animator* full = AddAnimator(*figure, nullptr);
        full->SetAvatar(avatar);
        full->SetRuntimeAnimatorController(humanController);
        Animator* flat = AddAnimator(*stripped, nullptr);
        flat->SetHasTransformHierarchy(false);
        flat->SetAvatar(avatar);
        flat->SetRuntimeAnimatorController(humanController);
        for (int k = 1; k <= 5; ++k)
        {
            Frame(0.1f);
            ASSERT_TRUE(flat->IsInitialized());
            ASSERT_TRUE(flat->IsHuman());
            const Vector3f want = figure->InverseTransformPoint(Bone("HandL")->GetPosition());
            const Vector3f got = hand->GetLocalPosition();
            EXPECT_NEAR(got.x, want.x, 1e-4f) << "frame " << k;
            EXPECT_NEAR(got.y, want.y, 1e-4f) << "frame " << k;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << "frame " << k;
        }
        // The elbow bent, so the hand moved off its rest place.
        EXPECT_GT(std::fabs(hand->GetLocalPosition().x - -0.75f) + std::fabs(hand->GetLocalPosition().y - 1.45f),
                  0.05f);
        EXPECT_EQ(flat->GetBoneTransform(human::kLeftHand), nullptr);
        Object::DestroyAndFree(flat);
        Object::DestroyAndFree(full);
        Destroy(hand);
        Destroy(stripped);
    }
} // namespace animator_tests
