/*
 * Streams an object as a flat run of bytes whose layout is simply the order of the calls. Init
 * stores the flags and returns the CachedWriter that receives the output. Transfer passes each
 * value to SerializeTraits, and containers write their count and then come back through Transfer
 * for elements that are not basic. Names and type strings are never written, so a reader must ask
 * for the same fields in the same order.
 */
#pragma once
// Plain binary writer: primitives as their little-endian bytes, no padding except Align.
// Strings and arrays are an SInt32 count followed by the elements. Object references are
// {file ID, path ID} under kReadWriteFromSerializedFile, else the instance ID and 8 zero
// bytes. One thread, one object (or one clone) per instance.

#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class BinaryStreamWrite : public TransferBase
{
  public:
    BinaryStreamWrite() = default;

    bool IsWriting() const { return true; }

    CachedWriter& Init(uint32_t flags)
    {
        m_Flags = flags;
        return m_Cache;
    }
    CachedWriter& GetCachedWriter() { return m_Cache; }
    void SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
        // Padding follows the value, so it is the next field that starts aligned.
        if (metaFlags & kAlignBytesFlag)
            Align();
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T> void TransferBasicData(T& data) { m_Cache.Write(data); }

    template <class T> void TransferSTLStyleArray(T& data, TransferMetaFlags)
    {
        using Elem = typename T::value_type;
        int32_t size = int32_t(data.size());
        m_Cache.Write(size);
        if constexpr (SerializeTraits<Elem>::IsBasicType())
        {
            // Dereferencing begin() of an empty container is undefined, hence the size test. Three
            // int32 elements give 4 + 12 = 16 bytes.
            if (size > 0)
                m_Cache.Write(&*data.begin(), size_t(size) * sizeof(Elem));
        }
        else
        {
            for (auto& element : data)
                Transfer(element, CommonString(data));
        }
    }

    template <class T> void TransferSTLStyleMap(T& data, TransferMetaFlags)
    {
        int32_t size = int32_t(data.size());
        m_Cache.Write(size);
        for (auto& element : data)
        {
            // Transfer needs a modifiable object, but keys inside a map are const, so a separate
            // pair is built.
            typename SerializeElementType<T>::type pair(element.first, element.second);
            Transfer(pair, CommonString(data));
        }
    }

    void TransferTypelessDataSize(int32_t& size, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        m_Cache.Write(size);
    }
    void TransferTypelessDataPayload(int32_t size, const void* data)
    {
        if (size > 0)
            m_Cache.Write(data, size_t(size));
        // Runs for an empty payload too; a 5-byte payload starting at a multiple of 4 is followed
        // by 3 padding bytes.
        Align();
    }

    void TransferPPtr(int32_t& instanceID);

    void Align() { m_Cache.Align4(); }

  private:
    CachedWriter m_Cache;
    int32_t m_TargetPlatform = -2;
    int32_t m_Reserved = 0;
};
