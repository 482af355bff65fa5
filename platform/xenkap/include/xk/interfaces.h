#pragma once
// Core interfaces of the class library. Interfaces are abstract C++ classes used
// as secondary bases after the one managed base class.

#include "xk/object.h"

namespace System
{
    class IDisposable
    {
        XK_INTERFACE(IDisposable)
      public:
        virtual void Dispose() = 0;
    };
} // namespace System

namespace System::Collections
{
    class IEnumerator
    {
        XK_INTERFACE(IEnumerator)
      public:
        virtual bool MoveNext() = 0;
        virtual Ref<Object> get_Current() = 0;
        virtual void Reset() = 0;
    };
    class IEnumerable
    {
        XK_INTERFACE(IEnumerable)
      public:
        virtual Ref<IEnumerator> GetEnumerator() = 0;
    };
    class ICollection
    {
        XK_INTERFACE(ICollection)
      public:
        virtual int32_t get_Count() = 0;
    };
    class IList
    {
        XK_INTERFACE(IList)
      public:
        virtual Ref<Object> get_Item(int32_t index) = 0;
    };
    class IDictionary
    {
        XK_INTERFACE(IDictionary)
      public:
        virtual Ref<Object> get_Item(Ref<Object> key) = 0;
    };
} // namespace System::Collections
