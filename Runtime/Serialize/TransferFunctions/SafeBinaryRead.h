#pragma once
// Reader of data whose stored layout may differ from the current one: walks the stored
// type tree, finds each requested field by name (or by a registered former name) among
// the stored children of the enclosing field, computes its position from the stored
// sizes and converts primitive values whose stored type differs. Stored fields nobody asks
// for are skipped; fields that are not stored keep their current value.
//
// Damaged data never makes it read outside the object's range: every position goes
// through the CachedReader's bounds checks, stored counts are limited by the object's size
// and positions that run past the range end the search.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <type_traits>
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/dynamic_array.h"

class SafeBinaryRead;
struct StreamingInfo;
class TransferNameConversions;
typedef bool (*ConversionFunction)(void* data, SafeBinaryRead& transfer);

class SafeBinaryRead : public TransferBase
{
  public:
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1,
    };

    SafeBinaryRead();

    bool IsReading() const { return true; }
    bool IsSafeBinaryRead() const { return true; }

    // Positions the reader on an object: the returned CachedReader still has to be
    // initialised with InitRead(cacher, basePosition, baseSize).
    CachedReader& Init(TypeTreeIterator oldBase, size_t basePosition, size_t baseSize, uint32_t flags,
                       MemLabelId label = kMemDefault);
    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_Label; }
    void SetNameConversions(const TransferNameConversions* conversions) { m_Conversions = conversions; }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (std::is_same_v<T, StreamingInfo>)
            TransferStreamingInfo(data, name);
        else
            TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    // Read whatever type name the field was stored under: its "offset", "size" and "path"
    // children are looked up by name.
    void TransferStreamingInfo(StreamingInfo& info, const char* name);
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags = kNoTransferFlags)
    {
        ConversionFunction converter = nullptr;
        int result = BeginTransfer(name, typeName, &converter, false);
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored bool is a byte of any value; only 0 reads as false.
            uint8_t byte = 0;
            ReadValue(&byte, 1);
            data = byte != 0;
        }
        else
            ReadValue(&data, sizeof(T));
    }

    template <class T> void TransferSTLStyleArray(T& data, TransferMetaFlags)
    {
        using Elem = typename T::value_type;
        int32_t size = int32_t(data.size());
        if (BeginArrayTransfer(CommonString(Array), CommonString(Array), size) == kNotFound)
            return;
        data.resize(size_t(size));
        if constexpr (SerializeTraits<Elem>::IsBasicType())
        {
            ConversionFunction converter = nullptr;
            int result = BeginTransfer(CommonString(data), SerializeTraits<Elem>::GetTypeString(), &converter, false);
            if (result == kFastPathMatchesType)
            {
                size_t start = CurrentBytePosition();
                int32_t elementSize = CurrentByteSize();
                for (auto& element : data)
                {
                    if constexpr (std::is_same_v<Elem, bool>)
                    {
                        uint8_t byte = 0;
                        ReadValueAt(&byte, 1, start, elementSize);
                        element = byte != 0;
                    }
                    else
                        ReadValueAt(&element, sizeof(Elem), start, elementSize);
                    start += size_t(elementSize);
                }
                EndTransfer();
                EndArrayTransfer();
                return;
            }
            if (result != kNotFound)
                EndTransfer();
            RestartArrayElements();
        }
        for (auto& element : data)
            Transfer(element, CommonString(data));
        EndArrayTransfer();
    }

    template <class T> void TransferSTLStyleMap(T& data, TransferMetaFlags)
    {
        int32_t size = int32_t(data.size());
        if (BeginArrayTransfer(CommonString(Array), CommonString(Array), size) == kNotFound)
            return;
        data.clear();
        for (int32_t i = 0; i < size; ++i)
        {
            typename SerializeElementType<T>::type pair{};
            Transfer(pair, CommonString(data));
            data.insert(std::move(pair));
        }
        EndArrayTransfer();
    }

    void TransferTypelessDataSize(int32_t& size, const char* name, TransferMetaFlags = kNoTransferFlags);
    void TransferTypelessDataPayload(int32_t size, void* data);

    void TransferPPtr(int32_t& instanceID);

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool StoredVersionEquals(int version) const;
    bool StoredVersionAtMost(int version) const;
    bool DidReadLastProperty() const { return m_MemberWasRead; }
    void SetCurrentTypeName(const char* typeName);
    void Align() {}

    // The protocol underneath Transfer (see the result constants above).
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool ignoreTypeCheck);
    void EndTransfer();
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    // The current field's stored node, position and size (converters read through these).
    TypeTreeIterator CurrentType() const;
    size_t CurrentBytePosition() const;
    int32_t CurrentByteSize() const;
    // Reads n bytes of the current field at its stored position, byte-reversed under
    // kSwapEndianess.
    void ReadValue(void* dst, size_t n);

    // Converter table (stored type, current type) and the process-wide rename table.
    static void RegisterConverter(const char* storedType, const char* currentType, ConversionFunction converter);
    static ConversionFunction FindConverter(const char* storedType, const char* currentType);
    // The standard converters between primitive types (the object model adds those of type
    // records: RegisterTypePointerConverters, Runtime/BaseClasses/TypeManager.h).
    static void RegisterDefaultConverters();

  private:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* currentTypeName;
        int64_t bytePosition;
        int32_t version;
        int64_t cachedBytePosition;
        TypeTreeIterator cachedIterator;
    };
    struct ArrayPositionInfo
    {
        int64_t elementIndex;
        int64_t cachedBytePosition;
        int32_t cachedIndex;
    };

    void ReadValueAt(void* dst, size_t n, size_t position, int32_t storedSize);
    // Advances position over one stored node; false when the data is damaged (a count
    // that cannot fit, a position past the object's range).
    bool SkipNode(TypeTreeIterator node, int64_t& position, int depth);
    void RestartArrayElements();
    void PushStack(TypeTreeIterator type, const char* typeName, int64_t position);
    bool NamesMatch(const char* storedName, const char* name) const;
    bool IsRenamed(const char* storedName, const char* name) const;
    int64_t BaseEnd() const { return int64_t(m_BaseSize) + int64_t(m_BasePosition); }

    MemLabelId m_Label = kMemDefault;
    CachedReader m_Cache;
    size_t m_BasePosition = 0;
    size_t m_BaseSize = 0;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<StackedInfo> m_Stack;
    dynamic_array<ArrayPositionInfo> m_ArrayStack;
    size_t m_TypelessDataPosition = 0;
    bool m_MemberWasRead = false;
    const TransferNameConversions* m_Conversions = nullptr;
};
