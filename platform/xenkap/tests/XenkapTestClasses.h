/*
 * Declares small managed classes that give the runtime one case each of fields, overloads, virtual
 * and static methods, iterators, delegates, interfaces, finalizers and nesting. Methods return
 * fixed or easily computed values, so a result shows which body ran and in what state. Static
 * counters record class constructor and finalizer runs and keep their values for the whole
 * process.
 */
#pragma once
// Test-only managed classes (image "XenkapTests.dll").

#include "xk/array.h"
#include "xk/delegate.h"
#include "xk/interfaces.h"
#include "xk/iterator.h"
#include "xk/string.h"

#include <atomic>

namespace XkTest
{
    using xk::Ref;

    class Base : public System::Object
    {
        XK_CLASS(Base, System::Object)
      public:
        // The initializer gives 7 and ctor() sets 11, so the value tells whether the managed
        // constructor has run.
        int32_t a = 7;
        Ref<System::String> name;
        static inline int32_t cctorRuns = 0;
        // constinit demands constant initialization, so no start-up code runs for this static.
        static inline constinit Ref<Base> instance;

        void ctor() { a = 11; }
        virtual int32_t Value() { return a; }
        int32_t Add(int32_t x, int32_t y) { return x + y; }
        void Overload(int32_t) {}
        void Overload(Ref<System::String>) {}
        void Mixed(int32_t) {}
        void Mixed() {}
        // Makes class constructor runs visible in the result: Twice(5) is 10 before any run, 1010
        // after one and 2010 after two.
        static int32_t Twice(int32_t v) { return 2 * v + cctorRuns * 1000; }
        static void cctor() { ++cctorRuns; }
        void Fail(Ref<System::String> message);
        int32_t NullDeref();
        Ref<System::String> Echo(Ref<System::String> s) { return s; }
        bool IsPositive(int32_t v) { return v > 0; }
        void SetOut(xk::Out<int32_t> v) { v = 42; }
        // Each floating-point argument is truncated before the addition: (1, 2.9, 3.9) gives 1 + 2
        // + 3 = 6.
        int32_t Sum3(int32_t x, float y, double z) { return x + int32_t(y) + int32_t(z); }
        xk::Iterator Count(int32_t n);
        xk::Iterator Throwing();
    };

    class Derived : public Base
    {
        XK_CLASS(Derived, Base)
      public:
        int32_t b = 0;
        int32_t Value() override { return 100; }
        // In C++ this hides Base's two Overload methods when called through a Derived.
        void Overload(float) {}
    };

    struct Point
    {
        XK_STRUCT(Point)
        float x = 0;
        float y = 0;
        float Sum() { return x + y; }
    };

    class Disposable : public Base, public System::IDisposable
    {
        XK_CLASS(Disposable, Base)
      public:
        int32_t disposed = 0;
        // Counts calls, so a repeated Dispose shows up as 2.
        void Dispose() override { ++disposed; }
    };

    class Finalizable : public System::Object
    {
        XK_CLASS(Finalizable, System::Object)
      public:
        // Atomic because finalizers may run on another thread than the one reading the counts.
        static inline std::atomic<int32_t> finalized{0};
        static inline std::atomic<int32_t> onFinalizerThread{0};
        void Finalize() override;
    };

    class EngineLike : public System::Object
    {
        XK_CLASS(EngineLike, System::Object)
      public:
        void* m_CachedPtr;
    };

    class IntAction : public xk::DelegateOf<void(int32_t)>
    {
        XK_CLASS(IntAction, xk::DelegateOf<void(int32_t)>)
    };
    class IntFunc : public xk::DelegateOf<int32_t(int32_t, int32_t)>
    {
        XK_CLASS(IntFunc, xk::DelegateOf<int32_t(int32_t, int32_t)>)
    };

    class Outer : public System::Object
    {
        XK_CLASS(Outer, System::Object)
    };
    // A sibling of Outer in C++; only its registration nests it.
    class Inner : public System::Object
    {
        XK_CLASS(Inner, System::Object)
    };
} // namespace XkTest
