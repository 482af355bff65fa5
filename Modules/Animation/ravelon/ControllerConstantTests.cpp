/*
 * Exercises the stored form of the controller constant and the runtime records built from it.
 * Several tests start from one hand-built controller, write it to bytes and read those back
 * through two readers: one matches fields against a type tree, the other takes them in stream
 * order. The upgrade tests write small records with former names or versions and read them into
 * the current types. The last tests create memory, workspace and input from a constant. What a
 * read record points to lies in a chained allocator, which must outlive its use.
 */
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/ravelon/BlendTree.h"
#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Modules/Animation/ravelon/ControllerMemory.h"
#include "Modules/Animation/ravelon/TransferTestSupport.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace controller_constant_tests
{
    using namespace ravelon;

    // Builds constant records by hand in one chained allocator.
    struct ConstantBuilder : ravelon_test::ConstantBuilderBase
    {
        // Parameters: Speed (float 0), Jump (trigger, bool 0), Grounded (bool 1), Count (int 0).
        ControllerConstant* Sample()
        {
            // Many values below differ on purpose from the member defaults, such as default state
            // 1 instead of 0, so a field lost on the way through a stream shows up as a wrong
            // value. Later tests compare against these exact numbers, so change both together.
            ControllerConstant* c = Make<ControllerConstant>();
            ValueArrayConstant* values = Make<ValueArrayConstant>();
            // The first number of an entry is the ID by which the records below name a parameter:
            // 11 drives the blend tree and the first condition, 12 the jump condition, 13 the
            // entry condition.
            Array(values->m_Count, values->m_ValueArray,
                  {ValueConstant{11, kFloatType, 0}, ValueConstant{12, kTriggerType, 0},
                   ValueConstant{13, kBoolType, 1}, ValueConstant{14, kInt32Type, 0}});
            c->m_Values.Set(values);
            // The defaults take their array sizes from the parameter list, so the list has to be
            // filled before this call and before the indexed writes that follow.
            ValueArray* defaults = ValueArray::CreateFromConstant(values, chain);
            defaults->m_FloatValues[0] = 0.5f;
            defaults->m_IntValues[0] = 2;
            // Index 1 is Grounded; the trigger shares the bool array at index 0 and keeps its
            // initial value.
            defaults->m_BoolValues[1] = true;
            c->m_DefaultValues.Set(defaults);

            BlendTreeNodeConstant* root = Make<BlendTreeNodeConstant>();
            root->m_BlendType = kBlendSimple1D;
            root->m_BlendEventID = 11;
            // Children are indices into the tree's own node array, so they hold only while the
            // root is node 0 and the two leaves are nodes 1 and 2, in the order given to Records
            // below.
            Array(root->m_ChildCount, root->m_ChildIndices, {1u, 2u});
            Blend1dDataConstant* thresholds = Make<Blend1dDataConstant>();
            // One threshold per child, in child order: the leaf with clip 0 sits at 0.0 and the
            // leaf with clip 1 at 1.0.
            Array(thresholds->m_ChildThresholdCount, thresholds->m_ChildThresholdArray, {0.0f, 1.0f});
            root->m_Blend1dData.Set(thresholds);
            BlendTreeConstant* walk = Make<BlendTreeConstant>();
            Records(walk->m_NodeCount, walk->m_NodeArray, {root, Leaf(0, 1.0f), Leaf(1, 2.0f)});

            ConditionConstant* faster = Make<ConditionConstant>();
            faster->m_ConditionMode = 3;
            faster->m_EventID = 11;
            faster->m_EventThreshold = 0.1f;
            ConditionConstant* jump = Make<ConditionConstant>();
            // The mode stays at its default of 1, the plain "if", which needs no threshold.
            jump->m_EventID = 12;
            TransitionConstant* toRun = Make<TransitionConstant>();
            Records(toRun->m_ConditionConstantCount, toRun->m_ConditionConstantArray, {faster, jump});
            // A destination below 30000 is a state index, so 1 means the second state passed to
            // the machine, run.
            toRun->m_DestinationState = 1;
            toRun->m_TransitionDuration = 0.25f;
            toRun->m_InterruptionSource = 3;

            StateConstant* idle = Make<StateConstant>();
            idle->m_NameID = 101;
            Records(idle->m_TransitionConstantCount, idle->m_TransitionConstantArray, {toRun});
            // The position is the motion set and the value the tree index: motion set 0 plays tree
            // 0, and -1 says that motion set 1 has no tree in this state.
            Array(idle->m_BlendTreeConstantIndexCount, idle->m_BlendTreeConstantIndexArray, {0, -1});
            Records(idle->m_BlendTreeCount, idle->m_BlendTreeConstantArray, {walk});
            // This state gets neither transitions nor blend trees, so zero counts with null arrays
            // go through the streams next to the filled arrays of idle.
            StateConstant* run = Make<StateConstant>();
            run->m_NameID = 102;
            run->m_Speed = 1.5f;
            run->m_Loop = true;

            SelectorTransitionConstant* enter = Make<SelectorTransitionConstant>();
            // 30000 + 0 selects selector state 0 and not a state; the entry selector is the
            // machine's single one, so 0 is the one selector index that fits.
            enter->m_Destination = 30000;
            ConditionConstant* grounded = Make<ConditionConstant>();
            grounded->m_EventID = 13;
            Records(enter->m_ConditionConstantCount, enter->m_ConditionConstantArray, {grounded});
            SelectorStateConstant* entry = Make<SelectorStateConstant>();
            entry->m_IsEntry = true;
            entry->m_FullPathID = 7;
            Records(entry->m_TransitionConstantCount, entry->m_TransitionConstantArray, {enter});

            StateMachineConstant* machine = Make<StateMachineConstant>();
            Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {idle, run});
            Records(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, {entry});
            // State 1 and not 0, so that a machine memory started from this constant can be told
            // from one that is merely zeroed.
            machine->m_DefaultState = 1;
            // Two motion sets, matching the two tree indices of idle and the two layers, whose
            // synchronized indices are 0 and 1.
            machine->m_SynchronizedLayerCount = 2;
            Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});

            LayerConstant* base = Make<LayerConstant>();
            base->m_DefaultWeight = 1.0f;
            skeleton::SkeletonMask* mask = Make<skeleton::SkeletonMask>();
            Array(mask->m_Count, mask->m_Data, {skeleton::SkeletonMaskElement{5, 1.0f}, {6, 0.25f}});
            // Only the base layer gets a mask; the second keeps a null pointer, so both cases of a
            // single record are written.
            base->m_SkeletonMask.Set(mask);
            LayerConstant* synced = Make<LayerConstant>();
            // The state machine index stays 0, so this layer plays the same machine as the base
            // layer but reads motion set 1, where idle has no tree.
            synced->m_StateMachineSynchronizedLayerIndex = 1;
            synced->m_LayerBlendingMode = kLayerBlendingAdditive;
            synced->m_DefaultWeight = 0.5f;
            synced->m_IKPass = false;
            synced->m_BodyMask = HumanPoseMask{1, 2, 3};
            Records(c->m_LayerCount, c->m_LayerArray, {base, synced});
            return c;
        }
    };

    TEST(ControllerConstant, WrittenConstantsReadBackEqualThroughBothReaders)
    {
        ConstantBuilder built;
        ControllerConstant* original = built.Sample();
        // The writer gets the builder's allocator because writing can add to the constant: a null
        // single-record pointer, such as the blend data of a leaf, is filled with a new record.
        const std::vector<uint8_t> bytes = ravelon_test::WriteStream(*original, &built.chain);
        TypeTree tree;
        // The tree describes the layout these bytes were written in; the type-tree reader needs
        // it, while the plain reader relies on the stream order alone.
        ravelon_test::BuildTypeTree(*original, tree);

        for (bool safe : {true, false})
        {
            // A fresh allocator for each pass, declared before the record so that the memory the
            // record points into is released after it.
            memory::ChainedAllocator chain{4096, kMemAnimation};
            ControllerConstant read;
            const ravelon_test::ReadResult result = safe ? ravelon_test::SafeReadStream(read, tree, bytes, chain)
                                                         : ravelon_test::ReadStream(read, bytes, chain);
            ASSERT_FALSE(result.corrupted) << (safe ? "type-tree reader" : "plain reader");
            // Equal bytes cover each stored field at once, but would not notice two fields swapped
            // alike in reading and writing. The checks below therefore tie single values to their
            // member names.
            EXPECT_EQ(ravelon_test::WriteStream(read, &chain), bytes) << "written again, the same bytes";

            // An assertion and not an expectation, because the next line indexes layer 1.
            ASSERT_EQ(read.m_LayerCount, 2u);
            const LayerConstant& synced = *read.m_LayerArray[1];
            EXPECT_EQ(synced.m_LayerBlendingMode, kLayerBlendingAdditive);
            EXPECT_FALSE(synced.m_IKPass);
            EXPECT_EQ(synced.m_BodyMask.word2, 3u);
            ASSERT_NE(read.m_LayerArray[0]->m_SkeletonMask.Get(), nullptr);
            EXPECT_EQ(read.m_LayerArray[0]->m_SkeletonMask->m_Data[1].m_Weight, 0.25f);
            const StateMachineConstant& machine = *read.m_StateMachineArray[0];
            EXPECT_EQ(machine.m_DefaultState, 1u);
            const SelectorTransitionConstant& enter =
                *machine.m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0];
            EXPECT_EQ(enter.m_Destination, 30000u);
            EXPECT_EQ(enter.m_ConditionConstantArray[0]->m_EventID, 13u);
            const StateConstant& idle = *machine.m_StateConstantArray[0];
            EXPECT_EQ(idle.m_TransitionConstantArray[0]->m_InterruptionSource, 3);
            // Exact float comparison is right here, since the value is stored and loaded without
            // any arithmetic.
            EXPECT_EQ(idle.m_TransitionConstantArray[0]->m_ConditionConstantArray[0]->m_EventThreshold, 0.1f);
            const BlendTreeConstant* walk = animation::GetStateBlendTree(idle, 0);
            ASSERT_NE(walk, nullptr);
            EXPECT_EQ(animation::GetStateBlendTree(idle, 1), nullptr) << "index -1: no tree for that motion set";
            EXPECT_EQ(walk->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1], 1.0f);
            EXPECT_EQ(read.m_DefaultValues->m_IntValues[0], 2);
            // Entry 3 is the Count parameter, the last in the sample's list, so this also shows
            // that the whole list arrived in order.
            EXPECT_EQ(read.m_Values->m_ValueArray[3].m_Type, uint32_t(kInt32Type));
        }
    }

    // The writer makes the records a null single-record pointer stands for, so a second
    // write gives the same bytes; a new node stores none (all ones) for its IDs.
    TEST(ControllerConstant, NullSingleRecordsAreWrittenAsNewRecords)
    {
        memory::ChainedAllocator chain{4096, kMemAnimation};
        BlendTreeNodeConstant node;
        // Starting from null is the precondition: otherwise the later check for a non-null pointer
        // would prove nothing about the writer.
        ASSERT_TRUE(node.m_Blend2dData.IsNull());
        const std::vector<uint8_t> first = ravelon_test::WriteStream(node, &chain);
        EXPECT_FALSE(node.m_Blend2dData.IsNull());
        // The second write meets the records that the first one made, so equal bytes show that a
        // null pointer and a newly made record have the same stored form.
        EXPECT_EQ(ravelon_test::WriteStream(node, &chain), first);
        uint32_t words[3];
        // The first four bytes are the blend type, so the two IDs lie at offsets 4 and 8. Copying
        // them out avoids reading a uint32_t through a byte pointer.
        std::memcpy(words, first.data() + 4, 8);
        EXPECT_EQ(words[0], 0xFFFFFFFFu) << "m_BlendEventID";
        EXPECT_EQ(words[1], 0xFFFFFFFFu) << "m_BlendEventYID";
        BlendTreeNodeConstant read;
        ASSERT_FALSE(ravelon_test::ReadStream(read, first, chain).corrupted);
        EXPECT_EQ(read.m_ClipID, kNoneID);
        EXPECT_EQ(read.m_BlendEventYID, kNoneID);
    }

    TEST(ControllerConstant, TheBlendingModeIsStoredUnderItsCastName)
    {
        LayerConstant layer;
        TypeTree tree;
        ravelon_test::BuildTypeTree(layer, tree);
        bool cast = false, plain = false;
        // Whole names are compared at all levels of the tree, so the cast name does not count as
        // the plain one although it contains it.
        for (const TypeTreeEntry& node : tree.GetData().nodes)
        {
            const char* name = tree.GetString(node.m_NameStrOffset);
            cast = cast || std::strcmp(name, "(int&)m_LayerBlendingMode") == 0;
            plain = plain || std::strcmp(name, "m_LayerBlendingMode") == 0;
        }
        EXPECT_TRUE(cast);
        EXPECT_FALSE(plain);
    }

    // The default values end aligned to 4 twice over: after their bool block and as a whole,
    // so the value array's node carries the align flag as its bool array's does. The stream
    // is the same either way (the bool block's padding already aligns it).
    TEST(ControllerConstant, TheDefaultValuesAreStoredAlignedAsAWhole)
    {
        // An empty constant is enough, because the type tree describes the layout and not the
        // number of elements held.
        ControllerConstant constant;
        TypeTree tree;
        ravelon_test::BuildTypeTree(constant, tree);
        const TypeTreeEntry* values = nullptr;
        const TypeTreeEntry* bools = nullptr;
        bool inDefaults = false;
        // The nodes come parent first, so the last level 1 node seen names the field being walked.
        // The path wanted is m_DefaultValues at level 1, its record at level 2 and m_BoolValues at
        // level 3; the flag keeps level 2 and 3 nodes of other fields out.
        for (const TypeTreeEntry& node : tree.GetData().nodes)
        {
            const char* name = tree.GetString(node.m_NameStrOffset);
            if (node.m_Level == 1)
                inDefaults = std::strcmp(name, "m_DefaultValues") == 0;
            else if (inDefaults && node.m_Level == 2)
                values = &node;
            else if (inDefaults && node.m_Level == 3 && std::strcmp(name, "m_BoolValues") == 0)
                bools = &node;
        }
        ASSERT_NE(values, nullptr);
        ASSERT_NE(bools, nullptr);
        EXPECT_STREQ(tree.GetString(values->m_TypeStrOffset), "ValueArray");
        EXPECT_NE(values->m_MetaFlag & kAlignBytesFlag, 0u) << "the value array as a whole";
        EXPECT_NE(bools->m_MetaFlag & kAlignBytesFlag, 0u) << "its bool array";

        // A value array of three bools still reads back through both readers, and the stream
        // takes no more padding than the bool block's.
        ConstantBuilder built;
        ControllerConstant* original = built.Sample();
        ValueArray& defaults = *original->m_DefaultValues;
        // Three one-byte bools leave a block one byte short of a multiple of 4, so padding is
        // needed. The parameter list still names only two bools, which does not matter to the
        // readers: each array is read by its own stored count.
        defaults.m_BoolCount = 3;
        bool* flags = NewArray<bool>(built.chain, 3, 1);
        flags[0] = true;
        flags[1] = false;
        flags[2] = true;
        defaults.m_BoolValues.Set(flags);
        const std::vector<uint8_t> bytes = ravelon_test::WriteStream(*original, &built.chain);
        // The default values are the last member of the constant, so the length of the whole
        // stream shows whether they end aligned.
        EXPECT_EQ(bytes.size() % 4, 0u);
        TypeTree sampleTree;
        ravelon_test::BuildTypeTree(*original, sampleTree);
        for (bool safe : {true, false})
        {
            memory::ChainedAllocator chain{4096, kMemAnimation};
            ControllerConstant read;
            const ravelon_test::ReadResult result = safe ? ravelon_test::SafeReadStream(read, sampleTree, bytes, chain)
                                                         : ravelon_test::ReadStream(read, bytes, chain);
            ASSERT_FALSE(result.corrupted) << safe;
            if (!safe)
            {
                EXPECT_EQ(result.consumed, bytes.size()) << "the padding after the bool block is read past";
            }
            ASSERT_EQ(read.m_DefaultValues->m_BoolCount, 3u) << safe;
            EXPECT_TRUE(read.m_DefaultValues->m_BoolValues[2]) << safe;
            EXPECT_FALSE(read.m_DefaultValues->m_BoolValues[1]) << safe;
        }
    }

    // --- Older stored layouts and names ---

    struct OlderLayer
    {
        // The member names here are free; what counts in the stored form is the strings given to
        // Transfer. The value 4 differs from the current default of 0, so a missed rename is
        // noticed.
        uint32_t motionSetIndex = 4;
        // 1 would be additive if it were read into the current field; the current default is
        // override, 0, so the two outcomes can be told apart.
        int32_t plainBlendingMode = 1;
        // The current record's type name, because former field names are registered per type and
        // are looked up under it.
        static const char* GetTypeString() { return "LayerConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(motionSetIndex, "m_StateMachineMotionSetIndex");
            transfer.Transfer(plainBlendingMode, "m_LayerBlendingMode");
        }
    };

    // A state machine that stores its motion set count under the former name, with a value other
    // than the current default of 0.
    struct OlderMachine
    {
        uint32_t motionSets = 3;
        static const char* GetTypeString() { return "StateMachineConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(motionSets, "m_MotionSetCount");
        }
    };

    // A controller from before layers were split from human layers.
    struct OlderController
    {
        // Deliberately not the real number of layers: the array below holds one, so a reader that
        // trusted this field would end with 7.
        uint32_t layerCountField = 7;
        uint32_t layerCount = 0;
        OffsetPtr<OffsetPtr<LayerConstant>> layers;
        static const char* GetTypeString() { return "ControllerConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(layerCountField, "m_HumanLayerCount");
            RAVELON_TRANSFER_BLOB_ARRAY(layerCount, layers, "m_HumanLayerArray");
        }
    };

    // A state as version 2 stored it: leaves named by clip ID, with the ID table beside.
    struct OlderState
    {
        int version = 2;
        float cycleOffset = 0.75f;
        uint32_t oldID = 55;
        BlendTreeConstant* tree = nullptr;
        uint32_t infoCount = 0;
        OffsetPtr<LeafInfoConstant> infos;
        uint32_t treeCount = 0;
        OffsetPtr<OffsetPtr<BlendTreeConstant>> trees;
        static const char* GetTypeString() { return "StateConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version is recorded in the type tree and not in the data bytes, so the reader
            // learns from the tree that it has to upgrade.
            transfer.SetVersion(version);
            RAVELON_TRANSFER_BLOB_ARRAY(treeCount, trees, "m_BlendTreeConstantArray");
            transfer.Transfer(oldID, "m_ID");
            transfer.Transfer(cycleOffset, "m_CycleOffset");
            // The ID tables let the upgrade turn a leaf's clip ID into a clip index; the current
            // state record has no such field.
            RAVELON_TRANSFER_BLOB_ARRAY(infoCount, infos, "m_LeafInfoArray");
        }
    };

    // A version 1 blend tree node, which stores its thresholds directly in the node instead of in
    // a separate 1D blend record.
    struct OlderNode
    {
        uint32_t count = 0;
        OffsetPtr<float> thresholds;
        uint32_t clip = 9;
        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            RAVELON_TRANSFER_BLOB_ARRAY(count, thresholds, "m_ChildThresholdArray");
            transfer.Transfer(clip, "m_ClipID");
        }
    };

    // Writes the older record, describes it with a tree made from the same record, and reads both
    // into the current type. The tree and the bytes end with this call, while the arrays read live
    // on in the caller's chain. A failed assertion leaves only this helper, so callers assert
    // again before they follow a pointer.
    template <class Old, class New>
    void ReadOlder(Old& older, New& into, memory::ChainedAllocator& chain, const char* typeName)
    {
        TypeTree tree;
        GenerateTypeTree(older, tree, 0, typeName);
        const std::vector<uint8_t> bytes = ravelon_test::WriteStream(older, &chain);
        ASSERT_FALSE(ravelon_test::SafeReadStream(into, tree, bytes, chain).corrupted);
    }

    // Groups the tests that read older layouts or look up former names; the plain tests in this
    // document use current names throughout.
    class ControllerConstantUpgrade : public animation_test::AnimationFixture
    {
    };

    // Covers one renamed field in a layer, one in a state machine, and a renamed count with its
    // array in a controller.
    TEST_F(ControllerConstantUpgrade, FormerFieldNamesAreReadAsTheCurrentOnes)
    {
        memory::ChainedAllocator chain{4096, kMemAnimation};
        OlderLayer olderLayer;
        LayerConstant layer;
        ReadOlder(olderLayer, layer, chain, "LayerConstant");
        EXPECT_EQ(layer.m_StateMachineSynchronizedLayerIndex, 4u);
        EXPECT_EQ(layer.m_LayerBlendingMode, kLayerBlendingOverride)
            << "a blending mode stored without its cast name is another field";

        OlderMachine olderMachine;
        StateMachineConstant machine;
        ReadOlder(olderMachine, machine, chain, "StateMachineConstant");
        EXPECT_EQ(machine.m_SynchronizedLayerCount, 3u);

        OlderController olderController;
        LayerConstant* stored = New<LayerConstant>(chain);
        stored->m_DefaultWeight = 0.5f;
        stored->m_StateMachineIndex = 2;
        // The pointer array has to exist before its element can be set, and the count is set by
        // hand to match it; the writer stores that many elements.
        olderController.layers.Set(NewArray<OffsetPtr<LayerConstant>>(chain, 1, 8));
        olderController.layers[0].Set(stored);
        olderController.layerCount = 1;
        ControllerConstant controller;
        ReadOlder(olderController, controller, chain, "ControllerConstant");
        ASSERT_EQ(controller.m_LayerCount, 1u) << "the stored layer count is skipped, the array sets it";
        ASSERT_NE(controller.m_LayerArray[0].Get(), nullptr);
        EXPECT_EQ(controller.m_LayerArray[0]->m_StateMachineIndex, 2u);
        EXPECT_FLOAT_EQ(controller.m_LayerArray[0]->m_DefaultWeight, 0.5f);
    }

    TEST_F(ControllerConstantUpgrade, TheModuleRegistersEveryFormerNameOfItsRecords)
    {
        struct Rename
        {
            const char* type;
            const char* oldName;
            const char* newName;
        };
        const Rename renames[] = {
            {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
            {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
            {"LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex"},
            {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
            {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
        };
        const TransferNameConversions& conversions = TransferNameConversions::Global();
        // The lookup takes the type, then the current name, then the former one, which is the
        // reverse of the order of the two names in the table.
        for (const Rename& rename : renames)
            EXPECT_TRUE(conversions.IsOldName(rename.type, rename.newName, rename.oldName))
                << rename.type << "." << rename.oldName;
        // A crossed pair: m_SkeletonPose is the former name of m_AvatarSkeletonPose, so it must
        // not be accepted for m_AvatarSkeleton, even though both belong to the same type.
        EXPECT_FALSE(conversions.IsOldName("AvatarConstant", "m_AvatarSkeleton", "m_SkeletonPose"))
            << "each former name reads only as its own field";
    }

    // Runs the same stored state once as version 1 and once as version 2. Both hold a cycle offset
    // of 0.75, but only version 2 keeps it; a version 1 state ends at 0.0. The leaf clips are
    // upgraded alike in both.
    TEST_F(ControllerConstantUpgrade, OlderStatesUpgradeTheirCycleOffsetAndLeafClips)
    {
        struct Case
        {
            int version;
            float cycleOffset;
            uint32_t pathID;
            uint32_t leafClip;
        };
        // Clip ID 40 appears twice in the table: the later position wins (4 + offset 10).
        for (const Case& c : {Case{1, 0.0f, 55, 14}, Case{2, 0.75f, 55, 14}})
        {
            ConstantBuilder built;
            OlderState older;
            older.version = c.version;
            BlendTreeConstant* tree = built.Make<BlendTreeConstant>();
            // Two bare leaves without a root are enough, since the upgrade is checked on clip IDs
            // alone. ID 40 is in the tables below, ID 77 in neither.
            built.Records(tree->m_NodeCount, tree->m_NodeArray, {built.Leaf(40, 1.0f), built.Leaf(77, 1.0f)});
            built.Records(older.treeCount, older.trees, {tree});
            LeafInfoConstant infos[2];
            // Here ID 40 is at position 0 with offset 0, which would give clip 0 if the first
            // match won.
            built.Array(infos[0].m_IDCount, infos[0].m_IDArray, {40u, 3u, 8u});
            infos[0].m_IndexOffset = 0;
            // Here ID 40 is at position 4 with offset 10, which gives clip 14, the expected
            // result.
            built.Array(infos[1].m_IDCount, infos[1].m_IDArray, {1u, 2u, 3u, 9u, 40u});
            infos[1].m_IndexOffset = 10;
            LeafInfoConstant* stored = NewArray<LeafInfoConstant>(built.chain, 2, 8);
            stored[0] = infos[0];
            stored[1] = infos[1];
            older.infos.Set(stored);
            older.infoCount = 2;

            StateConstant state;
            ReadOlder(older, state, built.chain, "StateConstant");
            EXPECT_EQ(state.m_CycleOffset, c.cycleOffset) << c.version;
            EXPECT_EQ(state.m_PathID, c.pathID) << "m_ID is the former name of m_PathID";
            ASSERT_EQ(state.m_BlendTreeCount, 1u);
            const BlendTreeConstant& read = *state.m_BlendTreeConstantArray[0];
            EXPECT_EQ(read.m_NodeArray[0]->m_ClipID, c.leafClip) << c.version;
            EXPECT_EQ(read.m_NodeArray[1]->m_ClipID, 77u) << "an ID found nowhere is kept";
        }
    }

    TEST_F(ControllerConstantUpgrade, VersionOneNodesKeepTheirThresholdsInTheirOwnRecord)
    {
        memory::ChainedAllocator chain{4096, kMemAnimation};
        OlderNode older;
        float values[3] = {-1.0f, 0.0f, 2.0f};
        // The pointer leads to a local array, which works because the array outlives the write and
        // nothing frees it. The record read back has its thresholds from the chain.
        older.thresholds.Set(values);
        older.count = 3;
        BlendTreeNodeConstant node;
        ReadOlder(older, node, chain, "BlendTreeNodeConstant");
        EXPECT_EQ(node.m_ClipID, 9u);
        ASSERT_NE(node.m_Blend1dData.Get(), nullptr);
        ASSERT_EQ(node.m_Blend1dData->m_ChildThresholdCount, 3u);
        EXPECT_EQ(node.m_Blend1dData->m_ChildThresholdArray[2], 2.0f);
    }

    TEST(ControllerConstant, AStoredCountBeyondTheDataFlagsTheReadAndLeavesTheArrayEmpty)
    {
        ConstantBuilder built;
        ControllerConstant* original = built.Sample();
        std::vector<uint8_t> bytes = ravelon_test::WriteStream(*original, &built.chain);
        // About 268 million elements, far more than the short sample stream can hold, so the count
        // must be refused before an array is allocated for it.
        const uint32_t huge = 0x10000000u;
        std::memcpy(bytes.data(), &huge, 4); // the layer count comes first
        TypeTree tree;
        ravelon_test::BuildTypeTree(*original, tree);
        for (bool safe : {true, false})
        {
            memory::ChainedAllocator chain{4096, kMemAnimation};
            ControllerConstant read;
            const ravelon_test::ReadResult result = safe ? ravelon_test::SafeReadStream(read, tree, bytes, chain)
                                                         : ravelon_test::ReadStream(read, bytes, chain);
            EXPECT_TRUE(result.corrupted);
            // After a refused count the record has to be consistent: zero and null together, so
            // code that loops over the count touches nothing.
            EXPECT_EQ(read.m_LayerCount, 0u);
            EXPECT_TRUE(read.m_LayerArray.IsNull());
        }
    }

    // A count of 0 leaves the array null, whatever the record held before the read.
    TEST(ControllerConstant, AnArrayStoredEmptyReadsBackNullOverAFilledOne)
    {
        ConstantBuilder built;
        ControllerConstant* filled = built.Sample();
        ASSERT_GT(filled->m_LayerCount, 0u);
        const std::vector<uint8_t> full = ravelon_test::WriteStream(*filled, &built.chain);
        ControllerConstant empty;
        const std::vector<uint8_t> none = ravelon_test::WriteStream(empty, &built.chain);
        TypeTree tree;
        // One tree serves both streams, because the full and the empty constant share a layout and
        // differ only in their stored counts.
        ravelon_test::BuildTypeTree(*filled, tree);
        for (bool safe : {true, false})
        {
            SCOPED_TRACE(safe ? "type-tree read" : "stream read");
            memory::ChainedAllocator chain{4096, kMemAnimation};
            ControllerConstant read;
            // Both reads go into the same record, which is the point of the test: the second one
            // has to clear what the first one left there.
            const auto readFrom = [&](const std::vector<uint8_t>& bytes)
            {
                return safe ? ravelon_test::SafeReadStream(read, tree, bytes, chain)
                            : ravelon_test::ReadStream(read, bytes, chain);
            };
            ASSERT_FALSE(readFrom(full).corrupted);
            // These two assertions establish that the record really is filled; without them the
            // null checks further down could pass on a record that was never written.
            ASSERT_EQ(read.m_LayerCount, filled->m_LayerCount);
            ASSERT_FALSE(read.m_LayerArray.IsNull());
            ASSERT_FALSE(readFrom(none).corrupted);
            EXPECT_EQ(read.m_LayerCount, 0u);
            EXPECT_TRUE(read.m_LayerArray.IsNull());
            EXPECT_EQ(read.m_StateMachineCount, 0u);
            EXPECT_TRUE(read.m_StateMachineArray.IsNull());
        }
    }

    // --- Controller memory ---

    TEST(ControllerMemory, MemoryStartsFromTheConstantsDefaults)
    {
        ConstantBuilder built;
        const ControllerConstant* constant = built.Sample();
        // A separate heap allocator holds the runtime records, so each one has to be destroyed
        // with this same heap, while the constant stays in the builder's chain.
        memory::HeapAllocator heap(kMemAnimation);
        ControllerMemory* memory = animation::CreateControllerMemory(*constant, heap);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->m_LayerWeights[0], 1.0f);
        EXPECT_EQ(memory->m_LayerWeights[1], 0.5f);
        EXPECT_EQ(memory->m_Values->m_FloatValues[0], 0.5f);
        EXPECT_TRUE(memory->m_Values->m_BoolValues[1]);
        ASSERT_EQ(memory->m_StateMachineCount, 1u);
        const StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
        // The current state comes from the machine's default state, which the sample sets to 1.
        EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
        // 0 would be a valid transition index, so a machine without a transition has to start at
        // -1.
        EXPECT_EQ(machine.m_TransitionIndex, -1);
        EXPECT_EQ(machine.m_NotificationFlags, 1u);
        // Taken from the machine's synchronized layer count of 2.
        EXPECT_EQ(machine.m_MotionSetCount, 2u);

        size_t size = 0;
        ControllerMemory* flat = animation::CopyControllerMemoryToBlob(*memory, heap, size);
        ASSERT_NE(flat, nullptr);
        EXPECT_GT(size, sizeof(ControllerMemory) + sizeof(StateMachineMemory));
        EXPECT_EQ(flat->m_StateMachineMemory[0]->m_CurrentStateIndex, 1u);
        EXPECT_EQ(flat->m_LayerWeights[1], 0.5f);
        EXPECT_EQ(flat->m_Values->m_IntValues[0], 2);
        // The blob is one block that holds the record and everything it points to, so a single
        // deallocation releases it. The memory it was copied from consists of separate records and
        // needs the matching destroy function.
        heap.Deallocate(flat);
        animation::DestroyControllerMemory(memory, heap);

        ControllerWorkspace* workspace = animation::CreateControllerWorkspace(*constant, heap);
        ASSERT_NE(workspace, nullptr);
        ASSERT_NE(workspace->m_TriggerConsumed, nullptr) << "a bool and a trigger";
        const StateMachineWorkspace& machineWorkspace = *workspace->m_StateMachineWorkspace[0];
        // The sample's one blend tree has two leaves, and run has no tree at all, so two is the
        // most that a state can need.
        EXPECT_EQ(machineWorkspace.m_LeafCapacity, 2u);
        EXPECT_EQ(machineWorkspace.m_BlendTrees->m_Count, 2u);
        EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_CurrentMessages, uint32_t(kMessageNone));
        animation::DestroyControllerWorkspace(workspace, heap);

        ControllerInput* input = animation::CreateControllerInput(*constant, heap);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->m_Speed, 1.0f);
        EXPECT_EQ(input->m_GotoStateInfos[1].m_StateID, 0u);
        animation::DestroyControllerInput(input, heap);
    }

    // With no layers, machines or parameters the records themselves still exist, but their arrays
    // are null and not zero-length. The destroy functions must therefore accept records with null
    // arrays, and code that reads them must go by the counts.
    TEST(ControllerMemory, AnEmptyConstantGivesEmptyRecords)
    {
        memory::HeapAllocator heap(kMemAnimation);
        ControllerConstant empty;
        ControllerMemory* memory = animation::CreateControllerMemory(empty, heap);
        ASSERT_NE(memory, nullptr);
        EXPECT_TRUE(memory->m_LayerWeights.IsNull());
        EXPECT_TRUE(memory->m_StateMachineMemory.IsNull());
        animation::DestroyControllerMemory(memory, heap);
        ControllerWorkspace* workspace = animation::CreateControllerWorkspace(empty, heap);
        ASSERT_NE(workspace, nullptr);
        EXPECT_EQ(workspace->m_TriggerConsumed, nullptr);
        animation::DestroyControllerWorkspace(workspace, heap);
        ControllerInput* input = animation::CreateControllerInput(empty, heap);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->m_GotoStateInfos, nullptr);
        animation::DestroyControllerInput(input, heap);
    }
} // namespace controller_constant_tests
