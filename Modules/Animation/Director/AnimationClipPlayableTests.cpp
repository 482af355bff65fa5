/*
 * Checks the values, root motion and event windows that clip, mixer, layer mixer and pose
 * playables produce, by calling their passes directly instead of running the director's frame.
 * Clips are built into muscle clips, bound together into one set, and the set's constants and
 * defaults go into an evaluation context. A playable takes its clip, allocates against that
 * context, is moved with SetTime, and writes into an output whose values, masks and motion are
 * then compared with figures worked out by hand. Building must come before binding, and binding
 * before evaluating. Tables of cases usually share one output and one graph, so what an earlier
 * row left behind is part of the next row's starting state.
 */
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimationStateMachineMixerPlayable.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace animation_clip_playable_tests
{
    using namespace animation_test;
    using namespace ravelon;
    using namespace ravelon::animation;

    // What a rebinding does: memory still held is kept, so a change of clip or context binds
    // only after a release.
    void BindAnew(AnimationPlayable& playable, const AnimationEvaluationContext& context)
    {
        // The playable keeps the muscle clip, curve rows and clip length it found when it bound.
        // Tests that rebuild a clip or name a root in the context come through here so that those
        // are looked up again.
        playable.ReleaseEvaluationMemory();
        playable.AllocateEvaluationMemory(context);
    }

    // One clip's bindings, their defaults, an evaluation context over them and an output without
    // a human pose, on the caller's heap, freed when it goes. `set` is null when the clip could
    // not be bound; then the rest stays empty.
    struct OneClipBindings
    {
        // In the initializer the outer name is the member and the inner one the parameter; in the
        // body the name means the parameter. Both refer to the caller's allocator, so either use
        // allocates from the same heap.
        OneClipBindings(const AnimationClip* clip, memory::HeapAllocator& heap) : heap(heap)
        {
            const AnimationClip* clips[] = {clip};
            set = CreateAnimationSetBindings(clips, 1, heap);
            if (set == nullptr)
                return;
            // Borrowed from the set, as are the clip bindings below: the context owns nothing and
            // is good only while the set lives.
            context.m_Values = set->animationSet->valueConstant;
            defaults = ValueArray::CreateFromConstant(context.m_Values, heap);
            context.m_DefaultValues = defaults;
            context.m_ClipBindings = set->animationSet->clips;
            context.m_ClipBindingCount = set->animationSet->clipCount;
            // The flag asks for an output without a human pose. Tests of humanoid poses create
            // their own output with it set to true.
            output.m_Output = CreateEvaluationOutput(context.m_Values, false, 0, heap);
        }
        ~OneClipBindings()
        {
            if (set == nullptr)
                return;
            // Freed in the reverse order of creation, so the set goes last: its value constant
            // gave the output and the defaults their shape.
            DestroyEvaluationOutput(output.m_Output, heap);
            DestroyValueArray(defaults, heap);
            FreeAnimationSetBindings(set, heap);
        }
        // A copy would hold the same set, defaults and output pointers, and both destructors would
        // free them.
        OneClipBindings(const OneClipBindings&) = delete;
        OneClipBindings& operator=(const OneClipBindings&) = delete;

        // Held by reference, so the allocator must outlive this object. The tests declare their
        // heap before it, and locals are destroyed in reverse order.
        memory::HeapAllocator& heap;
        AnimationSetBindings* set = nullptr;
        ValueArray* defaults = nullptr;
        AnimationEvaluationContext context;
        AnimationPassOutput output;
    };

    // Two clips on one target: A moves "Ball" from (0,0,0) to (2,0,0) in a second and
    // drives a float from 0 to 1; B holds "Ball" at (0,4,0) and has no float. Both clips
    // play through clip playables into a mixer; the float's default is 10.
    class ClipMixerFixture : public AnimationFixture
    {
      protected:
        // Builds the whole chain by hand: clips, muscle clips, one shared set of bindings, context
        // and output, and last the playables. Later steps read what earlier ones made, so the
        // order matters. A test that changes a clip or the context afterwards must rebind the
        // playables concerned.
        void SetUp() override
        {
            AnimationFixture::SetUp();
            // Replaces whatever director exists with a new one, so the graph created below holds
            // only this test's playables.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            graph = director->CreateGraph("Mixer");

            a = NewClip("A");
            AnimationCurveVec3 moving;
            KeyframeTpl<Vector3f> start(0, Vector3f(0, 0, 0)), end(1, Vector3f(2, 0, 0));
            // Both tangents equal the slope between the keys, (2 - 0) / 1, so the cubic between
            // them is the straight line x = 2t. The expected figures rest on that: 0.25 s gives
            // 0.5 and 0.5 s gives 1. With flat tangents 0.25 s would give 0.3125.
            start.outSlope = end.inSlope = Vector3f(2, 0, 0);
            moving.AddKey(start);
            moving.AddKey(end);
            a->AppendPositionCurve(moving, "Ball");
            a->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "Ball", TypeOf<GameObject>(), "level", nullptr);
            // Comes after the curves are appended, because playables sample the built muscle clip
            // and not the curve lists.
            a->BuildMuscleClip();
            b = NewClip("B");
            AnimationCurveVec3 holding;
            // Two equal keys hold the ball still and still give B the same one second span as A.
            holding.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 4, 0)));
            holding.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 4, 0)));
            b->AppendPositionCurve(holding, "Ball");
            b->BuildMuscleClip();
            ASSERT_TRUE(a->HasBuiltMuscleClip() && b->HasBuiltMuscleClip());

            // Both clips are bound as one set, so a value they share gets one slot. The counts
            // checked below prove it: two clips animate the position of "Ball", yet there is one
            // position and one float.
            const AnimationClip* clips[] = {a, b};
            set = CreateAnimationSetBindings(clips, 2, heap);
            ASSERT_NE(set, nullptr);
            ASSERT_NE(set->animationSet, nullptr);
            const ValueArrayConstant* values = set->animationSet->valueConstant;
            defaults = ValueArray::CreateFromConstant(values, heap);
            ASSERT_NE(defaults, nullptr);
            ASSERT_EQ(defaults->m_PositionCount, 1u);
            ASSERT_EQ(defaults->m_FloatCount, 1u);
            // Far outside the 0 to 1 range of A's curve, so a share taken from the default is easy
            // to see: at weight 0.3 and 0.5 s the level is 0.15 + 7 = 7.15, against 0.15 if the
            // default were left out.
            defaults->m_FloatValues[0] = 10.0f;
            context.m_DefaultValues = defaults;
            context.m_Values = values;
            context.m_ClipBindings = set->animationSet->clips;
            context.m_ClipBindingCount = set->animationSet->clipCount;
            output.m_Output = CreateEvaluationOutput(values, false, 0, heap);
            ASSERT_NE(output.m_Output, nullptr);

            mixer = CreatePlayable<AnimationMixerPlayable>(*graph, kAnimationOutputKind, 0);
            playA = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            playB = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            // The clip is assigned before memory is allocated below, since allocation is where the
            // playable looks its clip up among the context's bindings.
            playA->SetClip(a);
            playB->SetClip(b);
            // An input index of -1 appends a new input, so connection order fixes the numbering
            // used throughout: A is input 0 and B is input 1.
            ASSERT_TRUE(Connect(playA, 0, mixer, -1));
            ASSERT_TRUE(Connect(playB, 0, mixer, -1));
            // No director frame runs here to allocate evaluation memory, so it is done by hand.
            // The casts give the braced list a single element type; a range-for cannot deduce one
            // from mixed pointer types.
            for (AnimationPlayable* p : {static_cast<AnimationPlayable*>(mixer), static_cast<AnimationPlayable*>(playA),
                                         static_cast<AnimationPlayable*>(playB)})
                p->AllocateEvaluationMemory(context);
        }
        // The director goes first, since bound clip playables point into the set's clip bindings.
        // The set follows the output and the defaults shaped by it, and the base fixture, which
        // was set up first, is torn down last.
        void TearDown() override
        {
            DestroyDirectorManager();
            DestroyEvaluationOutput(output.m_Output, heap);
            DestroyValueArray(defaults, heap);
            FreeAnimationSetBindings(set, heap);
            AnimationFixture::TearDown();
        }

        // A member and not a local of SetUp, because TearDown still frees the output, the defaults
        // and the set through it.
        memory::HeapAllocator heap{kMemAnimation};
        DirectorManager* director = nullptr;
        PlayableGraph* graph = nullptr;
        AnimationClip* a = nullptr;
        AnimationClip* b = nullptr;
        AnimationSetBindings* set = nullptr;
        ValueArray* defaults = nullptr;
        AnimationEvaluationContext context;
        AnimationEvaluationRecord record;
        AnimationPassOutput output;
        AnimationMixerPlayable* mixer = nullptr;
        AnimationClipPlayable* playA = nullptr;
        AnimationClipPlayable* playB = nullptr;
    };

    // Weight that the inputs leave uncovered goes to the defaults, value by value. At 0.3/0.7 both
    // clips cover the position, giving (0.3, 2.8), but only A has the level, so B's 0.7 falls to
    // the default: 0.3 * 0.5 + 0.7 * 10 = 7.15. At 0.3/0 the missing 0.7 also goes to the
    // defaults, which gives the same level.
    TEST_F(ClipMixerFixture, MixedValuesAreTheWeightedInputsWithTheDefaultsFillingTheRest)
    {
        struct Case
        {
            float weightA, weightB;
            float x, y, level;
            // Whether the position ends up marked in the mask. With both weights at 0 the mixer
            // has no input taking part and must leave it unmarked.
            bool written;
        };
        // At 0.5 s: A gives Ball (1,0,0) and level 0.5, B gives (0,4,0) and no level.
        const Case cases[] = {
            {0.0f, 1.0f, 0.0f, 4.0f, 10.0f, true}, // B alone: the level keeps the default, unmarked
            {0.3f, 0.7f, 0.3f, 2.8f, 0.3f * 0.5f + 0.7f * 10.0f, true},
            {1.0f, 0.0f, 1.0f, 0.0f, 0.5f, true}, // A alone at exactly 1: A's own values
            {0.3f, 0.0f, 0.3f, 0.0f, 0.3f * 0.5f + 0.7f * 10.0f, true},
            {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false}, // nothing plays: nothing written
        };
        for (const Case& c : cases)
        {
            mixer->SetInputWeight(0, c.weightA);
            mixer->SetInputWeight(1, c.weightB);
            playA->SetTime(0.5);
            playB->SetTime(0.5);
            // The motion pass comes first, as in a frame. When no root motion is asked for, a clip
            // leaves its sampling pending there and the value pass carries it out.
            mixer->EvaluateMotion(context, record, output);
            mixer->EvaluateValues(context, record, output);
            const ValueArray& v = *output.m_Output->m_Values;
            const ValueArrayMask& m = *output.m_Output->m_ValueMask;
            // The mask is checked before the values because the output is shared by the cases:
            // where nothing was written, it may still hold the previous row's numbers, and
            // comparing them would mean nothing.
            EXPECT_EQ(m.m_PositionValues[0], c.written) << c.weightA << "/" << c.weightB;
            if (!c.written)
                continue;
            EXPECT_NEAR(v.m_PositionValues[0].x, c.x, 1e-4f) << c.weightA << "/" << c.weightB;
            EXPECT_NEAR(v.m_PositionValues[0].y, c.y, 1e-4f) << c.weightA << "/" << c.weightB;
            EXPECT_NEAR(v.m_FloatValues[0], c.level, 1e-4f) << c.weightA << "/" << c.weightB;
        }
    }

    // A clip that does not loop is held at its end, so 1.5 s reads x = 2 as at 1 s. A looping one
    // wraps, so 1.25 s becomes 0.25 s and x = 0.5.
    TEST_F(ClipMixerFixture, ClipPlayableSamplesItsClipAtItsTimeAndLoopsWhenTheClipLoops)
    {
        struct Case
        {
            bool loop;
            double time;
            float x;
        };
        const Case cases[] = {{false, 0.25, 0.5f}, {false, 1.5, 2.0f}, {true, 1.25, 0.5f}, {true, 0.0, 0.0f}};
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        for (const Case& c : cases)
        {
            // The loop setting reaches the playable through the muscle clip, so a change takes a
            // rebuild of the clip and then a rebinding of the playable.
            a->GetSettings().m_LoopTime = c.loop;
            a->BuildMuscleClip();
            BindAnew(*playA, context);
            playA->SetTime(c.time);
            // Called without a motion pass before it. The value pass then does the motion step
            // itself before it samples, so a lone call gives complete values.
            playA->EvaluateValues(context, record, output);
            EXPECT_NEAR(output.m_Output->m_Values->m_PositionValues[0].x, c.x, 1e-4f) << c.loop << " " << c.time;
            // Compares with the source curve as well, so the built muscle clip must agree with the
            // curve it was made from and not just with the table. The time is wrapped or clamped
            // here by the same rule the playable is expected to follow.
            EXPECT_NEAR(output.m_Output->m_Values->m_PositionValues[0].x,
                        a->GetPositionCurves()[0]
                            .curve.Evaluate(c.loop ? float(std::fmod(c.time, 1.0)) : float(std::min(c.time, 1.0)))
                            .x,
                        1e-4f);
        }
    }

    // A sample frame rate steps the clip: its time is rounded to whole frames of the rate.
    TEST_F(ClipMixerFixture, ASampleFrameRateSamplesTheClipAtWholeFrames)
    {
        struct Case
        {
            float rate;
            double time;
            float level; // A's float runs from 0 to 1 over its second
        };
        // The time is rounded to the nearest frame, not cut down to the one before. At rate 10,
        // 0.37 s is frame 3.7, rounded to 4, so the level is 0.4, while 0.34 s rounds down to 0.3.
        // At rate 4, 0.9 s is frame 3.6 and lands on the clip's end, 1.0. Rates of -1 and 0 leave
        // the time as it is.
        const Case cases[] = {
            {-1.0f, 0.37, 0.37f}, {0.0f, 0.37, 0.37f}, {10.0f, 0.37, 0.4f}, {10.0f, 0.34, 0.3f},
            {4.0f, 0.37, 0.25f},  {4.0f, 0.9, 1.0f},   {30.0f, 0.5, 0.5f},
        };
        for (const Case& c : cases)
        {
            // Changed between cases without a rebinding: the rate is applied when the clip is
            // sampled and is not part of what binding stores.
            playA->m_SampleFrameRate = c.rate;
            playA->SetTime(c.time);
            playA->EvaluateValues(context, record, output);
            EXPECT_NEAR(output.m_Output->m_Values->m_FloatValues[0], c.level, 1e-4f) << c.rate << " " << c.time;
        }
    }

    // "Ball" as the target's root: with root motion asked for, the clip's move of it between
    // the previous and the current time is the motion record, carried across loop wraps.
    TEST_F(ClipMixerFixture, RootCurvesBecomeTheMotionBetweenThePreviousAndTheCurrentTime)
    {
        struct Case
        {
            const char* name;
            bool loop;
            float direction;
            double previous, time;
            float dx;
        };
        // The ball moves 2 units a second. Across a wrap, 0.9 to 1.1 adds 0.2 up to the end and
        // 0.2 from the start, giving 0.4. In the last row 1.0 s wraps to clip time 0, so the two
        // poses alone differ by 0 - 1.5 = -1.5, and the whole cycle's move of 2 has to be added to
        // reach 0.5.
        const Case cases[] = {
            {"forward", false, 1.0f, 0.25, 0.5, 0.5f},
            {"no step", false, 1.0f, 0.5, 0.5, 0.0f},
            {"past the end holds", false, 1.0f, 0.9, 1.3, 0.2f},
            {"across a wrap", true, 1.0f, 0.9, 1.1, 0.4f},
            {"two whole cycles", true, 1.0f, 0.5, 2.5, 4.0f},
            {"time going back across a wrap", true, 1.0f, 1.1, 0.9, -0.4f},
            {"reversed clip across a wrap", true, -1.0f, 0.9, 1.1, -0.4f},
            {"wrap landing on the start", true, 1.0f, 0.75, 1.0, 0.5f},
        };
        // Slot 0 is the set's one position, so this makes "Ball" the root. It is set before the
        // rebinding below because the curve rows of the root and the memory for sampling the
        // previous time are settled when the clip binds.
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        record.m_ApplyRootMotion = true;
        for (const Case& c : cases)
        {
            a->GetSettings().m_LoopTime = c.loop;
            a->BuildMuscleClip();
            BindAnew(*playA, context);
            playA->m_Direction = c.direction;
            // The second call keeps the first one's time as the previous time, so the pair forms a
            // single step from c.previous to c.time, whatever time the last case ended at.
            playA->SetTime(c.previous);
            playA->SetTime(c.time);
            playA->EvaluateMotion(context, record, output);
            const MotionOutput& motion = *output.m_Output->m_Motion;
            EXPECT_TRUE(output.m_Output->m_MotionWritten) << c.name;
            EXPECT_NEAR(motion.m_DeltaPosition.x, c.dx, 1e-4f) << c.name;
            EXPECT_NEAR(motion.m_DeltaPosition.y, 0.0f, 1e-5f) << c.name;
            EXPECT_NEAR(motion.m_DeltaRotation.w, 1.0f, 1e-6f) << c.name << ": no rotation curve, no turn";
        }
        // The loop ends on whatever direction its last row used; the steps below are meant to play
        // forwards.
        playA->m_Direction = 1.0f;

        // An additive pass: no move of its own.
        record.m_Additive = true;
        // The same step gave a move of 0.5 in the first row. An additive pass still marks the
        // motion as written, but the record is exactly no move and no turn.
        playA->SetTime(0.25);
        playA->SetTime(0.5);
        playA->EvaluateMotion(context, record, output);
        EXPECT_TRUE(output.m_Output->m_MotionWritten);
        EXPECT_EQ(output.m_Output->m_Motion->m_DeltaPosition.x, 0.0f);
        EXPECT_EQ(output.m_Output->m_Motion->m_DeltaRotation.w, 1.0f);
        record.m_Additive = false;

        // Not asked for: no motion.
        record.m_ApplyRootMotion = false;
        // The time is not touched, so the step is still 0.25 to 0.5. Clearing the request alone
        // must unmark the motion and zero the record, even though the output is reused.
        playA->EvaluateMotion(context, record, output);
        EXPECT_FALSE(output.m_Output->m_MotionWritten);
        EXPECT_EQ(output.m_Output->m_Motion->m_DeltaPosition.x, 0.0f);
    }

    // Moves are scaled by the input weights and are not divided by their sum. At 0.3/0.7 the
    // result is 0.3 * 0.5 + 0.7 * 0 = 0.15, and A alone at 0.5 gives 0.25 and not the full 0.5.
    TEST_F(ClipMixerFixture, AMixerWeighsTheMotionOfItsInputs)
    {
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        record.m_ApplyRootMotion = true;
        // SetUp bound these playables before the context named a root, so they are bound again to
        // pick up the root's curves.
        for (AnimationClipPlayable* p : {playA, playB})
            BindAnew(*p, context);
        struct Case
        {
            float weightA, weightB, dx;
        };
        // From 0.25 s to 0.5 s A moves the ball by 0.5, B holds it.
        const Case cases[] = {{1.0f, 0.0f, 0.5f}, {0.3f, 0.7f, 0.15f}, {0.5f, 0.0f, 0.25f}, {0.0f, 1.0f, 0.0f}};
        for (const Case& c : cases)
        {
            mixer->SetInputWeight(0, c.weightA);
            mixer->SetInputWeight(1, c.weightB);
            for (AnimationClipPlayable* p : {playA, playB})
            {
                // Both clips make the step again for each row, so the moves depend on the row's
                // weights and not on the row before.
                p->SetTime(0.25);
                p->SetTime(0.5);
            }
            mixer->EvaluateMotion(context, record, output);
            EXPECT_TRUE(output.m_Output->m_MotionWritten) << c.weightA << "/" << c.weightB;
            EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaPosition.x, c.dx, 1e-4f) << c.weightA << "/" << c.weightB;
            const float4 q = output.m_Output->m_Motion->m_DeltaRotation;
            EXPECT_NEAR(q.w, 1.0f, 1e-6f) << "a weighted sum of no turns is no turn";
        }
    }

    // An input without a clip (a state with no motion) writes no values and no move: its share
    // of the weight takes the defaults and adds no move, as an input holding still would (the
    // move is the clip's scaled by its own weight, not by the writers' share of it).
    TEST_F(ClipMixerFixture, AnInputWithoutAClipTakesTheDefaultsAndAddsNoMove)
    {
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        record.m_ApplyRootMotion = true;
        // Without a clip the rebinding below allocates nothing for B, yet B stays connected and
        // keeps its share of the weight.
        playB->SetClip(nullptr);
        for (AnimationClipPlayable* p : {playA, playB})
            BindAnew(*p, context);
        mixer->SetInputWeight(0, 0.5f);
        mixer->SetInputWeight(1, 0.5f);
        for (AnimationClipPlayable* p : {playA, playB})
        {
            p->SetTime(0.25);
            p->SetTime(0.5);
        }
        mixer->EvaluateMotion(context, record, output);
        EXPECT_TRUE(output.m_Output->m_MotionWritten);
        // From 0.25 s to 0.5 s A moves the ball by 0.5.
        EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaPosition.x, 0.25f, 1e-4f);
        EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaRotation.w, 1.0f, 1e-6f);
        mixer->EvaluateValues(context, record, output);
        // The level counts as written because A writes it; the default fills B's half: 0.25 + 5 =
        // 5.25.
        EXPECT_TRUE(output.m_Output->m_ValueMask->m_FloatValues[0]);
        EXPECT_NEAR(output.m_Output->m_Values->m_FloatValues[0], 0.5f * 0.5f + 0.5f * 10.0f, 1e-4f);
    }

    // Layers: the base layer's move, an override layer blending over it by its weight, an
    // additive layer adding none.
    TEST_F(ClipMixerFixture, ALayerMixerBlendsTheMotionOfTheLayersThatOwnTheRoot)
    {
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        record.m_ApplyRootMotion = true;
        // Output 0 of each clip feeds the fixture's mixer, so it is released before the clips are
        // connected to the layer mixer.
        DisconnectAllInputs(mixer);
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_TRUE(Connect(playA, 0, layers, -1));
        ASSERT_TRUE(Connect(playB, 0, layers, -1));
        struct Case
        {
            float baseWeight, overWeight;
            bool additive;
            float dx;
        };
        // From 0.25 s to 0.5 s A (the base) moves the ball by 0.5, B holds it.
        const Case cases[] = {{1.0f, 0.0f, false, 0.5f},
                              {1.0f, 0.5f, false, 0.25f},
                              {1.0f, 1.0f, false, 0.0f},
                              {1.0f, 1.0f, true, 0.5f},
                              {0.5f, 0.0f, false, 0.25f}};
        for (const Case& c : cases)
        {
            layers->SetInputWeight(0, c.baseWeight);
            layers->SetInputWeight(1, c.overWeight);
            layers->SetLayerAdditive(1, c.additive);
            // Layers and clips are bound again once the row's weights and additive flag are in
            // place, so a row starts from fresh evaluation memory.
            for (AnimationPlayable* p :
                 {static_cast<AnimationPlayable*>(layers), static_cast<AnimationPlayable*>(playA),
                  static_cast<AnimationPlayable*>(playB)})
                BindAnew(*p, context);
            for (AnimationClipPlayable* p : {playA, playB})
            {
                p->SetTime(0.25);
                p->SetTime(0.5);
            }
            layers->EvaluateMotion(context, record, output);
            EXPECT_TRUE(output.m_Output->m_MotionWritten) << c.overWeight << " " << c.additive;
            EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaPosition.x, c.dx, 1e-4f) << c.overWeight << " " << c.additive;
        }
    }

    // A controller sets every layer each frame: a layer set as it is changes nothing and notes no
    // change of the graph; any part set anew takes, as it did before.
    TEST_F(ClipMixerFixture, ALayerSetAsItIsNotesNoChange)
    {
        DisconnectAllInputs(mixer);
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_TRUE(Connect(playA, 0, layers, -1));
        ASSERT_TRUE(Connect(playB, 0, layers, -1));
        // Puts layer 1 in exactly the state of the first row, so that row really changes nothing.
        layers->SetLayer(1, 0.5f, 0.5f, false);
        const float baseWeight = layers->GetLayerWeight(0);
        struct Case
        {
            const char* name;
            float inputWeight, weight;
            bool additive;
            bool noted;
        };
        // The rows build on one another: a row is compared with the state the previous one left,
        // so their order matters. Input weight and layer weight are separate here, and changing
        // the layer weight alone leaves the graph's version as it is.
        const Case cases[] = {
            {"as it is", 0.5f, 0.5f, false, false},
            {"a new input weight", 0.25f, 0.5f, false, true},
            {"a new layer weight (read by the walk, no change of shape)", 0.25f, 0.75f, false, false},
            {"additive", 0.25f, 0.75f, true, true},
            {"as it is again", 0.25f, 0.75f, true, false},
            {"a negative input weight is refused", -1.0f, 0.75f, true, false},
        };
        for (const Case& c : cases)
        {
            // The version is read again for each row, so the check covers this one call and not
            // the changes before it.
            const uint64_t before = graph->GetChangeVersion();
            layers->SetLayer(1, c.inputWeight, c.weight, c.additive);
            EXPECT_EQ(graph->GetChangeVersion() != before, c.noted) << c.name;
            // The refused row keeps the last accepted input weight, 0.25, instead of being clamped
            // to 0. The rest of that row matches the current state, so no change is noted.
            EXPECT_EQ(layers->GetInput(1).weight, c.inputWeight < 0.0f ? 0.25f : c.inputWeight) << c.name;
            EXPECT_EQ(layers->GetLayerWeight(1), c.weight) << c.name;
            EXPECT_EQ(layers->GetLayerWeight(0), baseWeight) << c.name << ": the other layer is left alone";
        }
    }

    // Layer records follow the input count: a layer dropped with its input is gone, and one that
    // comes back starts afresh (weight 0, whole body, no skeleton mask, override), asking for a
    // rebinding each time the count changes.
    TEST_F(ClipMixerFixture, LayerRecordsFollowTheInputCount)
    {
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        // Inputs can exist with nothing connected, and each brings its layer record. No clip is
        // needed to check the records.
        layers->SetInputCount(3);
        layers->SetInputWeight(2, 0.7f);
        layers->SetLayerAdditive(2, true);
        // Setting the input weight through the playable sets the layer's weight with it, unlike
        // SetLayer, which takes the two separately.
        EXPECT_EQ(layers->GetLayerWeight(2), 0.7f);
        // Binding clears the dirty mark, so the next check can only see what the change of count
        // sets. The same is done before the later checks.
        BindAnew(*layers, context);
        ASSERT_FALSE(layers->AreBindingsDirty());
        layers->SetInputCount(2);
        EXPECT_TRUE(layers->AreBindingsDirty()) << "a layer went";
        // Layer 2 no longer exists at a count of 2; asking for its weight is allowed and gives 0.
        EXPECT_EQ(layers->GetLayerWeight(2), 0.0f);
        BindAnew(*layers, context);
        layers->SetInputCount(3);
        EXPECT_TRUE(layers->AreBindingsDirty()) << "a layer came";
        EXPECT_EQ(layers->GetLayerWeight(2), 0.0f) << "the layer that comes back is a new one";
        // A connection that adds an input adds its layer.
        BindAnew(*layers, context);
        AnimationClipPlayable* another = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_TRUE(Connect(another, 0, layers, -1));
        // Index -1 appends even though the three existing inputs have nothing connected, so the
        // count goes from 3 to 4.
        EXPECT_EQ(layers->GetInputCount(), 4);
        EXPECT_TRUE(layers->AreBindingsDirty());
        // Setting the same count again changes nothing.
        BindAnew(*layers, context);
        layers->SetInputCount(4);
        EXPECT_FALSE(layers->AreBindingsDirty());
    }

    // A lone layer plays straight into the output whatever its weight.
    TEST_F(ClipMixerFixture, ALoneLayerPlaysAtAnyWeight)
    {
        DisconnectAllInputs(mixer);
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_TRUE(Connect(playA, 0, layers, -1));
        // In a clip mixer an input at weight 0 takes no part and nothing is written. A lone layer
        // is passed through unweighted instead, so the checks below expect A's full values at 0.5
        // s, (1, 0, 0) and 0.5, with no share of the default 10.
        layers->SetInputWeight(0, 0.0f);
        BindAnew(*layers, context);
        playA->SetTime(0.5);
        layers->EvaluateValues(context, record, output);
        EXPECT_TRUE(output.m_Output->m_ValueMask->m_PositionValues[0]);
        EXPECT_NEAR(output.m_Output->m_Values->m_PositionValues[0].x, 1.0f, 1e-4f);
        EXPECT_NEAR(output.m_Output->m_Values->m_FloatValues[0], 0.5f, 1e-4f);
    }

    // The state-machine pass writes only the move, the root and the floats: a lone layer keeps
    // the rest of what its last value pass gave, whatever the output held meanwhile, and an
    // interruption's pose captures that.
    TEST_F(ClipMixerFixture, ALoneLayersStateMachinePassKeepsItsOtherValues)
    {
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        AnimationPosePlayable* pose = CreatePlayable<AnimationPosePlayable>(*graph, kAnimationOutputKind, 0);
        // The pose becomes the mixer's third input, below the layer mixer. It stays at weight 0,
        // so it adds nothing to the values but can still be reached when the layers prepare their
        // bindings.
        ASSERT_TRUE(Connect(pose, 0, mixer, -1));
        ASSERT_TRUE(Connect(mixer, 0, layers, -1));
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        for (AnimationPlayable* p : {static_cast<AnimationPlayable*>(layers), static_cast<AnimationPlayable*>(mixer),
                                     static_cast<AnimationPlayable*>(pose)})
        {
            p->ReleaseEvaluationMemory();
            BindAnew(*p, context);
        }
        layers->SetInputWeight(0, 1.0f);
        for (AnimationClipPlayable* p : {playA, playB})
            p->SetTime(0.5);
        ValueArray& v = *output.m_Output->m_Values;
        layers->EvaluateValues(context, record, output);
        ASSERT_NEAR(v.m_PositionValues[0].x, 1.0f, 1e-4f);
        // Overwrites the shared output with a value no clip gives. If the capture below read the
        // output instead of what the layer kept, the replay would show 9 and not 1.
        v.m_PositionValues[0] = float3(9.0f, 9.0f, 9.0f);
        // With this flag off the motion pass is not asked for general values. It is turned back on
        // before the capture so that the replay's value pass runs as usual.
        record.m_ValuesFlag = false;
        layers->EvaluateMotion(context, record, output);
        record.m_ValuesFlag = true;
        pose->SetCapturePending(true);
        // The request travels from the layer mixer through the mixer to the pose, which captures
        // at this moment. The output handed in still has the overwritten position, so the layer's
        // own stored values have to take its place.
        layers->PrepareBindings(context, output);
        ASSERT_TRUE(pose->HasCaptured());
        // A new output, so the position found in it can only have come from the pose.
        AnimationPassOutput replay;
        replay.m_Output = CreateEvaluationOutput(context.m_Values, false, 0, heap);
        ASSERT_NE(replay.m_Output, nullptr);
        pose->EvaluateValues(context, record, replay);
        EXPECT_TRUE(replay.m_Output->m_ValueMask->m_PositionValues[0]);
        EXPECT_NEAR(replay.m_Output->m_Values->m_PositionValues[0].x, 1.0f, 1e-4f) << "the layer's Ball is its own";
        DestroyEvaluationOutput(replay.m_Output, heap);
    }

    // Writes its root position, x = its own, into every pass.
    class RootPlacingPlayable : public AnimationPlayable
    {
      public:
        // The extra argument given to CreatePlayable after the input count arrives here as x, so
        // two instances can place the root at different spots.
        RootPlacingPlayable(int32_t kind, float x) : AnimationPlayable(kind), m_X(x) {}
        // Both passes write the same root, so it does not matter to a test which of the two a
        // parent asks for.
        void EvaluateMotion(const AnimationEvaluationContext&, const AnimationEvaluationRecord&,
                            AnimationPassOutput& output) override
        {
            Place(output);
        }
        void EvaluateValues(const AnimationEvaluationContext&, const AnimationEvaluationRecord&,
                            AnimationPassOutput& output) override
        {
            Place(output);
        }

      private:
        // Writes slot 0, which the test using this class names as the root in its context. The
        // value is written unweighted; blending is left to the parent.
        void Place(AnimationPassOutput& output) const
        {
            output.m_Output->m_Values->m_PositionValues[0] = float3(m_X, 0.0f, 0.0f);
            // Without the mark a parent would take the value as not written, whatever the array
            // holds.
            output.m_Output->m_ValueMask->m_PositionValues[0] = true;
        }
        float m_X;
    };

    // The state-machine pass places the root by the layers, the upper at half weight over the
    // lower; where the pass restricts the root to the body masks, a humanoid's layer whose body
    // mask leaves out the root does not place it.
    TEST_F(ClipMixerFixture, ALayerMixersStateMachinePassPlacesTheRootByItsLayers)
    {
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        DisconnectAllInputs(mixer);
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        RootPlacingPlayable* lower = CreatePlayable<RootPlacingPlayable>(*graph, kAnimationOutputKind, 0, 2.0f);
        RootPlacingPlayable* upper = CreatePlayable<RootPlacingPlayable>(*graph, kAnimationOutputKind, 0, 6.0f);
        ASSERT_TRUE(Connect(lower, 0, layers, -1));
        ASSERT_TRUE(Connect(upper, 0, layers, -1));
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, 0.5f);
        struct Case
        {
            bool human, bodyMaskFlag, upperHasRoot;
            float x;
        };
        // The upper layer pulls the root halfway from 2 towards 6: 2 + (6 - 2) * 0.5 = 4. The mask
        // matters only when it leaves out the root and the pass restricts the root to body masks;
        // then the lower layer's 2 remains. In the last row the mask leaves out the root but the
        // pass does not ask for the restriction, so the result is 4 again.
        const Case cases[] = {{false, false, true, 4.0f},
                              {true, true, true, 4.0f},
                              {true, true, false, 2.0f},
                              {true, false, false, 4.0f}};
        for (const Case& c : cases)
        {
            context.m_Human = c.human;
            record.m_BodyMaskFlag = c.bodyMaskFlag;
            // The two masks differ in the lowest bit of the first word alone, which is the root's.
            // The other parts stay on, so a change in the result comes from the root bit.
            const HumanPoseMask body{c.upperHasRoot ? 0xFFFFFFFFu : 0xFFFFFFFEu, 0xFFFFFFFFu, 0x7FFFFu};
            layers->SetLayerMask(1, body, nullptr);
            layers->ReleaseEvaluationMemory();
            BindAnew(*layers, context);
            AnimationPassOutput pass;
            // Made anew for each case because the row decides whether the output carries a human
            // pose.
            pass.m_Output = CreateEvaluationOutput(context.m_Values, c.human, 0, heap);
            ASSERT_NE(pass.m_Output, nullptr);
            layers->EvaluateMotion(context, record, pass);
            EXPECT_TRUE(pass.m_Output->m_ValueMask->m_PositionValues[0]) << c.human << c.bodyMaskFlag << c.upperHasRoot;
            EXPECT_NEAR(pass.m_Output->m_Values->m_PositionValues[0].x, c.x, 1e-4f)
                << c.human << c.bodyMaskFlag << c.upperHasRoot;
            DestroyEvaluationOutput(pass.m_Output, heap);
        }
    }

    // An interrupted transition's frozen source is a pose playable: it plays back the move its
    // parent's output held when it captured, frame after frame, while the pass asks for motion.
    TEST_F(ClipMixerFixture, APosePlaysBackTheMoveItCaptured)
    {
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        record.m_ApplyRootMotion = true;
        // Named after SetUp bound the clips, the root is picked up by binding A again; otherwise
        // its step would give no move to capture.
        BindAnew(*playA, context);
        AnimationPosePlayable* pose = CreatePlayable<AnimationPosePlayable>(*graph, kAnimationOutputKind, 0);
        BindAnew(*pose, context);
        // From 0.25 s to 0.5 s A moves the ball by 0.5.
        playA->SetTime(0.25);
        playA->SetTime(0.5);
        playA->EvaluateMotion(context, record, output);
        ASSERT_TRUE(output.m_Output->m_MotionWritten);
        // Capturing takes two steps: the request is only noted here, and the pose copies when
        // PrepareBindings hands it an output. The pose is connected to nothing in this test, so
        // the output A has just written plays the part of its parent's.
        pose->SetCapturePending(true);
        pose->PrepareBindings(context, output);
        ASSERT_TRUE(pose->HasCaptured());

        // Separate from the captured output, so the move seen below was written by the pose and is
        // not left over from A.
        AnimationPassOutput replay;
        replay.m_Output = CreateEvaluationOutput(set->animationSet->valueConstant, false, 0, heap);
        ASSERT_NE(replay.m_Output, nullptr);
        // Two passes with no new capture and no change of time: the stored move is repeated
        // unchanged, neither used up nor added to itself.
        for (int frame = 0; frame < 2; ++frame)
        {
            pose->EvaluateMotion(context, record, replay);
            EXPECT_TRUE(replay.m_Output->m_MotionWritten) << "frame " << frame;
            EXPECT_NEAR(replay.m_Output->m_Motion->m_DeltaPosition.x, 0.5f, 1e-4f) << "frame " << frame;
        }
        // Not asked for: no move.
        record.m_ApplyRootMotion = false;
        // The replay still holds 0.5 and its mark from the last frame, so this also shows that the
        // pose clears both when no motion is asked for.
        pose->EvaluateMotion(context, record, replay);
        EXPECT_FALSE(replay.m_Output->m_MotionWritten);
        EXPECT_EQ(replay.m_Output->m_Motion->m_DeltaPosition.x, 0.0f);
        DestroyEvaluationOutput(replay.m_Output, heap);
    }

    // A frozen pose places the root in the state-machine pass, where its capture had it, whether
    // or not the captured output flagged it, and leaves the root to that pass in the pose pass.
    TEST_F(ClipMixerFixture, APosePlacesTheRootInTheStateMachinePassOnly)
    {
        context.m_RootPositionIndex = 0;
        context.m_HasRootTransform = true;
        AnimationPosePlayable* pose = CreatePlayable<AnimationPosePlayable>(*graph, kAnimationOutputKind, 0);
        BindAnew(*pose, context);
        for (bool flagged : {true, false})
        {
            // The root is put straight into the output, with no clip evaluated, so both states of
            // its mark can be tried with the same value.
            output.m_Output->m_Values->m_PositionValues[0] = float3(3.0f, 0.0f, 0.0f);
            output.m_Output->m_ValueMask->m_PositionValues[0] = flagged;
            pose->SetCapturePending(true);
            pose->PrepareBindings(context, output);
            ASSERT_TRUE(pose->HasCaptured());
            AnimationPassOutput replay;
            replay.m_Output = CreateEvaluationOutput(context.m_Values, false, 0, heap);
            ASSERT_NE(replay.m_Output, nullptr);
            // Cleared so that a mark found after the pass was set by the pose.
            ValueArrayMaskClear(*replay.m_Output->m_ValueMask);
            pose->EvaluateMotion(context, record, replay);
            EXPECT_TRUE(replay.m_Output->m_ValueMask->m_PositionValues[0]) << "captured flagged " << flagged;
            EXPECT_NEAR(replay.m_Output->m_Values->m_PositionValues[0].x, 3.0f, 1e-6f)
                << "captured flagged " << flagged;
            ValueArrayMaskClear(*replay.m_Output->m_ValueMask);
            // A value other than the captured 3, so the checks can tell apart a pose that skips
            // the root from one that writes it without marking it: the 7 has to survive and stay
            // unmarked.
            replay.m_Output->m_Values->m_PositionValues[0] = float3(7.0f, 0.0f, 0.0f);
            pose->EvaluateValues(context, record, replay);
            EXPECT_FALSE(replay.m_Output->m_ValueMask->m_PositionValues[0]) << "captured flagged " << flagged;
            EXPECT_NEAR(replay.m_Output->m_Values->m_PositionValues[0].x, 7.0f, 1e-6f)
                << "captured flagged " << flagged;
            // The pose pass keeps the root in the stored pose for the next state-machine pass.
            pose->EvaluateMotion(context, record, replay);
            EXPECT_TRUE(replay.m_Output->m_ValueMask->m_PositionValues[0]) << "captured flagged " << flagged;
            DestroyEvaluationOutput(replay.m_Output, heap);
        }
    }

    // On a humanoid a layer's IK requests reach the layer mixer's output, as a blend tree's
    // inputs' do: either layer asking is enough.
    TEST_F(ClipMixerFixture, ALayerMixerPassesOnItsLayersIKRequests)
    {
        DisconnectAllInputs(mixer);
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_TRUE(Connect(playA, 0, layers, -1));
        ASSERT_TRUE(Connect(playB, 0, layers, -1));
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, 1.0f);
        // Set before the rebinding below and matched by an output created with a human pose, since
        // the clips hand on their IK requests for a humanoid.
        context.m_Human = true;
        AnimationPassOutput human;
        human.m_Output = CreateEvaluationOutput(context.m_Values, true, 0, heap);
        ASSERT_NE(human.m_Output, nullptr);
        for (AnimationPlayable* p : {static_cast<AnimationPlayable*>(layers), static_cast<AnimationPlayable*>(playA),
                                     static_cast<AnimationPlayable*>(playB)})
        {
            p->ReleaseEvaluationMemory();
            BindAnew(*p, context);
        }
        // Just one of the two requests on just one layer: the checks then show that the upper
        // layer's request is enough, and that it is not mistaken for a request for foot IK.
        playB->m_SecondIK = true;
        for (AnimationClipPlayable* p : {playA, playB})
            p->SetTime(0.5);
        layers->EvaluateValues(context, record, human);
        EXPECT_EQ(human.m_SecondIK, 1) << "the upper layer asked for an IK pass";
        EXPECT_EQ(human.m_IKOnFeet, 0) << "no layer asked for foot IK";
        DestroyEvaluationOutput(human.m_Output, heap);
    }

    // A clip with the animator's own motion curves moves the root by them, with no curve on
    // the root transform at all.
    TEST_F(AnimationFixture, MotionCurvesMoveTheRootAcrossLoops)
    {
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Motion");
        memory::HeapAllocator heap{kMemAnimation};
        AnimationClip* clip = NewClip("Stride");
        const Kolvi::Type* animator = GetOrCreateUnregisteredType(95);
        // The move comes from this curve alone, 3 units a second along z. The context names no
        // root transform, unlike in the tests that animate "Ball".
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 3}}), "", animator, "MotionT.z", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "Ball", TypeOf<GameObject>(), "level", nullptr);
        clip->GetSettings().m_LoopTime = true;
        clip->BuildMuscleClip();
        ASSERT_TRUE(clip->HasBuiltMuscleClip());
        OneClipBindings bound(clip, heap);
        ASSERT_NE(bound.set, nullptr);
        AnimationEvaluationContext& context = bound.context;
        AnimationPassOutput& output = bound.output;
        AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
        playable->SetClip(clip);
        BindAnew(*playable, context);
        AnimationEvaluationRecord record;
        record.m_ApplyRootMotion = true;
        struct Case
        {
            double previous, time;
            float dz;
        };
        // Wraps are carried as they are for root curves: 0.9 to 1.1 gives 0.3 before the end and
        // 0.3 after the start, and 0.5 to 2.5 is two seconds, so 6. A step of no length gives 0
        // but is still marked as written.
        const Case cases[] = {{0.25, 0.5, 0.75f}, {0.9, 1.1, 0.6f}, {0.5, 2.5, 6.0f}, {0.5, 0.5, 0.0f}};
        for (const Case& c : cases)
        {
            playable->SetTime(c.previous);
            playable->SetTime(c.time);
            playable->EvaluateMotion(context, record, output);
            EXPECT_TRUE(output.m_Output->m_MotionWritten) << c.previous << "->" << c.time;
            EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaPosition.z, c.dz, 1e-4f) << c.previous << "->" << c.time;
            EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaPosition.x, 0.0f, 1e-5f);
        }
        DestroyDirectorManager();
    }

    // The move's gravity weight: the clip's gravity curve when the target names one, else for a
    // humanoid whether the clip keeps its height (loop pose on y), else 1.
    TEST_F(AnimationFixture, TheMotionsGravityWeightFollowsTheGravityCurveOrTheClipsHeightSetting)
    {
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Gravity");
        memory::HeapAllocator heap{kMemAnimation};
        const Kolvi::Type* animator = GetOrCreateUnregisteredType(95);
        // The rows show the order of the rules. The gravity curve runs from 0 to 1, so at 0.25 s
        // it gives 0.25, and it wins over the humanoid rule. Without a curve a humanoid gets 1 or
        // 0 from its height setting, and a generic target gets 1.
        struct Case
        {
            const char* name;
            bool gravityCurve, human, keepHeight, values;
            float expected;
        } cases[] = {
            {"gravity curve at 0.25", true, false, false, true, 0.25f},
            {"gravity curve beats the human rule", true, true, true, true, 0.25f},
            {"gravity curve but no values asked", true, false, false, false, 1.0f},
            {"humanoid keeping its height", false, true, true, true, 1.0f},
            {"humanoid not keeping it", false, true, false, true, 0.0f},
            {"generic", false, false, false, true, 1.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip("Fall");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 3}}), "", animator, "MotionT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<GameObject>(), "gravity", nullptr);
            // Set before the clip is built, so that the setting is part of the muscle clip the
            // playable reads.
            clip->GetSettings().m_LoopBlendPositionY = c.keepHeight;
            clip->BuildMuscleClip();
            OneClipBindings bound(clip, heap);
            ASSERT_NE(bound.set, nullptr);
            AnimationEvaluationContext& context = bound.context;
            AnimationPassOutput& output = bound.output;
            // The clip has two float curves but the target gets one float: the motion curve takes
            // no slot, so index 0 below is the gravity value.
            ASSERT_EQ(bound.defaults->m_FloatCount, 1u);
            // -1 means the target has no gravity value; the clip's curve is still bound but must
            // not be used.
            context.m_GravityWeightIndex = c.gravityCurve ? 0 : -1;
            context.m_Human = c.human;
            AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            playable->SetClip(clip);
            BindAnew(*playable, context);
            AnimationEvaluationRecord record;
            record.m_ApplyRootMotion = true;
            // When the pass asks for no values the gravity curve is not read, and the weight falls
            // back to 1 for a generic target.
            record.m_ValuesFlag = c.values;
            // A step of 0.15 s at 3 units a second gives the 0.45 expected in each row: the
            // gravity weight is reported beside the move and does not scale it.
            playable->SetTime(0.1);
            playable->SetTime(0.25);
            playable->EvaluateMotion(context, record, output);
            EXPECT_NEAR(output.m_Output->m_Motion->m_GravityWeight, c.expected, 1e-5f);
            EXPECT_NEAR(output.m_Output->m_Motion->m_DeltaPosition.z, 0.45f, 1e-4f);
        }
        DestroyDirectorManager();
    }

    // An additive pass adds what a clip changes from its reference: the reference clip's pose
    // when the clip has one, else the clip's own start.
    TEST_F(AnimationFixture, AnAdditivePassSubtractsTheClipsReference)
    {
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Additive");
        memory::HeapAllocator heap{kMemAnimation};
        // At 0.5 s the clip gives (1.5, 4, 0) and level 3.5. Its start is (1, 4, 0) and 3, leaving
        // (0.5, 0, 0) and 0.5. The reference is (0, 1, 0) and 1, leaving (1.5, 3, 0) and 2.5. The
        // three results differ, so a wrong choice of reference shows.
        struct Case
        {
            const char* name;
            bool additive, withReference;
            float x, y, level;
        } cases[] = {
            {"override pass: the clip's values", false, false, 1.5f, 4.0f, 3.5f},
            {"additive from the start", true, false, 0.5f, 0.0f, 0.5f},
            {"additive from the reference clip", true, true, 1.5f, 3.0f, 2.5f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* reference = NewClip("Reference");
            AnimationCurveVec3 still;
            still.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 1, 0)));
            still.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 1, 0)));
            reference->AppendPositionCurve(still, "Ball");
            reference->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "Ball", TypeOf<GameObject>(), "level",
                                        nullptr);
            // The reference is built and assigned before the main clip is built, so it is complete
            // when that clip's own build runs.
            reference->BuildMuscleClip();
            AnimationClip* clip = NewClip("Lift");
            AnimationCurveVec3 moving;
            KeyframeTpl<Vector3f> start(0, Vector3f(1, 4, 0)), end(1, Vector3f(2, 4, 0));
            // Matches the slope between the keys, (2 - 1) / 1, so halfway through the clip x is
            // exactly 1.5.
            start.outSlope = end.inSlope = Vector3f(1, 0, 0);
            moving.AddKey(start);
            moving.AddKey(end);
            clip->AppendPositionCurve(moving, "Ball");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 3}, {1, 4}}), "Ball", TypeOf<GameObject>(), "level", nullptr);
            if (c.withReference)
            {
                clip->GetSettings().m_HasAdditiveReferencePose = true;
                clip->GetSettings().m_AdditiveReferencePoseClip = reference;
            }
            clip->BuildMuscleClip();
            // The set holds the main clip alone. The reference clip has no binding of its own, so
            // its pose has to reach the playable through the clip that names it.
            OneClipBindings bound(clip, heap);
            ASSERT_NE(bound.set, nullptr);
            AnimationEvaluationContext& context = bound.context;
            AnimationPassOutput& output = bound.output;
            ASSERT_TRUE(bound.defaults->m_PositionCount == 1 && bound.defaults->m_FloatCount == 1);
            AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            playable->SetClip(clip);
            BindAnew(*playable, context);
            AnimationEvaluationRecord record;
            // Chosen per pass, after binding: the same bound clip can serve override and additive
            // passes.
            record.m_Additive = c.additive;
            playable->SetTime(0.5);
            playable->EvaluateValues(context, record, output);
            const ValueArray& values = *output.m_Output->m_Values;
            EXPECT_TRUE(output.m_Output->m_ValueMask->m_PositionValues[0]);
            EXPECT_NEAR(values.m_PositionValues[0].x, c.x, 1e-4f);
            EXPECT_NEAR(values.m_PositionValues[0].y, c.y, 1e-4f);
            EXPECT_NEAR(values.m_FloatValues[0], c.level, 1e-4f);
        }
        DestroyDirectorManager();
    }

    // On a humanoid a clip's pose counts only when the clip drives muscles, goals or the body: a
    // clip of a prop's curves alone must not pull the body to the neutral pose.
    TEST_F(AnimationFixture, OnlyHumanClipsWriteTheirPose)
    {
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Human");
        memory::HeapAllocator heap{kMemAnimation};
        const Kolvi::Type* animator = GetOrCreateUnregisteredType(95);
        struct Case
        {
            const char* name;
            const char* attribute; // on the animator, or null: a prop's float only
            bool written;
        } cases[] = {
            {"prop only", nullptr, false},
            {"a muscle", "Left Forearm Stretch", true},
            {"a foot goal", "LeftFootT.x", true},
            {"the body", "RootT.y", true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Every variant has the prop's float, so the rows differ just in the animator curve:
            // none, a muscle, a foot goal or the body.
            AnimationClip* clip = NewClip("Clip");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "Prop", TypeOf<GameObject>(), "glow", nullptr);
            if (c.attribute != nullptr)
                clip->AppendFloatCurve(MakeLinearCurve({{0, 0.5f}, {1, 0.5f}}), "", animator, c.attribute, nullptr);
            clip->BuildMuscleClip();
            // Bound by hand and not through OneClipBindings, because this test needs an output
            // created with a human pose.
            const AnimationClip* clips[] = {clip};
            AnimationSetBindings* set = CreateAnimationSetBindings(clips, 1, heap);
            ASSERT_NE(set, nullptr);
            AnimationEvaluationContext context;
            context.m_Values = set->animationSet->valueConstant;
            ValueArray* defaults = ValueArray::CreateFromConstant(context.m_Values, heap);
            context.m_DefaultValues = defaults;
            context.m_ClipBindings = set->animationSet->clips;
            context.m_ClipBindingCount = set->animationSet->clipCount;
            context.m_Human = true;
            AnimationPassOutput output;
            output.m_Output = CreateEvaluationOutput(context.m_Values, true, 0, heap);
            ASSERT_NE(output.m_Output->m_HumanPose, nullptr);
            AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            playable->SetClip(clip);
            // Its state asks for foot IK and an IK pass.
            playable->m_FootIK = true;
            playable->m_SecondIK = true;
            BindAnew(*playable, context);
            AnimationEvaluationRecord record;
            playable->SetTime(0.5);
            playable->EvaluateValues(context, record, output);
            // The output has a human pose in every row. This checks that the clip marks it as
            // written only where it animates the human body, since a written pose counts in blends
            // above.
            EXPECT_EQ(output.m_Output->m_HumanPosesWritten != 0, c.written);
            // The prop's value is written either way, and the state's IK requests go out
            // whatever its clip animates.
            EXPECT_NEAR(output.m_Output->m_Values->m_FloatValues[0], 0.5f, 1e-5f);
            EXPECT_EQ(output.m_IKOnFeet, 1);
            EXPECT_EQ(output.m_SecondIK, 1);
            DestroyEvaluationOutput(output.m_Output, heap);
            DestroyValueArray(defaults, heap);
            FreeAnimationSetBindings(set, heap);
        }
        DestroyDirectorManager();
    }

    // The loop-pose correction of a generic looping clip: its root's start-to-stop difference is
    // spread over the cycle, so the root ends every loop where it began; other values keep theirs.
    TEST_F(AnimationFixture, LoopPoseCorrectionBringsTheRootBackToItsStart)
    {
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Loop");
        memory::HeapAllocator heap{kMemAnimation};
        // The root goes from 0 to 2, so the correction takes off 2 times the normalized time: at
        // 0.25 s, 0.5 - 0.5 = 0. The motion is linear, so it cancels at every time, not just at
        // the loop's end. At 1.75 s the time wraps to 0.75, where 1.5 - 1.5 is 0 again. Without
        // looping the setting has no effect and x stays at 1.
        struct Case
        {
            bool loop, loopPose;
            double time;
            float x, level;
        } cases[] = {
            {true, false, 0.5, 1.0f, 0.5f},  {true, true, 0.5, 0.0f, 0.5f},  {true, true, 0.25, 0.0f, 0.25f},
            {true, true, 1.75, 0.0f, 0.75f}, {false, true, 0.5, 1.0f, 0.5f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "loop " << c.loop << " pose " << c.loopPose << " at " << c.time);
            AnimationClip* clip = NewClip("Slide");
            AnimationCurveVec3 moving;
            KeyframeTpl<Vector3f> start(0, Vector3f(0, 0, 0)), end(1, Vector3f(2, 0, 0));
            start.outSlope = end.inSlope = Vector3f(2, 0, 0);
            moving.AddKey(start);
            moving.AddKey(end);
            // The empty path is the target itself, so this curve animates the root, not a child as
            // "Ball" is elsewhere.
            clip->AppendPositionCurve(moving, "");
            // The level also ends 1 away from where it starts, yet it must come through
            // uncorrected. That tells a correction of the root from one applied to all values.
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<GameObject>(), "level", nullptr);
            clip->GetSettings().m_LoopTime = c.loop;
            clip->GetSettings().m_LoopBlend = c.loopPose;
            clip->BuildMuscleClip();
            OneClipBindings bound(clip, heap);
            ASSERT_NE(bound.set, nullptr);
            AnimationEvaluationContext& context = bound.context;
            AnimationPassOutput& output = bound.output;
            ASSERT_TRUE(bound.defaults->m_PositionCount == 1 && bound.defaults->m_FloatCount == 1);
            // Names the position slot as the root before binding; it tells the playable which
            // value the loop correction applies to.
            context.m_RootPositionIndex = 0;
            context.m_HasRootTransform = true;
            AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
            playable->SetClip(clip);
            BindAnew(*playable, context);
            AnimationEvaluationRecord record;
            playable->SetTime(c.time);
            playable->EvaluateValues(context, record, output);
            EXPECT_NEAR(output.m_Output->m_Values->m_PositionValues[0].x, c.x, 1e-4f);
            EXPECT_NEAR(output.m_Output->m_Values->m_FloatValues[0], c.level, 1e-4f);
        }
        DestroyDirectorManager();
    }

    // The set was built from A and B, so a third clip has a muscle clip but no entry among the
    // bindings. The playable must then stay unbound and write nothing, instead of reading curve
    // rows that belong to another clip.
    TEST_F(ClipMixerFixture, AClipOutsideTheTargetsBindingsWritesNothing)
    {
        AnimationClip* stranger = NewClip("Stranger");
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(9, 9, 9)));
        curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(9, 9, 9)));
        stranger->AppendPositionCurve(curve, "Ball");
        stranger->BuildMuscleClip();
        playA->SetClip(stranger);
        EXPECT_TRUE(playA->AreBindingsDirty());
        // A new clip on a leaf has to be noticed at the top, so the mixer reports it although
        // nothing about the mixer itself has changed.
        EXPECT_TRUE(mixer->NeedsRebinding());
        BindAnew(*playA, context);
        EXPECT_FALSE(playA->HasMuscleClip());
        // Nothing is given to write in its place either (no pass hands a clip playable values
        // of its own), so no value is marked written: one marked would blend in whatever the
        // output held before.
        ValueArrayMaskFill(*output.m_Output->m_ValueMask, true);
        playA->EvaluateValues(context, record, output);
        EXPECT_FALSE(output.m_Output->m_ValueMask->m_PositionValues[0]);
        EXPECT_FALSE(output.m_Output->m_ValueMask->m_FloatValues[0]);
        dynamic_array<AnimationClip*> clips(kMemAnimation);
        // Clips are collected by what is assigned, not by what is bound, and in input order, so
        // the unbound clip is listed first.
        mixer->CollectClips(clips);
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0], stranger);
        EXPECT_EQ(clips[1], b);
    }

    // The event windows a clip playable reports: clip A (one second, not looping) has events,
    // clip B none. Each step moves the playable from one time to another at a weight.
    TEST_F(ClipMixerFixture, ClipPlayablesReportTheWindowTheirStepCrossed)
    {
        AnimationEvent event;
        event.time = 0.0f;
        event.functionName = "Start";
        // Needs no rebuild or rebinding: the event records below follow from the clip's own event
        // list, not from the muscle clip.
        a->SetEvents({event});
        struct Step
        {
            const char* name;
            float direction;
            double from, to;
            float weight;
            bool collected;
            float windowFrom, windowTo;
        };
        // The rows are one sequence: whether a step enters, plays, leaves or stays silent depends
        // on the weight of the step before. Leaving is reported because the weight falls from 0.5
        // to 0, and the next step at 0 is silent. Played backwards, 0.25 s is clip time 0.75 and
        // 0.5 s is 0.5, and the entry shift is added, since back means later in the clip.
        const Step steps[] = {
            {"entering starts a hair before", 1.0f, 0.0, 0.25, 1.0f, true, -1e-6f, 0.25f},
            {"playing", 1.0f, 0.25, 0.5, 0.5f, true, 0.25f, 0.5f},
            {"leaving reports once more", 1.0f, 0.5, 0.75, 0.0f, true, 0.5f, 0.75f},
            {"silent at weight 0", 1.0f, 0.75, 1.0, 0.0f, false, 0.0f, 0.0f},
            {"entering backwards", -1.0f, 0.25, 0.5, 1.0f, true, 0.75f + 1e-6f, 0.5f},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.name);
            playA->m_Direction = step.direction;
            playA->SetTime(step.from);
            playA->AdvanceTime(0.0);
            // Moving from the time set above makes that time the previous one, so the window
            // starts at step.from and not where the last row ended.
            playA->SetTime(step.to);
            dynamic_array<AnimationEventRecord> records(kMemAnimation);
            playA->CollectEventRecords(records, step.weight);
            ASSERT_EQ(records.size(), step.collected ? 1u : 0u);
            if (!step.collected)
            {
                // Leaves the previous weight at 0, so the following row counts as entering.
                playA->SetPreviousEventWeight(0.0f);
                continue;
            }
            EXPECT_EQ(records[0].clip, a);
            EXPECT_EQ(records[0].weight, step.weight);
            // The speed factor keeps its initial 1, so the reported speed is just the direction.
            // Its sign tells the receiver which way the window runs.
            EXPECT_EQ(records[0].speed, step.direction);
            EXPECT_NEAR(records[0].from, step.windowFrom, 1e-7f);
            EXPECT_NEAR(records[0].to, step.windowTo, 1e-6f);
        }
        dynamic_array<AnimationEventRecord> none(kMemAnimation);
        playB->CollectEventRecords(none, 1.0f);
        EXPECT_TRUE(none.empty()) << "a clip without events reports nothing";
    }
    // Allocating while memory is held keeps it, with the event weight it has seen: only a
    // rebinding (release, then allocate) enters the event window again. A playable without a
    // clip allocates nothing.
    TEST_F(ClipMixerFixture, AllocatingAgainKeepsTheBindingAndItsEventWeight)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Middle";
        a->SetEvents({event});
        // Makes one step at full weight and returns where its window starts, or -100, which none
        // of the checks below would accept, when there is not exactly one record.
        const auto step = [&](double from, double to)
        {
            playA->SetTime(from);
            playA->AdvanceTime(0.0);
            playA->SetTime(to);
            dynamic_array<AnimationEventRecord> records(kMemAnimation);
            playA->CollectEventRecords(records, 1.0f);
            return records.size() == 1u ? records[0].from : -100.0f;
        };
        EXPECT_NEAR(step(0.0, 0.25), -1e-6f, 1e-8f) << "the first window enters";
        playA->AllocateEvaluationMemory(context);
        EXPECT_TRUE(playA->HasMuscleClip());
        // Compared exactly: entering again would give 0.25 - 1e-6, so an unshifted start proves
        // that the previous weight of 1 was kept.
        EXPECT_EQ(step(0.25, 0.5), 0.25f) << "allocating again does not enter again";
        BindAnew(*playA, context);
        // The release forgets the weight seen before, so the start at 0.5 is moved back by the
        // entry shift.
        EXPECT_NEAR(step(0.5, 0.75), 0.5f - 1e-6f, 1e-8f) << "a rebinding enters again";

        AnimationClipPlayable* empty = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
        empty->AllocateEvaluationMemory(context);
        EXPECT_FALSE(empty->IsMemoryAllocated());
        EXPECT_FALSE(empty->HasMuscleClip());
    }

    // A step of a looping clip across playable time 0 is one window through the clip's start,
    // both ends wrapped as the current time is.
    TEST_F(ClipMixerFixture, AWindowAcrossTimeZeroRunsThroughTheStart)
    {
        AnimationEvent event;
        event.time = 0.0f;
        event.functionName = "Start";
        a->SetEvents({event});
        a->GetSettings().m_LoopTime = true;
        a->BuildMuscleClip();
        BindAnew(*playA, context);
        // The clip is treated as already playing, so the start of the window is not moved by the
        // entry shift.
        playA->SetPreviousEventWeight(1.0f);
        // Time -0.25 is 0.75 within the looping clip and 0.25 stays as it is. Because the step
        // passes the loop point, the start is given one length lower, as 0.75 - 1 = -0.25. The
        // window then rises from -0.25 to 0.25 and contains the event at 0.
        playA->SetTime(-0.25);
        playA->AdvanceTime(0.0);
        playA->SetTime(0.25);
        dynamic_array<AnimationEventRecord> records(kMemAnimation);
        playA->CollectEventRecords(records, 1.0f);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NEAR(records[0].from, -0.25f, 1e-6f);
        EXPECT_NEAR(records[0].to, 0.25f, 1e-6f);
        EXPECT_GT(records[0].speed, 0.0f);
    }

    // A clip without length holds one pose: its normalized times are 0 whatever the playable's
    // time, and its event windows start at 0.
    TEST_F(AnimationFixture, AClipWithoutLengthStandsAtItsStart)
    {
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Still");
        memory::HeapAllocator heap{kMemAnimation};
        AnimationClip* clip = NewClip("Still");
        clip->AppendFloatCurve(MakeLinearCurve({{0, 7}}), "Ball", TypeOf<GameObject>(), "level", nullptr);
        clip->GetSettings().m_LoopTime = true;
        // Equal start and stop give a length of 0. Together with the loop setting this covers the
        // case where wrapping and normalizing would otherwise divide by zero.
        clip->GetSettings().m_StartTime = clip->GetSettings().m_StopTime = 0.0f;
        AnimationEvent event;
        event.time = 0.0f;
        event.functionName = "Hold";
        clip->SetEvents({event});
        clip->BuildMuscleClip();
        ASSERT_TRUE(clip->HasBuiltMuscleClip());
        OneClipBindings bound(clip, heap);
        ASSERT_NE(bound.set, nullptr);
        AnimationEvaluationContext& context = bound.context;
        AnimationPassOutput& output = bound.output;
        AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
        playable->SetClip(clip);
        playable->AllocateEvaluationMemory(context);
        ASSERT_TRUE(playable->HasMuscleClip());
        AnimationEvaluationRecord record;
        // Both times lie past the end of the clip, the second after more than two seconds, and
        // neither may move it off its start.
        for (const double time : {0.5, 2.25})
        {
            SCOPED_TRACE(time);
            playable->SetTime(time - 0.25);
            playable->AdvanceTime(0.0);
            playable->SetTime(time);
            playable->EvaluateValues(context, record, output);
            EXPECT_EQ(playable->GetNormalizedLocalTime(), 0.0f);
            EXPECT_NEAR(output.m_Output->m_Values->m_FloatValues[0], 7.0f, 1e-5f);
            dynamic_array<AnimationEventRecord> records(kMemAnimation);
            playable->CollectEventRecords(records, 1.0f);
            ASSERT_EQ(records.size(), 1u);
            // A tolerance on the start, because the first window enters and may be moved by 1e-6;
            // the end is compared exactly.
            EXPECT_NEAR(records[0].from, 0.0f, 1e-5f);
            EXPECT_EQ(records[0].to, 0.0f);
        }
        DestroyDirectorManager();
    }
} // namespace animation_clip_playable_tests
