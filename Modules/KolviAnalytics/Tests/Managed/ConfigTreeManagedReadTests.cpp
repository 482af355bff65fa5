// Managed objects filled from configuration trees (back end 13), on the records of the JSON
// test image: the same classes the JSON reader is tested on, so the two can be compared.

#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"
#include "Modules/KolviAnalytics/ConfigTreeRead.h"
#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIStyleFieldCodec.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <optional>
#include <string>

using namespace KolviEngine::Analytics;

namespace
{
    // Checks how a parsed configuration tree lands in the fields of managed objects: how values
    // convert, which arrays, lists and objects are reused, and what becomes of null fields and
    // missing members. Suite setup puts this back end's transfer table in place. The tests other
    // than the table's own make objects with New, pass JSON text through Read, and then look at
    // the raw field memory through TreeFieldOf and the small helpers beside it. Many of them read
    // into the same object several times, so the order of their reads matters. The transfer table
    // is shared by the whole suite, and a test that changes what it is built from must rebuild it
    // before ending.
    class ConfigTreeManagedRead : public ScriptingTest
    {
      protected:
        // The registration comes before the base setup because loading the script manager builds
        // the transfer tables, and only builders registered by then take part. If the manager was
        // loaded earlier, the lookup gives null and the table is built directly.
        static void SetUpTestSuite()
        {
            RegisterConfigTreeReadSerialization();
            RegisterValueWrapperBindings();
            ScriptingTest::SetUpTestSuite();
            // A script manager loaded by an earlier suite built its tables before the hook.
            if (TransferFunctionScriptingTraitsCache::Get({kTransferBackendAnalyticsRead, kTransferAllFields}) ==
                nullptr)
                CreateConfigTreeReadTraitsCache();
        }
        // Takes down in the reverse order of the setup: the scripting side first, then the
        // registration. The serialization cache is cleared last, so later suites do not meet
        // entries made while this back end was registered.
        static void TearDownTestSuite()
        {
            ScriptingTest::TearDownTestSuite();
            UnregisterConfigTreeReadSerialization();
            SerializationCache::Clear();
        }
        void SetUp() override
        {
            ScriptingTest::SetUp();
            // A fatal failure in SetUp makes the test framework skip the test body, so a missing
            // test image shows up here and not as a null class inside New.
            ASSERT_NE(JsonTestClass("JsonRecord"), nullptr);
        }

        // Runs the parameterless constructor, so fields start with the values the constructor
        // gives them. Tests rely on this: a new `inner` object has 7 in `a` before anything is
        // read.
        static ScriptingObjectPtr New(const char* className)
        {
            return ManagedTransfer::CreateObjectWithDefaultConstructor(JsonTestClass(className));
        }
        // The text's top level as the configuration store keeps it, read into the object.
        static void Read(const char* json, ScriptingObjectPtr object, uint32_t options = 0)
        {
            const ConfigValueMembers tree = ParseConfigValues(json);
            ReadManagedObjectFromConfigTree(tree, object, ScriptingObjectGetClass(object), options);
        }
    };

    // Finds the field by name, starting at the object's own class and climbing through its
    // parents, and returns a reference straight into the object's memory at the field's offset. T
    // is not checked against the field's real type, so the caller must choose one of the right
    // width. For an embedded struct, T may be the type of its first member, and the members after
    // it are reached by pointer from there.
    template <class T> T& TreeFieldOf(ScriptingObjectPtr object, const char* name)
    {
        ScriptingClassPtr klass = ScriptingObjectGetClass(object);
        ScriptingFieldPtr field = nullptr;
        for (; klass != nullptr && field == nullptr; klass = ScriptingClassGetParent(klass))
            field = ScriptingClassGetField(klass, name);
        EXPECT_NE(field, nullptr) << name;
        // An unknown name fails the test without stopping it, so the function still has to return
        // something that can be read and written. There is one such dummy for each T, shared by
        // all calls.
        static T s_Missing{};
        return field ? *reinterpret_cast<T*>(static_cast<char*>(object) + ScriptingFieldGetOffset(field)) : s_Missing;
    }

