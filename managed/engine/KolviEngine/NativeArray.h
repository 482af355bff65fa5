#pragma once
// Kolvi.Collections.NativeArray<T>: a 16-byte handle (element pointer, count, allocator)
// over a block of unmanaged memory holding Length elements of the plain value type T,
// laid out SizeOf<T> bytes apart. Copying the handle copies the reference, not the memory.
//
// An element access is a read or write of the block with two checks inlined and no call: a
// handle whose block is not created or was disposed through this very value raises
// ObjectDisposedException, an index outside [0, Length) IndexOutOfRangeException. Another
// copy of a disposed handle keeps the stale pointer, and its elements must not be used.
//
// The whole-block operations also ask whether the block is still live, so that a copy or a
// Dispose through a stale copy raises ObjectDisposedException instead of writing into freed
// memory or freeing it twice: blocks from TempJob and Persistent are tracked from their
// allocation to their Dispose for this (arrays over memory the caller owns and Temp arrays
// are checked for null only). A copy range outside either array raises
// ArgumentOutOfRangeException (a whole-array copy into a shorter one too).
//
// Threads: handles carry no lock, and element accesses take none: disjoint ranges of one
// block may be used from different threads at once.

#include "KolviEngine/NativeCollectionAttributes.h"
#include "KolviEngine/UnsafeUtility.h"
#include "xk/array.h"
#include "xk/collections.h"
#include "xk/register.h"

namespace Kolvi::Collections
{
    using xk::Ref;

    enum class NativeArrayInit : int32_t
    {
        Uninitialized = 0,
        Zeroed = 1,
    };

    namespace detail
    {
        // The registry of live owned blocks.
        void TrackBlock(void* block);
        // False when the block was not tracked (already disposed, or never owned).
        bool UntrackBlock(void* block);
        bool IsTrackedBlock(void* block);
        bool IsOwningAllocator(Allocator allocator);
        [[noreturn]] void ThrowDisposed();
        [[noreturn]] void ThrowIndex(int32_t index, int32_t length);
        [[noreturn]] void ThrowRange(const char* paramName);
    } // namespace detail

