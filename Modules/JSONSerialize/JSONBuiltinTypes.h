#pragma once
// How the JSON back ends see each builtin managed type: the native value whose JSON form
// it takes, and how the managed field holds it (the value itself, a managed string, or a
// wrapper object pointing to the native value). The managed values are laid out exactly
// like their native counterparts, so a field's memory is read and written as the native
// value in place.

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BoundsInt.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"

#include <cstdint>
#include <utility>

enum class JSONStorage
{
    kNone,    // no executors
    kPlain,   // the field holds the native value
    kString,  // the field holds a managed string
    kWrapper, // the field holds a wrapper object pointing to the native value
};

template <BuiltinManagedType T> struct JSONBuiltin
{
    static constexpr JSONStorage kStorage = JSONStorage::kNone;
};

#define KOLVI_JSON_BUILTIN(type, storage, native, managedSize)                                                         \
    template <> struct JSONBuiltin<type>                                                                               \
    {                                                                                                                  \
        static constexpr JSONStorage kStorage = storage;                                                               \
        using Native = native;                                                                                         \
        static_assert(managedSize == 0 || sizeof(native) == managedSize, "managed and native layouts differ");         \
    };
KOLVI_JSON_BUILTIN(kBuiltinInt32, JSONStorage::kPlain, int32_t, 4)
KOLVI_JSON_BUILTIN(kBuiltinBoolean, JSONStorage::kPlain, uint8_t, 1)
KOLVI_JSON_BUILTIN(kBuiltinSingle, JSONStorage::kPlain, float, 4)
KOLVI_JSON_BUILTIN(kBuiltinString, JSONStorage::kString, core::string, 0)
KOLVI_JSON_BUILTIN(kBuiltinVector3, JSONStorage::kPlain, Vector3f, 12)
KOLVI_JSON_BUILTIN(kBuiltinVector3Int, JSONStorage::kPlain, Vector3Int, 12)
KOLVI_JSON_BUILTIN(kBuiltinVector2, JSONStorage::kPlain, Vector2f, 8)
KOLVI_JSON_BUILTIN(kBuiltinVector2Int, JSONStorage::kPlain, Vector2Int, 8)
KOLVI_JSON_BUILTIN(kBuiltinQuaternion, JSONStorage::kPlain, Quaternionf, 16)
KOLVI_JSON_BUILTIN(kBuiltinColor, JSONStorage::kPlain, ColorRGBAf, 16)
KOLVI_JSON_BUILTIN(kBuiltinBounds, JSONStorage::kPlain, AABB, 24)
KOLVI_JSON_BUILTIN(kBuiltinBoundsInt, JSONStorage::kPlain, BoundsInt, 24)
KOLVI_JSON_BUILTIN(kBuiltinByte, JSONStorage::kPlain, uint8_t, 1)
KOLVI_JSON_BUILTIN(kBuiltinInt16, JSONStorage::kPlain, int16_t, 2)
KOLVI_JSON_BUILTIN(kBuiltinInt64, JSONStorage::kPlain, int64_t, 8)
KOLVI_JSON_BUILTIN(kBuiltinChar, JSONStorage::kPlain, uint16_t, 2)
KOLVI_JSON_BUILTIN(kBuiltinVector4, JSONStorage::kPlain, Vector4f, 16)
KOLVI_JSON_BUILTIN(kBuiltinRect, JSONStorage::kPlain, Rectf, 16)
KOLVI_JSON_BUILTIN(kBuiltinRectInt, JSONStorage::kPlain, RectInt, 16)
KOLVI_JSON_BUILTIN(kBuiltinMatrix4x4, JSONStorage::kPlain, Matrix4x4f, 64)
KOLVI_JSON_BUILTIN(kBuiltinColor32, JSONStorage::kPlain, ColorRGBA32, 4)
KOLVI_JSON_BUILTIN(kBuiltinLayerMask, JSONStorage::kPlain, BitField, 4)
KOLVI_JSON_BUILTIN(kBuiltinPropertyName, JSONStorage::kPlain, PropertyName, 4)
KOLVI_JSON_BUILTIN(kBuiltinSphericalHarmonicsL2, JSONStorage::kPlain, SphericalHarmonicsL2, 108)
KOLVI_JSON_BUILTIN(kBuiltinAnimationCurve, JSONStorage::kWrapper, AnimationCurve, 0)
KOLVI_JSON_BUILTIN(kBuiltinGradient, JSONStorage::kWrapper, Gradient, 0)
KOLVI_JSON_BUILTIN(kBuiltinRectOffset, JSONStorage::kWrapper, RectOffset, 0)
KOLVI_JSON_BUILTIN(kBuiltinSByte, JSONStorage::kPlain, int8_t, 1)
KOLVI_JSON_BUILTIN(kBuiltinUInt16, JSONStorage::kPlain, uint16_t, 2)
KOLVI_JSON_BUILTIN(kBuiltinUInt32, JSONStorage::kPlain, uint32_t, 4)
KOLVI_JSON_BUILTIN(kBuiltinUInt64, JSONStorage::kPlain, uint64_t, 8)
KOLVI_JSON_BUILTIN(kBuiltinDouble, JSONStorage::kPlain, double, 8)
KOLVI_JSON_BUILTIN(kBuiltinGUIStyle, JSONStorage::kWrapper, GUIStyle, 0)
#undef KOLVI_JSON_BUILTIN

// Fills one row per builtin type from a back end's executor template:
//   template <BuiltinManagedType T, JSONStorage S> struct Executors { static BuiltinTypeExecutors Make(); };
template <template <BuiltinManagedType, JSONStorage> class Executors, size_t... I>
void MakeJSONExecutorRows(BuiltinTypeExecutors (&rows)[kBuiltinManagedTypeCount], std::index_sequence<I...>)
{
    ((rows[I] = Executors<BuiltinManagedType(I), JSONBuiltin<BuiltinManagedType(I)>::kStorage>::Make()), ...);
}
template <template <BuiltinManagedType, JSONStorage> class Executors>
void MakeJSONExecutorRows(BuiltinTypeExecutors (&rows)[kBuiltinManagedTypeCount])
{
    MakeJSONExecutorRows<Executors>(rows, std::make_index_sequence<kBuiltinManagedTypeCount>());
}

// A traits table (Serialization label) filled from a back end's executor template and its
// special executors.
template <template <BuiltinManagedType, JSONStorage> class Executors>
TransferFunctionScriptingTraits* MakeJSONTraits(const TransferTraitsSpecialExecutors& special)
{
    BuiltinTypeExecutors rows[kBuiltinManagedTypeCount];
    MakeJSONExecutorRows<Executors>(rows);
    TransferFunctionScriptingTraits* traits = KOLVI_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTransferFunctionScriptingTraits(*traits, rows, special);
    return traits;
}

// Runs the class's command list of the JSON back end on the object (a list emitted for
// this call when the class's cache has none).
inline void RunJSONCommandsOnObject(void* transfer, TransferBackendIndex backend, ScriptingObjectPtr object,
                                    ScriptingClassPtr klass)
{
    SerializationCommandList temporary;
    const SerializationCommandList& list =
        ManagedTransfer::GetCommandList(klass, nullptr, {backend, kTransferAllFields}, temporary);
    ManagedTransfer::RunCommandsOnObject(list, transfer, object, klass);
}

// A fixed-size buffer's capacity in elements of `elementSize` bytes.
int32_t JSONFixedBufferCapacity(ScriptingClassPtr bufferClass, size_t elementSize);
