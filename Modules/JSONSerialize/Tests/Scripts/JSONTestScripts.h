#pragma once
// Managed records of the JSON tests (image "KolviJSONTestScripts.dll", namespace
// "KolviJSONTests"): every kind of serialized field the JSON back ends move.

#include "KolviEngine/AnimationCurve.h"
#include "KolviEngine/Bounds.h"
#include "KolviEngine/BoundsInt.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Gradient.h"
#include "KolviEngine/LayerMask.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RectInt.h"
#include "KolviEngine/RectOffset.h"
#include "KolviEngine/SerializationAttributes.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector2Int.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Vector3Int.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"
#include "xk/collections.h"
#include "xk/string.h"

namespace KolviJSONTests
{
    using xk::Array;
    using xk::List;
    using xk::Ref;
    using namespace KolviEngine;

    // Three fields in declaration order; the constructor gives them values.
    class JsonSmall : public System::Object
    {
        XK_CLASS(JsonSmall, System::Object)
      public:
        int32_t a = 0;
        Ref<System::String> b;
        float c = 0;
        void ctor();
    };

    // A serializable struct.
    struct JsonPoint
    {
        XK_STRUCT(JsonPoint)
        float x = 0;
        int32_t y = 0;
    };

    // A serializable class whose constructor sets `a` to 7.
    class JsonInner : public System::Object
    {
        XK_CLASS(JsonInner, System::Object)
      public:
        int32_t a = 0;
        Ref<System::String> b;
        void ctor() { a = 7; }
    };

    // Every builtin field kind, arrays and lists, nested values and wrappers.
    class JsonRecord : public System::Object
    {
        XK_CLASS(JsonRecord, System::Object)
      public:
        int32_t i = 0;
        bool flag = false;
        float f = 0;
        Ref<System::String> s;
        int64_t big = 0;
        uint64_t ubig = 0;
        double d = 0;
        char16_t ch = 0;
        uint8_t by = 0;
        int8_t sb = 0;
        int16_t sh = 0;
        uint16_t us = 0;
        uint32_t ui = 0;
        Vector2 v2;
        Vector3 v3;
        Vector4 v4;
        Quaternion q;
        Vector2Int i2;
        Vector3Int i3;
        Color color;
        Color32 color32;
        Rect rect;
        RectInt recti;
        Bounds bounds;
        BoundsInt boundsi;
        Matrix4x4 matrix;
        LayerMask mask;
        Ref<AnimationCurve> curve;
        Ref<Gradient> gradient;
        Ref<RectOffset> offset;
        Ref<Array<int32_t>> ints;
        Ref<List<float>> floats;
        Ref<Array<Ref<System::String>>> names;
        Ref<List<Vector3>> points;
        Ref<Array<bool>> bools;
        Ref<JsonInner> inner;
        Ref<List<Ref<JsonInner>>> inners;
        JsonPoint point;
        Ref<Array<JsonPoint>> pointArray;
        Ref<Array<Ref<AnimationCurve>>> curves;
        int32_t hidden = 0;  // private without SerializeField: never transferred
        int32_t skipped = 0; // public but NonSerialized
    };

    // Base fields come before the class's own.
    class JsonBase : public System::Object
    {
        XK_CLASS(JsonBase, System::Object)
      public:
        int32_t baseValue = 0;
    };
    class JsonDerived : public JsonBase
    {
        XK_CLASS(JsonDerived, JsonBase)
      public:
        int32_t ownValue = 0;
    };

    // Counts its serialization callbacks; `seenAtAfter` is `value` when OnAfterDeserialize ran.
    class JsonCallbacks : public System::Object, public ISerializationCallbackReceiver
    {
        XK_CLASS(JsonCallbacks, System::Object)
      public:
        int32_t value = 0;
        int32_t after = 0;
        int32_t before = 0;
        int32_t seenAtAfter = 0;
        void OnBeforeSerialize() override { ++before; }
        void OnAfterDeserialize() override
        {
            ++after;
            seenAtAfter = value;
        }
    };
    class JsonDerivedCallbacks : public JsonCallbacks
    {
        XK_CLASS(JsonDerivedCallbacks, JsonCallbacks)
      public:
        int32_t more = 0;
    };

    // An abstract serializable base: fields by reference may hold any class derived from it.
    class JsonLink : public System::Object
    {
        XK_CLASS(JsonLink, System::Object)
    };
    // Refers to another link by reference.
    class JsonNode : public JsonLink
    {
        XK_CLASS(JsonNode, JsonLink)
      public:
        int32_t value = 0;
        Ref<JsonLink> next;
    };

    // Serialize-by-reference fields.
    class JsonRefs : public System::Object
    {
        XK_CLASS(JsonRefs, System::Object)
      public:
        Ref<JsonInner> first;
        Ref<JsonLink> second;
        Ref<Array<Ref<JsonInner>>> list;
        int32_t tail = 0;
    };

    // A struct holding a fixed-size buffer of four ints (the buffer's own struct has one
    // registered field, "FixedElementField", and the byte size of the whole buffer).
    struct JsonIntBuffer
    {
        XK_STRUCT(JsonIntBuffer)
        int32_t FixedElementField[4] = {};
    };
    struct JsonBuffered
    {
        XK_STRUCT(JsonBuffered)
        JsonIntBuffer values;
        int32_t after = 0;
    };
    class JsonBufferRecord : public System::Object
    {
        XK_CLASS(JsonBufferRecord, System::Object)
      public:
        JsonBuffered buffered;
    };

    // The benchmark's records: 10,000 elements of an array of small objects, or of vectors.
    class JsonBenchItem : public System::Object
    {
        XK_CLASS(JsonBenchItem, System::Object)
      public:
        int32_t id = 0;
        float weight = 0;
        Ref<System::String> name;
    };
    class JsonBenchRecord : public System::Object
    {
        XK_CLASS(JsonBenchRecord, System::Object)
      public:
        Ref<List<Ref<JsonBenchItem>>> items;
    };
    class JsonBenchVectors : public System::Object
    {
        XK_CLASS(JsonBenchVectors, System::Object)
      public:
        Ref<Array<Vector3>> points;
    };

    // A behaviour with references to engine objects.
    class JsonBehaviour : public MonoBehaviour
    {
        XK_CLASS(JsonBehaviour, MonoBehaviour)
      public:
        Ref<GameObject> target;
        Ref<Array<Ref<KolviEngine::Object>>> others;
        Ref<JsonBehaviour> peer;
        int32_t score = 0;
        Ref<Array<Ref<JsonBehaviour>>> peers;
    };
} // namespace KolviJSONTests
