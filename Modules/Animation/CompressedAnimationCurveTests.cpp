/*
 * Checks the lossy packing of rotation curves by compressing small hand-built curves and
 * decompressing them through CompressedAnimationCurve. Each test starts from MakeCurve and
 * compares either the integer codes and item counts inside the compressed record or the keys that
 * come back. The damage test edits a compressed record before decompressing it and collects the
 * logged errors in a shared list, which has to be cleared before each run. The last test also
 * sends the record through its stored bytes.
 */
#include "Modules/Animation/AnimationClip.h"

#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Filled by NoteError through a plain function pointer, which can carry no state of its own,
    // so the list has to live outside the tests. It keeps its contents until a test clears it.
    std::vector<std::string> s_Errors;
    void NoteError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            s_Errors.push_back(entry.message);
    }

    // All keys hold the identity rotation, and the slopes put opposite signs in x and z: 0.5 gives
    // (0.5, 0, -0.5, 0), so the packed range lies on both sides of zero.
    QuaternionCurve MakeCurve(std::vector<float> times, float inSlope = 0.5f, float outSlope = 0.5f)
    {
        QuaternionCurve record;
        record.path = "Root/Arm";
        for (float t : times)
        {
            KeyframeQuaternion key(t, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            key.inSlope = Quaternionf(inSlope, 0.0f, -inSlope, 0.0f);
            key.outSlope = Quaternionf(outSlope, 0.0f, -outSlope, 0.0f);
            record.curve.GetKeys().push_back(key);
        }
        record.curve.m_PreInfinity = kInternalWrapModeClamp;
        record.curve.m_PostInfinity = kInternalWrapModeRepeat;
        return record;
    }

    QuaternionCurve RoundTrip(const QuaternionCurve& curve)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(curve);
        QuaternionCurve back;
        compressed.DecompressQuatCurve(back);
        return back;
    }
} // namespace

TEST(CompressedAnimationCurve, TimesAreKeptInHundredthsFromZero)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{0.0f, 0.015f, 1.0f}, {0.0f, 0.01f, 1.0f}},
        {{-0.5f, 0.0f, 0.25f}, {0.0f, 0.5f, 0.75f}}, // shifted to start at 0
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        const QuaternionCurve back = RoundTrip(MakeCurve(c.times));
        ASSERT_EQ(back.curve.GetKeyCount(), int(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(back.curve.GetKey(int(i)).time, c.expected[i], 1e-6f) << i;
        EXPECT_EQ(back.path, "Root/Arm");
        EXPECT_EQ(back.curve.m_PreInfinity, kInternalWrapModeClamp);
        EXPECT_EQ(back.curve.m_PostInfinity, kInternalWrapModeRepeat);
    }
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(MakeCurve({0.0f, 0.015f, 1.0f}));
    std::vector<uint32_t> codes(3);
    compressed.m_Times.DecodeInts(codes.data());
    // Each time is cut to whole hundredths first and the codes are the steps between those: 0.015
    // gives 1 and 1.0 gives 100, so the last step is 99. Cutting the differences instead would
    // give 98 for 0.985 and let the error grow from key to key.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 1, 99}));
}

// Times a clip cannot hold still get defined codes: a NaN time a step of 0 after the key
// before it, one beyond 32-bit hundredths the largest code; the keys after them keep theirs.
TEST(CompressedAnimationCurve, ANaNOrOutOfRangeTimeIsClampedToADefinedCode)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t top = std::numeric_limits<uint32_t>::max();
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> codes;
    };
    // A time of 5.0e7 is 5,000,000,000 hundredths, past the 32-bit limit of 4,294,967,295, so it
    // takes the largest code. In the last case 6.0e7 is held at the same limit, and the step
    // between two equal limits is 0.
    const Case cases[] = {
        {{0.0f, nan, 1.0f}, {0, 0, 100}},
        {{nan, 0.5f}, {0, 50}},
        {{0.0f, 4.0e7f}, {0, 4000000000u}}, // the largest range a clip uses still truncates
        {{0.0f, 5.0e7f}, {0, top}},
        {{0.0f, inf}, {0, top}},
        {{0.0f, 5.0e7f, 6.0e7f}, {0, top, 0}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(MakeCurve(c.times));
        std::vector<uint32_t> codes(c.times.size());
        ASSERT_EQ(compressed.m_Times.m_NumItems, uint32_t(codes.size()));
        compressed.m_Times.DecodeInts(codes.data());
        EXPECT_EQ(codes, c.codes) << testing::PrintToString(c.times);
    }
    const QuaternionCurve back = RoundTrip(MakeCurve({0.0f, nan, 1.0f}));
    ASSERT_EQ(back.curve.GetKeyCount(), 3);
    EXPECT_EQ(back.curve.GetKey(1).time, 0.0f);
    EXPECT_NEAR(back.curve.GetKey(2).time, 1.0f, 1e-6f);
}

