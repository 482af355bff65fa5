/*
 * Builds animation clips from hand-made curves and checks what playback reads back from them. The
 * usual path is to append curves to a clip, set its start, stop and loop settings, call
 * BuildMuscleClip, and then sample the built constant through ClipSampler, comparing the floats
 * with the curve's own Evaluate. The settings have to be in place before the build, because the
 * tests read the built result and do not build again. The other tests check the builder's choice
 * of encoding, the additive reference pose, the root transforms, the clip time arithmetic and the
 * events that fire in a time window.
 */
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/RavelonClipBuilder.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace animation_clip_tests
{
    using namespace animation_test;
    using namespace ravelon::animation;

    // The length comes from strlen, so the terminating zero is not part of the hash. The result
    // has to equal the attribute that a float curve's binding stores for the same property name.
    uint32_t Hash(const char* text)
    {
        return CRC32::Compute(text, std::strlen(text));
    }

    // A clip's sampled values through its own memory and output.
    struct ClipSampler
    {
        // Declared before memory and output because members are initialised in declaration order
        // and both of those allocate from this chain. The constant is held by reference, so the
        // clip that owns it must outlive the sampler and must not be rebuilt meanwhile.
        ravelon::memory::ChainedAllocator chain{4096, kMemAnimation};
        const ClipMuscleConstant& constant;
        ClipMemory* memory;
        ClipOutput* output;

        explicit ClipSampler(const ClipMuscleConstant& c)
            : constant(c), memory(CreateClipMemory(*c.m_Clip.Get(), chain)),
              output(CreateClipOutput(*c.m_Clip.Get(), chain))
        {
        }
        // Takes seconds on the curve's own time axis, with no clamping or looping asked for. The
        // pointer leads into the one shared output, so read the values before the next At or
        // AtNormalized call.
        const float* At(float seconds)
        {
            SampleClip(*constant.m_Clip.Get(), seconds, *memory, *output);
            return output->m_Values.Get();
        }
        // Takes time as a fraction of the clip's range, so 0 is the start and 1 the stop, and lets
        // EvaluateClip turn it into seconds. With loop false, times outside 0 to 1 stick to the
        // ends; with loop true they wrap.
        const float* AtNormalized(float time, bool loop)
        {
            ClipInput input;
            input.m_Time = time;
            EvaluateClip(constant, input, *memory, *output, loop);
            return output->m_Values.Get();
        }
    };

    // Where each binding's first value lands in the clip output (bindings are in curve order).
    uint32_t OutputIndexOfAttribute(const AnimationClip& clip, uint32_t attribute)
    {
        // Counts floats, not bindings, since one binding can fill several output values. A
        // position binding in front of a float binding, for example, puts the float at index 3.
        uint32_t index = 0;
        for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
        {
            // The test comes before the addition, so the result is the place of the binding's
            // first value, not the place after its last one.
            if (binding.attribute == attribute)
                return index;
            // A rotation takes four floats, the other bindings with typeID 4 take three, and
            // anything else takes one. The typeID has to be checked as well as the attribute,
            // because float curves keep a name hash in that same field.
            index += binding.typeID == 4 && binding.attribute == kBindTransformRotation ? 4
                     : binding.typeID == 4                                              ? 3
                                                                                        : 1;
        }
        // Zero is a valid place, so an attribute without a binding is reported as the largest
        // uint32_t instead.
        return std::numeric_limits<uint32_t>::max();
    }

    // Needs a clip whose build produced something: the pointer is followed unchecked, so callers
    // assert that GetBuiltMuscleClip is not null first.
    const Clip& BuiltClip(const AnimationClip& clip)
    {
        return *clip.GetBuiltMuscleClip()->m_Clip.Get();
    }

    // Sets the settings' range to the curves' own and builds.
    void BuildOverCurveRange(AnimationClip& clip, bool loop = false)
    {
        // The range is read after the caller has appended its curves and before the settings
        // change. A curve with a single key gives a range of zero length, and a clip without
        // content gives 0 to 1.
        const std::pair<float, float> range = clip.TimeRange();
        clip.GetSettings().m_StartTime = range.first;
        clip.GetSettings().m_StopTime = range.second;
        clip.GetSettings().m_LoopTime = loop;
        clip.BuildMuscleClip();
    }

    // The encoding is chosen by a chain of rules: curves without usable keys are dropped, flat
    // ones become constant, high quality ones are streamed, and for the rest the key spacing, the
    // slopes and a size comparison decide between streamed and dense.
    TEST(AnimationClipBuilder, CurvesAreClassedByHowTheyChange)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float frame = 1.0f / 30.0f;
        struct Case
        {
            const char* name;
            AnimationCurve curve;
            bool highQuality;
            ClipCurveClass expected;
        };
        // The size rule weighs frames x 4 against keys x 28. A key every frame gives 2 x 4 = 8
        // against 3 x 28 = 84, so dense wins; two keys over 10 s give 300 x 4 = 1200 against 56,
        // so the stream wins. Keys closer than a frame and infinite slopes are streamed even where
        // dense would be smaller, since one value per frame cannot hold them. Flatness is decided
        // before quality: the flat curve marked high quality is still constant.
        const Case cases[] = {
            {"no keys", AnimationCurve(), false, kClipCurveDropped},
            {"a key at infinity", MakeCurve({{0, 1, 0, 0}, {inf, 2, 0, 0}}), false, kClipCurveDropped},
            {"flat keys", MakeCurve({{0, 2, 0, 0}, {1, 2, 0, 0}, {3, 2, 0, 0}}), true, kClipCurveConstant},
            {"flat within tolerance", MakeCurve({{0, 2, 0, 0}, {1, 2.0000005f, 0, 0}}), false, kClipCurveConstant},
            {"moving, high quality", MakeCurve({{0, 0, 0, 0}, {frame, 1, 0, 0}}), true, kClipCurveStreamed},
            {"a key every frame", MakeCurve({{0, 0, 1, 1}, {frame, 1, 1, 1}, {2 * frame, 0, 1, 1}}), false,
             kClipCurveDense},
            {"keys closer than a frame", MakeCurve({{0, 0, 0, 0}, {frame * 0.5f, 1, 0, 0}, {frame * 2, 0, 0, 0}}),
             false, kClipCurveStreamed},
            {"few keys over many frames", MakeCurve({{0, 0, 0, 0}, {10, 1, 0, 0}}), false, kClipCurveStreamed},
            {"a key with an infinite slope", MakeCurve({{0, 0, 0, 0}, {frame, 1, inf, 0}}), false, kClipCurveStreamed},
            {"one moving key", MakeCurve({{0, 1, 2, 2}}), false, kClipCurveDense},
        };
        RavelonClipBuilder builder;
        builder.sampleRate = 30.0f;
        for (const Case& c : cases)
            EXPECT_EQ(builder.ClassifyFloat(c.curve, c.highQuality), c.expected) << c.name;

        // The same curve changes class with the sample rate alone. One second at 30 frames costs
        // 120 against 56 and is streamed; at 10 frames it costs 40 and becomes dense.
        const AnimationCurve rising = MakeCurve({{0, 0, 1, 1}, {1, 1, 1, 1}});
        EXPECT_EQ(builder.ClassifyFloat(rising, false), kClipCurveStreamed) << "30 frames x 4 > 2 keys x 28";
        RavelonClipBuilder slower;
        slower.sampleRate = 10.0f;
        EXPECT_EQ(slower.ClassifyFloat(rising, false), kClipCurveDense) << "10 frames x 4 <= 2 keys x 28";
        // The keys lie 0.02 s apart, less than the 0.0333 s of one frame, so the spacing decides
        // here although the size rule alone would pick dense.
        EXPECT_EQ(builder.ClassifyFloat(MakeCurve({{0, 0, 0, 0}, {0.02f, 1, 0, 0}}), false), kClipCurveStreamed);

        // Component by component w runs from 1 to -1, which looks like movement. The flatness test
        // has to compare rotations, or a curve that stands still would be stored as a moving one.
        AnimationCurveQuaternion flipped;
        flipped.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
        flipped.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 0, -1)));
        EXPECT_EQ(builder.ClassifyQuaternion(flipped, false), kClipCurveConstant) << "q and -q are the same rotation";
    }

    // The count follows the length of the range times the rate, wherever the range starts. Half a
    // second at 3 frames per second is 1.5 frames and gives 3, one second at 10 gives 12 from 0.5
    // as it would from 0, and a range of zero length still gives 2.
    TEST(AnimationClipBuilder, DenseFramesCoverTheRangeInclusively)
    {
        struct Case
        {
            float start, stop, rate;
            int32_t frames;
        };
        // An integral span gets one frame more than it covers (the rounding up of v + 0.99999994).
        const Case cases[] = {{0, 1, 30, 32},       {0, 0.5f, 3, 3},         {0, 0, 30, 2},
                              {0.5f, 1.5f, 10, 12}, {0, 29.5f / 30, 30, 31}, {0, 1.01f, 10, 12}};
        for (const Case& c : cases)
        {
            RavelonClipBuilder builder;
            builder.startTime = c.start;
            builder.stopTime = c.stop;
            builder.sampleRate = c.rate;
            EXPECT_EQ(builder.DenseFrameCount(), c.frames) << c.start << ".." << c.stop << " @" << c.rate;
        }
    }

    class AnimationClipSampling : public AnimationFixture
    {
    };

    // Each encoding gives the curve's own value: at the keys, between them, and at the clip's
    // ends when playback clamps, loops forward and loops backward.
    TEST_F(AnimationClipSampling, EveryEncodingSamplesAsTheCurveEvaluates)
    {
        // Dense data has one value per frame, so a dense curve can match its source closely only
        // when the keys sit on the clip's frame grid. No sample rate is set in this test, so these
        // key times rely on the clip's default rate fitting steps of 1/60 s.
        const float frame = 1.0f / 60.0f;
        struct Case
        {
            const char* name;
            AnimationCurve curve;
            bool highQuality;
            // How many curves are expected in each part of the built clip. With one float curve
            // per clip, exactly one of the three is 1, which proves that the samples below really
            // come from the encoding named in the case.
            uint32_t streamed, dense, constant;
        };
        const Case cases[] = {
            {"streamed cubic", MakeCurve({{0, 0, 0, 2}, {0.5f, 1, -1, 3}, {1.25f, -0.5f, 0, 0}, {2, 2, 4, 4}}), true, 1,
             0, 0},
            {"streamed, one key", MakeCurve({{0.25f, 3, 0, 1}}), true, 1, 0, 0},
            {"dense, linear on the frame grid",
             MakeLinearCurve({{0, 0}, {frame, 1}, {2 * frame, 0.25f}, {3 * frame, 2}, {4 * frame, -1}}), false, 0, 1,
             0},
            {"constant", MakeCurve({{0, 4.5f, 0, 0}, {1, 4.5f, 0, 0}}), false, 0, 0, 1},
        };
        for (const Case& c : cases)
        {
            AnimationClip* clip = NewClip(c.name);
            // Must come before the build. High quality sends a moving curve to the stream whatever
            // its size; the one-key case depends on this, since a single moving key without the
            // flag is classed as dense.
            clip->SetUseHighQualityCurve(c.highQuality);
            clip->AppendFloatCurve(c.curve, "child", TypeOf<GameObject>(), "value", nullptr);
            BuildOverCurveRange(*clip);
            ASSERT_NE(clip->GetBuiltMuscleClip(), nullptr) << c.name;
            const Clip& built = BuiltClip(*clip);
            EXPECT_EQ(built.m_StreamedClip.curveCount, c.streamed) << c.name;
            EXPECT_EQ(built.m_DenseClip.m_CurveCount, c.dense) << c.name;
            EXPECT_EQ(built.m_ConstantClip.dataSize, c.constant) << c.name;

            ClipSampler sampler(*clip->GetBuiltMuscleClip());
            const std::pair<float, float> range = c.curve.GetRange();
            std::vector<float> times;
            // Samples at each key and at 20, 50 and 90 percent of the gap that follows it. Between
            // keys at 0.5 and 1.25 that means 0.65, 0.875 and 1.175. The last key has no following
            // gap, so a one-key curve is sampled at its key alone.
            for (int k = 0; k < c.curve.GetKeyCount(); ++k)
            {
                times.push_back(c.curve.GetKey(k).time);
                if (k + 1 < c.curve.GetKeyCount())
                    for (float u : {0.2f, 0.5f, 0.9f})
                        times.push_back(c.curve.GetKey(k).time +
                                        u * (c.curve.GetKey(k + 1).time - c.curve.GetKey(k).time));
            }
            for (float t : times)
                EXPECT_NEAR(sampler.At(t)[0], c.curve.Evaluate(t), 1e-4f) << c.name << " at " << t;
            // Backwards after playing forward: the stream's cached segment must not stick.
            for (auto it = times.rbegin(); it != times.rend(); ++it)
                EXPECT_NEAR(sampler.At(*it)[0], c.curve.Evaluate(*it), 1e-4f) << c.name << " back at " << *it;

            // Zero for the one-key curve, where each playback below then expects the value at 0.25
            // s.
            const float length = range.second - range.first;
            struct Playback
            {
                float normalized;
                bool loop;
                float expectedSeconds;
            };
            // For the streamed cubic, which runs from 0 to 2 s, normalized 1.25 looping reads 0.5
            // s and -0.25 reads 1.5 s, while 1.5 without looping stays at 2 s. Exactly 1.0 tells
            // the two modes apart: clamped it is the last key, looping it is the first.
            const Playback playbacks[] = {
                {1.0f, false, range.second},
                {1.5f, false, range.second},
                {-0.5f, false, range.first},
                {0.999f, true, range.first + 0.999f * length},
                {1.0f, true, range.first},
                {1.25f, true, range.first + 0.25f * length},
                {-0.25f, true, range.first + 0.75f * length},
            };
            for (const Playback& p : playbacks)
                EXPECT_NEAR(sampler.AtNormalized(p.normalized, p.loop)[0], c.curve.Evaluate(p.expectedSeconds), 1e-4f)
                    << c.name << " at normalized " << p.normalized << (p.loop ? " looping" : "");
        }
    }

    // The three encodings side by side in one clip: every curve finds its value through its
    // binding's place in the output.
    TEST_F(AnimationClipSampling, MixedEncodingsKeepTheirBindingOrder)
    {
        const float frame = 1.0f / 60.0f;
        // Keys closer than a frame keep the first and the position curve streamed.
        const AnimationCurve streamed = MakeCurve({{0, 0, 0, 1}, {0.5f * frame, 0.2f, 1, 1}, {4 * frame, 1, 1, 0}});
        // A key on every frame keeps this curve dense: 4 frames x 4 = 16 against 5 keys x 28 =
        // 140. Being linear, it also matches between frames.
        const AnimationCurve dense =
            MakeLinearCurve({{0, 1}, {frame, 2}, {2 * frame, 0}, {3 * frame, 1}, {4 * frame, 3}});
        const AnimationCurve constant = MakeCurve({{0, 7, 0, 0}, {4 * frame, 7, 0, 0}});
        AnimationCurveVec3 position;
        position.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 2, 3)));
        // Only y moves, and the gap to the first key is a quarter of a frame. That is enough to
        // stream the whole position curve, because its three components share one binding.
        position.AddKey(KeyframeTpl<Vector3f>(0.25f * frame, Vector3f(1, 2.5f, 3)));
        KeyframeTpl<Vector3f> last(4 * frame, Vector3f(-1, 0, 5));
        position.AddKey(last);

        AnimationClip* clip = NewClip();
        // With high quality on, the dense curve would be streamed as well and the clip would no
        // longer mix all three encodings.
        clip->SetUseHighQualityCurve(false);
        // Appended as constant, dense, streamed, the reverse of the order expected in the output.
        // The build therefore has to sort the bindings by encoding, and the order checks below
        // cannot pass by keeping the order of the calls.
        clip->AppendFloatCurve(constant, "a", TypeOf<GameObject>(), "constant", nullptr);
        clip->AppendFloatCurve(dense, "a", TypeOf<GameObject>(), "dense", nullptr);
        clip->AppendFloatCurve(streamed, "a", TypeOf<GameObject>(), "streamed", nullptr);
        clip->AppendPositionCurve(position, "a/b");
        clip->GetSettings().m_StartTime = 0;
        clip->GetSettings().m_StopTime = 4 * frame;
        clip->BuildMuscleClip();
        ASSERT_NE(clip->GetBuiltMuscleClip(), nullptr);

        // The places are looked up from the bindings and not written in by hand, so the value
        // checks hold wherever the position curve lands among the streamed ones.
        const uint32_t streamedAt = OutputIndexOfAttribute(*clip, Hash("streamed"));
        const uint32_t denseAt = OutputIndexOfAttribute(*clip, Hash("dense"));
        const uint32_t constantAt = OutputIndexOfAttribute(*clip, Hash("constant"));
        const uint32_t positionAt = OutputIndexOfAttribute(*clip, kBindTransformPosition);
        EXPECT_LT(streamedAt, denseAt);
        EXPECT_LT(denseAt, constantAt);
        // The position counts as one binding although it fills three floats: four bindings stand
        // for six output values.
        EXPECT_EQ(clip->GetBindingConstant().genericBindings.size(), 4u);

        ClipSampler sampler(*clip->GetBuiltMuscleClip());
        // The times include 1.5 frames, between two dense frames, where the dense value must be
        // halfway from 2 to 0, that is 1.
        for (float t : {0.0f, frame, 1.5f * frame, 3 * frame, 4 * frame})
        {
            const float* values = sampler.At(t);
            EXPECT_NEAR(values[streamedAt], streamed.Evaluate(t), 1e-4f) << t;
            EXPECT_NEAR(values[denseAt], dense.Evaluate(t), 1e-4f) << t;
            EXPECT_NEAR(values[constantAt], 7.0f, 1e-6f) << t;
            const Vector3f p = position.Evaluate(t);
            EXPECT_NEAR(values[positionAt + 0], p.x, 1e-4f) << t;
            EXPECT_NEAR(values[positionAt + 1], p.y, 1e-4f) << t;
            EXPECT_NEAR(values[positionAt + 2], p.z, 1e-4f) << t;
        }
    }

    // A reference curve is sampled as a float that is an index into the clip's pptrCurveMapping.
    // It has to hold between keys: a blend of two indices could name an object that neither key
    // refers to.
    TEST_F(AnimationClipSampling, ObjectReferenceCurvesStepThroughTheirMapping)
    {
        AnimationClip* a = NewClip("a");
        AnimationClip* b = NewClip("b");
        dynamic_array<PPtrKeyframe> keys(kMemAnimation);
        // The first object returns in the last key, so the curve also has to step back to an
        // earlier object. The checks compare instance IDs, so it does not matter which slot of the
        // mapping an object gets.
        for (auto [time, object] : {std::pair<float, Object*>{0.0f, a}, {0.5f, b}, {1.0f, a}})
        {
            PPtrKeyframe key;
            key.time = time;
            key.value = PPtr<Object>(object->GetInstanceID());
            keys.push_back(key);
        }
        AnimationClip* clip = NewClip();
        clip->AppendPPtrCurve(keys, "", TypeOf<GameObject>(), "m_Sprite", nullptr);
        BuildOverCurveRange(*clip);
        ASSERT_NE(clip->GetBuiltMuscleClip(), nullptr);
        const dynamic_array<PPtr<Object>>& mapping = clip->GetBindingConstant().pptrCurveMapping;
        ClipSampler sampler(*clip->GetBuiltMuscleClip());
        struct Case
        {
            float time;
            Object* expected;
        };
        // At 0.25 and 0.75 the earlier key still holds, and at exactly 0.5 and 1.0 the new key
        // already applies.
        for (const Case& c : {Case{0.0f, a}, Case{0.25f, a}, Case{0.5f, b}, Case{0.75f, b}, Case{1.0f, a}})
        {
            const float value = sampler.At(c.time)[0];
            // Both bounds are asserted, not just expected, before the value is used as an index.
            // Converting a float of -1 or less to size_t is undefined, and an index past the end
            // would read outside the mapping.
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(size_t(value), mapping.size());
            EXPECT_EQ(mapping[size_t(value)].GetInstanceID(), c.expected->GetInstanceID()) << c.time;
        }
    }

    // A reference curve beside a float curve: each keeps its own curve index.
    TEST_F(AnimationClipSampling, ObjectReferenceCurveBesideAFloatCurveStepsThroughItsMapping)
    {
        AnimationClip* red = NewClip("red");
        AnimationClip* green = NewClip("green");
        dynamic_array<PPtrKeyframe> keys(kMemAnimation);
        for (auto [time, object] : {std::pair<float, Object*>{0.0f, red}, {1.0f, green}, {2.0f, green}})
        {
            PPtrKeyframe key;
            key.time = time;
            key.value = PPtr<Object>(object->GetInstanceID());
            keys.push_back(key);
        }
        AnimationClip* clip = NewClip();
        clip->SetSampleRate(30);
        // Rises from 0.25 to 1.25 in two seconds, which is where the expected 0.25 + 0.5 * t below
        // comes from.
        clip->AppendFloatCurve(MakeLinearCurve({{0.0f, 0.25f}, {2.0f, 1.25f}}), "Line", TypeOf<GameObject>(), "w",
                               nullptr);
        clip->AppendPPtrCurve(keys, "Icon", TypeOf<GameObject>(), "m_Sprite", nullptr);
        BuildOverCurveRange(*clip, true);
        ASSERT_NE(clip->GetBuiltMuscleClip(), nullptr);
        const dynamic_array<PPtr<Object>>& mapping = clip->GetBindingConstant().pptrCurveMapping;
        const auto& bindings = clip->GetBindingConstant().genericBindings;
        ASSERT_EQ(bindings.size(), 2u);
        // There are two bindings with one float each, so a binding's index is also its place in
        // the output and 1 - reference is the float curve. The test thus takes either order.
        const size_t reference = bindings[0].isPPtrCurve ? 0 : 1;
        // As stored: written and read back.
        AnimationClip* loaded = NewClip("loaded");
        // The samples come from the copy that was read back, while the mapping is still the one of
        // the source clip. The stored indices have to survive the round trip unchanged to name the
        // same objects.
        ASSERT_TRUE(ReadObjectStream(*loaded, WriteObject(*clip)));
        ASSERT_NE(loaded->GetBuiltMuscleClip(), nullptr);
        ClipSampler sampler(*loaded->GetBuiltMuscleClip());
        // Frame by frame, as an animator samples it.
        for (int frame = 0; frame < 58; ++frame)
        {
            // Dividing the frame number, instead of adding 1/30 each time, gathers no rounding
            // error. Frame 30 gives exactly 1.0, the first time at which green is expected.
            const float t = float(frame) / 30.0f;
            const float* values = sampler.At(t);
            EXPECT_NEAR(values[1 - reference], 0.25f + 0.5f * t, 1e-4f) << t;
            const float index = values[reference];
            ASSERT_GE(index, 0.0f) << t;
            ASSERT_LT(size_t(index), mapping.size()) << t;
            EXPECT_EQ(mapping[size_t(index)].GetInstanceID(), (t < 1.0f ? red : green)->GetInstanceID()) << t;
        }
    }

    // The range spans everything in the clip. The float curve gives 0.5 to 2, the event at 0.25
    // moves the start forward, and the reference key at 2.5 lasts one frame of 0.1 s at rate 10,
    // which moves the end to 2.6. A clip with no content reports 0 to 1.
    TEST_F(AnimationClipSampling, TimeRangeWidensByCurvesEventsAndReferenceFrames)
    {
        AnimationClip* empty = NewClip();
        EXPECT_EQ(empty->TimeRange(), std::make_pair(0.0f, 1.0f));

        AnimationClip* clip = NewClip();
        clip->SetSampleRate(10);
        clip->AppendFloatCurve(MakeCurve({{0.5f, 0, 0, 0}, {2, 1, 0, 0}}), "", TypeOf<GameObject>(), "x", nullptr);
        dynamic_array<PPtrKeyframe> keys(kMemAnimation);
        PPtrKeyframe key;
        key.time = 2.5f;
        keys.push_back(key);
        clip->AppendPPtrCurve(keys, "", TypeOf<GameObject>(), "y", nullptr);
        AnimationEvent early;
        early.time = 0.25f;
        clip->SetEvents({early});
        const std::pair<float, float> range = clip->TimeRange();
        EXPECT_FLOAT_EQ(range.first, 0.25f);
        EXPECT_FLOAT_EQ(range.second, 2.6f) << "a reference key lasts one frame";
    }

    // Curves bound to this type are recognised by property name and found through fixed slots of
    // m_IndexArray, where -1 marks a slot that no curve drives. Slot 8 is checked to show that
    // animating one component leaves its neighbour empty.
    TEST_F(AnimationClipSampling, AnimatorCurvesMapTheirBuiltinIndex)
    {
        const Kolvi::Type* animator = GetOrCreateUnregisteredType(95);
        AnimationClip* clip = NewClip();
        clip->AppendFloatCurve(MakeCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}), "", animator, "RootT.x", nullptr);
        clip->AppendFloatCurve(MakeCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}), "", animator, "MotionT.y", nullptr);
        BuildOverCurveRange(*clip);
        const ClipMuscleConstant* constant = clip->GetBuiltMuscleClip();
        ASSERT_NE(constant, nullptr);
        EXPECT_TRUE(HasRootCurves(*constant));
        EXPECT_TRUE(HasMotionCurves(*constant));
        EXPECT_FALSE(HasHumanCurves(*constant));
        EXPECT_TRUE(clip->HasMotionFloatCurves());
        EXPECT_NE(constant->m_IndexArray[7], -1) << "RootT.x";
        EXPECT_NE(constant->m_IndexArray[1], -1) << "MotionT.y";
        EXPECT_EQ(constant->m_IndexArray[8], -1);
    }

    // The reference pose of an additive clip: what the reference clip animates of this clip's
    // targets, sampled at the reference time; what only this clip animates reads 0.
    TEST_F(AnimationClipSampling, AdditiveReferencePoseTakesTheReferenceClipsSharedValues)
    {
        const Kolvi::Type* animator = GetOrCreateUnregisteredType(95);
        const Kolvi::Type* object = TypeOf<GameObject>();
        // Every value of the additive clip starts at a value of its own, so its row shows in
        // the start values.
        AnimationCurveVec3 position;
        position.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 2, 3)));
        position.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 2, 3)));
        AnimationCurveVec3 referencePosition;
        // The keys are one second apart, so a slope equal to the difference of the values makes
        // the curve a straight line. Halfway it reads 15, 30 and 45.
        KeyframeTpl<Vector3f> first(0, Vector3f(10, 20, 30)), last(1, Vector3f(20, 40, 60));
        first.outSlope = last.inSlope = Vector3f(10, 20, 30);
        referencePosition.AddKey(first);
        referencePosition.AddKey(last);

        // The expected pairs follow from the curves below. At 0.5 the reference's "w" on Bone,
        // rising from 0 to 10, gives 5 for the row that starts at 4; the stretch curve, rising
        // from 0 to 1, gives 0.5 for the row at 7; "onlyMine", which starts at 6, has no partner
        // and gives 0.
        struct Case
        {
            const char* name;
            bool withReference, legacyReference;
            float time;
            // Expected reference value by the additive clip's start value (0 when unshared).
            std::vector<std::pair<float, float>> expected;
        } cases[] = {
            {"shared at 0.5", true, false, 0.5f, {{1, 15}, {2, 30}, {3, 45}, {4, 5}, {6, 0}, {7, 0.5f}}},
            {"shared at 1", true, false, 1.0f, {{1, 20}, {2, 40}, {3, 60}, {4, 10}, {6, 0}, {7, 1}}},
            {"no reference clip", false, false, 0.5f, {}},
            {"reference builds nothing", true, true, 0.5f, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* reference = NewClip("Reference");
            // A legacy reference yields no built data to sample. The additive clip must still
            // build, with an empty pose.
            reference->SetLegacy(c.legacyReference);
            reference->AppendPositionCurve(referencePosition, "Bone");
            reference->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 10}}), "Bone", object, "w", nullptr);
            reference->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", animator, "Left Forearm Stretch",
                                        nullptr);
            // Has the same property name as the curve on Bone but another path. If curves were
            // matched by attribute alone, its 3 could turn up where 5 or 10 is expected.
            reference->AppendFloatCurve(MakeLinearCurve({{0, 3}, {1, 3}}), "Other", object, "w", nullptr);

            AnimationClip* clip = NewClip("Additive");
            clip->AppendPositionCurve(position, "Bone");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 4}, {1, 4}}), "Bone", object, "w", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 6}, {1, 6}}), "Bone", object, "onlyMine", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 7}, {1, 7}}), "", animator, "Left Forearm Stretch", nullptr);
            // The pose is filled while the clip is built, so the reference clip and time must be
            // set before BuildMuscleClip. The test does not build the reference itself.
            AnimationClipSettings& settings = clip->GetSettings();
            settings.m_HasAdditiveReferencePose = true;
            settings.m_AdditiveReferencePoseClip = c.withReference ? reference : nullptr;
            settings.m_AdditiveReferencePoseTime = c.time;
            clip->BuildMuscleClip();
            const ClipMuscleConstant* constant = clip->GetBuiltMuscleClip();
            ASSERT_NE(constant, nullptr);
            // The stored size is the constant's as built, before the pose is filled: the same
            // curves without a reference pose measure the same.
            AnimationClip* plain = NewClip("Plain");
            // Repeats the additive clip's curves with the same values and in the same order,
            // because any difference in content could change the size that is compared.
            plain->AppendPositionCurve(position, "Bone");
            plain->AppendFloatCurve(MakeLinearCurve({{0, 4}, {1, 4}}), "Bone", object, "w", nullptr);
            plain->AppendFloatCurve(MakeLinearCurve({{0, 6}, {1, 6}}), "Bone", object, "onlyMine", nullptr);
            plain->AppendFloatCurve(MakeLinearCurve({{0, 7}, {1, 7}}), "", animator, "Left Forearm Stretch", nullptr);
            plain->BuildMuscleClip();
            EXPECT_EQ(clip->GetMuscleClipSize(), plain->GetMuscleClipSize());
            // An empty expectation stands for a clip without a pose, so there are no rows to look
            // up or read back.
            if (c.expected.empty())
            {
                EXPECT_EQ(constant->m_ValueArrayReferencePoseCount, 0u);
                continue;
            }
            // The pose runs parallel to the value deltas, one float per row, so a row found in one
            // array can index the other.
            ASSERT_EQ(constant->m_ValueArrayReferencePoseCount, constant->m_ValueArrayDeltaCount);
            const float* pose = constant->m_ValueArrayReferencePose.Get();
            for (const auto& [start, value] : c.expected)
            {
                // Finds the row by its start value, so nothing is assumed about the order of rows.
                // The exact comparison works because the starts are small whole numbers, and they
                // must differ from one another: with a duplicate, the last matching row would win.
                int32_t row = -1;
                for (uint32_t i = 0; i < constant->m_ValueArrayDeltaCount; ++i)
                    if (constant->m_ValueArrayDelta[i].m_Start == start)
                        row = int32_t(i);
                ASSERT_NE(row, -1) << start;
                EXPECT_NEAR(pose[row], value, 1e-4f) << "value starting at " << start;
            }
            // The pose lies past the first block a reader reserves: it still reads back whole.
            std::vector<uint8_t> bytes = animation_test::WriteObject(*clip);
            AnimationClip* back = NewClip("Back");
            ASSERT_TRUE(animation_test::ReadObjectStream(*back, bytes));
            ASSERT_NE(back->GetBuiltMuscleClip(), nullptr);
            // The count is asserted before the first element is read, since a pose lost on the way
            // would leave nothing to index.
            ASSERT_EQ(back->GetBuiltMuscleClip()->m_ValueArrayReferencePoseCount, constant->m_ValueArrayDeltaCount);
            EXPECT_EQ(back->GetBuiltMuscleClip()->m_ValueArrayReferencePose[0], pose[0]);
        }
    }

    // The root transform's start, stop and reference from a clip's value deltas.
    TEST_F(AnimationClipSampling, RootXformsFromDeltasReadStartStopAndReference)
    {
        // Gives a straight line from a at 0 s to b at 1 s. Using b - a as the slope is right only
        // because the keys are one second apart.
        auto line = [](const Vector3f& a, const Vector3f& b)
        {
            AnimationCurveVec3 curve;
            KeyframeTpl<Vector3f> first(0, a), last(1, b);
            first.outSlope = last.inSlope = b - a;
            curve.AddKey(first);
            curve.AddKey(last);
            return curve;
        };
        AnimationCurveQuaternion turn;
        turn.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
        // A unit quaternion, since 0.36 + 0.64 = 1, so the expected y of 0.6 at the stop needs no
        // rescaling.
        turn.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0.6f, 0, 0.8f)));
        AnimationClip* reference = NewClip("Reference");
        reference->AppendPositionCurve(line(Vector3f(7, 7, 7), Vector3f(7, 7, 7)), "Root");
        // Built once here and shared by the cases. Its position stays at 7, so the reference does
        // not depend on the time at which it is sampled.
        reference->BuildMuscleClip();

        // Without a reference clip the reference transform falls back to the clip's own start, so
        // x is 1; with one it is 7. A rotation left out of the mask reads as the identity, so the
        // stop's y is 0 in place of 0.6.
        struct Case
        {
            const char* name;
            bool withReference, maskRotation;
            float referenceX;
            float stopQy;
        } cases[] = {
            {"reference is the start", false, true, 1, 0.6f},
            {"reference clip", true, true, 7, 0.6f},
            {"rotation not in the mask", false, false, 1, 0.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip("Root");
            clip->AppendPositionCurve(line(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), "Root");
            clip->AppendScaleCurve(line(Vector3f(1, 1, 1), Vector3f(2, 2, 2)), "Root");
            clip->AppendRotationCurve(turn, "Root");
            if (c.withReference)
            {
                clip->GetSettings().m_HasAdditiveReferencePose = true;
                clip->GetSettings().m_AdditiveReferencePoseClip = reference;
            }
            clip->BuildMuscleClip();
            ravelon::memory::HeapAllocator heap{kMemAnimation};
            const AnimationClip* clips[] = {clip};
            ravelon::animation::AnimationSetBindings* set =
                ravelon::animation::CreateAnimationSetBindings(clips, 1, heap);
            ASSERT_NE(set, nullptr);
            // The set was made from one clip, so its curve tables are at index 0. They tell
            // RootXformsFromDeltas which curve of the clip drives each transform value.
            const ravelon::animation::AnimationSetClip& binding = set->animationSet->clips[0];
            ravelon::animation::ClipTransformCurveIndex table;
            table.position = binding.positionCurves;
            table.quaternion = binding.quaternionCurves;
            table.euler = binding.eulerCurves;
            table.eulerOrder = binding.eulerOrders;
            table.scale = binding.scaleCurves;
            ravelon::ValueArrayMask* mask = ravelon::CreateValueArrayMask(set->animationSet->valueConstant, heap);
            // Starts with every value allowed, then clears the single rotation for the masked
            // case. Position and scale stay allowed there, so their checks hold in all three
            // cases.
            ravelon::ValueArrayMaskFill(*mask, true);
            if (!c.maskRotation)
                mask->m_QuaternionValues[0] = false;
            ravelon::xform start, stop, ref;
            // The three indices choose the position, rotation and scale values to read. Only
            // "Root" is animated, so each of them is 0; -1, as in the second call, means that
            // there is no such value.
            ravelon::animation::RootXformsFromDeltas(0, 0, 0, *clip->GetBuiltMuscleClip(), table, *mask, start, stop,
                                                     ref);
            EXPECT_NEAR(start.t.x, 1, 1e-5f);
            EXPECT_NEAR(stop.t.z, 6, 1e-5f);
            EXPECT_NEAR(ref.t.x, c.referenceX, 1e-5f);
            EXPECT_NEAR(stop.s.x, 2, 1e-5f);
            EXPECT_NEAR(stop.q.y, c.stopQy, 1e-5f);
            EXPECT_NEAR(start.q.w, 1, 1e-5f);
            // Nothing named: the identity.
            ravelon::animation::RootXformsFromDeltas(-1, -1, -1, *clip->GetBuiltMuscleClip(), table, *mask, start, stop,
                                                     ref);
            // The transforms are reused from the call before, where the stop had a z of 6 and a
            // scale of 2. Zeros and ones here show that the call writes the identity itself and
            // does not merely leave its outputs alone.
            EXPECT_EQ(stop.t.x, 0.0f);
            EXPECT_EQ(stop.q.w, 1.0f);
            EXPECT_EQ(stop.s.y, 1.0f);
            // The mask was laid out from the set's value constant and both came from heap, so they
            // are returned to that same heap in reverse order, before it goes out of scope.
            ravelon::DestroyValueArrayMask(mask, heap);
            ravelon::animation::FreeAnimationSetBindings(set, heap);
        }
    }

    // A curve without a type cannot be bound, so the build reports its property, path and clip
    // name and leaves it out. As it was the only curve, the result is a null constant and not an
    // empty one.
    TEST_F(AnimationClipSampling, CurvesWithoutATypeAreSkippedWithAnError)
    {
        AnimationClip* clip = NewClip("typeless");
        clip->AppendFloatCurve(MakeCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}), "arm", nullptr, "m_Value", nullptr);
        clip->BuildMuscleClip();
        // Asserted so that the test stops here when nothing was logged, before Errors()[0] is
        // read.
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0],
                  "error: Can't use curve 'm_Value' (arm) in clip 'typeless', because curve type is invalid.");
        EXPECT_EQ(clip->GetBuiltMuscleClip(), nullptr) << "nothing else to build";
    }

    TEST(AnimationClipTime, ComputeClipTimeTable)
    {
        struct Case
        {
            const char* name;
            bool loop;
            // The inputs: time counts in cycles of the clip, while start and stop are in seconds.
            // A rate of 0 or less means no snapping to frames.
            float time, start, stop, cycleOffset, speed, rate;
            float seconds, normalized, cycles;
        };
        // With offset 0.75, time 0.5 becomes 1.25: one cycle done and 0.25 of 2 s, so 0.5 s. Speed
        // -1 mirrors 0.25 to 0.75, and minus zero does the same, which a plain speed < 0 test
        // would miss. Rate 10 turns 0.26 s into 2.6 frames, rounds to 3 and gives 0.3 s, and the
        // normalized time follows the snapped seconds. When the clip has no length, normalized
        // stays 0.5 because there is no range to divide by.
        const Case cases[] = {
            {"inside, not looping", false, 0.25f, 0, 2, 0, 1, 0, 0.5f, 0.25f, 0},
            {"past the end clamps", false, 1.75f, 0, 2, 0, 1, 0, 2.0f, 1.0f, 0},
            {"before the start clamps", false, -0.5f, 1, 3, 0, 1, 0, 1.0f, 0.0f, 0},
            {"looping keeps the fraction", true, 2.25f, 0, 2, 0, 1, 0, 0.5f, 0.25f, 2},
            {"looping at a whole cycle starts over", true, 1.0f, 0, 2, 0, 1, 0, 0.0f, 0.0f, 1},
            {"looping backwards from below zero", true, -0.25f, 0, 2, 0, 1, 0, 1.5f, 0.75f, 0},
            {"cycle offset shifts the loop", true, 0.5f, 0, 2, 0.75f, 1, 0, 0.5f, 0.25f, 1},
            {"negative speed mirrors", false, 0.25f, 0, 2, 0, -1, 0, 1.5f, 0.75f, 0},
            {"minus zero speed mirrors too", false, 0.25f, 0, 2, 0, -0.0f, 0, 1.5f, 0.75f, 0},
            {"a rate quantises the seconds", false, 0.26f, 0, 1, 0, 1, 10, 0.3f, 0.3f, 0},
            {"a zero-length clip is not quantised", false, 0.5f, 1, 1, 0, 1, 10, 1.0f, 0.5f, 0},
            {"start offset", false, 0.5f, 10, 12, 0, 1, 0, 11.0f, 0.5f, 0},
            {"past the end of a clip from 2 s", false, 1.5f, 2, 4, 0, 1, 0, 4.0f, 1.0f, 0},
            {"before the start of a clip from 2 s", false, -0.5f, 2, 4, 0, 1, 0, 2.0f, 0.0f, 0},
            {"a negative speed plays a loop backwards", true, 0.25f, 0, 1, 0, -1, 0, 0.75f, 0.75f, 0},
            // Snapped to whole 1/30 s from 0, not from the start: 0.51 s is frame 15.
            {"a rate snaps from zero", false, 0.5f, 0.01f, 1.01f, 0, 1, 30, 0.5f, 0.49f, 0},
            {"a rate of -1 leaves the time", false, 0.26f, 0, 1, 0, 1, -1, 0.26f, 0.26f, 0},
        };
        for (const Case& c : cases)
        {
            // No case expects -1, so an output that ComputeClipTime fails to write shows up as a
            // mismatch.
            float normalized = -1, cycles = -1;
            const float seconds = ComputeClipTime(c.loop, normalized, cycles, c.time < 0, c.time, c.start, c.stop,
                                                  c.cycleOffset, c.speed, c.rate);
            EXPECT_NEAR(seconds, c.seconds, 1e-5f) << c.name;
            EXPECT_NEAR(normalized, c.normalized, 1e-5f) << c.name;
            // Cycles are whole numbers, so they are compared exactly.
            EXPECT_EQ(cycles, c.cycles) << c.name;
        }
    }

    class AnimationClipEvents : public AnimationFixture
    {
    };

    // A window runs from previousTime, which is excluded, to currentTime, which is included. Two
    // windows that meet at a time therefore fire an event there once, not twice or not at all.
    TEST_F(AnimationClipEvents, WindowsFireExactlyTheCrossedEvents)
    {
        struct Case
        {
            const char* name;
            std::vector<float> events;
            bool loop;
            float duration;
            float previous, current, speed;
            bool zeroInLastCycle;
            std::vector<float> fired;
        };
        // From 0.9 to 2.1 the events at 0 and 0.5 are crossed at 1.0, 1.5 and 2.0; the 2.0 is time
        // zero of the last cycle and goes away when zeroInLastCycle is false. Going back from 0.8
        // to 0.2 fires 0.5 and then 0.2, while 0.9 lies outside. Without looping, 2.75 adds no 1.5
        // or 2.5.
        const Case cases[] = {
            {"forward over three cycles", {0, 0.5f}, true, 1, 0.9f, 2.1f, 1, true, {1.0f, 1.5f, 2.0f}},
            {"time zero held back in the last cycle", {0, 0.5f}, true, 1, 0.9f, 2.1f, 1, false, {1.0f, 1.5f}},
            {"backward, last to first", {0.2f, 0.5f, 0.9f}, false, 1, 0.8f, 0.2f, 1, true, {0.5f, 0.2f}},
            {"equal times fire nothing", {0.5f}, false, 1, 0.5f, 0.5f, 1, true, {}},
            {"forward excludes the previous time", {0.25f, 0.5f}, false, 1, 0.25f, 0.5f, 1, true, {0.5f}},
            {"forward with a negative speed fires nothing", {0.5f}, false, 1, 0.25f, 0.75f, -1, true, {}},
            {"not looping: one cycle only", {0.5f}, false, 1, 0.25f, 2.75f, 1, true, {0.5f}},
        };
        for (const Case& c : cases)
        {
            AnimationClip* clip = NewClip(c.name);
            AnimationClip::Events events;
            for (float t : c.events)
            {
                AnimationEvent e;
                e.time = t;
                events.push_back(e);
            }
            clip->SetEvents(events);
            clip->AppendFloatCurve(MakeCurve({{0, 0, 1, 1}, {c.duration, 1, 1, 1}}), "", TypeOf<GameObject>(), "x",
                                   nullptr);
            // Start and stop fix the length of a cycle. It is 1 s in every case here, so the
            // window's times read the same in cycles and in seconds.
            clip->GetSettings().m_StartTime = 0;
            clip->GetSettings().m_StopTime = c.duration;
            clip->GetSettings().m_LoopTime = c.loop;
            clip->BuildMuscleClip();
            AnimationClipEventWindow window;
            window.previousTime = c.previous;
            window.currentTime = c.current;
            window.speed = c.speed;
            window.fireTimeZeroInLastCycle = c.zeroInLastCycle;
            const std::vector<float> fired = clip->EventTimesInWindow(window);
            // The sizes must agree before the loop runs, since it indexes the expected list by the
            // fired one.
            ASSERT_EQ(fired.size(), c.fired.size()) << c.name;
            for (size_t i = 0; i < fired.size(); ++i)
                EXPECT_NEAR(fired[i], c.fired[i], 1e-5f) << c.name << " #" << i;
        }
    }

    // A window spanning a billion cycles of a looping clip (a damaged time, a runaway speed)
    // stops at 2^20 cycles instead of walking them all: the animator's event pass must end.
    TEST_F(AnimationClipEvents, AWindowOfEndlessCyclesStopsAtTheCycleCap)
    {
        AnimationClip* clip = NewClip();
        AnimationEvent e;
        e.time = 0.5f;
        clip->SetEvents({e});
        clip->AppendFloatCurve(MakeCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}), "", TypeOf<GameObject>(), "x", nullptr);
        clip->GetSettings().m_StartTime = 0;
        clip->GetSettings().m_StopTime = 1;
        clip->GetSettings().m_LoopTime = true;
        clip->BuildMuscleClip();
        AnimationClipEventWindow window;
        window.previousTime = 0.0f;
        window.currentTime = 1e9f;
        const std::vector<float> fired = clip->EventTimesInWindow(window);
        // One event per cycle gives 2^20 = 1048576 entries. The last is in cycle 1048575, at
        // 1048575.5, which a float still holds exactly.
        ASSERT_EQ(fired.size(), size_t(1) << 20);
        EXPECT_FLOAT_EQ(fired.front(), 0.5f);
        EXPECT_FLOAT_EQ(fired.back(), float((1 << 20) - 1) + 0.5f);
    }

    // A loop without length has no cycles to step through, so the events must be scanned a single
    // time. The window goes from 0.5 back to 0 and includes its end, so the event at 0 fires once.
    TEST_F(AnimationClipEvents, BackwardWindowOnAZeroLengthLoopScansOnce)
    {
        AnimationClip* clip = NewClip();
        AnimationEvent e;
        e.time = 0;
        clip->SetEvents({e});
        clip->GetSettings().m_StartTime = 0;
        clip->GetSettings().m_StopTime = 0;
        clip->GetSettings().m_LoopTime = true;
        clip->BuildMuscleClip();
        // The case depends on the build keeping the zero length set above; with a longer clip the
        // window would be an ordinary one.
        ASSERT_EQ(clip->MotionDuration(), 0.0f);
        AnimationClipEventWindow window;
        window.previousTime = 0.5f;
        window.currentTime = 0.0f;
        EXPECT_EQ(clip->EventTimesInWindow(window), std::vector<float>({0.0f}));
    }
} // namespace animation_clip_tests
