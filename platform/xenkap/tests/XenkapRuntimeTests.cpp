// Internal calls, GC handles, finalizers, threads and iterator methods.
#include "XenkapTestClasses.h"

#include "xk/embed/xenkap.h"
#include "xk/collections.h"
#include "xk/icall.h"
#include "xk/metadata.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <thread>

namespace xk_runtime_tests
{
    using namespace xk;

    int32_t NativeTwice(int32_t v)
    {
        return 2 * v;
    }
    int32_t NativeExact(int32_t v)
    {
        return v + 1;
    }

    int32_t CallTwice(int32_t v)
    {
        return XK_ICALL(int32_t(int32_t), "XkTest.Native::Twice(System.Int32)")(v);
    }
    int32_t CallExact(int32_t v)
    {
        return XK_ICALL(int32_t(int32_t), "XkTest.Native::Exact(System.Int32)")(v);
    }
    int32_t CallLate(int32_t v)
    {
        return XK_ICALL(int32_t(int32_t), "XkTest.Native::Late(System.Int32)")(v);
    }

    class XenkapRuntime : public ::testing::Test
    {
      protected:
        void SetUp() override { test::EnsureRuntime(); }
    };

    TEST_F(XenkapRuntime, InternalCallsResolveFullThenPrefixAndMissesRaiseEveryTime)
    {
        xk_add_internal_call("XkTest.Native::Twice", reinterpret_cast<const void*>(&NativeTwice));
        xk_add_internal_call("XkTest.Native::Exact(System.Int32)", reinterpret_cast<const void*>(&NativeExact));
        EXPECT_EQ(CallTwice(21), 42);
        EXPECT_EQ(CallExact(1), 2);
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Exact"), nullptr); // only the full name was registered
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Twice"), reinterpret_cast<const void*>(&NativeTwice));

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            bool raised = false;
            try
            {
                CallLate(1);
            }
            XK_CATCH(System::MissingMethodException, e)
            {
                raised = true;
                char* msg = xk_string_to_utf8(e.get()->get_Message().raw());
                EXPECT_STREQ(msg, "XkTest.Native::Late(System.Int32)");
                xk_free(msg);
            }
            EXPECT_TRUE(raised) << "attempt " << attempt;
        }
        // The slot stayed empty: a later registration is found.
        xk_add_internal_call("XkTest.Native::Late", reinterpret_cast<const void*>(&NativeExact));
        EXPECT_EQ(CallLate(9), 10);
    }

    [[gnu::noinline]] void MakeHandles(uint32_t* weak, uint32_t* strong, uint32_t* weakOfStrong)
    {
        Ref<XkTest::Base> a = New<XkTest::Base>();
        Ref<XkTest::Base> b = New<XkTest::Base>();
        b->a = 77;
        *weak = xk_gchandle_new_weak(a.raw());
        *strong = xk_gchandle_new(b.raw(), true);
        *weakOfStrong = xk_gchandle_new_weak(b.raw());
        EXPECT_EQ(xk_gchandle_get_target(*weak), a.raw());
    }

    TEST_F(XenkapRuntime, WeakHandleClearsAfterCollectionStrongKeeps)
    {
        EXPECT_EQ(xk_gchandle_new(nullptr, false), 0u);
        EXPECT_EQ(xk_gchandle_get_target(0), nullptr);
        uint32_t weak = 0, strong = 0, weakOfStrong = 0;
        // No pointer to the weak target may stay in this frame.
        MakeHandles(&weak, &strong, &weakOfStrong);
        test::CollectFully();
        EXPECT_EQ(xk_gchandle_get_target(weak), nullptr);
        void* kept = xk_gchandle_get_target(strong);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(static_cast<XkTest::Base*>(ToObject(kept))->a, 77);
        EXPECT_EQ(xk_gchandle_get_target(weakOfStrong), kept);
        kept = nullptr;
        xk_gchandle_free(strong);
        xk_gchandle_free(weak);
        xk_gchandle_free(weakOfStrong);
        xk_gchandle_free(weakOfStrong); // a second free is ignored
        EXPECT_EQ(xk_gchandle_get_target(strong), nullptr);
    }

    [[gnu::noinline]] void MakeGarbage(int n)
    {
        for (int i = 0; i < n; ++i)
            New<XkTest::Finalizable>();
    }

    TEST_F(XenkapRuntime, FinalizersRunOnTheFinalizerThread)
    {
        int32_t before = XkTest::Finalizable::finalized.load();
        MakeGarbage(100);
        test::CollectFully();
        int32_t ran = XkTest::Finalizable::finalized.load() - before;
        EXPECT_GE(ran, 90); // conservative scanning may keep a stray one
        EXPECT_EQ(XkTest::Finalizable::onFinalizerThread.load(), XkTest::Finalizable::finalized.load());
    }

    TEST_F(XenkapRuntime, AttachedThreadsAllocate)
    {
        std::atomic<int32_t> ok{0};
        std::thread t(
            [&]
            {
                EXPECT_FALSE(xk_thread_is_attached());
                EXPECT_EQ(xk_thread_current(), nullptr);
                EXPECT_TRUE(xk_thread_attach(xk_get_domain()));
                EXPECT_FALSE(xk_thread_attach(xk_get_domain()));
                {
                    Ref<XkTest::Base> b = New<XkTest::Base>();
                    uint32_t h = xk_gchandle_new(b.raw(), false);
                    ok = static_cast<XkTest::Base*>(ToObject(xk_gchandle_get_target(h)))->a;
                    xk_gchandle_free(h);
                }
                xk_thread_detach();
            });
        t.join();
        EXPECT_EQ(ok.load(), 11);
        EXPECT_TRUE(xk_thread_is_attached());
        EXPECT_STREQ(xk_domain_get_name(xk_get_domain()), "XENKAP Root Domain");
    }

    [[gnu::noinline]] Ref<System::Collections::IEnumerator> StartCount(int32_t n)
    {
        return New<XkTest::Base>()->Count(n); // the frame keeps `this` alive
    }

    std::string CurrentText(void* current)
    {
        char* p = xk_string_to_utf8(current);
        std::string s = p ? p : "<null>";
        xk_free(p);
        return s;
    }

    TEST_F(XenkapRuntime, IteratorStepsSurviveCollectionsBetweenSteps)
    {
        uint32_t handle = xk_gchandle_new(StartCount(3).raw(), false);
        void* e = xk_gchandle_get_target(handle);
        // The engine's path: IEnumerator methods resolved on the object.
        MethodInfo* moveNext = xk_object_get_virtual_method(
            e, xk_class_find_method(ClassOf<System::Collections::IEnumerator>(), "MoveNext", 0, 0, nullptr));
        MethodInfo* current = xk_object_get_virtual_method(
            e, xk_class_find_method(ClassOf<System::Collections::IEnumerator>(), "get_Current", 0, 0, nullptr));
        EXPECT_EQ(xk_method_get_class(moveNext), ClassOf<CoroutineEnumerator>());
        const char* expected[] = {"even", "odd", "even"};
        void* exc = nullptr;
        for (const char* text : expected)
        {
            e = nullptr;
            test::CollectFully();
            e = xk_gchandle_get_target(handle);
            void* more = xk_runtime_invoke(moveNext, e, nullptr, &exc);
            ASSERT_EQ(exc, nullptr);
            EXPECT_TRUE(*static_cast<bool*>(xk_object_unbox(more)));
            test::CollectFully();
            EXPECT_EQ(CurrentText(xk_runtime_invoke(current, e, nullptr, &exc)), text);
        }
        void* more = xk_runtime_invoke(moveNext, e, nullptr, &exc);
        EXPECT_FALSE(*static_cast<bool*>(xk_object_unbox(more)));
        EXPECT_EQ(xk_runtime_invoke(current, e, nullptr, &exc), nullptr);
        more = xk_runtime_invoke(moveNext, e, nullptr, &exc);
        EXPECT_FALSE(*static_cast<bool*>(xk_object_unbox(more)));
        xk_gchandle_free(handle);
    }

    TEST_F(XenkapRuntime, IteratorExceptionSurfacesAtMoveNextAndEndsIt)
    {
        Ref<System::Collections::IEnumerator> it = New<XkTest::Base>()->Throwing();
        EXPECT_TRUE(it->MoveNext());
        EXPECT_EQ(it->get_Current().raw(), nullptr);
        MethodInfo* moveNext = xk_object_get_virtual_method(
            it.raw(), xk_class_find_method(ClassOf<System::Collections::IEnumerator>(), "MoveNext", 0, 0, nullptr));
        void* exc = nullptr;
        EXPECT_EQ(xk_runtime_invoke(moveNext, it.raw(), nullptr, &exc), nullptr);
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(xk_object_get_class(exc), ClassOf<System::InvalidOperationException>());
        EXPECT_FALSE(it->MoveNext());
        EXPECT_THROW(it->Reset(), Thrown<System::NotSupportedException>);
        // Methods returning an iterator report IEnumerator.
        MethodInfo* count = xk_class_find_method(ClassOf<XkTest::Base>(), "Count", 1, 0, nullptr);
        EXPECT_EQ(xk_type_get_class(xk_method_get_return_type(count)), ClassOf<System::Collections::IEnumerator>());
    }
    std::vector<void*> gReported;
    int32_t gBatches = 0;
    bool gStopped = false;
    void ReportLive(void** objects, int32_t count, void*)
    {
        ++gBatches;
        gReported.insert(gReported.end(), objects, objects + count);
    }
    void OnStopped()
    {
        gStopped = true;
    }
    void OnStarted()
    {
        gStopped = false;
    }

    TEST_F(XenkapRuntime, LivenessWalkReportsReachableObjectsOfTheFilterClass)
    {
        Ref<List<Ref<System::Object>>> root = New<List<Ref<System::Object>>>();
        Ref<XkTest::Derived> a = New<XkTest::Derived>();
        Ref<XkTest::Derived> b = New<XkTest::Derived>();
        Ref<XkTest::Base> plain = New<XkTest::Base>();
        plain->name = NewStringUtf8("x");
        Ref<Array<Ref<XkTest::Base>>> nested = Array<Ref<XkTest::Base>>::New(2);
        nested->at_unchecked(0) = b;
        nested->at_unchecked(1) = a; // reached twice, reported once
        root->Add(a);
        root->Add(plain);
        root->Add(nested);
        XkTest::Base::instance = New<XkTest::Derived>();

        gReported.clear();
        gBatches = 0;
        LivenessState* s =
            xk_liveness_begin(ClassOf<XkTest::Derived>(), 1, &ReportLive, nullptr, &OnStopped, &OnStarted);
        EXPECT_TRUE(gStopped);
        xk_liveness_from_root(root.raw(), s);
        EXPECT_EQ(gReported.size(), 2u);
        xk_liveness_from_statics(s);
        xk_liveness_end(s);
        EXPECT_FALSE(gStopped);
        ASSERT_EQ(gReported.size(), 3u);
        EXPECT_EQ(gBatches, 3); // batches of at most one object
        EXPECT_EQ(gReported[2], XkTest::Base::instance.raw());
        XkTest::Base::instance = nullptr;
    }
} // namespace xk_runtime_tests
