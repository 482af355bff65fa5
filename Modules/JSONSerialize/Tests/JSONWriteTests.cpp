/*
 * Checks the exact text JSONWrite produces and that JSONRead restores the values from it. Short
 * cases use WriteJSONField, which transfers one value as member "v" and returns the compact
 * output; longer ones drive a writer through fields, arrays and explicit objects. Comparing whole
 * strings also fixes member order, version markers and number format, so a harmless-looking change
 * to the output shows up here. The later tests cover state inside the writer: replaced values,
 * dropped values, fields left open and members copied from another writer.
 */
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Tests/JSONTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BoundsInt.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(JSONWrite, NumbersUseTheShortestFormThatReadsBack)
{
    struct FloatCase
    {
        double value;
        const char* text;
    };
    // Whole numbers keep a ".0" so that they stay recognisable as floating point, and negative
    // zero loses its sign. Digits are written out in full up to 1e20, and 1e21 switches to an
    // exponent; on the small side 0.001 is plain and 1e-7 is not. NaN and the infinities are bare
    // words, which standard JSON does not allow but the reader accepts.
    const FloatCase cases[] = {
        {1.0, R"({"v":1.0})"},
        {0.0, R"({"v":0.0})"},
        {-0.0, R"({"v":0.0})"},
        {double(0.1f), R"({"v":0.10000000149011612})"},
        {1e20, R"({"v":100000000000000000000.0})"},
        {1e21, R"({"v":1e21})"},
        {0.001, R"({"v":0.001})"},
        {1e-7, R"({"v":1e-7})"},
        {std::numeric_limits<double>::quiet_NaN(), R"({"v":NaN})"},
        {INFINITY, R"({"v":Infinity})"},
        {-INFINITY, R"({"v":-Infinity})"},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(WriteJSONField<double>(c.value), c.text) << c.value;
    // A float is widened to double first, and the shortest form is chosen for that double. This is
    // why 0.1f gives seventeen digits and not "0.1".
    EXPECT_EQ(WriteJSONField<float>(0.1f), R"({"v":0.10000000149011612})");
    EXPECT_EQ(WriteJSONField<float>(-0.0f), R"({"v":0.0})");
}

TEST(JSONWrite, IntegersBytesAndBooleans)
{
    EXPECT_EQ(WriteJSONField<int32_t>(-1), R"({"v":-1})");
    EXPECT_EQ(WriteJSONField<uint16_t>(65535), R"({"v":65535})");
    EXPECT_EQ(WriteJSONField<uint8_t>(200), R"({"v":200})");
    // Under the boolean flag a byte that is not zero becomes true, so the 2 itself is lost in the
    // text.
    EXPECT_EQ(WriteJSONField<uint8_t>(2, kJSONTreatIntegerValueAsBoolean), R"({"v":true})");
    EXPECT_EQ(WriteJSONField<uint8_t>(0, kJSONTreatIntegerValueAsBoolean), R"({"v":false})");
    // The character flag does not change the output of a 16-bit value: it stays a number and does
    // not become the letter.
    EXPECT_EQ(WriteJSONField<uint16_t>(65, kJSONCharacterValue), R"({"v":65})");
    EXPECT_EQ(WriteJSONField<int8_t>(-3), R"({"v":-3})");
    EXPECT_EQ(WriteJSONField<uint64_t>(UINT64_MAX), R"({"v":18446744073709551615})");
    EXPECT_EQ(WriteJSONField<int64_t>(1), R"({"v":1})");
    EXPECT_EQ(WriteJSONField<int64_t>(1, kJSONHex64), R"({"v":"0100000000000000"})");
    // Hex text lists the lowest byte first: 0xABCD is written as cd, ab and six zero bytes. The
    // order matches what the reader expects under the same flag.
    EXPECT_EQ(WriteJSONField<uint64_t>(0xABCDull, kJSONHex64), R"({"v":"cdab000000000000"})");

    // A byte written as a bool reads back as 1 under the same flag.
    EXPECT_EQ(ReadJSONField<uint8_t>(WriteJSONField<uint8_t>(2, 0x100).c_str(), 0, 0x100).value, 1);

    // The flag of a container reaches its elements.
    dynamic_array<uint8_t> bytes;
    // Using 1 and 0 lets the same array appear as booleans or as numbers, depending on the flag
    // handed to the container.
    bytes.push_back(1);
    bytes.push_back(0);
    EXPECT_EQ(WriteJSONField(bytes, kJSONTreatIntegerValueAsBoolean), R"({"v":[true,false]})");
    EXPECT_EQ(WriteJSONField(bytes), R"({"v":[1,0]})");
}

TEST(JSONWrite, StringsStopAtNulAndAreEscaped)
{
    core::string withNul("ab", 2);
    // The string holds five characters, with the NUL in the middle. Output ends at the NUL, so
    // "cd" is not written.
    withNul.push_back('\0');
    withNul.append("cd");
    EXPECT_EQ(WriteJSONField(withNul), R"({"v":"ab"})");
    EXPECT_EQ(WriteJSONField(core::string("q\"b\\s/\b\t\n\f\r\x01\x1f\xc3\xa9")),
              "{\"v\":\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001F\xc3\xa9\"}");
}

TEST(JSONWrite, FieldNamesAreEscapedLikeStrings)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Names follow the rules for string values: quotes, backslashes and control characters are
    // escaped, while DEL (0x7f) and UTF-8 bytes are copied. An empty name is valid and gives the
    // member "".
    const Case cases[] = {
        {"plain_Name1", R"({"plain_Name1":1})"},
        {"", R"({"":1})"},
        {"q\"b", R"({"q\"b":1})"},
        {"back\\slash", R"({"back\\slash":1})"},
        {"tab\tx", R"({"tab\tx":1})"},
        {"\x01", R"({"\u0001":1})"},
        {"caf\xc3\xa9", "{\"caf\xc3\xa9\":1}"},
        {"del\x7f", "{\"del\x7f\":1}"},
    };
    for (const Case& c : cases)
    {
        // Adds the name to any failure message from this pass of the loop, since the check itself
        // does not show which case was running.
        SCOPED_TRACE(c.name);
        int32_t value = 1;
        JSONWrite writer(0);
        writer.Transfer(value, c.name);
        core::string text;
        writer.OutputToString(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(JSONWrite, ValueTypesHaveTheirFixedForms)
{
    EXPECT_EQ(WriteJSONField(RectOffset(1, 2, 3, 4)), R"({"v":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4}})");
    // The float rectangle carries a version marker, written as text, while the integer one below
    // has none. Readers choose their format by this marker, so adding or dropping it changes how
    // stored text is read.
    EXPECT_EQ(WriteJSONField(Rectf(1, 2, 3, 4)),
              R"({"v":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0}})");
    EXPECT_EQ(WriteJSONField(RectInt(1, 2, 3, 4)), R"({"v":{"x":1,"y":2,"width":3,"height":4}})");
    EXPECT_EQ(WriteJSONField(ColorRGBA32(1, 2, 3, 255)), R"({"v":{"r":1,"g":2,"b":3,"a":255}})");
    EXPECT_EQ(WriteJSONField(BoundsInt(Vector3Int(1, 2, 3), Vector3Int(4, 5, 6))),
              R"({"v":{"m_Position":{"x":1,"y":2,"z":3},"m_Size":{"x":4,"y":5,"z":6}}})");
    EXPECT_EQ(WriteJSONField(BitField(5)), R"({"v":{"serializedVersion":"2","m_Bits":5}})");
    EXPECT_EQ(WriteJSONField(PropertyName(7)), R"({"v":{"id":7}})");

    Matrix4x4f m;
    // The translation sits in the last column, which makes x, y and z the members e03, e13 and
    // e23. The check that e30 is not 1.0 catches rows and columns being swapped.
    m.SetTranslate(Vector3f(1, 2, 3));
    const core::string matrix = WriteJSONField(m);
    EXPECT_NE(matrix.find(R"("e03":1.0)"), core::string::npos) << matrix.c_str();
    EXPECT_NE(matrix.find(R"("e13":2.0)"), core::string::npos) << matrix.c_str();
    EXPECT_NE(matrix.find(R"("e23":3.0)"), core::string::npos) << matrix.c_str();
    EXPECT_EQ(matrix.find(R"("e30":1.0)"), core::string::npos) << matrix.c_str();

    SphericalHarmonicsL2 sh;
    const core::string harmonics = WriteJSONField(sh);
    // Single-digit indices are padded to two characters. The reader looks for exactly this
    // spelling, so the blank must stay.
    EXPECT_NE(harmonics.find(R"("sh[ 5]":0.0)"), core::string::npos);
    EXPECT_NE(harmonics.find(R"("sh[15]":0.0)"), core::string::npos);

    AnimationCurve empty;
    // An empty curve still writes its key list, as [], together with the default infinity modes
    // and rotation order.
    EXPECT_EQ(
        WriteJSONField(empty),
        R"({"v":{"serializedVersion":"2","m_Curve":[],"m_PreInfinity":2,"m_PostInfinity":2,"m_RotationOrder":4}})");

    AnimationCurve one;
    one.AddKey(Keyframe(1, 2));
    // The weights are 1/3 as a float, widened to double before printing, hence 0.3333333432674408.
    EXPECT_NE(WriteJSONField(one).find(
                  R"("m_Curve":[{"serializedVersion":"3","time":1.0,"value":2.0,"inSlope":0.0,"outSlope":0.0,)"
                  R"("weightedMode":0,"inWeight":0.3333333432674408,"outWeight":0.3333333432674408}])"),
              core::string::npos);

    GUIStyle style;
    style.m_Font = 3;
    const core::string styleText = WriteJSONField(style);
    // The style's text is long, so the checks search for pieces of it. The pieces span
    // neighbouring members and thereby still fix the order. References in a style use the
    // "instanceID" form, with 0 for none.
    EXPECT_NE(styleText.find(R"("m_Normal":{"m_Background":{"instanceID":0},"m_TextColor":{"r":0.0,"g":0.0,)"),
              core::string::npos)
        << styleText.c_str();
    EXPECT_NE(styleText.find(R"("m_Font":{"instanceID":3},"m_FontSize":0)"), core::string::npos) << styleText.c_str();
    EXPECT_NE(styleText.find(R"("m_WordWrap":false,"m_RichText":true)"), core::string::npos) << styleText.c_str();
}

// The text has a fixed shape: eight colours and eight times of each sort are written even when two
// keys are in use, and the counts tell a reader how many matter.
TEST(JSONWrite, GradientsWriteEveryKeySlot)
{
    Gradient g;
    const core::string text = WriteJSONField(g);
    for (const char* member : {"\"key7\":", "\"ctime7\":", "\"atime7\":", "\"m_NumColorKeys\":2", "\"m_Mode\":0"})
        EXPECT_NE(text.find(member), core::string::npos) << member;
    // Position 0 means that the text starts with this piece, so the version comes before the keys.
    // The reader needs it to tell float colours from byte colours.
    EXPECT_EQ(text.find(R"({"v":{"serializedVersion":"2","key0":{"r":1.0,"g":1.0,"b":1.0,"a":1.0})"), 0u)
        << text.c_str();

    // Equality after reading back covers the slots in the middle, which the searches above do not
    // look at.
    Gradient back = ReadJSONField<Gradient>(text.c_str(), Gradient()).value;
    EXPECT_TRUE(back == g);
}

TEST(JSONWrite, ReferencesInBothForms)
{
    int32_t id = 1234;
    JSONWrite writer(0);
    // Without the persistent option the instance ID is put into "m_FileID" and the path ID is 0.
    // This mirrors what TransferPPtrField on the reader takes back.
    writer.TransferPPtrField(id, "r");
    writer.TransferInstanceID(id, "i");
    core::string text;
    writer.OutputToString(text);
    EXPECT_EQ(text, R"({"r":{"m_FileID":1234,"m_PathID":0},"i":{"instanceID":1234}})");
}

TEST(JSONWrite, PersistentReferencesWriteTheFileAndPathIDs)
{
    // Installs a made-up mapping with predictable results: 2000 gives file ID 2 and path ID
    // 0x1122334455667788 + 2000 = 0x1122334455667F58. In hex form, lowest byte first, that is
    // "587f665544332211".
    SetPersistentIDConverters(nullptr,
                              [](int32_t instanceID) {
                                  return SerializedPPtrID{instanceID / 1000, 0x1122334455667788 + instanceID};
                              });
    int32_t id = 2000;
    // The mapping would give a nonzero path ID for 0 too. The expected pair 0, 0 shows that an
    // empty reference does not take the converter's result.
    int32_t none = 0;
    JSONWrite writer(kJSONOptionPersistentReferences);
    writer.TransferPPtrField(id, "r");
    writer.TransferPPtrField(none, "n");
    // The path ID follows the 64-bit rule of its level.
    writer.TransferPPtrField(id, "h", kJSONHex64);
    // The second form keeps the instance ID.
    writer.TransferInstanceID(id, "i");
    core::string text;
    writer.OutputToString(text);
    // The converters are shared by the whole process, so they are taken out again before later
    // tests run.
    SetPersistentIDConverters(nullptr, nullptr);
    EXPECT_EQ(text, R"({"r":{"m_FileID":2,"m_PathID":1234605616436510552},"n":{"m_FileID":0,"m_PathID":0},)"
                    R"("h":{"m_FileID":2,"m_PathID":"587f665544332211"},"i":{"instanceID":2000}})");
}

TEST(JSONWrite, OptionalFieldsDuplicatesAndBadParents)
{
    int32_t one = 1;
    // The option drops just the fields flagged as optional. "b" is given twice and appears twice,
    // because the writer does not look for an earlier member of the same name.
    JSONWrite omitting(kJSONOptionOmitOptionalFields);
    omitting.Transfer(one, "a", kJSONOptionalField);
    omitting.Transfer(one, "b");
    omitting.Transfer(one, "b");
    core::string text;
    omitting.OutputToString(text);
    EXPECT_EQ(text, R"({"b":1,"b":1})");

    JSONWrite keeping(0);
    keeping.Transfer(one, "a", kJSONOptionalField);
    // The same string is passed again: output replaces its content and does not append to it.
    keeping.OutputToString(text);
    EXPECT_EQ(text, R"({"a":1})");

    // A value added under a scalar parent is dropped with one error; writing goes on.
    JSONLogCapture log;
    JSONWrite writer(0);
    ASSERT_TRUE(writer.BeginField("s", 0));
    // Setting text makes "s" a scalar, which cannot hold members. The field "lost" below therefore
    // has nowhere to go.
    writer.SetStringValue("text");
    writer.Transfer(one, "lost");
    writer.EndField();
    writer.Transfer(one, "after");
    writer.OutputToString(text);
    EXPECT_EQ(text, R"({"s":"text","after":1})");
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
}

TEST(JSONWrite, ExplicitObjectsAttachToTheEnclosingOneOrTheRoot)
{
    int32_t one = 1;
    JSONWrite writer(0);
    writer.BeginObject("outer");
    writer.Transfer(one, "a");
    // A null name is allowed and becomes the empty member name. This object ends first, so it
    // lands inside "outer", and "outer" then lands in the root.
    writer.BeginObject(nullptr);
    writer.Transfer(one, "b");
    writer.EndObject();
    writer.EndObject();
    core::string text;
    writer.OutputToString(text);
    EXPECT_EQ(text, R"({"outer":{"a":1,"":{"b":1}}})");
}

TEST(JSONWrite, PrettyOutputIndentsByFourSpaces)
{
    int32_t one = 1;
    dynamic_array<int32_t> empty;
    JSONWrite writer(0);
    writer.Transfer(one, "a");
    // An empty array stays on one line as [] in indented output, with no line break between the
    // brackets. There is also no line break after the closing brace.
    writer.Transfer(empty, "e");
    core::string text;
    writer.OutputToString(text, true);
    EXPECT_EQ(text, "{\n    \"a\": 1,\n    \"e\": []\n}");
}

// Every engine value type written and read back gives the same bits, non-finite
// values included; negative zero comes back as zero (its text form is 0.0).
TEST(JSONWrite, EngineValueTypesRoundTripExactly)
{
    // NaN differs from itself, so it cannot be checked with a plain comparison and gets its own
    // check at the end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector2f v2(1.5f, -INFINITY);
    // Holds an inexact fraction, the largest finite float and the smallest denormal, the places
    // where a printed number most easily loses its last bit.
    Vector3f v3(0.1f, 3.4028235e38f, 1e-45f);
    Vector4f v4(nan, INFINITY, -1.25f, 7);
    // The negative zero in w is the one value here that is expected to come back changed.
    Quaternionf q(0.5f, -0.5f, 0.25f, -0.0f);
    Vector2Int i2(INT32_MIN, INT32_MAX);
    Vector3Int i3(-1, 0, 1);
    ColorRGBAf c(0.2f, 0.4f, 0.6f, 0.8f);
    ColorRGBA32 c32(0, 127, 128, 255);
    Rectf r(-1, 2.5f, 1e10f, 1e-10f);
    RectInt ri(-5, 6, 7, 8);
    AABB box(Vector3f(1, 2, 3), Vector3f(0.1f, 0.2f, 0.3f));
    BoundsInt bi(Vector3Int(1, 2, 3), Vector3Int(-4, 5, 6));
    Matrix4x4f m;
    // Steps of 0.1 give sixteen different values, most of them not exact in binary, so both a
    // swapped element and a rounding error would show.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i) * 0.1f - 0.7f;
    // Integers this large need more than the 53 bits a double holds exactly. Passing either of
    // them through a double would change the low digits.
    int64_t big = INT64_MIN + 5;
    uint64_t ubig = UINT64_MAX - 3;
    double d = 1.0 / 3.0;
    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 1));
    Keyframe weighted(0.5f, 2);
    // A weighted key with a weight other than the default 1/3 proves that the weight is really
    // stored and not filled in again on reading.
    weighted.weightedMode = kBothWeighted;
    weighted.inWeight = 0.1f;
    curve.AddKey(weighted);
    curve.m_PreInfinity = 0;
    Gradient gradient;
    Gradient::ColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0}, {ColorRGBAf(0, 1, 0, 1), 0.3f}, {c, 1}};
    gradient.SetColorKeys(keys, 3);
    RectOffset offset(1, -2, 3, -4);
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i) / 7.0f;

    JSONWrite writer(0);
    writer.Transfer(v2, "v2");
    writer.Transfer(v3, "v3");
    writer.Transfer(v4, "v4");
    writer.Transfer(q, "q");
    writer.Transfer(i2, "i2");
    writer.Transfer(i3, "i3");
    writer.Transfer(c, "c");
    writer.Transfer(c32, "c32");
    writer.Transfer(r, "r");
    writer.Transfer(ri, "ri");
    writer.Transfer(box, "box");
    writer.Transfer(bi, "bi");
    writer.Transfer(m, "m");
    writer.Transfer(big, "big");
    writer.Transfer(ubig, "ubig");
    // The same number goes out a second time in hex form under another name, so both forms are
    // tested on one value.
    writer.Transfer(big, "hex", kJSONHex64);
    writer.Transfer(d, "d");
    writer.Transfer(curve, "curve");
    writer.Transfer(gradient, "gradient");
    writer.Transfer(offset, "offset");
    writer.Transfer(sh, "sh");
    core::string text;
    // Indented output is used here, so the trip also covers the reader skipping line breaks and
    // blanks.
    writer.OutputToString(text, true);

    // The targets start from their defaults, which differ from the values written, so a member
    // that is not found fails its comparison.
    Vector2f v2b;
    Vector3f v3b;
    Vector4f v4b;
    Quaternionf qb;
    Vector2Int i2b;
    Vector3Int i3b;
    ColorRGBAf cb;
    ColorRGBA32 c32b;
    Rectf rb;
    RectInt rib;
    AABB boxb;
    BoundsInt bib;
    Matrix4x4f mb;
    int64_t bigb = 0, hexb = 0;
    uint64_t ubigb = 0;
    double db = 0;
    AnimationCurve curveb;
    Gradient gradientb;
    RectOffset offsetb;
    SphericalHarmonicsL2 shb;
    JSONRead reader(text.c_str(), 0);
    // Stops at once on a parse error and prints the text. Going on would only add a failure for
    // each value.
    ASSERT_FALSE(reader.HasParseError()) << text.c_str();
    reader.Transfer(v2b, "v2");
    reader.Transfer(v3b, "v3");
    reader.Transfer(v4b, "v4");
    reader.Transfer(qb, "q");
    reader.Transfer(i2b, "i2");
    reader.Transfer(i3b, "i3");
    reader.Transfer(cb, "c");
    reader.Transfer(c32b, "c32");
    reader.Transfer(rb, "r");
    reader.Transfer(rib, "ri");
    reader.Transfer(boxb, "box");
    reader.Transfer(bib, "bi");
    reader.Transfer(mb, "m");
    reader.Transfer(bigb, "big");
    reader.Transfer(ubigb, "ubig");
    // Needs the same flag as on writing. Without it the hex text would be taken as an ordinary
    // number and give another value without any error.
    reader.Transfer(hexb, "hex", kJSONHex64);
    reader.Transfer(db, "d");
    reader.Transfer(curveb, "curve");
    reader.Transfer(gradientb, "gradient");
    reader.Transfer(offsetb, "offset");
    reader.Transfer(shb, "sh");

    EXPECT_EQ(v2b, v2);
    EXPECT_EQ(v3b, v3);
    EXPECT_TRUE(std::isnan(v4b.x));
    EXPECT_EQ(v4b.y, INFINITY);
    EXPECT_EQ(v4b.z, -1.25f);
    EXPECT_EQ(qb.x, q.x);
    EXPECT_EQ(qb.w, 0.0f);
    // The sign has to be asked for separately, because 0.0 and -0.0 compare as equal.
    EXPECT_FALSE(std::signbit(qb.w));
    EXPECT_EQ(i2b, i2);
    EXPECT_EQ(i3b, i3);
    EXPECT_EQ(cb, c);
    EXPECT_EQ(c32b, c32);
    EXPECT_EQ(rb, r);
    EXPECT_EQ(rib, ri);
    EXPECT_EQ(boxb, box);
    EXPECT_EQ(bib, bi);
    // Compares the bytes, so not even the last bit of an element may differ.
    EXPECT_EQ(std::memcmp(mb.m_Data, m.m_Data, sizeof(m.m_Data)), 0);
    EXPECT_EQ(bigb, big);
    EXPECT_EQ(ubigb, ubig);
    EXPECT_EQ(hexb, big);
    EXPECT_EQ(db, d);
    EXPECT_TRUE(curveb == curve);
    EXPECT_EQ(curveb.GetKey(1).inWeight, 0.1f);
    EXPECT_TRUE(gradientb == gradient);
    EXPECT_EQ(offsetb, offset);
    EXPECT_EQ(shb, sh);
}

