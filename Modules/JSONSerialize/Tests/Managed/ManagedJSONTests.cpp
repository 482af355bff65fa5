// Managed objects through the JSON back ends and the JSON utility's native side, on the
// records of the JSON test image (Tests/Scripts).

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIStyleFieldCodec.h"
#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Modules/JSONSerialize/ManagedJSONTransfer.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/JSONSerialize/Public/JSONUtility.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    // Runs the class's default constructor, so fields start with the values the script gives them
    // and not with zeros: a JsonSmall comes back with a 1, b "x" and c 1.5, which several tests
    // count on.
    ScriptingObjectPtr NewObject(const char* className)
    {
        return ManagedTransfer::CreateObjectWithDefaultConstructor(JsonTestClass(className));
    }

    // A field of the object (or of one of its base classes) by name.
    template <class T> T& Field(ScriptingObjectPtr object, const char* name)
    {
        ScriptingClassPtr klass = ScriptingObjectGetClass(object);
        ScriptingFieldPtr field = nullptr;
        // The search goes from the object's own class upwards, so a field of the derived class is
        // found before a base field of the same name. The loop's step runs once more after a hit;
        // klass is not used again, so that does not matter.
        for (; klass != nullptr && field == nullptr; klass = ScriptingClassGetParent(klass))
            field = ScriptingClassGetField(klass, name);
        EXPECT_NE(field, nullptr) << name;
        // A missing field fails the test, but the function must still return a reference. The
        // caller then goes on with this static, one for each T, and the test ends with a named
        // failure where it would otherwise have followed a null field.
        static T s_Missing{};
        // The offset is counted from the start of the object, so no header size is added. T is not
        // checked against the field: it must have the size and layout of what the script declares,
        // or the test reads neighbouring memory.
        return field ? *reinterpret_cast<T*>(static_cast<char*>(object) + ScriptingFieldGetOffset(field)) : s_Missing;
    }

    // The layout of KolviJSONTests.JsonPoint.
    struct PointView
    {
        // Laid straight over managed memory, both in a boxed value and in array elements, so the
        // order and the sizes have to follow the script's struct. Array access also uses its size
        // as the distance between elements.
        float x;
        int32_t y;
    };

    core::string Text(ScriptingObjectPtr string)
    {
        return ScriptingStringToCoreString(string);
    }

    // Gives FromJson a class and no object, so the object is created by the call. When error is
    // passed it is set on success too, to an empty string, so a string used for several reads
    // never keeps an older message. Without it an exception goes unreported here, and the caller
    // has just the returned object to judge by.
    ScriptingObjectPtr ReadNew(const char* json, const char* className, core::string* error = nullptr)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr object = JSONUtility::FromJson(json, nullptr, JsonTestClass(className), &exception);
        if (error != nullptr)
            *error = exception ? ScriptingStringToCoreString(Field<ScriptingObjectPtr>(exception, "_message"))
                               : core::string();
        return object;
    }

    // Gives FromJson an object and no class, so the text is read into the object that is there. An
    // exception fails the test with the text that caused it, but the test carries on.
    void Overwrite(const char* json, ScriptingObjectPtr object)
    {
        ScriptingExceptionPtr exception = nullptr;
        JSONUtility::FromJson(json, object, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << json;
    }
} // namespace

TEST_F(ManagedJSONTest, ToJsonGivesOneMemberPerFieldInDeclarationOrder)
{
    ScriptingObjectPtr small = NewObject("JsonSmall");
    EXPECT_EQ(JSONUtility::ToJson(small, false), R"({"a":1,"b":"x","c":1.5})");
    EXPECT_EQ(JSONUtility::ToJson(small, true), "{\n    \"a\": 1,\n    \"b\": \"x\",\n    \"c\": 1.5\n}");

    // The base class's field is written before the derived class's own. The two get different
    // values, 3 and 4, so swapped fields would show as well as swapped names.
    ScriptingObjectPtr derived = NewObject("JsonDerived");
    Field<int32_t>(derived, "baseValue") = 3;
    Field<int32_t>(derived, "ownValue") = 4;
    EXPECT_EQ(JSONUtility::ToJson(derived, false), R"({"baseValue":3,"ownValue":4})");

    // A null object gives an empty text, neither "null" nor "{}".
    EXPECT_EQ(JSONUtility::ToJson(nullptr, false), "");
}

