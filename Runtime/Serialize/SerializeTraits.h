#pragma once
// How each kind of value is transferred and named in type trees.
//
// - Types with `static const char* GetTypeString()` and a `Transfer` template member are
//   transferred field by field (structs and engine objects; object references too).
// - The fixed-size primitives are transferred as their bytes (TransferBasicData).
// - Containers: anything with c_str() is a "string"; anything with key_type/mapped_type is a
//   "map" (an array of "pair" {first, second}); anything else with value_type, size, resize
//   and iteration is a "vector". Each is an "Array" node with "size" and "data".

#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

template <class T>
concept SerializeStringLike = requires(T& s)
{
    typename T::value_type;
    s.c_str();
    s.size();
    s.resize(size_t(0));
    s.data();
};

template <class T>
concept SerializeMapLike = requires(T& m)
{
    typename T::key_type;
    typename T::mapped_type;
    m.size();
    m.clear();
    m.begin();
};

template <class T>
concept SerializeArrayLike = !SerializeStringLike<T> && !SerializeMapLike<T> && requires(T & a)
{
    typename T::value_type;
    a.size();
    a.resize(size_t(0));
    a.begin();
    a.end();
};

template <class T> struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

#define KOLVI_BASIC_SERIALIZE_TRAITS(cppType, commonName)                                                              \
    template <> struct SerializeTraits<cppType>                                                                        \
    {                                                                                                                  \
        static const char* GetTypeString() { return CommonString(commonName); }                                        \
        static constexpr bool IsBasicType() { return true; }                                                           \
        template <class TransferFunction> static void Transfer(cppType& data, TransferFunction& transfer)              \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

KOLVI_BASIC_SERIALIZE_TRAITS(bool, bool)
KOLVI_BASIC_SERIALIZE_TRAITS(char, char)
KOLVI_BASIC_SERIALIZE_TRAITS(int8_t, SInt8)
KOLVI_BASIC_SERIALIZE_TRAITS(uint8_t, UInt8)
KOLVI_BASIC_SERIALIZE_TRAITS(int16_t, SInt16)
KOLVI_BASIC_SERIALIZE_TRAITS(uint16_t, UInt16)
KOLVI_BASIC_SERIALIZE_TRAITS(int32_t, int)
KOLVI_BASIC_SERIALIZE_TRAITS(uint32_t, unsigned_int)
KOLVI_BASIC_SERIALIZE_TRAITS(int64_t, SInt64)
KOLVI_BASIC_SERIALIZE_TRAITS(uint64_t, UInt64)
KOLVI_BASIC_SERIALIZE_TRAITS(float, float)
KOLVI_BASIC_SERIALIZE_TRAITS(double, double)
#undef KOLVI_BASIC_SERIALIZE_TRAITS

template <SerializeStringLike T> struct SerializeTraits<T>
{
    static const char* GetTypeString() { return CommonString(string); }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

template <SerializeArrayLike T> struct SerializeTraits<T>
{
    static const char* GetTypeString() { return CommonString(vector); }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template <SerializeMapLike T> struct SerializeTraits<T>
{
    static const char* GetTypeString() { return CommonString(map); }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoTransferFlags);
    }
};

template <class A, class B> struct SerializeTraits<std::pair<A, B>>
{
    static const char* GetTypeString() { return CommonString(pair); }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, CommonString(first));
        transfer.Transfer(data.second, CommonString(second));
    }
};

// Element type of a container as stored (maps store pairs with a mutable key).
template <class T> struct SerializeElementType
{
    using type = typename T::value_type;
};
template <SerializeMapLike T> struct SerializeElementType<T>
{
    using type = std::pair<typename T::key_type, typename T::mapped_type>;
};

// Instance IDs and their stored form in files.
struct SerializedPPtrID
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

// Converters between stored references and instance IDs used when transfer flag
// kReadWriteFromSerializedFile is set. The persistent manager installs them; without them
// every reference converts to 0 / {0, 0}. May be called from the loading thread.
typedef int32_t (*PersistentToInstanceIDFunc)(const SerializedPPtrID& id);
typedef SerializedPPtrID (*InstanceToPersistentIDFunc)(int32_t instanceID);
void SetPersistentIDConverters(PersistentToInstanceIDFunc toInstance, InstanceToPersistentIDFunc toPersistent);
int32_t ConvertPersistentToInstanceID(const SerializedPPtrID& id);
SerializedPPtrID ConvertInstanceToPersistentID(int32_t instanceID);
