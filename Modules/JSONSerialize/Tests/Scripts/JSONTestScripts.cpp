/*
 * Registers the managed classes and structs used by the JSON tests with the xk runtime, each under
 * one image name and namespace, with its fields, attribute flags and, for some, a constructor or
 * methods. The C++ layouts come from the header, and the blocks below name those members again, so
 * the two have to change together. Apart from the registrations there is one constructor body,
 * which fills an object with known values, and an empty function that gives other code a symbol to
 * call in this object file.
 */
#include "Modules/JSONSerialize/Tests/Scripts/JSONTestScripts.h"
#include "Modules/JSONSerialize/Tests/Scripts/JSONTestScriptsLink.h"

#include "xk/register.h"
#include "xk/type.h"

namespace KolviJSONTests
{
    // Replaces the zero and null defaults from the header with three values that differ from them,
    // so an object whose constructor ran can be told from one that was only zeroed. In declaration
    // order the fields read as {"a":1,"b":"x","c":1.5} in JSON.
    void JsonSmall::ctor()
    {
        a = 1;
        // The field is a reference to a managed string, so the literal first has to become a
        // string object.
        b = xk::NewStringUtf8("x");
        // 1.5 is 1 + 1/2, exact in binary floating point, so converting it to decimal text and
        // back loses nothing.
        c = 1.5f;
    }
} // namespace KolviJSONTests

// The body is empty because the call itself is what counts: when this code sits in a static
// library, a reference to this symbol makes the linker pull in the object file, and the
// registrations below come with it.
void LinkJSONTestScripts() {}

// clang-format off
#define KOLVI_JSON_TEST_IMAGE "KolviJSONTestScripts.dll"
// Each block lists only the fields its own class declares, in header order: JsonDerived has
// ownValue, while baseValue stays with JsonBase. Visibility comes from the flags here, not from
// C++ access, so hidden is public in the header yet registered as private. The image macro is
// undefined after the last block, so new blocks go above that point. The length of the fixed
// buffer is stated twice, as FixedElementField[4] in the header and as the 4 in
// FixedBufferAttribute: 4 elements of 4 bytes give 16 bytes, and both numbers must agree.
XK_BEGIN_CLASS(KolviJSONTests::JsonSmall, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonSmall", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(a, xk::FA_Public)
    XK_FIELD(b, xk::FA_Public)
    XK_FIELD(c, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_STRUCT(KolviJSONTests::JsonPoint, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonPoint", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonInner, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonInner", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(a, xk::FA_Public)
    XK_FIELD(b, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonRecord, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(i, xk::FA_Public)
    XK_FIELD(flag, xk::FA_Public)
    XK_FIELD(f, xk::FA_Public)
    XK_FIELD(s, xk::FA_Public)
    XK_FIELD(big, xk::FA_Public)
    XK_FIELD(ubig, xk::FA_Public)
    XK_FIELD(d, xk::FA_Public)
    XK_FIELD(ch, xk::FA_Public)
    XK_FIELD(by, xk::FA_Public)
    XK_FIELD(sb, xk::FA_Public)
    XK_FIELD(sh, xk::FA_Public)
    XK_FIELD(us, xk::FA_Public)
    XK_FIELD(ui, xk::FA_Public)
    XK_FIELD(v2, xk::FA_Public)
    XK_FIELD(v3, xk::FA_Public)
    XK_FIELD(v4, xk::FA_Public)
    XK_FIELD(q, xk::FA_Public)
    XK_FIELD(i2, xk::FA_Public)
    XK_FIELD(i3, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(color32, xk::FA_Public)
    XK_FIELD(rect, xk::FA_Public)
    XK_FIELD(recti, xk::FA_Public)
    XK_FIELD(bounds, xk::FA_Public)
    XK_FIELD(boundsi, xk::FA_Public)
    XK_FIELD(matrix, xk::FA_Public)
    XK_FIELD(mask, xk::FA_Public)
    XK_FIELD(curve, xk::FA_Public)
    XK_FIELD(gradient, xk::FA_Public)
    XK_FIELD(offset, xk::FA_Public)
    XK_FIELD(ints, xk::FA_Public)
    XK_FIELD(floats, xk::FA_Public)
    XK_FIELD(names, xk::FA_Public)
    XK_FIELD(points, xk::FA_Public)
    XK_FIELD(bools, xk::FA_Public)
    XK_FIELD(inner, xk::FA_Public)
    XK_FIELD(inners, xk::FA_Public)
    XK_FIELD(point, xk::FA_Public)
    XK_FIELD(pointArray, xk::FA_Public)
    XK_FIELD(curves, xk::FA_Public)
    XK_FIELD(hidden, xk::FA_Private)
    XK_FIELD(skipped, xk::FA_Public | xk::FA_NotSerialized)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonBase, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBase", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(baseValue, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonDerived, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonDerived", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(ownValue, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonCallbacks, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonCallbacks", xk::TA_Public | xk::TA_Serializable)
    XK_IMPLEMENTS(KolviEngine::ISerializationCallbackReceiver)
    XK_FIELD(value, xk::FA_Public)
    XK_FIELD(after, xk::FA_Private)
    XK_FIELD(before, xk::FA_Private)
    XK_FIELD(seenAtAfter, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnBeforeSerialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnAfterDeserialize, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonDerivedCallbacks, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonDerivedCallbacks", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(more, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonRefs, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonRefs", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(first, xk::FA_Public, XK_ATTRS(XK_ATTR(KolviEngine::SerializeReference)))
    XK_FIELD(second, xk::FA_Public, XK_ATTRS(XK_ATTR(KolviEngine::SerializeReference)))
    XK_FIELD(list, xk::FA_Public, XK_ATTRS(XK_ATTR(KolviEngine::SerializeReference)))
    XK_FIELD(tail, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonLink, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonLink", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonNode, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonNode", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(value, xk::FA_Public)
    XK_FIELD(next, xk::FA_Public, XK_ATTRS(XK_ATTR(KolviEngine::SerializeReference)))
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_STRUCT(KolviJSONTests::JsonIntBuffer, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonIntBuffer", xk::TA_Public)
    XK_FIELD_AS(FixedElementField, int32_t, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_STRUCT(KolviJSONTests::JsonBuffered, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBuffered", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(values, xk::FA_Public, XK_ATTRS(XK_ATTR(System::Runtime::CompilerServices::FixedBufferAttribute, xk::TypeOf<int32_t>(), 4)))
    XK_FIELD(after, xk::FA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonBufferRecord, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBufferRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(buffered, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonBenchItem, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBenchItem", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(id, xk::FA_Public)
    XK_FIELD(weight, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonBenchRecord, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBenchRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(items, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonBenchVectors, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBenchVectors", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(points, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(KolviJSONTests::JsonBehaviour, KOLVI_JSON_TEST_IMAGE, "KolviJSONTests", "JsonBehaviour", xk::TA_Public)
    XK_FIELD(target, xk::FA_Public)
    XK_FIELD(others, xk::FA_Public)
    XK_FIELD(peer, xk::FA_Public)
    XK_FIELD(score, xk::FA_Public)
    XK_FIELD(peers, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
#undef KOLVI_JSON_TEST_IMAGE
// clang-format on
