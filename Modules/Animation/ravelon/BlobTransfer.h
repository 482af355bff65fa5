#pragma once
// How the animation runtime's blob records are transferred by every back end. A record
// lists its fields once, in a Transfer template, through the helpers here:
//
//   RAVELON_TRANSFER_BLOB_ARRAY(m_Count, m_Data, "m_Name");   // uint32 count + OffsetPtr
//   transfer.Transfer(m_Record, "m_Record");                   // OffsetPtr<Record>
//   RAVELON_TRANSFER_STATIC_VECTOR(m_Array, "m_Array");        // fixed capacity, T[N]
//   transfer.Transfer(m_Vector, "m_Vector");                   // float3, float4, xform
//
// Back ends: TypeTreeBuilder (nodes "vector"/"staticvector" with "Array" {size, data},
// "OffsetPtr" with "data" described from a newly made record, float3/float4 nodes with the
// flow-mapping flag), SafeBinaryRead (by name, through the stored tree), BinaryStreamRead
// and BinaryStreamWrite (a 4-byte count followed by the elements, float3 as three floats),
// BlobSize (the size of one record in a flattened blob) and BlobWriter (flattening).
//
// Readers allocate every record and element block through the transfer's blob allocator
// (SetTransferAllocator). A stored count is checked against the bytes left in the object,
// in 64 bits, before anything is allocated; a count that cannot fit, or a block the
// allocator refuses, marks the reader corrupted (CachedReader::MarkCorrupted) and leaves
// the array empty, so nothing is ever written through a null block. The caller of the
// whole read tests GetCachedReader().IsOutOfBounds() and discards the blob.
//
// Include only in the .cpp files that define Transfer templates.

