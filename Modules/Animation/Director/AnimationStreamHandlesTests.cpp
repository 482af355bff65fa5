// Animation jobs reading and writing through stream handles: transforms and float properties,
// the avatar a handle gives an animator without one, foreign and unresolvable handles, the
// evaluation constant they resolve against, and a destroyed object's references.

#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/Director/AnimationScriptPlayable.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace animator_tests
{
    // A job reads the clip's pose of Panel, Side's own pose (no clip animates it) and the weight
    // of Side's constraint through handles, and writes Side's position, rotation and scale,
    // Panel's scale and the weight: the animator writes what the job wrote, on jobs and on one thread alike.
    TEST_F(StreamHandleFixture, AJobReadsAndWritesTransformsAndAFloatPropertyThroughHandles)
    {
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "on jobs" : "on one thread");
            AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                               : AnimatorEvaluation::JobUse::kNone);
            side->SetLocalPosition(Vector3f(5, 0, 0));
            side->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            side->SetLocalScale(Vector3f(1, 1, 1));
            panel->SetLocalScale(Vector3f(1, 1, 1));
            group->SetWeight(0.3f);
            struct Seen
            {
                Vector3f panel, side;
                Quaternionf sideRotation;
                float weight = -1;
                bool resolved = false;
            } seen;
            TransformStreamHandle panelHandle, sideHandle;
            PropertyStreamHandle weight;
            const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
            LambdaJob* job = new LambdaJob;
            job->process = [&](AnimationStream& stream)
            {
                seen.resolved =
                    panelHandle.IsResolved(stream) && sideHandle.IsResolved(stream) && weight.IsResolved(stream);
                seen.panel = panelHandle.GetLocalPosition(stream);
                seen.side = sideHandle.GetLocalPosition(stream);
                seen.sideRotation = sideHandle.GetLocalRotation(stream);
                seen.weight = weight.GetFloat(stream);
                sideHandle.SetLocalPosition(stream, seen.panel + Vector3f(0, 1, 0));
                sideHandle.SetLocalRotation(stream, turned);
                sideHandle.SetLocalScale(stream, Vector3f(3, 3, 3));
                panelHandle.SetLocalScale(stream, Vector3f(2, 2, 2));
                weight.SetFloat(stream, seen.weight + 0.25f);
            };
            Animator* animator = AnimatorWithJob(job);
            ASSERT_NE(animator, nullptr);
            panelHandle = animator->BindStreamTransform(*panel);
            sideHandle = animator->BindStreamTransform(*side);
            weight = animator->BindStreamProperty(*side, TypeOf<PositionConstraint>(), "m_Weight");

            Frame(0.25f);
            ASSERT_TRUE(seen.resolved);
            struct Case
            {
                const char* what;
                float got, want;
            } cases[] = {
                {"read: the clip's Panel x at 0.25 s", seen.panel.x, 0.5f},
                {"read: Side's own x", seen.side.x, 5.0f},
                {"read: Side's own rotation w", seen.sideRotation.w, 1.0f},
                {"read: the constraint's weight", seen.weight, 0.3f},
                {"written: Side x", side->GetLocalPosition().x, 0.5f},
                {"written: Side y", side->GetLocalPosition().y, 1.0f},
                {"written: Side rotation y", side->GetLocalRotation().y, turned.y},
                {"written: Side scale", side->GetLocalScale().z, 3.0f},
                {"written: Panel scale", panel->GetLocalScale().x, 2.0f},
                {"the clip still moves Panel", panel->GetLocalPosition().x, 0.5f},
                {"written: the weight", group->GetWeight(), 0.55f},
            };
            for (const Case& c : cases)
                EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
            // The next frame reads the weight's default again (nothing animates it), not what the
            // job wrote last frame.
            Frame(0.25f);
            EXPECT_NEAR(seen.panel.x, 1.0f, 1e-5f);
            EXPECT_NEAR(seen.weight, 0.3f, 1e-5f);
            EXPECT_NEAR(group->GetWeight(), 0.55f, 1e-5f);
            EXPECT_TRUE(RecorderErrors().empty());
            Object::DestroyAndFree(animator);
        }
    }

    // Handles of transforms that no avatar covers give the animator an avatar of its own
    // hierarchy: its skeleton holds the handle's transform and the job reads and writes it. A
    // handle whose name begins with "(" never asks for one.
    TEST_F(StreamHandleFixture, HandlesNoAvatarCoversGiveTheAnimatorAnAvatarOfItsHierarchy)
    {
        Transform* hidden = Make("(Hidden)", root);
        TransformStreamHandle sideHandle, hiddenHandle;
        Vector3f seen(-1, -1, -1);
        LambdaJob* job = new LambdaJob;
        job->process = [&](AnimationStream& stream)
        {
            if (!sideHandle.IsResolved(stream))
                return;
            seen = sideHandle.GetLocalPosition(stream);
            sideHandle.SetLocalPosition(stream, seen + Vector3f(0, 2, 0));
        };
        Animator* animator = AnimatorWithJob(job);
        ASSERT_NE(animator, nullptr);
        hiddenHandle = animator->BindStreamTransform(*hidden);
        Frame(0.25f);
        EXPECT_EQ(animator->GetBoundAvatarConstant(), nullptr) << "a \"(\" name asks for no avatar";

        sideHandle = animator->BindStreamTransform(*side);
        Frame(0.25f);
        const ravelon::animation::AvatarConstant* own = animator->GetBoundAvatarConstant();
        ASSERT_NE(own, nullptr);
        ASSERT_NE(own->m_AvatarSkeleton.Get(), nullptr);
        EXPECT_NE(ravelon::skeleton::SkeletonFindNode(*own->m_AvatarSkeleton, Hash("Side")), -1);
        EXPECT_NEAR(seen.x, 5.0f, 1e-5f);
        EXPECT_NEAR(side->GetLocalPosition().y, 2.0f, 1e-5f);
        EXPECT_NEAR(panel->GetLocalPosition().x, 1.0f, 1e-5f) << "the clip still moves Panel";
        EXPECT_TRUE(RecorderErrors().empty());
        Object::DestroyAndFree(animator);
        Destroy(hidden);
    }

    // Handles of another animator, of a transform outside the hierarchy and of a property the
    // object does not have never resolve: the job reads zeros and its writes change nothing.
    TEST_F(StreamHandleFixture, ForeignAndUnresolvableHandlesNeitherReadNorWrite)
    {
        Transform* elsewhere = Make("Elsewhere");
        Animator* other = AddAnimator(*elsewhere, nullptr);
        ASSERT_NE(other, nullptr);
        TransformStreamHandle foreign, outside;
        PropertyStreamHandle missing;
        bool wrote = true;
        LambdaJob* job = new LambdaJob;
        job->process = [&](AnimationStream& stream)
        {
            wrote = foreign.SetLocalPosition(stream, Vector3f(7, 7, 7)) ||
                    outside.SetLocalPosition(stream, Vector3f(7, 7, 7)) || missing.SetFloat(stream, 7);
            EXPECT_FALSE(foreign.IsResolved(stream));
            EXPECT_EQ(outside.GetLocalPosition(stream), Vector3f(0, 0, 0));
        };
        Animator* animator = AnimatorWithJob(job);
        ASSERT_NE(animator, nullptr);
        foreign = other->BindStreamTransform(*side);
        outside = animator->BindStreamTransform(*elsewhere);
        missing = animator->BindStreamProperty(*side, TypeOf<PositionConstraint>(), "m_NoSuchField");
        bool warned = false;
        for (const std::string& line : CapturedLog())
            warned = warned || line == "warning: Could not resolve 'Elsewhere' because it is not a child Transform in "
                                       "the Animator hierarchy.";
        EXPECT_TRUE(warned);
        Frame(0.25f);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(side->GetLocalPosition(), Vector3f(5, 0, 0));
        EXPECT_EQ(elsewhere->GetLocalPosition(), Vector3f(0, 0, 0));
        Object::DestroyAndFree(animator);
        Object::DestroyAndFree(other);
        Destroy(elsewhere);
    }

    // Resolving against a constant directly: without an avatar a transform handle warns that the avatar is invalid, a
    // property handle on the root (path hash 0) resolves by its binding; with an avatar skeleton a path it lacks warns
    // that the transform is not a child.
    TEST_F(StreamHandleFixture, HandlesResolveAgainstTheEvaluationConstant)
    {
        AnimationStreamHandles handles;
        const int32_t position = handles.AddTransformHandle("Panel", kBindTransformPosition);
        GenericBinding speed;
        speed.path = 0;
        speed.attribute = Hash("Speed");
        speed.typeID = 95;
        const int32_t property = handles.AddPropertyHandle("", "Speed", speed, kBindFloat);
        GenericBinding floats[2];
        floats[0].path = Hash("Other");
        floats[1] = speed;
        AnimatorEvaluationConstant constant;
        constant.floatBindings = floats;
        constant.floatCount = 2;
        handles.Resolve(constant);
        EXPECT_EQ(handles.GetHandles()[position].valueIndex, -1);
        EXPECT_EQ(handles.GetHandles()[property].valueIndex, 1);
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_EQ(CapturedLog()[0], "warning: Could not resolve 'Panel' because the avatar is invalid. Please assign "
                                    "a valid Avatar or create one with AvatarBuilder.");
        EXPECT_TRUE(handles.HasUnresolvableTransform(nullptr));

        // The handles clip is built once per change of the handles.
        AnimationClip* clip = handles.GetHandlesClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetPositionCurves().size(), 1u);
        EXPECT_EQ(clip->GetFloatCurves().size(), 1u);
        EXPECT_FALSE(handles.IsClipDirty());
        EXPECT_EQ(handles.GetHandlesClip(), clip);
        handles.AddTransformHandle("Side", kBindTransformRotation);
        EXPECT_TRUE(handles.IsClipDirty());
        EXPECT_EQ(handles.GetHandlesClip(), clip);
        EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
        handles.Release();
    }

    // A property handle of a custom binding's kind resolves nothing, even where the first list
    // holds its target, and gives the handles clip no curve.
    TEST_F(StreamHandleFixture, ACustomBindingsHandleResolvesNothing)
    {
        AnimationStreamHandles handles;
        GenericBinding tint;
        tint.path = 0;
        tint.attribute = Hash("Tint");
        tint.typeID = 95;
        const int32_t custom = handles.AddPropertyHandle("", "Tint", tint, int32_t(kMinCustomBinding));
        GenericBinding floats[1] = {tint};
        AnimatorEvaluationConstant constant;
        constant.floatBindings = floats;
        constant.floatCount = 1;
        handles.Resolve(constant);
        EXPECT_EQ(handles.GetHandles()[custom].valueIndex, -1);
        AnimationClip* clip = handles.GetHandlesClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(clip->GetFloatCurves().empty());
        handles.Release();
    }

    // Destroying a referenced object clears only the references to it.
    TEST_F(StreamHandleFixture, ADestroyedObjectClearsOnlyItsReferences)
    {
        AnimationStreamHandles handles;
        handles.AddTransformReference(*side);
        handles.AddTransformReference(*panel);
        GenericBinding alphaBinding;
        GenericAnimationBindingCache::Get()->CreateGenericBinding("", TypeOf<PositionConstraint>(), 0, "m_Weight",
                                                                  false, alphaBinding);
        handles.AddPropertyReference(*side, alphaBinding);
        handles.AddPropertyReference(*panel, alphaBinding);
        handles.Bind();
        handles.ReadPropertyValues();
        EXPECT_NEAR(handles.GetPropertyReferences()[0].lastValue, 0.3f, 1e-6f);
        EXPECT_EQ(handles.GetPropertyReferences()[1].bound.targetType, uint32_t(kUnbound)) << "Panel has no constraint";
        Object::DestroyAndFree(group);
        group = nullptr;
        EXPECT_EQ(handles.GetPropertyReferences()[0].bound.targetObject, nullptr);
        EXPECT_EQ(handles.GetPropertyReferences()[0].target, side) << "the transform is still there";
        Destroy(side);
        side = nullptr;
        EXPECT_EQ(handles.GetTransformReferences()[0].transform, nullptr);
        EXPECT_EQ(handles.GetPropertyReferences()[0].target, nullptr);
        EXPECT_EQ(handles.GetTransformReferences()[1].transform, panel);
        EXPECT_EQ(handles.GetPropertyReferences()[1].target, panel);
        handles.Release();
    }

    // A property read straight off the scene takes an integer curve's field as its integer,
    // negative ones too (rounding cut toward zero read -1 as 0 and -3 as -2).
    TEST_F(StreamHandleFixture, AnIntegerCurvesFieldReadsAsItsInteger)
    {
        GenericBinding mode;
        GenericAnimationBindingCache::Get()->CreateGenericBinding("", TypeOf<PositionConstraint>(), 0,
                                                                  "m_EvaluationMode", false, mode);
        mode.isIntCurve = 1;
        AnimationStreamHandles handles;
        handles.AddPropertyReference(*side, mode);
        handles.Bind();
        ASSERT_EQ(handles.GetPropertyReferences()[0].bound.targetType, uint32_t(kBindInt));
        const int32_t was = group->GetEvaluationMode();
        for (int32_t value : {-3, -1, 0, 2})
        {
            group->SetEvaluationMode(value);
            handles.ReadPropertyValues();
            EXPECT_EQ(handles.GetPropertyReferences()[0].lastValue, float(value));
        }
        group->SetEvaluationMode(was);
        handles.Release();
    }

    // An enum property's handle addresses the stream's integers, where its value is laid out
    // (the float at the same index belongs to another property): it reads and writes -3 there
    // and leaves the floats alone, as an int and as a float.
    TEST_F(StreamHandleFixture, AnEnumHandleReadsAndWritesTheStreamsIntegers)
    {
        GenericBinding mode;
        mode.path = 0;
        mode.attribute = Hash("mode");
        mode.isIntCurve = 1;
        AnimationStreamHandles handles;
        PropertyStreamHandle handle;
        handle.m_Binder = &handles;
        handle.m_Handle = handles.AddPropertyHandle("", "mode", mode, kBindEnum);
        AnimatorEvaluationConstant constant;
        constant.intBindings = &mode;
        constant.intCount = 1;
        handles.Resolve(constant);
        ASSERT_EQ(handles.GetHandles()[size_t(handle.m_Handle)].valueIndex, 0);

        float floats[1] = {7.0f};
        int32_t ints[1] = {-3};
        ravelon::ValueArray values;
        values.m_FloatCount = 1;
        values.m_FloatValues.Set(floats);
        values.m_IntCount = 1;
        values.m_IntValues.Set(ints);
        ravelon::animation::EvaluationOutput output;
        output.m_Values = &values;
        AnimationEvaluationContext context;
        AnimationStream stream;
        stream.constant = &context;
        stream.output = &output;
        stream.animationHandleBinder = &handles;

        EXPECT_EQ(handle.GetInt(stream), -3);
        EXPECT_EQ(handle.GetFloat(stream), -3.0f);
        EXPECT_TRUE(handle.SetInt(stream, 5));
        EXPECT_EQ(ints[0], 5);
        EXPECT_TRUE(handle.SetFloat(stream, -2.0f));
        EXPECT_EQ(ints[0], -2);
        EXPECT_EQ(floats[0], 7.0f) << "another property's float";
        handles.Release();
    }
} // namespace animator_tests
