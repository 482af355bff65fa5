/*
 * Exercises value arrays, their masks and the blend operations by building tiny layouts, running
 * one operation and comparing the results with numbers worked out by hand. Layout turns a list of
 * kinds into a constant and allocates arrays, masks and weight sets of that one shape from its own
 * heap, so those made from one Layout match element for element. The blend tests follow a fixed
 * order: weighted adds gather values, flags and weights in an output, then a defaults pass
 * completes it from what was gathered. Tables of cases cover weights at and around the points
 * where the result changes.
 */
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/ValueBlend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ravelon_value_array_tests
{
    using namespace ravelon;

    // One value array layout; its arrays, masks and weights live in one chain freed with it.
    struct Layout
    {
        memory::ChainedAllocator heap{4096, kMemAnimation};
        // Backing storage for the constant, which points into it. Editing an entry in place is
        // fine, but adding one after construction could move the storage and leave the constant
        // pointing at freed memory.
        std::vector<ValueConstant> entries;
        ValueArrayConstant constant;

        // Entry order follows the list, while each index counts within its kind. For example
        // {float, float, integer} gives indices 0, 1, 0.
        explicit Layout(std::initializer_list<uint32_t> kinds)
        {
            // Indexed directly by kind, so a kind passed to this constructor has to be below 16.
            uint32_t counters[16] = {};
            for (uint32_t kind : kinds)
            {
                // Triggers draw their index from the bool counter because both live in the same
                // storage: {bool, trigger} gets indices 0 and 1, not 0 and 0.
                const uint32_t group = kind == kTriggerType ? uint32_t(kBoolType) : kind;
                // IDs start at 100 so that an ID can't be mistaken for an entry position or an
                // index; the third entry gets ID 102.
                entries.push_back(ValueConstant{uint32_t(entries.size() + 100), kind, counters[group]++});
            }
            constant.m_Count = uint32_t(entries.size());
            // Set only after the loop, since push_back may reallocate and the address is final
            // only once the last entry is in. An empty layout stores null.
            constant.m_ValueArray.Set(entries.empty() ? nullptr : entries.data());
        }
        // Each call allocates a separate array, so one layout can supply input, defaults and
        // output side by side. The result is null if the allocator refuses.
        ValueArray* Values() { return ValueArray::CreateFromConstant(&constant, heap); }
        ValueArrayMask* Mask(bool flag)
        {
            ValueArrayMask* m = CreateValueArrayMask(&constant, heap);
            ValueArrayMaskFill(*m, flag);
            return m;
        }
        // No fill follows here, unlike in Mask. The blend tests count on a new set starting at
        // zero: with a leftover weight, an input added at 0.25 would not leave 0.75 for the
        // defaults.
        ValueArrayWeight* Weights() { return CreateValueArrayWeight(&constant, heap); }
    };

    // Compares component by component, so q and -q differ here although they are the same
    // rotation. An eps of 0 demands equal values, and a NaN component fails at any eps.
    void ExpectNear4(const float4& a, const float4& b, float eps, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, eps) << what;
        EXPECT_NEAR(a.y, b.y, eps) << what;
        EXPECT_NEAR(a.z, b.z, eps) << what;
        EXPECT_NEAR(a.w, b.w, eps) << what;
    }

    TEST(RavelonValueArray, NewArrayHoldsTheDefaultsOfEachKind)
    {
        Layout layout({kPositionType, kQuaternionType, kScaleType, kFloatType, kInt32Type, kBoolType, kTriggerType});
        ValueArray* v = layout.Values();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_BoolCount, 2u) << "bools and triggers share the bool group";
        EXPECT_EQ(v->m_PositionValues[0].x, 0.0f);
        // Quaternions and scales need their own defaults: a plain zero fill would give a rotation
        // of no length and a scale that collapses everything.
        ExpectNear4(v->m_QuaternionValues[0], float4(0, 0, 0, 1), 0, "identity rotation");
        EXPECT_EQ(v->m_ScaleValues[0].y, 1.0f);
        EXPECT_EQ(v->m_FloatValues[0], 0.0f);
        EXPECT_EQ(v->m_IntValues[0], 0);
        // Index 1 is the trigger's element, as the bool came first in the layout.
        EXPECT_FALSE(v->m_BoolValues[1]);
        // Positions are checked for 16-byte alignment, stricter than the 4 bytes a float alone
        // needs.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v->m_PositionValues.Get()) % 16, 0u);
        DestroyValueArray(v, layout.heap);
    }

    TEST(RavelonValueArray, EmptyAndTriggerOnlyLayouts)
    {
        Layout empty({});
        ValueArray* v = empty.Values();
        EXPECT_EQ(v->m_PositionCount + v->m_FloatCount + v->m_BoolCount, 0u);
        EXPECT_TRUE(v->m_FloatValues.IsNull());
        ValueArrayMask* m = empty.Mask(true);
        // Copying an array onto itself with all counts zero must do nothing, as there is no
        // element storage behind the pointers to read.
        ValueArrayCopy(*v, *v);
        DestroyValueArrayMask(m, empty.heap);
        DestroyValueArray(v, empty.heap);

        Layout triggers({kTriggerType, kTriggerType});
        ValueArray* t = triggers.Values();
        EXPECT_EQ(t->m_BoolCount, 2u);
        ValueArrayMask* tm = triggers.Mask(true);
        // The counts are unsigned, so a sum of zero here means that none of the five groups has a
        // flag.
        EXPECT_EQ(tm->m_PositionCount + tm->m_QuaternionCount + tm->m_ScaleCount + tm->m_FloatCount + tm->m_IntCount,
                  0u)
            << "booleans have no mask flags";
        DestroyValueArrayMask(tm, triggers.heap);
        DestroyValueArray(t, triggers.heap);
    }

    TEST(RavelonValueArray, FindValueIndexTable)
    {
        Layout layout({kFloatType, kFloatType, kInt32Type});
        // The IDs are now 100, 101, 100, and looking up 100 has to give 0 rather than 2. The
        // lookup ignores kind: the duplicate belongs to an integer.
        layout.entries[2].m_ID = layout.entries[0].m_ID; // a duplicate ID: the first wins
        struct Case
        {
            const ValueArrayConstant* constant;
            uint32_t id;
            int32_t expected;
        };
        const Case cases[] = {
            {nullptr, 100, -1}, {&layout.constant, 100, 0}, {&layout.constant, 101, 1}, {&layout.constant, 999, -1}};
        for (const Case& c : cases)
            EXPECT_EQ(FindValueIndex(c.constant, c.id), c.expected) << c.id;
    }

    TEST(RavelonValueArray, CopiesTakeTheSmallerCount)
    {
        Layout small({kFloatType});
        Layout large({kFloatType, kFloatType, kFloatType});
        ValueArray* a = large.Values();
        ValueArray* b = small.Values();
        a->m_FloatValues[0] = 1;
        a->m_FloatValues[1] = 2;
        // Three floats onto one: min(3, 1) = 1 element is copied, and writing a second would run
        // past the destination.
        ValueArrayCopy(*a, *b);
        EXPECT_EQ(b->m_FloatValues[0], 1.0f);
        b->m_FloatValues[0] = 7;
        a->m_FloatValues[2] = 3;
        ValueArrayCopy(*b, *a);
        EXPECT_EQ(a->m_FloatValues[0], 7.0f);
        EXPECT_EQ(a->m_FloatValues[1], 2.0f) << "the rest of the destination is left";
        EXPECT_EQ(a->m_FloatValues[2], 3.0f);
    }

    // Entry 1 of each side has the kinds of the case; entry 0 (a float) always copies. A kind
    // that differs, a bool against a trigger too though both live in the booleans, is skipped.
    TEST(RavelonValueArray, MapCopySkipsKindMismatches)
    {
        struct Case
        {
            const char* name;
            uint32_t sourceKind;
            uint32_t destinationKind;
            bool copied;
        };
        const Case cases[] = {
            {"an integer onto a float", kInt32Type, kFloatType, false},
            {"a bool onto a trigger", kBoolType, kTriggerType, false},
            {"a trigger onto a bool", kTriggerType, kBoolType, false},
            {"a bool onto a bool", kBoolType, kBoolType, true},
            {"a trigger onto a trigger", kTriggerType, kTriggerType, true},
        };
        // Both directions share one table, because with the same number of entries on each side
        // and a map of {0, 1} the pairs are identical whichever side the map is indexed by.
        for (bool fromSource : {true, false})
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(fromSource ? "map from the source" : "map to the destination");
                Layout source({kFloatType, c.sourceKind});
                Layout destination({kFloatType, c.destinationKind});
                ValueArray* s = source.Values();
                ValueArray* d = destination.Values();
                s->m_FloatValues[0] = 4.0f;
                // A group without entries has no storage, so its count is checked before element 0
                // is touched.
                if (s->m_IntCount != 0)
                    s->m_IntValues[0] = 9;
                if (s->m_BoolCount != 0)
                    s->m_BoolValues[0] = true;
                const int32_t map[2] = {0, 1};
                if (fromSource)
                    ValueArrayCopyByMapFromSource(source.constant, *s, destination.constant, *d, map);
                else
                    ValueArrayCopyByMapToDestination(source.constant, *s, destination.constant, *d, map);
                EXPECT_EQ(d->m_FloatValues[0], 4.0f);
                // A second float exists only when the destination kind is float. It must keep its
                // default 0; a 9 would mean that the integer was converted or its bits copied.
                if (d->m_FloatCount > 1)
                {
                    EXPECT_EQ(d->m_FloatValues[1], 0.0f);
                }
                // The source flag is true and the destination starts false, so the final value
                // tells directly whether a copy happened.
                if (d->m_BoolCount != 0)
                {
                    EXPECT_EQ(d->m_BoolValues[0], c.copied);
                }
            }
    }

    TEST(RavelonValueArray, MaskOperations)
    {
        Layout layout({kPositionType, kFloatType, kFloatType});
        ValueArrayMask* a = layout.Mask(false);
        ValueArrayMask* b = layout.Mask(false);
        a->m_FloatValues[0] = true;
        b->m_FloatValues[1] = true;
        // The destination is the second argument and is changed in place. With floats a = {1, 0}
        // and b = {0, 1}, b becomes {1, 1} here, {1, 0} after the And and {0, 1} after the Not.
        ValueArrayMaskOr(*a, *b);
        EXPECT_TRUE(b->m_FloatValues[0] && b->m_FloatValues[1]);
        ValueArrayMaskAnd(*a, *b);
        EXPECT_TRUE(b->m_FloatValues[0]);
        EXPECT_FALSE(b->m_FloatValues[1]);
        ValueArrayMaskNot(*b);
        EXPECT_FALSE(b->m_FloatValues[0]);
        EXPECT_TRUE(b->m_PositionValues[0]);
        // An index of -1 leaves that part out, so only the position flag is set; this layout has
        // no rotation or scale flags at all.
        ValueArrayMaskSetTransform(0, -1, -1, *a, true);
        EXPECT_TRUE(a->m_PositionValues[0]);
        ValueArrayMaskSetTransform(5, 5, 5, *a, false); // out of range: nothing
    }

    TEST(RavelonBlend, WeightedAddThenDefaultsTable)
    {
        // One input added with weight w, then the defaults fill 1 - w.
        struct Case
        {
            float weight;
            float expectedFloat;
            float expectedX;
        };
        // At weight 0.25 the float is 2 + 3 = 5 and x is 0.5 + 0.75 = 1.25. At 1 the defaults add
        // nothing, and at 0 they supply the whole value.
        const Case cases[] = {{0.25f, 0.25f * 8 + 0.75f * 4, 0.25f * 2 + 0.75f * 1}, {1.0f, 8, 2}, {0.0f, 4, 1}};
        for (const Case& c : cases)
        {
            Layout layout({kPositionType, kFloatType});
            ValueArray* input = layout.Values();
            ValueArray* defaults = layout.Values();
            ValueArray* output = layout.Values();
            ValueArrayMask* inputMask = layout.Mask(true);
            ValueArrayMask* outputMask = layout.Mask(false);
            ValueArrayWeight* weights = layout.Weights();
            input->m_FloatValues[0] = 8;
            input->m_PositionValues[0] = float3(2, 0, 0, 0);
            defaults->m_FloatValues[0] = 4;
            defaults->m_PositionValues[0] = float3(1, 0, 0, 0);
            ValueArrayWeightedAdd(*input, *inputMask, *output, *outputMask, *weights, c.weight);
            // Has to come after the add, since it reads the accumulated weight to find the share
            // still missing.
            ValueArrayBlendDefaults(defaults, *outputMask, *weights, *output);
            EXPECT_NEAR(output->m_FloatValues[0], c.expectedFloat, 1e-6f) << c.weight;
            EXPECT_NEAR(output->m_PositionValues[0].x, c.expectedX, 1e-6f) << c.weight;
            // Holds for the weight 0 case too: an input whose mask flag is set marks the output as
            // received even if it contributes nothing.
            EXPECT_TRUE(outputMask->m_FloatValues[0]);
        }
    }

    TEST(RavelonBlend, OppositeQuaternionsAddAsTheSameRotation)
    {
        Layout layout({kQuaternionType});
        ValueArray* a = layout.Values();
        ValueArray* b = layout.Values();
        ValueArray* out = layout.Values();
        ValueArrayMask* in = layout.Mask(true);
        ValueArrayMask* outMask = layout.Mask(false);
        ValueArrayWeight* w = layout.Weights();
        const float s = std::sqrt(0.5f);
        // A quarter turn about y, with w as the last component; b below is its negation, which
        // stands for the same rotation.
        a->m_QuaternionValues[0] = float4(0, s, 0, s);
        b->m_QuaternionValues[0] = float4(0, -s, 0, -s);
        ValueArrayWeightedAdd(*a, *in, *out, *outMask, *w, 0.5f);
        // Summed as they are, 0.5 * a + 0.5 * b would be zero. The second input has to be flipped
        // to the side of the running sum before it is added.
        ValueArrayWeightedAdd(*b, *in, *out, *outMask, *w, 0.5f);
        // Null defaults are accepted here. The output array began as the identity, so the expected
        // result also shows that its starting value does not leak into the sum.
        ValueArrayBlendDefaults(nullptr, *outMask, *w, *out);
        ExpectNear4(out->m_QuaternionValues[0], float4(0, s, 0, s), 1e-6f, "not a cancellation");
    }

    TEST(RavelonBlend, ShortQuaternionSumBecomesTheIdentityNeverNaN)
    {
        Layout layout({kQuaternionType});
        ValueArray* out = layout.Values();
        ValueArrayMask* outMask = layout.Mask(true);
        ValueArrayWeight* w = layout.Weights();
        // Overwrites the identity that a new array holds; otherwise the expectation below would
        // pass even if the blend did nothing.
        out->m_QuaternionValues[0] = float4(0, 0, 0, 0);
        ValueArrayBlendDefaults(nullptr, *outMask, *w, *out);
        ExpectNear4(out->m_QuaternionValues[0], float4(0, 0, 0, 1), 0, "zero-length sum");
        // Squaring 1e-20 gives 1e-40, below the smallest normal float, so a length computed from
        // it can't be relied on for a division. Such a sum has to be treated like a zero one.
        out->m_QuaternionValues[0] = float4(1e-20f, 0, 0, 0);
        TransformBlendDefaults(-1, 0, -1, nullptr, *outMask, *w, *out);
        EXPECT_FALSE(std::isnan(out->m_QuaternionValues[0].x));
        ExpectNear4(out->m_QuaternionValues[0], float4(0, 0, 0, 1), 0, "tiny sum");
    }

    TEST(RavelonBlend, IntegersTakeTheHeaviestFirstInputOnATie)
    {
        Layout layout({kInt32Type});
        ValueArray* a = layout.Values();
        ValueArray* b = layout.Values();
        ValueArray* out = layout.Values();
        ValueArrayMask* in = layout.Mask(true);
        ValueArrayMask* outMask = layout.Mask(false);
        ValueArrayWeight* w = layout.Weights();
        a->m_IntValues[0] = 3;
        b->m_IntValues[0] = 5;
        ValueArrayWeightedAdd(*a, *in, *out, *outMask, *w, 0.5f);
        // 0.5 is not greater than the 0.5 already recorded, so the 3 from the first input stays.
        ValueArrayWeightedAdd(*b, *in, *out, *outMask, *w, 0.5f);
        EXPECT_EQ(out->m_IntValues[0], 3);
        // The recorded weight is the largest seen, still 0.5, so 0.6 wins. Were it the sum of 1.0,
        // the 5 would never be taken.
        ValueArrayWeightedAdd(*b, *in, *out, *outMask, *w, 0.6f);
        EXPECT_EQ(out->m_IntValues[0], 5);
    }

    TEST(RavelonBlend, LayerBlendTable)
    {
        struct Case
        {
            bool additive;
            float weight;
            float expectedFloat;
            int32_t expectedInt;
            bool intFlag;
        };
        // base float 2 (written), layer float 6; base int 1, layer int 9.
        const Case cases[] = {
            {false, 1.0f, 6.0f, 9, true},
            {false, 0.4f, 0.4f * 6 + 0.6f * 2, 1, false},
            {false, 0.6f, 0.6f * 6 + 0.4f * 2, 9, true},
            {true, 0.5f, 2 + 3, 1, false},
            {true, 0.0f, 2.0f, 1, false},
        };
        for (const Case& c : cases)
        {
            Layout layout({kFloatType, kInt32Type, kQuaternionType});
            ValueArray* defaults = layout.Values();
            ValueArray* layer = layout.Values();
            ValueArray* out = layout.Values();
            ValueArrayMask* layerMask = layout.Mask(true);
            // Flags start set, meaning the output already holds values, so an override layer mixes
            // with the base 2 and not with the default 0: weight 0.4 gives 2.4 + 1.2 = 3.6.
            ValueArrayMask* outMask = layout.Mask(true);
            out->m_FloatValues[0] = 2;
            out->m_IntValues[0] = 1;
            layer->m_FloatValues[0] = 6;
            layer->m_IntValues[0] = 9;
            // A half turn about y, as far from the identity as a rotation gets, so any trace of it
            // left at weight 0 would show.
            layer->m_QuaternionValues[0] = float4(0, 1, 0, 0);
            // An additive layer keeps the whole base and adds the weighted layer, 2 + 0.5 * 6 = 5.
            // Integers can't be mixed, so they switch to the layer only above weight 0.5, additive
            // or not.
            ValueArrayBlendLayer(*defaults, *layer, *layerMask, c.additive, *out, *outMask, c.weight);
            EXPECT_NEAR(out->m_FloatValues[0], c.expectedFloat, 1e-6f) << c.additive << " " << c.weight;
            EXPECT_EQ(out->m_IntValues[0], c.expectedInt) << c.additive << " " << c.weight;
            // The flag was true before the call, so at weight 0.5 or below the blend has to clear
            // it, not merely leave it alone.
            EXPECT_EQ(outMask->m_IntValues[0], c.weight > 0.5f) << c.weight;
            if (c.additive && c.weight == 0.0f)
                ExpectNear4(out->m_QuaternionValues[0], float4(0, 0, 0, 1), 1e-6f, "additive layer at weight 0");
        }
    }

    TEST(RavelonBlend, SubtractReferenceAndAddDifference)
    {
        Layout layout({kPositionType, kQuaternionType, kFloatType});
        ValueArray* values = layout.Values();
        ValueArray* reference = layout.Values();
        ValueArrayMask* mask = layout.Mask(true);
        const float s = std::sqrt(0.5f);
        values->m_PositionValues[0] = float3(3, 2, 1, 0);
        reference->m_PositionValues[0] = float3(1, 1, 1, 0);
        values->m_QuaternionValues[0] = float4(0, s, 0, s);
        reference->m_QuaternionValues[0] = float4(0, s, 0, s);
        values->m_FloatValues[0] = 5;
        reference->m_FloatValues[0] = 2;
        // Works in place: from here on values holds differences from the reference, 3 - 1 = 2 for
        // x and 5 - 2 = 3 for the float.
        ValueArraySubtractReference(*reference, *mask, *values);
        EXPECT_EQ(values->m_PositionValues[0].x, 2.0f);
        EXPECT_EQ(values->m_FloatValues[0], 3.0f);
        ExpectNear4(values->m_QuaternionValues[0], float4(0, 0, 0, 1), 1e-6f, "rotation relative to itself");

        ValueArray* out = layout.Values();
        // The difference is first argument minus second, scaled by the weight and added to the
        // output. The second is the already reduced 3, not the original 5, and the new output
        // starts at 0, giving -0.5.
        ValueArrayAddDifference(*reference, *values, *mask, *out, 0.5f);
        EXPECT_NEAR(out->m_FloatValues[0], 0.5f * (2 - 3), 1e-6f);
    }
} // namespace ravelon_value_array_tests