#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/OffsetPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace ravelon
{
    // The blob allocator slot of a transfer (its user-data word).
    inline void SetTransferAllocator(TransferBase& transfer, RuntimeBaseAllocator* allocator)
    {
        transfer.SetUserData(allocator);
    }
    inline RuntimeBaseAllocator* GetTransferAllocator(const TransferBase& transfer)
    {
        return static_cast<RuntimeBaseAllocator*>(transfer.GetUserData());
    }

    // Size pass: the bytes one record takes in a flattened blob, without what its pointers
    // designate. Primitives align to their size (bool: none), pointers to 8 (taking the
    // pointer width), vectors to 16, nested records to max(8, their alignment) before and
    // after their fields.
    class BlobSize : public TransferBase
    {
      public:
        explicit BlobSize(size_t pointerWidth = 8) : m_PointerWidth(pointerWidth) {}

        template <class T> void Transfer(T& data, const char* = nullptr, TransferMetaFlags = kNoTransferFlags)
        {
            if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            {
                AlignTo(sizeof(T));
                m_Size += sizeof(T);
            }
            else if constexpr (std::is_same_v<T, float3> || std::is_same_v<T, float4>)
            {
                AlignTo(16);
                m_Size += 16;
            }
            else if constexpr (requires { T::kBlobView; })
                data.Transfer(*this);
            else
            {
                constexpr size_t align = alignof(T) > 8 ? alignof(T) : 8;
                AlignTo(align);
                data.Transfer(*this);
                AlignTo(align);
            }
        }
        template <class T> void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags f = {})
        {
            Transfer(data, name, f);
        }
        void AddPointer()
        {
            AlignTo(8);
            m_Size += m_PointerWidth;
            AlignTo(8);
        }
        void AlignTo(size_t alignment) { m_Size = (m_Size + alignment - 1) & ~(alignment - 1); }
        void Align() {}
        size_t GetSize() const { return m_Size; }

      private:
        size_t m_Size = 0;
        size_t m_PointerWidth;
    };

    // The flattened size of one record (16-byte aligned records keep their alignment).
    template <class T> size_t BlobSizeOf(T& record, size_t pointerWidth = 8)
    {
        BlobSize size(pointerWidth);
        size.Transfer(record, "Base");
        return size.GetSize();
    }

    namespace blob_detail
    {
        template <class T> constexpr bool kIsVector = std::is_same_v<T, float3> || std::is_same_v<T, float4>;

        // Bytes one element takes in the binary stream, at least: what a stored count is
        // checked against.
        template <class T> constexpr size_t StoredElementSize()
        {
            if constexpr (std::is_same_v<T, float3>)
                return 12;
            else if constexpr (std::is_same_v<T, float4>)
                return 16;
            else if constexpr (std::is_arithmetic_v<T>)
                return sizeof(T);
            else if constexpr (requires { T::kStoredSize; })
                return T::kStoredSize;
            else
                return 4;
        }

        template <class T> constexpr TransferMetaFlags ElementMetaFlags()
        {
            return kIsVector<T> ? kTransferUsingFlowMappingStyle : kNoTransferFlags;
        }

        template <class T> constexpr bool kRawCopy = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

        // The cursor to flag when a stored count or a refused block damages the read.
        template <class TransferFunction> CachedReader* ReaderOf(TransferFunction& transfer)
        {
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead> ||
                          std::is_same_v<TransferFunction, BinaryStreamRead>)
                return &transfer.GetCachedReader();
            else
                return nullptr;
        }

        // Elements of a blob array as a container for SafeBinaryRead's array protocol:
        // resize allocates a fresh zero-initialised block from the blob allocator.
        template <class T> struct Elements
        {
            typedef T value_type;
            uint32_t& count;
            OffsetPtr<T>& data;
            RuntimeBaseAllocator* allocator;
            CachedReader* reader;

            size_t size() const { return count; }
            void resize(size_t n)
            {
                count = 0;
                data.Reset();
                if (n == 0)
                    return;
                T* elements = allocator != nullptr ? NewArray<T>(*allocator, n, alignof(T)) : nullptr;
                if (elements == nullptr)
                {
                    if (reader != nullptr)
                        reader->MarkCorrupted();
                    return;
                }
                data.Set(elements);
                count = uint32_t(n);
            }
            T* begin() const { return data.Get(); }
            T* end() const { return data.Get() + count; }
        };

        // A fixed-capacity array seen as a container whose resize keeps at most the capacity.
        template <class T, size_t N> struct StaticElements
        {
            typedef T value_type;
            T* elements;
            size_t kept = N;
            size_t size() const { return kept; }
            void resize(size_t n) { kept = std::min(n, N); }
            T* begin() const { return elements; }
            T* end() const { return elements + kept; }
        };
    } // namespace blob_detail

    // A blob array (uint32 count + OffsetPtr) transferred as one "vector" field.
    template <class T> class BlobArray
    {
      public:
        BlobArray(uint32_t& count, OffsetPtr<T>& data) : m_Count(count), m_Data(data) {}
        static const char* GetTypeString() { return "vector"; }
        static constexpr bool kBlobView = true;

        // The pointer slot and the element block of the flattened form.
        void WritePointer(BlobWriter& writer)
        {
            writer.TransferOffsetPtr(m_Data.Get(), m_Count, BlockSize(), CommonString(data), alignof(T));
        }

        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            using namespace blob_detail;
            if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
            {
                int32_t size = 0;
                transfer.BeginArrayTransfer(CommonString(Array), CommonString(Array), size, kNoTransferFlags);
                T element{};
                transfer.Transfer(element, CommonString(data), ElementMetaFlags<T>());
                transfer.EndArrayTransfer();
            }
            else if constexpr (std::is_same_v<TransferFunction, BlobSize>)
            {
                transfer.Transfer(m_Count);
                transfer.AddPointer();
            }
            else if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
            {
                transfer.Transfer(m_Count, "size");
                WritePointer(transfer);
            }
            else if constexpr (std::is_same_v<TransferFunction, BinaryStreamWrite>)
            {
                int32_t count = int32_t(m_Count);
                transfer.TransferBasicData(count);
                T* elements = m_Data.Get();
                if constexpr (kRawCopy<T>)
                {
                    if (m_Count != 0)
                        transfer.GetCachedWriter().Write(elements, sizeof(T) * m_Count);
                }
                else
                {
                    for (uint32_t i = 0; i < m_Count; ++i)
                        transfer.Transfer(elements[i], CommonString(data));
                }
            }
            else if constexpr (std::is_same_v<TransferFunction, BinaryStreamRead>)
            {
                CachedReader& reader = transfer.GetCachedReader();
                int32_t count = 0;
                reader.Read(count);
                Elements<T> elements{m_Count, m_Data, GetTransferAllocator(transfer), &reader};
                if (count < 0 || uint64_t(uint32_t(count)) * StoredElementSize<T>() > reader.GetRemainingBytes())
                {
                    reader.MarkCorrupted();
                    elements.resize(0);
                    return;
                }
                elements.resize(size_t(count));
                if (m_Count == 0)
                    return;
                if constexpr (kRawCopy<T>)
                    reader.ReadDirect(m_Data.Get(), sizeof(T) * m_Count);
                else
                {
                    for (T& element : elements)
                        transfer.Transfer(element, CommonString(data));
                }
            }
            else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                Elements<T> elements{m_Count, m_Data, GetTransferAllocator(transfer), &transfer.GetCachedReader()};
                transfer.TransferSTLStyleArray(elements, kNoTransferFlags);
            }
            // RemapPPtrTransfer: blobs hold no object references.
        }

      private:
        size_t BlockSize()
        {
            if constexpr (blob_detail::kIsVector<T>)
                return size_t(m_Count) * 16;
            else if constexpr (std::is_arithmetic_v<T>)
                return size_t(m_Count) * sizeof(T);
            else
            {
                size_t total = 0;
                for (uint32_t i = 0; i < m_Count; ++i)
                {
                    BlobSize size;
                    T& element = m_Data.Get()[i];
                    if constexpr (requires { element.Transfer(size); })
                        element.Transfer(size);
                    else
                        size.Transfer(element);
                    total = (total + alignof(T) - 1) & ~(alignof(T) - 1);
                    total += size.GetSize();
                }
                return total;
            }
        }

        uint32_t& m_Count;
        OffsetPtr<T>& m_Data;
    };

    // The pointer half of a blob array whose count is a field of its own (blob-only
    // records, which have only the size and write passes).
    template <class T> class BlobArrayPointer
    {
      public:
        BlobArrayPointer(uint32_t count, OffsetPtr<T>& data) : m_Count(count), m_Data(data) {}
        static const char* GetTypeString() { return "OffsetPtr"; }
        static constexpr bool kBlobView = true;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            if constexpr (std::is_same_v<TransferFunction, BlobSize>)
                transfer.AddPointer();
            else if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
            {
                // The count was written by the record; only the pointer and elements follow.
                uint32_t count = m_Count;
                BlobArray<T> view(count, m_Data);
                view.WritePointer(transfer);
            }
            else
                static_assert(std::is_same_v<TransferFunction, BlobSize>, "blob-only records are sized and written");
        }

      private:
        uint32_t m_Count;
        OffsetPtr<T>& m_Data;
    };

    // A fixed-capacity array ("staticvector"): the stream holds a count and that many
    // elements; readers keep at most the capacity and read and discard the rest.
    template <class T, size_t N> class StaticVector
    {
      public:
        explicit StaticVector(T (&elements)[N]) : m_Elements(elements) {}
        static const char* GetTypeString() { return "staticvector"; }
        static constexpr bool kBlobView = true;

        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            using namespace blob_detail;
            if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
            {
                int32_t size = 0;
                transfer.BeginArrayTransfer(CommonString(Array), CommonString(Array), size, kNoTransferFlags);
                T element{};
                transfer.Transfer(element, CommonString(data), ElementMetaFlags<T>());
                transfer.EndArrayTransfer();
            }
            else if constexpr (std::is_same_v<TransferFunction, BlobSize> ||
                               std::is_same_v<TransferFunction, BlobWriter>)
            {
                for (size_t i = 0; i < N; ++i)
                    transfer.Transfer(m_Elements[i], CommonString(data));
            }
            else if constexpr (std::is_same_v<TransferFunction, BinaryStreamWrite>)
            {
                int32_t count = int32_t(N);
                transfer.TransferBasicData(count);
                for (size_t i = 0; i < N; ++i)
                    transfer.Transfer(m_Elements[i], CommonString(data));
            }
            else if constexpr (std::is_same_v<TransferFunction, BinaryStreamRead>)
            {
                CachedReader& reader = transfer.GetCachedReader();
                uint32_t count = 0;
                reader.Read(count);
                if (uint64_t(count) * StoredElementSize<T>() > reader.GetRemainingBytes())
                {
                    reader.MarkCorrupted();
                    return;
                }
                const size_t kept = std::min<size_t>(count, N);
                for (size_t i = 0; i < kept; ++i)
                    transfer.Transfer(m_Elements[i], CommonString(data));
                if (count > N)
                {
                    // Surplus elements are read and dropped, without a message (a reader reports
                    // nothing about the data it reads), so that the fields after them are read
                    // from their own place.
                    for (size_t i = N; i < count && !reader.IsOutOfBounds(); ++i)
                    {
                        T scratch{};
                        transfer.Transfer(scratch, CommonString(data));
                    }
                }
            }
            else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                StaticElements<T, N> elements{m_Elements};
                transfer.TransferSTLStyleArray(elements, kNoTransferFlags);
            }
        }

      private:
        T (&m_Elements)[N];
    };