    template <class T> struct NativeArray
    {
        static_assert(std::is_trivially_copyable_v<T>, "native arrays hold plain value types");
        using xk_self = NativeArray;
        static xk::ClassDesc& xk_desc();

        void* m_Elements = nullptr;
        int32_t m_Count = 0;
        Allocator m_Allocator = Allocator::Invalid;

        NativeArray() = default;

        // An allocator that gives no memory (None, Invalid, AudioKernel) leaves the array
        // not created with the requested Length. A negative length raises.
        static NativeArray New(int32_t length, Allocator allocator, NativeArrayInit options = NativeArrayInit::Zeroed)
        {
            if (length < 0)
                detail::ThrowRange("length");
            NativeArray array;
            Allocate(length, allocator, array);
            // The options are flags: any value with the Zeroed bit clears.
            if (array.m_Elements != nullptr && (int32_t(options) & int32_t(NativeArrayInit::Zeroed)) != 0)
                LowLevel::Unsafe::UnsafeUtility::MemClear(array.m_Elements, int64_t(length) * int64_t(sizeof(T)));
            return array;
        }
        static NativeArray New(Ref<xk::Array<T>> source, Allocator allocator)
        {
            if (!source.raw())
                xk::ThrowArgumentNull("array");
            NativeArray array = New(source->get_Length(), allocator, NativeArrayInit::Uninitialized);
            Copy(source, array);
            return array;
        }
        // A handle over memory the caller keeps owning; nothing is allocated or copied.
        static NativeArray NativeArrayOverMemory(void* data, int32_t length, Allocator allocator)
        {
            NativeArray array;
            array.m_Elements = data;
            array.m_Count = length;
            array.m_Allocator = allocator;
            return array;
        }

        bool get_IsCreated() const { return m_Elements != nullptr; }
        int32_t get_Length() const { return m_Count; }

        T get_Item(int32_t index) const { return *Slot(index); }
        void set_Item(int32_t index, T value) { *Slot(index) = value; }

        // Disposing a not-created array does nothing; disposing a block twice (through
        // any copy of its handle) raises ObjectDisposedException.
        void Dispose()
        {
            if (m_Elements != nullptr && detail::IsOwningAllocator(m_Allocator))
            {
                if (!detail::UntrackBlock(m_Elements))
                    detail::ThrowDisposed();
                LowLevel::Unsafe::UnsafeUtility::Free(m_Elements, m_Allocator);
            }
            m_Elements = nullptr;
            m_Count = 0;
        }

        void CopyFrom(NativeArray other) { Copy(other, *this); }
        void CopyFrom(Ref<xk::Array<T>> other) { Copy(other, *this); }
        void CopyTo(Ref<xk::Array<T>> other) const { Copy(*this, other); }
        Ref<xk::Array<T>> ToArray() const
        {
            Ref<xk::Array<T>> result = xk::Array<T>::New(m_Count);
            Copy(*this, result);
            return result;
        }

        // The whole source into the start of the destination: a longer destination keeps its
        // other elements, a shorter one is a range outside it.
        static void Copy(NativeArray src, NativeArray dst) { Copy(src, 0, dst, 0, src.m_Count); }
        static void Copy(NativeArray src, Ref<xk::Array<T>> dst) { Copy(src, 0, dst, 0, src.m_Count); }
        static void Copy(Ref<xk::Array<T>> src, NativeArray dst)
        {
            if (!src.raw())
                xk::ThrowArgumentNull("src");
            Copy(src, 0, dst, 0, src->get_Length());
        }
        static void Copy(NativeArray src, int32_t srcIndex, NativeArray dst, int32_t dstIndex, int32_t length)
        {
            CheckRange(srcIndex, length, src.Live().m_Count, "srcIndex");
            CheckRange(dstIndex, length, dst.Live().m_Count, "dstIndex");
            LowLevel::Unsafe::UnsafeUtility::MemMove(Address(dst.m_Elements, dstIndex),
                                                     Address(src.m_Elements, srcIndex), Bytes(length));
        }
        static void Copy(NativeArray src, int32_t srcIndex, Ref<xk::Array<T>> dst, int32_t dstIndex, int32_t length)
        {
            if (!dst.raw())
                xk::ThrowArgumentNull("dst");
            CheckRange(srcIndex, length, src.Live().m_Count, "srcIndex");
            CheckRange(dstIndex, length, dst->get_Length(), "dstIndex");
            // Managed memory never moves here, so the array needs no pin for the copy.
            LowLevel::Unsafe::UnsafeUtility::MemCpy(Address(dst->data(), dstIndex), Address(src.m_Elements, srcIndex),
                                                    Bytes(length));
        }
        static void Copy(Ref<xk::Array<T>> src, int32_t srcIndex, NativeArray dst, int32_t dstIndex, int32_t length)
        {
            if (!src.raw())
                xk::ThrowArgumentNull("src");
            CheckRange(srcIndex, length, src->get_Length(), "srcIndex");
            CheckRange(dstIndex, length, dst.Live().m_Count, "dstIndex");
            LowLevel::Unsafe::UnsafeUtility::MemCpy(Address(dst.m_Elements, dstIndex), Address(src->data(), srcIndex),
                                                    Bytes(length));
        }

        // Both the element pointer and the count (the same block seen through two handles).
        bool Equals(NativeArray other) const { return m_Elements == other.m_Elements && m_Count == other.m_Count; }
        int32_t GetHashCode() const { return int32_t(reinterpret_cast<uintptr_t>(m_Elements) >> 4) * 397 ^ m_Count; }

        // begin/end for range-for; each step goes through the checked access. The enumerator
        // keeps its own copy of the handle, as a copied value would, so one taken from a
        // temporary array handle stays good while the block lives.
        struct Enumerator;
        Enumerator GetEnumerator() const { return Enumerator{*this, -1}; }
        Enumerator begin() const { return Enumerator{*this, 0}; }
        Enumerator end() const { return Enumerator{*this, m_Count}; }

      private:
        static void Allocate(int32_t length, Allocator allocator, NativeArray& array)
        {
            array = NativeArray();
            array.m_Elements = LowLevel::Unsafe::UnsafeUtility::Malloc(int64_t(length) * int64_t(sizeof(T)),
                                                                       int32_t(alignof(T)), allocator);
            array.m_Count = length;
            array.m_Allocator = allocator;
            if (array.m_Elements != nullptr && detail::IsOwningAllocator(allocator))
                detail::TrackBlock(array.m_Elements);
        }
        // The handle when its block is live.
        const NativeArray& Live() const
        {
            if (m_Elements == nullptr ||
                (detail::IsOwningAllocator(m_Allocator) && !detail::IsTrackedBlock(m_Elements)))
                detail::ThrowDisposed();
            return *this;
        }
        // The handle's own state only: asking the registry here would put every element of
        // every thread behind one lock.
        T* Slot(int32_t index) const
        {
            if (m_Elements == nullptr)
                detail::ThrowDisposed();
            if (index < 0 || index >= m_Count)
                detail::ThrowIndex(index, m_Count);
            return static_cast<T*>(m_Elements) + index;
        }
        static void CheckRange(int32_t start, int32_t length, int32_t total, const char* name)
        {
            if (length < 0)
                detail::ThrowRange("length");
            if (start < 0 || int64_t(start) + int64_t(length) > int64_t(total))
                detail::ThrowRange(name);
        }
        static void* Address(void* base, int32_t index) { return static_cast<T*>(base) + index; }
        static int64_t Bytes(int32_t count) { return int64_t(count) * int64_t(sizeof(T)); }
    };

