// The managed side of diagnostics: formatted and assertion logging, debug lines, the
// console writer, the catcher of exceptions that escape script threads, the
// type-redirection helpers and the object stack. The internal calls are stand-ins
// registered here that record what reaches them.
#include "KolviEngine/Assertions/Assert.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/DebugLogHandler.h"
#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/Experimental/Video/VideoClipPlayable.h"
#include "KolviEngine/KolviLogWriter.h"
#include "KolviEngine/Networking/PlayerConnectionInternal.h"
#include "KolviEngine/ObjectStack.h"
#include "KolviEngine/Playables/Playable.h"
#include "KolviEngine/Profiling/Memory/MemoryProfiler.h"
#include "KolviEngine/Scripting/APIUpdating.h"
#include "xk/embed/xenkap.h"
#include "xk/io.h"
#include "xk/register.h"
#include "xk/test/collect.h"
#include "xk/threading.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <string>
#include <vector>

namespace DiagnosticsApiTest
{
    using KolviEngine::Scripting::APIUpdating::MovedFromAttribute;
    using xk::Ref;

    using xk::test::Utf8;

    // Entries land here in call order, so comparing a whole vector checks the sequence as well as
    // the content.
    struct Recorded
    {
        std::vector<std::string> lines;      // "level:message"
        std::vector<std::string> console;    // one entry per WriteStringToKolviLogImpl
        std::vector<std::string> exceptions; // "Class: message" per Internal_LogException
        std::vector<std::string> reports;    // "type|message" per MirandelUnhandledExceptionHandler
        std::vector<std::string> drawn;      // "x,y,z>x,y,z duration depth"
    };
    // It is global because the fake internal calls are plain functions with no context argument
    // through which a test could hand them a recorder. SetUp replaces it as a whole, so a test
    // starts with empty lists.
    Recorded g_Recorded;

