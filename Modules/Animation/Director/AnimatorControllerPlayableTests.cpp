/*
 * Steps an AnimatorControllerPlayable through short frames and checks the pose, states, event
 * windows, parameter codes and warnings it gives. SetUp makes two clips; Build then assembles a
 * controller constant in memory, binds a playable to the clips' values and prepares an output.
 * From there Frame runs one step and returns Panel's position, which the tests compare with
 * numbers worked out by hand. Build has to come before Frame, CurrentState or any use of the
 * playable member, which stays null until then. Some tests also go below Frame and call the
 * restore, binding or prepare functions directly.
 */
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace animator_controller_playable_tests
{
    using namespace animation_test;
    using namespace ravelon;
    using namespace ravelon::animation;

    // The hash covers the characters without the terminating zero. The ids written into the
    // constants and the ids the tests pass in both come from here, so equal names give equal ids.
    // The name must not be null.
    uint32_t Hash(const char* name)
    {
        return CRC32::Compute(name, std::strlen(name));
    }

    // Clip "Slide" moves Panel from (0,0,0) to (2,0,0) in a second; clip "Up" holds it at
    // (0,4,0). The controller's base layer plays Idle (Slide) and Shown (Up), from Idle to
    // Shown on the trigger Show with a fixed 0.25 s cross-fade; an optional second layer plays
    // Up over it.
    class ControllerPlayableFixture : public AnimationFixture
    {
      protected:
        void SetUp() override
        {
            AnimationFixture::SetUp();
            // Drops any manager that is still standing, so the graph is made in a fresh one. The
            // layer test relies on this too, as it runs SetUp several times in one test.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            graph = director->CreateGraph("Controller");

            slide = NewClip("Slide");
            AnimationCurveVec3 moving;
            KeyframeTpl<Vector3f> start(0, Vector3f(0, 0, 0)), end(1, Vector3f(2, 0, 0));
            // Slopes of 2 per second match the chord between the keys, so the Hermite segment is a
            // straight line, x = 2t, and each 0.1 s frame adds 0.2. With flat slopes the curve
            // would ease: at 0.25 s it would give 0.3125 instead of 0.5, and the expected tables
            // would no longer hold.
            start.outSlope = end.inSlope = Vector3f(2, 0, 0);
            moving.AddKey(start);
            moving.AddKey(end);
            slide->AppendPositionCurve(moving, "Panel");
            slide->BuildMuscleClip();
            up = NewClip("Up");
            AnimationCurveVec3 holding;
            // Two equal keys keep y at 4 throughout while the keys still span one second like
            // Slide's. Normalized time and seconds are therefore the same number for both clips.
            holding.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 4, 0)));
            holding.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 4, 0)));
            up->AppendPositionCurve(holding, "Panel");
            up->BuildMuscleClip();
        }
        void TearDown() override
        {
            // The director goes first because its playables were bound with a context that points
            // at the defaults and the binding set freed below. The base fixture comes last, after
            // everything built from its clips.
            DestroyDirectorManager();
            DestroyEvaluationOutput(output.m_Output, heap);
            DestroyValueArray(defaults, heap);
            FreeAnimationSetBindings(set, heap);
            AnimationFixture::TearDown();
        }

        // Makes a state that plays one clip through a blend tree of a single leaf. The clip number
        // is an index into the controller's clip list: 0 is Slide, 1 is Up. Name, path and full
        // path share one hash, so a lookup by any of the three finds the state.
        StateConstant* State(const char* name, uint32_t clip)
        {
            StateConstant* state = b.Make<StateConstant>();
            state->m_NameID = state->m_PathID = state->m_FullPathID = Hash(name);
            BlendTreeConstant* tree = b.Make<BlendTreeConstant>();
            b.Records(tree->m_NodeCount, tree->m_NodeArray, {b.Leaf(clip, 1.0f)});
            b.Array(state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, {0});
            b.Records(state->m_BlendTreeCount, state->m_BlendTreeConstantArray, {tree});
            return state;
        }

        // Builds the controller and the playable, and binds the playable to Panel's values.
        void Build(bool secondLayer, float secondWeight = 0.5f, bool maskPanel = false, bool interruptible = false)
        {
            ControllerConstant* c = b.Make<ControllerConstant>();
            ValueArrayConstant* parameters = b.Make<ValueArrayConstant>();
            // The last number of each entry is a position among the values of the same type, not
            // in the whole list: Show and Hide are triggers 0 and 1, while Speed is float 0. A
            // further parameter has to continue the count of its own type.
            b.Array(parameters->m_Count, parameters->m_ValueArray,
                    {ValueConstant{Hash("Show"), kTriggerType, 0}, ValueConstant{Hash("Speed"), kFloatType, 0},
                     ValueConstant{Hash("Hide"), kTriggerType, 1}});
            c->m_Values.Set(parameters);
            // Derived from the same parameter list, so the default values have the layout that the
            // indices above describe. They are allocated from the builder's chain, which is why
            // TearDown does not free them with the heap's objects.
            c->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));

            StateConstant* idle = State("Idle", 0);
            // The flag is read here once, so a test has to set it before it calls Build.
            if (idleSpeedParameter)
                idle->m_SpeedParamID = Hash("Speed");
            StateConstant* shown = State("Shown", 1);
            ConditionConstant* show = b.Make<ConditionConstant>();
            show->m_EventID = Hash("Show");
            TransitionConstant* toShown = b.Make<TransitionConstant>();
            b.Records(toShown->m_ConditionConstantCount, toShown->m_ConditionConstantArray, {show});
            // Destinations are indices into the machine's state array filled further down, where
            // Idle is 0 and Shown is 1. Changing the order there redirects both transitions.
            toShown->m_DestinationState = 1;
            toShown->m_TransitionDuration = 0.25f;
            toShown->m_HasFixedDuration = true;
            b.Records(idle->m_TransitionConstantCount, idle->m_TransitionConstantArray, {toShown});
            if (interruptible)
            {
                // Shown's own transitions may interrupt the way to it.
                toShown->m_InterruptionSource = 2;
                // The way back mirrors the way there: trigger Hide, fixed 0.25 s, destination 0.
                // Since it belongs to Shown, it can be taken while Idle is still fading into
                // Shown, which is the interruption the tests need.
                ConditionConstant* hide = b.Make<ConditionConstant>();
                hide->m_EventID = Hash("Hide");
                TransitionConstant* toIdle = b.Make<TransitionConstant>();
                b.Records(toIdle->m_ConditionConstantCount, toIdle->m_ConditionConstantArray, {hide});
                toIdle->m_DestinationState = 0;
                toIdle->m_TransitionDuration = 0.25f;
                toIdle->m_HasFixedDuration = true;
                b.Records(shown->m_TransitionConstantCount, shown->m_TransitionConstantArray, {toIdle});
            }
            StateMachineConstant* machine = b.Make<StateMachineConstant>();
            b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {idle, shown});
            machine->m_SynchronizedLayerCount = 1;
            LayerConstant* base = b.Make<LayerConstant>();
            base->m_DefaultWeight = 1.0f;
            if (secondLayer)
            {
                // The overlay has a single state without transitions, so the second layer stays in
                // Raised and plays Up on every frame. Whatever changes in the blended pose then
                // comes from the base layer, the weight or the mask.
                StateMachineConstant* overlay = b.Make<StateMachineConstant>();
                b.Records(overlay->m_StateConstantCount, overlay->m_StateConstantArray, {State("Raised", 1)});
                overlay->m_SynchronizedLayerCount = 1;
                b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine, overlay});
                LayerConstant* top = b.Make<LayerConstant>();
                top->m_StateMachineIndex = 1;
                top->m_DefaultWeight = secondWeight;
                if (maskPanel)
                {
                    // The mask names a path that is not Panel, so Panel is outside what this layer
                    // may write. Even at weight 1 the base layer's position has to come through.
                    skeleton::SkeletonMask* mask = b.Make<skeleton::SkeletonMask>();
                    b.Array(mask->m_Count, mask->m_Data, {skeleton::SkeletonMaskElement{Hash("Elsewhere"), 1.0f}});
                    top->m_SkeletonMask.Set(mask);
                }
                b.Records(c->m_LayerCount, c->m_LayerArray, {base, top});
            }
            else
            {
                b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
                b.Records(c->m_LayerCount, c->m_LayerArray, {base});
            }

            controller = NewObject<AnimatorController>("Screens");
            // The order fixes the meaning of the leaf indices given to State: Slide must stay at 0
            // and Up at 1.
            controller->GetClipList() = {PPtr<AnimationClip>(slide), PPtr<AnimationClip>(up)};
            controller->SetControllerConstant(c, 0);
            controller->AwakeFromLoad(kDefaultAwakeFromLoad);
            // ASSERT macros return from the enclosing function without a value, so Build has to
            // return void. A failure here ends Build, not the test that called it.
            ASSERT_NE(controller->GetConstant(), nullptr);

            const AnimationClip* clips[] = {slide, up};
            set = CreateAnimationSetBindings(clips, 2, heap);
            const ValueArrayConstant* values = set->animationSet->valueConstant;
            defaults = ValueArray::CreateFromConstant(values, heap);
            // A marker no clip ever produces. If a frame took Panel from the defaults instead of
            // the clips, the result would show 9 rather than a plausible 0. Index 0 is Panel
            // because its position is the one value that both clips animate.
            defaults->m_PositionValues[0] = float3(9, 9, 9, 0);
            context.m_DefaultValues = defaults;
            context.m_Values = values;
            context.m_ClipBindings = set->animationSet->clips;
            context.m_ClipBindingCount = set->animationSet->clipCount;
            output.m_Output = CreateEvaluationOutput(values, false, 0, heap);

            playable = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
            // The controller is set before the memory is allocated: it is what makes the playable
            // valid, and the binding needs the nodes built from it.
            playable->SetController(controller);
            ASSERT_TRUE(playable->IsValid());
            playable->AllocateEvaluationMemory(context);
        }

        // One frame: the state machines, a rebinding when asked, the capture, the pose.
        float3 Frame(float dt)
        {
            // The same step goes into the frame data and into the visitor info, so whichever of
            // the two a node reads, it advances by dt.
            DirectorFrameData frame;
            frame.deltaTime = dt;
            DirectorVisitorInfo info;
            info.frame = &frame;
            info.delta = dt;
            playable->PrepareFrame(info);
            // A leaf that got another clip asks for a rebinding, as the animator would do it.
            if (playable->NeedsRebinding())
            {
                // The request is cleared before the binding is made again; otherwise it would
                // still stand on the next call and the memory would be allocated once more.
                playable->ClearNeedsRebinding();
                playable->AllocateEvaluationMemory(context);
            }
            // An interrupted source captures the layer's last pose before the new one is made.
            playable->PrepareBindings(context, output);
            // This has to stay behind PrepareBindings, which is handed the same output while it
            // still describes the previous frame. Afterwards the mask starts empty for the new
            // pose.
            ValueArrayMaskClear(*output.m_Output->m_ValueMask);
            playable->EvaluateValues(context, record, output);
            return output.m_Output->m_Values->m_PositionValues[0];
        }

        // Gives the hash of the current state's name, or 0 if the layer has no info to offer.
        // During a cross-fade the current state is still the one being left; it changes when the
        // fade is finished.
        uint32_t CurrentState(int32_t layer = 0) const
        {
            AnimatorStateInfo info;
            return playable->GetStateInfo(layer, kStateInfoCurrent, info) ? info.nameHash : 0;
        }

        // Idle's speed is the "Speed" parameter's value.
        bool idleSpeedParameter = false;
        // Holds the constants that Build makes. SetUp and TearDown do not reset it, so building
        // again in the same test adds to it.
        ravelon_test::ConstantBuilderBase b;
        // Backs the binding set, the defaults and the output, as well as the memory blobs in the
        // restore test. What is allocated from it is freed by hand with the same heap.
        memory::HeapAllocator heap{kMemAnimation};
        DirectorManager* director = nullptr;
        PlayableGraph* graph = nullptr;
        AnimationClip* slide = nullptr;
        AnimationClip* up = nullptr;
        AnimatorController* controller = nullptr;
        AnimationSetBindings* set = nullptr;
        ValueArray* defaults = nullptr;
        // Points into the binding set and the defaults. Rebinding passes it again, so both must
        // stay alive for as long as a playable may still be bound.
        AnimationEvaluationContext context;
        AnimationEvaluationRecord record;
        AnimationPassOutput output;
        AnimatorControllerPlayable* playable = nullptr;
    };

    TEST_F(ControllerPlayableFixture, ATriggerCrossFadesFromOneStateToTheNext)
    {
        Build(false);
        struct Expected
        {
            float x, y;
            const char* state;
        };
        // 0.1 s frames. Show is set after the third; the cross-fade lasts 0.25 s.
        const Expected frames[] = {
            {0.2f, 0.0f, "Idle"},
            {0.4f, 0.0f, "Idle"},
            {0.6f, 0.0f, "Idle"},
            {0.8f, 0.0f, "Idle"}, // taken: the next side at 0
            {1.0f * 0.6f, 4.0f * 0.4f, "Idle"},
            {1.2f * 0.2f, 4.0f * 0.8f, "Idle"}, // 0.4, 0.8 of the way
            {0.0f, 4.0f, "Shown"},
            {0.0f, 4.0f, "Shown"},
        };
        for (size_t k = 0; k < std::size(frames); ++k)
        {
            if (k == 3)
            {
                // Set before the fourth frame, so that frame takes the transition but still shows
                // pure Slide at 0.4 s. The next one is 0.1 / 0.25 = 0.4 of the way: x = 1.0 * 0.6
                // and y = 4 * 0.4. Two frames later 0.3 s have passed, more than 0.25, and Shown
                // stands alone.
                EXPECT_EQ(playable->SetTrigger(Hash("Show")), kParameterOK);
            }
            const float3 p = Frame(0.1f);
            EXPECT_NEAR(p.x, frames[k].x, 1e-4f) << "frame " << k + 1;
            EXPECT_NEAR(p.y, frames[k].y, 1e-4f) << "frame " << k + 1;
            EXPECT_EQ(CurrentState(), Hash(frames[k].state)) << "frame " << k + 1;
            if (k == 3)
            {
                // Starts as true so that the false expected below must have been written by
                // GetBool.
                bool show = true;
                EXPECT_EQ(playable->GetBool(Hash("Show"), show), kParameterOK);
                EXPECT_FALSE(show) << "the transition used the trigger up";
                EXPECT_TRUE(playable->IsInTransition(0));
            }
        }
    }

    TEST_F(ControllerPlayableFixture, AnInterruptionBlendsFromThePoseItFroze)
    {
        // The last argument is the one that matters here. The layer weight and the mask go unused
        // without a second layer.
        Build(false, 0.0f, false, true);
        struct Expected
        {
            float x, y;
        };
        // Show before frame 4, Hide before frame 6: the pose of frame 5 (0.6 of Slide at
        // 0.5 s, 0.4 of Up) fades into Idle started again.
        const Expected frames[] = {
            {0.2f, 0.0f},
            {0.4f, 0.0f},
            {0.6f, 0.0f},
            {0.8f, 0.0f},
            {0.6f, 1.6f},
            {0.6f, 1.6f},                             // frozen, the new transition at 0
            {0.6f * 0.6f + 0.4f * 0.2f, 0.6f * 1.6f}, // 0.4 of Idle at 0.1 s
            {0.2f * 0.6f + 0.8f * 0.4f, 0.2f * 1.6f},
            {0.6f, 0.0f},
            {0.8f, 0.0f},
        };
        AnimationStateMachineMixerPlayable* mixer = playable->GetLayerStateMachineMixer(0);
        ASSERT_NE(mixer, nullptr);
        for (size_t k = 0; k < std::size(frames); ++k)
        {
            if (k == 3)
                playable->SetTrigger(Hash("Show"));
            if (k == 5)
                playable->SetTrigger(Hash("Hide"));
            const float3 p = Frame(0.1f);
            EXPECT_NEAR(p.x, frames[k].x, 1e-4f) << "frame " << k + 1;
            EXPECT_NEAR(p.y, frames[k].y, 1e-4f) << "frame " << k + 1;
            if (k == 5)
            {
                // Input 0 is the source's place. While the source is frozen, the captured pose
                // sits there, so Slide and Up no longer move that side of the blend. The table
                // shows it: frame 6 repeats frame 5 exactly, although another 0.1 s has passed.
                EXPECT_EQ(mixer->GetPoseInputIndex(), 0) << "the pose stands in for the source";
                EXPECT_TRUE(playable->GetStateMachineOutput(0)->m_Interrupted);
            }
        }
        // Index 2 is where the pose rests when it is not in use, behind the two sides of a
        // transition at 0 and 1.
        EXPECT_EQ(mixer->GetPoseInputIndex(), 2) << "swapped back once the transition finished";
        EXPECT_EQ(CurrentState(), Hash("Idle"));
    }

    // A recording played back over a layer that shows another side: the mixer follows the
    // restored memory, letting go of a frozen pose the memory does not hold (the recorded
    // frame's state shows) and freezing a source the memory holds frozen.
    TEST_F(ControllerPlayableFixture, ARestoredRecordingShowsTheSideItsMemoryHolds)
    {
        Build(false, 0.0f, false, true);
        AnimationStateMachineMixerPlayable* mixer = playable->GetLayerStateMachineMixer(0);
        ASSERT_NE(mixer, nullptr);
        size_t size = 0;
        // Copies the playable's whole controller memory into one block on the heap, so later
        // frames cannot change the recording. The caller owns the block and frees it. The size is
        // written by the copy, but this test does not read it.
        const auto flatten = [&]
        { return ravelon::animation::CopyControllerMemoryToBlob(*playable->GetMemory(), heap, size); };
        // Frames as in AnInterruptionBlendsFromThePoseItFroze: Show before frame 4, Hide before
        // frame 6, which freezes the source.
        ControllerMemory* beforeShow = nullptr;
        for (int k = 0; k < 6; ++k)
        {
            if (k == 3)
            {
                // Taken before the trigger is set, so the recording holds Idle at 0.3 s with no
                // transition and no pending Show.
                beforeShow = flatten();
                playable->SetTrigger(Hash("Show"));
            }
            if (k == 5)
                playable->SetTrigger(Hash("Hide"));
            Frame(0.1f);
        }
        ASSERT_EQ(mixer->GetPoseInputIndex(), 0);
        // Taken after frame 6, when Hide has interrupted the fade and the new transition stands at
        // 0.
        ControllerMemory* frozen = flatten();
        ASSERT_NE(beforeShow, nullptr);
        ASSERT_NE(frozen, nullptr);

        ASSERT_TRUE(playable->RestoreMemory(*beforeShow));
        // Checked before another frame runs: the restore itself has to put the mixer's inputs
        // right, not the next PrepareFrame.
        EXPECT_EQ(mixer->GetPoseInputIndex(), 2) << "the pose gives way to the sides";
        const float3 p = Frame(0.1f);
        // 0.6 is Slide at 0.3 s, the time in the recording, so the first frame after a restore is
        // expected to show that time and not 0.4 s. The frozen pose also has x = 0.6, so it is y
        // that tells them apart: 0 here, 1.6 in the frozen pose.
        EXPECT_NEAR(p.x, 0.6f, 1e-4f) << "Idle as the recorded frame had it, not the frozen pose";
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
        EXPECT_EQ(CurrentState(), Hash("Idle"));

        // The other direction: the mixer now shows plain sides and must go back to a frozen source
        // because the memory says so.
        ASSERT_TRUE(playable->RestoreMemory(*frozen));
        EXPECT_EQ(mixer->GetPoseInputIndex(), 0) << "the frozen source is frozen again";
        memory::DeallocateIfNotNull(beforeShow, heap);
        memory::DeallocateIfNotNull(frozen, heap);
    }

    // Slide has an event; the layer's leaves report their windows by their weights through the
    // cross-fade, and the state left reports its last window at weight 0.
    TEST_F(ControllerPlayableFixture, EventWindowsFollowTheStatesAndTheirWeights)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Half";
        // Up gets no event, so each record collected in this test belongs to Slide's leaf and the
        // expected count is 0 or 1.
        slide->SetEvents({event});
        Build(false);
        struct Expected
        {
            size_t records;
            float weight, from, to;
        };
        // 0.1 s frames; Show before frame 3 (the fade runs in frames 3 to 6).
        const Expected frames[] = {
            {1, 1.0f, -1e-6f, 0.1f}, {1, 1.0f, 0.1f, 0.2f}, {1, 1.0f, 0.2f, 0.3f}, {1, 0.6f, 0.3f, 0.4f},
            {1, 0.2f, 0.4f, 0.5f},   {1, 0.0f, 0.5f, 0.6f}, {0, 0.0f, 0.0f, 0.0f},
        };
        for (size_t k = 0; k < std::size(frames); ++k)
        {
            SCOPED_TRACE(testing::Message() << "frame " << k + 1);
            if (k == 2)
                playable->SetTrigger(Hash("Show"));
            Frame(0.1f);
            dynamic_array<AnimationEventRecord> records(kMemAnimation);
            // A record describes the stretch of clip time a leaf went through, not an event that
            // was hit. Frame 1 therefore reports a window up to 0.1 although the event lies at
            // 0.5. The window of frame 6 is still reported at weight 0, and frame 7 has none
            // because Idle has been left.
            playable->CollectEventRecords(records, 1.0f);
            ASSERT_EQ(records.size(), frames[k].records);
            // The last frame expects no records, so there is no first element to compare.
            if (records.empty())
                continue;
            EXPECT_EQ(records[0].clip, slide);
            EXPECT_NEAR(records[0].weight, frames[k].weight, 1e-5f);
            EXPECT_NEAR(records[0].from, frames[k].from, 1e-5f);
            EXPECT_NEAR(records[0].to, frames[k].to, 1e-5f);
        }
    }

    // A state's speed parameter turns its event windows with it: played backwards by a negative
    // value, the window runs back and says so, and the event it crosses fires on the way back.
    TEST_F(ControllerPlayableFixture, ANegativeSpeedParameterTurnsTheEventWindow)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Half";
        slide->SetEvents({event});
        idleSpeedParameter = true;
        Build(false);
        // Idle now runs at the parameter's value, so 1 gives normal playback, and seven frames
        // bring Slide to 0.7 s, past the event at 0.5.
        ASSERT_EQ(playable->SetFloat(Hash("Speed"), 1.0f), kParameterOK);
        for (int k = 0; k < 7; ++k)
            Frame(0.1f);
        struct Expected
        {
            float parameter, from, to, speed;
        };
        // Each step starts where the one before ended. At -1 a 0.1 s frame goes from 0.7 to 0.6,
        // at -2 from 0.6 to 0.4, which crosses 0.5 backwards, and at 0.5 forwards again from 0.4
        // to 0.45. When playback runs back, from is greater than to.
        const Expected steps[] = {{-1.0f, 0.7f, 0.6f, -1.0f}, {-2.0f, 0.6f, 0.4f, -2.0f}, {0.5f, 0.4f, 0.45f, 0.5f}};
        for (const Expected& step : steps)
        {
            SCOPED_TRACE(testing::Message() << "Speed " << step.parameter);
            dynamic_array<AnimationEventRecord> records(kMemAnimation);
            playable->CollectEventRecords(records, 1.0f);
            ASSERT_EQ(playable->SetFloat(Hash("Speed"), step.parameter), kParameterOK);
            Frame(0.1f);
            records.clear();
            playable->CollectEventRecords(records, 1.0f);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_NEAR(records[0].from, step.from, 1e-4f);
            EXPECT_NEAR(records[0].to, step.to, 1e-4f);
            EXPECT_FLOAT_EQ(records[0].speed, step.speed);
        }
    }

    // Bound again (its clips or targets changed), a state's leaf enters again: its next window
    // starts just before the time it stood at.
    TEST_F(ControllerPlayableFixture, ARebindingEntersTheEventWindowAgain)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Half";
        slide->SetEvents({event});
        Build(false);
        dynamic_array<AnimationEventRecord> records(kMemAnimation);
        for (int k = 0; k < 3; ++k)
        {
            Frame(0.1f);
            records.clear();
            playable->CollectEventRecords(records, 1.0f);
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NEAR(records[0].from, 0.2f, 1e-6f) << "not entering: the window starts where the last ended";
        // As the animator binds again: every node's memory released and allocated.
        dynamic_array<AnimationClipPlayable*> leaves(kMemAnimation);
        playable->CollectClipPlayables(leaves);
        ASSERT_FALSE(leaves.empty());
        // Releasing the memory drops what the leaf knew of its last window, while the state's time
        // lives in the controller's memory and goes on. That is why the next window ends at 0.4
        // and not at 0.1.
        for (AnimationClipPlayable* leaf : leaves)
        {
            leaf->ReleaseEvaluationMemory();
            leaf->AllocateEvaluationMemory(context);
        }
        Frame(0.1f);
        records.clear();
        playable->CollectEventRecords(records, 1.0f);
        ASSERT_EQ(records.size(), 1u);
        // The comparison must be this tight to tell an entering window from a continuing one.
        // EXPECT_FLOAT_EQ allows four float steps, about 1.2e-7 near 0.3, which is less than the
        // 1e-6 that separates the two.
        EXPECT_FLOAT_EQ(records[0].from, 0.3f - 1e-6f);
        EXPECT_NEAR(records[0].to, 0.4f, 1e-5f);
    }

    // A state played at a normalized time reports only the step that leads to that time: the
    // events before it in the clip are not crossed by the jump.
    TEST_F(ControllerPlayableFixture, PlayingAStateAtATimeCrossesOnlyItsLastStep)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Half";
        slide->SetEvents({event});
        Build(false);
        Frame(0.1f);
        Frame(0.1f);
        // Slide lasts one second, so normalized 0.8 is 0.8 s. The jump goes from 0.2 over the
        // event at 0.5, and the window after it has to begin beyond 0.5.
        playable->PlayState(0, Hash("Idle"), 0.8f);
        Frame(0.1f);
        dynamic_array<AnimationEventRecord> records(kMemAnimation);
        playable->CollectEventRecords(records, 1.0f);
        for (const AnimationEventRecord& r : records)
        {
            // Other clips and sides without weight say nothing about this jump. The condition is
            // written as a negated greater-than, so a NaN weight is skipped as well.
            if (r.clip != slide || !(r.weight > 0.0f))
                continue;
            EXPECT_NEAR(r.to, 0.8f, 1e-4f);
            EXPECT_GT(r.from, 0.5f) << "the jump to 0.8 crossed the event at 0.5 (window " << r.from << " to " << r.to
                                    << ")";
        }
        // Without this check the loop would pass with no records at all.
        EXPECT_FALSE(records.empty());
    }

    TEST_F(ControllerPlayableFixture, PlayStartsAStateAtItsNormalizedTime)
    {
        Build(false);
        Frame(0.1f);
        // Layer -1 leaves the layer open, and the state is found by its name alone. The time given
        // does not show in the pose, because Up holds y = 4 throughout.
        playable->PlayState(-1, Hash("Shown"), 0.5f);
        const float3 shown = Frame(0.1f);
        EXPECT_EQ(CurrentState(), Hash("Shown"));
        EXPECT_NEAR(shown.y, 4.0f, 1e-4f);
        playable->PlayState(0, Hash("Idle"), 0.25f);
        const float3 idle = Frame(0.1f);
        EXPECT_EQ(CurrentState(), Hash("Idle"));
        // The frame after PlayState lands on the requested time without adding its own 0.1 s: x =
        // 2 * 0.25. The frame after that advances as usual, to 0.35 s and x = 0.7.
        EXPECT_NEAR(idle.x, 0.5f, 1e-4f) << "Slide at a quarter";
        const float3 later = Frame(0.1f);
        EXPECT_NEAR(later.x, 0.7f, 1e-4f);
        // Playing the state that plays with time -infinity changes nothing.
        playable->PlayState(0, Hash("Idle"), -std::numeric_limits<float>::infinity());
        // 0.45 s gives 0.9, so playback went on from 0.35 s. A restart would have put Slide back
        // near 0.
        EXPECT_NEAR(Frame(0.1f).x, 0.9f, 1e-4f);
    }

    TEST_F(ControllerPlayableFixture, AStateThatNoLayerHasIsReported)
    {
        Build(false);
        playable->PlayState(-1, Hash("Nowhere"), 0.0f);
        playable->PlayState(3, Hash("Idle"), 0.0f);
        // The first call accounts for two warnings, the unknown state and then the layer index
        // still at -1. The second call fails on its index, since the controller has one layer. The
        // order in the list is checked too.
        const std::vector<std::string> expected = {"warning: Animator.GotoState: State could not be found",
                                                   "warning: Invalid Layer Index '-1'",
                                                   "warning: Invalid Layer Index '3'"};
        EXPECT_EQ(CapturedLog(), expected);
    }

    // One row of the layer test: the second layer's weight, whether its mask leaves Panel out, and
    // the position expected after five frames.
    struct LayerCase
    {
        const char* name;
        float weight;
        bool masked;
        float x, y;
    };

    TEST_F(ControllerPlayableFixture, LayersBlendByTheirWeightsAndMasks)
    {
        // At 0.5 s the base layer puts Panel at (1,0,0); the second layer at (0,4,0).
        const LayerCase cases[] = {
            {"half", 0.5f, false, 0.5f, 2.0f},
            {"whole", 1.0f, false, 0.0f, 4.0f},
            {"none", 0.0f, false, 1.0f, 0.0f},
            {"masked out", 1.0f, true, 1.0f, 0.0f},
        };
        for (const LayerCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each case needs its own controller, so the fixture is taken down and set up by hand.
            // The first round takes down what the framework's own SetUp made, before any Build, so
            // the set and the defaults are still null then. The last SetUp is matched by the
            // framework's TearDown.
            TearDown();
            SetUp();
            Build(true, c.weight, c.masked);
            float3 p;
            for (int frame = 0; frame < 5; ++frame)
                p = Frame(0.1f);
            EXPECT_NEAR(p.x, c.x, 1e-4f);
            EXPECT_NEAR(p.y, c.y, 1e-4f);
            // The second layer's state machine runs in each case, also at weight 0 or with Panel
            // masked out; weight and mask act on the pose alone.
            EXPECT_EQ(CurrentState(1), Hash("Raised"));
        }
    }

    TEST_F(ControllerPlayableFixture, ParameterCallsAnswerTheirCodes)
    {
        Build(false);
        // The variables start with values other than 0 and false, so a failed read that left them
        // untouched would be noticed.
        float f = 1.0f;
        bool flag = true;
        int32_t i = 1;
        EXPECT_EQ(playable->SetFloat(Hash("Speed"), 2.0f), kParameterOK);
        EXPECT_EQ(playable->GetFloat(Hash("Speed"), f), kParameterOK);
        EXPECT_EQ(f, 2.0f);
        EXPECT_EQ(playable->SetBool(Hash("Speed"), true), kParameterTypeMismatch);
        EXPECT_EQ(playable->GetInteger(Hash("Show"), i), kParameterTypeMismatch);
        EXPECT_EQ(i, 0) << "a read that fails gives 0";
        EXPECT_EQ(playable->SetTrigger(Hash("Missing")), kParameterNotFound);
        EXPECT_EQ(playable->ResetTrigger(Hash("Show")), kParameterOK);

        // A playable that was never given a controller answers with a code of its own, before type
        // or name matter: Show would be a known trigger in the other one.
        AnimatorControllerPlayable* empty = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        EXPECT_EQ(empty->SetBool(Hash("Show"), true), kParameterControllerNotValid);
        EXPECT_EQ(empty->GetBool(Hash("Show"), flag), kParameterControllerNotValid);
        EXPECT_FALSE(flag);
        EXPECT_EQ(empty->GetLayerCount(), 0);
    }

    TEST_F(ControllerPlayableFixture, AnUnboundControllerBelowAnotherPlayableAsksItsTopToRebind)
    {
        Build(false);
        // A script's graph: the controller is given its controller first, then connected.
        AnimatorControllerPlayable* late = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        late->SetController(controller);
        AnimationLayerMixerPlayable* top = CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        // Both controllers hang below one mixer, so the request has to travel up to the top.
        // Asking only the playable itself would not show that.
        ASSERT_TRUE(Connect(playable, 0, top, -1));
        ASSERT_TRUE(Connect(late, 0, top, -1));
        DirectorFrameData frame;
        frame.deltaTime = 0.1;
        DirectorVisitorInfo info;
        info.frame = &frame;
        info.delta = 0.1;
        // What is done first, which playable is then prepared, and whether the top should have
        // been asked. The cases run in order on the same objects: the last one binds again what
        // the third released.
        struct Case
        {
            const char* what;
            std::function<void()> before;
            AnimatorControllerPlayable* prepared;
            bool asks;
        };
        const Case cases[] = {
            // A bind of the tree leaves every playable of it without a rebinding request.
            {"bound", [&] { playable->ClearNeedsRebinding(); }, playable, false},
            {"connected after its controller was set", [] {}, late, true},
            {"its bindings released", [&] { playable->ReleaseEvaluationMemory(); }, playable, true},
            {"bound again",
             [&]
             {
                 playable->AllocateEvaluationMemory(context);
                 playable->ClearNeedsRebinding();
             },
             playable, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            c.before();
            // Cleared after the case's own step, so a request seen below can come only from
            // PrepareFrame.
            top->ClearNeedsRebinding();
            c.prepared->PrepareFrame(info);
            EXPECT_EQ(top->NeedsRebinding(), c.asks);
        }
    }

    // A behaviour the playable plays as the controller lists it (shared, or not a loaded script)
    // is the controller's: letting go of the controller leaves it standing, also once the
    // controller no longer lists it (an override controller whose base went).
    TEST_F(ControllerPlayableFixture, LettingGoOfAControllerKeepsTheBehavioursItDidNotCopy)
    {
        Build(false);
        RegisterScriptingClasses();
        MonoBehaviour* kept = Object::Produce<MonoBehaviour>();
        ASSERT_NE(kept, nullptr);
        const int32_t keptID = kept->GetInstanceID();
        controller->GetStateMachineBehaviours() = {PPtr<MonoBehaviour>(kept)};
        AnimatorOverrideController* over = NewObject<AnimatorOverrideController>("Over");
        over->SetBase(controller);
        AnimatorControllerPlayable* p = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        p->SetController(over);
        ASSERT_TRUE(p->IsValid());
        ASSERT_EQ(p->GetBehaviourInstances().size(), 1u);
        EXPECT_EQ(p->GetBehaviourInstances()[0], keptID) << "no loaded script: played as it is";
        // The base goes before the playable lets go. When the playable releases its behaviours,
        // the override controller no longer lists this one, so its current list cannot tell which
        // of them were copies.
        over->SetBase(nullptr);
        p->SetController(nullptr);
        EXPECT_TRUE(p->GetBehaviourInstances().empty());
        // The lookup goes by the instance ID, so a destroyed behaviour shows as a different result
        // and the pointer is never followed.
        EXPECT_EQ(Object::IDToPointer(keptID), kept) << "the controller's behaviour was destroyed";
        // The test made the behaviour and destroys it itself, but only if it still exists; after a
        // failed expectation above, this would otherwise free it twice.
        if (Object::IDToPointer(keptID) != nullptr)
            Object::DestroyAndFree(kept);
    }

    TEST_F(ControllerPlayableFixture, AControllerWithoutAConstantBuildsNothing)
    {
        // No constant is set on this controller, unlike in Build. Setting it must leave the
        // playable invalid and without inputs, and log one warning that names the controller.
        AnimatorController* invalid = NewObject<AnimatorController>("Broken");
        AnimatorControllerPlayable* p = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        p->SetController(invalid);
        EXPECT_FALSE(p->IsValid());
        EXPECT_EQ(p->GetInputCount(), 0);
        EXPECT_EQ(
            CapturedLog(),
            std::vector<std::string>{
                "warning: The Animator Controller (Broken) you have used is not valid. Animations will not play"});
    }
} // namespace animator_controller_playable_tests
