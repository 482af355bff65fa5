// Coroutine frames of iterator methods and their enumerator objects.
#include "Gc.h"
#include "Records.h"

#include "xk/iterator.h"
#include "xk/register.h"

#include <new>

namespace xk
{
    void* Iterator::promise_type::operator new(size_t size)
    {
        // Scanned: the frame holds `this`, parameters and locals.
        void* mem = GC_MALLOC(size);
        // The coroutine writes its promise and parameters into this block straight away, so a
        // failed allocation has to leave as an exception and not as a null pointer.
        if (!mem)
            throw std::bad_alloc();
        ExposeToLeakCheck(mem, size);
        return mem;
    }

    Iterator Iterator::promise_type::get_return_object()
    {
        // Ties the two halves together: the enumerator keeps the frame as a bare address, from
        // which the other methods rebuild the handle, and the promise points back through `owner`.
        auto handle = std::coroutine_handle<promise_type>::from_promise(*this);
        Ref<CoroutineEnumerator> e = New<CoroutineEnumerator>();
        e->frame_ = handle.address();
        owner = e.get();
        Iterator it;
        it.e_ = e.raw();
        return it;
    }

    bool CoroutineEnumerator::MoveNext()
    {
        // A coroutine that has finished or thrown must not be resumed again, so once `done_` is
        // set further calls just return false.
        if (done_ || !frame_)
            return false;
        auto handle = std::coroutine_handle<Iterator::promise_type>::from_address(frame_);
        handle.resume();
        Iterator::promise_type& p = handle.promise();
        if (p.error)
        {
            // Marked finished before the rethrow, so a caller that catches the exception and calls
            // again gets false. The local copy lets the promise drop its reference first.
            done_ = true;
            std::exception_ptr e = p.error;
            p.error = nullptr;
            p.current = nullptr;
            std::rethrow_exception(e);
        }
        if (handle.done())
        {
            // Clearing `current` stops the finished frame from keeping the last yielded object
            // alive.
            done_ = true;
            p.current = nullptr;
            return false;
        }
        return true;
    }

    Ref<System::Object> CoroutineEnumerator::get_Current()
    {
        if (!frame_)
            return nullptr;
        return std::coroutine_handle<Iterator::promise_type>::from_address(frame_).promise().current;
    }

    void CoroutineEnumerator::Reset()
    {
        ThrowNotSupported("Specified method is not supported.");
    }

    void CoroutineEnumerator::Dispose()
    {
        // Sets only the flag that MoveNext tests; the frame stays, so get_Current still reads the
        // last yielded value.
        done_ = true;
    }
} // namespace xk

XK_BEGIN_CLASS(xk::CoroutineEnumerator, "mscorlib.dll", "System.Runtime.CompilerServices", "IteratorEnumerator",
               xk::TA_Sealed)
XK_IMPLEMENTS(System::Collections::IEnumerator)
XK_IMPLEMENTS(System::IDisposable)
XK_FIELD(frame_, xk::FA_Private)
XK_FIELD(done_, xk::FA_Private)
XK_METHOD(MoveNext, xk::MA_Public | xk::MA_Virtual | xk::MA_Final)
XK_METHOD(get_Current, xk::MA_Public | xk::MA_Virtual | xk::MA_Final | xk::MA_SpecialName)
XK_METHOD(Reset, xk::MA_Public | xk::MA_Virtual | xk::MA_Final)
XK_METHOD(Dispose, xk::MA_Public | xk::MA_Virtual | xk::MA_Final)
XK_END_CLASS()
