// StackTraceUtility as the engine's log reaches it: through the runtime's invoke path,
// from inside running managed frames.
#include "KolviEngine/StackTraceUtility.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StackTraceTests
{
    using xk::Ref;

    // Inner asks for the stack the way the engine's log hook does while Outer -> Inner run.
    class StackProbe : public System::Object
    {
        XK_CLASS(StackProbe, System::Object)
      public:
        // Static because both the probe methods and the tests that read it work without an
        // instance. The fixture clears it before each test, so text left by an earlier probe can't
        // satisfy a later comparison.
        static inline std::string captured;
        static void Outer();
        static void Inner();
        static void WithParameters(int32_t count, Ref<System::String> label);
    };

    // Looks the extractor up by name with no parameters and runs it through the runtime. It
    // returns a value, so the fatal gtest assertions, which need a void function, can't be used
    // here. Failures come back as marker texts such as "<exception>" instead, and these then show
    // up in the caller's string comparison.
    std::string InvokeExtractStackTrace()
    {
        xk::MethodInfo* extract =
            xk_class_find_method(xk::ClassOf<KolviEngine::StackTraceUtility>(), "ExtractStackTrace", 0, 0, nullptr);
        if (extract == nullptr)
            return "<no ExtractStackTrace>";
        // Has to start null, since a non-null value after the invoke is the sign that the managed
        // call raised.
        void* exc = nullptr;
        void* text = xk_runtime_invoke(extract, nullptr, nullptr, &exc);
        if (exc != nullptr)
            return "<exception>";
        // The UTF-8 buffer belongs to this function: it is copied into the std::string first and
        // then released with xk_free. The null check comes before the copy because building a
        // std::string from a null pointer is undefined.
        char* utf8 = xk_string_to_utf8(text);
        std::string result = utf8 != nullptr ? utf8 : "<null>";
        xk_free(utf8);
        return result;
    }

    // The lookup asks for zero parameters, so it serves Outer and Inner but not WithParameters. A
    // failed assertion leaves only this function; the calling test carries on and fails again on
    // its own comparison.
    void InvokeStatic(const char* name)
    {
        xk::MethodInfo* method = xk_class_find_method(xk::ClassOf<StackProbe>(), name, 0, 0, nullptr);
        ASSERT_NE(method, nullptr) << name;
        void* exc = nullptr;
        xk_runtime_invoke(method, nullptr, nullptr, &exc);
        ASSERT_EQ(exc, nullptr);
    }

    // Enters Inner through the runtime's invoke, not by a plain C++ call, so that both methods are
    // entered the same way and each is expected as a frame in the trace.
    void StackProbe::Outer()
    {
        InvokeStatic("Inner");
    }

    void StackProbe::Inner()
    {
        captured = InvokeExtractStackTrace();
    }

    // The arguments go unused. The method exists for its signature, which gives the trace one
    // value type and one reference type to name.
    void StackProbe::WithParameters(int32_t, Ref<System::String>)
    {
        captured = InvokeExtractStackTrace();
    }
} // namespace StackTraceTests

