#pragma once
// OffsetPtr: the pointer of the animation runtime's relocatable blobs, a signed 64-bit
// byte offset from the address of the OffsetPtr itself to its target; 0 is null. A blob
// (a record and everything its offset pointers reach) can be copied, moved or freed as one
// block and read in place by any number of threads.
//
// Copying an OffsetPtr to another address re-bases the offset so that the copy names the
// same target; a record's fields must still never be moved one by one away from what they
// point to (move the whole blob instead).
//
// A blob array is a uint32 count followed by an OffsetPtr to `count` contiguous elements
// (16 bytes on this layout); a count of 0 goes with a null pointer.

#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <cstdint>
#include <cstring>

namespace ravelon
{
    template <class T> class OffsetPtr
    {
      public:
        typedef T value_type;

        OffsetPtr() = default;
        OffsetPtr(const OffsetPtr& other) { Set(other.Get()); }
        OffsetPtr& operator=(const OffsetPtr& other)
        {
            Set(other.Get());
            return *this;
        }
        OffsetPtr& operator=(T* target)
        {
            Set(target);
            return *this;
        }

        // Integer arithmetic on purpose: the target is another object than this field, and
        // the compiler must see its address escape (pointer arithmetic across objects would
        // let it drop stores to a target it believes unreachable).
        T* Get() const
        {
            if (m_Offset == 0)
                return nullptr;
            return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + uintptr_t(m_Offset));
        }
        void Set(T* target)
        {
            m_Offset = target == nullptr
                           ? 0
                           : int64_t(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this));
        }
        void Reset() { m_Offset = 0; }
        bool IsNull() const { return m_Offset == 0; }
        explicit operator bool() const { return m_Offset != 0; }

        T* operator->() const { return Get(); }
        T& operator*() const { return *Get(); }
        T& operator[](size_t i) const { return Get()[i]; }

        int64_t GetOffset() const { return m_Offset; }

        // Stored as an "OffsetPtr" node holding the record as "data" (BlobTransfer.h).
        static const char* GetTypeString() { return "OffsetPtr"; }
        static constexpr bool kBlobView = true;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);

      private:
        int64_t m_Offset = 0;
    };
    static_assert(sizeof(OffsetPtr<int>) == 8, "an offset pointer is 8 bytes");

    // --- Blob array helpers ---

    // Sets the count and points data at `count` zeroed uint32s from the allocator (count 0:
    // null). False, with count 0 and a null pointer, when the allocator refuses.
    bool ResizeUInt32BlobArray(uint32_t& count, OffsetPtr<uint32_t>& data, uint32_t newCount,
                               RuntimeBaseAllocator& allocator);

    // count offset pointers (aligned to `align`) that all designate what `prototype`
    // designates; count 0 (or a refusal) gives null.
    template <class T>
    OffsetPtr<T>* ConstructOffsetPtrArray(RuntimeBaseAllocator& allocator, size_t count, const OffsetPtr<T>* prototype,
                                          size_t align = 8)
    {
        if (count == 0)
            return nullptr;
        OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(allocator, count, align);
        if (slots == nullptr)
            return nullptr;
        T* target = prototype != nullptr ? prototype->Get() : nullptr;
        for (size_t i = 0; i < count; ++i)
            slots[i].Set(target);
        return slots;
    }

    // A {count, offset pointer} pair in one 16-byte element.
    template <class T> struct CountedOffsetPtr
    {
        int32_t count = 0;
        OffsetPtr<T> data;
    };
    template <class T>
    CountedOffsetPtr<T>* ConstructCountedOffsetPtrArray(RuntimeBaseAllocator& allocator, size_t count,
                                                        const CountedOffsetPtr<T>* prototype, size_t align = 8)
    {
        if (count == 0)
            return nullptr;
        CountedOffsetPtr<T>* slots = NewArray<CountedOffsetPtr<T>>(allocator, count, align);
        if (slots == nullptr)
            return nullptr;
        for (size_t i = 0; i < count; ++i)
        {
            slots[i].count = prototype != nullptr ? prototype->count : 0;
            slots[i].data.Set(prototype != nullptr ? prototype->data.Get() : nullptr);
        }
        return slots;
    }

    // Copies `count` floats out of a float blob array; the caller guarantees it holds them.
    inline void CopyFloatsFromBlobArray(const OffsetPtr<float>& array, uint32_t count, float* destination)
    {
        if (count != 0)
            std::memcpy(destination, array.Get(), sizeof(float) * count);
    }
} // namespace ravelon