    // Stands in for the default handler: formats as it does and records what arrives.
    class RecordingLogHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(RecordingLogHandler, System::Object)
      public:
        // The context object is ignored. The text is composed before push_back runs, so a format
        // that raises leaves no entry in lines; the tests count on that when they check the size
        // after a failed call.
        void LogFormatted(KolviEngine::LogType logType, Ref<KolviEngine::Object>, Ref<System::String> format,
                          Ref<xk::Array<Ref<System::Object>>> args) override
        {
            // The level prefix is the numeric value of the log type: in the expectations below an
            // error gives "0:", an assertion "1:" and a warning "2:".
            g_Recorded.lines.push_back(std::to_string(int32_t(logType)) + ":" +
                                       Utf8(KolviEngine::DebugLogHandler::FormatComposite(format, args)));
        }
        void LogException(Ref<System::Exception> e, Ref<KolviEngine::Object>) override
        {
            // The name comes from the class stored in the object itself, so an exception held by a
            // base reference is still listed under its own class. It is the short name, without
            // the namespace.
            g_Recorded.exceptions.push_back(Utf8(xk::TypeObjectOf(e->klass_)->get_Name()) + ": " +
                                            Utf8(e->get_Message()));
        }
    };
    // Adds one entry per call and joins nothing, so a test can see how the writer splits its
    // output, such as the line end arriving apart from the text.
    void FakeWriteString(Ref<System::String> text)
    {
        g_Recorded.console.push_back(Utf8(text));
    }
    // The third string is dropped, so the expectations don't depend on it. A null type or message
    // appears as "<null>", which is how the tests recognise an absent text.
    void FakeReport(Ref<System::String> type, Ref<System::String> message, Ref<System::String>)
    {
        g_Recorded.reports.push_back(Utf8(type) + "|" + Utf8(message));
    }
    // %g drops trailing zeros, so 1.0f prints as "1" and 0.5f as "0.5", and the expected strings
    // stay short. Three floats in this form take at most 12 characters apiece, so with the commas
    // they fit in the buffer.
    std::string Vec(const KolviEngine::Vector3* v)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%g,%g,%g", v->x, v->y, v->z);
        return text;
    }
    // The function is registered through a void pointer, so the compiler does not check this
    // signature against the caller. The vectors and the color arrive by pointer and the depth flag
    // as an int32_t; a change on one side has to be made on the other.
    void FakeDrawLine(KolviEngine::Vector3* start, KolviEngine::Vector3* end, KolviEngine::Color* color, float duration,
                      int32_t depthTest)
    {
        char text[64];
        // Of the color, green alone is recorded. The tests therefore give their lines different
        // green values to tell the colors apart.
        std::snprintf(text, sizeof text, " %g %g %d", color->g, duration, depthTest);
        g_Recorded.drawn.push_back(Vec(start) + ">" + Vec(end) + text);
    }

    // Types whose attributes the redirection helpers read.
    class MovedOnce : public System::Object
    {
        XK_CLASS(MovedOnce, System::Object)
    };
    // Carries the moved-from attribute two times, and the lookup is expected to treat that as not
    // found instead of picking one of them.
    class MovedTwice : public System::Object
    {
        XK_CLASS(MovedTwice, System::Object)
    };
    // Its obsolete message has text before the tag, two spaces after the arrow and one at the end,
    // none of which may leak into the results. The bracket gives the assembly, and the rest splits
    // at its last dot: "Outer.Inner.Target" becomes namespace "Outer.Inner" and name "Target".
    class RedirectedWithAssembly : public System::Object
    {
        XK_CLASS(RedirectedWithAssembly, System::Object)
    };
    // The target has neither a bracketed assembly nor a namespace, so both are expected to fall
    // back to those of this type: "DiagnosticsApiTests", without the ".dll" it is registered
    // under, and "Tests".
    class RedirectedBare : public System::Object
    {
        XK_CLASS(RedirectedBare, System::Object)
    };
    // The assembly bracket is opened and never closed, which must count as no redirection, not as
    // a partly filled one.
    class RedirectedUnclosed : public System::Object
    {
        XK_CLASS(RedirectedUnclosed, System::Object)
    };
    class ObsoleteWithoutTag : public System::Object
    {
        XK_CLASS(ObsoleteWithoutTag, System::Object)
    };
    // The attribute is present but has no message. This differs from a message without the tag:
    // the lookup raises here, where the other case returns false.
    class ObsoleteWithoutMessage : public System::Object
    {
        XK_CLASS(ObsoleteWithoutMessage, System::Object)
    };

    // The fields mix plain values with a string reference, so the clone test can tell a copied
    // value from a shared reference.
    class ClonedBehaviour : public KolviEngine::Playables::PlayableBehaviour
    {
        XK_CLASS(ClonedBehaviour, KolviEngine::Playables::PlayableBehaviour)
      public:
        int32_t count = 0;
        Ref<System::String> name;
        double weight = 0;
    };

    // Entry point of the worker thread. It takes no arguments and lets the exception escape, with
    // an inner exception attached so that the logging of the chain can be checked.
    void ThrowChain()
    {
        xk::Throw(xk::New<System::InvalidOperationException>(
            xk::NewStringUtf8("outer"), xk::New<System::ArgumentException>(xk::NewStringUtf8("inner"))));
    }
} // namespace DiagnosticsApiTest

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(DiagnosticsApiTest::RecordingLogHandler, "DiagnosticsApiTests.dll", "Tests", "RecordingLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::MovedOnce, "DiagnosticsApiTests.dll", "Tests", "MovedOnce", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(DiagnosticsApiTest::MovedFromAttribute, false, u"Old.Place"_s, u"OldAssembly"_s, u"OldName"_s))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::MovedTwice, "DiagnosticsApiTests.dll", "Tests", "MovedTwice", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(DiagnosticsApiTest::MovedFromAttribute, u"First"_s), XK_ATTR(DiagnosticsApiTest::MovedFromAttribute, u"Second"_s))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::RedirectedWithAssembly, "DiagnosticsApiTests.dll", "Tests", "RedirectedWithAssembly", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Gone. (KolviUpgradable) ->  [New.Assembly] Outer.Inner.Target "_s))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::RedirectedBare, "DiagnosticsApiTests.dll", "Tests", "RedirectedBare", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"(KolviUpgradable) -> Target"_s))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::RedirectedUnclosed, "DiagnosticsApiTests.dll", "Tests", "RedirectedUnclosed", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"(KolviUpgradable) -> [New.Assembly Target"_s))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::ObsoleteWithoutTag, "DiagnosticsApiTests.dll", "Tests", "ObsoleteWithoutTag", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"Use something else"_s))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::ObsoleteWithoutMessage, "DiagnosticsApiTests.dll", "Tests", "ObsoleteWithoutMessage", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(System::ObsoleteAttribute))
XK_END_CLASS()
XK_BEGIN_CLASS(DiagnosticsApiTest::ClonedBehaviour, "DiagnosticsApiTests.dll", "Tests", "ClonedBehaviour", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
    XK_FIELD(weight, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace diagnostics_api_tests
{
    using namespace DiagnosticsApiTest;
    using KolviEngine::LogType;

    // Gives each test a new logger with the recording handler and an empty recorder. Tests that
    // change other static state, such as the assertion switch, the profiler events or the player
    // connection, have to restore it themselves.
    class DiagnosticsApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The runtime has to be up before internal calls are registered and before objects
            // such as the log handler are created.
            xk::test::EnsureRuntime();
            // SetUp runs before each test, but the initializer of a function-local static runs
            // once per process, so the calls are registered a single time.
            static const bool s_Registered = []
            {
                xk::AddInternalCall("KolviEngine.KolviLogWriter::WriteStringToKolviLogImpl",
                                    (const void*)&FakeWriteString);
                xk::AddInternalCall("KolviEngine.UnhandledExceptionHandler::MirandelUnhandledExceptionHandler",
                                    (const void*)&FakeReport);
                xk::AddInternalCall("KolviEngine.Debug::DrawLine_Injected", (const void*)&FakeDrawLine);
                return true;
            }();
            (void)s_Registered;
            g_Recorded = Recorded();
            // Dropping the cached logger makes get_logger() below supply another one. Without this
            // a filter set by an earlier test would still be in force and could swallow messages.
            KolviEngine::Debug::s_Logger = nullptr;
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<KolviEngine::ILogHandler>(xk::New<RecordingLogHandler>().get()));
        }
        // Logger and console writer are static and outlive the test, so they are dropped here to
        // keep the recording handler and an installed writer from reaching code that runs later.
        void TearDown() override
        {
            KolviEngine::Debug::s_Logger = nullptr;
            System::Console::s_Out = nullptr;
        }

        // Builds the argument array for a composite format: {0} is the boxed integer and {1} the
        // string, which may be null when the format does not use it. The unchecked writes are
        // within range because the length is fixed at two.
        static Ref<xk::Array<Ref<System::Object>>> Args(int32_t a, Ref<System::String> b)
        {
            Ref<xk::Array<Ref<System::Object>>> args = xk::Array<Ref<System::Object>>::New(2);
            args->at_unchecked(0) = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<int32_t>(), &a));
            args->at_unchecked(1) = b;
            return args;
        }
    };

    TEST_F(DiagnosticsApi, FormattedAndAssertionMessagesGoThroughTheLoggerWithTheirTypes)
    {
        using KolviEngine::Debug;
        // With arguments 3 and "four" the format becomes "3 of four". The warning after it leaves
        // its second argument unused, which is no error; it is asking for an argument that isn't
        // there that raises.
        Debug::LogErrorFormatted(nullptr, u"{0} of {1}"_s, Args(3, u"four"_s));
        Debug::LogWarningFormatted(nullptr, u"w{0}"_s, Args(1, nullptr));
        // The braces show that an assertion message is passed on as plain text. If it were itself
        // taken as the format, "{not a format}" could not come through unchanged.
        Debug::LogAssertMessage(u"{not a format}"_s);
        ASSERT_EQ(g_Recorded.lines.size(), 3u);
        EXPECT_EQ(g_Recorded.lines[0], "0:3 of four");
        EXPECT_EQ(g_Recorded.lines[1], "2:w1");
        EXPECT_EQ(g_Recorded.lines[2], "1:{not a format}");

        // A format that does not match its arguments raises from the call; the filter applies.
        EXPECT_THROW(Debug::LogErrorFormatted(nullptr, u"{5}"_s, Args(1, nullptr)),
                     xk::Thrown<System::FormatException>);
        // With the filter at Assert (1) the warning (2) is dropped and the assertion passes. The
        // count of four below therefore proves two things: the failed {5} call recorded nothing,
        // and neither did the filtered warning.
        xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())->set_filterLogType(LogType::Assert);
        Debug::LogWarningFormatted(nullptr, u"dropped"_s, Args(1, nullptr));
        Debug::LogAssertMessage(u"kept"_s);
        ASSERT_EQ(g_Recorded.lines.size(), 4u);
        EXPECT_EQ(g_Recorded.lines[3], "1:kept");
    }

    TEST_F(DiagnosticsApi, DirectionsAreDrawnAsLinesFromTheStart)
    {
        using KolviEngine::Color;
        using KolviEngine::Vector3;
        // The plain line takes its second vector as an end point, unlike the two calls after it.
        // The false depth flag reaches the internal call as 0.
        KolviEngine::Debug::DrawLine(Vector3(1, 2, 3), Vector3(4, 5, 6), Color(0, 0.5f, 0, 1), 2.0f, false);
        // The second vector is an offset from the start, so the end is (1,1,1) + (0,2,0) =
        // (1,3,1).
        KolviEngine::Debug::DrawDirection(Vector3(1, 1, 1), Vector3(0, 2, 0), Color(0, 0.25f, 0, 1), 3.0f, false);
        // Leaves out the last two arguments to pin their defaults: duration 0 and depth test on,
        // recorded as "0 1". The end is (1,1,1) + (-1,0,0) = (0,1,1).
        KolviEngine::Debug::DrawDirection(Vector3(1, 1, 1), Vector3(-1, 0, 0), Color(0, 1, 0, 1));
        ASSERT_EQ(g_Recorded.drawn.size(), 3u);
        EXPECT_EQ(g_Recorded.drawn[0], "1,2,3>4,5,6 0.5 2 0");
        EXPECT_EQ(g_Recorded.drawn[1], "1,1,1>1,3,1 0.25 3 0");
        EXPECT_EQ(g_Recorded.drawn[2], "1,1,1>0,1,1 1 0 1");
    }

    TEST_F(DiagnosticsApi, ConsoleOutputReachesTheEngineLogAsWrittenOnceInstalled)
    {
        // Installs the writer that the console calls below go through, so it has to come first.
        // The assertion after it stops the test if another writer is in place, since the remaining
        // checks would then say nothing.
        KolviEngine::ClassLibraryInitializer::Init();
        ASSERT_TRUE(xk::Is<KolviEngine::KolviLogWriter>(System::Console::get_Out()));
        System::Console::WriteLine(u"line"_s);
        System::Console::Write(u"part"_s);
        // Writing a null string must not reach the engine, not even as an empty entry; the
        // expected list goes straight from "part" to the exception text.
        System::Console::Write(Ref<System::String>());
        // An object is written by its text form, which for an exception without a stack trace is
        // the full class name and the message.
        System::Console::WriteLine(Ref<System::Object>(xk::New<System::ArgumentException>(u"shown"_s)));

        Ref<xk::Array<char16_t>> chars = xk::Array<char16_t>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            chars->at_unchecked(i) = char16_t(u'a' + i);
        Ref<System::IO::TextWriter> out = System::Console::get_Out();
        // The array holds a, b, c, d, so two characters from index 1 give "bc", delivered as one
        // entry and not letter by letter.
        out->Write(chars, 1, 2);
        out->Write(u'!');
        // Index 3 plus count 2 is 5, past the length of 4. The range is checked before output, so
        // the valid "d" isn't written either. A null array raises even though the count is 0.
        EXPECT_THROW(out->Write(chars, 3, 2), xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(out->Write(Ref<xk::Array<char16_t>>(), 0, 0), xk::Thrown<System::ArgumentNullException>);
        KolviEngine::KolviLogWriter::WriteText(nullptr);

        // A line and its end arrive as two entries. The null texts and the two calls that raise
        // have no entry, so an extra or partial write would make the comparison fail.
        const std::vector<std::string> expected = {"line", "\n", "part", "System.ArgumentException: shown",
                                                   "\n",   "bc", "!"};
        EXPECT_EQ(g_Recorded.console, expected);
        EXPECT_EQ(Utf8(out->get_Encoding()->get_WebName()), "utf-8");
    }

    TEST_F(DiagnosticsApi, AnExceptionEscapingAScriptThreadIsLoggedWithItsChainAndReported)
    {
        // Registering twice keeps one subscription: one report per exception.
        KolviEngine::UnhandledExceptionHandler::RegisterUECatcher();
        // The handler is subscribed to an event of the application domain, which outlives this
        // test; that is why it is removed at the end.
        KolviEngine::UnhandledExceptionHandler::RegisterUECatcher();
        Ref<System::Threading::Thread> worker =
            xk::New<System::Threading::Thread>(xk::MakeDelegate<System::Threading::ThreadStart>(&ThrowChain));
        worker->Start();
        // Join waits until the worker has ended, so its records are complete before this thread
        // reads them. Joining again must simply return, while starting a finished thread raises.
        worker->Join();
        worker->Join();
        EXPECT_THROW(worker->Start(), xk::Thrown<System::Threading::ThreadStateException>);

        // The chain is logged from the outside in: the exception that escaped comes first, then
        // the one it wraps.
        const std::vector<std::string> chain = {"InvalidOperationException: outer", "ArgumentException: inner"};
        EXPECT_EQ(g_Recorded.exceptions, chain);
        // One report covers the whole chain and carries the type and message of the outer
        // exception alone. A second subscription would show here as two reports.
        ASSERT_EQ(g_Recorded.reports.size(), 1u);
        EXPECT_EQ(g_Recorded.reports[0], "InvalidOperationException|outer");

        // Something that is no exception is reported without texts.
        System::AppDomain::get_CurrentDomain()->UnhandledException->Invoke(
            nullptr, xk::New<System::UnhandledExceptionEventArgs>(Ref<System::Object>(u"text"_s), false));
        ASSERT_EQ(g_Recorded.reports.size(), 2u);
        EXPECT_EQ(g_Recorded.reports[1], "<null>|<null>");
        // Removing the handler once is enough because the double registration left a single
        // subscription.
        System::AppDomain::get_CurrentDomain()->remove_UnhandledException(
            KolviEngine::UnhandledExceptionHandler::s_Handler);
    }

    TEST_F(DiagnosticsApi, TypeRedirectionTable)
    {
        using KolviEngine::ScriptingInternal::APIUpdating::APIUpdaterRuntimeHelpers;
        // One row per lookup. The three strings are the expected outputs, with "<null>" where the
        // helper has to hand back null.
        struct Case
        {
            xk::ClassInfo* klass;
            bool moved; // GetMovedFromAttributeDataForType, else GetObsoleteTypeRedirection
            bool found;
            const char* assembly;
            const char* ns;
            const char* name;
        };
        // Besides the well-formed attributes, some rows ask a type for the kind of attribute it
        // doesn't carry: RedirectedBare has no moved-from attribute and MovedOnce no obsolete one.
        // Both must give false without raising.
        const Case cases[] = {
            {xk::ClassOf<MovedOnce>(), true, true, "OldAssembly", "Old.Place", "OldName"},
            {xk::ClassOf<MovedTwice>(), true, false, "<null>", "<null>", "<null>"},
            {xk::ClassOf<RedirectedBare>(), true, false, "<null>", "<null>", "<null>"},
            {xk::ClassOf<RedirectedWithAssembly>(), false, true, "New.Assembly", "Outer.Inner", "Target"},
            {xk::ClassOf<RedirectedBare>(), false, true, "DiagnosticsApiTests", "Tests", "Target"},
            {xk::ClassOf<RedirectedUnclosed>(), false, false, "<null>", "<null>", "<null>"},
            {xk::ClassOf<ObsoleteWithoutTag>(), false, false, "<null>", "<null>", "<null>"},
            {xk::ClassOf<MovedOnce>(), false, false, "<null>", "<null>", "<null>"},
        };
        for (const Case& c : cases)
        {
            // The outputs start with a leftover value so that a helper which returns false without
            // writing them is caught: the rows that find nothing expect null, not "stale".
            Ref<System::String> assembly = u"stale"_s, ns = u"stale"_s, name = u"stale"_s;
            Ref<System::Type> type = xk::TypeObjectOf(c.klass);
            const bool found =
                c.moved ? APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(type, {&assembly}, {&ns}, {&name})
                        : APIUpdaterRuntimeHelpers::GetObsoleteTypeRedirection(type, {&assembly}, {&ns}, {&name});
            SCOPED_TRACE(Utf8(type->get_Name()));
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(Utf8(assembly), c.assembly);
            EXPECT_EQ(Utf8(ns), c.ns);
            EXPECT_EQ(Utf8(name), c.name);
        }
        Ref<System::String> assembly, ns, name;
        // A missing message is an error, unlike a message without the tag, for which the table
        // expects false.
        EXPECT_THROW(APIUpdaterRuntimeHelpers::GetObsoleteTypeRedirection(
                         xk::TypeObjectOf(xk::ClassOf<ObsoleteWithoutMessage>()), {&assembly}, {&ns}, {&name}),
                     xk::Thrown<System::NullReferenceException>);
    }

    TEST_F(DiagnosticsApi, ObjectStackIsLastInFirstOutBeyondItsFirstCapacity)
    {
        Ref<KolviEngine::ObjectStack> stack = xk::New<KolviEngine::ObjectStack>();
        EXPECT_THROW(stack->Pop(), xk::Thrown<System::InvalidOperationException>);
        EXPECT_THROW(stack->Peek(), xk::Thrown<System::InvalidOperationException>);
        // Pushes the texts "0" to "24" with a null in place of "7". A null is an ordinary element:
        // it counts, can be searched for and takes its turn when popped.
        for (int32_t i = 0; i < 25; ++i)
            stack->Push(i == 7 ? Ref<System::Object>()
                               : Ref<System::Object>(xk::NewStringUtf8(std::to_string(i).c_str())));
        EXPECT_EQ(stack->get_Count(), 25);
        EXPECT_TRUE(stack->Contains(nullptr));
        // The text searched for is built separately from the pushed one, so it is found by its
        // letters and not by identity. "25" is the first text past the end of the loop and must be
        // missing.
        EXPECT_TRUE(stack->Contains(u"12"_s));
        EXPECT_FALSE(stack->Contains(u"25"_s));
        EXPECT_EQ(Utf8(xk::Cast<System::String>(stack->Peek())), "24");
        // Pops all 25 in reverse order of pushing, from "24" down to "0"; a slip while the storage
        // grew would show as a wrong text or order.
        for (int32_t i = 24; i >= 0; --i)
        {
            Ref<System::Object> top = stack->Pop();
            EXPECT_EQ(i == 7 ? "<null>" : Utf8(xk::Cast<System::String>(top)), i == 7 ? "<null>" : std::to_string(i));
        }
        EXPECT_EQ(stack->get_Count(), 0);
        // Clear has to remove the element itself as well as reset the count, so that a search
        // after it no longer finds the text.
        stack->Push(u"again"_s);
        stack->Clear();
        EXPECT_EQ(stack->get_Count(), 0);
        EXPECT_FALSE(stack->Contains(u"again"_s));
    }

    // ---- assertions

    TEST_F(DiagnosticsApi, AssertionsThrowOrLogByTheSwitch)
    {
        using KolviEngine::Assertions::Assert;
        using KolviEngine::Assertions::AssertionException;
        // The rest of the test relies on the switch starting at true. It is static, so a failure
        // here points to code that ran earlier and left it off.
        ASSERT_TRUE(Assert::raiseExceptions);
        EXPECT_NO_THROW(Assert::AreEqual(3, 3));
        try
        {
            // The exception is caught by hand because its text is checked too. The message puts
            // the second argument first, so AreEqual(3, 4) reads "4 == 3". If nothing is thrown,
            // the next line reports the failure.
            Assert::AreEqual(3, 4);
            ADD_FAILURE() << "no exception";
        }
        catch (const xk::Thrown<AssertionException>& e)
        {
            EXPECT_EQ(Utf8(e.get()->get_Message()),
                      "Assertion failure. Values are expected to be equal.\nExpected: 4 == 3");
        }
        // The user message follows the composed text; without one the text stands alone.
        Ref<AssertionException> with = xk::New<AssertionException>(u"base"_s, u"user"_s);
        EXPECT_EQ(Utf8(with->get_Message()), "base\nuser");
        Ref<AssertionException> without = xk::New<AssertionException>(u"base"_s, nullptr);
        EXPECT_EQ(Utf8(without->get_Message()), "base");
        // Engine objects: two nulls are equal.
        EXPECT_NO_THROW(Assert::AreEqual(Ref<KolviEngine::Object>(), Ref<KolviEngine::Object>(), nullptr));
        // Other values compare by the default equality: two texts by their letters, not by
        // being one object, and a NaN equals a NaN.
        const Ref<System::String> text = xk::NewStringUtf8("text");
        EXPECT_NO_THROW(Assert::AreEqual(text, xk::NewStringUtf8("text"), nullptr));
        EXPECT_THROW(Assert::AreEqual(text, xk::NewStringUtf8("other"), nullptr), xk::Thrown<AssertionException>);
        EXPECT_THROW(Assert::AreEqual(text, Ref<System::String>(), nullptr), xk::Thrown<AssertionException>);
        // NaN == NaN is false for the built-in operator, so this case fails if the comparison is
        // ever changed to ==. NaN against an ordinary number must still differ.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_NO_THROW(Assert::AreEqual(nan, nan, nullptr));
        EXPECT_THROW(Assert::AreEqual(1.5f, nan, nullptr), xk::Thrown<AssertionException>);
        EXPECT_THROW(Assert::AreEqual(1.5f, 2.5f, nullptr), xk::Thrown<AssertionException>);

        // From here a failed assertion is logged at level 1 and the call returns, so all three
        // calls run one after another.
        Assert::raiseExceptions = false;
        Assert::Fail(nullptr, u"user"_s);
        Assert::AreEqual(1, 2);
        Assert::Fail(u"plain"_s, nullptr);
        // Switched back before the checks, because a failing ASSERT_EQ returns from the test at
        // once and would leave the switch off for later tests.
        Assert::raiseExceptions = true;
        ASSERT_EQ(g_Recorded.lines.size(), 3u);
        // A null message is replaced by "Assertion failed". In the logged text the user message
        // comes first, the reverse of the order in the exception's own message above.
        EXPECT_EQ(g_Recorded.lines[0], "1:user\nAssertion failed");
        EXPECT_EQ(g_Recorded.lines[1], "1:Assertion failure. Values are expected to be equal.\nExpected: 2 == 1");
        EXPECT_EQ(g_Recorded.lines[2], "1:plain");
    }

    // ---- memory snapshot metadata

    std::vector<uint8_t> Bytes(Ref<xk::Array<uint8_t>> a)
    {
        // A null array becomes an empty vector, so callers can compare results without a null
        // check of their own.
        return a ? std::vector<uint8_t>(a->begin(), a->begin() + a->get_Length()) : std::vector<uint8_t>();
    }

    TEST_F(DiagnosticsApi, SnapshotMetadataBlobs)
    {
        using KolviEngine::Profiling::Memory::Experimental::MemoryProfiler;
        using KolviEngine::Profiling::Memory::Experimental::SnapshotMetadata;
        // With nobody subscribed there is no metadata at all, not a block of zero lengths.
        MemoryProfiler::s_MetadataRequested = nullptr;
        EXPECT_TRUE(Bytes(MemoryProfiler::PrepareMetadata()).empty());

        MemoryProfiler::s_MetadataRequested =
            xk::MakeDelegate<System::Action1<Ref<SnapshotMetadata>>>([](Ref<SnapshotMetadata>) {});
        // A subscriber that fills in nothing still yields three empty sections, each a 4-byte
        // length of zero: 3 * 4 = 12 bytes.
        EXPECT_EQ(Bytes(MemoryProfiler::PrepareMetadata()), std::vector<uint8_t>(12, 0));

        MemoryProfiler::s_MetadataRequested = xk::MakeDelegate<System::Action1<Ref<SnapshotMetadata>>>(
            [](Ref<SnapshotMetadata> data) { data->description = u"ab"_s; });
        // A section is its length in characters, low byte first, followed by the text as two bytes
        // per character. "ab" gives length 2 and then 61 00 62 00, so the total is 4 + 4 + two
        // empty sections of 4 = 16 bytes.
        EXPECT_EQ(Bytes(MemoryProfiler::PrepareMetadata()),
                  (std::vector<uint8_t>{2, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        MemoryProfiler::s_MetadataRequested = xk::MakeDelegate<System::Action1<Ref<SnapshotMetadata>>>(
            [](Ref<SnapshotMetadata> data) { data->platformName = u"\u0101"_s; });
        // The platform name is the second section, after the empty description. Its one character,
        // U+0101, is length 1 but takes two bytes, so the blob is 4 + (4 + 2) + 4 = 14 bytes. A
        // length counted in bytes would show here as 2.
        EXPECT_EQ(Bytes(MemoryProfiler::PrepareMetadata()),
                  (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0}));
        // The event is static, so the subscriber is removed to keep it from running for a later
        // snapshot.
        MemoryProfiler::s_MetadataRequested = nullptr;

        // The finish callback is one-shot.
        static int calls = 0;
        calls = 0;
        MemoryProfiler::s_SnapshotFinished = xk::MakeDelegate<System::Action2<Ref<System::String>, bool>>(
            [](Ref<System::String> path, bool result)
            {
                EXPECT_EQ(Utf8(path), "/snap");
                EXPECT_TRUE(result);
                ++calls;
            });
        // The first call runs the callback and drops it, so the second, with the same arguments,
        // finds nobody to tell and the count stays at 1.
        MemoryProfiler::FinalizeSnapshot(u"/snap"_s, true);
        MemoryProfiler::FinalizeSnapshot(u"/snap"_s, true);
        EXPECT_EQ(calls, 1);
    }

    // ---- playable handles

    // A video clip playable is its handle: the same node under another version is another
    // playable.
    TEST_F(DiagnosticsApi, VideoClipPlayablesAreEqualOnlyWithTheSameVersion)
    {
        using KolviEngine::Experimental::Video::VideoClipPlayable;
        // The two integers merely supply distinct addresses to serve as nodes; their values play
        // no part.
        int node = 0, other = 0;
        const VideoClipPlayable a{{&node, 6}}, same{{&node, 6}}, newer{{&node, 8}}, elsewhere{{&other, 6}};
        VideoClipPlayable copy = a;
        EXPECT_TRUE(copy.Equals(same));
        EXPECT_FALSE(copy.Equals(newer));
        EXPECT_FALSE(copy.Equals(elsewhere));
        EXPECT_TRUE(copy.GetHandle() == same.m_Handle);
        EXPECT_NE(xk::TypeOf<VideoClipPlayable>().raw(), nullptr);
    }

    TEST_F(DiagnosticsApi, PlayableHandlesCompareNodeAndWholeVersion)
    {
        using KolviEngine::Playables::Playable;
        using KolviEngine::Playables::PlayableAsset;
        using KolviEngine::Playables::PlayableBinding;
        using KolviEngine::Playables::PlayableHandle;
        using KolviEngine::Playables::PlayableOutputHandle;
        int node = 0;
        // Versions 4 and 5 differ in the lowest bit alone, so a comparison that masked that bit
        // would take a and b for the same handle.
        PlayableHandle a{&node, 4}, b{&node, 5}, c{&node, 4};
        EXPECT_FALSE(PlayableHandle::CompareVersion(a, b)) << "bit 0 of the version counts";
        EXPECT_TRUE(PlayableHandle::CompareVersion(a, c));
        EXPECT_TRUE(a.Equals(c));
        EXPECT_FALSE(a.Equals(Ref<System::Object>()));
        // The boxed integer 4 equals the version of a, yet it is not a handle. The type of a boxed
        // value has to match before its contents are compared; a null object is likewise unequal
        // and doesn't raise.
        EXPECT_FALSE(a.Equals(xk::BoxArgument(int32_t(4))));
        EXPECT_TRUE(a.Equals(xk::BoxArgument(c)));
        EXPECT_FALSE(a.Equals(xk::BoxArgument(b)));
        EXPECT_TRUE(PlayableHandle::get_Null() == PlayableHandle());
        PlayableOutputHandle o{&node, 2};
        EXPECT_TRUE(o.Equals(xk::BoxArgument(PlayableOutputHandle{&node, 2})));
        // The boxed value is a handle of the other kind, and sharing the same node does not make
        // the two equal.
        EXPECT_FALSE(o.Equals(xk::BoxArgument(a)));

        // The null playable, and a null asset asked by the engine for a playable.
        EXPECT_TRUE(Playable::get_Null().Equals(Playable()));
        // Starts out with a real handle, so the check below proves that the call overwrites the
        // result with the null playable and doesn't just leave it untouched.
        Playable made;
        made.m_Handle = a;
        PlayableAsset::Internal_CreatePlayable(nullptr, {}, nullptr, &made);
        EXPECT_TRUE(made.Equals(Playable::get_Null()));
        EXPECT_TRUE(std::isinf(PlayableBinding::DefaultDuration));

        // An output maker with two subscribers runs both in order; the last one's output counts.
        static std::vector<std::string> s_Made;
        // The list is static because the delegates are made from lambdas without captures. It is
        // cleared so that a repeated run in the same process starts empty.
        s_Made.clear();
        using Maker = PlayableBinding::CreateOutputMethod;
        Ref<Maker> first = xk::MakeDelegate<Maker>(
            [](KolviEngine::Playables::PlayableGraph, Ref<System::String> name)
            {
                s_Made.push_back("first " + Utf8(name));
                return KolviEngine::Playables::PlayableOutput();
            });
        Ref<Maker> second = xk::MakeDelegate<Maker>(
            [](KolviEngine::Playables::PlayableGraph, Ref<System::String> name)
            {
                s_Made.push_back("second " + Utf8(name));
                KolviEngine::Playables::PlayableOutput out;
                // Version 9 marks this output, so the result of the combined call can be traced to
                // the second maker.
                out.m_Handle = PlayableOutputHandle{nullptr, 9};
                return out;
            });
        Ref<Maker> both = xk::Cast<Maker>(System::Delegate::Combine(first, second));
        const KolviEngine::Playables::PlayableOutput output = both->Invoke({}, u"track"_s);
        EXPECT_EQ(s_Made, (std::vector<std::string>{"first track", "second track"}));
        EXPECT_EQ(output.m_Handle.m_Version, 9u);
    }

    // A behaviour's clone is a new object of its own class with its fields copied; changing
    // one leaves the other as it was. Strings and arrays are not cloned member by member.
    TEST_F(DiagnosticsApi, APlayableBehaviourClonesMemberByMember)
    {
        Ref<ClonedBehaviour> original = xk::New<ClonedBehaviour>();
        original->count = 7;
        original->name = u"walk"_s;
        original->weight = 0.25;
        Ref<System::Object> copy = original->Clone();
        // The clone comes back as a plain object. The cast together with the assertion after it
        // makes sure it is of the derived class before its fields are read.
        Ref<ClonedBehaviour> clone = xk::As<ClonedBehaviour>(copy);
        ASSERT_TRUE(clone);
        EXPECT_NE(clone.raw(), original.raw());
        EXPECT_EQ(clone->count, 7);
        // The copy is shallow: the string is not duplicated, both objects refer to the same one.
        // Giving the clone another name later replaces its reference and leaves the original's
        // alone.
        EXPECT_EQ(clone->name.raw(), original->name.raw());
        EXPECT_EQ(clone->weight, 0.25);
        EXPECT_EQ(Utf8(copy->GetType()->get_Name()), "ClonedBehaviour");
        clone->count = 8;
        clone->name = u"run"_s;
        EXPECT_EQ(original->count, 7);
        EXPECT_EQ(Utf8(original->name), "walk");
        EXPECT_THROW((u"text"_s)->MemberwiseClone(), xk::Thrown<System::NotSupportedException>);
        EXPECT_THROW(Ref<System::Object>(xk::Array<int32_t>::New(2))->MemberwiseClone(),
                     xk::Thrown<System::NotSupportedException>);
    }

    // ---- GUIDs and the player connection

    TEST_F(DiagnosticsApi, GuidTexts)
    {
        struct Case
        {
            const char* text;
            bool parses;
        };
        const char* canonical = "0f8fad5b-d9cb-469f-a165-70867728950e";
        // Accepted are upper or lower case, the form without hyphens, a matching pair of braces or
        // parentheses, and spaces around the text. Rejected are one digit too few or too many,
        // another character in place of a hyphen, a letter that is no hex digit, a brace closed by
        // a parenthesis, and an empty text.
        const Case cases[] = {
            {"0f8fad5b-d9cb-469f-a165-70867728950e", true},    {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
            {"0f8fad5bd9cb469fa16570867728950e", true},        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
            {"(0f8fad5b-d9cb-469f-a165-70867728950e)", true},  {"  0f8fad5b-d9cb-469f-a165-70867728950e ", true},
            {"0f8fad5b-d9cb-469f-a165-70867728950", false},    {"0f8fad5b-d9cb-469f-a165-70867728950e0", false},
            {"0f8fad5b+d9cb-469f-a165-70867728950e", false},   {"0f8fad5g-d9cb-469f-a165-70867728950e", false},
            {"{0f8fad5b-d9cb-469f-a165-70867728950e)", false}, {"", false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            System::Guid g;
            // Both entry points are checked on the same text: where TryParse returns false, Parse
            // must raise. Whatever form was accepted, printing gives the lower-case hyphenated one
            // without brackets.
            EXPECT_EQ(c.parses, System::Guid::TryParse(xk::NewStringUtf8(c.text), g));
            if (c.parses)
                EXPECT_EQ(Utf8(g.ToString()), canonical);
            else
                EXPECT_THROW(System::Guid::Parse(xk::NewStringUtf8(c.text)), xk::Thrown<System::FormatException>);
        }
        EXPECT_EQ(Utf8(System::Guid::get_Empty().ToString()), "00000000-0000-0000-0000-000000000000");
        EXPECT_THROW(System::Guid::Parse(nullptr), xk::Thrown<System::ArgumentNullException>);
    }

    namespace player_connection
    {
        // Kept apart from g_Recorded and so not reset by the fixture; the test clears it itself
        // before it starts.
        std::vector<std::string> g_Native; // "call:guid text"
        void NativeRegister(Ref<System::String> id)
        {
            g_Native.push_back("register:" + Utf8(id));
        }
        void NativeUnregister(Ref<System::String> id)
        {
            g_Native.push_back("unregister:" + Utf8(id));
        }
        void NativeSend(Ref<System::String> id, Ref<xk::Array<uint8_t>>, int32_t player)
        {
            g_Native.push_back("send:" + Utf8(id) + " to " + std::to_string(player));
        }
        // Returns 0, so the managed TrySend has to report false. The player number is left out of
        // the entry, unlike for a plain send.
        int32_t NativeTrySend(Ref<System::String> id, Ref<xk::Array<uint8_t>>, int32_t)
        {
            g_Native.push_back("try:" + Utf8(id));
            return 0;
        }
        // Exists to be noticed: the expected list holds no "poll", which proves that a wait of
        // zero time returns without polling.
        void NativePoll()
        {
            g_Native.push_back("poll");
        }
        void NativeInitialize()
        {
            g_Native.push_back("initialize");
        }
        // Answers that nothing is connected. It records nothing, so asking for the state adds no
        // entry to the expected sequence.
        int32_t NativeIsConnected()
        {
            return 0;
        }
        void NoOp(Ref<System::Object>) {}
        void NoHideFlags(Ref<System::Object>, int32_t) {}
    } // namespace player_connection

    // Declared ahead because the test calls it from inside a try block, while the body stands
    // below.
    void RunPlayerConnectionCase();

    TEST_F(DiagnosticsApi, PlayerConnectionKeepsItsBookkeepingWithoutAPeer)
    {
        using namespace KolviEngine::Networking::PlayerConnection;
        using namespace player_connection;
        // These calls are registered by the one test that needs them. That has to happen before
        // the connection object is created, since creating it goes through the ScriptableObject
        // call in this list.
        static const bool s_Registered = []
        {
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::RegisterInternal", (const void*)&NativeRegister);
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::UnregisterInternal",
                                (const void*)&NativeUnregister);
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::SendMessage", (const void*)&NativeSend);
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::TrySendMessage", (const void*)&NativeTrySend);
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::PollInternal", (const void*)&NativePoll);
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::Initialize", (const void*)&NativeInitialize);
            xk::AddInternalCall("KolviEngine.PlayerConnectionInternal::IsConnected", (const void*)&NativeIsConnected);
            xk::AddInternalCall("KolviEngine.ScriptableObject::CreateScriptableObject", (const void*)&NoOp);
            xk::AddInternalCall("KolviEngine.Object::set_hideFlags", (const void*)&NoHideFlags);
            return true;
        }();
        (void)s_Registered;
        g_Native.clear();
        try
        {
            RunPlayerConnectionCase();
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            // Names the managed class and message in the failure, which the test framework could
            // not do for an exception type it doesn't know.
            ADD_FAILURE() << Utf8(xk::TypeObjectOf(e.get()->klass_)->get_Name()) << ": "
                          << Utf8(e.get()->get_Message());
        }
    }

    void RunPlayerConnectionCase()
    {
        using namespace KolviEngine::Networking::PlayerConnection;
        using namespace player_connection;
        // The engine makes the singleton; here it is made directly.
        PlayerConnection::s_Instance = xk::New<PlayerConnection>();
        Ref<PlayerConnection> connection = PlayerConnection::get_Instance();
        // Enabling a second time must not initialize again; the expected native calls contain
        // "initialize" once.
        connection->OnEnable();
        connection->OnEnable();

        // Parsed from the same lower-case text that is held in the string after it, so the id
        // should come back in exactly this form in the native calls and the log line.
        const System::Guid id = System::Guid::Parse(u"00000000-0000-0000-0000-0000000000aa"_s);
        const std::string text = "00000000-0000-0000-0000-0000000000aa";
        static std::vector<std::string> s_Heard;
        s_Heard.clear();
        Ref<MessageCallback> first = xk::MakeDelegate<MessageCallback>(
            [](Ref<PlayerMessageArgs> a)
            { s_Heard.push_back("first " + std::to_string(a->playerId) + (a->data ? " data" : " null")); });
        Ref<MessageCallback> second = xk::MakeDelegate<MessageCallback>(
            [](Ref<PlayerMessageArgs> a) { s_Heard.push_back("second " + std::to_string(a->playerId)); });
        connection->Register(id, first);
        connection->Register(id, second);
        // Listeners for one id share an entry that counts them, so the engine is asked to register
        // the id once, not per listener.
        ASSERT_EQ(connection->m_Events->m_Subscriptions->get_Count(), 1);
        EXPECT_EQ(connection->m_Events->m_Subscriptions->At(0)->m_SubscriberCount, 2);

        // The engine delivers a message without payload, and one nobody listens to.
        PlayerConnection::MessageCallbackInternal(nullptr, 0, 7, xk::NewStringUtf8(text.c_str()));
        PlayerConnection::MessageCallbackInternal(nullptr, 0, 7, u"00000000-0000-0000-0000-0000000000bb"_s);
        // Listeners run in the order they registered, with the player number 7 passed through. The
        // null data pointer arrives as null data, not as an empty array.
        EXPECT_EQ(s_Heard, (std::vector<std::string>{"first 7 null", "second 7"}));
        ASSERT_EQ(g_Recorded.lines.size(), 1u);
        // A message without a listener is logged at level 0 and doesn't raise.
        EXPECT_EQ(g_Recorded.lines[0], "0:No actions found for messageId: 00000000-0000-0000-0000-0000000000bb");

        // One of two listeners goes, so the entry stays. Removing the second drops the entry, and
        // at that point the id is unregistered with the engine.
        connection->Unregister(id, first);
        EXPECT_EQ(connection->m_Events->m_Subscriptions->get_Count(), 1);
        connection->Unregister(id, second);
        EXPECT_EQ(connection->m_Events->m_Subscriptions->get_Count(), 0);

        // Sends are dropped, nothing is connected, a wait of no time polls nothing.
        connection->Send(id, nullptr);
        EXPECT_FALSE(connection->TrySend(id, nullptr));
        EXPECT_FALSE(connection->get_connected());
        // An empty id is refused before the internal call is reached, so neither of these two
        // calls leaves a trace in g_Native.
        EXPECT_THROW(connection->Send(System::Guid(), nullptr), xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(connection->Register(System::Guid(), first), xk::Thrown<System::ArgumentException>);
        // Waiting listens for the id while it lasts, which causes the final register and
        // unregister pair in the list below. The count returns to 0, so a wait that ends without a
        // message leaves no listener behind.
        EXPECT_FALSE(connection->BlockUntilReceived(id, 0));
        EXPECT_EQ(connection->m_Events->m_Subscriptions->get_Count(), 0);
        EXPECT_EQ(g_Native, (std::vector<std::string>{"initialize", "register:" + text, "unregister:" + text,
                                                      "send:" + text + " to 0", "try:" + text, "register:" + text,
                                                      "unregister:" + text}));

        // Players connected before a listener came are told to it at once, in order.
        static std::vector<int32_t> s_Players;
        s_Players.clear();
        // Players 1 and 2 connect while nobody listens; their ids are remembered and replayed when
        // the listener is added. Player 3 connects afterwards and is told directly.
        PlayerConnection::ConnectedCallbackInternal(1);
        PlayerConnection::ConnectedCallbackInternal(2);
        connection->AddConnectionListener(
            xk::MakeDelegate<PlayerIdCallback>([](int32_t player) { s_Players.push_back(player); }));
        PlayerConnection::ConnectedCallbackInternal(3);
        EXPECT_EQ(s_Players, (std::vector<int32_t>{1, 2, 3}));
        // Negating the number lets both listeners share one list while keeping connects and
        // disconnects apart. Unlike on connecting, nothing is replayed when this listener is
        // added.
        connection->AddDisconnectionListener(
            xk::MakeDelegate<PlayerIdCallback>([](int32_t player) { s_Players.push_back(-player); }));
        PlayerConnection::DisconnectedCallback(9); // not connected: still told
        PlayerConnection::DisconnectedCallback(2);
        EXPECT_EQ(s_Players, (std::vector<int32_t>{1, 2, 3, -9, -2}));
        // Three players connected and 2 left, so 1 and 3 remain. The notice for 9 reached the
        // listener but removed nothing.
        EXPECT_EQ(connection->m_PlayerIds->get_Count(), 2);
        // The instance is static, so it is released here to keep its listeners from outliving the
        // test.
        PlayerConnection::s_Instance = nullptr;
    }
} // namespace diagnostics_api_tests