// The writer streams its text: a value given again before its field ends replaces what
// was written for it, values under a scalar are dropped (one error per scalar parent),
// and the output closes whatever is still open.
TEST(JSONWrite, ReplacedDroppedAndOpenValuesWriteWhatTheLastCallSaid)
{
    // The lambdas below capture nothing so that they fit a plain function pointer. The two values
    // are therefore passed in, as variables, since Transfer takes its value by reference.
    int32_t one = 1;
    int32_t two = 2;
    struct Case
    {
        const char* name;
        void (*write)(JSONWrite& writer, int32_t& one, int32_t& two);
        const char* text;
        // Total number of errors the steps should log, whatever their message.
        int errors;
    };
    const Case cases[] = {
        {"second scalar",
         [](JSONWrite& w, int32_t& a, int32_t& b)
         {
             // The second value overwrites the first one's text, and the following member still
             // gets its comma in the right place.
             w.BeginField("v", 0);
             w.WriteValue(a);
             w.WriteValue(b);
             w.EndField();
             w.Transfer(a, "after");
         },
         R"({"v":2,"after":1})", 0},
        {"scalar over members",
         [](JSONWrite& w, int32_t& a, int32_t&)
         {
             // By the time the text is set, two members have already been streamed. They have to
             // be cut off again along with the opening brace.
             w.BeginField("v", 0);
             w.Transfer(a, "x");
             w.Transfer(a, "y");
             w.SetStringValue("s");
             w.EndField();
         },
         R"({"v":"s"})", 0},
        {"array over members and over elements",
         [](JSONWrite& w, int32_t& a, int32_t& b)
         {
             // Starting an array discards the members, and starting it again discards the first
             // element, so just the 2 remains. The name "data" is not written, because array
             // elements have none.
             w.BeginField("v", 0);
             w.Transfer(a, "x");
             w.BeginArrayValue(0);
             w.Transfer(a, "data");
             w.BeginArrayValue(0);
             w.Transfer(b, "data");
             w.EndField();
         },
         R"({"v":[2]})", 0},
        {"root replaced by a scalar",
         [](JSONWrite& w, int32_t& a, int32_t&)
         {
             // The rule holds for the root too: the object with "x" disappears and the whole
             // output is the number 1.
             w.Transfer(a, "x");
             w.WriteValue(a);
         },
         "1", 0},
        {"values under a dropped value stay dropped",
         [](JSONWrite& w, int32_t& a, int32_t&)
         {
             // Opening "lost" under the number 1 is the first error. "deeper" is dropped silently,
             // as its parent is already a dropped value. The text then makes "lost" a scalar, so
             // "deepest" causes the second error. Both fields still need their EndField, after
             // which "kept" is written normally.
             w.BeginField("s", 0);
             w.WriteValue(a);
             w.BeginField("lost", 0);
             w.Transfer(a, "deeper");
             w.SetStringValue("x");
             w.Transfer(a, "deepest");
             w.EndField();
             w.EndField();
             w.Transfer(a, "kept");
         },
         R"({"s":1,"kept":1})", 2},
        {"open fields are closed by the output",
         [](JSONWrite& w, int32_t& a, int32_t&)
         {
             // Five fields are opened and none is ended. The output closes them from the inside
             // out, and "d", which got no value, appears as an empty object without its name
             // because it is an array element.
             w.BeginField("a", 0);
             w.BeginField("b", 0);
             w.BeginField("c", 0);
             w.BeginArrayValue(0);
             w.Transfer(a, "data");
             w.BeginField("d", 0);
         },
         R"({"a":{"b":{"c":[1,{}]}}})", 0},
        {"an explicit object not yet ended is left out",
         [](JSONWrite& w, int32_t& a, int32_t&)
         {
             // An explicit object is attached to its parent when EndObject is called. Before that
             // its content is kept apart, so neither "open" nor "y" is part of the output.
             w.Transfer(a, "x");
             w.BeginObject("open");
             w.Transfer(a, "y");
         },
         R"({"x":1})", 0},
        {"explicit objects take the last value given",
         [](JSONWrite& w, int32_t& a, int32_t&)
         {
             // An explicit object may end up as something else: the text replaces "y" and is
             // attached under the name "o". One that gets nothing becomes {}.
             w.BeginObject("o");
             w.Transfer(a, "y");
             w.SetStringValue("text");
             w.EndObject();
             w.BeginObject("e");
             w.EndObject();
         },
         R"({"o":"text","e":{}})", 0},
    };
    for (const Case& c : cases)
    {
        // A new capture per case clears the shared lists, so errors of an earlier case are not
        // counted again.
        JSONLogCapture log;
        JSONWrite writer(0);
        c.write(writer, one, two);
        core::string text;
        writer.OutputToString(text);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(int(JSONLogCapture::Errors().size()), c.errors) << c.name;
        // Output may be asked for again and gives the same text.
        core::string again;
        // Closing the open fields for output must not alter the writer itself. If it did, the
        // second text would differ for the cases that leave fields open.
        writer.OutputToString(again);
        EXPECT_EQ(again, text) << c.name;
    }
}