// A text with a value for every field kind reads into a record, which writes the same
// values back; reading that text again writes it unchanged.
TEST_F(ManagedJSONTest, EveryFieldKindRoundTripsIncludingNonFiniteNumbers)
{
    // Many integers sit at the end of their type's range, so a detour through a narrower type
    // would change them; a double cannot hold 18446744073709551615 exactly either. Some members
    // are left partial, such as the matrix and the second curve, and hidden and skipped are named
    // although neither field may be filled.
    const char* json =
        R"({"i": -2147483648, "flag": true, "f": NaN, "s": "tab\there \u00e9", "big": -9223372036854775808,
        "ubig": 18446744073709551615, "d": -Infinity, "ch": 65, "by": 255, "sb": -128, "sh": -32768, "us": 65535,
        "ui": 4294967295, "v2": {"x": -0.0, "y": 1e-45}, "v3": {"x": 1, "y": 2, "z": 3},
        "v4": {"x": Infinity, "y": 0.1, "z": -1, "w": 3.4028234663852886e38},
        "q": {"x": 0, "y": 0, "z": 0.7071067690849304, "w": 0.7071067690849304}, "i2": {"x": -1, "y": 2},
        "i3": {"x": 3, "y": -4, "z": 5}, "color": {"r": 0.25, "g": 0.5, "b": 0.75, "a": 1},
        "color32": {"r": 1, "g": 2, "b": 3, "a": 255}, "rect": {"x": 1, "y": 2, "width": 3, "height": 4},
        "recti": {"x": -1, "y": -2, "width": 3, "height": 4},
        "bounds": {"m_Center": {"x": 1, "y": 2, "z": 3}, "m_Extent": {"x": 4, "y": 5, "z": 6}},
        "boundsi": {"m_Position": {"x": 1, "y": 2, "z": 3}, "m_Size": {"x": 4, "y": 5, "z": 6}},
        "matrix": {"e00": 1, "e01": 2, "e03": 7, "e33": 1}, "mask": {"serializedVersion": "2", "m_Bits": 32},
        "curve": {"m_Curve": [{"time": 0, "value": 1}, {"time": 1, "value": 2, "weightedMode": 3, "inWeight": 0.5}],
                  "m_PreInfinity": 0, "m_PostInfinity": 1, "m_RotationOrder": 4},
        "gradient": {"serializedVersion": "2", "key0": {"r": 1, "g": 0, "b": 0, "a": 1}, "ctime1": 65535,
                     "key1": {"r": 0, "g": 0, "b": 1, "a": 1}, "atime1": 65535, "m_NumColorKeys": 2, "m_NumAlphaKeys": 2},
        "offset": {"m_Left": 1, "m_Right": 2, "m_Top": 3, "m_Bottom": 4},
        "ints": [1, -2, 3], "floats": [0.5, -0.0, NaN], "names": ["a", "", "c"], "points": [{"x": 1, "y": 2, "z": 3}],
        "bools": [true, false, true], "inner": {"a": 9, "b": "in"}, "inners": [{"a": 1}, {"b": "two"}],
        "point": {"x": 2.5, "y": 6}, "pointArray": [{"x": 1, "y": 1}, {"x": 2, "y": 2}],
        "curves": [{"m_Curve": [{"time": 3, "value": 4}]}, {}], "hidden": 5, "skipped": 6})";
    core::string error;
    ScriptingObjectPtr record = ReadNew(json, "JsonRecord", &error);
    ASSERT_NE(record, nullptr) << error.c_str();

    EXPECT_EQ(Field<int32_t>(record, "i"), INT32_MIN);
    EXPECT_TRUE(Field<bool>(record, "flag"));
    // NaN is unequal to itself, so an equality check would fail even after a correct read.
    EXPECT_TRUE(std::isnan(Field<float>(record, "f")));
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(record, "s")), "tab\there \xc3\xa9");
    EXPECT_EQ(Field<int64_t>(record, "big"), INT64_MIN);
    EXPECT_EQ(Field<uint64_t>(record, "ubig"), UINT64_MAX);
    EXPECT_EQ(Field<double>(record, "d"), -INFINITY);
    EXPECT_EQ(Field<char16_t>(record, "ch"), u'A');
    EXPECT_EQ(Field<int8_t>(record, "sb"), -128);
    EXPECT_EQ(Field<uint32_t>(record, "ui"), UINT32_MAX);
    EXPECT_EQ(Field<Rectf>(record, "rect"), Rectf(1, 2, 3, 4));
    EXPECT_EQ(Field<uint32_t>(record, "mask"), 32u);
    // Private fields without SerializeField and NonSerialized fields are never read.
    EXPECT_EQ(Field<int32_t>(record, "hidden"), 0);
    EXPECT_EQ(Field<int32_t>(record, "skipped"), 0);
    // The managed field holds a wrapper; the keys and the infinity modes are in the native curve
    // behind it, so the checks go there.
    AnimationCurve* curve =
        ManagedTransfer::GetWrapperNative<AnimationCurve>(Field<ScriptingObjectPtr>(record, "curve"));
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_EQ(curve->GetKey(1).inWeight, 0.5f);
    EXPECT_EQ(curve->m_PostInfinity, 1);
    ScriptingObjectPtr inners = Field<ScriptingObjectPtr>(record, "inners");
    ASSERT_NE(inners, nullptr);
    // inners is a list, whose elements sit in the backing array _items. That array can be longer
    // than the list, so an index taken here has to stay below the number of elements the text
    // gave.
    ScriptingObjectPtr items = Field<ScriptingObjectPtr>(inners, "_items");
    ScriptingObjectPtr second = *ScriptingArrayElementPtrRef(items, 1);
    EXPECT_EQ(Field<int32_t>(second, "a"), 7); // constructed, member missing
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(second, "b")), "two");

    // The comparison is made between the first written text and the second, not with the input:
    // the input leaves members out and spells some numbers differently. Comparing texts also gets
    // round the NaN fields, which would never be equal as values.
    const core::string written = JSONUtility::ToJson(record, false);
    ScriptingObjectPtr again = ReadNew(written.c_str(), "JsonRecord", &error);
    ASSERT_NE(again, nullptr) << error.c_str();
    EXPECT_EQ(JSONUtility::ToJson(again, false), written);
    EXPECT_NE(written.find(R"("f":NaN)"), core::string::npos) << written.c_str();
    EXPECT_NE(written.find(R"("d":-Infinity)"), core::string::npos);
    // The nearest float to 1e-45 is the smallest one above zero, and its value printed with the
    // digits of a double is 1.401298464324817e-45. The -0.0 given for x comes out as 0.0, so the
    // sign of a zero does not survive writing; the same holds for the second element of floats
    // below.
    EXPECT_NE(written.find(R"("v2":{"x":0.0,"y":1.401298464324817e-45})"), core::string::npos) << written.c_str();
    EXPECT_NE(written.find(R"("floats":[0.5,0.0,NaN])"), core::string::npos);
    EXPECT_NE(written.find(R"("big":-9223372036854775808,"ubig":18446744073709551615)"), core::string::npos);
    EXPECT_NE(written.find(R"("flag":true)"), core::string::npos);
    EXPECT_NE(written.find(R"("bools":[true,false,true])"), core::string::npos);
    EXPECT_NE(written.find(R"("by":255)"), core::string::npos);
    EXPECT_NE(written.find(R"("ch":65)"), core::string::npos);
    // The text searched is the whole record, so these two names must not turn up as a member or
    // inside any string value of the input.
    EXPECT_EQ(written.find("hidden"), core::string::npos);
    EXPECT_EQ(written.find("skipped"), core::string::npos);
    EXPECT_EQ(Field<double>(again, "d"), -INFINITY);
    EXPECT_EQ(Field<uint64_t>(again, "ubig"), UINT64_MAX);
}

