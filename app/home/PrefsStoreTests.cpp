/*
 * Runs PrefsStore against MemoryPrefs, an in-memory backend, and checks both what lands in the
 * backend and what comes back through the getters. Arrays are stored as Base64 text of one type
 * byte followed by the payload, so the tests compare decoded bytes, feed hand-built blocks to the
 * readers and look for the logged error. Longs and bools go in as plain integers instead, a long
 * as two keys ending in _lo and _hi. The backend can refuse writes, wholly or for one key, which
 * shows what a failed setter leaves behind. Tests share no state, since gtest builds a new fixture
 * for each.
 */
#include "app/home/PrefsStore.h"

#include "app/home/HomeTestPrefs.h"
#include "app/project/Base64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace prefs_store_tests
{
    using home::Float2;
    using home::Float3;
    using home::Float4;
    using home::PrefsElementType;
    using home::PrefsStore;
    using home::test::LogLines;
    using home::test::MemoryPrefs;

    // Widens char by char, so it is right for ASCII only; a text with other characters has to be
    // written as a u"" literal, as EveryTypeRoundTrips does.
    std::u16string U(const std::string& ascii)
    {
        return std::u16string(ascii.begin(), ascii.end());
    }

    std::string Hex(const std::vector<uint8_t>& bytes)
    {
        std::string out;
        char buf[4];
        for (uint8_t b : bytes)
        {
            // Two digits, a space and the terminating zero fill the four bytes of buf exactly.
            std::snprintf(buf, sizeof buf, "%02X ", b);
            out += buf;
        }
        // Drops the space after the last byte; the check is needed because pop_back on an empty
        // string is undefined.
        if (!out.empty())
            out.pop_back();
        return out;
    }

    // Gives the raw block behind a key. The check is an EXPECT because gtest's ASSERT macros need
    // a function returning void, so after a failed decode the caller still gets a block and its
    // own comparison runs too.
    std::vector<uint8_t> Stored(MemoryPrefs& prefs, const std::string& key)
    {
        std::vector<uint8_t> block;
        EXPECT_TRUE(studio::DecodeBase64(prefs.Text(key), block)) << prefs.Text(key);
        return block;
    }

    struct Fixture : ::testing::Test
    {
        // The order of the members matters: store is constructed from prefs and log.Sink(), so
        // both must be declared, and thus built, before it.
        MemoryPrefs prefs;
        LogLines log;
        PrefsStore store{prefs, log.Sink()};
    };

    using PrefsStoreTest = Fixture;

    TEST_F(PrefsStoreTest, BlocksHaveTheStoredLayout)
    {
        // Type byte 1, then each int as four bytes with the lowest first: 1 gives 01 00 00 00 and
        // -2, which is 0xFFFFFFFE, gives FE FF FF FF. Comparing the literal Base64 text as well
        // pins the format that already stored preferences depend on.
        ASSERT_TRUE(store.SetIntArray("ints", {1, -2}));
        EXPECT_EQ(prefs.Text("ints"), "AQEAAAD+////");
        EXPECT_EQ(Hex(Stored(prefs, "ints")), "01 01 00 00 00 FE FF FF FF");

        // Bools carry a count, as their bits alone could not tell three values from eight. The
        // count 3 takes four bytes, then the values fill bits from the lowest up: bits 0 and 2 set
        // make 05.
        ASSERT_TRUE(store.SetBoolArray("bools", {true, false, true}));
        EXPECT_EQ(Hex(Stored(prefs, "bools")), "02 03 00 00 00 05");

        // Only the lengths are in the Base64 part: AwIAAQ== is 03 02 00 01, the type byte and one
        // length byte per string. The characters follow the separator as plain text, so "abc" is
        // cut into 2, 0 and 1 characters.
        ASSERT_TRUE(store.SetStringArray("strings", {U("ab"), U(""), U("c")}));
        EXPECT_EQ(prefs.GetString("strings"), U("AwIAAQ==|abc"));
        EXPECT_EQ(store.GetStringArray("strings"), (std::vector<std::u16string>{U("ab"), U(""), U("c")}));

        // 1.0f has the bits 0x3F800000, stored lowest byte first after type byte 0. A colour uses
        // type byte 7 and four such floats, so the byte sequence of its last component is the
        // same.
        ASSERT_TRUE(store.SetFloatArray("floats", {1.0f}));
        EXPECT_EQ(Hex(Stored(prefs, "floats")), "00 00 00 80 3F");
        ASSERT_TRUE(store.SetColorArray("colours", {{0, 0, 0, 1}}));
        EXPECT_EQ(Hex(Stored(prefs, "colours")), "07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F");
        // Nine bools fill two bytes; the unused high bits stay zero.
        ASSERT_TRUE(store.SetBoolArray("nine", std::vector<bool>(9, true)));
        EXPECT_EQ(Hex(Stored(prefs, "nine")), "02 09 00 00 00 FF 01");
        EXPECT_TRUE(log.errors.empty());
    }

    TEST_F(PrefsStoreTest, EveryTypeRoundTrips)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::vector<int32_t> ints = {0, 1, -1, INT32_MIN, INT32_MAX};
        const std::vector<float> floats = {0.0f, -0.0f, 1.5f, -3.25e-20f, std::numeric_limits<float>::infinity(), nan};
        const std::vector<Float2> v2 = {{1, 2}, {-3, 4.5f}};
        const std::vector<Float3> v3 = {{1, 2, 3}};
        const std::vector<Float4> q = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}};
        const std::vector<Float4> c = {{1, 0, 0, 1}, {0.25f, 0.5f, 0.75f, 0}};
        // Ten values need a second bit byte, so the step from bit 7 to bit 8 is covered.
        const std::vector<bool> bools = {true, false, false, true, true, true, false, true, false, true};
        // 255 is the longest length one byte can hold; RefusedWritesAndEntriesKeepTheOldValue
        // shows that 256 is refused.
        std::u16string longest(255, u'x');
        // The third string holds the separator itself. That can be read back because the Base64
        // alphabet has no '|', so the first one in the stored text is the one that ends the length
        // table.
        const std::vector<std::optional<std::u16string>> strings = {U("one"), U(""), u"\u00e9\u4e2d|x", longest};

        ASSERT_TRUE(store.SetIntArray("i", ints));
        ASSERT_TRUE(store.SetFloatArray("f", floats));
        ASSERT_TRUE(store.SetVector2Array("v2", v2));
        ASSERT_TRUE(store.SetVector3Array("v3", v3));
        ASSERT_TRUE(store.SetQuaternionArray("q", q));
        ASSERT_TRUE(store.SetColorArray("c", c));
        ASSERT_TRUE(store.SetBoolArray("b", bools));
        ASSERT_TRUE(store.SetStringArray("s", strings));
        ASSERT_TRUE(store.SetBool("flag", true));
        // Negative and wider than 32 bits, so both words matter: the low word is 0xBA987655 and
        // the high word 0xFFFFFEDC.
        ASSERT_TRUE(store.SetLong("big", -0x123456789abLL));
        ASSERT_TRUE(store.SetVector3("pos", {1, -2, 3}));
        ASSERT_TRUE(store.SetQuaternion("rot", {0, 0.5f, 0, 1}));
        ASSERT_TRUE(store.SetColor("tint", {0.1f, 0.2f, 0.3f, 0.4f}));
        ASSERT_TRUE(store.SetVector2("size", {7, 8}));

        EXPECT_EQ(store.GetIntArray("i"), ints);
        // The floats can't be compared as whole vectors: NaN is unequal to itself, and -0.0f
        // equals 0.0f, which would hide a lost sign. So the loop compares sign bits and stops
        // before the last element, the NaN, which has its own check.
        const std::vector<float> readFloats = store.GetFloatArray("f");
        ASSERT_EQ(readFloats.size(), floats.size());
        for (size_t i = 0; i + 1 < floats.size(); ++i)
            EXPECT_EQ(std::signbit(readFloats[i]), std::signbit(floats[i])) << i;
        EXPECT_TRUE(std::isnan(readFloats.back()));
        EXPECT_EQ(store.GetVector2Array("v2"), v2);
        EXPECT_EQ(store.GetVector3Array("v3"), v3);
        EXPECT_EQ(store.GetQuaternionArray("q"), q);
        EXPECT_EQ(store.GetColorArray("c"), c);
        EXPECT_EQ(store.GetBoolArray("b"), bools);
        const std::vector<std::u16string> readStrings = store.GetStringArray("s");
        ASSERT_EQ(readStrings.size(), strings.size());
        for (size_t i = 0; i < strings.size(); ++i)
            EXPECT_EQ(readStrings[i], *strings[i]) << i;
        EXPECT_TRUE(store.GetBool("flag"));
        EXPECT_EQ(store.GetLong("big"), -0x123456789abLL);
        EXPECT_EQ(store.GetVector3("pos"), (Float3{1, -2, 3}));
        EXPECT_EQ(store.GetQuaternion("rot"), (Float4{0, 0.5f, 0, 1}));
        EXPECT_EQ(store.GetColor("tint"), (Float4{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(store.GetVector2("size"), (Float2{7, 8}));
        // Empty arrays are stored and read as empty, not as missing.
        ASSERT_TRUE(store.SetIntArray("none", {}));
        // A missing key would give three fives here, so the empty result proves that the stored
        // empty array was found.
        EXPECT_TRUE(store.GetIntArray("none", 5, 3).empty());
        ASSERT_TRUE(store.SetBoolArray("nobools", {}));
        EXPECT_TRUE(store.GetBoolArray("nobools", true, 2).empty());
        EXPECT_TRUE(log.errors.empty());
    }

    TEST_F(PrefsStoreTest, ScalarsAndDefaults)
    {
        struct LongCase
        {
            int64_t value;
            int32_t low, high;
        };
        // Each case is the value, its low word and its high word, both signed. 0xffffffff and -1
        // share the low word -1 and differ only in the high word, 0 against -1, so a reader that
        // sign-extended the low word over the high one would mix them up.
        const LongCase longs[] = {{0, 0, 0},
                                  {1, 1, 0},
                                  {-1, -1, -1},
                                  {int64_t(1) << 32, 0, 1},
                                  {INT64_MIN, 0, INT32_MIN},
                                  {INT64_MAX, -1, INT32_MAX},
                                  {0xffffffffLL, -1, 0}};
        for (const LongCase& c : longs)
        {
            EXPECT_EQ(PrefsStore::SplitLong(c.value), std::make_pair(c.low, c.high)) << c.value;
            ASSERT_TRUE(store.SetLong("l", c.value));
            // The default 7 is no word of the table, so a key that was not written can't pass for
            // a right value.
            EXPECT_EQ(prefs.GetInt("l_lo", 7), c.low);
            EXPECT_EQ(prefs.GetInt("l_hi", 7), c.high);
            EXPECT_EQ(store.GetLong("l"), c.value);
        }
        // Each missing word defaults to the default's word.
        prefs.values.clear();
        EXPECT_EQ(store.GetLong("l"), 0);
        // With both keys gone, -5 is rebuilt from its own words, low -5 and high -1.
        EXPECT_EQ(store.GetLong("l", -5), -5);
        // Only the low word exists now, so the high word 9 comes from the default and the
        // default's low word 1 gives way to the stored 3.
        prefs.values["l_lo"] = 3;
        EXPECT_EQ(store.GetLong("l", int64_t(9) << 32 | 1), int64_t(9) << 32 | 3);

        // The key exists but holds neither 0 nor 1; such a value reads as false.
        prefs.values["two"] = 2;
        EXPECT_FALSE(store.GetBool("two"));
        EXPECT_FALSE(store.GetBool("missing"));
        EXPECT_TRUE(store.GetBool("missing", true));
        EXPECT_FALSE(store.GetBool("missing", false));
        // None of the calls up to here logged an info line, missing keys included, while the
        // SetBool that follows adds exactly one.
        ASSERT_EQ(log.infos.size(), 0u);
        ASSERT_TRUE(store.SetBool("b", false));
        EXPECT_EQ(prefs.GetInt("b", 9), 0);
        EXPECT_EQ(log.infos.size(), 1u);

        // Short float arrays give the zero forms; a longer one its leading values.
        ASSERT_TRUE(store.SetFloatArray("five", {1, 2, 3, 4, 5}));
        EXPECT_EQ(store.GetVector3("five"), (Float3{1, 2, 3}));
        ASSERT_TRUE(store.SetFloatArray("two", {1, 2}));
        EXPECT_EQ(store.GetVector3("two"), (Float3{0, 0, 0}));
        // The zero form of a quaternion has 1 as its last component, unlike that of a colour,
        // which is all zeros.
        EXPECT_EQ(store.GetQuaternion("two"), (Float4{0, 0, 0, 1}));
        EXPECT_EQ(store.GetColor("two"), (Float4{0, 0, 0, 0}));
        EXPECT_EQ(store.GetVector2("two"), (Float2{1, 2}));
        EXPECT_EQ(store.GetVector3("gone", {4, 5, 6}), (Float3{4, 5, 6}));
        // The default is for a missing key only. "two" exists but is too short for a Vector3, so
        // the zeros win over {4, 5, 6}.
        EXPECT_EQ(store.GetVector3("two", {4, 5, 6}), (Float3{0, 0, 0}));

        // Defaulted arrays: only for a missing key, never negative sizes.
        EXPECT_EQ(store.GetIntArray("gone", 4, 3), (std::vector<int32_t>{4, 4, 4}));
        EXPECT_TRUE(store.GetIntArray("gone", 4, -2).empty());
        EXPECT_EQ(store.GetBoolArray("gone", true, 2), (std::vector<bool>{true, true}));
        EXPECT_EQ(store.GetStringArray("gone", U("z"), 2), (std::vector<std::u16string>{U("z"), U("z")}));
        EXPECT_EQ(store.GetColorArray("gone", {1, 1, 1, 1}, 1), (std::vector<Float4>{{1, 1, 1, 1}}));
        EXPECT_TRUE(store.GetIntArray("gone").empty());
    }

    TEST_F(PrefsStoreTest, CorruptAndMistypedBlocksReadAsEmptyWithAnError)
    {
        struct Case
        {
            const char* name;
            std::u16string stored;
            enum Reader
            {
                Ints,
                Floats,
                Vector3s,
                Bools,
                Strings
            } reader;
            const char* error; // a piece of the logged error
        };
        auto b64 = [](std::vector<uint8_t> block) { return U(studio::EncodeBase64(block)); };
        // Two kinds of failure: a block of another type names the type that was asked for, and a
        // malformed one is "Corrupt". The float block has the size of a one-int block, so only its
        // type byte gives it away. In the bool cases a count of 9 needs two bytes of bits but has
        // one, FF FF FF FF is -1, and FF FF FF 7F is INT32_MAX, where rounding up to whole bytes
        // in 32 bits would overflow. AwIAAQ== asks for 3 characters, but only "ab" follows.
        const Case cases[] = {
            {"not base64", U("@@@@"), Case::Ints, "Corrupt"},
            {"empty block", U(""), Case::Ints, "Corrupt"},
            {"odd length", b64({1, 1, 0, 0}), Case::Ints, "Corrupt"},
            {"float read as int", b64(home::PackFloats(PrefsElementType::Float, std::vector<float>{1.0f}.data(), 1)),
             Case::Ints, "is not a int32 array"},
            {"int read as float", b64(home::PackInts({3})), Case::Floats, "is not a float array"},
            {"vector3 of 8 bytes", b64({5, 0, 0, 0, 0, 0, 0, 0, 0}), Case::Vector3s, "Corrupt"},
            {"vector2 read as vector3", b64({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Case::Vector3s,
             "is not a Vector3 array"},
            {"bool block too short", b64({2, 1, 0, 0}), Case::Bools, "Corrupt"},
            {"int block read as bools", b64(home::PackInts({1, 2})), Case::Bools, "is not a boolean array"},
            {"negative bool count", b64({2, 0xff, 0xff, 0xff, 0xff, 0xff}), Case::Bools, "Corrupt"},
            {"bool count past the bits", b64({2, 9, 0, 0, 0, 0xff}), Case::Bools, "Corrupt"},
            {"huge bool count", b64({2, 0xff, 0xff, 0xff, 0x7f, 0x01}), Case::Bools, "Corrupt"},
            {"no separator", U("AwIAAQ=="), Case::Strings, "Corrupt"},
            {"separator too early", U("Aw=|"), Case::Strings, "Corrupt"},
            {"string table past the text", U("AwIAAQ==|ab"), Case::Strings, "Corrupt"},
            {"bool block read as strings", b64({2, 0, 0, 0, 0}) + u"|", Case::Strings, "is not a string array"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Both are cleared for each case because the checks below expect exactly one error.
            prefs.values.clear();
            log.errors.clear();
            prefs.values["k"] = c.stored;
            // Starts at a size no case produces, so the expected 0 must come from the reader.
            size_t read = 99;
            switch (c.reader)
            {
            case Case::Ints:
                read = store.GetIntArray("k").size();
                break;
            case Case::Floats:
                read = store.GetFloatArray("k").size();
                break;
            case Case::Vector3s:
                read = store.GetVector3Array("k").size();
                break;
            case Case::Bools:
                read = store.GetBoolArray("k").size();
                break;
            case Case::Strings:
                read = store.GetStringArray("k").size();
                break;
            }
            EXPECT_EQ(read, 0u);
            // An ASSERT, because the next line indexes errors[0].
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_NE(log.errors[0].find(c.error), std::string::npos) << log.errors[0];
        }
        // A count within the block's bits reads, extra bits false.
        prefs.values["k"] = b64({2, 3, 0, 0, 0, 0x02});
        EXPECT_EQ(store.GetBoolArray("k"), (std::vector<bool>{false, true, false}));
    }

    TEST_F(PrefsStoreTest, RefusedWritesAndEntriesKeepTheOldValue)
    {
        ASSERT_TRUE(store.SetIntArray("k", {5}));
        // Refuses all writes, whether the setter stores a block or a plain integer.
        prefs.refuseWrites = true;
        EXPECT_FALSE(store.SetIntArray("k", {6}));
        EXPECT_FALSE(store.SetBool("b", true));
        EXPECT_FALSE(store.SetVector3("v", {1, 2, 3}));
        prefs.refuseWrites = false;
        EXPECT_EQ(store.GetIntArray("k"), std::vector<int32_t>{5});
        // A refused first write must not leave a key behind, or later reads would ignore their
        // defaults.
        EXPECT_FALSE(prefs.HasKey("b"));

        ASSERT_TRUE(store.SetStringArray("s", {U("keep")}));
        // One bad entry refuses the whole array; the good "a" before it must not replace the
        // stored "keep".
        EXPECT_FALSE(store.SetStringArray("s", {U("a"), std::nullopt}));
        EXPECT_FALSE(store.SetStringArray("s", {std::u16string(256, u'y')}));
        EXPECT_EQ(store.GetStringArray("s"), std::vector<std::u16string>{U("keep")});
        // Five setters failed in this test but only two errors were logged, so a false result does
        // not always come with an error.
        EXPECT_EQ(log.errors.size(), 2u);
    }

    TEST_F(PrefsStoreTest, RefusedHighWordKeepsTheOldLong)
    {
        // Stored as low word 5 and high word 7.
        const int64_t old = int64_t(7) << 32 | 5;
        ASSERT_TRUE(store.SetLong("l", old));
        // A long takes two writes, and only the second key is refused. If the low word stayed
        // changed, the pair would read as 0x7FFFFFFFF, neither the old value nor the new one, so
        // the setter has to put the old low word back.
        prefs.refusedKey = "l_hi";
        EXPECT_FALSE(store.SetLong("l", -1));
        EXPECT_EQ(store.GetLong("l"), old);

        // No value before: the low word reads as missing again.
        prefs.refusedKey = "fresh_hi";
        // A low word left behind would make this read 9 instead of the default 0.
        EXPECT_FALSE(store.SetLong("fresh", int64_t(3) << 32 | 9));
        EXPECT_EQ(store.GetLong("fresh"), 0);
    }

    TEST_F(PrefsStoreTest, ShowArrayTypeNamesTheStoredType)
    {
        store.SetColorArray("c", {{1, 1, 1, 1}});
        store.SetStringArray("s", {U("x")});
        store.ShowArrayType("c");
        store.ShowArrayType("s");
        store.ShowArrayType("missing");
        // Three calls give two lines, so a missing key logs no info; the lines come in call order,
        // which the indexes below rely on.
        ASSERT_EQ(log.infos.size(), 2u);
        EXPECT_NE(log.infos[0].find("Color"), std::string::npos);
        EXPECT_NE(log.infos[1].find("string"), std::string::npos);
    }
} // namespace prefs_store_tests
