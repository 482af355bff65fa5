#pragma once
// Managed classes of the managed-field transfer tests (image "KolviTestScripts.dll"):
// serialized fields of every kind the transfer knows, serialization callbacks, managed
// references, a chain deeper than the depth limit and the layouts of an "older" class.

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
#include "KolviEngine/Rendering/SphericalHarmonicsL2.h"
#include "KolviEngine/SerializationAttributes.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector2Int.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Vector3Int.h"
#include "KolviEngine/Vector4.h"
#include "Runtime/Scripting/Tests/Scripts/GUIModuleTestScripts.h"
#include "xk/collections.h"
#include "xk/string.h"

namespace KolviTests
{
    using xk::Ref;

    enum class Choice : int32_t
    {
        First = 0,
        Second = 1,
        Third = 2,
    };
    // 64-bit enums cannot be serialized.
    enum class WideChoice : int64_t
    {
        Small = 0,
        Huge = 0x100000000,
    };
} // namespace KolviTests

XK_ENUM_DECL(KolviTests::Choice)
XK_ENUM_DECL(KolviTests::WideChoice)

namespace KolviTests
{
    using xk::Ref;

    // [Serializable]; the constructor sets `number`.
    class Inner : public System::Object
    {
        XK_CLASS(Inner, System::Object)
      public:
        int32_t number = 0;
        Ref<System::String> label;
        void ctor() { number = 7; }
    };

    // [Serializable] struct holding a struct.
    struct Pair
    {
        XK_STRUCT(Pair)
        int32_t a = 0;
        float b = 0;
        KolviEngine::Vector2 at;
    };

    // The compiler's buffer type of `fixed int values[2]`.
    struct IntBuffer2
    {
        XK_STRUCT(IntBuffer2)
        int32_t FixedElementField = 0;
        int32_t second = 0;
    };
    // [Serializable] struct with a fixed-size buffer.
    struct WithBuffer
    {
        XK_STRUCT(WithBuffer)
        IntBuffer2 values;
        int32_t after = 0;
    };

    // [Serializable]; held by reference. The constructor sets `value`.
    class ReferencedBase : public System::Object
    {
        XK_CLASS(ReferencedBase, System::Object)
      public:
        int32_t value = 0;
        void ctor() { value = 99; }
    };
    class Referenced : public ReferencedBase
    {
        XK_CLASS(Referenced, ReferencedBase)
      public:
        Ref<ReferencedBase> next; // [SerializeReference]
    };

    // A class nested in another (type triple "Holder/Nested").
    class Holder : public System::Object
    {
        XK_CLASS(Holder, System::Object)
    };
    class Nested : public System::Object
    {
        XK_CLASS(Nested, System::Object)
      public:
        int32_t payload = 0;
    };

    // Every kind of serialized field, and fields that are not serialized.
    class AllFields : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AllFields, KolviEngine::MonoBehaviour)
      public:
        int32_t intValue = 0;
        bool flag = false;
        float single = 0;
        Ref<System::String> text;
        int64_t big = 0;
        uint8_t byteValue = 0;
        int16_t shortValue = 0;
        char16_t character = 0;
        double precise = 0;
        uint32_t uintValue = 0;
        uint64_t ulongValue = 0;
        int8_t sbyteValue = 0;
        uint16_t ushortValue = 0;
        KolviEngine::Vector3 position;
        KolviEngine::Vector2 offset;
        KolviEngine::Quaternion rotation;
        KolviEngine::Color tint;
        KolviEngine::Color32 tint32;
        KolviEngine::Bounds box;
        KolviEngine::BoundsInt cells;
        KolviEngine::Rect area;
        KolviEngine::RectInt pixels;
        KolviEngine::Matrix4x4 matrix;
        KolviEngine::LayerMask mask;
        KolviEngine::Vector2Int grid;
        KolviEngine::Vector3Int voxel;
        KolviEngine::Vector4 plane;
        KolviEngine::Rendering::SphericalHarmonicsL2 light;
        Ref<KolviEngine::AnimationCurve> curve;
        Ref<KolviEngine::Gradient> gradient;
        Ref<KolviEngine::RectOffset> padding;
        Choice choice = Choice::First;
        Ref<xk::Array<int32_t>> numbers;
        Ref<xk::List<int32_t>> numberList;
        Ref<xk::Array<Ref<System::String>>> names;
        Ref<xk::Array<uint8_t>> bytes;
        Ref<Inner> inner;
        Pair pair;
        Ref<xk::Array<Ref<Inner>>> inners;
        Ref<xk::List<Pair>> pairs;
        WithBuffer buffered;
        Ref<KolviEngine::GameObject> target;
        Ref<xk::Array<Ref<KolviEngine::Object>>> targets;
        Ref<Referenced> first;                  // [SerializeReference]
        Ref<Referenced> second;                 // [SerializeReference]
        Ref<xk::Array<Ref<Referenced>>> shared; // [SerializeReference]
        Ref<xk::Array<Ref<KolviEngine::AnimationCurve>>> curves;
        int32_t hidden = 0;                           // private: not serialized
        int32_t kept = 0;                             // private, [SerializeField]
        int32_t skipped = 0;                          // public, [NonSerialized]
        WideChoice wide = WideChoice::Small;          // refused with an error
        static inline constinit int32_t s_Shared = 0; // static: not serialized
    };

    // Holds managed references only through an array (null or empty in the tests).
    class ReferenceArrayOnly : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ReferenceArrayOnly, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<Ref<Referenced>>> items; // [SerializeReference]
    };

    // Style fields (the stand-in style class of the immediate-mode GUI module).
    class StyleFields : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StyleFields, KolviEngine::MonoBehaviour)
      public:
        Ref<GUIModule::GUIStyle> style;
        Ref<xk::Array<Ref<GUIModule::GUIStyle>>> styles;
    };

    // Records its serialization callbacks ("CallbackCounter.OnBeforeSerialize",
    // "CallbackCounter.OnAfterDeserialize value=<value> held=<set|none>").
    class CallbackCounter : public KolviEngine::MonoBehaviour, public KolviEngine::ISerializationCallbackReceiver
    {
        XK_CLASS(CallbackCounter, KolviEngine::MonoBehaviour)
      public:
        int32_t value = 0;
        Ref<Referenced> held; // [SerializeReference]
        void OnBeforeSerialize() override;
        void OnAfterDeserialize() override;
    };

    // A chain of serializable classes deeper than the depth limit: ChainLinkN holds a
    // ChainLink of the next number.
    class ChainLink10 : public System::Object
    {
        XK_CLASS(ChainLink10, System::Object)
      public:
        int32_t depth = 10;
    };