// A value type is read into a new boxed value (what the generic FromJson<T> of a struct
// copies out).
TEST_F(ManagedJSONTest, ValueTypesReadIntoBoxedValues)
{
    ScriptingObjectPtr boxed = ReadNew(R"({"x": 1.5, "y": -2})", "JsonPoint");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(boxed), JsonTestClass("JsonPoint"));
    // Unboxing gives the address of the value inside the box, past the object's header, which is
    // why PointView can be laid on it directly. The pointer belongs to the box and is of no use
    // without it.
    const PointView* point = static_cast<const PointView*>(ScriptingObjectUnbox(boxed));
    EXPECT_EQ(point->x, 1.5f);
    EXPECT_EQ(point->y, -2);
    EXPECT_EQ(JSONUtility::ToJson(boxed, false), R"({"x":1.5,"y":-2})");
}

TEST_F(ManagedJSONTest, MembersMissingFromTheTextKeepTheirValues)
{
    // The constructor sets a to 1, b to "x" and c to 1.5. The text names a alone, so a becomes 5
    // and the other two must come through the read unchanged.
    ScriptingObjectPtr small = NewObject("JsonSmall");
    Overwrite(R"({"a": 5})", small);
    EXPECT_EQ(Field<int32_t>(small, "a"), 5);
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(small, "b")), "x");
    EXPECT_EQ(Field<float>(small, "c"), 1.5f);

    // A new object keeps what its constructor gave the fields the text lacks.
    ScriptingObjectPtr fresh = ReadNew("{}", "JsonSmall");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(JSONUtility::ToJson(fresh, false), R"({"a":1,"b":"x","c":1.5})");
}

TEST_F(ManagedJSONTest, AWrongNodeTypeIsLoggedAndTheReadGoesOn)
{
    ScriptingObjectPtr record = NewObject("JsonRecord");
    // Gives ints two elements first, so that the length of 0 found later shows an array that was
    // emptied, not one that was never filled.
    Overwrite(R"({"ints": [1, 2]})", record);
    Overwrite(R"({"ints": {}, "names": 7, "i": 3, "inners": "x", "f": 2})", record);
    // One log entry each for ints, names and inners, whose values are an object, a number and a
    // string where arrays belong. The members i and f stand among them in the text and still get
    // their values.
    EXPECT_EQ(CountLogsContaining("Unexpected node type."), 3);
    EXPECT_EQ(Field<int32_t>(record, "i"), 3);
    EXPECT_EQ(Field<float>(record, "f"), 2.0f);
    // Plain arrays of another kind become empty; nested arrays keep what they held.
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingObjectPtr>(record, "ints")), 0);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingObjectPtr>(record, "names")), 0);
}

TEST_F(ManagedJSONTest, ArraysAreReplacedOnlyWhenTheirLengthChanges)
{
    ScriptingObjectPtr record = NewObject("JsonRecord");
    Overwrite(R"({"ints": [1, 2, 3]})", record);
    // Kept to compare identity later on: equal contents would not tell whether the array was
    // filled in place or exchanged for a new one.
    ScriptingObjectPtr first = Field<ScriptingObjectPtr>(record, "ints");
    Overwrite(R"({"ints": [4, 5, 6]})", record);
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "ints"), first);
    // Index 2 with elements of 4 bytes is the third int, the 6 of the second text. It is read
    // through the old pointer, so the new values really went into the first array.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingArrayElementPtr(first, 2, 4)), 6);
    // Five elements do not fit an array of three, and a managed array cannot change its length, so
    // the field must now refer to another array.
    Overwrite(R"({"ints": [1, 2, 3, 4, 5]})", record);
    EXPECT_NE(Field<ScriptingObjectPtr>(record, "ints"), first);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingObjectPtr>(record, "ints")), 5);
    // A member that is absent and a member that is null are different things: {} leaves the five
    // elements alone, while null below gives an array of length 0 and not a null reference.
    Overwrite(R"({})", record);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingObjectPtr>(record, "ints")), 5);
    Overwrite(R"({"ints": null})", record);
    EXPECT_NE(Field<ScriptingObjectPtr>(record, "ints"), nullptr);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingObjectPtr>(record, "ints")), 0);

    // A list keeps its object; its size follows the text.
    Overwrite(R"({"floats": [1, 2, 3]})", record);
    ScriptingObjectPtr list = Field<ScriptingObjectPtr>(record, "floats");
    ASSERT_NE(list, nullptr);
    // _size is the list's own count. It is checked in place of the length of the backing array,
    // which may be larger than the number of elements in use.
    EXPECT_EQ(Field<int32_t>(list, "_size"), 3);
    Overwrite(R"({"floats": [1]})", record);
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "floats"), list);
    EXPECT_EQ(Field<int32_t>(list, "_size"), 1);
}

