#pragma once
// Managed arrays. Layout: header, bounds pointer (null for vectors) at +16,
// length word at +24, elements at +32 packed at the element size (references
// take 8 bytes). xk::Array<T> is a typed view (no data, no virtuals) over the
// one array object kind; T is the element's storage type (int32_t, Ref<X>, a struct).

#include "xk/exception.h"

namespace System
{
    class Array : public Object
    {
        XK_CLASS(Array, Object)
      public:
        void* bounds_;
        uintptr_t length_;

        int32_t get_Length() const { return int32_t(length_); }
        int32_t get_Rank() const;
        void* elements() { return reinterpret_cast<char*>(this) + sizeof(Array); }

        // Overlap-safe; null arrays raise ArgumentNullException, runs outside either
        // array ArgumentException / ArgumentOutOfRangeException, element class
        // mismatch ArrayTypeMismatchException.
        static void Copy(Ref<Array> source, int32_t sourceIndex, Ref<Array> destination, int32_t destinationIndex,
                         int32_t length);
        static void Clear(Ref<Array> array, int32_t index, int32_t length);
    };
} // namespace System

namespace xk
{
    // New zeroed vector; a negative length raises OverflowException.
    void* NewArray(ClassInfo* elementClass, int64_t length);
    ClassInfo* ArrayClassOf(ClassInfo* elementClass, int32_t rank);
    int32_t ClassElementSize(const ClassInfo* klass);

    template <class T> class Array : public System::Array
    {
      public:
        T* data() { return reinterpret_cast<T*>(elements()); }
        T& operator[](int32_t i)
        {
            if (uint32_t(i) >= uint32_t(length_))
                ThrowIndexOutOfRange();
            return data()[i];
        }
        T& at_unchecked(int32_t i) { return data()[i]; }
        T* begin() { return data(); }
        T* end() { return data() + length_; }

        static Ref<Array<T>> New(int32_t length) { return Ref<Array<T>>::FromRaw(NewArray(ClassOf<T>(), length)); }
    };

    template <class T> struct ClassOfImpl<Array<T>>
    {
        static ClassInfo* get() { return ArrayClassOf(ClassOf<T>(), 1); }
    };

    // Array.Resize: null gives a new array, same length keeps it, else a copy of
    // the first min(old, new) elements. Negative length: ArgumentOutOfRangeException.
    template <class T> void Resize(Ref<Array<T>>& array, int32_t newLength)
    {
        if (newLength < 0)
            ThrowArgumentOutOfRange("newSize");
        if (!array.raw())
        {
            array = Array<T>::New(newLength);
            return;
        }
        if (array->get_Length() == newLength)
            return;
        Ref<Array<T>> grown = Array<T>::New(newLength);
        int32_t n = array->get_Length() < newLength ? array->get_Length() : newLength;
        System::Array::Copy(array, 0, grown, 0, n);
        array = grown;
    }
} // namespace xk
