/*
 * Tests the controller's constant from hand-built records through storing, loading, refusal, clip
 * messages and cleanup. Sample builds a small valid constant; the first test damages one value at
 * a time, while the fixture's NewController places a Sample in a controller's allocator and adds
 * names and clip slots. Loading tests write such a controller to bytes, read them into a second
 * one and call AwakeFromLoad, since the index checks run there. Notification tests hang an
 * override controller over the controller and record what its listeners hear.
 */
#include "Modules/Animation/AnimatorController.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/AnimationTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace animator_controller_tests
{
    using namespace ravelon;
    using animation_test::AnimationFixture;
    using animation_test::CapturedLog;

    // Compared with whole log lines, prefix and name included, so a controller whose refusal is
    // counted has to be named Screens.
    const char* const kInvalid =
        "warning: The Animator Controller (Screens) you have used is not valid. Animations will not play";

    // One layer, states Idle (leaf of clip 0) and Shown (1D tree over clips 0 and 1), a
    // transition on the trigger Show, an entry selector, and one any-state transition.
    struct Sample : ravelon_test::ConstantBuilderBase
    {
        // These point at the records that the break cases alter. The records belong to the
        // allocator, not to this struct.
        ControllerConstant* c = nullptr;
        StateMachineConstant* machine = nullptr;
        StateConstant* idle = nullptr;
        TransitionConstant* show = nullptr;
        BlendTreeNodeConstant* blend = nullptr;
        BlendTreeNodeConstant* leaf = nullptr;
        SelectorTransitionConstant* enter = nullptr;
        ValueArrayConstant* values = nullptr;
        LayerConstant* layer = nullptr;

        explicit Sample(RuntimeBaseAllocator* into = nullptr)
        {
            // Given an allocator, the records are placed there and outlive the Sample; without one
            // they go into the base's own chain.
            RuntimeBaseAllocator& a = into != nullptr ? *into : static_cast<RuntimeBaseAllocator&>(chain);
            // Must be set before the first call of Node, Tree, State or Slots, which all allocate
            // through it.
            target = &a;
            c = New<ControllerConstant>(a);
            values = New<ValueArrayConstant>(a);
            ValueConstant* entries = NewArray<ValueConstant>(a, 2, 4);
            // Both values carry index 0 because the index counts within a type: there is one
            // trigger and one float. That is why index 1 for the float is a break case.
            entries[0] = ValueConstant{21, kTriggerType, 0};
            entries[1] = ValueConstant{22, kFloatType, 0};
            values->m_ValueArray.Set(entries);
            values->m_Count = 2;
            c->m_Values.Set(values);
            // The defaults are created from the value table, so its entries and count have to be
            // complete by this point.
            c->m_DefaultValues.Set(ValueArray::CreateFromConstant(values, a));

            leaf = Node();
            leaf->m_ClipID = 0;
            BlendTreeConstant* idleTree = Tree({leaf});
            blend = Node();
            // Refers to the float value with ID 22 in the table above, which drives the blend.
            blend->m_BlendEventID = 22;
            uint32_t* children = NewArray<uint32_t>(a, 2, 4);
            // Children are positions in the tree's node list. In {blend, left, right} the blend
            // node is 0, so its children are 1 and 2, both after their parent.
            children[0] = 1, children[1] = 2;
            blend->m_ChildIndices.Set(children);
            blend->m_ChildCount = 2;
            Blend1dDataConstant* thresholds = New<Blend1dDataConstant>(a);
            float* t = NewArray<float>(a, 2, 4);
            // There is one threshold for each child; a count that differs from the child count is
            // refused.
            t[0] = 0, t[1] = 1;
            thresholds->m_ChildThresholdArray.Set(t);
            thresholds->m_ChildThresholdCount = 2;
            blend->m_Blend1dData.Set(thresholds);
            BlendTreeNodeConstant* left = Node();
            left->m_ClipID = 0;
            BlendTreeNodeConstant* right = Node();
            right->m_ClipID = 1;
            BlendTreeConstant* shownTree = Tree({blend, left, right});

            ConditionConstant* trigger = New<ConditionConstant>(a);
            // Matches the ID of the trigger in the value table. A condition whose ID is not in
            // that table, such as 99, fails the check.
            trigger->m_EventID = 21;
            show = New<TransitionConstant>(a);
            Slots(show->m_ConditionConstantCount, show->m_ConditionConstantArray, {trigger});
            // State 1 is shown, the second entry of the machine's state array.
            show->m_DestinationState = 1;

            idle = State(101, idleTree);
            Slots(idle->m_TransitionConstantCount, idle->m_TransitionConstantArray, {show});
            StateConstant* shown = State(102, shownTree);

            enter = New<SelectorTransitionConstant>(a);
            // Destination 0 is idle, so entering the machine leads to the first state.
            enter->m_Destination = 0;
            SelectorStateConstant* entry = New<SelectorStateConstant>(a);
            entry->m_IsEntry = true;
            Slots(entry->m_TransitionConstantCount, entry->m_TransitionConstantArray, {enter});
            TransitionConstant* back = New<TransitionConstant>(a);
            // Destinations from kSelectorStateEncoding upwards mean selectors, counted from 0.
            // This one is the entry selector, and adding 1 would already pass the end of a list of
            // one.
            back->m_DestinationState = kSelectorStateEncoding;

            machine = New<StateMachineConstant>(a);
            Slots(machine->m_StateConstantCount, machine->m_StateConstantArray, {idle, shown});
            Slots(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, {entry});
            Slots(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray, {back});
            // Has to agree with the layers that use this machine: there is one, and a count of 2
            // is refused.
            machine->m_SynchronizedLayerCount = 1;
            Slots(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
            layer = New<LayerConstant>(a);
            Slots(c->m_LayerCount, c->m_LayerArray, {layer});
        }

        BlendTreeNodeConstant* Node() { return New<BlendTreeNodeConstant>(*target); }
        // The order of the nodes matters, because child indices are positions in this list.
        BlendTreeConstant* Tree(std::initializer_list<BlendTreeNodeConstant*> nodes)
        {
            BlendTreeConstant* tree = New<BlendTreeConstant>(*target);
            Slots(tree->m_NodeCount, tree->m_NodeArray, nodes);
            return tree;
        }
        StateConstant* State(uint32_t name, BlendTreeConstant* tree)
        {
            StateConstant* state = New<StateConstant>(*target);
            state->m_NameID = name;
            // One entry for the single layer, naming tree 0 of the state's own tree array. As the
            // state has one tree, index 1 would be out of range.
            int32_t* index = NewArray<int32_t>(*target, 1, 4);
            index[0] = 0;
            state->m_BlendTreeConstantIndexArray.Set(index);
            state->m_BlendTreeConstantIndexCount = 1;
            Slots(state->m_BlendTreeCount, state->m_BlendTreeConstantArray, {tree});
            return state;
        }
        // Writes the table and its count together from one list, so the two agree until a break
        // case changes one of them.
        template <class T> void Slots(uint32_t& count, OffsetPtr<OffsetPtr<T>>& data, std::initializer_list<T*> records)
        {
            OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(*target, records.size(), 8);
            size_t i = 0;
            for (T* r : records)
                slots[i++].Set(r);
            data.Set(slots);
            count = uint32_t(records.size());
        }

        RuntimeBaseAllocator* target = nullptr;
    };

    struct BreakCase
    {
        // Printed on failure, and also compared below to find the one case that must pass.
        const char* name;
        std::function<void(Sample&)> breakIt;
    };

    TEST(ControllerConstantCheck, EveryStoredIndexIsCheckedAgainstItsTable)
    {
        // Each entry after the first damages one stored value. Several use the first number past a
        // table: state 2 of two states, node 3 of three nodes. Child index 0 is within range but
        // makes the blend node its own child, so a plain range check would not catch it.
        const BreakCase cases[] = {
            {"nothing broken", [](Sample&) {}},
            {"default state", [](Sample& s) { s.machine->m_DefaultState = 2; }},
            {"transition destination", [](Sample& s) { s.show->m_DestinationState = 2; }},
            {"selector destination", [](Sample& s) { s.show->m_DestinationState = kSelectorStateEncoding + 1; }},
            {"selector transition destination", [](Sample& s) { s.enter->m_Destination = 5; }},
            {"condition parameter", [](Sample& s) { s.show->m_ConditionConstantArray[0]->m_EventID = 99; }},
            {"blend-tree child", [](Sample& s) { s.blend->m_ChildIndices[1] = 3; }},
            {"blend-tree child before its parent", [](Sample& s) { s.blend->m_ChildIndices[0] = 0; }},
            {"blend thresholds", [](Sample& s) { s.blend->m_Blend1dData->m_ChildThresholdCount = 1; }},
            {"leaf clip", [](Sample& s) { s.leaf->m_ClipID = 2; }},
            {"blend-tree index", [](Sample& s) { s.idle->m_BlendTreeConstantIndexArray[0] = 1; }},
            {"value index", [](Sample& s) { s.values->m_ValueArray[1].m_Index = 1; }},
            {"layer's state machine", [](Sample& s) { s.layer->m_StateMachineIndex = 1; }},
            {"synchronized layer", [](Sample& s) { s.layer->m_StateMachineSynchronizedLayerIndex = 1; }},
            {"synchronized layer count", [](Sample& s) { s.machine->m_SynchronizedLayerCount = 2; }},
            {"a null state", [](Sample& s) { s.machine->m_StateConstantArray[1].Set(nullptr); }},
        };
        for (const BreakCase& c : cases)
        {
            // A fresh sample for each case keeps the damage of one from reaching the next.
            Sample sample;
            c.breakIt(sample);
            const char* reason = nullptr;
            // The 2 is the number of clips, which makes the clip ID 2 of the "leaf clip" case the
            // first one out of range.
            const bool ok = animation::IsControllerConstantWellFormed(*sample.c, 2, &reason);
            // Only the case with exactly this name is expected to pass, so renaming it turns the
            // expectation round.
            EXPECT_EQ(ok, std::string(c.name) == "nothing broken") << c.name;
            // A reason must be given for each refusal and left null on success.
            EXPECT_EQ(reason == nullptr, ok) << c.name;
        }
    }

    class AnimatorControllerTest : public AnimationFixture
    {
      protected:
        void SetUp() override
        {
            AnimationFixture::SetUp();
            // The clip message handlers, as the player registers them at start-up.
            TypeManager::InitializeAllTypes();
        }
        // Builds a controller that is filled but not yet awakened, so tests can still change it
        // before its constant is checked. Without a constant, the caller supplies one or leaves it
        // null.
        AnimatorController* NewController(bool withConstant = true)
        {
            AnimatorController* controller = NewObject<AnimatorController>("Screens");
            if (withConstant)
            {
                // The sample is a local, but its records live in the controller's allocator and
                // stay after it is gone.
                Sample sample(&controller->GetAllocator());
                controller->SetControllerConstant(sample.c, 0);
            }
            controller->GetStringTable()[101] = "Idle";
            controller->GetStringTable()[102] = "Shown";
            // Two default references point at no clip, yet they are enough for the leaf IDs 0 and
            // 1 to pass the check.
            controller->GetClipList().resize(2);
            return controller;
        }
        size_t Count(const std::string& line) const
        {
            // Counts whole lines that are equal, not lines that contain the text.
            return size_t(std::count(CapturedLog().begin(), CapturedLog().end(), line));
        }
    };

    TEST_F(AnimatorControllerTest, AStoredControllerReadsBackEqualThroughBothReaders)
    {
        AnimatorController* original = NewController();
        StateMachineBehaviourVectorDescription& description = original->GetStateMachineBehaviourVectorDescription();
        // Listed in ascending key order, as Find needs. State 101 takes entry 0 of the index list,
        // and state 102 takes entries 1 and 2.
        description.m_StateMachineBehaviourRanges = {{StateKey{101, 0}, StateRange{0, 1}},
                                                     {StateKey{102, 0}, StateRange{1, 2}}};
        description.m_StateMachineBehaviourIndices = {0, 0, 1};
        original->GetStateMachineBehaviours().resize(2);
        const std::vector<uint8_t> bytes = animation_test::WriteObject(*original);
        TypeTree tree;
        animation_test::ObjectTypeTree(*original, tree);

        // The same bytes go through the plain stream reader and then through the reader that
        // follows the type tree; both must give the same controller.
        for (bool safe : {false, true})
        {
            SCOPED_TRACE(safe ? "type-tree reader" : "plain reader");
            AnimatorController* read = NewObject<AnimatorController>("read");
            ASSERT_TRUE(safe ? animation_test::ReadObjectSafe(*read, tree, bytes)
                             : animation_test::ReadObjectStream(*read, bytes));
            read->AwakeFromLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(read->GetConstant(), nullptr);
            // This also shows that AwakeFromLoad leaves the stored fields as they were, and that
            // the stored name replaced "read".
            EXPECT_EQ(animation_test::WriteObject(*read), bytes) << "written again, the same bytes";
            EXPECT_STREQ(read->GetStringFromID(102), "Shown");
            EXPECT_EQ(read->GetConstant()->m_StateMachineArray[0]->m_StateConstantCount, 2u);
            EXPECT_EQ(read->GetClipList().size(), 2u);
            EXPECT_NE(read->GetAnimationSetBindings(), nullptr) << "built from the clip list, unresolved clips too";
            // The run starts at entry 1 of {0, 0, 1} and holds 0 and 1, so its second element is
            // 1.
            const auto run = read->GetStateMachineBehaviourVectorDescription().Find(102, 0);
            ASSERT_EQ(run.second, 2u);
            EXPECT_EQ(run.first[1], 1u);
        }
        EXPECT_TRUE(animation_test::AnimationFixture::Errors().empty());
    }

    TEST_F(AnimatorControllerTest, ABadIndexLeavesTheControllerWithoutAConstant)
    {
        AnimatorController* original = NewController();
        // GetConstant returns a const pointer, so the cast is needed to damage the record. The
        // path leads to the transition of state Idle, and 7 lies beyond the two states.
        const_cast<TransitionConstant*>(original->GetConstant()
                                            ->m_StateMachineArray[0]
                                            ->m_StateConstantArray[0]
                                            ->m_TransitionConstantArray[0]
                                            .Get())
            ->m_DestinationState = 7;
        // The original is never awakened, so it still holds the damaged constant and writes it
        // out.
        const std::vector<uint8_t> bytes = animation_test::WriteObject(*original);
        AnimatorController* read = NewObject<AnimatorController>("Screens");
        // Reading succeeds because the bytes themselves are intact; the bad index is found only in
        // AwakeFromLoad.
        ASSERT_TRUE(animation_test::ReadObjectStream(*read, bytes));
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(read->GetControllerConstant(false), nullptr);
        EXPECT_EQ(read->GetAnimationSetBindings(), nullptr);
        EXPECT_EQ(Count(kInvalid), 1u);
        // The constant is already null, so this call returns before the check and logs no second
        // warning.
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(Count(kInvalid), 1u) << "nothing left to check again";
    }

    TEST_F(AnimatorControllerTest, TheStoredSizeOnlySizesAReservation)
    {
        // 0 skips the reservation and 64 is below the cap. 0x7FFFFFFF would need about 537 million
        // remaining bytes to be accepted, so it is passed over.
        for (uint32_t size : {0u, 64u, 0x7FFFFFFFu})
        {
            AnimatorController* original = NewController();
            // Hands the controller the constant it already has, which changes nothing but the
            // stored size.
            original->SetControllerConstant(const_cast<ControllerConstant*>(original->GetConstant()), size);
            const std::vector<uint8_t> bytes = animation_test::WriteObject(*original);
            AnimatorController* read = NewObject<AnimatorController>("read");
            ASSERT_TRUE(animation_test::ReadObjectStream(*read, bytes)) << size;
            read->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_NE(read->GetConstant(), nullptr) << size;
            EXPECT_EQ(read->GetControllerSize(), size) << "kept as stored";
        }
    }

    TEST_F(AnimatorControllerTest, ATruncatedControllerLoadsWithoutAConstant)
    {
        AnimatorController* original = NewController();
        std::vector<uint8_t> bytes = animation_test::WriteObject(*original);
        // Cutting the bytes in half makes the reader run past the end.
        bytes.resize(bytes.size() / 2);
        AnimatorController* read = NewObject<AnimatorController>("Screens");
        // The result is not asserted; what counts is the state the controller is left in.
        animation_test::ReadObjectStream(*read, bytes);
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(read->GetConstant(), nullptr);
        // The warning comes from the end of Transfer, where the overrun is noticed. AwakeFromLoad
        // then finds no constant and adds none.
        EXPECT_EQ(Count(kInvalid), 1u);
    }

    TEST_F(AnimatorControllerTest, TheFirstNameOfAnIDStays)
    {
        AnimatorController* original = NewController();
        std::vector<uint8_t> bytes = animation_test::WriteObject(*original);
        // Rewrite "Idle" under 102's ID: the table then holds 102 twice.
        const uint8_t idle[] = {'I', 'd', 'l', 'e'};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(idle), std::end(idle));
        ASSERT_NE(at, bytes.end());
        const uint32_t id = 102;
        // Eight bytes before the characters lies the entry's key: four bytes of ID, then four
        // bytes of string length. Replacing 101 by 102 leaves the length untouched.
        std::memcpy(&*(at - 8), &id, 4);
        AnimatorController* read = NewObject<AnimatorController>("read");
        ASSERT_TRUE(animation_test::ReadObjectStream(*read, bytes));
        // The map can hold an ID once, so two stored entries become one.
        EXPECT_EQ(read->GetStringTable().size(), 1u);
        // Which name should win is worked out from the bytes, not assumed. The end at "Shown" + 5
        // leaves the terminating zero out of the search.
        const bool idleFirst = at < std::search(bytes.begin(), bytes.end(), "Shown", "Shown" + 5);
        EXPECT_STREQ(read->GetStringFromID(102), idleFirst ? "Idle" : "Shown");
        EXPECT_STREQ(read->GetStringFromID(4242), "");
        EXPECT_EQ(read->GetStringTable().count(4242), 0u) << "a lookup adds nothing";
    }

    TEST_F(AnimatorControllerTest, CleanupReleasesEverythingTheAllocatorHeld)
    {
        AnimatorController* controller = NewController();
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Makes sure there is a set to release; otherwise the null check after the cleanup would
        // prove nothing.
        ASSERT_NE(controller->GetAnimationSetBindings(), nullptr);
        controller->MainThreadCleanup();
        EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
        EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
        EXPECT_TRUE(controller->GetClipList().empty());
        EXPECT_TRUE(controller->GetStringTable().empty());
        EXPECT_TRUE(controller->CanRunMultiThreaded());
    }

    TEST_F(AnimatorControllerTest, ABehaviourRangeOutsideTheIndexListHasNoBehaviours)
    {
        StateMachineBehaviourVectorDescription description;
        // The run of layer 0 ends at 0 + 1 = 1, inside the list of two. The run of layer 1 ends at
        // 1 + 4 = 5, past it, and is given as empty rather than cut short.
        description.m_StateMachineBehaviourRanges = {{StateKey{5, 0}, StateRange{0, 1}},
                                                     {StateKey{5, 1}, StateRange{1, 4}}};
        description.m_StateMachineBehaviourIndices = {3, 4};
        EXPECT_EQ(description.Find(5, 0).second, 1u);
        EXPECT_EQ(description.Find(5, 1).second, 0u) << "runs past the list";
        EXPECT_EQ(description.Find(6, 0).second, 0u) << "no such key";
        // Layer -1 sorts before layer 0, so the search stops at the entry for (5, 0) and the
        // equality test has to reject it.
        EXPECT_EQ(description.Find(5, -1).second, 0u);
    }
    // Counts what a controller's users are told: an override controller over it hears each
    // "OnDidModifyAnimatorController" and passes it to its own listeners as a change.
    struct HeardChanges
    {
        std::vector<int32_t> reasons;
        ChangeListenerHandle handle;

        // Registers this object's address as the listener's user data, so the object must stay
        // where it is while the handle is assigned. The lambda captures nothing, and the address
        // comes back to it as self.
        void Listen(ChangeListenerList& list)
        {
            handle.Assign(&list, this,
                          [](void* self, int32_t reason)
                          { static_cast<HeardChanges*>(self)->reasons.push_back(reason); });
        }
    };

    TEST_F(AnimatorControllerTest, DeletingAClipUsedTwiceEmptiesBothEntriesAndTellsTheUsersOnce)
    {
        AnimatorController* controller = NewController();
        AnimationClip* wave = Object::Produce<AnimationClip>();
        wave->SetName("Wave");
        // The same clip fills both slots, giving two entries in the set but one dependency.
        controller->GetClipList() = {PPtr<AnimationClip>(wave), PPtr<AnimationClip>(wave)};
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        const auto* bindings =
            static_cast<const animation::AnimationSetBindings*>(controller->GetAnimationSetBindings());
        ASSERT_NE(bindings, nullptr);
        ASSERT_NE(bindings->animationSet, nullptr);
        ASSERT_EQ(bindings->animationSet->clipCount, 2u);
        EXPECT_EQ(bindings->animationSet->clips[1].clip, wave);
        EXPECT_EQ(controller->GetDependencyList().GetSize(), 1u) << "one link per clip, however often listed";

        AnimatorOverrideController* over = NewObject<AnimatorOverrideController>("Over");
        over->SetBase(controller);
        HeardChanges heard;
        heard.Listen(over->GetChangeListeners());
        // From here on wave points at a destroyed object, so the checks below compare with null
        // and not with it.
        Object::DestroyAndFree(wave);
        for (uint32_t i = 0; i < 2; ++i)
        {
            // Read through the pointer taken before the deletion: the set is patched in place, not
            // rebuilt.
            const animation::AnimationSetClip& entry = bindings->animationSet->clips[i];
            EXPECT_EQ(entry.clip, nullptr) << i;
            // The whole entry is replaced by a default one, so the counts and curve pointers go
            // along with the clip.
            EXPECT_EQ(entry.totalCurveCount, 0) << i;
            EXPECT_EQ(entry.floatCurves, nullptr) << i;
        }
        // One link to the clip means one message, and the handler notifies once after its loop,
        // not once for each emptied entry.
        EXPECT_EQ(heard.reasons, std::vector<int32_t>{kChangeListenerChanged}) << "told once";
    }

    // A deletion the controller cannot apply still tells its users; so does a changed clip.
    TEST_F(AnimatorControllerTest, EveryClipMessageReachesTheUsers)
    {
        struct Case
        {
            const char* name;
            const MessageIdentifier* message;
            bool awake;
            bool withClip;
        };
        // The first two cases each fail a different condition in OnDidDeleteMotion: a null clip,
        // then a missing animation set. The third goes through the other handler. All three must
        // still end in NotifyUsers.
        const Case cases[] = {
            {"deletion without a clip", &kDidDeleteMotion, true, false},
            {"deletion before the animation set", &kDidDeleteMotion, false, true},
            {"a changed clip", &kDidModifyMotion, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimatorController* controller = NewController();
            AnimationClip* clip = NewClip("Kept");
            controller->GetClipList() = {PPtr<AnimationClip>(clip), PPtr<AnimationClip>(clip)};
            // Left out in the second case, so that no animation set exists when its message
            // arrives.
            if (c.awake)
                controller->AwakeFromLoad(kDefaultAwakeFromLoad);
            AnimatorOverrideController* over = NewObject<AnimatorOverrideController>("Over");
            over->SetBase(controller);
            HeardChanges heard;
            heard.Listen(over->GetChangeListeners());
            Object* sent = c.withClip ? clip : nullptr;
            // Sent straight to the controller, so the clip stays alive and can be compared
            // afterwards.
            controller->SendMessage(*c.message, sent, TypeOf<AnimationClip>());
            EXPECT_EQ(heard.reasons.size(), 1u);
            // There is no set in the case that was not awakened, so this check is skipped there.
            if (const auto* bindings =
                    static_cast<const animation::AnimationSetBindings*>(controller->GetAnimationSetBindings()))
            {
                EXPECT_EQ(bindings->animationSet->clips[0].clip, clip) << "nothing was deleted";
            }
        }
    }

    TEST_F(AnimatorControllerTest, AnEmptyClipListStillBuildsAnAnimationSet)
    {
        AnimatorController* controller = NewController(false);
        controller->GetClipList().clear();
        // An empty constant has no leaves, so it passes the check against a clip count of 0.
        controller->SetControllerConstant(New<ControllerConstant>(controller->GetAllocator()), 0);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(controller->GetControllerConstant(false), nullptr) << ::testing::PrintToString(CapturedLog());
        // A set that exists but is empty differs from null, which AwakeFromLoad takes to mean that
        // none has been built.
        EXPECT_NE(controller->GetAnimationSetBindings(), nullptr);
        EXPECT_EQ(controller->GetDependencyList().GetSize(), 0u);
    }

    // Its listeners hear of the release while the constant is still there to read; its users
    // hear afterwards, and every list is empty.
    TEST_F(AnimatorControllerTest, CleanupTellsListenersFirstAndUsersAfter)
    {
        AnimatorController* controller = NewController();
        controller->GetStateMachineBehaviours().resize(2);
        controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges = {
            {StateKey{101, 0}, StateRange{0, 2}}};
        controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices = {0, 1};
        // Changed from its default so that its return to true after the cleanup can be seen.
        controller->SetMultiThreadedStateMachine(false);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);

        // Notes, at the moment of each call, the reason and whether the constant could still be
        // read. Asking after the cleanup would show only null.
        struct Released
        {
            AnimatorController* controller;
            std::vector<std::pair<int32_t, bool>> heard; // reason, constant still there
        } released{controller, {}};
        ChangeListenerHandle listener;
        listener.Assign(&controller->GetChangeListeners(), &released,
                        [](void* data, int32_t reason)
                        {
                            auto* r = static_cast<Released*>(data);
                            r->heard.emplace_back(reason, r->controller->GetControllerConstant(false) != nullptr);
                        });
        AnimatorOverrideController* over = NewObject<AnimatorOverrideController>("Over");
        over->SetBase(controller);
        HeardChanges users;
        users.Listen(over->GetChangeListeners());

        controller->MainThreadCleanup();
        ASSERT_FALSE(released.heard.empty());
        // Only the first notice is pinned down; it must be the release, heard before the constant
        // is dropped.
        EXPECT_EQ(released.heard[0], std::make_pair(int32_t(kChangeListenerReleased), true));
        // The override controller passes on one change, even though the cleanup empties several
        // tables.
        EXPECT_EQ(users.reasons, std::vector<int32_t>{kChangeListenerChanged});
        EXPECT_TRUE(controller->GetStateMachineBehaviours().empty());
        EXPECT_TRUE(controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.empty());
        EXPECT_TRUE(controller->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.empty());
        EXPECT_TRUE(controller->CanRunMultiThreaded());
        EXPECT_EQ(controller->GetUserList().GetSize(), 0u) << "the users are unlinked";
    }

    // A handle assigned again to the list and user data it already has is left as it was,
    // callback included; another list takes it out of the first, the order of the rest kept.
    TEST(ChangeListenerHandleTest, AssigningTheSameListAndDataAgainChangesNothing)
    {
        // Both handles share this vector as user data, so the text each callback adds shows which
        // one ran and in what order.
        std::vector<std::string> heard;
        const auto first = [](void* data, int32_t)
        { static_cast<std::vector<std::string>*>(data)->push_back("first"); };
        const auto second = [](void* data, int32_t)
        { static_cast<std::vector<std::string>*>(data)->push_back("second"); };
        ChangeListenerList list, other;
        ChangeListenerHandle handle, later;
        handle.Assign(&list, &heard, first);
        later.Assign(&list, &heard, second);
        // List and data are the same as before, so the new callback is ignored. Had it been taken,
        // the vector would hold "second" twice.
        handle.Assign(&list, &heard, second);
        list.Notify(kChangeListenerChanged);
        EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
        handle.Assign(&other, &heard, second);
        // Only later remains in the first list, since handle has moved to the other one.
        EXPECT_EQ(list.GetSize(), 1u);
        EXPECT_EQ(other.GetSize(), 1u);
    }

    // The stored layout: the fields in their order, with their type names and the flag's meta flag.
    TEST_F(AnimatorControllerTest, TheStoredFieldsComeInTheirOrder)
    {
        AnimatorController* controller = NewController();
        TypeTree tree;
        animation_test::ObjectTypeTree(*controller, tree);
        std::vector<std::pair<std::string, std::string>> fields;
        uint32_t flagMeta = 0;
        // Visits the direct children of the root only; the fields inside m_Controller and the
        // tables are not compared.
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            fields.emplace_back(it.Name(), it.Type());
            if (fields.back().first == "m_MultiThreadedStateMachine")
                flagMeta = it.GetNode().m_MetaFlag;
        }
        // The name comes first because the base class is transferred before the controller's own
        // fields. The whole list is compared, so an added, missing or moved field fails the test.
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"m_Name", "string"},
            {"m_ControllerSize", "unsigned int"},
            {"m_Controller", "ControllerConstant"},
            {"m_TOS", "map"},
            {"m_AnimationClips", "vector"},
            {"m_StateMachineBehaviourVectorDescription", "StateMachineBehaviourVectorDescription"},
            {"m_StateMachineBehaviours", "vector"},
            {"m_MultiThreadedStateMachine", "bool"},
        };
        EXPECT_EQ(fields, expected);
        // Tests the lowest bit alone, so other meta flags on the field do not matter.
        EXPECT_EQ(flagMeta & 1u, 1u);
        // Must match the number given to SetVersion in the controller's Transfer.
        EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    }
} // namespace animator_controller_tests