    template <class T> struct NativeArray<T>::Enumerator
    {
        NativeArray array;
        int32_t index;
        T operator*() const { return array.get_Item(index); }
        Enumerator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Enumerator& other) const { return index != other.index; }

        // The managed enumeration: before the first MoveNext it stands before the first
        // element, and Current there (or past the end) raises as any index outside the array.
        T get_Current() const { return array.get_Item(index); }
        bool MoveNext() { return index < array.get_Length() && ++index < array.get_Length(); }
        void Reset() { index = -1; }
    };

    template <class T> xk::ClassDesc& NativeArray<T>::xk_desc()
    {
        using namespace LowLevel::Unsafe;
        static constexpr xk::MemberDesc members[] = {
            XK_CLASS_ATTRS(XK_ATTR(NativeContainerAttribute),
                           XK_ATTR(NativeContainerSupportsMinMaxWriteRestrictionAttribute),
                           XK_ATTR(NativeContainerSupportsDeallocateOnJobCompletionAttribute),
                           XK_ATTR(NativeContainerSupportsDeferredConvertListToArray))
                xk::FieldEntry("m_Elements", &xk::TypeOfFn<void*>, int32_t(offsetof(NativeArray, m_Elements)) + 16, 8,
                               xk::FA_Assembly),
            xk::FieldEntry("m_Count", &xk::TypeOfFn<int32_t>, int32_t(offsetof(NativeArray, m_Count)) + 16, 4,
                           xk::FA_Assembly),
            xk::FieldEntry("m_Allocator", &xk::TypeOfFn<Allocator>, int32_t(offsetof(NativeArray, m_Allocator)) + 16, 4,
                           xk::FA_Assembly),
        };
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<NativeArray>("KolviEngine.CoreModule.dll", "Kolvi.Collections", "NativeArray`1",
                                                   xk::TA_Public | xk::TA_Sealed, 0, members, 4),
                         &xk::GenericArgs<T>, "NativeArray`1");
        return desc;
    }

    static_assert(sizeof(NativeArray<int32_t>) == 16, "the handle is 16 bytes");
} // namespace Kolvi::Collections