TEST_F(ManagedJSONTest, BoolsCharsAndStringsConvertByTheirRules)
{
    struct Case
    {
        const char* json;
        bool flag;
        char16_t ch;
    };
    // For flag, the text "TRUE" and the number 1 read as true, and "yes" as false. For ch, a text
    // gives the number it starts with, so "66x" is 66 or 'B'; a fraction is cut off and not
    // rounded, so 67.9 is 67 or 'C'; and null gives 0.
    const Case cases[] = {
        {R"({"flag": "TRUE", "ch": 65})", true, u'A'},
        {R"({"flag": 1, "ch": "66x"})", true, u'B'},
        {R"({"flag": false, "ch": 67.9})", false, u'C'},
        {R"({"flag": "yes", "ch": null})", false, 0},
    };
    for (const Case& c : cases)
    {
        // Every case gets a new record, so a flag or character left by the case before cannot pass
        // for a converted one.
        ScriptingObjectPtr record = ReadNew(c.json, "JsonRecord");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(Field<bool>(record, "flag"), c.flag) << c.json;
        EXPECT_EQ(Field<char16_t>(record, "ch"), c.ch) << c.json;
    }

    ScriptingObjectPtr record = NewObject("JsonRecord");
    // The read names another member, so s keeps its null reference. The next one gives s an
    // explicit null, which makes an empty string, so code after a read can meet both null and ""
    // in a string field.
    Overwrite(R"({"i": 1})", record);
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "s"), nullptr);
    Overwrite(R"({"s": null})", record);
    ASSERT_NE(Field<ScriptingObjectPtr>(record, "s"), nullptr);
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(record, "s")), "");
}

TEST_F(ManagedJSONTest, NestedObjectsAreMadeOnlyWhenTheirMemberIsThere)
{
    ScriptingObjectPtr record = NewObject("JsonRecord");
    Overwrite(R"({"i": 1})", record);
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "inner"), nullptr);
    // The missing object is built by its constructor before its members are read: a holds the
    // constructor's 7 because the text lacks it, and b is then taken from the text.
    Overwrite(R"({"inner": {"b": "y"}})", record);
    ScriptingObjectPtr inner = Field<ScriptingObjectPtr>(record, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Field<int32_t>(inner, "a"), 7);
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(inner, "b")), "y");

    Overwrite(R"({"inners": [{"a": 1, "b": "one"}, {"a": 2, "b": "two"}]})", record);
    ScriptingObjectPtr items = Field<ScriptingObjectPtr>(Field<ScriptingObjectPtr>(record, "inners"), "_items");
    // The element is remembered by address. The next text has two elements again, so this same
    // object must be filled: a goes from 1 to 5, and b stays "one" since the text does not name
    // it.
    ScriptingObjectPtr element = *ScriptingArrayElementPtrRef(items, 0);
    Overwrite(R"({"inners": [{"a": 5}, {}]})", record);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(items, 0), element);
    EXPECT_EQ(Field<int32_t>(element, "a"), 5);
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(element, "b")), "one");

    // Struct fields and struct arrays are filled in place.
    Overwrite(R"({"point": {"x": 2.5}})", record);
    // This text lacks x, so the 2.5 of the read before it survives if the struct is merged member
    // by member; a struct that was reset first would have 0 there.
    Overwrite(R"({"point": {"y": 4}, "pointArray": [{"x": 1.5}]})", record);
    EXPECT_EQ(Field<PointView>(record, "point").x, 2.5f);
    EXPECT_EQ(Field<PointView>(record, "point").y, 4);
    ScriptingObjectPtr points = Field<ScriptingObjectPtr>(record, "pointArray");
    ASSERT_EQ(ScriptingArrayLength(points), 1);
    // The struct array holds its values inline, with no reference per element, so the address is
    // worked out from the index and the size of PointView.
    EXPECT_EQ(static_cast<PointView*>(ScriptingArrayElementPtr(points, 0, sizeof(PointView)))->x, 1.5f);
}

// Writing changes nothing: a null class field and a null class element of a list are
// written as fresh instances made by their constructor, and stay null.
TEST_F(ManagedJSONTest, NullNestedValuesAreWrittenFreshAndStayNull)
{
    ScriptingObjectPtr record = NewObject("JsonRecord");
    Overwrite(R"({"inners": [{"a": 1, "b": "one"}, {"a": 2, "b": "two"}]})", record);
    ScriptingObjectPtr items = Field<ScriptingObjectPtr>(Field<ScriptingObjectPtr>(record, "inners"), "_items");
    // Clears the slot in the backing array without going through the list, so the list still
    // counts two elements and the writer meets a null among them.
    ScriptingArraySetRef(items, 1, nullptr);

    const core::string written = JSONUtility::ToJson(record, false);
    // The a of 7 can only come from a newly constructed instance, as no text ever gave inner a
    // value. The same 7 in the second list element replaces the 2 that was there before the slot
    // was cleared.
    EXPECT_NE(written.find(R"("inner":{"a":7,"b":""})"), core::string::npos) << written.c_str();
    EXPECT_NE(written.find(R"("inners":[{"a":1,"b":"one"},{"a":7,"b":""}])"), core::string::npos) << written.c_str();
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "inner"), nullptr);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(items, 1), nullptr);
    // Had the first write stored one of its fresh instances, the checks above would have found it;
    // a second write that gives the same text shows that repeated writing has no effect either.
    EXPECT_EQ(JSONUtility::ToJson(record, false), written);
}

