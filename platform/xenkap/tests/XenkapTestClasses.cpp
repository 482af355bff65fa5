/*
 * Defines the longer method bodies of the managed test classes and registers each class, with its
 * fields, methods and constructors, under the image "XenkapTests.dll". The registration blocks
 * must agree with the class declarations, since they refer to members by their C++ names.
 * Overloaded methods use XK_METHOD_SIG with a full signature, because the name alone wouldn't pick
 * one function. Nesting is also stated here: Inner is tied to Outer by its registration, not by
 * C++ scope.
 */
#include "XenkapTestClasses.h"

#include "xk/embed/xenkap.h"
#include "xk/register.h"

using namespace xk::literals;

namespace XkTest
{
    // Leaves only by exception; the caller's message becomes the exception's argument.
    void Base::Fail(Ref<System::String> message)
    {
        xk::Throw(xk::New<System::ArgumentException>(message));
    }

    int32_t Base::NullDeref()
    {
        // A default-constructed Ref holds no object, so the read below goes through null and
        // doesn't touch this object's own a.
        Ref<Base> nothing;
        return nothing->a;
    }

    // A coroutine that makes its strings one at a time as it is resumed. Count(3) yields "even",
    // "odd", "even"; zero or a negative n yields nothing.
    xk::Iterator Base::Count(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            Ref<System::String> s = xk::NewStringUtf8(i % 2 ? "odd" : "even");
            co_yield s;
        }
    }

    // Yields one null element first, so the exception comes out of a later advance, after
    // iteration has already succeeded once.
    xk::Iterator Base::Throwing()
    {
        co_yield nullptr;
        xk::Throw(xk::New<System::InvalidOperationException>(u"step two"_s));
    }

    void Finalizable::Finalize()
    {
        // Counted before finalized goes up, so code that sees a new finalized value also sees the
        // matching thread count.
        if (xk_is_finalizer_thread())
            ++onFinalizerThread;
        ++finalized;
    }
} // namespace XkTest

// clang-format off
XK_BEGIN_CLASS(XkTest::Base, "XenkapTests.dll", "XkTest", "Base", xk::TA_Public)
    XK_FIELD(a, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
    XK_STATIC_FIELD(instance, xk::FA_Public)
    XK_CCTOR()
    XK_CTOR()
    XK_METHOD(Value, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Add, xk::MA_Public)
    XK_METHOD_SIG(Overload, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(Overload, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(Mixed, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(Mixed, void(), xk::MA_Public)
    XK_METHOD(Twice, xk::MA_Public)
    XK_METHOD(Fail, xk::MA_Public)
    XK_METHOD(NullDeref, xk::MA_Public)
    XK_METHOD(Echo, xk::MA_Public)
    XK_METHOD(IsPositive, xk::MA_Public)
    XK_METHOD(SetOut, xk::MA_Public)
    XK_METHOD(Sum3, xk::MA_Public)
    XK_METHOD(Count, xk::MA_Public)
    XK_METHOD(Throwing, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(XkTest::Derived, "XenkapTests.dll", "XkTest", "Derived", xk::TA_Public)
    XK_FIELD(b, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Value, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Overload, void(float), xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_STRUCT(XkTest::Point, "XenkapTests.dll", "XkTest", "Point", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_METHOD(Sum, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(XkTest::Disposable, "XenkapTests.dll", "XkTest", "Disposable", xk::TA_Public)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(disposed, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(XkTest::Finalizable, "XenkapTests.dll", "XkTest", "Finalizable", xk::TA_Public)
    XK_FINALIZER()
    XK_CTOR()
XK_END_CLASS()

XK_BEGIN_CLASS(XkTest::EngineLike, "XenkapTests.dll", "XkTest", "EngineLike", xk::TA_Public)
    XK_FIELD(m_CachedPtr, xk::FA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(XkTest::IntAction, "XenkapTests.dll", "XkTest", "IntAction", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(XkTest::IntFunc, "XenkapTests.dll", "XkTest", "IntFunc", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_BEGIN_CLASS(XkTest::Outer, "XenkapTests.dll", "XkTest", "Outer", xk::TA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(XkTest::Inner, "XenkapTests.dll", "", "Inner", xk::TA_NestedPublic)
    XK_NESTED_IN(XkTest::Outer)
XK_END_CLASS()
// clang-format on