    // Null gets a text of its own so that an expectation of "" proves that the field holds an
    // empty string object and not null.
    core::string TreeTextOf(ScriptingObjectPtr string)
    {
        return string ? ScriptingStringToCoreString(string) : core::string("<null>");
    }

    // The 4 is the element size in bytes, so this fits only arrays of 32-bit integers. The index
    // is not checked here; callers establish the array's length first.
    int32_t TreeIntAt(ScriptingObjectPtr array, int32_t i)
    {
        return *static_cast<int32_t*>(ScriptingArrayElementPtr(static_cast<ScriptingArrayPtr>(array), i, 4));
    }

    // Checks that every row has an executor for a single field and one for arrays. The number of
    // rows depends on the style class: 33 when it is known, 32 when it is not, so the expected
    // count is chosen at run time.
    TEST_F(ConfigTreeManagedRead, TheTableHasOneRowPerBuiltinType)
    {
        const TransferFunctionScriptingTraits* traits =
            TransferFunctionScriptingTraitsCache::Get({kTransferBackendAnalyticsRead, kTransferAllFields});
        ASSERT_NE(traits, nullptr);
        const bool withStyles = GetBuiltinManagedTypeClass(kBuiltinGUIStyle) != nullptr;
        ASSERT_EQ(traits->builtins.size(), withStyles ? 33u : 32u);
        for (size_t i = 0; i < traits->builtins.size(); ++i)
        {
            EXPECT_NE(traits->builtins[i].fieldExecutor, nullptr) << i;
            EXPECT_NE(traits->builtins[i].arrayExecutor, nullptr) << i;
        }
        EXPECT_NE(traits->nestedObject.fieldExecutor, nullptr);
        EXPECT_NE(traits->managedReference.arrayExecutor, nullptr);
        EXPECT_TRUE(traits->objectReference.holdsObjectReferences);

        // The script manager's table build runs the module builders: slot 13 is built again (the
        // table it replaces is freed, so the new one may take its address).
        const size_t rows = traits->builtins.size();
        // The row count was copied beforehand because `traits` points to the table that is about
        // to be freed. From here on only the pointer fetched again after the rebuild may be used.
        CreateConfigTreeReadTraitsCache();
        GetModuleTransferTraitsBuilders().Invoke();
        const TransferFunctionScriptingTraits* rebuilt =
            TransferFunctionScriptingTraitsCache::Get({kTransferBackendAnalyticsRead, kTransferAllFields});
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->builtins.size(), rows);
        EXPECT_NE(rebuilt->nestedObject.fieldExecutor, nullptr);
    }

    // Scalars convert by the reader's fixed rule, whatever kind the member has.
    TEST_F(ConfigTreeManagedRead, ScalarFieldsConvertByTheNumberRule)
    {
        struct Case
        {
            const char* json;
            const char* field;
            double expected; // integers and bytes compared as numbers
        };
        // Wide integers keep their low bits: 4294967303 leaves 7 in 32 bits, 65537 leaves 1 in 16,
        // and 256 leaves 0 in a byte. A fraction is cut off, 3.9 to 3, but the negative fraction
        // -3.9 gives 0, while a negative whole number such as -5 keeps its sign. Text is not
        // parsed, so "12" gives 0, and true counts as 1.
        const Case cases[] = {
            {R"({"i": 3.9})", "i", 3},
            {R"({"i": -3.9})", "i", 0},
            {R"({"i": 4294967303})", "i", 7}, // 2^32 + 7
            {R"({"i": "12"})", "i", 0},
            {R"({"i": true})", "i", 1},
            {R"({"f": -5})", "f", -5},
            {R"({"d": true})", "d", 1},
            {R"({"d": 18446744073709551615})", "d", 18446744073709551615.0},
            {R"({"by": 2})", "by", 2},
            {R"({"flag": 2})", "flag", 2}, // the Boolean keeps its byte
            {R"({"flag": 256})", "flag", 0},
            {R"({"sh": 65537})", "sh", 1},
            {R"({"big": -9223372036854775808})", "big", -9223372036854775808.0},
        };
        for (const Case& c : cases)
        {
            // Each case gets its own record, so a value left by an earlier case cannot pass for
            // the result of this one.
            ScriptingObjectPtr record = New("JsonRecord");
            Read(c.json, record);
            // Stays 0 when no branch below matches the field name, so a case on a new field needs
            // its own branch with the field's exact width.
            double got = 0;
            // Copied into a std::string so that the comparisons below compare text; on the plain
            // pointers, == would compare addresses.
            const std::string field = c.field;
            if (field == "i")
                got = TreeFieldOf<int32_t>(record, "i");
            else if (field == "f")
                got = TreeFieldOf<float>(record, "f");
            else if (field == "d")
                got = TreeFieldOf<double>(record, "d");
            else if (field == "by" || field == "flag")
                got = TreeFieldOf<uint8_t>(record, c.field);
            else if (field == "sh")
                got = TreeFieldOf<int16_t>(record, "sh");
            else if (field == "big")
                got = double(TreeFieldOf<int64_t>(record, "big"));
            // Comparing as doubles is exact for these values. 18446744073709551615 is 2^64 - 1,
            // which rounds to 2^64 on both sides, and the lowest 64-bit integer is a power of two
            // and converts without loss.
            EXPECT_EQ(got, c.expected) << c.json;
        }

        ScriptingObjectPtr record = New("JsonRecord");
        Read(R"({"s": 12})", record);
        // A number is not turned into text: the string field gets an empty string, neither "12"
        // nor null.
        EXPECT_EQ(TreeTextOf(TreeFieldOf<ScriptingObjectPtr>(record, "s")), "");
        Read(R"({"s": "text", "v3": {"x": 1, "y": "2", "z": 3.5}})", record);
        EXPECT_EQ(TreeTextOf(TreeFieldOf<ScriptingObjectPtr>(record, "s")), "text");
        // The vector's three floats lie next to each other, so the address of the first reaches
        // them all. The text "2" in `y` gives 0, by the same rule as for a scalar field.
        const float* v3 = &TreeFieldOf<float>(record, "v3");
        EXPECT_EQ(v3[0], 1.0f);
        EXPECT_EQ(v3[1], 0.0f);
        EXPECT_EQ(v3[2], 3.5f);
    }

    // Reads twice into one record, the second time with a member that names none of the filled
    // fields. Comparing object pointers, not just contents, shows that the array, the list and the
    // list's backing array are the same objects as before.
    TEST_F(ConfigTreeManagedRead, MissingMembersLeaveFieldsArraysAndListsAlone)
    {
        ScriptingObjectPtr record = New("JsonRecord");
        Read(R"({"i": 4, "ints": [1, 2, 3], "floats": [0.5, 1.5]})", record);
        ScriptingObjectPtr ints = TreeFieldOf<ScriptingObjectPtr>(record, "ints");
        ScriptingObjectPtr floats = TreeFieldOf<ScriptingObjectPtr>(record, "floats");
        // `_items` is the list's backing array and `_size` its count of used elements; the tests
        // reach into both because a list's identity and its storage are kept or replaced
        // separately.
        ScriptingObjectPtr items = TreeFieldOf<ScriptingObjectPtr>(floats, "_items");
        ASSERT_NE(ints, nullptr);
        Read(R"({"s": "only this"})", record);
        EXPECT_EQ(TreeFieldOf<int32_t>(record, "i"), 4);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "ints"), ints);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "floats"), floats);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(floats, "_items"), items);
        EXPECT_EQ(TreeFieldOf<int32_t>(floats, "_size"), 2);

        // A null list field gets its new empty list even without a member; a null array stays null.
        ScriptingObjectPtr fresh = New("JsonRecord");
        Read("{}", fresh);
        ScriptingObjectPtr list = TreeFieldOf<ScriptingObjectPtr>(fresh, "floats");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(TreeFieldOf<int32_t>(list, "_size"), 0);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(fresh, "ints"), nullptr);
    }

    // Follows one `ints` field through changing lengths. The field keeps its array object as long
    // as the new length equals the old one, and any other length gives it a new array.
    TEST_F(ConfigTreeManagedRead, ArraysTakeTheMembersElementsAndKeepTheirArrayWhenTheLengthHolds)
    {
        ScriptingObjectPtr record = New("JsonRecord");
        Read(R"({"ints": [1, "a", true, 2.5]})", record);
        ScriptingObjectPtr ints = TreeFieldOf<ScriptingObjectPtr>(record, "ints");
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(ints)), 4);
        // Elements convert by the scalar rule, one by one: [1, "a", true, 2.5] becomes 1, 0, 1, 2.
        // An element of the wrong kind keeps its place and does not shorten the array.
        EXPECT_EQ(TreeIntAt(ints, 0), 1);
        EXPECT_EQ(TreeIntAt(ints, 1), 0);
        EXPECT_EQ(TreeIntAt(ints, 2), 1);
        EXPECT_EQ(TreeIntAt(ints, 3), 2);

        Read(R"({"ints": [5, 6, 7, 8]})", record);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "ints"), ints); // same length: same array
        EXPECT_EQ(TreeIntAt(ints, 3), 8);
        Read(R"({"ints": [5, 6, 7]})", record);
        EXPECT_NE(TreeFieldOf<ScriptingObjectPtr>(record, "ints"), ints);

        // Not an array: an empty array (a new one, then kept).
        Read(R"({"ints": 5})", record);
        ScriptingObjectPtr empty = TreeFieldOf<ScriptingObjectPtr>(record, "ints");
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(empty)), 0);
        // An object is no array either and counts as length 0. The field already holds an array of
        // that length, so the empty array from the previous read stays.
        Read(R"({"ints": {}})", record);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "ints"), empty);

        Read(R"({"names": ["a", 3, "c"], "bools": [true, 0, 2]})", record);
        ScriptingObjectPtr names = TreeFieldOf<ScriptingObjectPtr>(record, "names");
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(names)), 3);
        EXPECT_EQ(TreeTextOf(*ScriptingArrayElementPtrRef(names, 1)), "");
        EXPECT_EQ(TreeTextOf(*ScriptingArrayElementPtrRef(names, 2)), "c");
        ScriptingObjectPtr bools = TreeFieldOf<ScriptingObjectPtr>(record, "bools");
        // Read as a byte with an element size of 1, because the value stored for a JSON 2 is 2 and
        // not 1, as with the single `flag` field.
        EXPECT_EQ(*static_cast<uint8_t*>(ScriptingArrayElementPtr(static_cast<ScriptingArrayPtr>(bools), 2, 1)), 2);
    }

    // The list object stays the same through all three reads; what changes is its backing array.
    // The checks go through the first `list` pointer, so they would see the old size 5 if the
    // field had been given another list.
    TEST_F(ConfigTreeManagedRead, ListsGetItemsOfTheMembersLengthOrKeepTheirs)
    {
        ScriptingObjectPtr record = New("JsonRecord");
        Read(R"({"floats": [1, 2, 3, 4, 5]})", record);
        ScriptingObjectPtr list = TreeFieldOf<ScriptingObjectPtr>(record, "floats");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(TreeFieldOf<int32_t>(list, "_size"), 5);

        Read(R"({"floats": [7, 8]})", record);
        ScriptingObjectPtr items = TreeFieldOf<ScriptingObjectPtr>(list, "_items");
        EXPECT_EQ(TreeFieldOf<int32_t>(list, "_size"), 2);
        // The backing array is made exactly as long as the member, without spare capacity. That is
        // why the next read, again of two elements, can keep it.
        EXPECT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(items)), 2);

        Read(R"({"floats": [9, 10]})", record);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(list, "_items"), items);
        EXPECT_EQ(*static_cast<float*>(ScriptingArrayElementPtr(static_cast<ScriptingArrayPtr>(items), 1, 4)), 10.0f);
    }

    // A fixed buffer is part of its struct and cannot be replaced or resized, so it follows other
    // rules than an array field: extra elements are ignored, and slots without an element keep
    // their values.
    TEST_F(ConfigTreeManagedRead, FixedBuffersTakeWhatFitsAndKeepTheRest)
    {
        // Mirrors the memory layout of the managed struct: four 32-bit integers, then `after` at
        // byte 16. It must change together with the managed declaration, since the field's memory
        // is viewed through it unchecked.
        struct BufferedView
        {
            int32_t values[4];
            int32_t after;
        };
        ScriptingObjectPtr record = New("JsonBufferRecord");
        BufferedView& view = TreeFieldOf<BufferedView>(record, "buffered");
        // Six elements meet four slots: 1 to 4 are stored, 5 and 6 have no place, and `after`
        // holds the 3 of its own member.
        Read(R"({"buffered": {"values": [1, 2, 3, 4, 5, 6], "after": 3}})", record);
        EXPECT_EQ(view.values[0], 1);
        EXPECT_EQ(view.values[3], 4);
        EXPECT_EQ(view.after, 3);
        Read(R"({"buffered": {"values": [9]}})", record);
        EXPECT_EQ(view.values[0], 9);
        EXPECT_EQ(view.values[1], 2);
        EXPECT_EQ(view.values[3], 4);
        // A number in place of the array leaves the slots at 9 and 2. An array field such as
        // `ints` would become empty here.
        Read(R"({"buffered": {"values": 9}})", record);
        EXPECT_EQ(view.values[0], 9);
        EXPECT_EQ(view.values[1], 2);
    }

    // Sets a class field, `inner`, against an embedded struct, `point`. A null class field is
    // given an object although the JSON does not name it, whereas the struct always exists and
    // just keeps its values.
    TEST_F(ConfigTreeManagedRead, NullClassFieldsGetANewInstanceEvenWithoutTheirMember)
    {
        ScriptingObjectPtr record = New("JsonRecord");
        TreeFieldOf<float>(record, "point") = 2.5f;
        Read(R"({"i": 1})", record);
        ScriptingObjectPtr inner = TreeFieldOf<ScriptingObjectPtr>(record, "inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(TreeFieldOf<int32_t>(inner, "a"), 7); // its constructor ran
        EXPECT_EQ(TreeFieldOf<float>(record, "point"), 2.5f);

        // References are written through ScriptingStoreRef and not by plain assignment, so that
        // the runtime can track the store. Clearing the field makes the next read create the
        // object again, this time with the member present but without its `a`.
        ScriptingStoreRef(reinterpret_cast<void**>(&TreeFieldOf<ScriptingObjectPtr>(record, "inner")), nullptr);
        Read(R"({"inner": {"b": "x"}, "point": {"y": 4}})", record);
        inner = TreeFieldOf<ScriptingObjectPtr>(record, "inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(TreeFieldOf<int32_t>(inner, "a"), 7);
        EXPECT_EQ(TreeTextOf(TreeFieldOf<ScriptingObjectPtr>(inner, "b")), "x");
        // The struct starts with the float `x` followed by the 32-bit integer `y`, so the same
        // address is viewed as both types. Only `y` was in the JSON, so `x` still holds the 2.5
        // written by hand.
        const int32_t* point = reinterpret_cast<const int32_t*>(&TreeFieldOf<float>(record, "point"));
        EXPECT_EQ(reinterpret_cast<const float*>(point)[0], 2.5f);
        EXPECT_EQ(point[1], 4);

        // An existing object is filled in place.
        Read(R"({"inner": {"a": 3}})", record);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "inner"), inner);
        EXPECT_EQ(TreeFieldOf<int32_t>(inner, "a"), 3);
        EXPECT_EQ(TreeTextOf(TreeFieldOf<ScriptingObjectPtr>(inner, "b")), "x");
    }

    // An array's length decides the fate of its elements too. With an equal length each element
    // object is filled in place and keeps what its JSON leaves out; with another length the array
    // and its elements are made anew.
    TEST_F(ConfigTreeManagedRead, NestedArraysReuseTheirElementsWhenTheLengthHolds)
    {
        ScriptingObjectPtr record = New("JsonRecord");
        Read(R"({"inners": [{"a": 1}, {"a": 2}, {"a": 3}], "pointArray": [{"x": 1, "y": 2}, {"y": 5}]})", record);
        ScriptingObjectPtr list = TreeFieldOf<ScriptingObjectPtr>(record, "inners");
        ASSERT_NE(list, nullptr);
        ScriptingObjectPtr items = TreeFieldOf<ScriptingObjectPtr>(list, "_items");
        ASSERT_EQ(TreeFieldOf<int32_t>(list, "_size"), 3);
        ScriptingObjectPtr second = *ScriptingArrayElementPtrRef(items, 1);
        EXPECT_EQ(TreeFieldOf<int32_t>(second, "a"), 2);
        ScriptingObjectPtr points = TreeFieldOf<ScriptingObjectPtr>(record, "pointArray");
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(points)), 2);
        // Each point takes 8 bytes, `x` and then `y`, so index 1 is the second point and p[1] its
        // `y`.
        const int32_t* p =
            static_cast<const int32_t*>(ScriptingArrayElementPtr(static_cast<ScriptingArrayPtr>(points), 1, 8));
        EXPECT_EQ(p[1], 5);

        Read(R"({"inners": [{"b": "kept"}, {}, {"a": 9}]})", record);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(list, "_items"), items);
        EXPECT_EQ(*ScriptingArrayElementPtrRef(items, 1), second);
        EXPECT_EQ(TreeFieldOf<int32_t>(second, "a"), 2); // members missing from the element keep their values
        EXPECT_EQ(TreeFieldOf<int32_t>(*ScriptingArrayElementPtrRef(items, 2), "a"), 9);

        Read(R"({"inners": [{}, {"a": 4}]})", record);
        ScriptingObjectPtr shorter = TreeFieldOf<ScriptingObjectPtr>(list, "_items");
        EXPECT_NE(shorter, items);
        ASSERT_EQ(TreeFieldOf<int32_t>(list, "_size"), 2);
        // The old first element had 1 in `a`, set by the first read. Finding the constructor's 7
        // shows that the old element was not carried over into the shorter array.
        EXPECT_EQ(TreeFieldOf<int32_t>(*ScriptingArrayElementPtrRef(shorter, 0), "a"), 7); // a new instance
        EXPECT_EQ(TreeFieldOf<int32_t>(*ScriptingArrayElementPtrRef(shorter, 1), "a"), 4);

        Read(R"({"inners": "no array"})", record);
        EXPECT_EQ(TreeFieldOf<int32_t>(list, "_size"), 0);
    }

    // A reference holds only an id; the object itself is described once under "references", where
    // id 0 has the key "00000000". The entry's "type" names the class to create and its "data"
    // fills the fields. A single field holds the id directly, an array element holds it inside a
    // "reference" member.
    TEST_F(ConfigTreeManagedRead, ManagedReferencesResolveFromTheReferencesMember)
    {
        ScriptingObjectPtr refs = New("JsonRefs");
        Read(R"({"first": {"id": 0}, "second": {"id": 1}, "list": [{"reference": {"id": 0}}, {"reference": {}}],
        "tail": 5, "references": {
          "00000000": {"type": {"class": "JsonInner", "ns": "KolviJSONTests", "asm": "KolviJSONTestScripts"},
                       "data": {"a": 2}},
          "00000001": {"type": {"class": "JsonNode", "ns": "KolviJSONTests", "asm": "KolviJSONTestScripts"},
                       "data": {"value": 6, "next": {"id": 1}}}}})",
             refs);
        ScriptingObjectPtr first = TreeFieldOf<ScriptingObjectPtr>(refs, "first");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(TreeFieldOf<int32_t>(first, "a"), 2);
        ScriptingObjectPtr node = TreeFieldOf<ScriptingObjectPtr>(refs, "second");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(TreeFieldOf<int32_t>(node, "value"), 6);
        // `next` names id 1, the very node that contains it, so it must lead back to the same
        // object and not to a second instance.
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(node, "next"), node); // a cycle through the registry
        ScriptingObjectPtr list = TreeFieldOf<ScriptingObjectPtr>(refs, "list");
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(list)), 2);
        // Two places naming id 0 share one object. The pointer comparison would fail if each place
        // made its own.
        EXPECT_EQ(*ScriptingArrayElementPtrRef(list, 0), first);
        EXPECT_EQ(*ScriptingArrayElementPtrRef(list, 1), nullptr); // no "id": nothing registered
        EXPECT_EQ(TreeFieldOf<int32_t>(refs, "tail"), 5);
    }

    // Here "m_FileID" carries the instance ID of a live object, and the field receives that
    // object's managed wrapper only if the wrapper fits the field's class.
    TEST_F(ConfigTreeManagedRead, EngineObjectReferencesTakeWrappersOfTheFieldsClassOnly)
    {
        GameObject* go = MakeGameObject("tree target");
        MonoBehaviour* behaviour = AddScriptComponent(*go, JsonTestClass("JsonBehaviour"), 0);
        ASSERT_NE(behaviour, nullptr);
        ScriptingObjectPtr managed = Scripting::GetManagedWrapperForObject(behaviour);
        ScriptingObjectPtr goWrapper = Scripting::GetManagedWrapperForObject(go);
        // Instance IDs are known only once the objects exist, so the text is put together at run
        // time. `target` and `peer` get the same ID, which leaves the field's class as the only
        // cause of their different results.
        const core::string json =
            Format(R"({"target": {"m_FileID": %d}, "peer": {"m_FileID": %d}, "others": [{"m_FileID": %d}, 4, {}]})",
                   go->GetInstanceID(), go->GetInstanceID(), behaviour->GetInstanceID());
        Read(json.c_str(), managed);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(managed, "target"), goWrapper);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(managed, "peer"), nullptr); // a game object is no JsonBehaviour
        ScriptingObjectPtr others = TreeFieldOf<ScriptingObjectPtr>(managed, "others");
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(others)), 3);
        EXPECT_EQ(*ScriptingArrayElementPtrRef(others, 0), managed);
        EXPECT_EQ(*ScriptingArrayElementPtrRef(others, 1), nullptr);

        Read(R"({"target": {"m_FileID": 0}})", managed);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(managed, "target"), nullptr);
        // Puts a reference back first. The field is null after the read above, so without this
        // step a null afterwards would not show that the read with file references clears it.
        ScriptingStoreRef(reinterpret_cast<void**>(&TreeFieldOf<ScriptingObjectPtr>(managed, "target")), goWrapper);
        Read(R"({"target": {"m_FileID": 0, "m_PathID": 0}})", managed, kConfigTreeReadFileReferences);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(managed, "target"), nullptr);
    }

    // `after` counts the callback's runs, and `seenAtAfter` records what `value` was at that time.
    // Finding 4 there means the field was filled before the callback ran. `before` stays 0 because
    // reading does not call the other callback.
    TEST_F(ConfigTreeManagedRead, AfterDeserializeRunsOnceAfterTheLastFieldUnlessTurnedOff)
    {
        ScriptingObjectPtr object = New("JsonCallbacks");
        Read(R"({"value": 4})", object);
        EXPECT_EQ(TreeFieldOf<int32_t>(object, "after"), 1);
        EXPECT_EQ(TreeFieldOf<int32_t>(object, "seenAtAfter"), 4);
        EXPECT_EQ(TreeFieldOf<int32_t>(object, "before"), 0);

        Read(R"({"value": 5})", object, kConfigTreeReadNoSerializationCallbacks);
        EXPECT_EQ(TreeFieldOf<int32_t>(object, "value"), 5);
        // The object is the same as before, so the count still stands at 1 from the first read.
        // The option stops only the callback; the new value 5 is stored.
        EXPECT_EQ(TreeFieldOf<int32_t>(object, "after"), 1);
    }

    // With the immediate-mode GUI's style class, style fields and arrays copy what they read into
    // the native styles their managed objects wrap.
    TEST_F(ConfigTreeManagedRead, StylesCopyIntoTheNativeStylesTheirObjectsWrap)
    {
        // Held in an optional so that the service can be ended before the test does. The table has
        // its style row only if the style class is known while it is built, so the cache is
        // cleared and the table rebuilt after this.
        std::optional<ScopedService<GUIStyleClassService>> knownStyleClass(std::in_place, &GetIMGUIStyleClassService());
        SerializationCache::Clear();
        CreateConfigTreeReadTraitsCache();
        ScriptingClassPtr styleClass = Scripting::GetGUIStyleProxyClass();
        ASSERT_NE(styleClass, nullptr);
        GUIStyle natives[3];
        natives[0].m_FontSize = 30;
        // Makes a managed style whose `m_Ptr` points at one of the test's own native styles, so
        // whatever is copied through the wrapper can be read back from `natives`.
        auto wrap = [&](GUIStyle& native)
        {
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr wrapper = ScriptingObjectNewAndConstruct(styleClass, &exception);
            TreeFieldOf<void*>(wrapper, "m_Ptr") = &native;
            return wrapper;
        };
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr holder = ScriptingObjectNewAndConstruct(TestClass("StyleFields"), &exception);
        ASSERT_NE(holder, nullptr);
        ScriptingStoreRef(reinterpret_cast<void**>(&TreeFieldOf<ScriptingObjectPtr>(holder, "style")),
                          wrap(natives[0]));
        // The length matches the two elements in the JSON. The array is therefore kept, and each
        // element is copied into the native style its existing wrapper points to.
        ScriptingArrayPtr styles = ScriptingArrayNew(styleClass, int(sizeof(void*)), 2);
        ManagedTransfer::SetArrayReference(styles, 0, wrap(natives[1]));
        ManagedTransfer::SetArrayReference(styles, 1, wrap(natives[2]));
        ScriptingStoreRef(reinterpret_cast<void**>(&TreeFieldOf<ScriptingObjectPtr>(holder, "styles")), styles);

        Read(R"({"style": {"m_Name": "label", "m_Alignment": 4},
        "styles": [{"m_Name": "first"}, {"m_Font": {"instanceID": 5}, "m_Normal": {"m_Background": {"instanceID": 9}}}]})",
             holder);
        EXPECT_EQ(natives[0].m_Name, "label");
        EXPECT_EQ(natives[0].m_Alignment, 4);
        // The 30 set at the start is gone: the whole style is replaced by the one just read, so a
        // member missing from the JSON falls back to its fresh value.
        EXPECT_EQ(natives[0].m_FontSize, 0); // read from a fresh style
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(holder, "styles"), styles);
        EXPECT_EQ(natives[1].m_Name, "first");
        EXPECT_EQ(natives[2].m_Font, 5);
        EXPECT_EQ(natives[2].m_Normal.m_Background, 9);

        // The service has to end before the rebuild, otherwise the new table would again contain
        // the style row and later tests would run with it.
        knownStyleClass.reset();
        SerializationCache::Clear();
        CreateConfigTreeReadTraitsCache();
    }

    // Curves, gradients and offsets: a null field gets a new managed object only when its member
    // is there; the object holds what was read.
    TEST_F(ConfigTreeManagedRead, WrapperFieldsAreMadeOnlyForMembersThatExist)
    {
        ScriptingObjectPtr record = New("JsonRecord");
        Read(R"({"curve": {"m_Curve": [{"time": 1, "value": 2}, {"time": 3, "value": 4}]}, "offset": {"m_Left": 6},
        "curves": [{}, {"m_Curve": [{"time": 5}]}]})",
             record);
        ScriptingObjectPtr curve = TreeFieldOf<ScriptingObjectPtr>(record, "curve");
        ASSERT_NE(curve, nullptr);
        const AnimationCurve* native = ManagedTransfer::GetWrapperNative<AnimationCurve>(curve);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetKeyCount(), 2);
        ScriptingObjectPtr offset = TreeFieldOf<ScriptingObjectPtr>(record, "offset");
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(ManagedTransfer::GetWrapperNative<RectOffset>(offset)->m_Left, 6);
        // No "gradient" member was read, so the field stays null. A null class field like `inner`
        // would have been given an object in the same situation.
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "gradient"), nullptr);
        ScriptingObjectPtr curves = TreeFieldOf<ScriptingObjectPtr>(record, "curves");
        ASSERT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(curves)), 2);
        const AnimationCurve* second =
            ManagedTransfer::GetWrapperNative<AnimationCurve>(*ScriptingArrayElementPtrRef(curves, 1));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetKeyCount(), 1);

        // The same member again fills the same object.
        Read(R"({"offset": {"m_Right": 2}})", record);
        EXPECT_EQ(TreeFieldOf<ScriptingObjectPtr>(record, "offset"), offset);
        // The managed object stays but its native value is replaced as a whole, so the 6 from the
        // first read becomes 0. An ordinary class object keeps the members its JSON leaves out.
        EXPECT_EQ(ManagedTransfer::GetWrapperNative<RectOffset>(offset)->m_Left, 0); // read from a fresh value
        EXPECT_EQ(ManagedTransfer::GetWrapperNative<RectOffset>(offset)->m_Right, 2);
    }

} // namespace
