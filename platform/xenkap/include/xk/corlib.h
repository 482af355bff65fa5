#pragma once
// Small core-library types without a header of their own: DateTime and the
// non-generic collection shells the engine looks up by name.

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
} // namespace System::Collections
