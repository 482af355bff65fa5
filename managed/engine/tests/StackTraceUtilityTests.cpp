// StackTraceUtility as the engine's log reaches it: through the runtime's invoke path,
// from inside running managed frames.
#include "KolviEngine/StackTraceUtility.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>

namespace StackTraceTests
{
    using xk::Ref;

    // Inner asks for the stack the way the engine's log hook does while Outer -> Inner run.
    class StackProbe : public System::Object
    {
        XK_CLASS(StackProbe, System::Object)
      public:
        static inline std::string captured;
        static void Outer();
        static void Inner();
    };

    std::string InvokeExtractStackTrace()
    {
        xk::MethodInfo* extract =
            xk_class_find_method(xk::ClassOf<KolviEngine::StackTraceUtility>(), "ExtractStackTrace", 0, 0, nullptr);
        if (extract == nullptr)
            return "<no ExtractStackTrace>";
        void* exc = nullptr;
        void* text = xk_runtime_invoke(extract, nullptr, nullptr, &exc);
        if (exc != nullptr)
            return "<exception>";
        char* utf8 = xk_string_to_utf8(text);
        std::string result = utf8 != nullptr ? utf8 : "<null>";
        xk_free(utf8);
        return result;
    }

    void InvokeStatic(const char* name)
    {
        xk::MethodInfo* method = xk_class_find_method(xk::ClassOf<StackProbe>(), name, 0, 0, nullptr);
        ASSERT_NE(method, nullptr) << name;
        void* exc = nullptr;
        xk_runtime_invoke(method, nullptr, nullptr, &exc);
        ASSERT_EQ(exc, nullptr);
    }

    void StackProbe::Outer()
    {
        InvokeStatic("Inner");
    }

    void StackProbe::Inner()
    {
        captured = InvokeExtractStackTrace();
    }
} // namespace StackTraceTests

// clang-format off
XK_BEGIN_CLASS(StackTraceTests::StackProbe, "StackTraceUtilityTests.dll", "StackTraceTests", "StackProbe", xk::TA_Public)
    XK_METHOD(Outer, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Inner, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace stack_trace_utility_tests
{
    using namespace xk::literals;
    using StackTraceTests::StackProbe;

    class StackTraceUtilityTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            StackProbe::captured.clear();
        }
    };

    TEST_F(StackTraceUtilityTest, TraceListsTheCallersFramesWithoutTheExtractorItself)
    {
        StackTraceTests::InvokeStatic("Outer");
        EXPECT_EQ(StackProbe::captured, "StackTraceTests.StackProbe:Inner()\nStackTraceTests.StackProbe:Outer()\n");
    }

    TEST_F(StackTraceUtilityTest, WithoutManagedFramesTheTraceIsEmpty)
    {
        EXPECT_EQ(StackTraceTests::InvokeExtractStackTrace(), "");
    }

    TEST_F(StackTraceUtilityTest, ProjectFolderIsStoredWithForwardSlashes)
    {
        xk::Ref<System::String> saved = KolviEngine::StackTraceUtility::s_ProjectFolder;
        KolviEngine::StackTraceUtility::SetProjectFolder(u"C:\\proj\\Game/"_s);
        EXPECT_TRUE(KolviEngine::StackTraceUtility::s_ProjectFolder == u"C:/proj/Game/"_s);
        KolviEngine::StackTraceUtility::SetProjectFolder(u""_s);
        EXPECT_TRUE(KolviEngine::StackTraceUtility::s_ProjectFolder == u""_s);
        KolviEngine::StackTraceUtility::s_ProjectFolder = saved;
    }
} // namespace stack_trace_utility_tests

namespace exception_text_tests
{
    using namespace xk::literals;
    using xk::Ref;

    struct ExtractedText
    {
        bool threw = false;
        std::string message;
        std::string stackTrace;
    };

    std::string ToUtf8(void* text)
    {
        if (text == nullptr)
            return "<null>";
        char* utf8 = xk_string_to_utf8(text);
        std::string result = utf8 != nullptr ? utf8 : "<null>";
        xk_free(utf8);
        return result;
    }

