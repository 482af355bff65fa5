#pragma once
// Small core-library types without a header of their own: DateTime, the non-generic
// stack, and the non-generic collection shells the engine looks up by name.

#include "xk/array.h"
#include "xk/interfaces.h"

namespace System
{
    struct DateTime
    {
        XK_STRUCT(DateTime)
        uint64_t _dateData = 0;
    };
} // namespace System

namespace System::Collections
{
    // Registered so that lookups by name succeed; their members come later.
    class Hashtable : public Object
    {
        XK_CLASS(Hashtable, Object)
    };
    class ArrayList : public Object
    {
        XK_CLASS(ArrayList, Object)
    };

    // Last in, first out over any objects (null included). Pop and Peek of an empty stack
    // raise InvalidOperationException. Not synchronised.
    class Stack : public Object
    {
        XK_CLASS(Stack, Object)
      public:
        Ref<xk::Array<Ref<Object>>> _array;
        int32_t _size = 0;
        int32_t _version = 0;

        void ctor();
        // A negative capacity raises ArgumentOutOfRangeException "initialCapacity".
        void ctor(int32_t initialCapacity);
        virtual int32_t get_Count() { return _size; }
        virtual void Clear();
        virtual void Push(Ref<Object> obj);
        virtual Ref<Object> Pop();
        virtual Ref<Object> Peek();
        virtual bool Contains(Ref<Object> obj);
    };
} // namespace System::Collections
