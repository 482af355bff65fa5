#pragma once
// Managed arrays. Layout: header, bounds pointer (null for vectors) at +16,
// length word at +24, elements at +32 packed at the element size (references
// take 8 bytes).
//
// Every array object is a System::Array in C++, whatever its element class: the
// engine creates arrays from a class handle, and arrays are covariant (a string[]
// is an object[]). xk::Array<T> names the managed class T[] in signatures, fields
// and ClassOf (T is the element's storage type: int32_t, Ref<X>, a struct); no
// object ever has that C++ type. Ref<Array<T>> therefore reaches the array through
// the System::Array it is and views the elements as T (ArrayAccess<T>).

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

    // The managed class T[]; a name only (see above).
    template <class T> class Array : public System::Array
    {
      public:
        Array() = delete;

        static Ref<Array<T>> New(int32_t length) { return Ref<Array<T>>::FromRaw(NewArray(ClassOf<T>(), length)); }
    };

    // The elements of one array seen as T. Lives as long as the expression that made it.
    template <class T> class ArrayAccess
    {
      public:
        explicit ArrayAccess(System::Array* array) : array_(array) {}
        ArrayAccess* operator->() { return this; }

        int32_t get_Length() const { return array_->get_Length(); }
        int32_t get_Rank() const { return array_->get_Rank(); }
        T* data() const { return static_cast<T*>(array_->elements()); }
        T& operator[](int32_t i) const
        {
            if (uint32_t(i) >= uint32_t(array_->length_))
                ThrowIndexOutOfRange();
            return data()[i];
        }
        T& at_unchecked(int32_t i) const { return data()[i]; }
        T* begin() const { return data(); }
        T* end() const { return data() + array_->length_; }

      private:
        System::Array* array_;
    };

    template <class T> class Ref<Array<T>>
    {
      public:
        Ref() = default;
        Ref(std::nullptr_t) {}

        static Ref FromRaw(const void* header)
        {
            Ref r;
            r.p_ = const_cast<void*>(header);
            return r;
        }

        System::Array* get() const { return p_ ? static_cast<System::Array*>(ToObject(p_)) : nullptr; }
        ArrayAccess<T> operator->() const
        {
            if (!p_)
                ThrowNullReference();
            return ArrayAccess<T>(get());
        }
        ArrayAccess<T> operator*() const { return operator->(); }

        explicit operator bool() const { return p_ != nullptr; }
        bool operator==(std::nullptr_t) const { return p_ == nullptr; }

        void* raw() const { return p_; }
        operator void*() const { return p_; }

      private:
        void* p_ = nullptr;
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