TEST(CompressedAnimationCurve, OutSlopesAreDroppedOnlyWhenEveryKeyHasEqualSlopes)
{
    CompressedAnimationCurve same;
    same.CompressQuatCurve(MakeCurve({0.0f, 1.0f}, 0.5f, 0.5f));
    // Two keys with four components each make 8 in-slopes; when the out-slopes are kept as well
    // the count doubles to 16.
    EXPECT_EQ(same.m_Slopes.m_NumItems, 8u);
    CompressedAnimationCurve differing;
    differing.CompressQuatCurve(MakeCurve({0.0f, 1.0f}, 0.5f, -0.25f));
    EXPECT_EQ(differing.m_Slopes.m_NumItems, 16u);

    const QuaternionCurve back = RoundTrip(MakeCurve({0.0f, 1.0f}, 0.5f, -0.25f));
    ASSERT_EQ(back.curve.GetKeyCount(), 2);
    // Six bits over the range of the stored slopes.
    EXPECT_NEAR(back.curve.GetKey(1).inSlope.x, 0.5f, 0.02f);
    // The slopes here run from -0.5 to 0.5, so six bits give 63 steps of about 0.016, and the
    // tolerance of 0.02 covers one whole step.
    EXPECT_NEAR(back.curve.GetKey(1).outSlope.x, -0.25f, 0.02f);
    // A NaN in-slope component equals nothing, not even the same out-slope: the out-slopes
    // are kept apart.
    QuaternionCurve withNaN = MakeCurve({0.0f, 1.0f}, 0.5f, 0.5f);
    withNaN.curve.GetKeys()[1].inSlope.y = std::nanf("");
    CompressedAnimationCurve nan;
    nan.CompressQuatCurve(withNaN);
    EXPECT_EQ(nan.m_Slopes.m_NumItems, 16u);

    const QuaternionCurve equal = RoundTrip(MakeCurve({0.0f, 1.0f}, 0.5f, 0.5f));
    // With the out-slopes dropped, decompression fills them from the in-slopes, so the two match
    // exactly even where packing has moved both off 0.5.
    EXPECT_EQ(equal.curve.GetKey(0).outSlope.x, equal.curve.GetKey(0).inSlope.x);
    EXPECT_FLOAT_EQ(equal.curve.GetKey(0).inWeight.x, 1.0f / 3.0f);
    EXPECT_EQ(equal.curve.GetKey(0).weightedMode, 0);
}

TEST(CompressedAnimationCurve, StoredCountsThatDoNotAgreeLoadAnEmptyCurveWithAnError)
{
    struct Case
    {
        const char* name;
        void (*damage)(CompressedAnimationCurve&);
    };
    // Each entry breaks one count or buffer of a record with three keys. Its equal slopes are
    // stored as 12 items, so 13 fits neither 4n = 12 nor 8n = 24; three time codes of 31 bits need
    // 93 bits, or 12 bytes.
    const Case cases[] = {
        {"fewer values than times", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems -= 1; }},
        {"more values than times", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems += 1; }},
        {"value bytes cut short", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize_uninitialized(5); }},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 13; }},
        {"slope bytes cut short", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.resize_uninitialized(1); }},
        {"time codes wider than their bytes", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 31; }},
        {"a huge time count", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 0x7FFFFFFF; }},
    };
    ScopedLogCallback capture(&NoteError);
    for (const Case& c : cases)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(MakeCurve({0.0f, 0.5f, 1.0f}));
        c.damage(compressed);
        s_Errors.clear();
        // The target starts with one key, so finding 0 keys proves that a failed load empties it
        // and does not just leave it alone.
        QuaternionCurve back = MakeCurve({3.0f});
        compressed.DecompressQuatCurve(back);
        EXPECT_EQ(back.curve.GetKeyCount(), 0) << c.name;
        ASSERT_EQ(s_Errors.size(), 1u) << c.name;
        EXPECT_NE(s_Errors[0].find("The compressed rotation curve 'Root/Arm' is damaged"), std::string::npos)
            << s_Errors[0];
    }
    // The sound record reads without a word.
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(MakeCurve({0.0f, 0.5f, 1.0f}));
    s_Errors.clear();
    QuaternionCurve back;
    compressed.DecompressQuatCurve(back);
    EXPECT_EQ(back.curve.GetKeyCount(), 3);
    EXPECT_TRUE(s_Errors.empty());
}

// Writes the fuzz seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1): stored records of a curve with
// equal slopes, one with separate out-slopes and an empty one; each reads back whole.
TEST(CompressedAnimationCurve, FuzzSeeds)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "animation") + "/CompressedRotationCurve";
    const std::pair<const char*, QuaternionCurve> seeds[] = {
        {"equal-slopes", MakeCurve({0.0f, 0.25f, 1.0f}, 0.5f, 0.5f)},
        {"separate-out-slopes", MakeCurve({-0.5f, 0.0f, 2.0f}, 0.5f, -1.0f)},
        {"no-keys", MakeCurve({})},
    };
    // Only the first character is looked at, after the null check. With the variable unset the
    // test still does the round trip and writes no file.
    const bool write = getenv("KOLVI_WRITE_FUZZ_SEEDS") != nullptr && getenv("KOLVI_WRITE_FUZZ_SEEDS")[0] == '1';
    for (const auto& [name, curve] : seeds)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(curve);
        std::vector<uint8_t> bytes = StoredBytesOf(compressed);
        if (write)
        {
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(root + "/" + name, bytes.data(), bytes.size())) << name;
        }
        // From here the record is rebuilt from its stored bytes alone; the compressed object is
        // not used again.
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, bytes.size());
        CompressedAnimationCurve read;
        read.Transfer(reader);
        EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds()) << name;
        QuaternionCurve back;
        read.DecompressQuatCurve(back);
        EXPECT_EQ(back.curve.GetKeyCount(), curve.curve.GetKeyCount()) << name;
    }
}