TEST_F(ManagedJSONTest, FixedBuffersTakeWhatFitsAndKeepTheRest)
{
    // The four ints lie inline and after follows them directly, at byte 16, with no array object
    // in between.
    struct BufferedView
    {
        int32_t values[4];
        int32_t after;
    };
    ScriptingObjectPtr record = NewObject("JsonBufferRecord");
    // A struct field is stored within its object, so this reference looks into the record itself.
    // The reads below fill the struct in place, and their results appear through view without
    // fetching the field again.
    BufferedView& view = Field<BufferedView>(record, "buffered");
    // Of the six numbers the first four are taken and 5 and 6 are dropped. A text that is too long
    // is no error: the read goes on to the next member.
    Overwrite(R"({"buffered": {"values": [1, 2, 3, 4, 5, 6], "after": 9}})", record);
    EXPECT_EQ(view.values[3], 4);
    EXPECT_EQ(view.after, 9); // nothing written past the buffer
    Overwrite(R"({"buffered": {"values": [7, 8]}})", record);
    EXPECT_EQ(view.values[0], 7);
    EXPECT_EQ(view.values[1], 8);
    // A shorter text replaces just the front of the buffer. The two values 7 and 8 go to indices 0
    // and 1, while 3 and 4 stay from the read before; nothing is cleared to mark the shorter
    // length.
    EXPECT_EQ(view.values[2], 3);
    // An object where the array belongs is logged and changes nothing, unlike a plain array field,
    // which becomes empty in that case.
    Overwrite(R"({"buffered": {"values": {}}})", record);
    EXPECT_EQ(view.values[0], 7);
    EXPECT_EQ(CountLogsContaining("Unexpected node type."), 1);
    // The writer always gives the full four elements, since a fixed buffer keeps no count of how
    // many were last read.
    EXPECT_EQ(JSONUtility::ToJson(record, false), R"({"buffered":{"values":[7,8,3,4],"after":9}})");
}

TEST_F(ManagedJSONTest, WrappersReadIntoFreshValuesAndNullsWriteDefaults)
{
    ScriptingObjectPtr record = NewObject("JsonRecord");
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "gradient"), nullptr);
    // A null wrapper is written as a freshly constructed one, and stays null.
    const core::string written = JSONUtility::ToJson(record, false);
    EXPECT_NE(written.find(R"("curve":{"serializedVersion":"2","m_Curve":[],"m_PreInfinity":2,"m_PostInfinity":2)"),
              core::string::npos)
        << written.c_str();
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "curve"), nullptr);

    Overwrite(R"({"i": 1})", record);
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "gradient"), nullptr);
    // Now that the text has the member, the wrapper is created together with its native gradient,
    // and m_Mode is read into it.
    Overwrite(R"({"gradient": {"m_Mode": 1}})", record);
    Gradient* gradient = ManagedTransfer::GetWrapperNative<Gradient>(Field<ScriptingObjectPtr>(record, "gradient"));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->m_Mode, 1);

    Overwrite(R"({"curve": {"m_Curve": [{"time": 0}, {"time": 1}]}})", record);
    ScriptingObjectPtr curveObject = Field<ScriptingObjectPtr>(record, "curve");
    // The wrapper object is kept but its contents start over: the two keys are gone, m_PreInfinity
    // is 8 from the text, and m_PostInfinity and m_RotationOrder have their defaults 2 and 4.
    // Nested classes behave differently and keep the members a text leaves out.
    Overwrite(R"({"curve": {"m_PreInfinity": 8}})", record);
    EXPECT_EQ(Field<ScriptingObjectPtr>(record, "curve"), curveObject);
    AnimationCurve* curve = ManagedTransfer::GetWrapperNative<AnimationCurve>(curveObject);
    EXPECT_EQ(curve->GetKeyCount(), 0);
    EXPECT_EQ(curve->m_PreInfinity, 8);
    EXPECT_EQ(curve->m_PostInfinity, 2);
    EXPECT_EQ(curve->m_RotationOrder, 4);
}

