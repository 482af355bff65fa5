#pragma once
// Compile-time description of each builtin managed type for the executors of the built-in
// back ends: how the value is stored in a field (a primitive, an inline struct, a string
// reference or a wrapper object) and which layout proxy describes it. Every back end
// instantiates its executors from these, so all of them agree on the persisted form of
// BuiltinManagedTypeLayouts.h.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeLayouts.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/GUIStyleFieldCodec.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"

#include <utility>

enum class BuiltinStorage
{
    kNone,      // no executors
    kPrimitive, // the field holds the value; no children
    kInline,    // the field holds the value; children from the proxy
    kString,    // the field holds a managed string
    kWrapper,   // the field holds a wrapper object pointing to the native value
};

template <BuiltinManagedType T> struct BuiltinCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kNone;
};

template <class V, bool AlignAfter> struct PrimitiveCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kPrimitive;
    using Value = V;
    static constexpr bool kAlign = AlignAfter;
    static constexpr uint32_t kNodeFlags = 0;
    // The binary stream holds exactly the value's bytes.
    static constexpr bool kPlainBytes = true;
    static const char* TypeName() { return SerializeTraits<V>::GetTypeString(); }
};

template <class Proxy, uint32_t NodeFlags = 0, bool PlainBytes = true, bool AlignAfter = false> struct InlineCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kInline;
    using Value = Proxy;
    static constexpr bool kAlign = AlignAfter;
    static constexpr uint32_t kNodeFlags = NodeFlags;
    static constexpr bool kPlainBytes = PlainBytes;
    static const char* TypeName() { return Proxy::GetTypeString(); }
};

struct AnimationCurveCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kWrapper;
    using Native = AnimationCurve;
    static const char* TypeName() { return "AnimationCurve"; }
    template <class T> static void Transfer(Native& value, T& transfer) { TransferAnimationCurve(value, transfer); }
};
struct GradientCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kWrapper;
    using Native = Gradient;
    static const char* TypeName() { return "Gradient"; }
    template <class T> static void Transfer(Native& value, T& transfer) { TransferGradient(value, transfer); }
};
struct RectOffsetCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kWrapper;
    using Native = RectOffset;
    static const char* TypeName() { return "RectOffset"; }
    template <class T> static void Transfer(Native& value, T& transfer)
    {
        reinterpret_cast<BuiltinLayouts::RectOffsetLayout&>(value).Transfer(transfer);
    }
};

// A style field holds the managed style over its native record; the record and its stored
// form belong to the immediate-mode GUI module, reached through its codec.
struct GUIStyleCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kWrapper;
    using Native = GUIStyleFieldValue;
    static const char* TypeName() { return "GUIStyle"; }
    template <class T> static void Transfer(Native& value, T& transfer) { value.Transfer(transfer); }
};

struct StringCodec
{
    static constexpr BuiltinStorage kStorage = BuiltinStorage::kString;
    static const char* TypeName() { return "string"; }
};

namespace BuiltinCodecDetail
{
    constexpr uint32_t kVector = kTransferUsingFlowMappingStyle;
    using namespace BuiltinLayouts;
} // namespace BuiltinCodecDetail

#define KOLVI_BUILTIN_CODEC(type, ...)                                                                                 \
    template <> struct BuiltinCodec<type> : __VA_ARGS__                                                                \
    {                                                                                                                  \
    };

