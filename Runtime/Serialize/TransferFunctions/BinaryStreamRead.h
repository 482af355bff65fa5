#pragma once
// Plain binary reader, the exact inverse of BinaryStreamWrite. It never reverses bytes
// (data in the other byte order goes through SafeBinaryRead) and does not validate the
// layout: reading past the object's range yields zeros through the CachedReader and the
// caller compares the consumed size with the stored one. Counts read from the data are
// checked against the bytes left in the range before anything is allocated.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <type_traits>

class BinaryStreamRead : public TransferBase
{
  public:
    BinaryStreamRead() = default;

    bool IsReading() const { return true; }

    CachedReader& Init(uint32_t flags, MemLabelId label = kMemDefault)
    {
        m_Flags = flags;
        m_Label = label;
        return m_Cache;
    }
    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_Label; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags & kAlignBytesFlag)
            Align();
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored bool is a byte of any value; only 0 reads as false.
            uint8_t byte = 0;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
            m_Cache.Read(data);
    }

    template <class T> void TransferSTLStyleArray(T& data, TransferMetaFlags)
    {
        using Elem = typename T::value_type;
        int32_t size = ReadCount(SerializeTraits<Elem>::IsBasicType() ? sizeof(Elem) : 1);
        data.resize(size_t(size));
        if constexpr (SerializeTraits<Elem>::IsBasicType() && !std::is_same_v<Elem, bool>)
        {
            if (size > 0)
                m_Cache.ReadDirect(&*data.begin(), size_t(size) * sizeof(Elem));
        }
        else
        {
            for (auto& element : data)
                Transfer(element, CommonString(data));
        }
    }

    template <class T> void TransferSTLStyleMap(T& data, TransferMetaFlags)
    {
        int32_t size = ReadCount(1);
        data.clear();
        for (int32_t i = 0; i < size; ++i)
        {
            typename SerializeElementType<T>::type pair{};
            Transfer(pair, CommonString(data));
            data.insert(std::move(pair));
        }
    }

    void TransferTypelessDataSize(int32_t& size, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        size = ReadCount(1);
    }
    // Copies the payload into data, or skips it when data is null.
    void TransferTypelessDataPayload(int32_t size, void* data);

    void TransferPPtr(int32_t& instanceID);

    void Align() { m_Cache.Align4(); }
    void ReadDirect(void* dst, size_t n) { m_Cache.ReadDirect(dst, n); }

  private:
    // An SInt32 count; a negative one, or one whose elements (at least elementSize bytes
    // each) cannot fit in the rest of the range, marks the data corrupted and gives 0.
    int32_t ReadCount(size_t elementSize);

    MemLabelId m_Label = kMemDefault;
    CachedReader m_Cache;
};