// With the immediate-mode GUI's style class known, style fields and style arrays are read
// into fresh styles (members the text lacks take the defaults, not the old values), and each
// style read hears of it once its native value is in place: the field, then every element in
// index order. A style member the text lacks is left alone and hears nothing.
TEST_F(ManagedJSONTest, StylesReadIntoFreshValuesAndEachHearsOfItsRead)
{
    // Held in an optional so that it can be withdrawn before the end of the test, ahead of the
    // last rebuild.
    std::optional<ScopedService<GUIStyleClassService>> knownStyleClass(std::in_place, &GetIMGUIStyleClassService());
    // What was cached and built so far does not know the style class. It is thrown away and built
    // again after the service is in place; in the other order the tables would go on treating
    // styles as before.
    SerializationCache::Clear();
    TransferFunctionScriptingTraitsCache::BuildAll();
    BuildJSONTraitsCaches();
    ScriptingClassPtr styleClass = Scripting::GetGUIStyleProxyClass();
    ScriptingClassPtr holderClass = LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "StyleFields");
    ASSERT_NE(styleClass, nullptr);
    ASSERT_NE(holderClass, nullptr);
    GUIStyle natives[3];
    // Values that neither the text nor the defaults contain: a font size of 30 or a word wrap
    // still set after the read would mean that the old style was kept.
    natives[0].m_FontSize = 30;
    natives[0].m_WordWrap = true;
    // Points a constructed wrapper at one of the local styles, so the test can look at the native
    // values directly after the read. The styles must outlive each use of their wrappers.
    auto wrap = [&](GUIStyle& native)
    {
        ScriptingObjectPtr wrapper = ManagedTransfer::CreateObjectWithDefaultConstructor(styleClass);
        Field<GUIStyle*>(wrapper, "m_Ptr") = &native;
        return wrapper;
    };
    ScriptingObjectPtr holder = ScriptingObjectNew(holderClass);
    ScriptingObjectPtr style = wrap(natives[0]);
    // References to managed objects are stored in fields with ScriptingStoreRef throughout these
    // tests, and in arrays with ScriptingArraySetRef; direct assignment through Field is for plain
    // values and native pointers. Keep to this when adding a field.
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(holder, "style")), style);
    ScriptingObjectPtr styles = ScriptingArrayNew(styleClass, int(sizeof(void*)), 2);
    ScriptingArraySetRef(styles, 0, wrap(natives[1]));
    ScriptingArraySetRef(styles, 1, wrap(natives[2]));
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(holder, "styles")), styles);

    // Drops whatever the set-up recorded, so the joined text below holds the events of this read
    // alone.
    TestScriptEvents().clear();
    {
        // Uses the reader directly with options 0, which leaves the serialization callbacks on.
        // The block ends the reader's life before the results are looked at.
        JSONRead reader(R"({"style": {"m_Name": "title", "m_FontSize": 12},
                            "styles": [{"m_Name": "first"}, {"m_Name": "second", "m_RichText": "FALSE"}]})",
                        0);
        ReadManagedObjectFromJSON(reader, holder, holderClass);
    }
    // Three events: one for the style field and one for each of the two array elements.
    EXPECT_EQ(TestScriptEventsJoined(), "GUI.StyleAfterDeserialize:native set GUI.StyleAfterDeserialize:native set "
                                        "GUI.StyleAfterDeserialize:native set");
    EXPECT_EQ(Field<ScriptingObjectPtr>(holder, "style"), style);
    EXPECT_EQ(Field<ScriptingObjectPtr>(holder, "styles"), styles); // same length: the array is kept
    EXPECT_EQ(std::string(natives[0].m_Name.c_str()), "title");
    EXPECT_EQ(natives[0].m_FontSize, 12);
    EXPECT_FALSE(natives[0].m_WordWrap); // the default, not the old value
    EXPECT_EQ(std::string(natives[1].m_Name.c_str()), "first");
    // The first element does not mention m_RichText and gets the default, true. The second gives
    // the text "FALSE", which is converted to false as for any bool.
    EXPECT_TRUE(natives[1].m_RichText);
    EXPECT_EQ(std::string(natives[2].m_Name.c_str()), "second");
    EXPECT_FALSE(natives[2].m_RichText);

    TestScriptEvents().clear();
    {
        // One element where the array had two, and no style member at all. The array is therefore
        // replaced, and the style field must neither change nor add an event.
        JSONRead reader(R"({"styles": [{"m_Name": "only"}]})", 0);
        ReadManagedObjectFromJSON(reader, holder, holderClass);
    }
    // A new array of one element: its empty slot gets a new style, which hears of the read.
    EXPECT_EQ(TestScriptEventsJoined(), "GUI.StyleAfterDeserialize:none");
    EXPECT_EQ(Field<ScriptingObjectPtr>(holder, "style"), style);
    EXPECT_EQ(std::string(natives[0].m_Name.c_str()), "title");
    ScriptingObjectPtr resized = Field<ScriptingObjectPtr>(holder, "styles");
    ASSERT_EQ(ScriptingArrayLength(resized), 1);
    EXPECT_NE(*ScriptingArrayElementPtrRef(resized, 0), nullptr);

    // The service has to go before the rebuild. Tables built while it was still there would know
    // the style class, and later tests in this process would run with them.
    knownStyleClass.reset();
    SerializationCache::Clear();
    TransferFunctionScriptingTraitsCache::BuildAll();
    BuildJSONTraitsCaches();
}

