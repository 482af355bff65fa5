// The class library's binary object serializer: graphs round-trip with their sharing, what
// is not serializable is refused, and damaged bytes never hand out an object.
#include "xk/array.h"
#include "xk/collections.h"
#include "xk/register.h"
#include "xk/serialization.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace XkSerialTest
{
    using xk::Ref;

    // A 16-bit underlying type with a negative value, so a round trip has to keep both the width
    // and the sign.
    enum class Mood : int16_t
    {
        Calm = 1,
        Cross = -7,
    };

    // A value type that contains a reference. It is used both embedded in Sketch and boxed on its
    // own, so label has to be followed in either position.
    struct Spot
    {
        XK_STRUCT(Spot)
      public:
        float x = 0;
        bool lit = false;
        Ref<System::String> label;
    };

    // The order of id, next and payload matters: the hand-written records in the damaged-bytes
    // test give the field values in this order.
    class Node : public System::Object
    {
        XK_CLASS(Node, System::Object)
      public:
        int32_t id = 0;
        Ref<Node> next;
        Ref<System::Object> payload;
        int32_t scratch = 99; // not serialized
    };

    // Collects the different field kinds in one derived class: a floating-point number, an enum,
    // an embedded struct, arrays of values and of references, and wide and narrow integers. Its
    // inherited Node fields have to travel with them.
    class Sketch : public Node
    {
        XK_CLASS(Sketch, Node)
      public:
        double weight = 0;
        Mood mood = Mood::Calm;
        Spot spot;
        Ref<xk::Array<int32_t>> numbers;
        Ref<xk::Array<Ref<System::Object>>> things;
        uint16_t letter = 0;
        int64_t big = 0;
    };

    // Not marked serializable. (A 64-bit field: the derived class's field must not sit in
    // its tail padding.)
    class Plain : public System::Object
    {
        XK_CLASS(Plain, System::Object)
      public:
        int64_t v = 0;
    };

    // Marked, but its base is not.
    class OverPlain : public Plain
    {
        XK_CLASS(OverPlain, Plain)
      public:
        int32_t w = 0;
    };

    // Marked serializable, yet still refused, because a raw native pointer has no meaning in the
    // written bytes.
    class WithPointer : public System::Object
    {
        XK_CLASS(WithPointer, System::Object)
      public:
        void* native = nullptr;
    };
} // namespace XkSerialTest

XK_ENUM_DECL(XkSerialTest::Mood)

// clang-format off
XK_BEGIN_ENUM(XkSerialTest::Mood, "XenkapTests.dll", "XkSerialTest", "Mood", xk::TA_Public | xk::TA_Serializable)
    XK_ENUM_VALUE(Calm)
    XK_ENUM_VALUE(Cross)
