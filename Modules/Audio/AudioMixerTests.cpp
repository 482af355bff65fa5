// Audio mixers: the constant's reader against blobs that do not hold what they claim, the
// runtime's maths (decibels, curves, faders, the duck), and mixers running on the kit's null
// output, paced by the test's clock, with a capture unit on the kit's master group: snapshot
// transitions in the mixed level, sends ducking another group, mute and solo, suspension,
// and a damaged mixer that routes nothing.
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioModuleTestFixture.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/GfxDevice/Plugins.h"

#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio_mixer_tests
{
    using AudioTest::FirstChannelCapture;
    using AudioTest::FirstChannelCaptureRead;
    using AudioTest::LogCapture;
    using AudioTest::ManagerFixture;

    // Master <- Music, Master <- Voice; a duck on Music fed by a send on Voice; snapshots
    // "Loud" (all at 0 dB) and "Quiet" (Music at -20 dB); Music's volume exposed.
    // Parameters: 0 Master volume, 1 Music volume, 2 Voice volume, 3 send level, 4..10 the
    // duck's threshold, ratio, attack, release, make-up, knee, side-chain mix.
    MixerConstant MixerTestConstant()
    {
        MixerConstant c;
        const char* names[] = {"Master", "Music", "Voice"};
        // The loop index is used three ways: group 0 is the master with parent -1, groups 1 and 2
        // hang below it, and group g takes its volume from parameter g. So values[1] in a snapshot
        // is Music's volume in decibels. A parent has to come before its children; the reader's
        // cases below refuse the reverse.
        for (int g = 0; g < 3; ++g)
        {
            MixerConstant::Group group;
            group.name = names[g];
            group.parent = g == 0 ? -1 : 0;
            group.volumeParameter = g;
            // The GUIDs differ in their first word (100, 101, 102). The tests address a group by
            // this GUID, passed to MakeGroup, and not by its index.
            group.guid.words[0] = 100 + uint32_t(g);
            c.groups.push_back(group);
        }
        MixerConstant::Effect duck;
        duck.type = int32_t(MixerEffectType::kDuckVolume);
        duck.group = 1;
        duck.name = "Duck Volume";
        for (int p = 4; p <= 10; ++p)
            duck.parameters.push_back(p);
        MixerConstant::Effect send;
        send.type = int32_t(MixerEffectType::kSend);
        send.group = 2;
        // The send's target is an index into c.effects, so the duck has to stay first in the list
        // built below. Putting another effect in front of it would make the send feed that one.
        send.sendTarget = 0;
        send.wetParameter = 3;
        send.name = "Send";
        c.effects = {duck, send};
        c.sideChainBufferCount = 1;
        MixerConstant::Snapshot loud;
        // Eleven values in parameter order: three volumes and the send level at 0 dB, then
        // threshold -40 dB, ratio 10, attack 0.01 s, release 0.05 s, no make-up gain, a hard knee
        // and a full side-chain mix. Each snapshot must hold a value for every parameter, or the
        // reader refuses the blob.
        loud.values = {0, 0, 0, 0, -40, 10, 0.01f, 0.05f, 0, 0, 1};
        MixerConstant::Snapshot quiet = loud;
        // The two snapshots differ in this one value, so a transition between them moves nothing
        // but Music's volume.
        quiet.values[1] = -20;
        c.snapshots = {loud, quiet};
        // Exposed index 0 stands for parameter 1. MakeMixer gives the first exposed entry the name
        // "MusicVolume", which is how the tests reach it.
        c.exposedParameters = {1};
        return c;
    }

    void ExpectSameConstant(const MixerConstant& a, const MixerConstant& b)
    {
        // The sizes are asserted before the loops, since the loops index both constants by a's
        // size. A failed ASSERT leaves this helper but not the test that called it, so the caller
        // goes on to its next statement.
        ASSERT_EQ(a.groups.size(), b.groups.size());
        for (size_t g = 0; g < a.groups.size(); ++g)
        {
            EXPECT_EQ(a.groups[g].name, b.groups[g].name);
            EXPECT_EQ(a.groups[g].parent, b.groups[g].parent);
            EXPECT_EQ(a.groups[g].volumeParameter, b.groups[g].volumeParameter);
            EXPECT_EQ(a.groups[g].pitchParameter, b.groups[g].pitchParameter);
            EXPECT_EQ(a.groups[g].mute, b.groups[g].mute);
            EXPECT_EQ(a.groups[g].solo, b.groups[g].solo);
            EXPECT_EQ(a.groups[g].bypassEffects, b.groups[g].bypassEffects);
            EXPECT_TRUE(a.groups[g].guid == b.groups[g].guid);
        }
        ASSERT_EQ(a.effects.size(), b.effects.size());
        for (size_t e = 0; e < a.effects.size(); ++e)
        {
            EXPECT_EQ(a.effects[e].type, b.effects[e].type);
            EXPECT_EQ(a.effects[e].group, b.effects[e].group);
            EXPECT_EQ(a.effects[e].sendTarget, b.effects[e].sendTarget);
            EXPECT_EQ(a.effects[e].wetParameter, b.effects[e].wetParameter);
            EXPECT_EQ(a.effects[e].linkedEffect, b.effects[e].linkedEffect);
            EXPECT_EQ(a.effects[e].bypass, b.effects[e].bypass);
            EXPECT_EQ(a.effects[e].parameters, b.effects[e].parameters);
            EXPECT_EQ(a.effects[e].name, b.effects[e].name);
        }
        ASSERT_EQ(a.snapshots.size(), b.snapshots.size());
        for (size_t s = 0; s < a.snapshots.size(); ++s)
        {
            EXPECT_EQ(a.snapshots[s].values, b.snapshots[s].values);
            EXPECT_EQ(a.snapshots[s].curve, b.snapshots[s].curve);
            EXPECT_EQ(a.snapshots[s].overrideCurves, b.snapshots[s].overrideCurves);
            EXPECT_EQ(a.snapshots[s].overrideParameters, b.snapshots[s].overrideParameters);
        }
        EXPECT_EQ(a.exposedParameters, b.exposedParameters);
        EXPECT_EQ(a.sideChainBufferCount, b.sideChainBufferCount);
    }

    TEST(MixerConstantReader, ReadsBackWhatWasWritten)
    {
        // The smallest constant the reader takes: one group and one snapshot, with no effects and
        // no snapshot values. A count of 0 for groups or for snapshots is refused in the cases
        // below.
        MixerConstant minimal;
        minimal.groups.resize(1);
        minimal.groups[0].name = "Master";
        minimal.snapshots.resize(1);
        MixerConstant full = MixerTestConstant();
        // The flags are spread over different groups and an effect, so that a flag read back from
        // the wrong record shows up in the comparison.
        full.groups[2].mute = true;
        full.groups[1].solo = true;
        full.groups[2].bypassEffects = true;
        full.effects[1].bypass = true;
        full.snapshots[1].curve = int32_t(MixerCurve::kSmooth);
        // The two override lists run in parallel: parameter 1 steps at the end and parameter 3
        // moves linearly, while the other parameters follow the snapshot's own smooth curve.
        full.snapshots[1].overrideParameters = {1, 3};
        full.snapshots[1].overrideCurves = {int32_t(MixerCurve::kStepAtEnd), int32_t(MixerCurve::kLinear)};
        for (const MixerConstant* c : {&minimal, &full})
        {
            const std::vector<uint8_t> blob = WriteMixerConstant(*c);
            MixerConstant back;
            std::string error;
            ASSERT_TRUE(ReadMixerConstant(blob.data(), blob.size(), back, error)) << error;
            ExpectSameConstant(*c, back);
        }
        // No bytes at all is a valid, empty constant. That differs from a blob that is present but
        // too short, which is refused as shorter than its header.
        MixerConstant empty;
        std::string error;
        EXPECT_TRUE(ReadMixerConstant(nullptr, 0, empty, error));
        EXPECT_TRUE(empty.Empty());
    }

    // Writes a 64-bit value into the blob at `at`.
    void PatchMixerBlob(std::vector<uint8_t>& blob, size_t at, int64_t value, size_t width = 8)
    {
        // With a width of 4 the first four bytes of the value in memory are copied, its low half
        // on a little-endian machine, so a 32-bit count can be changed without touching the field
        // after it. memcpy is used because `at` need not suit the alignment of a 64-bit value. The
        // caller keeps at + width inside the blob.
        std::memcpy(blob.data() + at, &value, width);
    }

    TEST(MixerConstantReader, RefusesBlobsThatDoNotHoldWhatTheyClaim)
    {
        using Edit = std::function<void(MixerConstant&)>;
        using Patch = std::function<void(std::vector<uint8_t>&)>;
        // Each case damages the mixer in one of two places. An edit changes the constant before it
        // is written, which suits indices that the writer passes through; a patch changes the
        // written bytes, which suits counts, offsets and lengths. The unused one is null, and an
        // empty std::function tests as false. The reason is a part of the expected error text, not
        // the whole of it.
        const struct
        {
            const char* what;
            Edit edit;
            Patch patch;
            const char* reason;
        } cases[] = {
            {"short header", nullptr, [](std::vector<uint8_t>& b) { b.resize(100); }, "shorter than its header"},
            {"no groups", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 0, 0, 4); }, "group count 0"},
            {"huge group count", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 0, 0x7fffffff, 4); },
             "group count"},
            {"no snapshots", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 56, 0, 4); }, "snapshot count 0"},
            {"effect count beyond the blob", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 24, 4000, 4); },
             "effect records run past"},
            {"group records beyond the end", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 8, 1 << 20); },
             "group records lie outside"},
            {"group records before the start", nullptr,
             [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 8, INT64_MIN); }, "group records lie outside"},
            {"missing group records", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 8, 0); },
             "group records are missing"},
            {"more side-chains than effects", nullptr, [](std::vector<uint8_t>& b) { PatchMixerBlob(b, 48, 9, 4); },
             "side-chain"},
            {"names cut short", nullptr,
             [](std::vector<uint8_t>& b)
             {
                 // The 64-bit offset stored at byte 120 counts from its own position, so the
                 // effect names begin at 120 + relative. Keeping three bytes of them leaves the
                 // records before them whole and the first name without its end, so the check on
                 // the names is the one that fails.
                 int64_t relative = 0;
                 std::memcpy(&relative, b.data() + 120, 8);
                 b.resize(size_t(120 + relative + 3));
             },
             "effect names run past"},
            {"master with a parent", [](MixerConstant& c) { c.groups[0].parent = 1; }, nullptr, "group 0 names parent"},
            {"parent named after the child", [](MixerConstant& c) { c.groups[1].parent = 2; }, nullptr,
             "group 1 names parent 2"},
            {"group is its own parent", [](MixerConstant& c) { c.groups[2].parent = 2; }, nullptr,
             "group 2 names parent 2"},
            {"volume parameter out of range", [](MixerConstant& c) { c.groups[1].volumeParameter = 11; }, nullptr,
             "names a parameter"},
            {"effect on a missing group", [](MixerConstant& c) { c.effects[0].group = 3; }, nullptr, "sits on group 3"},
            {"send to a missing effect", [](MixerConstant& c) { c.effects[1].sendTarget = 2; }, nullptr,
             "names an effect"},
            {"negative send target", [](MixerConstant& c) { c.effects[1].sendTarget = -2; }, nullptr,
             "names an effect"},
            {"wet parameter out of range", [](MixerConstant& c) { c.effects[1].wetParameter = 99; }, nullptr,
             "wet-level"},
            {"effect parameter out of range", [](MixerConstant& c) { c.effects[0].parameters[3] = -1; }, nullptr,
             "names parameter -1"},
            {"plug-in name past the list", [](MixerConstant& c) { c.effects[0].type = 1002; }, nullptr,
             "plug-in name 2"},
            {"snapshot short of values", [](MixerConstant& c) { c.snapshots[1].values.pop_back(); }, nullptr,
             "holds 10 values of 11"},
            {"override of a missing parameter",
             [](MixerConstant& c)
             {
                 // The parameters are numbered 0 to 10, so 11 is the first index past them. The
                 // curve list gets one entry as well, to keep the two lists the same length.
                 c.snapshots[1].overrideParameters = {11};
                 c.snapshots[1].overrideCurves = {0};
             },
             nullptr, "overrides parameter 11"},
            {"exposed parameter out of range",
             [](MixerConstant& c) {
                 // The first entry is valid and the second is not, so the reader has to check past
                 // the start of the list.
                 c.exposedParameters = {0, 12};
             },
             nullptr, "exposes parameter 12"},
        };
        for (const auto& c : cases)
        {
            // A new constant for each case, so that an edit cannot carry over into the next one.
            MixerConstant constant = MixerTestConstant();
            if (c.edit)
                c.edit(constant);
            std::vector<uint8_t> blob = WriteMixerConstant(constant);
            if (c.patch)
                c.patch(blob);
            // The output starts out filled. The last check of the loop can then tell a refusal
            // that empties it from one that leaves the old content standing.
            MixerConstant out = MixerTestConstant();
            std::string error;
            EXPECT_FALSE(ReadMixerConstant(blob.data(), blob.size(), out, error)) << c.what;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
            EXPECT_TRUE(out.Empty()) << c.what;
        }
    }

    // The fuzz target's seeds, written when asked (KOLVI_WRITE_FUZZ_SEEDS=1): the checked-in
    // ones are what the writer makes today.
    TEST(MixerConstantReader, FuzzSeeds)
    {
        MixerConstant minimal;
        minimal.groups.resize(1);
        minimal.groups[0].name = "Master";
        minimal.snapshots.resize(1);
        MixerConstant overrides = MixerTestConstant();
        overrides.snapshots[1].overrideParameters = {1};
        overrides.snapshots[1].overrideCurves = {int32_t(MixerCurve::kStepAtEnd)};
        std::vector<uint8_t> outside = WriteMixerConstant(MixerTestConstant());
        // The snapshot records' offset lies at byte 64, eight bytes after their count at 56, just
        // as the group records' offset at 8 follows the count at 0. An offset of 1 << 20 points
        // far past the end of this blob.
        PatchMixerBlob(outside, 64, 1 << 20);
        const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
            {"minimal", WriteMixerConstant(minimal)},
            {"duck-and-send", WriteMixerConstant(MixerTestConstant())},
            {"overrides", WriteMixerConstant(overrides)},
            {"snapshots-outside", outside},
        };
        const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "audio") + "/MixerConstant";
        const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS");
        for (const auto& [name, bytes] : seeds)
        {
            const std::string path = folder + "/" + name;
            // Only the first character counts, so a value of "0" or an unset variable leaves the
            // files alone. After writing, the comparison below still runs, now on the file just
            // written.
            if (write != nullptr && write[0] == '1')
            {
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, bytes.data(), bytes.size())) << path;
            }
            // Without the variable this compares the stored seeds with today's writer byte for
            // byte, so a change to the blob's layout fails here until the seeds are written again.
            EXPECT_EQ(FuzzCorpusFiles::ReadFile(path), bytes) << path;
        }
    }

    TEST(MixerMaths, DecibelsToLinearAndTheSuspendThreshold)
    {
        // A tolerance of 0 demands the exact value: silence at and below -80 dB, and exactly 1 at
        // 0 dB. The row at -79.9 dB, 10^(-79.9 / 20) = 1.0116e-4, shows that the cut to 0 does not
        // begin above -80 dB.
        const struct
        {
            float decibels, linear, tolerance;
        } cases[] = {
            {-80.0f, 0.0f, 0.0f},     {-120.0f, 0.0f, 0.0f},  {0.0f, 1.0f, 0.0f},          {-20.0f, 0.1f, 0.002f},
            {-6.0206f, 0.5f, 0.003f}, {6.0206f, 2.0f, 0.01f}, {-79.9f, 1.0116e-4f, 2e-6f},
        };
        for (const auto& c : cases)
            EXPECT_NEAR(MixerDSP::DecibelsToLinear(c.decibels), c.linear, c.tolerance) << c.decibels;
        // A suspend threshold of -80 dB as a power: 10^(-80 / 10).
        EXPECT_NEAR(MixerDSP::FastExp2(3.322996f * -80.0f * 0.1f), 1e-8f, 1e-10f);
        // An exponent far below the floor gives 2^-127, a subnormal number that is still greater
        // than 0. Reaching exactly 0 at -80 dB is therefore the work of DecibelsToLinear, not of
        // this function.
        EXPECT_EQ(MixerDSP::FastExp2(-1000.0f), std::ldexp(1.0f, -127));
        // 8 is a pure power of two, so the exponent bits carry the answer and the tolerance is
        // tight. 0.01 on the next line needs the mantissa polynomial too and gets a hundred times
        // the room.
        EXPECT_NEAR(MixerDSP::FastLog2(8.0f), 3.0f, 1e-4f);
        EXPECT_NEAR(MixerDSP::FastLog2(0.01f), std::log2(0.01f), 0.01f);
    }

    // The duck's definition and its record agree: the record starts at the definitions'
    // defaults, and each default lies in its range.
    TEST(MixerMaths, DuckParameterDefinitionsMatchTheDuckRecord)
    {
        const AudioPluginParameterDefinition* p = AudioMixerRuntime::GetDuckParameters();
        const char* names[] = {"Threshold",    "Ratio", "Attack Time",  "Release Time",
                               "Make-up Gain", "Knee",  "Sidechain Mix"};
        const MixerDSP::Duck duck;
        for (int i = 0; i < MixerDSP::kDuckParameterCount; ++i)
        {
            SCOPED_TRACE(names[i]);
            EXPECT_STREQ(p[i].name, names[i]);
            EXPECT_EQ(p[i].defaultValue, duck.parameters[i]);
            EXPECT_LE(p[i].minimum, p[i].defaultValue);
            EXPECT_GE(p[i].maximum, p[i].defaultValue);
            // The side-chain mix is kept as 0 to 1 and shown as a percentage, so a stored 1.0
            // appears as 100.
            EXPECT_EQ(p[i].displayScale, i == 6 ? 100.0f : 1.0f);
            // Indices 2 and 3, the attack and release times, have a display exponent of 3; the
            // other five have 1.
            EXPECT_EQ(p[i].displayExponent, i == 2 || i == 3 ? 3.0f : 1.0f);
        }
        EXPECT_STREQ(p[1].unit, "%");
        EXPECT_STREQ(
            p[6].description,
            "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.");
    }

    TEST(MixerMaths, SnapshotCurvesFromStartToTarget)
    {
        // All rows run from 0 to 10, so the value is ten times the curve's fraction. Smooth is 3e²
        // - 2e³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, hence 1.5625. At -0.5 the bare
        // formula would give 1, so the expected 0 shows that progress is clamped first. Step at
        // start jumps as soon as progress exceeds 0, step at end waits for exactly 1, and an
        // unknown curve keeps the start value.
        const struct
        {
            MixerCurve curve;
            float e, value;
        } cases[] = {
            {MixerCurve::kLinear, 0.25f, 2.5f},
            {MixerCurve::kSmooth, 0.5f, 5.0f},
            {MixerCurve::kSmooth, 0.25f, 1.5625f},
            {MixerCurve::kSmooth, -0.5f, 0.0f},
            {MixerCurve::kSquared, 0.5f, 2.5f},
            {MixerCurve::kSquareRoot, 0.25f, 5.0f},
            {MixerCurve::kStepAtStart, 0.0f, 0.0f},
            {MixerCurve::kStepAtStart, 1e-6f, 10.0f},
            {MixerCurve::kStepAtEnd, 0.999f, 0.0f},
            {MixerCurve::kStepAtEnd, 1.0f, 10.0f},
            {MixerCurve(9), 0.5f, 0.0f},
        };
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ(MixerDSP::CurveValue(int32_t(c.curve), 0.0f, 10.0f, c.e), c.value)
                << int(c.curve) << " at " << c.e;
    }

    TEST(MixerMaths, FaderRampsAcrossABlockAndPassesUnityThrough)
    {
        MixerDSP::Fader fader;
        fader.SetUp(48000);
        fader.flags.store(MixerDSP::Fader::kApplyGain);
        fader.targetGain.store(0.5f);
        const float in[4] = {1, 1, 1, 1};
        float out[4] = {};
        fader.Process(in, out, 4, 1);
        // The ramp starts from the old gain 0 and moves by 0.5 / 4 = 0.125 per frame, with the
        // first frame still at the old gain. The target itself is reached at the first frame of
        // the next block, which is why the second call gives a flat 0.5.
        EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f}));
        fader.Process(in, out, 4, 1);
        EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
        // This target is close enough to 1 to count as unity. The input is then copied as it is,
        // with no ramp up from the previous gain of 0.5 and no trace of the extra 0.0005.
        fader.targetGain.store(1.0005f);
        fader.Process(in, out, 4, 1);
        EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 1, 1})) << "unity copies the input";
        // The fader's set-up for 48 kHz.
        // (Through the fast base-2 pair, within a few per cent.)
        const float exact = 1.0f - std::pow(0.01f, 1.0f / (0.3f * 48000.0f));
        // The exact value is that of a one-pole smoother which falls to 1 per cent in 0.3 s: 14400
        // samples at 48 kHz, so about 0.00032 per sample.
        EXPECT_NEAR(fader.powerCoefficient, exact, exact * 0.06f);
        // The hold lasts two seconds at 48 kHz.
        EXPECT_EQ(fader.holdSamples, 96000);
    }

    TEST(MixerMaths, DuckSettlesAtTheRatioAboveItsThreshold)
    {
        const struct
        {
            float threshold, ratio, sideChain, gain;
        } cases[] = {
            // 0 dB side chain, 20 dB above a -20 dB threshold, ratio 4: 20 × (1/4 - 1) = -15 dB.
            {-20.0f, 4.0f, 1.0f, 0.17783f},
            // Below the threshold: unity.
            {-20.0f, 4.0f, 0.05f, 1.0f},
            // Ratio 1: no reduction.
            {-40.0f, 1.0f, 1.0f, 1.0f},
        };
        for (const auto& c : cases)
        {
            MixerDSP::Duck duck;
            duck.parameters[0] = c.threshold;
            duck.parameters[1] = c.ratio;
            // An attack of 1 ms is 48 samples, so the 4800 samples processed below last a hundred
            // times as long and the final sample shows the settled gain. The side-chain mix stays
            // at its default of 1: the detector then ignores the 0.25 input, which at about -12 dB
            // would itself exceed a -20 dB threshold.
            duck.parameters[2] = 0.001f;
            duck.parameters[5] = 0.0f; // a hard knee
            // The input is constant, so the last output divided by 0.25 is the gain itself. A side
            // chain of 0.05 is about -26 dB, under the -20 dB threshold.
            std::vector<float> in(4800, 0.25f), side(4800, c.sideChain), out(4800);
            duck.Process(in.data(), side.data(), out.data(), 4800, 1, 48000);
            EXPECT_NEAR(out.back() / 0.25f, c.gain, 0.01f) << c.threshold << " " << c.ratio << " " << c.sideChain;
        }
    }

    // --- Mixers on the kit ---

    class MixerFixture : public ManagerFixture
    {
      protected:
        void SetUp() override
        {
            // The base fixture goes first because the lines below need its manager and the kit
            // system behind it.
            ManagerFixture::SetUp();
            ak::DSPDescription d;
            std::strncpy(d.name, "capture", sizeof(d.name) - 1);
            d.read = &FirstChannelCaptureRead;
            // The capture unit keeps a pointer to a member of this fixture, so it must be released
            // before the fixture goes; TearDown does so.
            d.userData = &m_Capture;
            ak::System* system = manager->GetFMODSystem();
            ASSERT_EQ(system->createDSP(&d, &m_CaptureUnit), ak::kOK);
            ak::ChannelGroup* master = nullptr;
            ASSERT_EQ(system->getMasterChannelGroup(&master), ak::kOK);
            // On the kit's master group the unit hears the sum of all that reaches the output, so
            // Level measures mixers and directly played sources together.
            ASSERT_EQ(master->addDSP(m_CaptureUnit, nullptr), ak::kOK);
        }
        void TearDown() override
        {
            // m_Objects holds the mixers at its front, so they are destroyed ahead of the groups
            // and snapshots. All objects go while the kit system still runs; the base fixture is
            // torn down last.
            for (Object* o : m_Objects)
                Object::DestroyAndFree(o);
            m_Objects.clear();
            // GoogleTest runs TearDown even after a fatal failure in SetUp, so the unit may not
            // have been created.
            if (m_CaptureUnit != nullptr)
                m_CaptureUnit->release();
            ManagerFixture::TearDown();
        }

        // Builds a mixer the way loading one does: the blob, the exposed names and the snapshot
        // objects are filled in first, and AwakeFromLoad then works from them. A non-empty `blob`
        // replaces the bytes written from `constant`, but the names and snapshots still come from
        // `constant`, so a damaged mixer has the same objects around it as a sound one.
        AudioMixer* MakeMixer(const MixerConstant& constant, std::vector<uint8_t> blob = {})
        {
            AudioMixer* mixer = Object::Produce<AudioMixer>();
            mixer->Reset();
            mixer->SetName("Mix");
            mixer->m_MixerConstant = blob.empty() ? WriteMixerConstant(constant) : blob;
            // The names run parallel to the constant's exposed parameters, one per entry and in
            // the same order.
            for (size_t i = 0; i < constant.exposedParameters.size(); ++i)
                mixer->m_ExposedParameterNames.push_back(i == 0 ? "MusicVolume" : "Other");
            for (size_t s = 0; s < constant.snapshots.size(); ++s)
            {
                AudioMixerSnapshot* snapshot = Object::Produce<AudioMixerSnapshot>();
                snapshot->Reset();
                snapshot->SetName(s == 0 ? "Loud" : "Quiet");
                snapshot->m_AudioMixer = mixer;
                snapshot->m_SnapshotIndex = int32_t(s);
                mixer->m_Snapshots.push_back(snapshot);
                m_Objects.push_back(snapshot);
            }
            mixer->AwakeFromLoad(kDidLoadFromDisk);
            // Inserted at the front, while snapshots and groups are appended, so that TearDown
            // destroys mixers first.
            m_Objects.insert(m_Objects.begin(), mixer);
            return mixer;
        }
        // The group object carries a mixer and a GUID and no sound state of its own. Two objects
        // with the same GUID therefore mean the same group of the mixer, and tests make a new one
        // whenever they need it. `mixer` may be null, for a group that belongs to none.
        AudioMixerGroup* MakeGroup(AudioMixer* mixer, const MixerGroupGUID& guid)
        {
            AudioMixerGroup* group = Object::Produce<AudioMixerGroup>();
            group->Reset();
            group->m_AudioMixer = mixer;
            for (int i = 0; i < 4; ++i)
                group->m_GroupID.data[i] = guid.words[i];
            m_Objects.push_back(group);
            return group;
        }
        // The constant clip makes the captured level read directly as value × gain: 0.5 through a
        // group at -20 dB gives 0.05. The four-second clip loops so that it cannot run out during
        // a test, and the group is set before Play so that the source starts inside it.
        AudioSource* PlayInto(AudioMixerGroup* group, float value)
        {
            AudioSource* source = AddSource("Source", MakeConstantClip(4 * 48000, value));
            source->SetLoop(true);
            source->SetOutputAudioMixerGroup(group);
            source->Play();
            return source;
        }
        // The largest magnitude of the captured first channel over [from, to) seconds.
        float Level(double from, double to)
        {
            // The lock keeps the capture unit from adding samples while they are scanned. Times
            // count from the start of the capture, so a test adds up its own Run calls: Level(0.2,
            // 0.5) looks at samples 9600 up to 24000. A window past the end of the capture yields
            // 0.
            std::lock_guard<std::mutex> guard(m_Capture.lock);
            float peak = 0.0f;
            for (size_t i = size_t(from * 48000); i < size_t(to * 48000) && i < m_Capture.first.size(); ++i)
                peak = std::max(peak, std::fabs(m_Capture.first[i]));
            return peak;
        }
        // Frames of `step` seconds; the fixture has no frame clock, so each mixer is handed
        // the frame's time first.
        void Run(double seconds, double step = 1.0 / 30.0)
        {
            // The small slack absorbs the rounding of repeated additions. Run(0.5) is meant to
            // make 15 frames of 1/30 s, and a sum that ends a hair below 0.5 must not add a
            // sixteenth.
            for (double t = 0; t < seconds - 1e-9; t += step)
            {
                for (AudioMixer* mixer : manager->GetMixers())
                    mixer->UpdateMixer(float(step));
                // The mixers have set their gains for this frame by now, so the sound produced by
                // the advance already uses them.
                Advance(step);
            }
        }

        FirstChannelCapture m_Capture;
        ak::DSP* m_CaptureUnit = nullptr;
        std::vector<Object*> m_Objects;
    };

    // The fixture for the plug-in tests below.
    using MixerFixtureAccess = MixerFixture;

    TEST_F(MixerFixture, SnapshotTransitionMovesTheGroupGainInTheMix)
    {
        const MixerConstant constant = MixerTestConstant();
        AudioMixer* mixer = MakeMixer(constant);
        PlayInto(MakeGroup(mixer, constant.groups[1].guid), 0.5f);
        Run(0.5);
        // The window opens at 0.2 s to leave out the start, where gains still ramp up. Most
        // windows in these tests skip a little after a change for the same reason.
        EXPECT_NEAR(Level(0.2, 0.5), 0.5f, 0.005f);
        AudioMixerSnapshot* quiet = mixer->FindSnapshot("Quiet");
        ASSERT_NE(quiet, nullptr);
        // The transition begins at 0.5 s on the capture's clock and lasts until 1.0 s, so the
        // window at 0.76 s lies just past its middle. There 0.5 at -10 dB is about 0.158; the
        // tolerance is wide because the level is still falling.
        quiet->TransitionTo(0.5f);
        Run(1.0);
        // Linear in decibels: -10 dB half way, -20 dB at the end.
        EXPECT_NEAR(Level(0.76, 0.77), 0.5f * std::pow(10.0f, -10.0f / 20.0f), 0.02f);
        EXPECT_NEAR(Level(1.1, 1.5), 0.05f, 0.001f);
        float value = 0.0f;
        ASSERT_TRUE(mixer->GetFloat("MusicVolume", value));
        // GetFloat returns the parameter's own unit, decibels, and not the linear gain of 0.1.
        EXPECT_FLOAT_EQ(value, -20.0f);
        // An exposed parameter overrides the snapshots until cleared.
        ASSERT_TRUE(mixer->SetFloat("MusicVolume", -6.0206f));
        EXPECT_FALSE(mixer->SetFloat("NoSuch", 0.0f));
        Run(0.5);
        // -6.0206 dB is a gain of one half: 0.5 × 0.5 = 0.25. Clearing the value afterwards
        // returns to Quiet's -20 dB, as Quiet is still the current snapshot.
        EXPECT_NEAR(Level(1.7, 2.0), 0.25f, 0.003f);
        ASSERT_TRUE(mixer->ClearFloat("MusicVolume"));
        Run(0.5);
        EXPECT_NEAR(Level(2.2, 2.5), 0.05f, 0.001f);
    }

    TEST_F(MixerFixture, SendDucksTheGroupItsDuckSitsOn)
    {
        const MixerConstant constant = MixerTestConstant();
        AudioMixer* mixer = MakeMixer(constant);
        PlayInto(MakeGroup(mixer, constant.groups[1].guid), 0.25f);
        Run(0.5);
        const float alone = Level(0.2, 0.5);
        // With no voice playing, the send delivers silence to the duck's side chain, so the duck
        // leaves the music at its full 0.25.
        EXPECT_NEAR(alone, 0.25f, 0.003f);
        // The voice's group is at -80 dB: it is heard only through the duck it feeds.
        ASSERT_TRUE(mixer->GetRuntime() != nullptr);
        AudioSource* voice = PlayInto(MakeGroup(mixer, constant.groups[2].guid), 0.5f);
        Run(0.5);
        const float ducked = Level(0.8, 1.0);
        // Music 0.25 + voice 0.5 undiminished would be 0.75; the duck takes the music far down
        // (-40 dB threshold, ratio 10).
        EXPECT_LT(ducked, 0.5f + 0.05f);
        voice->Stop(true);
        Run(0.5);
        EXPECT_NEAR(Level(1.3, 1.5), 0.25f, 0.003f) << "the music recovers once the send is quiet";
    }

    TEST_F(MixerFixture, SoloedGroupAndItsChildrenAloneAreHeard)
    {
        MixerConstant c;
        const struct
        {
            const char* name;
            int32_t parent;
            bool solo;
        } groups[] = {{"Master", -1, false}, {"A", 0, true}, {"B", 0, false}, {"A1", 1, false}, {"B1", 2, false}};
        for (const auto& g : groups)
        {
            MixerConstant::Group group;
            group.name = g.name;
            group.parent = g.parent;
            group.solo = g.solo;
            // Both numbers are taken before the push: group g gets parameter g and a GUID that
            // starts with g + 1.
            group.volumeParameter = int32_t(c.groups.size());
            group.guid.words[0] = uint32_t(c.groups.size()) + 1;
            c.groups.push_back(group);
        }
        c.snapshots.resize(1);
        c.snapshots[0].values.assign(c.groups.size(), 0.0f);
        AudioMixer* mixer = MakeMixer(c);
        ASSERT_TRUE(mixer->EnsureRuntime());
        // A is soloed, so A and its child A1 stay audible and the rest count as muted. The master
        // is among these, yet A1 is still heard through it: muting redirects what is routed
        // straight into a group and does not silence its children.
        const bool muted[] = {true, false, true, false, true};
        for (size_t g = 0; g < c.groups.size(); ++g)
            EXPECT_EQ(mixer->GetRuntime()->IsGroupMuted(int32_t(g)), muted[g]) << groups[g].name;
        // A source routed to a muted group plays into the silent mute group.
        PlayInto(MakeGroup(mixer, c.groups[2].guid), 0.5f);
        PlayInto(MakeGroup(mixer, c.groups[3].guid), 0.125f);
        // The two levels tell the groups apart. If B were heard as well, the result would be 0.625
        // instead of A1's 0.125.
        Run(0.5);
        EXPECT_NEAR(Level(0.2, 0.5), 0.125f, 0.002f);
    }

    TEST_F(MixerFixture, SilentMixerSuspendsAndWakesForASource)
    {
        const MixerConstant constant = MixerTestConstant();
        AudioMixer* mixer = MakeMixer(constant);
        ASSERT_TRUE(mixer->EnsureRuntime());
        EXPECT_TRUE(mixer->GetRuntime()->IsSuspended()) << "nothing plays: suspended at once";
        AudioSource* source = PlayInto(MakeGroup(mixer, constant.groups[1].guid), 0.5f);
        Run(0.3);
        EXPECT_FALSE(mixer->GetRuntime()->IsSuspended());
        EXPECT_NEAR(Level(0.1, 0.3), 0.5f, 0.005f);
        source->Stop(true);
        // A second of silence before it may suspend again.
        Run(0.5);
        EXPECT_FALSE(mixer->GetRuntime()->IsSuspended());
        // Together with the 0.5 s before it this makes 1.5 s without a source, past the second the
        // mixer waits.
        Run(1.0);
        EXPECT_TRUE(mixer->GetRuntime()->IsSuspended());
    }

    // A tap on a group keeps what the group outputs, up to its room, and passes it on; muted
    // it still keeps it but the group is silent past it; a reload of the audio system gives
    // it a new unit; removed, it hears nothing more.
    TEST_F(MixerFixture, ATapKeepsWhatItsGroupOutputsAndAMutedTapSilencesIt)
    {
        const MixerConstant constant = MixerTestConstant();
        AudioMixer* mixer = MakeMixer(constant);
        AudioMixerGroup* music = MakeGroup(mixer, constant.groups[1].guid);
        // Room is counted in samples. The large tap is meant to hold the whole test and the small
        // one to fill up within the first run.
        MixerSinkCapture tap(48000 * 8);
        MixerSinkCapture small(1000);
        mixer->AddSink(music, &tap);
        mixer->AddSink(music, &small);
        mixer->AddSink(MakeGroup(nullptr, constant.groups[2].guid), &tap);
        EXPECT_EQ(mixer->GetSinkCount(), 2u) << "a group of no mixer of its own is refused";
        PlayInto(music, 0.5f);
        Run(0.3);
        // Callers start from the middle of the samples that interest them, so the ramp at the
        // beginning does not decide the result.
        const auto peak = [](const std::vector<float>& samples, size_t from)
        {
            float p = 0.0f;
            for (size_t i = from; i < samples.size(); ++i)
                p = std::max(p, std::fabs(samples[i]));
            return p;
        };
        std::vector<float> heard = tap.Samples();
        ASSERT_GT(heard.size(), 2u * 48000 / 10);
        EXPECT_NEAR(peak(heard, heard.size() / 2), 0.5f, 0.005f) << "the group's sound";
        EXPECT_EQ(small.Samples().size(), 1000u) << "no more than its room";
        EXPECT_NEAR(Level(0.1, 0.3), 0.5f, 0.005f) << "passed on unchanged";

        tap.SetMuted(true);
        // The sample count is noted before the run, so that the later check looks at samples taken
        // while the tap was muted and not at the earlier ones.
        const size_t before = tap.Samples().size();
        Run(0.3);
        EXPECT_LT(Level(0.45, 0.6), 1e-6f) << "silent past a muted tap";
        heard = tap.Samples();
        EXPECT_GT(heard.size(), before);
        EXPECT_NEAR(peak(heard, before + (heard.size() - before) / 2), 0.5f, 0.005f) << "which still hears it";
        tap.SetMuted(false);

        manager->ShutdownReinitialize();
        const size_t reloaded = tap.Samples().size();
        // The sources are started again after the reload, now at 0.25 where the first run used
        // 0.5. Samples kept from before the reload could therefore not pass for new ones.
        PlayInto(music, 0.25f);
        Run(0.3);
        heard = tap.Samples();
        EXPECT_NEAR(peak(heard, reloaded + (heard.size() - reloaded) / 2), 0.25f, 0.005f)
            << "the tap hears on after a reload";

        // The mixer holds the addresses of two taps that live on this test's stack, so both have
        // to be removed before the test returns. The fixture destroys the mixer later than that.
        mixer->RemoveSink(&tap);
        mixer->RemoveSink(&small);
        EXPECT_EQ(mixer->GetSinkCount(), 0u);
        const size_t removed = tap.Samples().size();
        Run(0.1);
        EXPECT_EQ(tap.Samples().size(), removed) << "a removed tap hears nothing more";
    }

    TEST_F(MixerFixture, StartSnapshotIsClampedToTheSnapshots)
    {
        const MixerConstant constant = MixerTestConstant();
        ak::System* system = manager->GetFMODSystem();
        const struct
        {
            int32_t asked, got;
        } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {99, 1}};
        for (const auto& c : cases)
        {
            // Made straight from the constant, without an AudioMixer around it, and gone again at
            // the end of each pass.
            std::unique_ptr<AudioMixerRuntime> runtime = AudioMixerRuntime::Create(constant, system, c.asked, false);
            ASSERT_NE(runtime, nullptr);
            EXPECT_EQ(runtime->GetCurrentSnapshot(), c.got) << c.asked;
            // The start snapshot's values are in force from creation, before any Update: Quiet's
            // -20 dB can be read at once.
            EXPECT_FLOAT_EQ(runtime->GetCurrentValue(1), c.got == 1 ? -20.0f : 0.0f);
            EXPECT_FALSE(runtime->IsSuspended()) << "suspension is off";
        }
    }

    TEST_F(MixerFixture, StepCurvesHoldOrJumpAndOverridesTakeTheirOwn)
    {
        MixerConstant constant = MixerTestConstant();
        constant.snapshots[1].curve = int32_t(MixerCurve::kStepAtEnd);
        constant.snapshots[1].values[2] = -10.0f;
        constant.snapshots[1].overrideParameters = {2};
        constant.snapshots[1].overrideCurves = {int32_t(MixerCurve::kStepAtStart)};
        std::unique_ptr<AudioMixerRuntime> runtime =
            AudioMixerRuntime::Create(constant, manager->GetFMODSystem(), 0, false);
        ASSERT_NE(runtime, nullptr);
        // Update is driven by hand here: 0.25 s of a one-second transition is progress 0.25, and
        // the later 0.75 s brings it to exactly 1, where the step at end finally jumps. A
        // threshold of 0 keeps suspension out of it.
        runtime->TransitionToSnapshot(1, 1.0f);
        runtime->Update(0.25f, 0.0f);
        EXPECT_FLOAT_EQ(runtime->GetCurrentValue(1), 0.0f) << "step at end holds the start";
        EXPECT_FLOAT_EQ(runtime->GetCurrentValue(2), -10.0f) << "the override steps at the start";
        runtime->Update(0.75f, 0.0f);
        EXPECT_FLOAT_EQ(runtime->GetCurrentValue(1), -20.0f);
        // Blending two snapshots by weight: 3 parts Loud, 1 part Quiet.
        runtime->TransitionToSnapshots({0, 1}, {3.0f, 1.0f}, 0.0f);
        // A transition of zero length completes on the next Update even when no time passes. The
        // weights are divided by their sum: (3 × 0 + 1 × -20) / 4 = -5 dB.
        runtime->Update(0.0f, 0.0f);
        EXPECT_FLOAT_EQ(runtime->GetCurrentValue(1), -5.0f);
    }

    TEST_F(MixerFixture, DamagedMixerLoadsEmptyWithOneErrorAndSourcesFallBack)
    {
        const MixerConstant constant = MixerTestConstant();
        std::vector<uint8_t> blob = WriteMixerConstant(constant);
        PatchMixerBlob(blob, 8, 1 << 20);
        // The log is captured before the mixer is made, because the damage is reported while it
        // loads.
        LogCapture log;
        AudioMixer* mixer = MakeMixer(constant, blob);
        EXPECT_EQ(log.Count("The AudioMixer 'Mix' has a damaged mixer constant (the group records lie outside"), 1);
        EXPECT_TRUE(mixer->GetConstant().Empty());
        PlayInto(MakeGroup(mixer, constant.groups[1].guid), 0.5f);
        EXPECT_GE(log.Count("Mixer is not initialized"), 1);
        Run(0.3);
        EXPECT_NEAR(Level(0.1, 0.3), 0.5f, 0.005f) << "the source plays through the manager's groups";
        EXPECT_EQ(mixer->GetRuntime(), nullptr);
    }

    TEST_F(MixerFixture, OutputIntoAnotherMixersGroupAndRefusedCycles)
    {
        const MixerConstant constant = MixerTestConstant();
        AudioMixer* parent = MakeMixer(constant);
        AudioMixer* child = MakeMixer(constant);
        // The child's master group now plays into the parent's Music group, so its sound meets two
        // gains in turn: its own group's and the parent's Music volume.
        child->m_OutputGroup = MakeGroup(parent, constant.groups[1].guid);
        PlayInto(MakeGroup(child, constant.groups[1].guid), 0.5f);
        Run(0.3);
        EXPECT_NEAR(Level(0.1, 0.3), 0.5f, 0.005f);
        // The parent's Music group turns the child down with it.
        parent->TransitionToSnapshot(*parent->FindSnapshot("Quiet"), 0.0f);
        Run(0.3);
        // The child's groups remain at 0 dB; the parent's Music at -20 dB takes 0.5 down to 0.05.
        EXPECT_NEAR(Level(0.45, 0.6), 0.05f, 0.001f);
        // Two mixers routed into each other's groups would feed themselves: both go to the
        // device, each saying so once, and waking a source's mixer still ends.
        LogCapture log;
        parent->m_OutputGroup = MakeGroup(child, constant.groups[2].guid);
        // The parent is already running, so its changed output is applied by routing it
        // explicitly.
        parent->RouteMixer();
        // Both mixers carry the name "Mix", so the two reports, one from each, have the same text
        // and are counted together.
        EXPECT_EQ(log.Count("Invalid AudioMixerGroup output for mixer: Mix, routing directly to device output."), 2);
        PlayInto(MakeGroup(child, constant.groups[1].guid), 0.25f);
        Run(0.3);
        // Two sources now play in the child's Music group at 0 dB: 0.5 + 0.25 = 0.75. Still routed
        // through the parent's Quiet they would come to 0.075.
        EXPECT_NEAR(Level(0.75, 0.9), 0.75f, 0.005f) << "the child is heard from the device, no longer through Quiet";
    }
} // namespace audio_mixer_tests

