/*
 * Runs the managed field transfer on script objects and checks what comes out. A filled object is
 * written to bytes, and the plain reader, or the checked reader with a type tree, fills a fresh
 * object from them. Other tests patch the bytes before reading, follow the instance IDs the
 * remapper asks about, or compare the events that script callbacks record. Fields are reached by
 * name in test classes such as AllFields, so the expected values depend on those classes' fields
 * and defaults. Tests with GUI styles install services and rebuild the shared caches, then rebuild
 * them again at the end.
 */
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIStyleFieldCodec.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/GUIStyleFieldCodec.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldTransferTestFixture.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <cstring>
#include <optional>

namespace
{
    // Laid over a managed field through At, so the order and size of its members have to match the
    // managed struct.
    struct Vec3
    {
        float x, y, z;
    };
    // Four members of 4 bytes each, 16 bytes without padding. Like Vec3 it is laid over the
    // managed value, so a member added or moved here would shift the ones after it.
    struct PairValue
    {
        int32_t a;
        float b;
        float atX, atY;
    };

    const CommonScriptingClasses& Common()
    {
        return *GetCommonScriptingClasses();
    }

    // The cast is unchecked: T has to be the native type that the wrapper's class holds. The
    // result is null when the wrapper has no native object, which is why tests assert on it before
    // using it.
    template <class T> T* NativeOf(ScriptingObjectPtr wrapper)
    {
        return static_cast<T*>(ScriptingObjectGetCachedPtr(wrapper));
    }

