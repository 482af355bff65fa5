// Internal calls, GC handles, finalizers, threads and iterator methods.
#include "XenkapTestClasses.h"

#include "xk/embed/xenkap.h"
#include "xk/collections.h"
#include "xk/icall.h"
#include "xk/metadata.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <thread>

namespace XkTest
{
    // Managed side of the internal-call tests: each call declared once in the table below.
    class Native : public System::Object
    {
        XK_CLASS(Native, System::Object)
      public:
        static int32_t Twice(int32_t v);
        static int32_t Exact(int32_t v);
        static int32_t Late(int32_t v);
        // Declared as a float result with one reference argument, which is f(p) in signature
        // letters. Its test registers a native function described as d(pi) under this name.
        static float Mismatched(Ref<System::String> s);
    };
} // namespace XkTest

// clang-format off
XK_BEGIN_CLASS(XkTest::Native, "XenkapTests.dll", "XkTest", "Native", xk::TA_Public)
    XK_METHOD(Twice, xk::MA_Public)
    XK_METHOD(Exact, xk::MA_Public)
    XK_METHOD(Late, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Twice, "XkTest.Native::Twice(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(Exact, "XkTest.Native::Exact(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(Late, "XkTest.Native::Late(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(Mismatched, "XkTest.Native::Mismatched(System.String)", float(Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace XkTest
{
    // The managed methods here only forward through XK_CALL. The native function is looked up by
    // the declared name when the call is made, which is why a test can register it in its own body
    // just before calling, and why a name with nothing bound raises MissingMethodException at that
    // point.
    int32_t Native::Twice(int32_t v)
    {
        return XK_CALL(Twice)(v);
    }
    int32_t Native::Exact(int32_t v)
    {
        return XK_CALL(Exact)(v);
    }
    int32_t Native::Late(int32_t v)
    {
        return XK_CALL(Late)(v);
    }
    float Native::Mismatched(Ref<System::String> s)
    {
        return XK_CALL(Mismatched)(s);
    }
} // namespace XkTest

namespace xk_runtime_tests
{
    using namespace xk;
    using XkTest::Native;

    int32_t NativeTwice(int32_t v)
    {
        return 2 * v;
    }
    int32_t NativeExact(int32_t v)
    {
        return v + 1;
    }
    // Differs from the declaration of Mismatched in both its result and its parameters. The test
    // expects the refusal before this body is entered, so the returned 0 is never looked at.
    double NativeMismatched(void*, int32_t)
    {
        return 0;
    }

    class XenkapRuntime : public ::testing::Test
    {
      protected:
        void SetUp() override { test::EnsureRuntime(); }
    };

    // Calls an internal call that should have nothing bound and returns the text of the exception.
    // If the call succeeds, the fixed text in parentheses comes back instead, so the caller's
    // comparison fails with a readable value. The argument 1 has no bearing on the outcome.
    std::string MissingMethodMessage(int32_t (*call)(int32_t))
    {
        try
        {
            call(1);
        }
        XK_CATCH(System::MissingMethodException, e)
        {
            char* msg = xk_string_to_utf8(e.get()->get_Message().raw());
            // Copies the text into the std::string before the UTF-8 buffer is released.
            std::string text = msg;
            xk_free(msg);
            return text;
        }
        return "(no exception)";
    }

    TEST_F(XenkapRuntime, InternalCallsResolveFullThenPrefixAndMissesRaiseEveryTime)
    {
        // Registered without a parameter list. Twice is declared as
        // "XkTest.Native::Twice(System.Int32)", so the full name misses and the lookup falls back
        // to the part before the parenthesis.
        xk_add_internal_call("XkTest.Native::Twice", reinterpret_cast<const void*>(&NativeTwice), "i(i)");
        // The null signature is kept as "none given": the call still binds and runs, and the
        // signature query further down returns null for it.
        xk_add_internal_call("XkTest.Native::Exact(System.Int32)", reinterpret_cast<const void*>(&NativeExact),
                             nullptr);
        EXPECT_EQ(Native::Twice(21), 42);
        EXPECT_EQ(Native::Exact(1), 2);
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Exact"), nullptr); // only the full name was registered
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Twice"), reinterpret_cast<const void*>(&NativeTwice));
        // The signature query follows the same fallback as the lookup, so the full name finds the
        // text registered under the short one.
        EXPECT_STREQ(xk_internal_call_signature("XkTest.Native::Twice(System.Int32)"), "i(i)");
        EXPECT_EQ(xk_internal_call_signature("XkTest.Native::Exact(System.Int32)"), nullptr);

        // Registrations last for the life of the process: a repeated run finds "Late" bound.
        static bool s_LateBound = false;
        // Two attempts, because the first miss must not be remembered as bound: the second call
        // has to look again and raise the same message.
        for (int attempt = 0; attempt < 2 && !s_LateBound; ++attempt)
            EXPECT_EQ(MissingMethodMessage(&Native::Late), "XkTest.Native::Late(System.Int32)") << attempt;
        // The slot stayed empty: a later registration is found.
        xk_add_internal_call("XkTest.Native::Late", reinterpret_cast<const void*>(&NativeExact), "i(i)");
        s_LateBound = true;
        // 9 + 1 = 10 shows that the call reached NativeExact through the registration made after
        // the earlier misses.
        EXPECT_EQ(Native::Late(9), 10);
    }

    // The engine registers a third of its calls twice (a module's binding over a shared one):
    // the last registration wins, and the table keeps its own copy of a name given from a
    // buffer that is gone by the time the call is looked up.
    TEST_F(XenkapRuntime, ARepeatedRegistrationReplacesTheFirstAndKeepsItsOwnName)
    {
        {
            std::string name = "XkTest.Native::Replaced";
            xk_add_internal_call(name.c_str(), reinterpret_cast<const void*>(&NativeTwice), "i(i)");
            // Replaces both halves of the entry, the function pointer and the signature text; the
            // checks after the block look for each of them.
            xk_add_internal_call(name.c_str(), reinterpret_cast<const void*>(&NativeExact), "l(l)");
            // Overwrites the characters before the string goes out of scope. A table that had kept
            // the caller's pointer would no longer find the name, and the lookups that follow
            // would miss.
            name.assign(name.size(), 'x');
        }
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Replaced"), reinterpret_cast<const void*>(&NativeExact));
        // No registration names this parameter list, so the lookup again falls back to the text
        // before the parenthesis.
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Replaced(System.Int64)"),
                  reinterpret_cast<const void*>(&NativeExact));
        EXPECT_STREQ(xk_internal_call_signature("XkTest.Native::Replaced"), "l(l)");
        // The fallback cuts only at the parenthesis. A name that is one letter short of a
        // registered one is a miss, not a prefix match.
        EXPECT_EQ(xk_resolve_internal_call("XkTest.Native::Replace"), nullptr);
    }

    TEST_F(XenkapRuntime, AnInternalCallRegisteredWithAnotherSignatureIsRefusedAtTheCall)
    {
        // The registration itself is accepted. The letters d(pi) are compared with the declared
        // f(p) only when the managed method is called.
        xk_add_internal_call("XkTest.Native::Mismatched", reinterpret_cast<const void*>(&NativeMismatched), "d(pi)");
        // Needed because a call that raised nothing would simply run past the handler and leave
        // its checks unexecuted.
        bool raised = false;
        try
        {
            Native::Mismatched(nullptr);
        }
        XK_CATCH(System::MissingMethodException, e)
        {
            raised = true;
            char* msg = xk_string_to_utf8(e.get()->get_Message().raw());
            // The message carries the full declared name and both signatures, so the two sides of
            // a disagreement can be read from it.
            EXPECT_STREQ(msg, "XkTest.Native::Mismatched(System.String): declared f(p), registered d(pi)");
            xk_free(msg);
        }
        EXPECT_TRUE(raised);
    }

    TEST_F(XenkapRuntime, DeclaredInternalCallsAreListedWithTheirSignatureText)
    {
        std::map<std::string, std::string> declared;
        void* iter = nullptr;
        const char* signature = nullptr;
        // The cursor starts as null and the walk ends when the name comes back null. The signature
        // is written by the same call, so it belongs to the name just returned.
        while (const char* name = xk_iterate_declared_internal_calls(&iter, &signature))
            declared[name] = signature;
        // Indexing a std::map with a missing key inserts an empty string, so an undeclared call
        // shows up as a failed comparison and not as a crash.
        EXPECT_EQ(declared["XkTest.Native::Twice(System.Int32)"], "i(i)");
        // This is the declared text. The d(pi) that another test registers for the same name does
        // not appear here.
        EXPECT_EQ(declared["XkTest.Native::Mismatched(System.String)"], "f(p)");
    }

    // Has no enumerators because only the underlying type matters: uint8_t is passed as the letter
    // b, and the int64_t of the next enum as l.
    enum class SmallEnum : uint8_t
    {
    };
    enum class WideEnum : int64_t
    {
    };

    // The letter before the parentheses is the result and those inside are the arguments in order.
    // A float result with double, int64_t and uint16_t arguments gives f(dlh); references and raw
    // pointers both give p. It uses a plain TEST because the texts need no running runtime.
    TEST(XenkapInternalCallSignature, LettersFollowTheArgumentPassingClass)
    {
        struct Case
        {
            const char* text;
            const char* expected;
        };
        const Case cases[] = {
            {InternalCallSignature<void>::text, "v()"},
            {InternalCallSignature<int32_t, Ref<System::String>, void*>::text, "i(pp)"},
            {InternalCallSignature<float, double, int64_t, uint16_t>::text, "f(dlh)"},
            {InternalCallSignature<Ref<System::Object>, SmallEnum, WideEnum, const char*>::text, "p(blp)"},
        };
        for (const Case& c : cases)
            EXPECT_STREQ(c.text, c.expected);
    }

    // Weak handles to `count` fresh objects (field `a` = 1000 + index), a strong one and a
    // weak one to an object marked 77.
    [[gnu::noinline]] void MakeHandles(uint32_t* weak, int count, uint32_t* strong, uint32_t* weakOfStrong)
    {
        // The objects are made in this separate, non-inlined function so that the pointers to them
        // stay in a frame that has ended before the caller collects.
        for (int i = 0; i < count; ++i)
        {
            Ref<XkTest::Base> a = New<XkTest::Base>();
            // Ties each object to its handle's index, so a survivor can be checked to be the right
            // object and still intact. With 64 handles the marks run from 1000 to 1063, clear of
            // the 77 used for the strong one.
            a->a = 1000 + i;
            weak[i] = xk_gchandle_new_weak(a.raw());
            EXPECT_EQ(xk_gchandle_get_target(weak[i]), a.raw());
        }
        Ref<XkTest::Base> b = New<XkTest::Base>();
        b->a = 77;
        *strong = xk_gchandle_new(b.raw(), true);
        *weakOfStrong = xk_gchandle_new_weak(b.raw());
    }

    // The collector is conservative: a stray word that looks like a pointer into an object
    // (a dead slot of a live stack frame, another thread's stack) keeps that object alive,
    // whichever object it is. So the weak handles are many: all but a stray few must clear,
    // and one that did not clear still reaches its whole object.
    TEST_F(XenkapRuntime, WeakHandleClearsAfterCollectionStrongKeeps)
    {
        // Handle 0 stands for no handle: a null object yields it, and resolving it yields null.
        EXPECT_EQ(xk_gchandle_new(nullptr, false), 0u);
        EXPECT_EQ(xk_gchandle_get_target(0), nullptr);
        constexpr int kWeak = 64;
        uint32_t weak[kWeak] = {};
        uint32_t strong = 0, weakOfStrong = 0;
        // No pointer to the weak targets may stay in this frame.
        MakeHandles(weak, kWeak, &strong, &weakOfStrong);
        test::CollectFully();
        int kept = 0;
        for (int i = 0; i < kWeak; ++i)
        {
            // A cleared weak handle resolves to null. One whose target survived must still lead to
            // the complete object, so its mark is compared as well.
            if (void* target = xk_gchandle_get_target(weak[i]))
            {
                ++kept;
                EXPECT_EQ(static_cast<XkTest::Base*>(ToObject(target))->a, 1000 + i);
            }
        }
        // With 64 handles up to 8 survivors are tolerated. If weak handles kept their targets, all
        // 64 would remain.
        EXPECT_LE(kept, kWeak / 8) << "weak handles kept their targets, or were not cleared when the targets went";
        void* kept77 = xk_gchandle_get_target(strong);
        ASSERT_NE(kept77, nullptr);
        EXPECT_EQ(static_cast<XkTest::Base*>(ToObject(kept77))->a, 77);
        // The weak handle still resolves because the strong handle keeps the same object alive,
        // and both give the same address.
        EXPECT_EQ(xk_gchandle_get_target(weakOfStrong), kept77);
        kept77 = nullptr;
        xk_gchandle_free(strong);
        for (uint32_t handle : weak)
            xk_gchandle_free(handle);
        xk_gchandle_free(weakOfStrong);
        xk_gchandle_free(weakOfStrong); // a second free is ignored
        // A freed handle resolves to null even though its object was alive until the free.
        EXPECT_EQ(xk_gchandle_get_target(strong), nullptr);
    }

    // Each object is dropped as soon as it is made. Keeping the loop out of line leaves stray
    // pointers in a frame that has already ended when the caller collects.
    [[gnu::noinline]] void MakeGarbage(int n)
    {
        for (int i = 0; i < n; ++i)
            New<XkTest::Finalizable>();
    }

    TEST_F(XenkapRuntime, FinalizersRunOnTheFinalizerThread)
    {
        // The counter runs for the whole process, so only the difference from this starting value
        // belongs to this test.
        int32_t before = XkTest::Finalizable::finalized.load();
        MakeGarbage(100);
        test::CollectFully();
        // Read straight after the collection, so the test depends on CollectFully returning only
        // once the pending finalizers have run.
        int32_t ran = XkTest::Finalizable::finalized.load() - before;
        EXPECT_GE(ran, 90); // conservative scanning may keep a stray one
        // Compares the running totals rather than the difference: not one finalizer so far may
        // have run on another thread.
        EXPECT_EQ(XkTest::Finalizable::onFinalizerThread.load(), XkTest::Finalizable::finalized.load());
    }

    // The nice value of the finalizer thread, read from its task's status; -100 if none runs.
    int FinalizerThreadNice()
    {
        // If the folder cannot be opened, the loop ends at once and -100 is returned, a value
        // outside the Linux nice range of -20 to 19.
        DIR* tasks = opendir("/proc/self/task");
        int nice = -100;
        while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr)
        {
            if (entry->d_name[0] == '.')
                continue;
            const std::string folder = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream comm(folder + "/comm");
            std::string name;
            // A thread that ended after it was listed leaves no comm file to read. The name then
            // stays empty, does not match, and the entry is skipped.
            std::getline(comm, name);
            if (name != "xk-finalizer")
                continue;
            std::ifstream stat(folder + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // Fields after the name's closing parenthesis; the nice value is the 19th field.
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            // The text now starts at the state letter, which is field 3, so the count begins at 3
            // and the token read at 19 is the nice value. Cutting at the last closing parenthesis
            // keeps a thread name with spaces or parentheses from shifting the fields.
            std::string field;
            for (int i = 3; i <= 19 && fields >> field; ++i)
                if (i == 19)
                    nice = std::stoi(field);
        }
        if (tasks != nullptr)
            closedir(tasks);
        return nice;
    }

    // The first finalizers may come to any allocating thread, whose priority a new thread
    // would inherit; the finalizer thread keeps the priority of the thread that started the
    // collector (this test's main thread).
    TEST_F(XenkapRuntime, TheFinalizerThreadKeepsThePriorityOfTheCollectorsStartWhoeverStartsIt)
    {
        // Linux keeps the nice value per thread, so the thread id is passed here, not the process
        // id.
        const int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        int32_t before = XkTest::Finalizable::finalized.load();
        std::thread t(
            [&]
            {
                // Moves this thread away from the main thread's value so that inheriting it would
                // show: with a main value of 0, a finalizer thread started from here would report
                // 4. Raising the nice value needs no privilege.
                ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), mainNice + 4), 0);
                ASSERT_TRUE(xk_thread_attach(xk_get_domain()));
                MakeGarbage(100);
                test::CollectFully();
                xk_thread_detach();
            });
        t.join();
        // Collects once more from the main thread after the worker and its stack are gone, for
        // objects that stale words on that stack may have kept alive.
        test::CollectFully();
        EXPECT_GE(XkTest::Finalizable::finalized.load() - before, 90);
        EXPECT_EQ(FinalizerThreadNice(), mainNice);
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
                // Attaching a second time returns false and leaves the thread attached.
                EXPECT_FALSE(xk_thread_attach(xk_get_domain()));
                {
                    // The inner scope ends the reference and the handle before the thread
                    // detaches.
                    Ref<XkTest::Base> b = New<XkTest::Base>();
                    uint32_t h = xk_gchandle_new(b.raw(), false);
                    ok = static_cast<XkTest::Base*>(ToObject(xk_gchandle_get_target(h)))->a;
                    xk_gchandle_free(h);
                }
                xk_thread_detach();
            });
        t.join();
        // 11 is the value a fresh Base holds in a. The counter starts at 0, so a worker that never
        // got as far as reading the object fails here.
        EXPECT_EQ(ok.load(), 11);
        EXPECT_TRUE(xk_thread_is_attached());
        EXPECT_STREQ(xk_domain_get_name(xk_get_domain()), "XENKAP Root Domain");
    }

    TEST_F(XenkapRuntime, ThreadEndingAttachedLeavesCollectionsWorking)
    {
        // Ends still attached; a collection afterwards must not wait for it.
        std::thread t([] { EXPECT_TRUE(xk_thread_attach(xk_get_domain())); });
        t.join();
        xk_gc_collect();
        EXPECT_TRUE(xk_thread_is_attached());
    }

    [[gnu::noinline]] Ref<System::Collections::IEnumerator> StartCount(int32_t n)
    {
        return New<XkTest::Base>()->Count(n); // the frame keeps `this` alive
    }

    std::string CurrentText(void* current)
    {
        char* p = xk_string_to_utf8(current);
        // A std::string cannot be built from a null pointer, so a null text becomes a visible
        // marker.
        std::string s = p ? p : "<null>";
        xk_free(p);
        return s;
    }

    TEST_F(XenkapRuntime, IteratorStepsSurviveCollectionsBetweenSteps)
    {
        // The reference returned by StartCount dies at the end of this statement, so from here on
        // the handle alone must keep the enumerator alive.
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
            // Drops the local pointer before collecting and fetches it again from the handle, so
            // that this variable is not what keeps the enumerator alive.
            e = nullptr;
            test::CollectFully();
            e = xk_gchandle_get_target(handle);
            void* more = xk_runtime_invoke(moveNext, e, nullptr, &exc);
            ASSERT_EQ(exc, nullptr);
            // A bool result comes back from the invoke as a boxed object and has to be unboxed.
            EXPECT_TRUE(*static_cast<bool*>(xk_object_unbox(more)));
            // Collects between the step and the read: the yielded text must survive through the
            // enumerator's own reference to it.
            test::CollectFully();
            EXPECT_EQ(CurrentText(xk_runtime_invoke(current, e, nullptr, &exc)), text);
        }
        // Count(3) yields three times, so the fourth step reports the end. Current is then null,
        // and a further step must go on answering false instead of restarting.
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
        // The first step yields null, so a null Current does not by itself mean that the iterator
        // has ended.
        EXPECT_EQ(it->get_Current().raw(), nullptr);
        MethodInfo* moveNext = xk_object_get_virtual_method(
            it.raw(), xk_class_find_method(ClassOf<System::Collections::IEnumerator>(), "MoveNext", 0, 0, nullptr));
        void* exc = nullptr;
        // Through the invoke the exception is handed back in exc and the result is null; nothing
        // is thrown into the caller.
        EXPECT_EQ(xk_runtime_invoke(moveNext, it.raw(), nullptr, &exc), nullptr);
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(xk_object_get_class(exc), ClassOf<System::InvalidOperationException>());
        EXPECT_FALSE(it->MoveNext());
        // Called directly instead of through the invoke, so the exception arrives as a C++ throw.
        EXPECT_THROW(it->Reset(), Thrown<System::NotSupportedException>);
        // Methods returning an iterator report IEnumerator.
        MethodInfo* count = xk_class_find_method(ClassOf<XkTest::Base>(), "Count", 1, 0, nullptr);
        EXPECT_EQ(xk_type_get_class(xk_method_get_return_type(count)), ClassOf<System::Collections::IEnumerator>());
    }
    // The callbacks below record their results in these globals. The test clears the list and the
    // batch count first, so a repeated run starts from zero.
    std::vector<void*> gReported;
    int32_t gBatches = 0;
    bool gStopped = false;
    // Called once per batch. The addresses are appended in the order of arrival, which the test
    // relies on when it looks at index 2.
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
        // This third Derived hangs only on the static field, so the walk from root must not find
        // it.
        XkTest::Base::instance = New<XkTest::Derived>();

        gReported.clear();
        gBatches = 0;
        // The 1 limits each batch to one object, which makes the batch count equal to the object
        // count at the end.
        LivenessState* s =
            xk_liveness_begin(ClassOf<XkTest::Derived>(), 1, &ReportLive, nullptr, &OnStopped, &OnStarted);
        EXPECT_TRUE(gStopped);
        xk_liveness_from_root(root.raw(), s);
        // The filter affects what is reported, not what is followed: plain and the nested array
        // are not Derived, yet b is found through the array. That leaves a and b.
        EXPECT_EQ(gReported.size(), 2u);
        // Goes on with the same state, so the static's object is added behind the two already
        // reported.
        xk_liveness_from_statics(s);
        xk_liveness_end(s);
        EXPECT_FALSE(gStopped);
        // ASSERT, because the element at index 2 is read next.
        ASSERT_EQ(gReported.size(), 3u);
        EXPECT_EQ(gBatches, 3); // batches of at most one object
        EXPECT_EQ(gReported[2], XkTest::Base::instance.raw());
        // Clears the static so that the object does not stay reachable for the tests that follow.
        XkTest::Base::instance = nullptr;
    }
} // namespace xk_runtime_tests
