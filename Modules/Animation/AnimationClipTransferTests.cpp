/*
 * Checks that an AnimationClip survives being written to bytes and read back, through both the
 * reader guided by a type tree and the plain stream reader. The usual path is to build a full
 * clip, write it with WriteObject, describe its layout with ObjectTypeTree, read the bytes into
 * new clips and compare fields, events and sampled curve values. Other tests change the built
 * constant, the bytes or the tree in between, to see how damaged data and older layouts load.
 * Small structs reproduce older records by running one Transfer for both the tree and the bytes,
 * so the two agree. The captured log is shared state, so it has to be cleared before any read
 * whose messages are counted.
 */
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace animation_clip_transfer_tests
{
    using namespace animation_test;
    using namespace ravelon::animation;

    // Fixture for the clip tests: NewFullClip supplies a built clip as the source, and Samples
    // turns any clip's built constant into plain numbers that can be compared.
    class AnimationClipTransfer : public AnimationFixture
    {
      protected:
        // A clip with every curve kind in every encoding that applies, and two events.
        AnimationClip* NewFullClip(const char* name = "full")
        {
            // Key times are given in sixtieths of a second, so a multiple of this lies on the
            // frame grid. The clip runs for 4 frames, about 0.0667 s.
            const float frame = 1.0f / 60.0f;
            AnimationClip* clip = NewClip(name);
            clip->SetUseHighQualityCurve(false);
            AnimationCurveVec3 position;
            position.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 2, 3)));
            // This key falls at 0.005 s, between the frames at 0 and 0.0167 s, so one value per
            // frame could not describe the curve exactly.
            position.AddKey(KeyframeTpl<Vector3f>(0.3f * frame, Vector3f(1, 2.5f, 3)));
            position.AddKey(KeyframeTpl<Vector3f>(4 * frame, Vector3f(-1, 0, 5)));
            clip->AppendPositionCurve(position, "root/arm");
            AnimationCurveQuaternion rotation;
            rotation.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
            rotation.AddKey(KeyframeTpl<Quaternionf>(4 * frame, Quaternionf(0, 0.7071068f, 0, 0.7071068f)));
            clip->AppendRotationCurve(rotation, "root/arm");
            AnimationCurveVec3 euler;
            euler.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 10, 0)));
            euler.AddKey(KeyframeTpl<Vector3f>(frame, Vector3f(0, 20, 0)));
            clip->AppendEulerCurve(euler, "root");
            AnimationCurveVec3 scale;
            scale.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 1, 1)));
            scale.AddKey(KeyframeTpl<Vector3f>(4 * frame, Vector3f(1, 1, 1)));
            clip->AppendScaleCurve(scale, "root");
            // One key on each of the frames 0 to 3 with straight lines between them, so a table of
            // one value per frame can hold this curve. The frameless test further down needs at
            // least one such dense curve.
            clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {frame, 2}, {2 * frame, 0}, {3 * frame, 1}}), "root",
                                   TypeOf<GameObject>(), "dense", nullptr);
            // Both keys are 7 with zero slopes, so the value never changes over the clip.
            clip->AppendFloatCurve(MakeCurve({{0, 7, 0, 0}, {frame, 7, 0, 0}}), "root", TypeOf<GameObject>(),
                                   "constant", nullptr);
            dynamic_array<PPtrKeyframe> keys(kMemAnimation);
            PPtrKeyframe key;
            key.time = 0;
            // The key refers to the clip itself, which gives the reference curve a live object
            // without creating another one.
            key.value = PPtr<Object>(clip->GetInstanceID());
            keys.push_back(key);
            clip->AppendPPtrCurve(keys, "", TypeOf<GameObject>(), "m_Sprite", nullptr);
            // Each event leaves some members at their defaults: the first sets data and an int,
            // the second only a float. A mix-up between the two events or their members then shows
            // in the comparison.
            AnimationEvent a, b;
            a.time = 0.01f;
            a.functionName = "Step";
            a.data = "left";
            a.intParameter = 3;
            b.time = 0.05f;
            b.functionName = "Step";
            b.floatParameter = 0.5f;
            clip->SetEvents({a, b});
            clip->GetSettings().m_StartTime = 0;
            clip->GetSettings().m_StopTime = 4 * frame;
            clip->GetSettings().m_LoopTime = true;
            // Building comes last because the constant is made from the curves and settings above.
            // Tests that later call SetCompressed or edit the constant do not build again, so the
            // other half of the clip keeps its old content.
            clip->BuildMuscleClip();
            // EXPECT is used because a gtest ASSERT returns without a value and so cannot be used
            // in a function that returns a pointer.
            EXPECT_NE(clip->GetBuiltMuscleClip(), nullptr);
            return clip;
        }

        // Returns ClipCurveCount values for each sample time, one time after the other, or an
        // empty vector for a clip without a built constant. Two clips that both lack one would
        // compare equal, so at least one side has to be known to be built.
        static std::vector<float> Samples(const AnimationClip& clip)
        {
            std::vector<float> out;
            const ClipMuscleConstant* constant = clip.GetBuiltMuscleClip();
            if (constant == nullptr)
                return out;
            // The sampling memory and the output are created from this local allocator, so their
            // values must be copied out before the function returns.
            ravelon::memory::ChainedAllocator chain{4096, kMemAnimation};
            const Clip& compiled = *constant->m_Clip.Get();
            ClipMemory* memory = CreateClipMemory(compiled, chain);
            ClipOutput* output = CreateClipOutput(compiled, chain);
            // The times rise, and the same memory is carried from one sample to the next. 0.01,
            // 0.03 and 0.066 s lie at 0.6, 1.8 and 3.96 frames, so values between frames are
            // covered, up to just before the stop time.
            for (float t : {0.0f, 0.01f, 0.03f, 0.066f})
            {
                SampleClip(compiled, t, *memory, *output);
                out.insert(out.end(), output->m_Values.Get(), output->m_Values.Get() + ClipCurveCount(compiled));
            }
            return out;
        }
    };

    // Takes the undamaged clip through both readers and requires identical bytes when it is
    // written again, which also covers stored fields that the single checks do not name.
    TEST_F(AnimationClipTransfer, ABuiltClipReadsBackEqualThroughBothReaders)
    {
        AnimationClip* original = NewFullClip();
        const std::vector<uint8_t> bytes = WriteObject(*original);
        TypeTree tree;
        ObjectTypeTree(*original, tree);

        // The targets start with a different name, so finding "full" afterwards proves that the
        // name came from the data.
        AnimationClip* safe = NewClip("other");
        ASSERT_TRUE(ReadObjectSafe(*safe, tree, bytes));
        AnimationClip* plain = NewClip("other");
        ASSERT_TRUE(ReadObjectStream(*plain, bytes));
        EXPECT_TRUE(Errors().empty());

        for (AnimationClip* read : {safe, plain})
        {
            EXPECT_EQ(WriteObject(*read), bytes) << "written again, the bytes are the same";
            EXPECT_STREQ(read->GetName(), "full");
            ASSERT_NE(read->GetBuiltMuscleClip(), nullptr);
            EXPECT_EQ(read->GetMuscleClipSize(), original->GetMuscleClipSize());
            EXPECT_EQ(read->GetBindingConstant().genericBindings.size(),
                      original->GetBindingConstant().genericBindings.size());
            // The floats are compared exactly, without a tolerance: both sides sample what should
            // be the same constant at the same times.
            EXPECT_EQ(Samples(*read), Samples(*original));
            ASSERT_EQ(read->GetEvents().size(), 2u);
            EXPECT_EQ(read->GetEvents()[0].data, "left");
            EXPECT_EQ(read->GetEvents()[1].floatParameter, 0.5f);
            EXPECT_TRUE(read->LoopsInTime());
        }
    }

    // The clip's stored fields in order, each with its stored type and its meta flags (the
    // alignment flags aside): the curve and event lists are hidden from editing, the three
    // derived booleans are flagged 16.
    TEST_F(AnimationClipTransfer, TheStoredFieldsCarryTheirTypesAndMetaFlags)
    {
        AnimationClip* clip = NewFullClip();
        TypeTree tree;
        ObjectTypeTree(*clip, tree);
        struct Field
        {
            const char* name;
            const char* type;
            uint32_t meta;
        };
        const Field expected[] = {{"m_Legacy", "bool", 0},
                                  {"m_Compressed", "bool", 16},
                                  {"m_UseHighQualityCurve", "bool", 16},
                                  {"m_RotationCurves", "vector", 1},
                                  {"m_CompressedRotationCurves", "vector", 1},
                                  {"m_EulerCurves", "vector", 1},
                                  {"m_PositionCurves", "vector", 1},
                                  {"m_ScaleCurves", "vector", 1},
                                  {"m_FloatCurves", "vector", 1},
                                  {"m_PPtrCurves", "vector", 1},
                                  {"m_SampleRate", "float", 0},
                                  {"m_WrapMode", "int", 0},
                                  {"m_Bounds", "AABB", 0},
                                  {"m_MuscleClipSize", "unsigned int", 0},
                                  {"m_MuscleClip", "ClipMuscleConstant", 0},
                                  {"m_ClipBindingConstant", "AnimationClipBindingConstant", 0},
                                  {"m_HasGenericRootTransform", "bool", 16},
                                  {"m_HasMotionFloatCurves", "bool", 16},
                                  {"m_Events", "vector", 1}};
        // These pointers lead into the tree's own node list, so the tree must stay unchanged while
        // they are in use.
        std::vector<const TypeTreeEntry*> fields;
        // The root is at level 0, so level 1 selects the object's direct fields and skips the
        // contents of lists and nested structs.
        for (const TypeTreeEntry& node : tree.GetData().nodes)
            if (node.m_Level == 1)
                fields.push_back(&node);
        // The named object's own field first.
        ASSERT_FALSE(fields.empty());
        EXPECT_STREQ(tree.GetString(fields[0]->m_NameStrOffset), "m_Name");
        fields.erase(fields.begin());
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(fields.size(), std::size(expected));
        const uint32_t alignment = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
        for (size_t i = 0; i < fields.size(); ++i)
        {
            SCOPED_TRACE(expected[i].name);
            EXPECT_STREQ(tree.GetString(fields[i]->m_NameStrOffset), expected[i].name);
            EXPECT_STREQ(tree.GetString(fields[i]->m_TypeStrOffset), expected[i].type);
            EXPECT_EQ(fields[i]->m_MetaFlag & ~alignment, expected[i].meta);
        }
    }

    TEST_F(AnimationClipTransfer, CompressedRotationsUnpackCloseToTheirKeys)
    {
        AnimationClip* original = NewFullClip("packed");
        // Set after the clip was built, so only the way the rotation curves are stored changes;
        // the muscle clip stays as it was.
        original->SetCompressed(true);
        const std::vector<uint8_t> bytes = WriteObject(*original);
        TypeTree tree;
        ObjectTypeTree(*original, tree);
        AnimationClip* safe = NewClip();
        ASSERT_TRUE(ReadObjectSafe(*safe, tree, bytes));
        AnimationClip* plain = NewClip();
        ASSERT_TRUE(ReadObjectStream(*plain, bytes));
        // The original still holds its unpacked keys after writing, which makes them the reference
        // for both readers.
        const AnimationCurveQuaternion& keys = original->GetRotationCurves()[0].curve;
        for (AnimationClip* read : {safe, plain})
        {
            ASSERT_EQ(read->GetRotationCurves().size(), 1u);
            EXPECT_EQ(read->GetRotationCurves()[0].path, "root/arm");
            const AnimationCurveQuaternion& unpacked = read->GetRotationCurves()[0].curve;
            ASSERT_EQ(unpacked.GetKeyCount(), keys.GetKeyCount());
            for (int k = 0; k < keys.GetKeyCount(); ++k)
            {
                // The keys are 0.0667 s apart, so a tolerance of 0.01 s still tells them apart.
                EXPECT_NEAR(unpacked.GetKey(k).time, keys.GetKey(k).time, 0.01f);
                // Components are compared one by one, with no allowance for the negated
                // quaternion. Although that describes the same rotation, it would fail here:
                // 0.7071 against -0.7071 is far beyond 0.002.
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(unpacked.GetKey(k).value[c], keys.GetKey(k).value[c], 2e-3f) << k << "/" << c;
            }
            EXPECT_EQ(Samples(*read), Samples(*original)) << "the muscle clip is stored apart from the curves";
        }
    }

    // Written with the flag that leaves compressed rotations out, a compressed clip stores an
    // empty rotation list and no compressed one; read back with the flag, it has no rotation
    // curves, also where the clip read into held some before (they are not in the data).
    TEST_F(AnimationClipTransfer, TheFlagWithoutCompressedRotationsStoresNone)
    {
        constexpr uint32_t kNoCompressedRotations = 0x2000000u;
        AnimationClip* original = NewFullClip("bare");
        original->SetCompressed(true);
        const std::vector<uint8_t> full = WriteObject(*original);
        // The same clip is written twice and differs only in this flag, so the smaller size comes
        // from the rotations left out.
        const std::vector<uint8_t> bare = animation_test::WriteObject(*original, kNoCompressedRotations);
        EXPECT_LT(bare.size(), full.size());
        AnimationClip* fresh = NewClip();
        AnimationClip* held = NewFullClip("held");
        held->SetCompressed(true);
        for (AnimationClip* read : {fresh, held})
        {
            // The flag must be given to the reader as well, since it decides which fields are
            // expected in the stream.
            ASSERT_TRUE(ReadObjectStream(*read, bare, kNoCompressedRotations));
            EXPECT_TRUE(read->IsCompressed());
            EXPECT_TRUE(read->GetRotationCurves().empty());
            EXPECT_EQ(read->GetPositionCurves().size(), original->GetPositionCurves().size());
            // The rotations are gone as editable curves but still present in the muscle clip, so
            // sampling gives the original values.
            EXPECT_EQ(Samples(*read), Samples(*original));
        }
    }

    // The stored muscle clip is checked before anything samples it: each damage leaves the
    // clip without curves and one error that names it.
    TEST_F(AnimationClipTransfer, DamagedMuscleClipsLoadEmptyWithOneError)
    {
        // One kind of damage: the function edits the built clip in memory before it is written. A
        // null reason means that only the general form of the error is checked, not its detail.
        struct Case
        {
            const char* name;
            std::function<void(AnimationClip&, ClipMuscleConstant&)> damage;
            const char* reason;
        };
        const Case cases[] = {
            {"a streamed key names a curve beyond the count",
             [](AnimationClip&, ClipMuscleConstant& c)
             {
                 // The stream is a run of 32-bit words. Each frame has a time, a key count and
                 // then five words per key, the first of which is the curve index.
                 StreamedClip& s = c.m_Clip.Get()->m_StreamedClip;
                 // The first frame's first key: {time, count, curve index, ...}.
                 for (uint32_t offset = 0; offset + 2 < s.dataSize;)
                 {
                     // A frame may hold no keys, and then there is no curve index to change, so
                     // the walk goes on to the next frame.
                     const uint32_t count = s.data.Get()[offset + 1];
                     if (count != 0)
                     {
                         // Valid indices end at curveCount - 1. With 10 streamed curves, for
                         // example, the key would name curve 15.
                         s.data.Get()[offset + 2] = s.curveCount + 5;
                         return;
                     }
                     // Skips the two header words and the keys: a frame with 2 keys takes 2 + 2 *
                     // 5 = 12 words. In this branch the count is 0, so the step is 2.
                     offset += 2 + count * 5;
                 }
             },
             nullptr},
            {"dense samples are not frames times curves",
             [](AnimationClip&, ClipMuscleConstant& c) { c.m_Clip.Get()->m_DenseClip.m_FrameCount += 1; }, nullptr},
            {"a built-in entry beyond the curves",
             [](AnimationClip&, ClipMuscleConstant& c) { c.m_IndexArray[7] = int32_t(ClipCurveCount(c) + 3); },
             "a built-in binding names a curve beyond the curve count"},
            {"value deltas short of the curves",
             [](AnimationClip&, ClipMuscleConstant& c) { c.m_ValueArrayDeltaCount -= 1; },
             "its value deltas are not one per curve"},
            {"a binding too many",
             [](AnimationClip& clip, ClipMuscleConstant&)
             {
                 // The accessor returns a const reference, so the cast is what lets the test
                 // change the bindings in place.
                 auto& bindings = const_cast<AnimationClipBindingConstant&>(clip.GetBindingConstant());
                 // The extra entry repeats an existing one, so only the number of bindings is
                 // wrong, not the content of any entry.
                 bindings.genericBindings.push_back(bindings.genericBindings.back());
             },
             "its bindings do not name one binding per curve"},
            {"one constant value short",
             [](AnimationClip&, ClipMuscleConstant& c) { c.m_Clip.Get()->m_ConstantClip.dataSize -= 1; }, nullptr},
        };
        for (const Case& c : cases)
        {
            // A new clip for each case keeps the damages apart, and using the case name as the
            // clip name lets the error text be matched to its case.
            AnimationClip* clip = NewFullClip(c.name);
            // The edit goes into the built constant directly. Building again after it would
            // replace the damaged values.
            c.damage(*clip, *clip->GetMuscleClip());
            const std::vector<uint8_t> bytes = WriteObject(*clip);
            TypeTree tree;
            ObjectTypeTree(*clip, tree);
            for (bool safe : {true, false})
            {
                // Cleared for each reader, so the count of one below covers a single read.
                CapturedLog().clear();
                AnimationClip* read = NewClip();
                if (safe)
                    ReadObjectSafe(*read, tree, bytes);
                else
                    ReadObjectStream(*read, bytes);
                // The results of the reads are not looked at: what counts is that the clip ends up
                // without a constant that could be sampled.
                EXPECT_EQ(read->GetBuiltMuscleClip(), nullptr) << c.name;
                const std::vector<std::string> errors = Errors();
                ASSERT_EQ(errors.size(), 1u) << c.name;
                // Searching backwards from position 0 can only match at the start, so a result of
                // 0 means that the message begins with this text.
                EXPECT_EQ(errors[0].rfind(
                              std::string("error: The AnimationClip '") + c.name + "' has a damaged muscle clip (", 0),
                          0u)
                    << errors[0];
                if (c.reason != nullptr)
                {
                    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
                }
                EXPECT_NE(errors[0].find("it is loaded without curves."), std::string::npos);
            }
        }
    }

    // A stored count no object could hold: the reader is flagged before anything is
    // allocated and the clip loads empty.
    TEST_F(AnimationClipTransfer, AnOversizedStoredCountFlagsTheReadAndLoadsEmpty)
    {
        AnimationClip* clip = NewFullClip("huge");
        // A reference into the source clip, which stays unchanged; only the written bytes are
        // edited below.
        const StreamedClip& stream = clip->GetMuscleClip()->m_Clip.Get()->m_StreamedClip;
        std::vector<uint8_t> bytes = WriteObject(*clip);
        TypeTree tree;
        ObjectTypeTree(*clip, tree);
        // The stream's word count sits right before its first word.
        uint8_t pattern[8];
        // Count and first word are searched for together, as 8 bytes, since the 4 bytes of a small
        // count alone could easily turn up elsewhere in the object.
        std::memcpy(pattern, &stream.dataSize, 4);
        std::memcpy(pattern + 4, stream.data.Get(), 4);
        auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 8);
        ASSERT_NE(at, bytes.end());
        // This many 4-byte words come to 0xFFFFFFFC bytes, just below 4 GiB and far more than the
        // stream contains.
        const uint32_t huge = 0x3FFFFFFFu;
        // The position in the byte vector need not be aligned for a 32-bit write, so the value is
        // copied bytewise. Only the count changes; the words after it and the total length stay
        // the same.
        std::memcpy(&*at, &huge, 4);

        for (bool safe : {true, false})
        {
            CapturedLog().clear();
            AnimationClip* read = NewClip();
            // Here the result matters: both readers have to report that the data ran out, besides
            // leaving the clip empty.
            const bool inBounds = safe ? ReadObjectSafe(*read, tree, bytes) : ReadObjectStream(*read, bytes);
            EXPECT_FALSE(inBounds) << (safe ? "type-tree reader" : "plain reader");
            EXPECT_EQ(read->GetBuiltMuscleClip(), nullptr);
            // The reader reports the damaged stream; the clip adds one error of its own.
            std::vector<std::string> clipErrors;
            // A reader may log lines of its own, so only lines that mention AnimationClip count
            // towards the one expected error.
            for (const std::string& line : Errors())
                if (line.find("AnimationClip") != std::string::npos)
                    clipErrors.push_back(line);
            ASSERT_EQ(clipErrors.size(), 1u);
            EXPECT_NE(clipErrors[0].find("'huge' has a damaged muscle clip (its stored data is damaged)"),
                      std::string::npos)
                << clipErrors[0];
        }
    }

    // The stored muscle-clip size only sizes the block the constant is read into: a size of
    // 0 reserves nothing, and one far beyond what the rest of the object could describe (a
    // damaged file) is not reserved either; the constant is read from ordinary blocks.
    TEST_F(AnimationClipTransfer, TheStoredMuscleClipSizeOnlySizesAReservation)
    {
        AnimationClip* original = NewFullClip("sized");
        const uint32_t built = original->GetMuscleClipSize();
        ASSERT_NE(built, 0u);
        const std::vector<uint8_t> bytes = WriteObject(*original);
        const std::vector<float> samples = Samples(*original);
        // The size sits right before the constant: find its one place in the stream.
        uint8_t pattern[4];
        std::memcpy(pattern, &built, 4);
        const auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 4);
        ASSERT_NE(at, bytes.end());
        // A second match would mean that the patch might hit some other field, and the test would
        // then prove nothing about the size.
        ASSERT_EQ(std::search(at + 1, bytes.end(), pattern, pattern + 4), bytes.end()) << "the size is not unique";
        // Kept as an offset because each round patches its own copy, where an iterator into the
        // original bytes would be of no use.
        const size_t offset = size_t(at - bytes.begin());
        // The two extremes: no size at all, and 1 GiB for an object that takes up only a small
        // byte vector.
        for (uint32_t stored : {0u, 0x40000000u})
        {
            SCOPED_TRACE(stored);
            std::vector<uint8_t> patched = bytes;
            std::memcpy(patched.data() + offset, &stored, 4);
            AnimationClip* read = NewClip();
            // Measured after the clip is created, under the clip's own memory label, so the
            // difference is what the read added.
            const int64_t before = MemoryManager::GetAllocatedBytes(read->GetMemoryLabel());
            ASSERT_TRUE(ReadObjectStream(*read, patched));
            const int64_t grown = MemoryManager::GetAllocatedBytes(read->GetMemoryLabel()) - before;
            // The limit is 1 MiB. Reserving the stored 1 GiB would exceed it about a thousand
            // times over.
            EXPECT_LT(grown, int64_t(1) << 20);
            EXPECT_EQ(read->GetMuscleClipSize(), stored) << "kept as stored";
            ASSERT_NE(read->GetMuscleClip(), nullptr);
            // A size of 0 stands for a clip without a built constant.
            if (stored != 0)
            {
                EXPECT_EQ(Samples(*read), samples);
            }
        }
    }

    TEST_F(AnimationClipTransfer, ADenseClipWithCurvesAndNoFramesSamplesAsNothing)
    {
        AnimationClip* clip = NewFullClip("frameless");
        // Refers to the source clip's constant, so the edits below are what gets written. Its
        // curve count, which stays as it was, is used again for the loops after the read.
        DenseClip& dense = clip->GetMuscleClip()->m_Clip.Get()->m_DenseClip;
        ASSERT_GT(dense.m_CurveCount, 0u);
        // Frames and samples both go to 0, so samples still equal frames times curves (0 = 0 * n)
        // and the load check passes. Clearing only one of them would make the clip count as
        // damaged.
        dense.m_FrameCount = 0;
        dense.m_SampleArraySize = 0;
        const std::vector<uint8_t> bytes = WriteObject(*clip);
        AnimationClip* read = NewClip();
        ASSERT_TRUE(ReadObjectStream(*read, bytes));
        EXPECT_TRUE(Errors().empty());
        ASSERT_NE(read->GetBuiltMuscleClip(), nullptr);
        const Clip& compiled = *read->GetBuiltMuscleClip()->m_Clip.Get();
        ravelon::memory::ChainedAllocator chain{4096, kMemAnimation};
        ClipMemory* memory = CreateClipMemory(compiled, chain);
        ClipOutput* output = CreateClipOutput(compiled, chain);
        // The dense values follow the streamed ones in the output: with 10 streamed curves, the
        // first dense value is at index 10.
        const uint32_t first = compiled.m_StreamedClip.curveCount;
        // A marker that no curve of the clip produces. If sampling wrote anything to these places,
        // even a 0, the comparison below would show it.
        for (uint32_t i = 0; i < dense.m_CurveCount; ++i)
            output->m_Values.Get()[first + i] = 123.0f;
        SampleClip(compiled, 0.01f, *memory, *output);
        for (uint32_t i = 0; i < dense.m_CurveCount; ++i)
            EXPECT_EQ(output->m_Values.Get()[first + i], 123.0f) << "dense values are left alone";
    }

    // --- Older stored layouts ---

    // A clip as versions 4 and 5 stored it (the fields the upgrades read).
    struct OlderClip
    {
        // Sets the version written into the type tree, which is what the reader goes by when it
        // chooses the upgrades.
        int version = 4;
        bool useCompression = false;
        // When false, the field is missing from both the tree and the bytes, which is different
        // from a stored 0.
        bool writeAnimationType = true;
        int32_t animationType = 2;
        std::vector<FloatCurve> floatCurves;

        static const char* GetTypeString() { return "AnimationClip"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // One function produces both the type tree and the bytes, so the order and conditions
            // here decide the layout for both. The version comes first, ahead of the fields it
            // applies to.
            transfer.SetVersion(version);
            core::string name = "older";
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(useCompression, "m_UseCompression");
            // Pads after the single-byte flag, so that the curve list starts on an aligned
            // position.
            transfer.Align();
            transfer.Transfer(floatCurves, "m_FloatCurves", kAlignBytesFlag);
            // Written as a constant; the test later expects exactly this rate from the upgraded
            // clip.
            float sampleRate = 24;
            transfer.Transfer(sampleRate, "m_SampleRate");
            if (writeAnimationType)
                transfer.Transfer(animationType, "m_AnimationType");
        }
    };

    TEST_F(AnimationClipTransfer, OlderClipLayoutsUpgrade)
    {
        const Kolvi::Type* animator = GetOrCreateUnregisteredType(95);
        // What to store and what to expect after the upgrade. The rows show that an animation type
        // of 1, or none stored, gives a legacy clip while 2 does not, and that the old compression
        // flag changes nothing but IsCompressed.
        struct Case
        {
            const char* name;
            int version;
            bool useCompression;
            bool writeAnimationType;
            int32_t animationType;
            const char* expectedAttribute;
            bool legacy;
        };
        const Case cases[] = {
            {"version 4 motion curves become root curves", 4, false, true, 2, "RootT.x", false},
            {"version 5 keeps the motion curves", 5, false, true, 2, "MotionT.x", false},
            {"a legacy animation type", 5, false, true, 1, "MotionT.x", true},
            {"no animation type stored means legacy", 5, false, false, 0, "MotionT.x", true},
            {"the old compression flag", 5, true, true, 2, "MotionT.x", false},
        };
        for (const Case& c : cases)
        {
            OlderClip older;
            older.version = c.version;
            older.useCompression = c.useCompression;
            older.writeAnimationType = c.writeAnimationType;
            older.animationType = c.animationType;
            FloatCurve curve;
            // Each row stores the same name, so whether it comes back as "RootT.x" or stays
            // "MotionT.x" depends on the version alone: 4 renames it, 5 does not.
            curve.attribute = "MotionT.x";
            curve.type = animator;
            curve.curve = MakeCurve({{0, 0, 1, 1}, {1, 1, 1, 1}});
            older.floatCurves.push_back(curve);
            TypeTree tree;
            GenerateTypeTree(older, tree, 0, "AnimationClip");
            const std::vector<uint8_t> bytes = WriteRecord(older);

            AnimationClip* clip = NewClip();
            // Only the reader guided by the tree is used: the layout differs from the current one,
            // and the plain reader has no description of the stored fields to go by.
            ASSERT_TRUE(ReadObjectSafe(*clip, tree, bytes)) << c.name;
            EXPECT_STREQ(clip->GetName(), "older") << c.name;
            ASSERT_EQ(clip->GetFloatCurves().size(), 1u) << c.name;
            EXPECT_EQ(clip->GetFloatCurves()[0].attribute, c.expectedAttribute) << c.name;
            EXPECT_EQ(clip->IsLegacyClip(), c.legacy) << c.name;
            EXPECT_EQ(clip->IsCompressed(), c.useCompression) << c.name;
            EXPECT_EQ(clip->GetSampleRate(), 24.0f) << c.name;
            EXPECT_TRUE(Errors().empty()) << c.name << ": a clip stored without its constant is just empty";
        }
    }

    // Older muscle clip constants: the same bytes under an earlier version number.
    TEST_F(AnimationClipTransfer, OlderMuscleClipVersionsUpgrade)
    {
        // Expected effects by stored version: 3 changes neither value, 2 shifts the index array,
        // and 1 also takes the loop time from the loop blend.
        struct Case
        {
            int16_t storedVersion;
            bool loopTimeFromLoopBlend;
            bool indexArrayShifted;
        };
        for (const Case& c : {Case{3, false, false}, Case{2, false, true}, Case{1, true, true}})
        {
            AnimationClip* original = NewFullClip();
            ClipMuscleConstant& constant = *original->GetMuscleClip();
            // The two flags are given opposite values, so a loop time of true after reading can
            // only have come from the loop blend.
            constant.m_LoopTime = false;
            constant.m_LoopBlend = true;
            // Marks one entry with a valid curve index. Entry 63 is -1 beforehand, as the
            // unshifted version 3 case shows, so the marker's new place can be recognised.
            constant.m_IndexArray[60] = 1;
            const std::vector<uint8_t> bytes = WriteObject(*original);
            TypeTree tree;
            ObjectTypeTree(*original, tree);
            bool found = false;
            // Only the version in the tree is lowered; the bytes stay as they were written.
            // Without a matching node the test would silently check the current version, hence the
            // found flag.
            for (TypeTreeEntry& node : tree.GetData().nodes)
                if (std::strcmp(tree.GetString(node.m_TypeStrOffset), "ClipMuscleConstant") == 0)
                {
                    node.m_Version = c.storedVersion;
                    found = true;
                }
            ASSERT_TRUE(found);
            AnimationClip* read = NewClip();
            ASSERT_TRUE(ReadObjectSafe(*read, tree, bytes));
            const ClipMuscleConstant& upgraded = *read->GetMuscleClip();
            EXPECT_EQ(upgraded.m_LoopTime, c.loopTimeFromLoopBlend) << c.storedVersion;
            // The shift moves entries up by three places: the marker set at 60 is found at 63, and
            // 60 itself then reads -1. Without the shift it stays at 60.
            EXPECT_EQ(upgraded.m_IndexArray[63], c.indexArrayShifted ? 1 : -1) << c.storedVersion;
            EXPECT_EQ(upgraded.m_IndexArray[60], c.indexArrayShifted ? -1 : 1) << c.storedVersion;
        }
    }

    // Version 1 of a binding named its component by class ID.
    struct OlderBinding
    {
        uint32_t path = 0;
        uint32_t attribute = 0;
        int32_t classID = 0;

        static const char* GetTypeString() { return "GenericBinding"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Writes the record as version 1, the one in which the class ID has to be turned into
            // the binding's type ID.
            transfer.SetVersion(1);
            transfer.Transfer(path, "path");
            transfer.Transfer(attribute, "attribute");
            PPtr<Object> script;
            transfer.Transfer(script, "script");
            // The value is a plain 32-bit integer, but the tree records its type as "Type*", so
            // the stored type name differs from the C++ type used here.
            transfer.TransferWithTypeString(classID, "classID", "Type*");
            uint8_t customType = 0, isPPtrCurve = 0;
            transfer.Transfer(customType, "customType");
            transfer.Transfer(isPPtrCurve, "isPPtrCurve");
            // The two single-byte fields before this leave the record at an uneven length, so it
            // is padded at the end.
            transfer.Align();
        }
    };

    TEST_F(AnimationClipTransfer, OlderBindingsTakeTheirTypeFromTheClassID)
    {
        OlderBinding older;
        // Path and attribute get different values, so a swap or a shifted read of the two would be
        // noticed.
        older.path = 17;
        older.attribute = 2;
        older.classID = TypeOf<Transform>()->GetPersistentTypeID();
        TypeTree tree;
        GenerateTypeTree(older, tree, 0, "GenericBinding");
        const std::vector<uint8_t> bytes = WriteRecord(older);
        GenericBinding binding;
        ASSERT_TRUE(ReadRecordSafe(binding, "GenericBinding", tree, bytes));
        EXPECT_EQ(binding.path, 17u);
        EXPECT_EQ(binding.attribute, 2u);
        EXPECT_EQ(binding.typeID, TypeOf<Transform>()->GetPersistentTypeID());
    }

    // A curve stored without "classID" (or a version 1 binding without it) reads as having
    // no type, whatever the curve held before; an ID no type has gets a placeholder type.
    struct CurveWithoutClassID
    {
        core::string attribute = "m_Alpha";
        core::string path = "arm";
        static const char* GetTypeString() { return "FloatCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Declares the version and writes two fields only. The class ID is left out of the
            // tree as well, so the reader can tell that it is absent.
            transfer.SetVersion(2);
            transfer.Transfer(attribute, "attribute");
            transfer.Transfer(path, "path");
        }
    };

    TEST_F(AnimationClipTransfer, AMissingClassIDReadsAsNoType)
    {
        CurveWithoutClassID stored;
        TypeTree tree;
        GenerateTypeTree(stored, tree, 0, "FloatCurve");
        const std::vector<uint8_t> bytes = WriteRecord(stored);
        // A placeholder type: what a curve with that ID reads back as, in any test order.
        const Kolvi::Type* held = GetOrCreateUnregisteredType(987653);
        ASSERT_NE(nullptr, held);
        FloatCurve curve;
        // Set before the read, so a null type afterwards shows that the read cleared it and did
        // not just leave a default in place.
        curve.type = held;
        ASSERT_TRUE(ReadRecordSafe(curve, "FloatCurve", tree, bytes));
        EXPECT_EQ("m_Alpha", curve.attribute);
        EXPECT_EQ(nullptr, curve.type);

        PPtrCurve references;
        references.type = held;
        // The same stored record is read into the other curve kind, which has to treat the absent
        // field in the same way.
        ASSERT_TRUE(ReadRecordSafe(references, "FloatCurve", tree, bytes));
        EXPECT_EQ(nullptr, references.type);

        struct Case
        {
            const char* name;
            int32_t classID;
            bool unknown;
        };
        // -1 stands for no type and stays -1. 987654 is a different ID from the placeholder
        // created above and must come back as itself, not be turned into -1.
        for (const Case& c : {Case{"none", -1, false}, Case{"unknown", 987654, true}})
        {
            SCOPED_TRACE(c.name);
            OlderBinding older;
            older.classID = c.classID;
            TypeTree olderTree;
            GenerateTypeTree(older, olderTree, 0, "GenericBinding");
            GenericBinding binding;
            ASSERT_TRUE(ReadRecordSafe(binding, "GenericBinding", olderTree, WriteRecord(older)));
            EXPECT_EQ(c.unknown ? c.classID : -1, binding.typeID);
        }
    }
} // namespace animation_clip_transfer_tests