    // Runs the parameterless constructor. An exception from it is reported as a test failure, but
    // the wrapper is returned all the same and the test goes on.
    ScriptingObjectPtr NewWrapper(ScriptingClassPtr klass)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr wrapper = ScriptingObjectNewAndConstruct(klass, &exception);
        EXPECT_EQ(exception, nullptr);
        return wrapper;
    }

    // Copies the bytes, so the position need not be aligned, and takes them in the machine's own
    // byte order. There is no bounds check: callers keep at + 4 within the vector.
    uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }

    // Fill and ExpectFilled form a pair: a value changed in one has to be changed in the other.
    // Both round-trip tests use them, so the plain and the checked reader are held to the same
    // result.
    class FieldRoundTripTest : public FieldTransferTest
    {
      protected:
        // Distinct values in every serialized field of an AllFields object.
        void Fill(ScriptingObjectPtr o, GameObject* target)
        {
            At<int32_t>(o, "intValue") = -123456;
            At<uint8_t>(o, "flag") = 1;
            At<float>(o, "single") = 2.5f;
            // Two of the 11 characters take two bytes in UTF-8, 13 bytes in all, so a length
            // counted in characters would lose the end of the text.
            SetRef(o, "text", ScriptingStringNew("héllo wörld"));
            // Needs more than 32 bits, so a transfer of just the lower half would show up.
            At<int64_t>(o, "big") = -0x123456789A;
            // Above 127, as 65000 below is above 32767: handled as signed values they would come
            // back as -56 and -536.
            At<uint8_t>(o, "byteValue") = 200;
            At<int16_t>(o, "shortValue") = -3000;
            At<char16_t>(o, "character") = u'Ж';
            At<double>(o, "precise") = 1.0 / 3.0;
            At<uint32_t>(o, "uintValue") = 0xFEDCBA98u;
            At<uint64_t>(o, "ulongValue") = 0xF0E1D2C3B4A59687ull;
            At<int8_t>(o, "sbyteValue") = -7;
            At<uint16_t>(o, "ushortValue") = 65000;
            At<Vec3>(o, "position") = {1, 2, 3};
            // The 16 floats lie next to each other in the managed struct, so the address of the
            // field gives access to them as an array.
            float* matrix = &At<float>(o, "matrix");
            for (int i = 0; i < 16; ++i)
                matrix[i] = float(i) + 0.5f;
            // 27 floats in a row, the last being 26 * 2 = 52, the one ExpectFilled looks at.
            float* light = &At<float>(o, "light");
            for (int i = 0; i < 27; ++i)
                light[i] = float(i) * 2;
            At<int32_t>(o, "mask") = 0x55;
            At<int32_t>(o, "choice") = 2;
            const CoreScriptingClasses& core = GetCoreScriptingClasses();
            // The wrappers have to be in place first, because the lines below reach through them
            // to their native objects and change those.
            SetRef(o, "curve", NewWrapper(core.animationCurve));
            SetRef(o, "gradient", NewWrapper(core.gradient));
            SetRef(o, "padding", NewWrapper(core.rectOffset));
            ScriptingObjectPtr curve = Ref(o, "curve");
            NativeOf<AnimationCurve>(curve)->AddKey(Keyframe(0.25f, 4.0f));
            NativeOf<AnimationCurve>(curve)->SetPostInfinity(kInternalWrapModeRepeat);
            Gradient::AlphaKey alpha[3] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
            NativeOf<Gradient>(Ref(o, "gradient"))->SetAlphaKeys(alpha, 3);
            NativeOf<RectOffset>(Ref(o, "padding"))->m_Top = 9;
            SetRef(o, "numbers", ArrayOf<int32_t>(Common().int32, {5, 6, 7}));
            SetRef(o, "bytes", ArrayOf<uint8_t>(Common().byte, {1, 2, 3}));
            ScriptingArrayPtr names = ArrayOf<ScriptingObjectPtr>(Common().string, {nullptr, nullptr});
            ScriptingArraySetRef(names, 0, ScriptingStringNew("a"));
            // An empty string, so the array also has an element whose length is 0.
            ScriptingArraySetRef(names, 1, ScriptingStringNew(""));
            SetRef(o, "names", names);
            ScriptingObjectPtr inner = New("Inner");
            At<int32_t>(inner, "number") = 41;
            SetRef(inner, "label", ScriptingStringNew("inside"));
            SetRef(o, "inner", inner);
            At<PairValue>(o, "pair") = {3, 4.5f, 6, 7};
            // Slot 0 stays null, and ExpectFilled looks for a new Inner there with the number 7.
            // Slot 1 gets the same object as the field inner.
            ScriptingArrayPtr inners = ArrayOf<ScriptingObjectPtr>(TestClass("Inner"), {nullptr, nullptr});
            ScriptingArraySetRef(inners, 1, inner);
            SetRef(o, "inners", inners);
            At<int32_t>(o, "buffered") = 11;
            *(&At<int32_t>(o, "buffered") + 1) = 12;
            *(&At<int32_t>(o, "buffered") + 2) = 13;
            SetRef(o, "target", Scripting::GetManagedWrapperForObject(target));
            // Builds a cycle of two objects: shared (77) points to other (88) and other points
            // back to shared. With first and second both set to shared, the copy is right only if
            // references are kept as identities and not as separate copies.
            ScriptingObjectPtr shared = New("Referenced");
            At<int32_t>(shared, "value") = 77;
            ScriptingObjectPtr other = New("Referenced");
            At<int32_t>(other, "value") = 88;
            SetRef(shared, "next", other);
            SetRef(other, "next", shared);
            SetRef(o, "first", shared);
            SetRef(o, "second", shared);
            ScriptingArrayPtr sharedArray =
                ArrayOf<ScriptingObjectPtr>(TestClass("Referenced"), {nullptr, nullptr, nullptr});
            // Gives {other, null, shared}: the references are reached here in another order than
            // through first, and the middle one has to stay null instead of becoming a new object.
            ScriptingArraySetRef(sharedArray, 0, other);
            ScriptingArraySetRef(sharedArray, 2, shared);
            SetRef(o, "shared", sharedArray);
            At<int32_t>(o, "kept") = 31;
            // Unlike kept, this field is not expected to travel: the binary round-trip test looks
            // for 0 in the copy, although the source holds 32.
            At<int32_t>(o, "hidden") = 32;
        }

        // The ASSERT checks protect the lines after them from null objects and wrong lengths. They
        // leave just this method, so the calling test still runs its remaining lines after such a
        // failure.
        void ExpectFilled(ScriptingObjectPtr o, GameObject* target)
        {
            EXPECT_EQ(At<int32_t>(o, "intValue"), -123456);
            EXPECT_EQ(At<uint8_t>(o, "flag"), 1);
            EXPECT_EQ(At<float>(o, "single"), 2.5f);
            EXPECT_EQ(Text(Ref(o, "text")), "héllo wörld");
            EXPECT_EQ(At<int64_t>(o, "big"), -0x123456789A);
            EXPECT_EQ(At<uint8_t>(o, "byteValue"), 200);
            EXPECT_EQ(At<int16_t>(o, "shortValue"), -3000);
            EXPECT_EQ(At<char16_t>(o, "character"), u'Ж');
            EXPECT_EQ(At<double>(o, "precise"), 1.0 / 3.0);
            EXPECT_EQ(At<uint32_t>(o, "uintValue"), 0xFEDCBA98u);
            EXPECT_EQ(At<uint64_t>(o, "ulongValue"), 0xF0E1D2C3B4A59687ull);
            EXPECT_EQ(At<int8_t>(o, "sbyteValue"), -7);
            EXPECT_EQ(At<uint16_t>(o, "ushortValue"), 65000);
            // Checking the last component also covers the place of the ones before it, as does atY
            // for the pair below.
            EXPECT_EQ(At<Vec3>(o, "position").z, 3.0f);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ((&At<float>(o, "matrix"))[i], float(i) + 0.5f);
            EXPECT_EQ((&At<float>(o, "light"))[26], 52.0f);
            EXPECT_EQ(At<int32_t>(o, "mask"), 0x55);
            EXPECT_EQ(At<int32_t>(o, "choice"), 2);
            AnimationCurve* curve = NativeOf<AnimationCurve>(Ref(o, "curve"));
            ASSERT_NE(curve, nullptr);
            ASSERT_EQ(curve->GetKeyCount(), 1);
            EXPECT_EQ(curve->GetKey(0).value, 4.0f);
            // The wrap mode belongs to the curve itself and not to a key, so a transfer of the
            // keys alone would fail here.
            EXPECT_EQ(curve->GetPostInfinity(), int(kInternalWrapModeRepeat));
            ASSERT_NE(NativeOf<Gradient>(Ref(o, "gradient")), nullptr);
            EXPECT_EQ(NativeOf<Gradient>(Ref(o, "gradient"))->GetNumAlphaKeys(), 3);
            EXPECT_EQ(NativeOf<RectOffset>(Ref(o, "padding"))->m_Top, 9);
            ScriptingArrayPtr numbers = Ref(o, "numbers");
            ASSERT_EQ(ScriptingArrayLength(numbers), 3);
            EXPECT_EQ(Element<int32_t>(numbers, 2), 7);
            ASSERT_EQ(ScriptingArrayLength(Ref(o, "bytes")), 3);
            ASSERT_EQ(ScriptingArrayLength(Ref(o, "names")), 2);
            EXPECT_EQ(Text(Element<ScriptingObjectPtr>(Ref(o, "names"), 0)), "a");
            EXPECT_EQ(Text(Element<ScriptingObjectPtr>(Ref(o, "names"), 1)), "");
            ScriptingObjectPtr inner = Ref(o, "inner");
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(At<int32_t>(inner, "number"), 41);
            EXPECT_EQ(Text(Ref(inner, "label")), "inside");
            EXPECT_EQ(At<PairValue>(o, "pair").atY, 7.0f);
            ScriptingArrayPtr inners = Ref(o, "inners");
            ASSERT_EQ(ScriptingArrayLength(inners), 2);
            // A null element was written with a new instance (its constructor's value).
            EXPECT_EQ(At<int32_t>(Element<ScriptingObjectPtr>(inners, 0), "number"), 7);
            EXPECT_EQ(At<int32_t>(Element<ScriptingObjectPtr>(inners, 1), "number"), 41);
            EXPECT_EQ(At<int32_t>(o, "buffered"), 11);
            EXPECT_EQ(*(&At<int32_t>(o, "buffered") + 1), 12);
            EXPECT_EQ(*(&At<int32_t>(o, "buffered") + 2), 13);
            // Compared by instance ID, so the copy may hold any wrapper that stands for the same
            // object.
            EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(Ref(o, "target")), target->GetInstanceID());
            ScriptingObjectPtr first = Ref(o, "first");
            ASSERT_NE(first, nullptr);
            // Compares the object pointers and not the contents: both fields have to hold one and
            // the same object, as they did in the source.
            EXPECT_EQ(first, Ref(o, "second"));
            EXPECT_EQ(At<int32_t>(first, "value"), 77);
            ScriptingObjectPtr other = Ref(first, "next");
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(At<int32_t>(other, "value"), 88);
            // The cycle has to close on the very object that first holds, and the array below has
            // to point at the same two objects again.
            EXPECT_EQ(Ref(other, "next"), first);
            ScriptingArrayPtr shared = Ref(o, "shared");
            ASSERT_EQ(ScriptingArrayLength(shared), 3);
            EXPECT_EQ(Element<ScriptingObjectPtr>(shared, 0), other);
            EXPECT_EQ(Element<ScriptingObjectPtr>(shared, 1), nullptr);
            EXPECT_EQ(Element<ScriptingObjectPtr>(shared, 2), first);
            EXPECT_EQ(At<int32_t>(o, "kept"), 31);
        }
    };

    // The copy is a fresh object that shares nothing with the source but the target, so the filled
    // values ExpectFilled finds there came through the bytes.
    TEST_F(FieldRoundTripTest, BinaryWriterAndReaderRoundTripEveryFieldKind)
    {
        GameObject* target = MakeGameObject("Target");
        ScriptingObjectPtr source = New("AllFields");
        Fill(source, target);
        std::vector<uint8_t> bytes = WriteFields(source);
        ScriptingObjectPtr copy = New("AllFields");
        ASSERT_TRUE(ReadFields(copy, bytes));
        ExpectFilled(copy, target);
        // The source had 32 here, so 0 shows that the value was neither written nor copied in some
        // other way.
        EXPECT_EQ(At<int32_t>(copy, "hidden"), 0);
        // The same fields give the same bytes again.
        EXPECT_EQ(WriteFields(copy), bytes);
    }

    // The bytes and the tree come from the same source but are made by different back ends, the
    // binary writer and the tree builder. The checked reader finds its values through the tree, so
    // the two have to agree on the order, size and padding of the fields.
    TEST_F(FieldRoundTripTest, CheckedReaderRoundTripsThroughTheGeneratedTree)
    {
        GameObject* target = MakeGameObject("Target");
        ScriptingObjectPtr source = New("AllFields");
        Fill(source, target);
        std::vector<uint8_t> bytes = WriteFields(source);
        TypeTree tree = BuildTree(source);
        ScriptingObjectPtr copy = New("AllFields");
        SafeReadFields(copy, tree, bytes);
        ExpectFilled(copy, target);
    }

    TEST_F(FieldRoundTripTest, ByteSwappedDataSwapsEveryNumberButNotSingleBytes)
    {
        ScriptingObjectPtr source = New("LegacyLayout");
        // The four bytes all differ, so a read that forgot to swap would give 0x04030201 and not
        // pass by chance.
        At<int32_t>(source, "count") = 0x01020304;
        At<float>(source, "removed") = 1.0f;
        std::vector<uint8_t> bytes = WriteFields(source);
        // The tree is built before the bytes are turned and is not swapped itself. The caption is
        // left empty: its characters are single bytes, which a turn of each group of four would
        // put out of order, while its length of 0 reads the same either way.
        TypeTree tree = BuildTree(source);
        // Turn every 4-byte number (int, string length, float, three floats) around.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            std::reverse(bytes.begin() + long(i), bytes.begin() + long(i) + 4);
        ScriptingObjectPtr copy = New("LegacyLayout");
        SafeReadFields(copy, tree, bytes, kSwapEndianess);
        EXPECT_EQ(At<int32_t>(copy, "count"), 0x01020304);
        EXPECT_EQ(At<float>(copy, "removed"), 1.0f);
        EXPECT_EQ(Text(Ref(copy, "caption")), "");
    }

    TEST_F(FieldTransferTest, BinaryLayout_PaddingCountsAndMatrixOrder)
    {
        // Fields not set here keep their defaults, so the positions checked below hold as long as
        // no field of variable size comes before them in AllFields.
        ScriptingObjectPtr o = New("AllFields");
        At<int32_t>(o, "intValue") = 0x11223344;
        At<uint8_t>(o, "flag") = 1;
        float* matrix = &At<float>(o, "matrix");
        for (int i = 0; i < 16; ++i)
            matrix[i] = float(i);
        SetRef(o, "bytes", ArrayOf<uint8_t>(Common().byte, {1, 2, 3}));
        std::vector<uint8_t> bytes = WriteFields(o);
        // int, then the bool: 1 byte and 3 zero bytes, then the float.
        EXPECT_EQ(ReadU32(bytes, 0), 0x11223344u);
        EXPECT_EQ(bytes[4], 1);
        // The three bytes are joined with OR, so the result is 0 only if each of them is 0.
        EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
        // A null string is written as a count of 0.
        EXPECT_EQ(ReadU32(bytes, 12), 0u);
        // The matrix follows the fixed-size values; its elements are streamed row by row.
        TypeTree tree = BuildTree(o);
        const uint32_t matrixAt = Child(tree.Root(), "matrix").GetByteOffset();
        // A field has a fixed offset in the tree only while the sizes before it are fixed, so this
        // fails if a field of variable size gets in front of the matrix.
        ASSERT_NE(matrixAt, kNoByteOffset);
        ScriptingObjectPtr probe = New("AllFields");
        std::vector<uint8_t> plain = WriteFields(probe);
        // The int, the bool and the matrix differ from the probe too, but their size does not
        // depend on their value. Just the byte array adds length: 4 + 3 + 1 bytes against 4.
        EXPECT_EQ(plain.size() + 4, bytes.size()); // a null array is a count of 0; three bytes and one of padding
        // Find the matrix in the stream: e00, e01 are value positions 0 and 4.
        bool found = false;
        // In memory element i has the value i and a column's four elements are neighbours, so the
        // first row is 0, 4, 8, 12 and the second begins with 1. The bound keeps 64 bytes ahead of
        // each position, as many as the copy takes.
        for (size_t at = 0; at + 64 <= bytes.size() && !found; at += 4)
        {
            float e[16];
            std::memcpy(e, bytes.data() + at, 64);
            found = e[0] == 0 && e[1] == 4 && e[2] == 8 && e[3] == 12 && e[4] == 1 && e[15] == 15;
        }
        EXPECT_TRUE(found);
    }

    TEST_F(FieldTransferTest, Reader_ArraysKeepTheirObjectWhenTheLengthMatchesAndNullFieldsAreFilled)
    {
        ScriptingObjectPtr source = New("AllFields");
        SetRef(source, "numbers", ArrayOf<int32_t>(Common().int32, {1, 2, 3}));
        std::vector<uint8_t> bytes = WriteFields(source);

        struct Case
        {
            const char* name;
            int32_t existingLength; // -1: null field
            bool keepsArray;
        };
        // Three elements are stored: an array of three is filled in place, while one of five or a
        // null field gets a new array.
        const Case cases[] = {{"same length", 3, true}, {"other length", 5, false}, {"null", -1, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ScriptingObjectPtr copy = New("AllFields");
            ScriptingArrayPtr before = nullptr;
            if (c.existingLength >= 0)
            {
                // The old elements are 9, so finding 3 at index 2 below shows that the kept array
                // was filled and not just left alone.
                before = ArrayOf<int32_t>(Common().int32, std::vector<int32_t>(size_t(c.existingLength), 9));
                SetRef(copy, "numbers", before);
            }
            ASSERT_TRUE(ReadFields(copy, bytes));
            ScriptingArrayPtr after = Ref(copy, "numbers");
            ASSERT_EQ(ScriptingArrayLength(after), 3);
            // In the null case before is null and after is not, so the comparison gives false, as
            // expected there as well.
            EXPECT_EQ(after == before, c.keepsArray);
            EXPECT_EQ(Element<int32_t>(after, 2), 3);
            // Null lists, strings arrays and nested classes come out as new objects.
            EXPECT_NE(Ref(copy, "numberList"), nullptr);
            EXPECT_NE(Ref(copy, "names"), nullptr);
            // The source's names array was null and was stored as a count of 0. The reader cannot
            // tell that from an empty array and makes an empty one.
            EXPECT_EQ(ScriptingArrayLength(Ref(copy, "names")), 0);
        }
    }

    TEST_F(FieldTransferTest, Reader_RefusesDamagedCountsAndLengthsAndKeepsTheField)
    {
        ScriptingObjectPtr source = New("LegacyLayout");
        SetRef(source, "caption", ScriptingStringNew("kept"));
        const std::vector<uint8_t> good = WriteFields(source);
        // count (int), then the caption's length at byte 4.
        struct Case
        {
            const char* name;
            uint32_t length;
        };
        // As a signed number 0xFFFFFFFF is -1. 1000 is a valid length but more than the bytes
        // left, and 0x7FFFFFFF is the largest positive value, which would overflow if a 32-bit
        // position were added to it before the comparison.
        const Case cases[] = {{"negative", 0xFFFFFFFFu}, {"past the end", 1000}, {"huge", 0x7FFFFFFFu}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each case patches its own copy of the good bytes, so the damage of one does not
            // reach the next.
            std::vector<uint8_t> bytes = good;
            std::memcpy(bytes.data() + 4, &c.length, 4);
            ScriptingObjectPtr copy = New("LegacyLayout");
            SetRef(copy, "caption", ScriptingStringNew("before"));
            // The read has to report failure and also leave the old text in place, not an empty or
            // half-read one.
            EXPECT_FALSE(ReadFields(copy, bytes));
            EXPECT_EQ(Text(Ref(copy, "caption")), "before");
        }
        // An array count that cannot fit leaves the array as it was.
        ScriptingObjectPtr arrays = New("AllFields");
        // One element with the value 1 makes the stream hold the count 1 followed by the value 1,
        // the pattern searched for below.
        SetRef(arrays, "numbers", ArrayOf<int32_t>(Common().int32, {1}));
        std::vector<uint8_t> bytes = WriteFields(arrays);
        ScriptingObjectPtr probe = New("AllFields");
        const TypeTree tree = BuildTree(probe);
        (void)tree;
        // Locate the count of `numbers`: the only int32 1 followed by an int32 1.
        size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 4)
            if (ReadU32(bytes, at) == 1 && ReadU32(bytes, at + 4) == 1)
                break;
        // Without a match the loop ends with at + 8 past the size, and this stops the test before
        // the patch is written to a wrong place.
        ASSERT_LT(at + 8, bytes.size());
        // At 4 bytes an element this count stands for 0x100000000 bytes, which becomes 0 in a
        // 32-bit product, so a size check done in 32 bits would let it through.
        const uint32_t tooMany = 0x40000000u;
        std::memcpy(bytes.data() + at, &tooMany, 4);
        ScriptingObjectPtr copy = New("AllFields");
        ScriptingArrayPtr before = ArrayOf<int32_t>(Common().int32, {4, 4});
        SetRef(copy, "numbers", before);
        EXPECT_FALSE(ReadFields(copy, bytes));
        // The same array object has to be there, not a shorter or an empty one made before the
        // failure was noticed.
        EXPECT_EQ(Ref(copy, "numbers"), before);
    }

    TEST_F(FieldTransferTest, Reader_FixedBufferTakesWhatFitsAndKeepsTheRest)
    {
        // The buffer (capacity 2) is stored as a count and its elements; marker values find it.
        ScriptingObjectPtr source = New("AllFields");
        At<int32_t>(source, "buffered") = 0x5A5A0001;
        *(&At<int32_t>(source, "buffered") + 1) = 0x5A5A0002;
        // Written once and then used as a template: each case below replaces the 12 bytes of the
        // buffer, a count and two elements, and keeps the rest.
        const std::vector<uint8_t> bytes = WriteFields(source);
        size_t at = 0;
        while (at + 12 <= bytes.size() && !(ReadU32(bytes, at) == 2 && ReadU32(bytes, at + 4) == 0x5A5A0001u))
            at += 4;
        // Fails when the search ran to the end without finding the count 2 followed by the first
        // marker.
        ASSERT_LT(at + 12, bytes.size());

        struct Case
        {
            std::vector<int32_t> stored;
            int32_t first, second;
        };
        // The copy's buffer starts as {99, 100}. Three stored values fill both places and the
        // third is dropped, one value replaces the first and leaves 100, and none leaves both as
        // they were.
        const Case cases[] = {{{1, 2, 3}, 1, 2}, {{5}, 5, 100}, {{}, 99, 100}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.stored.size());
            std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + long(at));
            // Appends the four bytes of a value in the machine's own order, which is how ReadU32
            // takes them out.
            auto put = [&](uint32_t v) { patched.insert(patched.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
            put(uint32_t(c.stored.size()));
            for (int32_t v : c.stored)
                put(uint32_t(v));
            // Continues after the original count and two elements (4 + 2 * 4 = 12 bytes). The
            // later fields therefore start at another position than in the template whenever the
            // case does not store two elements.
            patched.insert(patched.end(), bytes.begin() + long(at) + 12, bytes.end());
            ScriptingObjectPtr copy = New("AllFields");
            At<int32_t>(copy, "buffered") = 99;
            *(&At<int32_t>(copy, "buffered") + 1) = 100;
            // Three stored elements have to be consumed although two fit; otherwise the fields
            // after the buffer would be read from the third element on.
            EXPECT_TRUE(ReadFields(copy, patched));
            EXPECT_EQ(At<int32_t>(copy, "buffered"), c.first);
            EXPECT_EQ(*(&At<int32_t>(copy, "buffered") + 1), c.second);
        }
    }

    TEST_F(FieldTransferTest, Callbacks_BeforeSerializeOnWriteAfterDeserializeAfterAllFieldsBeforeReferences)
    {
        struct Case
        {
            uint32_t flags;
            const char* writeEvents;
            const char* readEvents;
        };
        // In the read event value=5 shows that the plain fields were already filled, and held=none
        // that the reference was still missing. With the callbacks switched off neither side
        // records an event.
        const Case cases[] = {
            {0, "CallbackCounter.OnBeforeSerialize", "CallbackCounter.OnAfterDeserialize value=5 held=none"},
            {kDontRunSerializationCallbacks, "", ""},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.flags);
            ScriptingObjectPtr source = New("CallbackCounter");
            // The source needs a referenced object, or held would be null after the read whatever
            // the order of the steps.
            SetRef(source, "held", New("Referenced"));
            At<int32_t>(source, "value") = 5;
            TestScriptEvents().clear();
            std::vector<uint8_t> bytes = WriteFields(source, c.flags);
            EXPECT_EQ(TestScriptEventsJoined(), c.writeEvents);
            ScriptingObjectPtr copy = New("CallbackCounter");
            // Cleared after the copy is made, so the joined text holds just the events of the
            // read.
            TestScriptEvents().clear();
            ASSERT_TRUE(ReadFields(copy, bytes, c.flags));
            // The managed reference is assigned only after the callback.
            EXPECT_EQ(TestScriptEventsJoined(), c.readEvents);
            EXPECT_NE(Ref(copy, "held"), nullptr);
        }
    }

    // Notes every instance ID the remapper asks about and moves each by 1000.
    class StyleRemapIDs : public GenerateIDFunctor
    {
      public:
        // The ID is noted before it is moved, so asked shows what the transfer held at the time of
        // each question, in the order of the questions.
        int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
        {
            asked.push_back(id);
            return id + 1000;
        }
        std::vector<int32_t> asked;
    };

    // A style whose eight state backgrounds are first .. first + 7 and whose font is first + 8.
    GUIStyle StyleWithNumberedReferences(int32_t first)
    {
        GUIStyle style;
        // The order of this table decides which state gets which number: with first = 101,
        // m_Normal gets 101, m_OnFocused 108 and the font 109. StyleNumberedIDs counts in the same
        // order.
        GUIStyleState* const states[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                         &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
        for (int i = 0; i < 8; ++i)
            states[i]->m_Background = first + i;
        style.m_Font = first + 8;
        return style;
    }

    // The nine IDs expected for one style: first = 101 with an offset of 1000 gives 1101 to 1109.
    std::vector<int32_t> StyleNumberedIDs(int32_t first, int32_t offset)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 9; ++i)
            ids.push_back(first + i + offset);
        return ids;
    }

    // The remapper asks for a style's nine references, the eight state backgrounds first and
    // the font last, for a style field and for every element of a style array in order; only a
    // write-back pass stores the new IDs.
    TEST_F(FieldTransferTest, Remap_AStyleAsksForItsStateBackgroundsThenItsFont)
    {
        ScopedService<GUIStyleFieldCodec> codec(&GetIMGUIStyleFieldCodec());
        // Taken out again before the tables are rebuilt for the next test.
        std::optional<ScopedService<GUIStyleClassService>> knownStyleClass(std::in_place, &GetIMGUIStyleClassService());
        // Both services have to be in place before this, because the style entries are made while
        // the tables are built. Lists emitted from the earlier tables are dropped first.
        SerializationCache::Clear();
        TransferFunctionScriptingTraitsCache::BuildAll();
        ScriptingClassPtr styleClass = Scripting::GetGUIStyleProxyClass();
        ASSERT_NE(styleClass, nullptr);
        // The three ranges do not overlap, so each ID in the remapper's questions tells which
        // style it came from. The styles live on the stack and have to outlast the transfers that
        // reach them through m_Ptr.
        GUIStyle natives[3] = {StyleWithNumberedReferences(1), StyleWithNumberedReferences(101),
                               StyleWithNumberedReferences(201)};
        auto wrap = [&](GUIStyle& native)
        {
            ScriptingObjectPtr wrapper = NewWrapper(styleClass);
            At<void*>(wrapper, "m_Ptr") = &native;
            return wrapper;
        };
        ScriptingObjectPtr holder = New("StyleFields");
        SetRef(holder, "style", wrap(natives[0]));
        ScriptingArrayPtr styles = ScriptingArrayNew(styleClass, int(sizeof(void*)), 2);
        ManagedTransfer::SetArrayReference(styles, 0, wrap(natives[1]));
        ManagedTransfer::SetArrayReference(styles, 1, wrap(natives[2]));
        SetRef(holder, "styles", styles);

        // offsetBefore is the shift of the IDs the remapper asks about, offsetAfter the shift
        // found in the styles afterwards. The cases share the same styles and have to run in this
        // order, since the third looks at what the second stored.
        struct Case
        {
            const char* name;
            bool writeBack;
            int32_t offsetBefore;
            int32_t offsetAfter;
        } const cases[] = {
            {"read-only pass", false, 0, 0},
            {"write-back pass", true, 0, 1000},
            {"the next pass sees the stored IDs", false, 1000, 1000},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            StyleRemapIDs ids;
            RemapPPtrTransfer remap(0, c.writeBack);
            remap.SetGenerateIDFunctor(&ids);
            // In the third case the functor answers with 2001 and up, but the pass does not write
            // back, so the styles stay at 1001 and up.
            TransferManagedFields(remap, holder, ScriptingObjectGetClass(holder), nullptr);
            std::vector<int32_t> expected;
            // The single style comes first, then the two array elements in index order, 27 IDs in
            // all.
            for (int32_t first : {1, 101, 201})
                for (int32_t id : StyleNumberedIDs(first, c.offsetBefore))
                    expected.push_back(id);
            EXPECT_EQ(expected, ids.asked);
            // Samples from each style: the first background of the field, the last background of
            // element 0 (101 + 7 = 108) and the font of element 1 (201 + 8 = 209).
            EXPECT_EQ(1 + c.offsetAfter, natives[0].m_Normal.m_Background);
            EXPECT_EQ(108 + c.offsetAfter, natives[1].m_OnFocused.m_Background);
            EXPECT_EQ(209 + c.offsetAfter, natives[2].m_Font);
        }
        // The service is taken out before the rebuild, so the tables left for later tests are made
        // without this style class.
        knownStyleClass.reset();
        SerializationCache::Clear();
        TransferFunctionScriptingTraitsCache::BuildAll();
    }

    // Whatever the pass, a missing wrapper value and a missing element of a class array come
    // out as new default objects; a missing array or list becomes an empty one only when the
    // pass writes back, and stays missing when it only looks.
    TEST_F(FieldTransferTest, Remap_MissingWrappersAndElementsAreMadeMissingArraysOnlyOnWriteBack)
    {
        for (bool writeBack : {false, true})
        {
            SCOPED_TRACE(writeBack ? "write-back pass" : "read-only pass");
            ScriptingObjectPtr holder = New("AllFields");
            ScriptingObjectPtr inner = New("Inner");
            At<int32_t>(inner, "number") = 41;
            // A missing element next to a present one: the first has to be made, while the second
            // has to stay the same object.
            SetRef(holder, "inners", ArrayOf<ScriptingObjectPtr>(TestClass("Inner"), {nullptr, inner}));
            // With this flag the remapper goes through every field, as the case names of the
            // callback test below put it, and not just through those with references.
            RemapPPtrTransfer remap(kReadWriteFromSerializedFile, writeBack);
            TransferManagedFields(remap, holder, ScriptingObjectGetClass(holder), nullptr);

            ASSERT_NE(NativeOf<AnimationCurve>(Ref(holder, "curve")), nullptr);
            EXPECT_EQ(NativeOf<AnimationCurve>(Ref(holder, "curve"))->GetKeyCount(), 0);
            EXPECT_NE(NativeOf<Gradient>(Ref(holder, "gradient")), nullptr);
            ASSERT_NE(NativeOf<RectOffset>(Ref(holder, "padding")), nullptr);
            // The new wrappers hold default values, a curve without keys and a top of 0, and are
            // stored in the holder in the read-only pass too.
            EXPECT_EQ(NativeOf<RectOffset>(Ref(holder, "padding"))->m_Top, 0);
            ScriptingArrayPtr inners = Ref(holder, "inners");
            ASSERT_EQ(ScriptingArrayLength(inners), 2);
            ASSERT_NE(Element<ScriptingObjectPtr>(inners, 0), nullptr);
            // 7 is the number the constructor of Inner sets, so the element was constructed and
            // not just allocated as zeros.
            EXPECT_EQ(At<int32_t>(Element<ScriptingObjectPtr>(inners, 0), "number"), 7);
            EXPECT_EQ(Element<ScriptingObjectPtr>(inners, 1), inner);
            // A missing reference to an engine object stays null, unlike the wrappers above, which
            // are values of the holder.
            EXPECT_EQ(Ref(holder, "target"), nullptr);
            if (writeBack)
            {
                ASSERT_NE(Ref(holder, "numbers"), nullptr);
                EXPECT_EQ(ScriptingArrayLength(Ref(holder, "numbers")), 0);
                EXPECT_NE(Ref(holder, "numberList"), nullptr);
            }
            else
            {
                EXPECT_EQ(Ref(holder, "numbers"), nullptr);
                EXPECT_EQ(Ref(holder, "numberList"), nullptr);
            }
        }
    }

    // The remapper's serialization callbacks: before-serialize in every pass unless the
    // callbacks are switched off, after-deserialize only when the references-only pass
    // writes back.
    TEST_F(FieldTransferTest, Remap_AfterDeserializeOnlyInAWriteBackOfTheReferencesOnlyList)
    {
        const std::string before = "CallbackCounter.OnBeforeSerialize";
        // The event text includes the holder's state: the 5 is set below, and held is none because
        // no reference is ever put into it.
        const std::string after = "CallbackCounter.OnAfterDeserialize value=5 held=none";
        struct Case
        {
            const char* name;
            uint32_t flags;
            bool writeBack;
            std::string events;
        } const cases[] = {
            {"references only, read-only", 0, false, before},
            {"references only, write-back", 0, true, before + " " + after},
            {"callbacks off, write-back", kDontRunSerializationCallbacks, true, after},
            {"every field, write-back", kReadWriteFromSerializedFile, true, before},
        };
        // A new holder and a new transfer for each case, and a cleared event list, so the joined
        // text belongs to that one pass.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ScriptingObjectPtr holder = New("CallbackCounter");
            At<int32_t>(holder, "value") = 5;
            TestScriptEvents().clear();
            RemapPPtrTransfer remap(c.flags, c.writeBack);
            TransferManagedFields(remap, holder, ScriptingObjectGetClass(holder), nullptr);
            EXPECT_EQ(TestScriptEventsJoined(), c.events);
        }
    }

    // Both readers let every style they have filled finish its set-up: the style field once,
    // then each element of the style array in index order, after its native value is in place.
    TEST_F(FieldTransferTest, Readers_CallTheStylesAfterDeserializeHookForTheFieldAndEachElement)
    {
        ScopedService<GUIStyleFieldCodec> codec(&GetIMGUIStyleFieldCodec());
        std::optional<ScopedService<GUIStyleClassService>> knownStyleClass(std::in_place, &GetIMGUIStyleClassService());
        // As in the remap test, the tables are rebuilt once both style services are in place, so
        // that both readers, the writer and the tree builder know the class.
        SerializationCache::Clear();
        TransferFunctionScriptingTraitsCache::BuildAll();
        ScriptingClassPtr styleClass = Scripting::GetGUIStyleProxyClass();
        ASSERT_NE(styleClass, nullptr);
        GUIStyle natives[3];
        auto wrap = [&](GUIStyle& native)
        {
            ScriptingObjectPtr wrapper = NewWrapper(styleClass);
            At<void*>(wrapper, "m_Ptr") = &native;
            return wrapper;
        };
        ScriptingObjectPtr source = New("StyleFields");
        SetRef(source, "style", wrap(natives[0]));
        ScriptingArrayPtr styles = ScriptingArrayNew(styleClass, int(sizeof(void*)), 2);
        ManagedTransfer::SetArrayReference(styles, 0, wrap(natives[1]));
        ManagedTransfer::SetArrayReference(styles, 1, wrap(natives[2]));
        SetRef(source, "styles", styles);
        const std::vector<uint8_t> bytes = WriteFields(source);
        const TypeTree tree = BuildTree(source);

        // The copies' wrappers already point at native styles of their own, apart from those the
        // bytes were written from.
        GUIStyle targets[3];
        for (bool checked : {false, true})
        {
            SCOPED_TRACE(checked ? "checked reader" : "plain reader");
            ScriptingObjectPtr copy = New("StyleFields");
            SetRef(copy, "style", wrap(targets[0]));
            ScriptingArrayPtr targetStyles = ScriptingArrayNew(styleClass, int(sizeof(void*)), 2);
            ManagedTransfer::SetArrayReference(targetStyles, 0, wrap(targets[1]));
            ManagedTransfer::SetArrayReference(targetStyles, 1, wrap(targets[2]));
            SetRef(copy, "styles", targetStyles);
            // Cleared once the copy and its wrappers are made, so what they may have recorded does
            // not count as a call from the reader.
            TestScriptEvents().clear();
            if (checked)
                SafeReadFields(copy, tree, bytes);
            else
                EXPECT_TRUE(ReadFields(copy, bytes));
            // One entry for the style field and one for each of the two array elements, three in
            // all.
            EXPECT_EQ(TestScriptEventsJoined(), "GUI.StyleAfterDeserialize:native set GUI.StyleAfterDeserialize:native "
                                                "set GUI.StyleAfterDeserialize:native set");
        }
        knownStyleClass.reset();
        SerializationCache::Clear();
        TransferFunctionScriptingTraitsCache::BuildAll();
    }

    // A style's bytes are moved only through the module's codec: with the style class known but
    // no codec, no built-in back end gets a style entry (its fields are then not serialized, as
    // without the module, instead of being skipped in a stream that still holds them).
    TEST_F(FieldTransferTest, TheBuiltInBackEndsHaveAStyleEntryOnlyWithTheStyleCodec)
    {
        std::optional<ScopedService<GUIStyleClassService>> knownStyleClass(std::in_place, &GetIMGUIStyleClassService());
        ScriptingClassPtr styleClass = Scripting::GetGUIStyleProxyClass();
        ASSERT_NE(styleClass, nullptr);
        // Rebuilds the tables under the services in place at the time of the call and returns the
        // back ends that have a complete style entry, so the two blocks below differ in the codec
        // alone.
        auto styleEntries = []
        {
            SerializationCache::Clear();
            TransferFunctionScriptingTraitsCache::BuildAll();
            std::vector<int> backEnds;
            for (TransferBackendIndex backEnd :
                 {kTransferBackendBinaryRead, kTransferBackendBinaryWrite, kTransferBackendSafeBinaryRead,
                  kTransferBackendTypeTreeBuilder, kTransferBackendRemapPPtr})
            {
                const TransferFunctionScriptingTraits* traits =
                    TransferFunctionScriptingTraitsCache::Get({backEnd, kTransferAllFields});
                // A back end without a table for this key counts as one without a style entry.
                if (traits == nullptr)
                    continue;
                for (const BuiltinTypeTraits& entry : traits->builtins)
                    if (entry.klass == Scripting::GetGUIStyleProxyClass() && entry.fieldExecutor != nullptr &&
                        entry.arrayExecutor != nullptr && entry.holdsObjectReferences)
                        backEnds.push_back(int(backEnd));
            }
            return backEnds;
        };
        {
            // An explicit null codec for the length of this block, so the result does not depend
            // on what was installed before the test.
            ScopedService<GUIStyleFieldCodec> none(nullptr);
            EXPECT_TRUE(styleEntries().empty());
        }
        {
            ScopedService<GUIStyleFieldCodec> codec(&GetIMGUIStyleFieldCodec());
            // The result follows the order of the list in the lambda, so the expected back ends
            // have to be named in that same order.
            EXPECT_EQ(styleEntries(), (std::vector<int>{kTransferBackendBinaryRead, kTransferBackendBinaryWrite,
                                                        kTransferBackendSafeBinaryRead, kTransferBackendTypeTreeBuilder,
                                                        kTransferBackendRemapPPtr}));
        }
        // Leaves tables made without the style class, because the entries of the last block were
        // built under services that end with this test.
        knownStyleClass.reset();
        SerializationCache::Clear();
        TransferFunctionScriptingTraitsCache::BuildAll();
    }

} // namespace