// Pretty text is the compact text indented: the same members in the same order, numbers
// with the same digits and strings with the same escapes.
TEST(JSONWrite, PrettyTextIsTheCompactTextIndented)
{
    double third = 1.0 / 3.0;
    double big = 1e21;
    float nan = std::numeric_limits<float>::quiet_NaN();
    int64_t low = INT64_MIN;
    uint64_t high = UINT64_MAX;
    core::string escaped("q\"\\\n\x01\xc3\xa9");
    dynamic_array<int32_t> empty;
    dynamic_array<Vector2f> points;
    points.push_back(Vector2f(0.5f, -INFINITY));
    points.push_back(Vector2f(0, 1));
    JSONWrite writer(0);
    writer.Transfer(third, "third");
    writer.Transfer(big, "big");
    writer.Transfer(nan, "nan");
    writer.Transfer(low, "low");
    writer.Transfer(high, "high");
    writer.Transfer(escaped, "text");
    writer.Transfer(empty, "empty");
    writer.Transfer(points, "points");
    // A field that is opened and ended without a value is written as an empty object, in both
    // layouts.
    writer.BeginField("nothing", 0);
    writer.EndField();
    core::string compact, pretty;
    writer.OutputToString(compact);
    writer.OutputToString(pretty, true);
    // Serves as the reference for the indented text below: numbers, escapes and member order have
    // to match, and the difference lies in line breaks, indentation and the blank after a colon.
    EXPECT_EQ(compact, "{\"third\":0.3333333333333333,\"big\":1e21,\"nan\":NaN,\"low\":-9223372036854775808,"
                       "\"high\":18446744073709551615,\"text\":\"q\\\"\\\\\\n\\u0001\xc3\xa9\",\"empty\":[],"
                       "\"points\":[{\"x\":0.5,\"y\":-Infinity},{\"x\":0.0,\"y\":1.0}],\"nothing\":{}}");
    EXPECT_EQ(pretty, "{\n"
                      "    \"third\": 0.3333333333333333,\n"
                      "    \"big\": 1e21,\n"
                      "    \"nan\": NaN,\n"
                      "    \"low\": -9223372036854775808,\n"
                      "    \"high\": 18446744073709551615,\n"
                      "    \"text\": \"q\\\"\\\\\\n\\u0001\xc3\xa9\",\n"
                      "    \"empty\": [],\n"
                      "    \"points\": [\n"
                      "        {\n"
                      "            \"x\": 0.5,\n"
                      "            \"y\": -Infinity\n"
                      "        },\n"
                      "        {\n"
                      "            \"x\": 0.0,\n"
                      "            \"y\": 1.0\n"
                      "        }\n"
                      "    ],\n"
                      "    \"nothing\": {}\n"
                      "}");
}