TEST_F(ManagedJSONTest, SerializationCallbacksRunOnceUnlessTheOptionSaysNo)
{
    ScriptingObjectPtr object = NewObject("JsonDerivedCallbacks");
    Overwrite(R"({"value": 4, "more": 2})", object);
    // The script counts its callback calls in after and before. JsonDerivedCallbacks inherits, and
    // a count of 1 shows that the callback did not run once per class of the hierarchy.
    EXPECT_EQ(Field<int32_t>(object, "after"), 1);
    EXPECT_EQ(Field<int32_t>(object, "seenAtAfter"), 4); // after every field, base fields included
    EXPECT_EQ(Field<int32_t>(object, "before"), 0);

    {
        // The option turns off the callback and nothing else: value still becomes 5, while after
        // stays at 1.
        JSONRead reader(R"({"value": 5})", kJSONOptionNoSerializationCallbacks);
        ReadManagedObjectFromJSON(reader, object, ScriptingObjectGetClass(object));
    }
    EXPECT_EQ(Field<int32_t>(object, "value"), 5);
    EXPECT_EQ(Field<int32_t>(object, "after"), 1);

    // The text itself is of no interest here; the call is made for the callback that runs before
    // writing, which raises before from 0 to 1.
    JSONUtility::ToJson(object, false);
    EXPECT_EQ(Field<int32_t>(object, "before"), 1);
    {
        JSONWrite writer(kJSONOptionNoSerializationCallbacks);
        WriteManagedObjectToJSON(writer, object, ScriptingObjectGetClass(object));
    }
    EXPECT_EQ(Field<int32_t>(object, "before"), 1);
}

TEST_F(ManagedJSONTest, ManagedReferencesAreWrittenOnceAndSharedAfterReading)
{
    ScriptingObjectPtr refs = NewObject("JsonRefs");
    ScriptingObjectPtr shared = NewObject("JsonInner");
    Field<int32_t>(shared, "a") = 11;
    ScriptingObjectPtr node = NewObject("JsonNode");
    ScriptingObjectPtr nextNode = NewObject("JsonNode");
    Field<int32_t>(nextNode, "value") = 22;
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(node, "next")), nextNode);
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(refs, "first")), shared);
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(refs, "second")), node);
    // The elements are references, hence the size of 8. The second slot is never set and stays
    // null, which gives the writer a null to number.
    ScriptingObjectPtr list = ScriptingArrayNew(JsonTestClass("JsonInner"), 8, 2);
    ScriptingArraySetRef(list, 0, shared);
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(refs, "list")), list);

    // Traced: first gets id 0 and second id 1; the list meets the shared object again, id 0, and
    // then null, id 2. While the data of entry 1 is written its next object turns up and gets id
    // 3, and that object's own next is null, which is id 2 again.
    const core::string text = JSONUtility::ToJson(refs, false);
    // Ids in order of first appearance; null gets one too (once); the object met inside
    // another referenced object comes after those of the top-level fields; the end marker
    // closes the list.
    EXPECT_EQ(text, R"({"first":{"id":0},"second":{"id":1},"list":[{"reference":{"id":0}},{"reference":{"id":2}}],)"
                    R"("tail":0,"references":{)"
                    R"("00000000":{"type":{"class":"JsonInner","ns":"KolviJSONTests","asm":"KolviJSONTestScripts"},)"
                    R"("data":{"a":11,"b":""}},)"
                    R"("00000001":{"type":{"class":"JsonNode","ns":"KolviJSONTests","asm":"KolviJSONTestScripts"},)"
                    R"("data":{"value":0,"next":{"id":3}}},)"
                    R"("00000002":{"type":{"class":"","ns":"","asm":""},"data":{}},)"
                    R"("00000003":{"type":{"class":"JsonNode","ns":"KolviJSONTests","asm":"KolviJSONTestScripts"},)"
                    R"("data":{"value":22,"next":{"id":2}}},)"
                    R"("EndOfObjectListMarker":{"type":{"class":"Terminus","ns":"KolviEngine.DMAT","asm":"FAKE_ASM"},)"
                    R"("data":{}}}})")
        << text.c_str();

    ScriptingObjectPtr back = ReadNew(text.c_str(), "JsonRefs");
    ASSERT_NE(back, nullptr);
    ScriptingObjectPtr first = Field<ScriptingObjectPtr>(back, "first");
    ASSERT_NE(first, nullptr);
    // Reading builds new objects. Sharing is restored within the result, not with the objects that
    // were written.
    EXPECT_NE(first, shared);
    EXPECT_EQ(Field<int32_t>(first, "a"), 11);
    ScriptingObjectPtr backList = Field<ScriptingObjectPtr>(back, "list");
    ASSERT_EQ(ScriptingArrayLength(backList), 2);
    // Both places carry id 0 in the text, so they must refer to one and the same object; two equal
    // copies would fail this check. The next slot has id 2, whose entry has an empty class name,
    // and reads as null.
    EXPECT_EQ(*ScriptingArrayElementPtrRef(backList, 0), first);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(backList, 1), nullptr);
    ScriptingObjectPtr backNode = Field<ScriptingObjectPtr>(back, "second");
    ASSERT_NE(backNode, nullptr);
    ScriptingObjectPtr backNext = Field<ScriptingObjectPtr>(backNode, "next");
    ASSERT_NE(backNext, nullptr);
    EXPECT_EQ(Field<int32_t>(backNext, "value"), 22);

    // An object without managed references has no "references" member.
    EXPECT_EQ(JSONUtility::ToJson(NewObject("JsonSmall"), false).find("references"), core::string::npos);
}

