#pragma once
// Managed iterator methods as C++20 coroutines:
//
//   xk::Iterator Player::Blink() { co_yield xk::New<WaitForSeconds>(0.5f); ... }
//
// The body starts lazily at the first MoveNext, the frame lives in the
// collected heap (it is kept by the enumerator object and scanned), and an
// exception from the body surfaces at the MoveNext that ran it and ends the
// iterator. Rules: parameters by value; no locals with non-trivial destructors
// alive across co_yield (an abandoned frame is collected without destructors).

#include "xk/interfaces.h"

#include <coroutine>
#include <exception>

namespace xk
{
    class CoroutineEnumerator;

    class Iterator
    {
      public:
        struct promise_type
        {
            Ref<System::Object> current;
            std::exception_ptr error;
            CoroutineEnumerator* owner = nullptr;

            static void* operator new(size_t size);
            static void operator delete(void*) noexcept {}
            Iterator get_return_object();
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            template <class T> std::suspend_always yield_value(const Ref<T>& value)
            {
                current = Ref<System::Object>::FromRaw(value.raw());
                return {};
            }
            std::suspend_always yield_value(std::nullptr_t)
            {
                current = nullptr;
                return {};
            }
            void return_void() {}
            void unhandled_exception() { error = std::current_exception(); }
        };

        Ref<System::Collections::IEnumerator> enumerator() const
        {
            return Ref<System::Collections::IEnumerator>::FromRaw(e_);
        }
        operator Ref<System::Collections::IEnumerator>() const { return enumerator(); }
        void* raw() const { return e_; }

      private:
        friend struct promise_type;
        void* e_ = nullptr; // header pointer of the CoroutineEnumerator
    };

    // The enumerator object behind an Iterator.
    class CoroutineEnumerator : public System::Object,
                                public System::Collections::IEnumerator,
                                public System::IDisposable
    {
        XK_CLASS(CoroutineEnumerator, System::Object)
      public:
        void* frame_;
        bool done_;

        bool MoveNext() override;
        Ref<System::Object> get_Current() override;
        void Reset() override; // NotSupportedException
        void Dispose() override;
    };

    template <> struct ClassOfImpl<Iterator>
    {
        static ClassInfo* get() { return ClassOf<System::Collections::IEnumerator>(); }
    };
    template <class R> struct ResultOf;
    template <> struct ResultOf<Iterator>
    {
        template <class F> static void* make(F&& f) { return f().raw(); }
    };
} // namespace xk