#define RAVELON_TRANSFER_BLOB_ARRAY(count, data, name)                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        ::ravelon::BlobArray<typename std::remove_reference_t<decltype(data)>::value_type> blobArrayView_((count),     \
                                                                                                          (data));     \
        transfer.Transfer(blobArrayView_, (name));                                                                     \
    } while (0)

#define RAVELON_TRANSFER_STATIC_VECTOR(array, name)                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        ::ravelon::StaticVector<std::remove_extent_t<std::remove_reference_t<decltype(array)>>,                        \
                                std::extent_v<std::remove_reference_t<decltype(array)>>>                               \
            staticVectorView_(array);                                                                                  \
        transfer.Transfer(staticVectorView_, (name));                                                                  \
    } while (0)

    // --- OffsetPtr to one record ---

    namespace blob_detail
    {
        template <class T> constexpr bool StoredAlignedAfter()
        {
            if constexpr (requires { T::kStoredAlignedAfter; })
                return T::kStoredAlignedAfter;
            else
                return false;
        }

        // The stored form's alignment after a record that asks for it: the flag on its node
        // in a type tree, the padding in a stream (both readers and the writer).
        template <class T, class TransferFunction> void AlignAfterRecord(TransferFunction& transfer)
        {
            if constexpr (StoredAlignedAfter<T>())
                transfer.Align();
        }
    } // namespace blob_detail

    template <class T> template <class TransferFunction> void OffsetPtr<T>::Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        {
            T described{};
            transfer.Transfer(described, CommonString(data));
            blob_detail::AlignAfterRecord<T>(transfer);
        }
        else if constexpr (std::is_same_v<TransferFunction, BlobSize>)
            transfer.AddPointer();
        else if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
        {
            T* record = Get();
            const size_t size = record != nullptr ? BlobSizeOf(*record) : 0;
            constexpr size_t align = alignof(T) > 8 ? alignof(T) : 8;
            transfer.TransferOffsetPtr(record, record != nullptr ? 1 : 0, size, CommonString(data), align);
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryStreamWrite>)
        {
            if (Get() == nullptr)
            {
                // The writer makes the record it writes, so that a second write finds it.
                if (RuntimeBaseAllocator* allocator = GetTransferAllocator(transfer))
                    Set(New<T>(*allocator));
            }
            if (T* record = Get())
                transfer.Transfer(*record, CommonString(data));
            else
            {
                T described{};
                transfer.Transfer(described, CommonString(data));
            }
            blob_detail::AlignAfterRecord<T>(transfer);
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryStreamRead> ||
                           std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (Get() == nullptr)
            {
                RuntimeBaseAllocator* allocator = GetTransferAllocator(transfer);
                Set(allocator != nullptr ? New<T>(*allocator) : nullptr);
                if (Get() == nullptr)
                {
                    transfer.GetCachedReader().MarkCorrupted();
                    return;
                }
            }
            transfer.Transfer(*Get(), CommonString(data));
            blob_detail::AlignAfterRecord<T>(transfer);
        }
    }

    // --- Vector value types ---

    template <class TransferFunction> void float4::Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
            transfer.WriteAlignedBytes(&x, 16, 16);
        else
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
            transfer.Transfer(w, "w");
        }
    }

    template <class TransferFunction> void float3::Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWriter>)
            transfer.WriteAlignedBytes(&x, 16, 16);
        else
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
        }
    }

    template <class TransferFunction> void xform::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t", kTransferUsingFlowMappingStyle);
        transfer.Transfer(q, "q", kTransferUsingFlowMappingStyle);
        transfer.Transfer(s, "s", kTransferUsingFlowMappingStyle);
    }

    // Flattens a record (and everything it points to) into `output` as one blob, root first;
    // offsets are 8 bytes (this platform's layout). Returns the root record's blob size.
    template <class T> size_t WriteBlob(T& root, std::vector<uint8_t>& output, bool reuseIdenticalBlocks)
    {
        BlobWriter writer(output, -2);
        writer.SetReuseIdenticalBlocks(reuseIdenticalBlocks);
        const size_t size = BlobSizeOf(root);
        constexpr size_t align = alignof(T) > 8 ? alignof(T) : 8;
        writer.TransferRoot(root, size, align);
        return size;
    }

    // Copies a record's blob into one block from the allocator (alignment 16); the copy is
    // valid at its new address. Null when the allocator refuses; the size is reported anyway.
    template <class T> T* CloneBlob(T& root, RuntimeBaseAllocator& allocator, size_t* outSize = nullptr)
    {
        std::vector<uint8_t> bytes;
        WriteBlob(root, bytes, false);
        if (outSize != nullptr)
            *outSize = bytes.size();
        void* block = allocator.Allocate(bytes.size(), 16);
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, bytes.data(), bytes.size());
        return static_cast<T*>(block);
    }

#define RAVELON_INSTANTIATE_TRANSFER(Type)                                                                             \
    INSTANTIATE_TEMPLATE_TRANSFER(Type)                                                                                \
    template void Type::Transfer(::ravelon::BlobSize&);                                                                \
    template void Type::Transfer(BlobWriter&);
} // namespace ravelon
