/*
 * Builds small playable graphs by hand and checks how animation playables find each other, pass
 * event weights down, track rebinding and drive an output's target. The fixture gives each test a
 * fresh director and graph, and the tests connect recording and pass-through playables in it, then
 * compare pointers, flags, weights or the target's log with expected values. Inputs are appended
 * in the order of the Connect calls, so that order fixes the port numbers the checks rely on. Log
 * and record order matters too: the expectations cover the sequence of calls as well as their
 * presence.
 */
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace animation_playable_tests
{
    // Records the event weights it is handed.
    class RecordingPlayable : public AnimationPlayable
    {
      public:
        explicit RecordingPlayable(int32_t kind) : AnimationPlayable(kind) {}
        void CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight) override
        {
            // The playable's own record goes in before the base call walks the inputs, so a parent
            // comes ahead of its children in the list. EventWeightsMultiplyDownTheTree indexes the
            // records by that order.
            AnimationEventRecord record;
            record.weight = weight;
            records.push_back(record);
            AnimationPlayable::CollectEventRecords(records, weight);
        }
    };

    // A playable of another output kind (as script playables are): transparent to the
    // animation lookups.
    class PassThroughPlayable : public Playable
    {
      public:
        // Derives from Playable directly, so it has none of the animation lookups; a walk has to
        // go through it to reach the animation playables behind it.
        explicit PassThroughPlayable(int32_t kind) : Playable(kind) {}
    };

    // Logs what the output tells it.
    class RecordingTarget : public AnimationOutputTarget
    {
      public:
        void AddBoundOutput(AnimationPlayableOutput&) override { log.push_back("add"); }
        void RemoveBoundOutput(AnimationPlayableOutput&) override { log.push_back("remove"); }
        void OnOutputSourceChanged(AnimationPlayableOutput&, int32_t port) override
        {
            log.push_back("source changed " + std::to_string(port));
        }
        int32_t GetUpdateMode() const override { return updateMode; }
        void EvaluateStateMachinePass(AnimationPlayableOutput&) override { log.push_back("state machine"); }
        void EvaluatePosePass(AnimationPlayableOutput&) override { log.push_back("pose"); }
        Object* GetTargetObject() override { return object; }
        std::vector<std::string> log;
        // Tests set this before the output registers its stage callbacks, since the choice of
        // stages depends on it.
        int32_t updateMode = 0;
        // The target's own address stands in for an engine object. It serves as an identity to
        // compare with and must not be used as a real Object.
        Object* object = reinterpret_cast<Object*>(this);
    };

    // Owns the director's lifetime for a test. Playables and outputs are created on the graph and
    // the tests delete none of them; a target, in contrast, lives on the test's stack.
    class AnimationPlayableFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Clears any manager that exists before creating one, so graphs from earlier code
            // cannot leak into this test.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            graph = director->CreateGraph("Animation");
        }
        void TearDown() override { DestroyDirectorManager(); }

        // The two helpers differ in output kind as well as class: animation playables carry the
        // animation kind, pass-through ones the any kind.
        RecordingPlayable* Animation() { return CreatePlayable<RecordingPlayable>(*graph, kAnimationOutputKind, 0); }
        PassThroughPlayable* PassThrough() { return CreatePlayable<PassThroughPlayable>(*graph, kAnyOutputKind, 0); }

        DirectorManager* director = nullptr;
        PlayableGraph* graph = nullptr;
    };

    // Follows an output's port number through pass-through playables: the port picks the input of
    // the first one, and the port recorded on each connection picks the input of the next.
    TEST_F(AnimationPlayableFixture, EvaluatedPlayableIsFoundThroughOtherPlayablesAtTheRecordedPorts)
    {
        // output -> pass(port 1) ; pass input 1 <- pass2 (port 0) ; pass2 input 0 <- clip
        RecordingPlayable* clip = Animation();
        RecordingPlayable* other = Animation();
        PassThroughPlayable* outer = PassThrough();
        PassThroughPlayable* inner = PassThrough();
        outer->SetOutputCount(2);
        // With -1 as the input port, Connect appends: `other` becomes input 0 of `outer` and
        // `inner` input 1. Swapping these two calls would swap the expected results below.
        ASSERT_TRUE(Connect(other, 0, outer, -1));
        ASSERT_TRUE(Connect(inner, 0, outer, -1));
        ASSERT_TRUE(Connect(clip, 0, inner, -1));

        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
        output->SetSourcePlayable(outer);
        output->SetSourceOutputPort(1);
        // Port 1 selects input 1 of `outer`, which is `inner`; that connection was made from port
        // 0, so input 0 of `inner` is followed and gives `clip`.
        EXPECT_EQ(output->GetEvaluatedPlayable(), clip);
        output->SetSourceOutputPort(0);
        EXPECT_EQ(output->GetEvaluatedPlayable(), other);
        output->SetSourceOutputPort(-1); // negative ports count as 0
        EXPECT_EQ(output->GetEvaluatedPlayable(), other);
        output->SetSourceOutputPort(2);
        EXPECT_EQ(output->GetEvaluatedPlayable(), nullptr) << "no input 2: nothing to evaluate";

        // The mixer side: an animation input reached through the pass-through playable.
        RecordingPlayable* mixer = Animation();
        RecordingPlayable* leaf = Animation();
        PassThroughPlayable* bridge = PassThrough();
        ASSERT_TRUE(Connect(leaf, 0, bridge, -1));
        ASSERT_TRUE(Connect(bridge, 0, mixer, -1));
        EXPECT_EQ(mixer->GetAnimationInput(0), leaf);
        // The mixer has one input, so index 1 is past the end and yields null instead of failing.
        EXPECT_EQ(mixer->GetAnimationInput(1), nullptr);
        // No PrepareBindings has run on this mixer, so its new connection still counts as a
        // change. EventWeightsMultiplyDownTheTree shows the flag being cleared.
        EXPECT_TRUE(mixer->HaveInputsChanged());
    }

    // Checks the chain leaf, mixer, pass, top: a request made at the bottom has to surface at the
    // highest animation playable, even with a playable of another kind in between.
    TEST_F(AnimationPlayableFixture, RebindingIsRequestedOnTheTopAnimationPlayable)
    {
        RecordingPlayable* leaf = Animation();
        RecordingPlayable* mixer = Animation();
        PassThroughPlayable* pass = PassThrough();
        RecordingPlayable* top = Animation();
        ASSERT_TRUE(Connect(leaf, 0, mixer, -1));
        ASSERT_TRUE(Connect(mixer, 0, pass, -1));
        ASSERT_TRUE(Connect(pass, 0, top, -1));
        EXPECT_EQ(GetTopAnimationPlayable(leaf), top);
        EXPECT_EQ(GetTopAnimationPlayable(pass), top);
        EXPECT_EQ(GetTopAnimationPlayable(nullptr), nullptr);

        // One request sets two different flags: the leaf's own bindings become dirty, while the
        // need to rebind is raised on the top. The mixer lies on the path but gets no need of its
        // own.
        leaf->RequestRebinding();
        EXPECT_TRUE(leaf->AreBindingsDirty());
        EXPECT_FALSE(leaf->NeedsRebinding());
        EXPECT_TRUE(top->NeedsRebinding());
        EXPECT_FALSE(mixer->NeedsRebinding());

        // Two output ports stop the walk upwards.
        RecordingPlayable* split = Animation();
        split->SetOutputCount(2);
        EXPECT_EQ(GetTopAnimationPlayable(split), split);
        // With no separate top above it, the request raises no NeedsRebinding flag, unlike the
        // leaf's request, which raised one on `top`.
        split->RequestRebinding();
        EXPECT_FALSE(split->NeedsRebinding()) << "the top is the playable itself";

        AnimationEvaluationContext context;
        // Allocating evaluation memory also settles the dirty bindings left by the leaf's earlier
        // request, so both flags are checked after it.
        leaf->AllocateEvaluationMemory(context);
        EXPECT_TRUE(leaf->IsMemoryAllocated());
        EXPECT_FALSE(leaf->AreBindingsDirty());
        leaf->ReleaseEvaluationMemory();
        EXPECT_FALSE(leaf->IsMemoryAllocated());
    }

    // Clip and controller playables both carry animation kind 3, so what finds the
    // controllers of a tree asks each playable: the clips, the mixers and the playables of
    // other kinds between them are no controllers.
    TEST_F(AnimationPlayableFixture, ControllersOfATreeAreTheControllerPlayablesAlone)
    {
        RecordingPlayable* mixer = Animation();
        AnimationClipPlayable* clip = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
        AnimatorControllerPlayable* first = CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        AnimatorControllerPlayable* second =
            CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        PassThroughPlayable* bridge = PassThrough();
        // Input order is clip 0, first 1, bridge 2. The collector reports controllers in that
        // order, which is why `first` is expected ahead of `second`.
        ASSERT_TRUE(Connect(clip, 0, mixer, -1));
        ASSERT_TRUE(Connect(first, 0, mixer, -1));
        ASSERT_TRUE(Connect(second, 0, bridge, -1));
        ASSERT_TRUE(Connect(bridge, 0, mixer, -1));
        EXPECT_EQ(clip->GetAnimationKind(), 3);
        EXPECT_EQ(first->GetAnimationKind(), 3);

        dynamic_array<AnimatorControllerPlayable*> found;
        mixer->CollectControllerPlayables(found);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0], first);
        EXPECT_EQ(found[1], second) << "reached through the playable of another kind";
        // Emptied so that the next check sees just what the call on the clip adds. A clip playable
        // does not report itself as a controller.
        found.clear();
        clip->CollectControllerPlayables(found);
        EXPECT_TRUE(found.empty());
    }

    // Checks that each input gets its parent's weight times its own input weight, and that the
    // bindings walk clears one flag but leaves the other.
    TEST_F(AnimationPlayableFixture, EventWeightsMultiplyDownTheTree)
    {
        RecordingPlayable* a = Animation();
        RecordingPlayable* b = Animation();
        RecordingPlayable* mixer = Animation();
        ASSERT_TRUE(Connect(a, 0, mixer, -1));
        ASSERT_TRUE(Connect(b, 0, mixer, -1));
        mixer->SetInputWeight(0, 0.25f);
        mixer->SetInputWeight(1, 0.5f);
        dynamic_array<AnimationEventRecord> records;
        mixer->CollectEventRecords(records, 0.5f);
        ASSERT_EQ(records.size(), 3u);
        // The mixer records the 0.5 it was handed, then its inputs follow in port order: 0.5 *
        // 0.25 = 0.125 and 0.5 * 0.5 = 0.25.
        EXPECT_FLOAT_EQ(records[0].weight, 0.5f);
        EXPECT_FLOAT_EQ(records[1].weight, 0.125f);
        EXPECT_FLOAT_EQ(records[2].weight, 0.25f);

        // The walk marks the connections seen; a request for it is left to the controller
        // that made it, whose state machines still want the walk.
        AnimationEvaluationContext context;
        AnimationPassOutput output;
        mixer->RequestPrepareBindings();
        mixer->PrepareBindings(context, output);
        EXPECT_FALSE(mixer->HaveInputsChanged());
        EXPECT_TRUE(mixer->IsPrepareBindingsRequested());
    }

    TEST_F(AnimationPlayableFixture, ALayerMixersInputWeightsAreItsLayerWeightsForEvents)
    {
        // A script's layer mixer sets input weights alone: its layers must still pass events.
        AnimationLayerMixerPlayable* layers =
            CreatePlayable<AnimationLayerMixerPlayable>(*graph, kAnimationOutputKind, 0);
        RecordingPlayable* base = Animation();
        RecordingPlayable* over = Animation();
        RecordingPlayable* silent = Animation();
        ASSERT_TRUE(Connect(base, 0, layers, -1));
        ASSERT_TRUE(Connect(over, 0, layers, -1));
        ASSERT_TRUE(Connect(silent, 0, layers, -1));
        struct Case
        {
            int32_t layer;
            float weight;
        };
        for (const Case& c : {Case{0, 1.0f}, Case{1, 0.5f}, Case{2, 0.0f}})
        {
            // Setting the input weight alone must be visible through GetLayerWeight at once, with
            // no separate call that sets the layer weight.
            layers->SetInputWeight(c.layer, c.weight);
            EXPECT_FLOAT_EQ(layers->GetLayerWeight(c.layer), c.weight) << c.layer;
        }
        dynamic_array<AnimationEventRecord> records;
        layers->CollectEventRecords(records, 0.5f);
        // Two records for three layers: the layer at weight 0 is skipped entirely, not recorded
        // with weight 0. The others give 0.5 * 1 = 0.5 and 0.5 * 0.5 = 0.25. The layer mixer adds
        // no record for itself.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_FLOAT_EQ(records[0].weight, 0.5f);
        EXPECT_FLOAT_EQ(records[1].weight, 0.25f);
    }

    // Checks that changes of source take the output off its target and add it again, and that
    // destroying the target's object detaches it without touching the graph.
    TEST_F(AnimationPlayableFixture, OutputKeepsItsTargetsBoundOutputsInStep)
    {
        RecordingPlayable* clip = Animation();
        RecordingTarget target;
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
        output->SetTarget(&target);
        output->SetSourcePlayable(clip);
        output->SetSourceOutputPort(0);
        output->OnSourceChanged();
        EXPECT_EQ(output->GetEvaluatedPlayable(), clip);
        // Adds and removes alternate and end on an add, so the target holds the output exactly
        // once when the source notice arrives. The number in that notice is the port, here 0.
        const std::vector<std::string> expected = {"add", "remove", "add", "remove", "add", "source changed 0"};
        EXPECT_EQ(target.log, expected);

        target.log.clear();
        // The int merely supplies an address different from the target's. The check depends on
        // OnTargetDestroyed comparing the pointer without reading through it.
        int other = 0;
        output->OnTargetDestroyed(reinterpret_cast<Object*>(&other));
        EXPECT_EQ(output->GetTarget(), &target) << "another object was destroyed";
        output->OnTargetDestroyed(target.GetTargetObject());
        EXPECT_EQ(output->GetTarget(), nullptr);
        EXPECT_EQ(target.log, std::vector<std::string>{"remove"});
        EXPECT_EQ(output->GetEvaluatedPlayable(), clip) << "the graph is untouched";
    }

    // Checks which two director stages an output asks for, and that the first callback runs the
    // state machine pass and the second the pose pass.
    TEST_F(AnimationPlayableFixture, StageCallbacksFollowTheTargetsUpdateMode)
    {
        struct Case
        {
            const char* name;
            bool withTarget;
            int32_t updateMode;
            int32_t first, second;
        };
        // Update mode 1 moves both passes to the fixed update stages, one before and one after
        // physics. Without a target the stages are the same as for mode 0.
        const Case cases[] = {
            {"no target", false, 0, kDirectorStageAnimationBegin, kDirectorStageAnimationEnd},
            {"normal update", true, 0, kDirectorStageAnimationBegin, kDirectorStageAnimationEnd},
            {"update with physics", true, 1, kDirectorStageFixedUpdate, kDirectorStageFixedUpdatePostPhysics},
        };
        for (const Case& c : cases)
        {
            RecordingTarget target;
            target.updateMode = c.updateMode;
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
            if (c.withTarget)
                output->SetTarget(&target);
            dynamic_array<PlayableOutput::StageCallbackRequest> requests;
            output->RegisterStageCallbacks(requests);
            ASSERT_EQ(requests.size(), 2u) << c.name;
            EXPECT_EQ(requests[0].stage, c.first) << c.name;
            EXPECT_EQ(requests[1].stage, c.second) << c.name;

            // Each callback runs its pass on every output's target.
            target.log.clear();
            // Callbacks take a list of outputs, so the test hands them a list of one. An output
            // without a target stays in the list and simply logs nothing.
            dynamic_array<PlayableOutput*> outputs;
            outputs.push_back(output);
            requests[0].callback(outputs);
            requests[1].callback(outputs);
            const std::vector<std::string> passes =
                c.withTarget ? std::vector<std::string>{"state machine", "pose"} : std::vector<std::string>{};
            EXPECT_EQ(target.log, passes) << c.name;
            // The target dies at the end of this iteration while the output stays in the graph
            // until TearDown. Without this detach the output would keep a dangling pointer.
            output->SetTarget(nullptr);
        }
    }
} // namespace animation_playable_tests
