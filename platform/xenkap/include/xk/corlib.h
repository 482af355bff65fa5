#pragma once
// Small core-library types without a header of their own: DateTime, Guid, the non-generic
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

    // A 16-byte identifier: a 32-bit, two 16-bit and eight 8-bit parts, as the text
    // "aabbccdd-eeff-gghh-iijj-kkllmmnnoopp" shows them (hexadecimal, either case). Parse takes
    // that form (format "D"), the 32 digits alone ("N"), or either braced ("B") or
    // parenthesised ("P") hyphenated form, blanks around allowed; anything else raises
    // FormatException (a null text ArgumentNullException "input"). ToString is the "D" form
    // in lower case. Equality compares all 16 bytes.
    struct Guid
    {
        XK_STRUCT(Guid)
        int32_t _a = 0;
        int16_t _b = 0;
        int16_t _c = 0;
        uint8_t _d = 0, _e = 0, _f = 0, _g = 0, _h = 0, _i = 0, _j = 0, _k = 0;

        static Guid get_Empty() { return Guid(); }
        static Guid Parse(Ref<String> input);
        static bool TryParse(Ref<String> input, Guid& result);
        Ref<String> ToString();
        bool Equals(Guid other) const { return *this == other; }
        static bool op_Equality(Guid a, Guid b) { return a == b; }
        static bool op_Inequality(Guid a, Guid b) { return !(a == b); }
        bool operator==(const Guid& other) const;
        bool operator!=(const Guid& other) const { return !(*this == other); }
    };
    static_assert(sizeof(Guid) == 16, "a Guid is 16 bytes");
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