TEST(JSONWrite, CopyingAnotherWritersMembers)
{
    JSONWrite params(0);
    int32_t score = 3;
    params.Transfer(score, "score");
    core::string name("a\"b");
    params.Transfer(name, "name");
    // Counts the members directly under the root, here "score" and "name".
    EXPECT_EQ(params.RootMemberCount(), 2u);

    JSONWrite into(0);
    int32_t one = 1;
    into.Transfer(one, "first");
    into.CopyMembersFrom(params); // beside the members already written
    // The second copy goes into a field that has no value yet, so the copying itself has to turn
    // it into an object.
    ASSERT_TRUE(into.BeginField("nested", 0));
    into.CopyMembersFrom(params); // an empty value becomes the object
    into.EndField();
    into.Transfer(one, "last");
    core::string text;
    into.OutputToString(text);
    // The quote in the name carries one backslash in both copies. Escaping the copied text a
    // second time would show up here as extra backslashes.
    EXPECT_EQ(text, R"({"first":1,"score":3,"name":"a\"b","nested":{"score":3,"name":"a\"b"},"last":1})");
    into.OutputToString(text, true);
    // Copied members are indented for the depth they land at: eight blanks inside "nested",
    // although "score" stood at the top level of its own writer.
    EXPECT_NE(text.find("\"nested\": {\n        \"score\": 3,"), core::string::npos) << text.c_str();

    // Nothing to copy, and a value that cannot take members.
    JSONWrite empty(0);
    EXPECT_EQ(empty.RootMemberCount(), 0u);
    JSONWrite target(0);
    target.CopyMembersFrom(empty);
    target.OutputToString(text);
    // A writer that was given nothing puts out an empty object, and copying from an empty writer
    // does not change that.
    EXPECT_EQ(text, "{}");
    JSONLogCapture log;
    // The writer is used again after its output was taken, so asking for the text does not finish
    // it.
    ASSERT_TRUE(target.BeginField("list", 0));
    target.BeginArrayValue(1);
    // An array cannot take named members, so nothing is copied. The refusal is logged once for the
    // whole copy, not once for each of the two members.
    target.CopyMembersFrom(params);
    target.EndField();
    target.OutputToString(text);
    EXPECT_EQ(text, R"({"list":[]})");
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
}
