// System.Collections.Stack.
#include "xk/corlib.h"
#include "xk/exception.h"
#include "xk/register.h"

namespace System::Collections
{
    void Stack::ctor()
    {
        ctor(10);
    }

    // Capacities below 10 are raised to 10, so 3 gives 10 slots and 25 gives 25. The array
    // therefore never has length zero, which the doubling in Push depends on.
    void Stack::ctor(int32_t initialCapacity)
    {
        if (initialCapacity < 0)
            xk::ThrowArgumentOutOfRange("initialCapacity");
        _array = xk::Array<Ref<Object>>::New(initialCapacity < 10 ? 10 : initialCapacity);
        _size = 0;
        _version = 0;
    }

    void Stack::Clear()
    {
        // Drops the references in the used slots so the collector can reclaim the objects. The
        // array itself stays for reuse.
        for (int32_t i = 0; i < _size; ++i)
            _array->at_unchecked(i) = nullptr;
        _size = 0;
        ++_version;
    }

    // Amortised constant time: a full array is replaced by one twice as long, so the eleventh push
    // onto a default stack goes from 10 slots to 20.
    void Stack::Push(Ref<Object> obj)
    {
        if (_size == _array->get_Length())
        {
            Ref<xk::Array<Ref<Object>>> grown = xk::Array<Ref<Object>>::New(2 * _array->get_Length());
            for (int32_t i = 0; i < _size; ++i)
                grown->at_unchecked(i) = _array->at_unchecked(i);
            _array = grown;
        }
        _array->at_unchecked(_size++) = obj;
        ++_version;
    }

    Ref<Object> Stack::Pop()
    {
        if (_size == 0)
            xk::ThrowInvalidOperation("Stack empty.");
        ++_version;
        Ref<Object> top = _array->at_unchecked(--_size);
        // Empties the vacated slot, since the array would otherwise keep the popped object
        // reachable until a later push overwrote it.
        _array->at_unchecked(_size) = nullptr;
        return top;
    }

    Ref<Object> Stack::Peek()
    {
        if (_size == 0)
            xk::ThrowInvalidOperation("Stack empty.");
        return _array->at_unchecked(_size - 1);
    }

    // Searches from the top down. A null argument matches a null slot; otherwise null slots are
    // skipped, so Equals is called only on a real item.
    bool Stack::Contains(Ref<Object> obj)
    {
        for (int32_t i = _size - 1; i >= 0; --i)
        {
            Ref<Object> item = _array->at_unchecked(i);
            if (!obj.raw() ? !item.raw() : (item.raw() && item->Equals(obj)))
                return true;
        }
        return false;
    }
} // namespace System::Collections

// clang-format off
XK_BEGIN_CLASS(System::Collections::Stack, "mscorlib.dll", "System.Collections", "Stack", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_array, xk::FA_Private)
    XK_FIELD(_size, xk::FA_Private)
    XK_FIELD(_version, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(int32_t))
    XK_METHOD(get_Count, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Clear, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Push, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Pop, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Peek, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Contains, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on