TEST_F(ManagedJSONTest, ReferencesToMissingClassesOrIdsReadAsNull)
{
    // Three references that lead to no object: id 0 has an entry whose class cannot be found, id 7
    // has no entry, and id -1 is negative.
    const char* json = R"({"first": {"id": 0}, "second": {"id": 7}, "list": [{"reference": {"id": -1}}],
        "references": {"00000000": {"type": {"class": "Gone", "ns": "KolviJSONTests", "asm": "KolviJSONTestScripts"},
                                    "data": {}}}})";
    ScriptingObjectPtr refs = NewObject("JsonRefs");
    ScriptingObjectPtr keep = NewObject("JsonInner");
    // Both fields start with an object, so a field set to null and a field left untouched can be
    // told apart afterwards.
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(refs, "first")), keep);
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(refs, "second")), keep);
    Overwrite(json, refs);
    EXPECT_EQ(Field<ScriptingObjectPtr>(refs, "first"), nullptr);
    // Id 7 lies past the slots that exist: its field is left alone.
    EXPECT_EQ(Field<ScriptingObjectPtr>(refs, "second"), keep);
    EXPECT_EQ(ScriptingArrayLength(Field<ScriptingObjectPtr>(refs, "list")), 1);
}

TEST_F(ManagedJSONTest, EngineObjectReferencesWriteInstanceIDsAndReadBackWrappers)
{
    GameObject* go = MakeGameObject("JSON target");
    MonoBehaviour* behaviour = AddScriptComponent(*go, JsonTestClass("JsonBehaviour"), 0);
    ASSERT_NE(behaviour, nullptr);
    ScriptingObjectPtr managed = Scripting::GetManagedWrapperForObject(behaviour);
    ScriptingObjectPtr goWrapper = Scripting::GetManagedWrapperForObject(go);
    ScriptingStoreRef(reinterpret_cast<void**>(&Field<ScriptingObjectPtr>(managed, "target")), goWrapper);
    Field<int32_t>(managed, "score") = 3;

    const core::string text = JSONUtility::ToJson(managed, false);
    // m_FileID carries the instance ID with m_PathID 0, and an unset reference has 0 in both. The
    // expected part is searched for within the text, so members before and after it play no role.
    const core::string expected =
        Format(R"("target":{"m_FileID":%d,"m_PathID":0},"others":[],"peer":{"m_FileID":0,"m_PathID":0},"score":3)",
               go->GetInstanceID());
    EXPECT_NE(text.find(expected), core::string::npos) << text.c_str();

    // Another behaviour does the reading. Its fields never held the values set on the first one,
    // so what is found in them came from the text.
    MonoBehaviour* other = AddScriptComponent(*MakeGameObject("JSON reader"), JsonTestClass("JsonBehaviour"), 0);
    ScriptingObjectPtr otherManaged = Scripting::GetManagedWrapperForObject(other);
    // The IDs in order: the game object for target and for peer, the behaviour for the first of
    // others, then the behaviour and the game object for peers. m_PathID is left out and is not
    // needed for the lookup.
    const core::string input = Format(R"({"target": {"m_FileID": %d}, "peer": {"m_FileID": %d},
        "others": [{"m_FileID": %d}, {"m_FileID": 0}], "peers": [{"m_FileID": %d}, {"m_FileID": %d}]})",
                                      go->GetInstanceID(), go->GetInstanceID(), behaviour->GetInstanceID(),
                                      behaviour->GetInstanceID(), go->GetInstanceID());
    Overwrite(input.c_str(), otherManaged);
    // The very wrapper the object already has is stored, not a second one for the same object.
    EXPECT_EQ(Field<ScriptingObjectPtr>(otherManaged, "target"), goWrapper);
    // A game object is no JsonBehaviour: the field gets null.
    EXPECT_EQ(Field<ScriptingObjectPtr>(otherManaged, "peer"), nullptr);
    ScriptingObjectPtr others = Field<ScriptingObjectPtr>(otherManaged, "others");
    // An ID of 0 takes up its slot as null, so the array has as many elements as the text and
    // later elements keep their index.
    ASSERT_EQ(ScriptingArrayLength(others), 2);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(others, 0), managed);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(others, 1), nullptr);
    // An array slot naming an object of another class than the elements' gets null as well.
    ScriptingObjectPtr peers = Field<ScriptingObjectPtr>(otherManaged, "peers");
    ASSERT_EQ(ScriptingArrayLength(peers), 2);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(peers, 0), managed);
    EXPECT_EQ(*ScriptingArrayElementPtrRef(peers, 1), nullptr);
}

TEST_F(ManagedJSONTest, TextsThatAreNoObjectsGiveArgumentErrors)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // A text that does not parse gets the parser's message behind a fixed prefix, while one that
    // parses but has an array or a number as its root gets a message of its own. The comparison is
    // exact, so rewording a message means changing it here too.
    const Case cases[] = {
        {"", "JSON parse error: The document is empty."},
        {"[]", "JSON must represent an object type."},
        {"1", "JSON must represent an object type."},
        {"{} {}", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\": }", "JSON parse error: Invalid value."},
    };
    for (const Case& c : cases)
    {
        core::string error;
        EXPECT_EQ(ReadNew(c.text, "JsonSmall", &error), nullptr) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
    // The caller's text is parsed from a copy.
    core::string text(R"({"b": "a\"q"})");
    ScriptingObjectPtr small = NewObject("JsonSmall");
    ScriptingExceptionPtr exception = nullptr;
    // The text holds an escaped quote, which a parser working in the caller's buffer would shorten
    // in place from a\"q to a"q. The unchanged text below shows that this did not happen, and b
    // shows that the escape was still decoded.
    JSONUtility::FromJson(text, small, nullptr, &exception);
    EXPECT_EQ(text, R"({"b": "a\"q"})");
    EXPECT_EQ(Text(Field<ScriptingObjectPtr>(small, "b")), "a\"q");
}