// --- Effect plug-ins ---

namespace audio_plugin_tests
{
    using AudioTest::LogCapture;

    // A plug-in of the test's own: "Test Scale" multiplies by its parameter 0 and, as a
    // side-chain target, adds its side-chain buffer; "Test Other" passes through.
    struct PluginTestRecord
    {
        // Atomic because the process callback runs with the kit's mix while the test reads the
        // counts.
        std::atomic<int> creates{0}, releases{0}, processed{0};
        std::atomic<uint64_t> lastTick{0};
        float sideChainSeen = 0.0f;
    };
    PluginTestRecord& PluginTestState()
    {
        static PluginTestRecord record;
        return record;
    }

    int PluginTestCreate(AudioPluginEffectState* state)
    {
        ++PluginTestState().creates;
        // The scale is the unit's own heap value: created here, changed by PluginTestSet, read by
        // PluginTestProcess and deleted by PluginTestRelease. Each create must therefore be
        // matched by one release.
        state->effectData = new float(1.0f);
        return 0;
    }
    int PluginTestRelease(AudioPluginEffectState* state)
    {
        ++PluginTestState().releases;
        delete static_cast<float*>(state->effectData);
        return 0;
    }
    int PluginTestProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int length, int inChannels,
                          int)
    {
        // One pass over length × inChannels interleaved samples, writing as many as it reads, so
        // the output needs at least the input's channel count. The side-chain buffer may be null,
        // for a unit that is no target, and then counts as silence; where present it has the same
        // layout as the input.
        const float scale = *static_cast<float*>(state->effectData);
        for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
            out[i] = in[i] * scale + (state->sideChainBuffer != nullptr ? state->sideChainBuffer[i] : 0.0f);
        PluginTestState().sideChainSeen = state->sideChainBuffer != nullptr ? state->sideChainBuffer[0] : 0.0f;
        PluginTestState().lastTick = state->currentTick;
        ++PluginTestState().processed;
        return 0;
    }
    int PluginTestSet(AudioPluginEffectState* state, int index, float value)
    {
        // The effect has a single parameter. Any other index is answered with a non-zero result
        // and leaves the scale as it was.
        if (index != 0)
            return 1;
        *static_cast<float*>(state->effectData) = value;
        return 0;
    }

    // The default of 2 differs from the 1 that PluginTestCreate starts with and from the 3 in the
    // mixer test's snapshot, so the measured level tells which of them reached the unit.
    AudioPluginParameterDefinition g_PluginTestParameters[1] = {
        {"Scale", "x", "scale", 0.0f, 10.0f, 2.0f, 1.0f, 1.0f, {}}};

    AudioPluginEffectDefinition PluginTestDefinition(const char* name, uint64_t flags)
    {
        // Starting from all zeros leaves the callbacks that are not set below null, and keeps the
        // name terminated, since strncpy is held one short of the array.
        AudioPluginEffectDefinition d = {};
        d.structSize = sizeof(AudioPluginEffectDefinition);
        d.parameterStructSize = sizeof(AudioPluginParameterDefinition);
        d.apiVersion = kAudioPluginHostApiVersion;
        d.parameterCount = 1;
        d.flags = flags;
        std::strncpy(d.name, name, sizeof(d.name) - 1);
        d.create = &PluginTestCreate;
        d.release = &PluginTestRelease;
        d.process = &PluginTestProcess;
        d.parameters = g_PluginTestParameters;
        d.setFloatParameter = &PluginTestSet;
        return d;
    }

    AudioPluginEffectDefinition g_PluginScale = PluginTestDefinition("Test Scale", kAudioPluginSideChainTarget);
    AudioPluginEffectDefinition g_PluginOther = PluginTestDefinition("Test Other", 0);
    AudioPluginEffectDefinition g_PluginBroken = []
    {
        AudioPluginEffectDefinition d = PluginTestDefinition("Test Broken", 0);
        d.parameters = nullptr; // one parameter, no definitions
        return d;
    }();
    // What the plug-in claims to export. Tests assign a new list and refresh, to play a plug-in
    // that gained or lost effects.
    std::vector<AudioPluginEffectDefinition*> g_PluginExports;

    int PluginTestHook(void* out)
    {
        *static_cast<AudioPluginEffectDefinition***>(out) = g_PluginExports.data();
        // The result is the number of entries behind the pointer. That pointer leads into the
        // vector's own storage, so it holds until g_PluginExports is next assigned, and the hook
        // has to be asked again after that.
        return int(g_PluginExports.size());
    }

    class PluginFixture : public audio_mixer_tests::MixerFixtureAccess
    {
      protected:
        void SetUp() override
        {
            // The plug-in's counters are the process's: every test starts them afresh.
            PluginTestRecord& state = PluginTestState();
            state.creates = 0;
            state.releases = 0;
            state.processed = 0;
            state.lastTick = 0;
            state.sideChainSeen = 0.0f;
            // The exports and the plug-in record are in place before the base set-up creates the
            // audio manager. Plug-ins and definitions left over from other tests are cleared
            // first, so that lookups find this test's effects alone.
            g_PluginExports = {&g_PluginScale, &g_PluginOther, &g_PluginBroken};
            Plugins::ClearPlugins();
            NativePluginRecord record;
            record.audioEffectHook = &PluginTestHook;
            Plugins::AddPlugin(record);
            AudioPlugins::ClearDefinitions();
            audio_mixer_tests::MixerFixtureAccess::SetUp();
        }
        void TearDown() override
        {
            // The base goes first: it destroys the mixers, whose units call the plug-in's release
            // on their way out. The definitions and the plug-in record are dropped once nothing
            // uses them.
            audio_mixer_tests::MixerFixtureAccess::TearDown();
            AudioPlugins::ClearDefinitions();
            Plugins::ClearPlugins();
        }
    };

    TEST_F(PluginFixture, RefreshKeepsListedEffectsDropsGoneOnesAndLeavesOutBrokenOnes)
    {
        LogCapture log;
        // Emptied again so that the refresh meets all three exports as new and reports the broken
        // one within this log capture.
        AudioPlugins::ClearDefinitions();
        const std::vector<AudioPlugins::Effect>& effects = AudioPlugins::RefreshDefinitions();
        ASSERT_EQ(effects.size(), 2u);
        EXPECT_EQ(log.Count("The audio effect definition 'Test Broken' does not hold together"), 1);
        // The holder's address is kept to show that the second refresh retains the very same
        // holder and does not replace it with an equal one.
        const AudioPlugins::EffectDefinitionHolder* scale = AudioPlugins::FindEffect("Test Scale")->holder.get();
        AudioPlugins::RefreshDefinitions();
        EXPECT_EQ(AudioPlugins::GetEffects().size(), 2u) << "a second refresh adds nothing";
        EXPECT_EQ(AudioPlugins::FindEffect("Test Scale")->holder.get(), scale) << "the listed effect is kept";
        g_PluginExports = {&g_PluginOther};
        AudioPlugins::RefreshDefinitions();
        EXPECT_EQ(AudioPlugins::FindEffect("Test Scale"), nullptr);
        EXPECT_NE(AudioPlugins::FindEffect("Test Other"), nullptr);
        std::vector<const AudioPlugins::Effect*> sideChained;
        g_PluginExports = {&g_PluginScale, &g_PluginOther};
        // Scale had been dropped from the list, and no refresh is called here after the exports
        // changed. That it is found again shows that this call refreshes the definitions itself.
        AudioPlugins::DefinitionsWithFlags(kAudioPluginSideChainTarget, sideChained);
        ASSERT_EQ(sideChained.size(), 1u);
        EXPECT_STREQ(sideChained[0]->holder->definition.name, "Test Scale");
    }

    TEST_F(PluginFixture, MixerRunsAPluginEffectWithItsParametersAndSends)
    {
        AudioPlugins::RefreshDefinitions();
        MixerConstant c = audio_mixer_tests::MixerTestConstant();
        // Parameter 11: the plug-in's wet level, 12: its scale; a second send on Voice feeds it.
        MixerConstant::Effect plugin;
        // A plug-in's type is kFirstPlugin plus an index into the effect names. This effect comes
        // third in c.effects, after the duck and the first send, so its index is 2, and so is the
        // second send's target.
        plugin.type = int32_t(MixerEffectType::kFirstPlugin) + 2;
        plugin.group = 1;
        plugin.name = "Test Scale";
        plugin.wetParameter = 11;
        plugin.parameters = {12};
        MixerConstant::Effect send;
        send.type = int32_t(MixerEffectType::kSend);
        send.group = 2;
        send.sendTarget = 2;
        send.wetParameter = 13;
        send.name = "Send";
        c.effects.push_back(plugin);
        c.effects.push_back(send);
        // Three values follow the eleven of the base constant: wet level 0 dB, scale 3, and the
        // second send at -80 dB. They must be added to both snapshots, since each has to cover all
        // fourteen parameters.
        for (MixerConstant::Snapshot& s : c.snapshots)
            s.values.insert(s.values.end(), {0.0f, 3.0f, -80.0f});
        c.snapshots[1].values[12] = 0.5f;
        c.snapshots[1].values[13] = 0.0f;  // the voice's send to the plug-in at full level in Quiet
        c.snapshots[1].values[3] = -80.0f; // and its send to the duck off
        // Quiet normally turns Music down by 20 dB. That is undone here so that the plug-in's
        // scale is what changes the music's level.
        c.snapshots[1].values[1] = 0.0f;
        AudioMixer* mixer = MakeMixer(c);
        PlayInto(MakeGroup(mixer, c.groups[1].guid), 0.125f);
        Run(0.3);
        EXPECT_EQ(PluginTestState().creates.load(), 1);
        EXPECT_NEAR(Level(0.1, 0.3), 0.375f, 0.003f) << "scaled by the snapshot's 3";
        EXPECT_GT(PluginTestState().lastTick.load(), 0u) << "the effect state follows the mixer's tick";
        mixer->TransitionToSnapshot(*mixer->FindSnapshot("Quiet"), 0.0f);
        PlayInto(MakeGroup(mixer, c.groups[2].guid), 0.25f);
        Run(0.3);
        // 0.125 × 0.5 from the plug-in's group, plus the voice through the send into its
        // side-chain, plus the voice heard from its own group: 0.0625 + 0.25 + 0.25.
        EXPECT_NEAR(Level(0.45, 0.6), 0.5625f, 0.01f);
        // The voice of 0.25 arrives undiminished, as its group and this send are both at 0 dB in
        // Quiet.
        EXPECT_NEAR(PluginTestState().sideChainSeen, 0.25f, 0.001f);
        const int releasesBefore = PluginTestState().releases.load();
        mixer->ReleaseMixer();
        EXPECT_EQ(PluginTestState().releases.load(), releasesBefore + 1) << "the unit's release runs the plug-in's";
    }

    TEST_F(PluginFixture, MissingPluginIsNamedOnceAndTheRestOfTheMixerPlays)
    {
        AudioPlugins::RefreshDefinitions();
        MixerConstant c = audio_mixer_tests::MixerTestConstant();
        MixerConstant::Effect plugin;
        plugin.type = int32_t(MixerEffectType::kFirstPlugin) + 2;
        plugin.group = 1;
        plugin.name = "No Such Effect";
        // The effect names no parameters, so the snapshots keep their eleven values and the
        // constant still reads as valid. What fails is the lookup by name, later, when the units
        // are made.
        c.effects.push_back(plugin);
        LogCapture log;
        AudioMixer* mixer = MakeMixer(c);
        PlayInto(MakeGroup(mixer, c.groups[1].guid), 0.5f);
        Run(0.3);
        EXPECT_EQ(log.Count("Audio effect No Such Effect could not be found."), 1);
        EXPECT_EQ(log.Count("AudioMixer: Instantiation of DSP effect of type 0 failed."), 1);
        // The failed effect is left out of Music's chain and the rest of the chain goes on
        // working, so the source passes at its full level.
        EXPECT_NEAR(Level(0.1, 0.3), 0.5f, 0.005f);
    }

    TEST_F(PluginFixture, SpatializerEffectsGetIdentityMatricesAndOthersNone)
    {
        AudioPluginEffectDefinition spatial = PluginTestDefinition("Test Spatial", kAudioPluginSpatializer);
        g_PluginExports = {&g_PluginScale, &spatial};
        AudioPlugins::RefreshDefinitions();
        ak::System* system = manager->GetFMODSystem();
        // Made outside a mixer, so the test owns both units and has to release them itself at the
        // end.
        ak::DSP* plain =
            AudioPlugins::Instantiate(*AudioPlugins::FindEffect("Test Scale"), system, nullptr, 0, nullptr);
        ak::DSP* spatializer =
            AudioPlugins::Instantiate(*AudioPlugins::FindEffect("Test Spatial"), system, nullptr, 0, nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(spatializer, nullptr);
        EXPECT_EQ(AudioPlugins::StateOf(plain)->spatializerData, nullptr);
        const auto* data =
            static_cast<const AudioPluginSpatializerData*>(AudioPlugins::StateOf(spatializer)->spatializerData);
        ASSERT_NE(data, nullptr);
        for (int i = 0; i < 16; ++i)
        {
            // In a matrix of 4 × 4 the diagonal lies at indices 0, 5, 10 and 15, the multiples of
            // 5.
            EXPECT_EQ(data->listenerMatrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
            EXPECT_EQ(data->sourceMatrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        }
        EXPECT_EQ(AudioPlugins::StateOf(spatializer)->hostApiVersion, kAudioPluginHostApiVersion);
        // Plug-ins are built against this layout, so a changed field in the state record shows up
        // here as a different size.
        EXPECT_EQ(AudioPlugins::StateOf(spatializer)->structSize, 80u);
        const int releases = PluginTestState().releases.load();
        plain->release();
        spatializer->release();
        EXPECT_EQ(PluginTestState().releases.load(), releases + 2) << "each unit's release runs its plug-in's";
    }

    TEST(AudioPluginHost, RecordIsNeverReadHalfWritten)
    {
        // All zeros already satisfy the relation checked below, so a read that comes before the
        // writer's first record is not counted as torn.
        AudioPlugins::PublishHostSettings(0, 0, 0);
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> written{0};
        std::thread writer(
            [&]
            {
                for (uint32_t k = 1; !stop.load(); ++k)
                {
                    // One number k goes into all three settings, which lets a reader recognise a
                    // mixture: k = 6 gives flags 2 with 6 and 6, while a record caught between 6
                    // and 7 would hold 6 beside 7. The tick is published by a separate call and
                    // takes no part in the check.
                    AudioPlugins::PublishHostSettings(k & 3u, k, k);
                    AudioPlugins::PublishHostTick(uint64_t(k) * 1024u);
                    written.store(k);
                }
            });
        // Reads while the writer runs (at least 20,000 of its records go by).
        int torn = 0, reads = 0;
        // Both conditions have to be met, so a slow reader and a slow writer alike still overlap
        // for long enough.
        while (written.load() < 20000 || reads < 1000)
        {
            const AudioPluginHostRecord r = AudioPlugins::ReadHostRecord();
            torn += r.sampleRate != r.bufferSize || (r.sampleRate & 3u) != r.flags;
            ++reads;
        }
        // The flag has to be set before the join, or the writer's loop would not end. Nothing
        // between the thread's start and this point may return early, since destroying a joinable
        // std::thread terminates the process.
        stop = true;
        writer.join();
        EXPECT_EQ(torn, 0) << "of " << reads;
        // The host record belongs to the whole process, so it is put back to zeros for the tests
        // that follow.
        AudioPlugins::PublishHostSettings(0, 0, 0);
    }

    TEST(AudioPluginLoader, AFolderWithoutPluginsAddsNone)
    {
        // A folder that does not exist counts as one without plug-ins: the result is 0.
        EXPECT_EQ(AudioPlugins::LoadPluginFolder("/nonexistent/folder"), 0);
    }
} // namespace audio_plugin_tests

namespace audio_mixer_effect_tests
{
    // A built-in low-pass on Music with a wet level: the wet path through the unit and the dry
    // path around it are mixed by the wet level, and a wet level of 0 bypasses the unit.
    // Parameters: 0 Master volume, 1 Music volume, 2 wet level (dB), 3 cutoff, 4 resonance.
    MixerConstant LowpassConstant()
    {
        MixerConstant c;
        for (int g = 0; g < 2; ++g)
        {
            MixerConstant::Group group;
            group.name = g == 0 ? "Master" : "Music";
            group.parent = g == 0 ? -1 : 0;
            group.volumeParameter = g;
            group.guid.words[0] = 7 + uint32_t(g);
            c.groups.push_back(group);
        }
        MixerConstant::Effect lowpass;
        lowpass.type = 3;
        lowpass.group = 1;
        lowpass.wetParameter = 2;
        lowpass.parameters = {3, 4};
        lowpass.name = "Lowpass";
        c.effects.push_back(lowpass);
        // The three snapshots differ in the wet level alone: full, none, and half, as -6.0206 dB
        // is a gain of 0.5.
        const float wets[] = {0.0f, -80.0f, -6.0206f};
        for (float wet : wets)
        {
            MixerConstant::Snapshot s;
            s.values = {0.0f, 0.0f, wet, 200.0f, 1.0f};
            c.snapshots.push_back(s);
        }
        return c;
    }

    // Adds nothing to the mixer fixture; deriving from it gives these tests a suite name of their
    // own.
    class LowpassFixture : public audio_mixer_tests::MixerFixtureAccess
    {
    };

    TEST_F(LowpassFixture, WetLevelMixesTheEffectAgainstItsDryPath)
    {
        const MixerConstant constant = LowpassConstant();
        AudioMixer* mixer = MakeMixer(constant);
        // A 6 kHz square-ish tone at 0.5: far above the 200 Hz cut-off.
        AudioClip* clip = MakeClip(4 * 48000, 1, 48000, [](uint32_t f, int) { return (f / 4) % 2 ? 0.5f : -0.5f; });
        AudioSource* source = AddSource("Tone", clip);
        // The cases take 1.2 s in all and the clip lasts four, so looping merely keeps the tone
        // from ending if more are added.
        source->SetLoop(true);
        source->SetOutputAudioMixerGroup(MakeGroup(mixer, constant.groups[1].guid));
        source->Play();
        // The tone's peak is 0.5. With the wet level at a gain of 0 the dry path carries all of
        // it. At a half, the dry path gives 0.25 and the filtered tone adds a little, so the range
        // reaches up to 0.3.
        const struct
        {
            int32_t snapshot;
            float low, high;
            const char* what;
        } cases[] = {
            {0, 0.0f, 0.06f, "fully wet: the low-pass takes the tone away"},
            {1, 0.49f, 0.51f, "wet at -80 dB: only the dry path, the unit bypassed"},
            {2, 0.22f, 0.3f, "half wet: half the dry tone plus little of the filtered one"},
        };
        double at = 0.0;
        for (const auto& c : cases)
        {
            ASSERT_NE(mixer->GetRuntime(), nullptr);
            mixer->GetRuntime()->TransitionToSnapshot(c.snapshot, 0.0f);
            Run(0.4);
            at += 0.4;
            // Each case measures the second half of its own 0.4 s, when the previous snapshot's
            // sound has died away. `at` follows the capture's clock, which runs on across the
            // cases.
            const float level = Level(at - 0.2, at);
            EXPECT_GE(level, c.low) << c.what;
            EXPECT_LE(level, c.high) << c.what;
            bool bypassed = false;
            ASSERT_NE(mixer->GetRuntime()->GetEffectDSP(0), nullptr);
            mixer->GetRuntime()->GetEffectDSP(0)->getBypass(&bypassed);
            // Of the three levels only -80 dB becomes a linear gain of exactly 0, so the unit is
            // bypassed in snapshot 1 and runs again as soon as snapshot 2 raises the wet level.
            EXPECT_EQ(bypassed, c.snapshot == 1) << c.what;
        }
    }
} // namespace audio_mixer_effect_tests