KOLVI_BUILTIN_CODEC(kBuiltinInt32, PrimitiveCodec<int32_t, false>)
KOLVI_BUILTIN_CODEC(kBuiltinBoolean, PrimitiveCodec<uint8_t, true>)
KOLVI_BUILTIN_CODEC(kBuiltinSingle, PrimitiveCodec<float, false>)
KOLVI_BUILTIN_CODEC(kBuiltinString, StringCodec)
KOLVI_BUILTIN_CODEC(kBuiltinVector3, InlineCodec<BuiltinLayouts::Vector3f, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinVector3Int, InlineCodec<BuiltinLayouts::Int3, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinVector2, InlineCodec<BuiltinLayouts::Vector2f, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinVector2Int, InlineCodec<BuiltinLayouts::Int2, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinQuaternion, InlineCodec<BuiltinLayouts::Quaternionf, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinColor, InlineCodec<BuiltinLayouts::ColorRGBAf, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinBounds, InlineCodec<BuiltinLayouts::AABB>)
KOLVI_BUILTIN_CODEC(kBuiltinBoundsInt, InlineCodec<BuiltinLayouts::BoundsInt>)
KOLVI_BUILTIN_CODEC(kBuiltinByte, PrimitiveCodec<uint8_t, true>)
KOLVI_BUILTIN_CODEC(kBuiltinInt16, PrimitiveCodec<int16_t, true>)
KOLVI_BUILTIN_CODEC(kBuiltinInt64, PrimitiveCodec<int64_t, false>)
KOLVI_BUILTIN_CODEC(kBuiltinChar, PrimitiveCodec<uint16_t, true>)
KOLVI_BUILTIN_CODEC(kBuiltinVector4, InlineCodec<BuiltinLayouts::Vector4f, BuiltinCodecDetail::kVector>)
KOLVI_BUILTIN_CODEC(kBuiltinRect, InlineCodec<BuiltinLayouts::Rectf>)
KOLVI_BUILTIN_CODEC(kBuiltinRectInt, InlineCodec<BuiltinLayouts::RectInt>)
KOLVI_BUILTIN_CODEC(kBuiltinMatrix4x4, InlineCodec<BuiltinLayouts::Matrix4x4f, 0, false>)
KOLVI_BUILTIN_CODEC(kBuiltinColor32, InlineCodec<BuiltinLayouts::ColorRGBA32>)
KOLVI_BUILTIN_CODEC(kBuiltinLayerMask, InlineCodec<BuiltinLayouts::BitField>)
KOLVI_BUILTIN_CODEC(kBuiltinPropertyName, InlineCodec<BuiltinLayouts::PropertyName, 0, true, true>)
KOLVI_BUILTIN_CODEC(kBuiltinSphericalHarmonicsL2, InlineCodec<BuiltinLayouts::SphericalHarmonicsL2>)
KOLVI_BUILTIN_CODEC(kBuiltinAnimationCurve, AnimationCurveCodec)
KOLVI_BUILTIN_CODEC(kBuiltinGradient, GradientCodec)
KOLVI_BUILTIN_CODEC(kBuiltinRectOffset, RectOffsetCodec)
KOLVI_BUILTIN_CODEC(kBuiltinGUIStyle, GUIStyleCodec)
KOLVI_BUILTIN_CODEC(kBuiltinSByte, PrimitiveCodec<int8_t, true>)
KOLVI_BUILTIN_CODEC(kBuiltinUInt16, PrimitiveCodec<uint16_t, true>)
KOLVI_BUILTIN_CODEC(kBuiltinUInt32, PrimitiveCodec<uint32_t, false>)
KOLVI_BUILTIN_CODEC(kBuiltinUInt64, PrimitiveCodec<uint64_t, false>)
KOLVI_BUILTIN_CODEC(kBuiltinDouble, PrimitiveCodec<double, false>)
#undef KOLVI_BUILTIN_CODEC

// Fills one row per builtin type from a back end's executor templates:
//   template <BuiltinManagedType T> struct Executors { static BuiltinTypeExecutors Make(); };
template <template <BuiltinManagedType> class Executors, size_t... I>
void MakeBuiltinExecutorRows(BuiltinTypeExecutors (&rows)[kBuiltinManagedTypeCount], std::index_sequence<I...>)
{
    ((rows[I] = Executors<BuiltinManagedType(I)>::Make()), ...);
}
// Without the style's codec the style row stays empty, so the table gets no style entry.
template <template <BuiltinManagedType> class Executors>
void MakeBuiltinExecutorRows(BuiltinTypeExecutors (&rows)[kBuiltinManagedTypeCount])
{
    MakeBuiltinExecutorRows<Executors>(rows, std::make_index_sequence<kBuiltinManagedTypeCount>());
    if (GUIStyleFieldCodec::IsNull())
        rows[kBuiltinGUIStyle] = BuiltinTypeExecutors();
}