    // Through the runtime's invoke path, as the engine's exception logger calls it.
    ExtractedText InvokeExtract(void* exception)
    {
        ExtractedText result;
        xk::MethodInfo* extract = xk_class_find_method(xk::ClassOf<KolviEngine::StackTraceUtility>(),
                                                       "ExtractStringFromExceptionInternal", 3, 0, nullptr);
        EXPECT_NE(extract, nullptr);
        if (extract == nullptr)
            return result;
        void* message = nullptr;
        void* trace = nullptr;
        void* args[] = {exception, &message, &trace};
        void* exc = nullptr;
        xk_runtime_invoke(extract, nullptr, args, &exc);
        result.threw = exc != nullptr;
        if (!result.threw)
        {
            result.message = ToUtf8(message);
            result.stackTrace = ToUtf8(trace);
        }
        return result;
    }

    // Asks for an exception's text from inside a running managed frame.
    class ExceptionProbe : public System::Object
    {
        XK_CLASS(ExceptionProbe, System::Object)
      public:
        static inline ExtractedText captured;
        static void Report() { captured = InvokeExtract(xk::New<System::InvalidOperationException>(u"x"_s).raw()); }
    };

    class ExceptionTextTest : public ::testing::Test
    {
      protected:
        void SetUp() override { xk::test::EnsureRuntime(); }
    };

    TEST_F(ExceptionTextTest, MessageIsTheShortClassNameWithTheMessageUnlessBlank)
    {
        struct Case
        {
            Ref<System::String> text;
            const char* expected;
        };
        const Case cases[] = {
            {u"broken"_s, "InvalidOperationException: broken"},
            {u"  padded "_s, "InvalidOperationException:   padded "},
            {u""_s, "InvalidOperationException"},
            {u" \t "_s, "InvalidOperationException"},
        };
        for (const Case& c : cases)
        {
            Ref<System::InvalidOperationException> e = xk::New<System::InvalidOperationException>(c.text);
            const ExtractedText got = InvokeExtract(e.raw());
            ASSERT_FALSE(got.threw);
            EXPECT_EQ(got.message, c.expected);
            // No frames of its own and no managed caller: only the separating line end.
            EXPECT_EQ(got.stackTrace, "\n");
        }
    }

    TEST_F(ExceptionTextTest, InnermostExceptionComesFirstAndOuterOnesFollowAsRethrown)
    {
        Ref<System::ArgumentException> inner = xk::New<System::ArgumentException>(u"bad value"_s);
        inner->_stackTraceString = u"Game.Parser:Read()\n"_s;
        Ref<System::InvalidOperationException> middle =
            xk::New<System::InvalidOperationException>(u"load failed"_s, Ref<System::Exception>(inner));
        middle->_stackTraceString = u"Game.Loader:Load()\n"_s;
        Ref<System::Exception> outer = xk::New<System::Exception>(u""_s, Ref<System::Exception>(middle));
        outer->_stackTraceString = u"Game.Menu:Start()\n"_s;

        const ExtractedText got = InvokeExtract(outer.raw());
        ASSERT_FALSE(got.threw);
        EXPECT_EQ(got.message, "ArgumentException: bad value");
        EXPECT_EQ(got.stackTrace, "Game.Parser:Read()\n\n"
                                  "Rethrow as InvalidOperationException: load failed\n"
                                  "Game.Loader:Load()\n\n"
                                  "Rethrow as Exception\n"
                                  "Game.Menu:Start()\n\n");
    }

    TEST_F(ExceptionTextTest, CallersFramesFollowTheExceptionsOwn)
    {
        xk::MethodInfo* report = xk_class_find_method(xk::ClassOf<ExceptionProbe>(), "Report", 0, 0, nullptr);
        ASSERT_NE(report, nullptr);
        void* exc = nullptr;
        xk_runtime_invoke(report, nullptr, nullptr, &exc);
        ASSERT_EQ(exc, nullptr);
        ASSERT_FALSE(ExceptionProbe::captured.threw);
        EXPECT_EQ(ExceptionProbe::captured.stackTrace, "\nExceptionTextTests.ExceptionProbe:Report()\n");
    }

    TEST_F(ExceptionTextTest, NullOrNonExceptionArgumentRaises)
    {
        EXPECT_TRUE(InvokeExtract(nullptr).threw);
        EXPECT_TRUE(InvokeExtract((u"not an exception"_s).raw()).threw);
    }
} // namespace exception_text_tests

// clang-format off
XK_BEGIN_CLASS(exception_text_tests::ExceptionProbe, "StackTraceUtilityTests.dll", "ExceptionTextTests", "ExceptionProbe", xk::TA_Public)
    XK_METHOD(Report, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on