namespace animation_static_vector_tests
{
    using namespace animation_test;

    // Both sizes report the same type name, so a tree and bytes written with one N can be read
    // into a struct with another.
    template <size_t N> struct FixedFloats
    {
        float values[N] = {};
        // Comes directly after the array, so it shows whether the reader stopped at the right
        // byte.
        int32_t after = 0;
        static const char* GetTypeString() { return "FixedFloats"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            RAVELON_TRANSFER_STATIC_VECTOR(values, "values");
            transfer.Transfer(after, "after");
        }
    };

    class AnimationStaticVector : public AnimationFixture
    {
    };

    // A stored fixed array longer than the reader's capacity: the surplus is read past, with no
    // message, and the next field still reads its own bytes.
    TEST_F(AnimationStaticVector, SurplusElementsAreDiscardedAndTheStreamStaysAligned)
    {
        // Stores the values 1 to 5 and then 77. Read into three places, they should give 1, 2 and
        // 3, with 4 and 5 skipped and 77 in the next field.
        FixedFloats<5> wide;
        for (int i = 0; i < 5; ++i)
            wide.values[i] = float(i + 1);
        wide.after = 77;
        const std::vector<uint8_t> bytes = WriteRecord(wide);
        TypeTree tree;
        RecordTypeTree(wide, "FixedFloats", tree);

        for (bool safe : {false, true})
        {
            CapturedLog().clear();
            FixedFloats<3> narrow;
            ravelon::memory::ChainedAllocator chain{1024, kMemAnimation};
            if (safe)
                ASSERT_TRUE(ReadRecordSafe(narrow, "FixedFloats", tree, bytes));
            else
            {
                MemoryCacheReader source(bytes);
                BinaryStreamRead reader;
                reader.Init(0).InitRead(source, 0, bytes.size());
                // The plain reader is set up by hand here and has to be given its allocator before
                // Transfer runs.
                ravelon::SetTransferAllocator(reader, &chain);
                narrow.Transfer(reader);
                // Skipping the surplus must not carry the reader past the end of the bytes either.
                ASSERT_FALSE(reader.GetCachedReader().IsOutOfBounds());
            }
            // gtest evaluates the streamed text only when the check fails, so the first entry is
            // never read from an empty log.
            EXPECT_TRUE(CapturedLog().empty()) << CapturedLog()[0];
            EXPECT_EQ(narrow.values[0], 1.0f);
            EXPECT_EQ(narrow.values[2], 3.0f);
            // If the surplus were left unread, this field would take its bytes from the fourth
            // element: 4.0f read as an integer is 1082130432, not 77.
            EXPECT_EQ(narrow.after, 77) << (safe ? "type-tree reader" : "plain reader");
        }
    }
} // namespace animation_static_vector_tests