#define KOLVI_TEST_CHAIN_LINK(N, NEXT)                                                                                 \
    class ChainLink##N : public System::Object                                                                         \
    {                                                                                                                  \
        XK_CLASS(ChainLink##N, System::Object)                                                                         \
      public:                                                                                                          \
        int32_t depth = N;                                                                                             \
        Ref<ChainLink##NEXT> next;                                                                                     \
    };
    KOLVI_TEST_CHAIN_LINK(9, 10)
    KOLVI_TEST_CHAIN_LINK(8, 9)
    KOLVI_TEST_CHAIN_LINK(7, 8)
    KOLVI_TEST_CHAIN_LINK(6, 7)
    KOLVI_TEST_CHAIN_LINK(5, 6)
    KOLVI_TEST_CHAIN_LINK(4, 5)
    KOLVI_TEST_CHAIN_LINK(3, 4)
    KOLVI_TEST_CHAIN_LINK(2, 3)
    KOLVI_TEST_CHAIN_LINK(1, 2)
    KOLVI_TEST_CHAIN_LINK(0, 1)
#undef KOLVI_TEST_CHAIN_LINK
    class ChainRoot : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ChainRoot, KolviEngine::MonoBehaviour)
      public:
        Ref<ChainLink0> chain;
    };

    // [SerializePrivateVariables]: private fields are serialized too.
    class PrivateFields : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PrivateFields, KolviEngine::MonoBehaviour)
      public:
        int32_t secret = 0;
        Ref<PrivateFields> self; // a field of the declaring class (an engine object)
        Ref<Inner> inner;
    };

    // A serializable class with a field of its own type (not an engine object).
    class SelfReferencing : public System::Object
    {
        XK_CLASS(SelfReferencing, System::Object)
      public:
        int32_t value = 0;
        Ref<SelfReferencing> same;
    };

    // Two versions of one behaviour's fields: the stored layout (Legacy) and the current
    // one (Current): `count` widened from int to long, `title` renamed from `caption`,
    // `removed` gone, `added` new (keeps its initial value when read from older data).
    class LegacyLayout : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LegacyLayout, KolviEngine::MonoBehaviour)
      public:
        int32_t count = 0;
        Ref<System::String> caption;
        float removed = 0;
        KolviEngine::Vector3 where;
    };
    class CurrentLayout : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CurrentLayout, KolviEngine::MonoBehaviour)
      public:
        int64_t count = 0;
        Ref<System::String> title; // [FormerlySerializedAs("caption")]
        KolviEngine::Vector3 where;
        int32_t added = 0;
        void ctor() { added = 5; }
    };

    // Plain serialized fields of a typical behaviour (the field-transfer benchmark).
    class BenchFields : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BenchFields, KolviEngine::MonoBehaviour)
      public:
        int32_t health = 0;
        float speed = 0;
        bool alive = false;
        KolviEngine::Vector3 position;
        KolviEngine::Quaternion rotation;
        KolviEngine::Color tint;
        int64_t score = 0;
        Choice mode = Choice::First;
        Ref<xk::Array<int32_t>> slots;
        Pair pair;
    };

    // Methods called by name after a delay ("Invoke.Ping", "Invoke.Tick").
    class InvokeTarget : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(InvokeTarget, KolviEngine::MonoBehaviour)
      public:
        void Ping();
        void Tick();
    };
} // namespace KolviTests