// clang-format off
XK_BEGIN_CLASS(StackTraceTests::StackProbe, "StackTraceUtilityTests.dll", "StackTraceTests", "StackProbe", xk::TA_Public)
    XK_METHOD(Outer, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Inner, xk::MA_Public | xk::MA_Static)
    XK_METHOD(WithParameters, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace stack_trace_utility_tests
{
    using namespace xk::literals;
    using StackTraceTests::StackProbe;

    class StackTraceUtilityTest : public ::testing::Test
    {
      protected:
        // The runtime has to be up before a test looks up a class or a method. Clearing the
        // captured text afterwards makes a probe that didn't run visible as an empty result.
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            StackProbe::captured.clear();
        }
    };

    // Frames are expected innermost first, so Inner precedes Outer although Outer started earlier.
    // Each line ends with a line feed, the last one included, and ExtractStackTrace has no line of
    // its own.
    TEST_F(StackTraceUtilityTest, TraceListsTheCallersFramesWithoutTheExtractorItself)
    {
        StackTraceTests::InvokeStatic("Outer");
        EXPECT_EQ(StackProbe::captured, "StackTraceTests.StackProbe:Inner()\nStackTraceTests.StackProbe:Outer()\n");
    }

    // Parameter types are short names joined by ", ", as the log's stack lines show them.
    TEST_F(StackTraceUtilityTest, TraceNamesParameterTypesShortAndCommaSpaced)
    {
        // The 2 is the parameter count, which must match the registered signature for the lookup
        // to succeed.
        xk::MethodInfo* method = xk_class_find_method(xk::ClassOf<StackProbe>(), "WithParameters", 2, 0, nullptr);
        ASSERT_NE(method, nullptr);
        int32_t count = 3;
        // The value type is passed as the address of its storage, the reference type as the object
        // pointer itself. The second entry therefore means a null string, which does no harm here
        // because the trace names the parameter types and not the values.
        void* args[] = {&count, nullptr};
        void* exc = nullptr;
        xk_runtime_invoke(method, nullptr, args, &exc);
        ASSERT_EQ(exc, nullptr);
        EXPECT_EQ(StackProbe::captured, "StackTraceTests.StackProbe:WithParameters(Int32, String)\n");
    }

    // Each case sets the project folder, formats a hand-built list of frames and compares the
    // whole text, line ends included. No running managed code is needed, as the frames are passed
    // in directly.
    TEST_F(StackTraceUtilityTest, FramesFormatWithTheirSourceUnlessOnTheLoggingPath)
    {
        struct Case
        {
            const char* what;
            const char* projectFolder;
            std::vector<xk::StackFrameInfo> frames;
            const char* expected;
        };
        // Builds one managed frame. Left at their defaults, file and line describe a frame without
        // a known source, for which no "(at file:line)" part is expected.
        auto frame = [](const char* ns, const char* klass, const char* method, std::vector<std::string> parameters,
                        const char* file = nullptr, int32_t line = 0)
        {
            xk::StackFrameInfo f;
            f.classNamespace = ns;
            f.className = klass;
            f.methodName = method;
            f.parameterTypeNames = std::move(parameters);
            f.fileName = file;
            f.lineNumber = line;
            return f;
        };
        // Has a file name but no method, class or namespace. It is expected to add no text at all,
        // not even an empty line, although a location is present.
        xk::StackFrameInfo native;
        native.fileName = "native.cpp";
        // In the backslash case the folder "C:/proj/Game/" matches the first 13 characters of the
        // path whatever the slash direction, and what remains is "Assets\Probe.cs" with its own
        // backslash. The two MonoBehaviour cases show that the method counts as well as the class:
        // print loses its location while Invoke keeps it.
        const Case cases[] = {
            {"no namespace, no parameters", "", {frame("", "Probe", "Run", {})}, "Probe:Run()\n"},
            {"a located frame",
             "",
             {frame("Game", "Probe", "Run", {"Int32", "String"}, "/src/Probe.cs", 12)},
             "Game.Probe:Run(Int32, String) (at /src/Probe.cs:12)\n"},
            {"under the project folder",
             "/proj/Game/",
             {frame("Game", "Probe", "Run", {}, "/proj/Game/Assets/Probe.cs", 7)},
             "Game.Probe:Run() (at Assets/Probe.cs:7)\n"},
            {"backslashes match the folder, the rest keeps its own",
             "C:/proj/Game/",
             {frame("", "Probe", "Run", {}, "C:\\proj\\Game\\Assets\\Probe.cs", 3)},
             "Probe:Run() (at Assets\\Probe.cs:3)\n"},
            {"outside the project folder",
             "/proj/Game/",
             {frame("", "Probe", "Run", {}, "/other/Probe.cs", 4)},
             "Probe:Run() (at /other/Probe.cs:4)\n"},
            {"the logging path has no location",
             "",
             {frame("KolviEngine", "Debug", "Log", {"Object"}, "Debug.cs", 1),
              frame("KolviEngine", "Logger", "Log", {"LogType", "Object"}, "Logger.cs", 2),
              frame("KolviEngine", "DebugLogHandler", "LogFormat", {}, "Handler.cs", 3),
              frame("KolviEngine.Assertions", "Assert", "IsTrue", {"Boolean"}, "Assert.cs", 4),
              frame("KolviEngine", "MonoBehaviour", "print", {"Object"}, "MonoBehaviour.cs", 5)},
             "KolviEngine.Debug:Log(Object)\nKolviEngine.Logger:Log(LogType, Object)\n"
             "KolviEngine.DebugLogHandler:LogFormat()\nKolviEngine.Assertions.Assert:IsTrue(Boolean)\n"
             "KolviEngine.MonoBehaviour:print(Object)\n"},
            {"other behaviour methods keep theirs",
             "",
             {frame("KolviEngine", "MonoBehaviour", "Invoke", {"String"}, "MonoBehaviour.cs", 9)},
             "KolviEngine.MonoBehaviour:Invoke(String) (at MonoBehaviour.cs:9)\n"},
            {"a frame without a method adds nothing", "", {native, frame("", "Probe", "Run", {})}, "Probe:Run()\n"},
        };
        // The folder is class-wide state, so the old value is kept and put back after the loop.
        // The loop uses non-fatal checks, so a mismatch doesn't skip that step.
        xk::Ref<System::String> saved = KolviEngine::StackTraceUtility::s_ProjectFolder;
        for (const Case& c : cases)
        {
            // FormatStackFrames takes no folder argument, so the folder must be set before the
            // call.
            KolviEngine::StackTraceUtility::SetProjectFolder(xk::NewStringUtf8(c.projectFolder));
            xk::Ref<System::String> text = KolviEngine::StackTraceUtility::FormatStackFrames(c.frames);
            char* utf8 = xk_string_to_utf8(text.raw());
            EXPECT_STREQ(utf8, c.expected) << c.what;
            xk_free(utf8);
        }
        KolviEngine::StackTraceUtility::s_ProjectFolder = saved;
    }

    // Called straight from the test body, with no probe method running. The extractor leaves
    // itself out, so nothing remains to list; the result must be an empty text and not one of the
    // helper's markers such as "<null>".
    TEST_F(StackTraceUtilityTest, WithoutManagedFramesTheTraceIsEmpty)
    {
        EXPECT_EQ(StackTraceTests::InvokeExtractStackTrace(), "");
    }

    TEST_F(StackTraceUtilityTest, ProjectFolderIsStoredWithForwardSlashes)
    {
        xk::Ref<System::String> saved = KolviEngine::StackTraceUtility::s_ProjectFolder;
        // Backslashes are converted when the folder is stored, while the slash already at the end
        // stays: "C:\proj\Game/" becomes "C:/proj/Game/".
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

    // The two texts are filled in only when the call returned normally. After a raise they stay
    // empty, so threw has to be checked before they are read.
    struct ExtractedText
    {
        bool threw = false;
        std::string message;
        std::string stackTrace;
    };

    // Turns a managed string into a std::string and maps null to "<null>", so that an out argument
    // left unset can be told from one set to an empty text.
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
        // A non-fatal check, because the function returns a value; the explicit null test below it
        // is what stops the invoke.
        EXPECT_NE(extract, nullptr);
        if (extract == nullptr)
            return result;
        void* message = nullptr;
        void* trace = nullptr;
        // The exception is passed as the object pointer itself. The two out parameters are passed
        // as the addresses of local slots, which the callee fills with string pointers.
        void* args[] = {exception, &message, &trace};
        void* exc = nullptr;
        xk_runtime_invoke(extract, nullptr, args, &exc);
        result.threw = exc != nullptr;
        // The slots are converted only after a normal return, since a call that raised may not
        // have set them.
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
        // The exception is created but not thrown, so it has no frames of its own, and what the
        // trace lists can only come from the running Report frame. The temporary lives until the
        // full expression ends, which keeps the raw pointer valid during the call.
        static void Report() { captured = InvokeExtract(xk::New<System::InvalidOperationException>(u"x"_s).raw()); }
    };

    class ExceptionTextTest : public ::testing::Test
    {
      protected:
        void SetUp() override { xk::test::EnsureRuntime(); }
    };

    // A blank message, empty or made of whitespace, drops the colon as well. A message with other
    // characters is kept untrimmed: "  padded " gives three spaces after the colon, one from the
    // separator and two from the text.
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

    // Builds a chain three deep and passes the outermost exception. The message must come from the
    // innermost alone, while the trace runs from the innermost outwards and introduces each outer
    // one with a "Rethrow as" line.
    TEST_F(ExceptionTextTest, InnermostExceptionComesFirstAndOuterOnesFollowAsRethrown)
    {
        Ref<System::ArgumentException> inner = xk::New<System::ArgumentException>(u"bad value"_s);
        // The traces are assigned by hand because these exceptions are not thrown. Each ends with
        // a line feed, so the separator added after it shows as a blank line in the expected text.
        inner->_stackTraceString = u"Game.Parser:Read()\n"_s;
        Ref<System::InvalidOperationException> middle =
            xk::New<System::InvalidOperationException>(u"load failed"_s, Ref<System::Exception>(inner));
        middle->_stackTraceString = u"Game.Loader:Load()\n"_s;
        Ref<System::Exception> outer = xk::New<System::Exception>(u""_s, Ref<System::Exception>(middle));
        outer->_stackTraceString = u"Game.Menu:Start()\n"_s;

        const ExtractedText got = InvokeExtract(outer.raw());
        ASSERT_FALSE(got.threw);
        EXPECT_EQ(got.message, "ArgumentException: bad value");
        // The outermost exception has an empty message, so its line is "Rethrow as Exception"
        // without a colon. The last line feed is the separator before the caller's frames, and
        // none follow because no managed method is running.
        EXPECT_EQ(got.stackTrace, "Game.Parser:Read()\n\n"
                                  "Rethrow as InvalidOperationException: load failed\n"
                                  "Game.Loader:Load()\n\n"
                                  "Rethrow as Exception\n"
                                  "Game.Menu:Start()\n\n");
    }

    // The leading line feed is the separator after the exception's own empty trace. The caller's
    // frame comes behind it, in the same format as an ordinary trace line.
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

    // The raise is seen through the invoke's exception slot, not as a C++ exception. A failed
    // method lookup would leave threw false, so it can't pass for the expected raise.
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
