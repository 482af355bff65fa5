/*
 * Live items occupy slots 0 to _size - 1 of one array, with the top of the stack last, so pushing
 * and popping touch only that end. Push allocates or enlarges the array on demand, while Pop and
 * Clear zero the slots they vacate and keep the capacity. A descriptor built per instantiation
 * tells the runtime about the fields and some of the methods.
 */
#pragma once
// System.Collections.Generic.Stack<T>: last in, first out, over a growing array. Each
// instantiation is its own class ("Stack`1" with its type argument). Pop and Peek of an
// empty stack raise InvalidOperationException "Stack empty.".

#include "xk/collections.h"

namespace xk
{
    template <class T> class Stack : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = Stack;
        static ClassDesc& xk_desc();

        Ref<Array<T>> _array;
        int32_t _size;
        int32_t _version;

        void ctor() {}
        void ctor(int32_t capacity)
        {
            if (capacity < 0)
                ThrowArgumentOutOfRange("capacity");
            // Zero allocates nothing; Push copes with a null array.
            if (capacity > 0)
                _array = Array<T>::New(capacity);
        }
        int32_t get_Count() { return _size; }
        void Push(T item)
        {
            int32_t cap = _array.raw() ? _array->get_Length() : 0;
            // Runs only when full, giving capacities 4, 8, 16 from an empty start; it must precede
            // the unchecked write below.
            if (_size == cap)
                Resize(_array, cap == 0 ? 4 : cap * 2);
            _array->at_unchecked(_size++) = item;
            ++_version;
        }
        T Pop()
        {
            if (_size == 0)
                ThrowInvalidOperation("Stack empty.");
            // The item is copied out before its slot is wiped: with _size 3, slot 2 is read and
            // _size becomes 2.
            T item = _array->at_unchecked(--_size);
            // Otherwise the array would still hold a popped reference.
            std::memset(static_cast<void*>(&_array->at_unchecked(_size)), 0, sizeof(T));
            ++_version;
            return item;
        }
        T Peek()
        {
            if (_size == 0)
                ThrowInvalidOperation("Stack empty.");
            return _array->at_unchecked(_size - 1);
        }
        bool TryPop(T& result)
        {
            if (_size == 0)
            {
                // The caller's variable is overwritten even on failure.
                result = T{};
                return false;
            }
            result = Pop();
            return true;
        }
        bool Contains(T item)
        {
            // Searches from the top down; an empty stack never touches _array, which may be null.
            for (int32_t i = _size - 1; i >= 0; --i)
                if (EqualsOf(_array->at_unchecked(i), item))
                    return true;
            return false;
        }
        void Clear()
        {
            // The check avoids dereferencing a null array, and slots above _size need no wiping
            // because Pop already zeroed them.
            if (_size > 0)
                std::memset(static_cast<void*>(_array->data()), 0, sizeof(T) * size_t(_size));
            _size = 0;
            ++_version;
        }
    };

    template <class T> ClassDesc& Stack<T>::xk_desc()
    {
        // Pick selects the parameterless overload, since ctor alone would be ambiguous.
        static constexpr MemberDesc members[] = {
            FieldEntry("_array", &TypeOfFn<Ref<Array<T>>>, int32_t(offsetof(Stack, _array)) - kHeaderBias, 8,
                       FA_Private),
            FieldEntry("_size", &TypeOfFn<int32_t>, int32_t(offsetof(Stack, _size)) - kHeaderBias, 4, FA_Private),
            FieldEntry("_version", &TypeOfFn<int32_t>, int32_t(offsetof(Stack, _version)) - kHeaderBias, 4, FA_Private),
            MethodEntry<Pick<void()>::of(&Stack::ctor)>(".ctor", MA_Public | MA_SpecialName | MA_RTSpecialName),
            MethodEntry<&Stack::get_Count>("get_Count", MA_Public | MA_SpecialName),
            MethodEntry<&Stack::Push>("Push", MA_Public),
            MethodEntry<&Stack::Pop>("Pop", MA_Public),
        };
        static constinit ClassDesc desc =
            Inflated(MakeDesc<Stack>("mscorlib.dll", "System.Collections.Generic", "Stack`1", TA_Public, 0, members,
                                     int32_t(sizeof members / sizeof members[0])),
                     &GenericArgs<T>, "Stack`1");
        return desc;
    }
} // namespace xk

namespace System::Collections::Generic
{
    using xk::Stack;
} // namespace System::Collections::Generic