XK_END_CLASS()
XK_BEGIN_STRUCT(XkSerialTest::Spot, "XenkapTests.dll", "XkSerialTest", "Spot", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(lit, xk::FA_Public)
    XK_FIELD(label, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(XkSerialTest::Node, "XenkapTests.dll", "XkSerialTest", "Node", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(id, xk::FA_Public)
    XK_FIELD(next, xk::FA_Public)
    XK_FIELD(payload, xk::FA_Public)
    XK_FIELD(scratch, xk::FA_Public | xk::FA_NotSerialized)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(XkSerialTest::Sketch, "XenkapTests.dll", "XkSerialTest", "Sketch", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(weight, xk::FA_Public)
    XK_FIELD(mood, xk::FA_Public)
    XK_FIELD(spot, xk::FA_Public)
    XK_FIELD(numbers, xk::FA_Public)
    XK_FIELD(things, xk::FA_Public)
    XK_FIELD(letter, xk::FA_Public)
    XK_FIELD(big, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(XkSerialTest::Plain, "XenkapTests.dll", "XkSerialTest", "Plain", xk::TA_Public)
    XK_FIELD(v, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(XkSerialTest::OverPlain, "XenkapTests.dll", "XkSerialTest", "OverPlain", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(w, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(XkSerialTest::WithPointer, "XenkapTests.dll", "XkSerialTest", "WithPointer", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(native, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace xenkap_serialization_tests
{
    using namespace XkSerialTest;
    using System::Runtime::Serialization::SerializationException;

    std::string U8(const Ref<System::String>& s)
    {
        return xk::test::Utf8(s.raw());
    }

    // Boxes a copy of the value as the class registered for T, so T needs a registration. The
    // template argument decides the box's class, which is why callers write int32_t(77)
    // explicitly.
    template <class T> Ref<System::Object> Boxed(const T& value)
    {
        return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<T>(), &value));
    }

    // True only for an exact class match; a null reference gives false without its class being
    // asked for.
    template <class T> bool Holds(const Ref<System::Object>& box)
    {
        return box.raw() && xk::ClassOfObject(box) == xk::ClassOf<T>();
    }

    struct Serializer : ::testing::Test
    {
        void SetUp() override { xk::test::EnsureRuntime(); }
    };

    // Writes the graph, checks that the bytes are recognised by their start, and reads them back.
    // A null graph goes through the same check, so even that must produce a recognisable header.
    Ref<System::Object> RoundTrip(const Ref<System::Object>& graph)
    {
        const std::vector<uint8_t> bytes = xk::SerializeGraph(graph);
        EXPECT_TRUE(xk::StartsAsSerializedGraph(bytes.data(), bytes.size()));
        return xk::DeserializeGraph(bytes.data(), bytes.size());
    }

    TEST_F(Serializer, AGraphComesBackWithItsSharingAndCycles)
    {
        Ref<Sketch> sketch = xk::New<Sketch>();
        sketch->id = 5;
        // Set away from its default on purpose: getting 99 back shows that the field was skipped,
        // since a copied value would be 1234.
        sketch->scratch = 1234;
        sketch->weight = -2.5;
        sketch->mood = Mood::Cross;
        sketch->spot.x = 3.25f;
        sketch->spot.lit = true;
        sketch->spot.label = xk::NewStringUtf8("sp\xC3\xB6t");
        sketch->letter = 0xD800; // a lone surrogate's code unit survives as it is
        sketch->big = INT64_MIN;
        sketch->numbers = xk::Array<int32_t>::New(3);
        // Fills the array with -1, 0 and 3, so the check on element 2 of the copy expects 2 * 2 -
        // 1 = 3.
        for (int32_t i = 0; i < 3; ++i)
            sketch->numbers->at_unchecked(i) = i * i - 1;
        Ref<Node> tail = xk::New<Node>();
        tail->id = 6;
        tail->next = sketch; // a cycle
        sketch->next = tail;
        // Referenced twice, from the tail's payload and from the first element of things, so that
        // a serializer writing it out twice would show up as two different strings.
        Ref<System::String> shared = xk::NewStringUtf8("shared");
        tail->payload = shared;
        sketch->payload = Boxed(int32_t(77));
        sketch->things = xk::Array<Ref<System::Object>>::New(4);
        sketch->things->at_unchecked(0) = shared;
        sketch->things->at_unchecked(1) = tail;
        sketch->things->at_unchecked(2) = nullptr;
        // The same array is reachable through a typed field and through an element of type Object;
        // both paths must lead to one copy.
        sketch->things->at_unchecked(3) = sketch->numbers;

        Ref<Sketch> back = xk::As<Sketch>(RoundTrip(sketch));
        ASSERT_TRUE(back);
        // The result has to be a new object; handing back the original would satisfy all the value
        // checks below.
        EXPECT_NE(back.raw(), sketch.raw());
        EXPECT_EQ(back->id, 5);
        EXPECT_EQ(back->scratch, 99); // not serialized: as raw construction leaves it
        EXPECT_EQ(back->weight, -2.5);
        EXPECT_EQ(back->mood, Mood::Cross);
        EXPECT_EQ(back->spot.x, 3.25f);
        EXPECT_TRUE(back->spot.lit);
        EXPECT_EQ(U8(back->spot.label), "sp\xC3\xB6t");
        EXPECT_EQ(back->letter, 0xD800);
        EXPECT_EQ(back->big, INT64_MIN);
        ASSERT_TRUE(back->numbers);
        EXPECT_EQ(back->numbers->get_Length(), 3);
        EXPECT_EQ(back->numbers->at_unchecked(2), 3);
        Ref<Node> backTail = back->next;
        ASSERT_TRUE(backTail);
        EXPECT_EQ(backTail->id, 6);
        EXPECT_EQ(backTail->next.raw(), back.raw()); // the cycle closes on the copy
        ASSERT_TRUE(back->things);
        EXPECT_EQ(back->things->at_unchecked(0).raw(), backTail->payload.raw()); // still one string
        EXPECT_EQ(back->things->at_unchecked(1).raw(), backTail.raw());
        EXPECT_EQ(back->things->at_unchecked(2).raw(), nullptr);
        // Compares addresses, not contents: two equal arrays would mean that the sharing was lost.
        EXPECT_EQ(back->things->at_unchecked(3).raw(), back->numbers.raw());
        ASSERT_TRUE(Holds<int32_t>(back->payload));
        EXPECT_EQ(xk::Unbox<int32_t>(back->payload), 77);
    }

    TEST_F(Serializer, StringsArraysAndBoxesStandAlone)
    {
        // Null is a valid graph of its own: it is written, recognised and read back as null, not
        // refused.
        EXPECT_EQ(RoundTrip(nullptr).raw(), nullptr);
        EXPECT_EQ(U8(xk::As<System::String>(RoundTrip(xk::NewStringUtf8("")))), "");
        Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(2);
        // 0 and 255 are the two ends of the byte range; reading the element as a signed number
        // would turn 255 into -1.
        bytes->at_unchecked(0) = 0;
        bytes->at_unchecked(1) = 255;
        Ref<System::Object> back = RoundTrip(bytes);
        ASSERT_TRUE(xk::Is<xk::Array<uint8_t>>(back));
        Ref<xk::Array<uint8_t>> backBytes = xk::As<xk::Array<uint8_t>>(back);
        EXPECT_EQ(backBytes->at_unchecked(1), 255);
        Ref<System::Object> boxed = RoundTrip(Boxed(true));
        ASSERT_TRUE(Holds<bool>(boxed));
        EXPECT_TRUE(xk::Unbox<bool>(boxed));
        // The label stays null here, so the box also covers a struct whose reference field is
        // empty.
        Spot spot;
        spot.x = 1.5f;
        Ref<System::Object> point = RoundTrip(Boxed(spot));
        ASSERT_TRUE(Holds<Spot>(point));
        EXPECT_EQ(xk::Unbox<Spot>(point).x, 1.5f);
        // The box must come back as the enum's own class with its negative value intact.
        EXPECT_EQ(xk::Unbox<Mood>(RoundTrip(Boxed(Mood::Cross))), Mood::Cross);
    }

    TEST_F(Serializer, WhatIsNotSerializableIsRefused)
    {
        struct Case
        {
            const char* name;
            Ref<System::Object> graph;
        };
        // The holder's class is serializable and payload is declared as Object, so the refusal can
        // only come from looking at the actual object stored in the field.
        Ref<Node> holder = xk::New<Node>();
        holder->payload = xk::New<Plain>();
        // The same check for elements: the array's declared element type is acceptable and the
        // object inside it is not.
        Ref<xk::Array<Ref<System::Object>>> array = xk::Array<Ref<System::Object>>::New(1);
        array->at_unchecked(0) = xk::New<Plain>();
        const Case cases[] = {
            {"a class not marked", xk::New<Plain>()},    {"a marked class over an unmarked base", xk::New<OverPlain>()},
            {"a pointer field", xk::New<WithPointer>()}, {"an unmarked object in a field", holder},
            {"an unmarked object in an array", array},
        };
        for (const Case& c : cases)
            EXPECT_THROW(xk::SerializeGraph(c.graph), xk::Thrown<SerializationException>) << c.name;
        EXPECT_FALSE(xk::IsSerializableClass(xk::ClassOf<Plain>()));
        // This answers for the class alone. Node passes here although the holder graph above,
        // whose root is a Node, is refused for what it contains.
        EXPECT_TRUE(xk::IsSerializableClass(xk::ClassOf<Node>()));
        EXPECT_TRUE(xk::IsSerializableClass(xk::ClassOf<System::String>()));
    }

    TEST_F(Serializer, DamagedBytesAreRefusedWhole)
    {
        Ref<Node> node = xk::New<Node>();
        node->id = 3;
        node->payload = xk::NewStringUtf8("payload");
        // One valid stream serves as the base for the cuts and for the extra byte. The cuts run
        // from 0 bytes to one short of the full size, so empty input is refused too.
        const std::vector<uint8_t> good = xk::SerializeGraph(node);
        // Every cut of the bytes fails, and so does any trailing byte.
        for (size_t n = 0; n < good.size(); ++n)
            EXPECT_THROW(xk::DeserializeGraph(good.data(), n), xk::Thrown<SerializationException>) << n;
        std::vector<uint8_t> longer = good;
        longer.push_back(0);
        EXPECT_THROW(xk::DeserializeGraph(longer.data(), longer.size()), xk::Thrown<SerializationException>);

        // Puts the four magic bytes and version 1 in front of a body, so that the cases built with
        // it fail for what the body holds and not for the header.
        auto header = [](std::vector<uint8_t> rest)
        {
            std::vector<uint8_t> b = {'K', 'X', 'B', 'F', 1};
            b.insert(b.end(), rest.begin(), rest.end());
            return b;
        };
        // Writes a length and then the characters. Numbers in the stream take seven bits per byte,
        // with the top bit marking that more follow, so a single length byte is right only for
        // texts under 128 bytes; the names used here are far shorter.
        auto text = [](const std::string& s)
        {
            std::vector<uint8_t> b = {uint8_t(s.size())};
            b.insert(b.end(), s.begin(), s.end());
            return b;
        };
        // Concatenates the pieces in order, so a record can be written out part by part in the
        // order in which the reader takes it.
        auto join = [](std::vector<std::vector<uint8_t>> parts)
        {
            std::vector<uint8_t> b;
            for (auto& p : parts)
                b.insert(b.end(), p.begin(), p.end());
            return b;
        };
        struct Case
        {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        // The leading 0 is the type's number in the stream, and the names of the image, the
        // namespace and the class follow it.
        const std::vector<uint8_t> plainType =
            join({{0}, text("XenkapTests.dll"), text("XkSerialTest"), text("Plain")});
        const std::vector<uint8_t> nodeType = join({{0}, text("XenkapTests.dll"), text("XkSerialTest"), text("Node")});
        const std::vector<uint8_t> spotType = join({{0}, text("XenkapTests.dll"), text("XkSerialTest"), text("Spot")});
        // Names the class library's image with its file extension, in the same form as the test
        // assembly.
        const std::vector<uint8_t> stringType = join({{0}, text("mscorlib.dll"), text("System"), text("String")});
        const Case cases[] = {
            {"another version", {'K', 'X', 'B', 'F', 2, 0}},
            {"no magic", {'K', 'X', 'B', 'G', 1, 0}},
            {"an unknown tag", header({9})},
            {"a reference to nothing read", header({1, 0})},
            {"a string longer than the bytes", header({2, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0})},
            {"an array longer than the bytes", header(join({{3}, stringType, {0xFF, 0xFF, 0xFF, 0x7F}}))},
            {"an unknown class", header(join({{4, 0}, text("XenkapTests.dll"), text("XkSerialTest"), text("Gone")}))},
            {"an unknown image", header(join({{4, 0}, text("Nowhere.dll"), text("XkSerialTest"), text("Node")}))},
            {"a class not marked", header(join({{4}, plainType, {0, 0, 0, 0}}))},
            {"a type number out of order", header({4, 3})},
            {"an object of a value class", header(join({{4}, spotType, {0, 0, 0, 0, 0, 0}}))},
            // Node { id, next = a string, payload = null }: a string does not fit a Node field.
            {"a string where a node goes", header(join({{4}, nodeType, {1, 0, 0, 0}, {2, 1, 'x', 0}, {0}}))},
            // A Node whose next is a boxed Spot.
            {"a box where a node goes",
             header(join({{4}, nodeType, {1, 0, 0, 0}, {5}, spotType, {0, 0, 0, 0, 0, 0}, {0}}))},
            // Spot { x, lit = 2, label }.
            {"a bool of 2", header(join({{5}, spotType, {0, 0, 0, 0}, {2}, {0}}))},
            {"a number of eleven bytes", header({1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0})},
        };
        // Each case has to end in the serializer's own exception type. Another exception, or an
        // object handed back, fails under the case's name.
        for (const Case& c : cases)
            EXPECT_THROW(xk::DeserializeGraph(c.bytes.data(), c.bytes.size()), xk::Thrown<SerializationException>)
                << c.name;

        // A chain nested past the bound: refused when written and when read.
        Ref<Node> deep = xk::New<Node>();
        // Puts 1100 further nodes in front of the first one, each holding the previous head in
        // next. Following next from the final head therefore nests 1101 objects deep. The chain is
        // built with a loop, so making it needs no recursion itself.
        for (int i = 0; i < 1100; ++i)
        {
            Ref<Node> up = xk::New<Node>();
            up->next = deep;
            deep = up;
        }
        EXPECT_THROW(xk::SerializeGraph(deep), xk::Thrown<SerializationException>);
        std::vector<uint8_t> nested = header({});
        for (int i = 0; i < 1100; ++i)
        {
            // Only the first record spells out the class; the later ones refer to it by type
            // number 0. Each record stops after the four bytes of id, so the record behind it is
            // read as the value of next, one level deeper every time.
            const std::vector<uint8_t> record =
                i == 0 ? join({{4}, nodeType, {0, 0, 0, 0}}) : std::vector<uint8_t>{4, 0, 0, 0, 0, 0};
            nested.insert(nested.end(), record.begin(), record.end());
        }
        EXPECT_THROW(xk::DeserializeGraph(nested.data(), nested.size()), xk::Thrown<SerializationException>);
    }
} // namespace xenkap_serialization_tests
