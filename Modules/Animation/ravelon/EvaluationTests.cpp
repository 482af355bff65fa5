/*
 * Runs the evaluation kernels and record factories on small hand-built inputs and checks values,
 * flags, pointers and block counts. The kernel tests share one pattern: a value layout gives
 * arrays and masks, a curve table says which sample feeds which element, and the call's result is
 * compared with numbers that can be traced by hand. Elements that must stay untouched are first
 * given marker values no curve or default produces, so a stray write shows. The record tests
 * create, copy, reset and destroy outputs, mask sets and avatar records, and look at which
 * optional parts exist.
 */
#include "Modules/Animation/ravelon/Evaluation.h"

#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/Skeleton.h"

#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ravelon_evaluation_tests
{
    using namespace ravelon;
    using namespace ravelon::animation;

    // A value layout of one position, one rotation, one scale, two floats and two integers.
    struct Layout
    {
        memory::ChainedAllocator heap{4096, kMemAnimation};
        // The last number of each entry counts from 0 within its type, so {5, kFloatType, 1} is
        // the element the tests reach as m_FloatValues[1].
        std::vector<ValueConstant> entries{{1, kPositionType, 0}, {2, kQuaternionType, 0}, {3, kScaleType, 0},
                                           {4, kFloatType, 0},    {5, kFloatType, 1},      {6, kInt32Type, 0},
                                           {7, kInt32Type, 1}};
        // Points into the storage of `entries`. Growing that vector or copying a Layout would
        // leave the pointer on storage that does not belong to it.
        ValueArrayConstant constant;
        Layout()
        {
            // Count and pointer describe the same vector and must be set together, here 7 entries.
            constant.m_Count = uint32_t(entries.size());
            constant.m_ValueArray.Set(entries.data());
        }
    };

    // Sampled clip values behind an offset pointer.
    struct Samples
    {
        // The pointer is taken from the member after the move, not from the parameter, whose
        // storage has been given away. A test may overwrite single samples later and the kernels
        // see the change, but resizing `values` would break the link.
        explicit Samples(std::vector<float> v) : values(std::move(v)) { output.m_Values.Set(values.data()); }
        std::vector<float> values;
        ClipOutput output;
    };

    // Only the integer sample changes between the cases. `out` and `mask` are reused without
    // clearing, so each call must rewrite values and flags alike: the integer flag set by the
    // first case has to be false again after the second.
    TEST(RavelonEvaluation, ClipValuesFillTheirElementsAndTheRestComeFromTheDefaults)
    {
        Layout layout;
        ValueArray* defaults = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
        ValueArray* out = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
        ValueArrayMask* mask = CreateValueArrayMask(&layout.constant, layout.heap);
        ASSERT_TRUE(defaults != nullptr && out != nullptr && mask != nullptr);
        // These defaults differ from zero, from the samples and from the mapping entries, so a
        // default that was really copied can be told from an element that was merely left blank.
        defaults->m_FloatValues[1] = 7.0f;
        defaults->m_IntValues[1] = 11;
        defaults->m_IntValues[0] = 5;

        // Curves: position at 0, a rotation of length 2 at 3, float 0 at 7, integer 0 at 8.
        Samples s({1, 2, 3, 0, 0, 0, 2, 0.5f, 2.0f});
        // Each entry is the first of several consecutive curves: position reads samples 0 to 2,
        // and the rotation samples 3 to 6, which are (0, 0, 0, 2) and normalise to w = 2 / 2 = 1.
        // The -1 leaves scale to its default.
        const int16_t position[] = {0}, quaternion[] = {3}, scale[] = {-1};
        // intMapped[0] = 1 makes the sample of curve 8 an index into `mapping` instead of the
        // value itself.
        const int16_t floats[] = {7, -1}, ints[] = {8, -1}, intMapped[] = {1, 0};
        const int32_t mapping[] = {40, 41, 42};
        ClipCurveIndexTable table;
        table.transforms.position = position;
        table.transforms.quaternion = quaternion;
        table.transforms.scale = scale;
        table.floatCurves = floats;
        table.intCurves = ints;
        table.intMapped = intMapped;
        // The table's default stride of 4 bytes matches int32_t, so index 2 reads the entry at
        // byte 8, which is 42.
        table.mapping = reinterpret_cast<const uint8_t*>(mapping);
        table.mappingCount = 3;

        struct Case
        {
            const char* name;
            float intSample;
            bool defaultFlag;
            int32_t expectedInt;
            bool expectedIntFlag;
        };
        // With three mapping entries the valid indices are 0 to 2. A sample of 2 gives 42 and sets
        // the flag; 3, -1 and NaN give the default 5 with the caller's default flag. The negative
        // case passes true for that flag, so its expected true comes from the default and not from
        // the sample.
        const Case cases[] = {
            {"mapped index", 2.0f, false, 42, true},
            {"index past the mapping", 3.0f, false, 5, false},
            {"negative index", -1.0f, true, 5, true},
            {"not a number", std::nanf(""), false, 5, false},
        };
        for (const Case& c : cases)
        {
            s.values[8] = c.intSample;
            ValuesFromClip(*defaults, s.output, table, *out, *mask, c.defaultFlag);
            EXPECT_FLOAT_EQ(out->m_PositionValues[0].y, 2.0f) << c.name;
            EXPECT_TRUE(mask->m_PositionValues[0]) << c.name;
            EXPECT_NEAR(out->m_QuaternionValues[0].w, 1.0f, 1e-6f) << c.name << ": rotations come out normalised";
            // Nothing in this test sets a scale default, so the 1 is what the freshly created
            // defaults array holds.
            EXPECT_FLOAT_EQ(out->m_ScaleValues[0].x, 1.0f) << c.name;
            EXPECT_EQ(mask->m_ScaleValues[0], c.defaultFlag) << c.name;
            EXPECT_FLOAT_EQ(out->m_FloatValues[0], 0.5f) << c.name;
            EXPECT_FLOAT_EQ(out->m_FloatValues[1], 7.0f) << c.name;
            EXPECT_EQ(mask->m_FloatValues[1], c.defaultFlag) << c.name;
            EXPECT_EQ(out->m_IntValues[0], c.expectedInt) << c.name;
            EXPECT_EQ(mask->m_IntValues[0], c.expectedIntFlag) << c.name;
            // Integer 1 has no curve, so whatever happens to the sample of integer 0 must not
            // reach it.
            EXPECT_EQ(out->m_IntValues[1], 11) << c.name;
        }

        // A zero rotation sample is no rotation: identity, never NaN.
        s.values[3] = s.values[4] = s.values[5] = s.values[6] = 0.0f;
        // Dividing by a length of zero would give NaN, and NaN compares unequal to everything, so
        // the exact comparisons below would fail on it.
        ValuesFromClip(*defaults, s.output, table, *out, *mask, false);
        EXPECT_EQ(out->m_QuaternionValues[0].w, 1.0f);
        EXPECT_EQ(out->m_QuaternionValues[0].x, 0.0f);
    }

    // Both floats have curves, and the restricting mask alone decides which of them is written.
    TEST(RavelonEvaluation, RestrictingMaskLeavesTheElementsItExcludes)
    {
        Layout layout;
        ValueArray* defaults = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
        ValueArray* out = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
        ValueArrayMask* mask = CreateValueArrayMask(&layout.constant, layout.heap);
        ValueArrayMask* restrict = CreateValueArrayMask(&layout.constant, layout.heap);
        ASSERT_TRUE(defaults != nullptr && out != nullptr && mask != nullptr&& restrict != nullptr);
        // The mask starts fully open and is then closed for one element, so an excluded element is
        // the exception here.
        ValueArrayMaskFill(*restrict, true);
        restrict->m_FloatValues[0] = false;
        // A marker that is neither the sample 9 nor a zero: if it survives, the element was
        // skipped and not filled with its default.
        out->m_FloatValues[0] = -3.0f;

        Samples s({9.0f, 8.0f});
        const int16_t floats[] = {0, 1};
        ClipCurveIndexTable table;
        // Just the float curves are set, which is enough for the kernel that fills floats.
        table.floatCurves = floats;
        FloatValuesFromClip(*defaults, s.output, table, *out, *mask, false, restrict);
        EXPECT_EQ(out->m_FloatValues[0], -3.0f) << "excluded: untouched";
        EXPECT_FALSE(mask->m_FloatValues[0]);
        EXPECT_EQ(out->m_FloatValues[1], 8.0f);
        EXPECT_TRUE(mask->m_FloatValues[1]);
    }

    // A clip's start and stop values reach the elements its mask lets through; the reference
    // values are the clip's reference pose, or its start values when it stores none.
    TEST(RavelonEvaluation, DeltasFillStartStopAndReferenceWhereTheMaskLetsThrough)
    {
        struct Case
        {
            const char* name;
            bool withReference;
        };
        for (const Case& c : {Case{"reference pose", true}, Case{"no reference pose", false}})
        {
            SCOPED_TRACE(c.name);
            Layout layout;
            ValueArray* start = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
            ValueArray* stop = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
            ValueArray* reference = ValueArray::CreateFromConstant(&layout.constant, layout.heap);
            ValueArrayMask* mask = CreateValueArrayMask(&layout.constant, layout.heap);
            ASSERT_TRUE(start != nullptr && stop != nullptr && reference != nullptr && mask != nullptr);
            ValueArrayMaskFill(*mask, true);
            // Float 1 has a curve but its flag is clear. The marker -7 in all three arrays shows
            // whether any of start, stop or reference is written in spite of that.
            mask->m_FloatValues[1] = false;
            start->m_FloatValues[1] = stop->m_FloatValues[1] = reference->m_FloatValues[1] = -7.0f;

            // Curves 0-2 the position, 3 the first float, 4 the second.
            std::vector<ValueDelta> deltas(5);
            // The reference pose runs from 10 to 14 while the starts run from 0 to 4, so a
            // reference value tells which of the two sources it came from.
            std::vector<float> pose{10, 11, 12, 13, 14};
            for (size_t k = 0; k < deltas.size(); ++k)
            {
                // Each number names its curve and its side: curve 2 starts at 2.0 and stops at
                // 2.5, so a swapped curve or a start taken for a stop shows up at once.
                deltas[k].m_Start = float(k);
                deltas[k].m_Stop = float(k) + 0.5f;
            }
            ClipMuscleConstant constant;
            constant.m_ValueArrayDeltaCount = uint32_t(deltas.size());
            constant.m_ValueArrayDelta.Set(deltas.data());
            // Without this block the constant keeps its initial reference pose fields, which is
            // the case where the start values have to stand in.
            if (c.withReference)
            {
                constant.m_ValueArrayReferencePoseCount = uint32_t(pose.size());
                constant.m_ValueArrayReferencePose.Set(pose.data());
            }
            const int16_t positions[] = {0};
            const int16_t floats[] = {3, 4};
            ClipCurveIndexTable table;
            // Rotation, scale and integers get no curve arrays although the mask lets them
            // through, so the kernel has to cope with elements that have a flag but no curve.
            table.transforms.position = positions;
            table.floatCurves = floats;
            ValuesFromDeltas(constant, table, *mask, *start, *stop, *reference);

            // The position begins at curve 0, so y is curve 1 with start 1.0, and z below is curve
            // 2 with stop 2.5.
            EXPECT_EQ(start->m_PositionValues[0].y, 1.0f);
            EXPECT_EQ(stop->m_PositionValues[0].z, 2.5f);
            EXPECT_EQ(reference->m_PositionValues[0].x, c.withReference ? 10.0f : 0.0f);
            EXPECT_EQ(start->m_FloatValues[0], 3.0f);
            EXPECT_EQ(stop->m_FloatValues[0], 3.5f);
            // Float 0 is fed by curve 3: pose[3] = 13 with a reference pose, otherwise its start
            // value 3.
            EXPECT_EQ(reference->m_FloatValues[0], c.withReference ? 13.0f : 3.0f);
            // Had the mask been ignored, curve 4 would have put 4.0 here and 4.5 into the stop
            // value.
            EXPECT_EQ(start->m_FloatValues[1], -7.0f) << "masked out: untouched";
            EXPECT_EQ(stop->m_FloatValues[1], -7.0f);
            EXPECT_EQ(reference->m_FloatValues[1], -7.0f);
        }
    }

    // The one-clip pose path keeps a layer's last values with SampledValuesFromClip: each element
    // a curve gives, and the mask lets through, takes what ValuesFromClip gives it; every other
    // element and flag stays as it was.
    TEST(RavelonEvaluation, SampledValuesWriteOnlyWhatTheCurvesGive)
    {
        memory::ChainedAllocator heap{8192, kMemAnimation};
        // Each type has at least one element with a curve and one without. The third rotation is
        // needed because the first two cover the two ways of storing a rotation, as a quaternion
        // and as Euler angles.
        std::vector<ValueConstant> entries{{1, kPositionType, 0},   {2, kPositionType, 1},   {3, kQuaternionType, 0},
                                           {4, kQuaternionType, 1}, {5, kQuaternionType, 2}, {6, kScaleType, 0},
                                           {7, kScaleType, 1},      {8, kFloatType, 0},      {9, kFloatType, 1},
                                           {10, kInt32Type, 0},     {11, kInt32Type, 1}};
        ValueArrayConstant constant;
        constant.m_Count = uint32_t(entries.size());
        constant.m_ValueArray.Set(entries.data());

        // Curves: position 0 at 0; rotation 0 at 3 (length 2), rotation 1 by Euler degrees at 7;
        // scale 1 at 10; float 0 at 13; integer 0 at 14.
        Samples s({1, 2, 3, 0, 0, 0, 2, 90, 0, 0, 4, 5, 6, 0.25f, 3.0f});
        // Rotation 1 has no quaternion curve but an Euler one, starting at sample 7, so it reads
        // (90, 0, 0). Rotation 2 has neither and must stay as it is.
        const int16_t position[] = {0, -1}, quaternion[] = {3, -1, -1}, euler[] = {-1, 7, -1}, order[] = {0, 0, 0};
        const int16_t scale[] = {-1, 10}, floats[] = {13, -1}, ints[] = {14, -1};
        ClipCurveIndexTable table;
        table.transforms.position = position;
        table.transforms.quaternion = quaternion;
        table.transforms.euler = euler;
        table.transforms.eulerOrder = order;
        table.transforms.scale = scale;
        table.floatCurves = floats;
        // No mapping is set, so the sample 3.0 is the integer value 3 itself and not an index.
        table.intCurves = ints;

        struct Case
        {
            const char* name;
            bool restricted;
        };
        for (const Case c : {Case{"every element", false}, Case{"a mask leaving out position 0 and float 0", true}})
        {
            // The arrays and masks are made anew for each case, so nothing written under one mask
            // can carry over into the other.
            ValueArray* defaults = ValueArray::CreateFromConstant(&constant, heap);
            ValueArray* expected = ValueArray::CreateFromConstant(&constant, heap);
            ValueArray* kept = ValueArray::CreateFromConstant(&constant, heap);
            ValueArrayMask* expectedMask = CreateValueArrayMask(&constant, heap);
            ValueArrayMask* keptMask = CreateValueArrayMask(&constant, heap);
            ValueArrayMask* restrict = CreateValueArrayMask(&constant, heap);
            ASSERT_TRUE(defaults != nullptr && expected != nullptr && kept != nullptr && expectedMask != nullptr &&
                        keptMask != nullptr&& restrict != nullptr);
            ValueArrayMaskFill(*restrict, true);
            if (c.restricted)
                restrict->m_PositionValues[0] = restrict->m_FloatValues[0] = false;
            // A null mask means no restriction, which is a different path from passing a mask with
            // every flag set.
            const ValueArrayMask* through = c.restricted ? restrict : nullptr;
            // The full fill kernel provides the expected values from the same samples, table and
            // mask. Its results are used just for elements that have a curve and are let through,
            // since elsewhere it writes defaults, or skips, where the sampled kernel must keep
            // what was there.
            ValuesFromClip(*defaults, s.output, table, *expected, *expectedMask, false, through);
            // What the layer held before: none of it a curve's value.
            const float3 heldPosition(-7, -7, -7, 0);
            // Already of unit length (0.36 + 0.64 = 1), yet neither the identity nor the result of
            // either rotation curve, so it can pass for a held rotation without being mistaken for
            // a written one.
            const float4 heldRotation(0, 0, 0.6f, 0.8f);
            for (uint32_t i = 0; i < 2; ++i)
            {
                kept->m_PositionValues[i] = kept->m_ScaleValues[i] = heldPosition;
                kept->m_FloatValues[i] = -9.0f;
                kept->m_IntValues[i] = -5;
            }
            for (uint32_t i = 0; i < 3; ++i)
                kept->m_QuaternionValues[i] = heldRotation;
            // The flags start clear, so one found set below was set by the call.
            ValueArrayMaskClear(*keptMask);

            // Takes the bare sample array and no defaults: an element without a curve has nothing
            // to fall back on except its present value.
            SampledValuesFromClip(s.values.data(), table, *kept, *keptMask, through);
            // Compares exactly, without a tolerance, because both kernels are to give the same
            // value for an element. The fourth component is left out, as it is not part of a
            // position or scale.
            const auto same3 = [](const float3& a, const float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
            const auto same4 = [](const float4& a, const float4& b)
            { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
            EXPECT_TRUE(same3(kept->m_PositionValues[0], c.restricted ? heldPosition : expected->m_PositionValues[0]))
                << c.name;
            EXPECT_EQ(keptMask->m_PositionValues[0], !c.restricted) << c.name;
            EXPECT_TRUE(same3(kept->m_PositionValues[1], heldPosition)) << c.name << ": no curve, left as it was";
            EXPECT_FALSE(keptMask->m_PositionValues[1]) << c.name;
            EXPECT_TRUE(same4(kept->m_QuaternionValues[0], expected->m_QuaternionValues[0])) << c.name;
            // Checked against a fixed number as well, because agreement with the other kernel
            // alone would not show if both left the length at 2.
            EXPECT_NEAR(kept->m_QuaternionValues[0].w, 1.0f, 1e-6f) << c.name << ": normalised";
            EXPECT_TRUE(same4(kept->m_QuaternionValues[1], expected->m_QuaternionValues[1]))
                << c.name << ": from Euler degrees";
            // Makes sure the Euler curve really replaced the held rotation.
            EXPECT_FALSE(same4(kept->m_QuaternionValues[1], heldRotation)) << c.name;
            EXPECT_TRUE(same4(kept->m_QuaternionValues[2], heldRotation)) << c.name;
            EXPECT_TRUE(keptMask->m_QuaternionValues[0] && keptMask->m_QuaternionValues[1]) << c.name;
            EXPECT_FALSE(keptMask->m_QuaternionValues[2]) << c.name;
            EXPECT_TRUE(same3(kept->m_ScaleValues[0], heldPosition)) << c.name;
            EXPECT_TRUE(same3(kept->m_ScaleValues[1], expected->m_ScaleValues[1])) << c.name;
            EXPECT_TRUE(!keptMask->m_ScaleValues[0] && keptMask->m_ScaleValues[1]) << c.name;
            // Float 0 takes sample 13, which is 0.25, unless the mask leaves it out; then the held
            // -9 stays and its flag remains clear.
            EXPECT_EQ(kept->m_FloatValues[0], c.restricted ? -9.0f : 0.25f) << c.name;
            EXPECT_EQ(keptMask->m_FloatValues[0], !c.restricted) << c.name;
            EXPECT_EQ(kept->m_FloatValues[1], -9.0f) << c.name;
            EXPECT_EQ(kept->m_IntValues[0], 3) << c.name;
            EXPECT_TRUE(keptMask->m_IntValues[0]) << c.name;
            EXPECT_EQ(kept->m_IntValues[1], -5) << c.name;
            EXPECT_FALSE(keptMask->m_IntValues[1] || keptMask->m_FloatValues[1]) << c.name;
        }
    }

    // The pair `a` and `b` is created with the same arguments, so the copy runs between outputs of
    // the same shape.
    TEST(RavelonEvaluation, EvaluationOutputsAreMadeCopiedAndResetWhole)
    {
        Layout layout;
        memory::HeapAllocator heap(kMemAnimation);
        struct Case
        {
            const char* name;
            bool human;
            uint32_t singlePose;
            bool first, second;
        };
        // The second pose depends on bit 0 of singlePose and on the human flag: 0 gives two poses
        // and 1 gives one. The generic case gets none, although its singlePose is 0.
        const Case cases[] = {
            {"generic", false, 0, false, false},
            {"human, two poses", true, 0, true, true},
            {"human, one pose", true, 1, true, false},
        };
        for (const Case& c : cases)
        {
            EvaluationOutput* a = CreateEvaluationOutput(&layout.constant, c.human, c.singlePose, heap);
            EvaluationOutput* b = CreateEvaluationOutput(&layout.constant, c.human, c.singlePose, heap);
            ASSERT_TRUE(a != nullptr && b != nullptr) << c.name;
            EXPECT_EQ(a->m_HumanPose != nullptr, c.first) << c.name;
            EXPECT_EQ(a->m_SecondHumanPose != nullptr, c.second) << c.name;
            a->m_Values->m_FloatValues[1] = 4.0f;
            a->m_ValueMask->m_FloatValues[1] = true;
            a->m_MotionWritten = 1;
            // Set in the generic case too, on purpose: a copy with the human flag false must not
            // carry it over, so `b` is expected to keep 0 there.
            a->m_HumanPosesWritten = 1;
            CopyEvaluationOutput(*a, *b, c.human);
            EXPECT_EQ(b->m_Values->m_FloatValues[1], 4.0f) << c.name;
            EXPECT_TRUE(b->m_ValueMask->m_FloatValues[1]) << c.name;
            EXPECT_EQ(b->m_MotionWritten, 1) << c.name;
            EXPECT_EQ(b->m_HumanPosesWritten, c.human ? 1 : 0) << c.name;
            ResetEvaluationMotion(*b);
            // Also called on the generic output, whose two pose pointers are null, so the reset
            // has to accept missing poses.
            ResetEvaluationHumanPoses(*b);
            EXPECT_EQ(b->m_MotionWritten, 0) << c.name;
            EXPECT_EQ(b->m_HumanPosesWritten, 0) << c.name;
            DestroyEvaluationOutput(a, heap);
            DestroyEvaluationOutput(b, heap);
        }
        DestroyEvaluationOutput(nullptr, heap);
    }

    // The tracking allocator counts live blocks, which shows what the record's fields cannot:
    // whether a mask set that was replaced or torn down really gave its memory back.
    TEST(RavelonEvaluation, OutputMaskSetsAreMadeWholeOrNotAtAll)
    {
        Layout layout;
        memory::TrackingHeapAllocator heap(kMemAnimation);
        OutputMaskSet record;
        ASSERT_TRUE(CreateOutputMaskSet(record, &layout.constant, heap));
        ASSERT_NE(record.m_ValueMask, nullptr);
        EXPECT_EQ(record.m_ValueMask->m_FloatCount, 2u);
        ASSERT_NE(record.m_BodyWords, nullptr);
        // The OR of the three words is 0 only if each of them is 0, so the body words must start
        // cleared.
        EXPECT_EQ(record.m_BodyWords[0] | record.m_BodyWords[1] | record.m_BodyWords[2], 0u);
        // Made again: the old masks go first.
        ASSERT_TRUE(CreateOutputMaskSet(record, &layout.constant, heap));
        // Taken after the second creation. If that creation had dropped the first set without
        // freeing it, the single destroy below could not bring the count down to 0.
        const size_t live = heap.GetLiveBlockCount();
        DestroyOutputMaskSet(record, heap);
        EXPECT_EQ(record.m_ValueMask, nullptr);
        EXPECT_EQ(record.m_BodyWords, nullptr);
        // Shows that the count was above zero before, so the 0 checked next is the work of the
        // destroy.
        EXPECT_LT(heap.GetLiveBlockCount(), live);
        EXPECT_EQ(heap.GetLiveBlockCount(), 0u);
        DestroyOutputMaskSet(record, heap); // twice: nothing

        // A refusing allocator leaves nothing behind.
        alignas(16) uint8_t tiny[64];
        // With just 64 bytes to hand out, creation has to fail. Whatever it obtained before
        // failing must not stay in the record, so both fields are checked, not just the return
        // value.
        memory::InPlaceAllocator small(tiny, sizeof(tiny));
        EXPECT_FALSE(CreateOutputMaskSet(record, &layout.constant, small));
        EXPECT_EQ(record.m_ValueMask, nullptr);
        EXPECT_EQ(record.m_BodyWords, nullptr);
    }

    TEST(RavelonEvaluation, PoseTakesTheValuesItsMapNamesFromTheFirstNodeOn)
    {
        memory::HeapAllocator heap(kMemAnimation);
        Layout layout;
        ValueArray* values = ValueArray::CreateFromConstant(&layout.constant, heap);
        ASSERT_NE(values, nullptr);
        values->m_PositionValues[0] = float3(5, 6, 7, 0);
        values->m_ScaleValues[0] = float3(2, 2, 2, 0);

        // 0xffffffff becomes -1 when cast to int32_t below, which marks node 0 as having no
        // parent; the nodes form the chain 0, 1, 2.
        const uint32_t parents[] = {0xffffffffu, 0, 1};
        skeleton::Skeleton* skel = skeleton::CreateSkeleton(3, 0, heap);
        ASSERT_NE(skel, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
            skel->m_Node[i].m_ParentId = int32_t(parents[i]);
        skeleton::SkeletonPose* defaults = skeleton::CreateSkeletonPose(*skel, heap);
        skeleton::SkeletonPose* out = skeleton::CreateSkeletonPose(*skel, heap);
        ASSERT_TRUE(defaults != nullptr && out != nullptr);
        for (uint32_t i = 0; i < 3; ++i)
        {
            defaults->m_X[i] = xform();
            out->m_X[i] = xform();
            // The output starts at -1 while the default pose sits at 0, so an untouched node, a
            // node given its default and a node given a value can be told apart.
            out->m_X[i].t = float3(-1, -1, -1, 0);
        }
        // Node 1 takes position and scale, node 2 an index past the array (kept default).
        const NodeValueIndex map[] = {{0, -1, -1}, {0, -1, 0}, {3, 5, 9}};
        const int32_t skip[] = {-1, -1, -1};
        ValuesFromPose(*skel, *defaults, *values, map, *out, skip, 1);
        EXPECT_EQ(out->m_X[0].t.x, -1.0f) << "before the first node: untouched";
        EXPECT_EQ(out->m_X[1].t.y, 6.0f);
        EXPECT_EQ(out->m_X[1].s.z, 2.0f);
        EXPECT_EQ(out->m_X[2].t.x, 0.0f) << "out-of-range indices keep the default";
        EXPECT_EQ(out->m_X[2].q.w, 1.0f);

        // Any entry other than -1 skips its node, so the 0 for node 1 means "skip" and is not an
        // index to follow.
        const int32_t skipSecond[] = {-1, 0, -1};
        // The call above wrote (5, 6, 7) here, so the marker has to be put back before the skip
        // can be seen.
        out->m_X[1].t = float3(-1, -1, -1, 0);
        ValuesFromPose(*skel, *defaults, *values, map, *out, skipSecond, 0);
        EXPECT_EQ(out->m_X[1].t.x, -1.0f) << "skipped";
        // With `first` now 0, node 0 takes the position its map entry names, which the first call
        // had passed over.
        EXPECT_EQ(out->m_X[0].t.x, 5.0f);

        skeleton::DestroySkeletonPose(out, heap);
        skeleton::DestroySkeletonPose(defaults, heap);
        skeleton::DestroySkeleton(skel, heap);
        DestroyValueArray(values, heap);
    }

    // An avatar's workspace and output get a human's poses only where the constant has a human:
    // the workspace three poses of the human's skeleton, the output three human poses, and
    // the output's avatar-skeleton pose even when the other poses are skipped.
    TEST(RavelonEvaluation, AvatarRecordsMakeTheHumanPosesOnlyForAHuman)
    {
        memory::HeapAllocator heap(kMemAnimation);
        // A null `body` makes HasHuman() false. With a human it is true because the body skeleton
        // has nodes; an empty one would count as no human.
        for (bool human : {false, true})
        {
            SCOPED_TRACE(human ? "human" : "generic");
            skeleton::Skeleton* avatarSkeleton = skeleton::CreateSkeleton(3, 0, heap);
            ASSERT_NE(avatarSkeleton, nullptr);
            human::Human* body = nullptr;
            if (human)
            {
                // Two nodes against the avatar's three: the node count of a pose then tells which
                // skeleton it was made for.
                skeleton::Skeleton* bodySkeleton = skeleton::CreateSkeleton(2, 0, heap);
                ASSERT_NE(bodySkeleton, nullptr);
                body = human::CreateHuman(bodySkeleton, skeleton::CreateSkeletonPose(*bodySkeleton, heap), heap);
                ASSERT_NE(body, nullptr);
            }
            // A null root motion skeleton with index -1 gives a constant without a root motion
            // node, so the human is the one thing that differs between the two passes.
            AvatarConstant* constant = CreateAvatarConstant(
                avatarSkeleton, skeleton::CreateSkeletonPose(*avatarSkeleton, heap),
                skeleton::CreateSkeletonPose(*avatarSkeleton, heap), body, nullptr, -1, xform(), heap);
            ASSERT_NE(constant, nullptr);

            AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, heap);
            ASSERT_NE(workspace, nullptr);
            for (const skeleton::SkeletonPose* pose :
                 {workspace->m_BodySkeletonPoseWs, workspace->m_BodySkeletonPoseWsA, workspace->m_BodySkeletonPoseWsB})
            {
                EXPECT_EQ(pose != nullptr, human);
                if (pose != nullptr)
                {
                    EXPECT_EQ(pose->m_Count, 2u) << "a pose of the human's skeleton";
                }
            }
            DestroyAvatarWorkspace(workspace, heap);

            for (bool skip : {false, true})
            {
                SCOPED_TRACE(skip ? "poses skipped" : "every pose");
                AvatarOutput* output = CreateAvatarOutput(*constant, skip, heap);
                ASSERT_NE(output, nullptr);
                // Missing in just one of the four combinations, generic with poses skipped. The
                // built pose below follows the skip flag alone, and the three human poses follow
                // the human alone.
                EXPECT_EQ(output->m_SkeletonPose != nullptr, !skip || human);
                if (output->m_SkeletonPose != nullptr)
                {
                    EXPECT_EQ(output->m_SkeletonPose->m_Count, 3u);
                }
                EXPECT_EQ(output->m_BuiltSkeletonPose != nullptr, !skip);
                for (const human::HumanPose* pose : output->m_HumanPoses)
                    EXPECT_EQ(pose != nullptr, human);
                DestroyAvatarOutput(output, heap);
            }
            DestroyAvatarConstant(constant, heap);
        }
    }
} // namespace ravelon_evaluation_tests
