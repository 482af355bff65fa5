// The native side of the logging, time, preference and touch calls, called
// through the runtime's internal-call table as managed code would call them.
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace export_bindings_tests
{
    // Looks up a bound call by its managed name and gives it the type Fn. The cast checks nothing:
    // an Fn that differs from the bound function still compiles and then calls it with the wrong
    // arguments.
    template <class Fn> Fn Bound(const char* name)
    {
        return reinterpret_cast<Fn>(const_cast<void*>(ScriptingRuntime::ResolveInternalCall(name)));
    }

    class ExportBindingsTest : public ScriptingTest
    {
      protected:
        // This hides the base class's function of the same name, and the test framework calls only
        // this one, so the base set-up has to be called by hand.
        static void SetUpTestSuite()
        {
            // Modules before the scripting classes, as at start-up: the class
            // tables built by the first suite only know the modules registered by then.
            RegisterTransformModule();
            ScriptingTest::SetUpTestSuite();
            // These four run directly, after the base set-up, and write to the table at once. A
            // test here that needs a call from another group must add that group's registrar.
            RegisterDebugBindings();
            RegisterTimeBindings();
            RegisterPlayerPrefsBindings();
            RegisterInputBindings();
        }
    };

    // Posts three entries: main thread with a context, main thread with nulls, and worker thread
    // with a context. Comparing the first with the third shows that the thread alone decides
    // whether the ID is kept.
    TEST_F(ExportBindingsTest, InternalLog_PostsOneEntryWithContextOnlyOnTheMainThread)
    {
        typedef void (*InternalLog)(int32_t, int32_t, ScriptingStringPtr, ScriptingObjectPtr);
        InternalLog log = Bound<InternalLog>("KolviEngine.DebugLogHandler::Internal_Log");
        ASSERT_NE(log, nullptr);
        GameObject* go = MakeGameObject("Context");
        ScriptingObjectPtr context = Scripting::GetManagedWrapperForObject(go);
        ASSERT_NE(context, nullptr);

        log(3, 0, ScriptingStringNew("hello"), context);
        log(0, 0, nullptr, nullptr);
        // The message is null, so the test creates no managed string on the worker. The lambda
        // borrows log and context by reference, which holds because the join comes before they go
        // out of scope.
        std::thread worker([&]() { log(2, 1, nullptr, context); });
        // Waiting here also guarantees that the worker's entry is in the list before it is counted
        // and read as the third one.
        worker.join();

        // An ASSERT and not an EXPECT: with fewer entries the indexing below would read past the
        // end.
        ASSERT_EQ(Logs().size(), 3u);
        EXPECT_EQ(Logs()[0].message, "hello");
        EXPECT_EQ(Logs()[0].mode, 0x400 | 0x4000);
        EXPECT_EQ(Logs()[0].instanceID, go->GetInstanceID());
        EXPECT_EQ(Logs()[1].message, "");
        EXPECT_EQ(Logs()[1].mode, 0x100 | 0x4000);
        EXPECT_EQ(Logs()[1].instanceID, 0);
        // Level 2 gives 0x200 and options 1 adds 0x40000; 0x4000 is present in all three entries.
        EXPECT_EQ(Logs()[2].mode, 0x200 | 0x40000 | 0x4000);
        EXPECT_EQ(Logs()[2].instanceID, 0);
    }

    // Lives at namespace scope because the console hook is a plain function pointer and cannot
    // carry captured state.
    std::string s_Console;
    int CaptureConsole(int, const char* format, va_list args)
    {
        // Holds 255 characters and the terminator; vsnprintf cuts off longer text, so texts
        // written by a test through this hook must stay shorter.
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        s_Console += text;
        return 0;
    }

    TEST_F(ExportBindingsTest, ConsoleTextIsPrintedAsItStandsWithoutALogEntry)
    {
        typedef void (*WriteString)(ScriptingStringPtr);
        WriteString write = Bound<WriteString>("KolviEngine.KolviLogWriter::WriteStringToKolviLogImpl");
        ASSERT_NE(write, nullptr);
        s_Console.clear();
        // Console output and the hook are set for this test and reset before the checks, so
        // neither stays on for the tests that follow.
        SetLogConsoleOutputEnabled(true);
        SetConsoleLogHook(&CaptureConsole);
        // The percent sign and the braces would come out changed if the text were taken for a
        // format.
        write(ScriptingStringNew("100% {0} no line end"));
        write(ScriptingStringNew("\n"));
        write(nullptr);
        SetConsoleLogHook(nullptr);
        SetLogConsoleOutputEnabled(false);
        // The three writes join to exactly this: the first text, the separate line end, and
        // nothing for null. An added line end would show up as a second "\n".
        EXPECT_EQ(s_Console, "100% {0} no line end\n");
        EXPECT_TRUE(Logs().empty());
    }

    std::vector<std::string> s_Reports;
    // Joins the texts with "|" so that empty ones stay visible: "bad" without a stack ends in
    // "bad|". Building a std::string from a null pointer is not allowed, so this relies on the
    // binding passing empty texts instead.
    void RecordReport(const char* type, const char* message, const char* stack)
    {
        s_Reports.push_back(std::string(type) + "|" + message + "|" + stack);
    }

    TEST_F(ExportBindingsTest, UnhandledExceptionReportsReachThePlatformOnlyFromTheMainThread)
    {
        typedef void (*Report)(ScriptingStringPtr, ScriptingStringPtr, ScriptingStringPtr);
        Report report = Bound<Report>("KolviEngine.UnhandledExceptionHandler::MirandelUnhandledExceptionHandler");
        ASSERT_NE(report, nullptr);
        s_Reports.clear();
        {
            // Replaces only the crash report. This version returns instead of ending the process,
            // which lets the test go on and send a second report.
            struct Shell : NullShellServices
            {
                void RecordExceptionAndCrash(const char* type, const char* message, const char* stack) override
                {
                    RecordReport(type, message, stack);
                }
            } shell;
            // Declared after shell and therefore destroyed before it, so the scope never outlasts
            // the object it points to.
            ScopedService<ShellServices> scoped(&shell);
            // Made here: the worker is no thread of the collector's and must not allocate.
            ScriptingStringPtr a = ScriptingStringNew("A"), b = ScriptingStringNew("b"), c = ScriptingStringNew("c");
            std::thread worker([&]() { report(a, b, c); });
            worker.join();
            // Checked before the main thread reports anything, so an empty list can only mean that
            // the worker's report was dropped.
            EXPECT_TRUE(s_Reports.empty());
            report(ScriptingStringNew("ArgumentException"), ScriptingStringNew("bad"), nullptr);
            // Three null strings must arrive as three empty texts, which gives "||".
            report(nullptr, nullptr, nullptr);
        }
        const std::vector<std::string> expected = {"ArgumentException|bad|", "||"};
        EXPECT_EQ(s_Reports, expected);
    }

    TEST_F(ExportBindingsTest, InertDiagnosticsCallsAnswerAsDisconnected)
    {
        typedef int32_t (*Query)();
        typedef int32_t (*TrySend)(ScriptingStringPtr, ScriptingArrayPtr, int32_t);
        EXPECT_EQ(Bound<Query>("KolviEngine.PlayerConnectionInternal::IsConnected")(), 0);
        EXPECT_EQ(Bound<TrySend>("KolviEngine.PlayerConnectionInternal::TrySendMessage")(ScriptingStringNew("id"),
                                                                                         nullptr, 0),
                  0);
        // These four share the signature without arguments or result, so one function type serves
        // for all of them.
        for (const char* name :
             {"KolviEngine.PlayerConnectionInternal::Initialize", "KolviEngine.PlayerConnectionInternal::PollInternal",
              "KolviEngine.PlayerConnectionInternal::DisconnectAll", "KolviEngine.Profiling.Profiler::EndSample"})
        {
            // The name is added to the failure text, since the line alone would not tell which of
            // the four calls is unbound.
            ASSERT_NE(Bound<void (*)()>(name), nullptr) << name;
            Bound<void (*)()>(name)();
        }
        // Both arguments are null: the binding has to accept a sample without a name or an object.
        Bound<void (*)(ScriptingStringPtr, ScriptingObjectPtr)>("KolviEngine.Profiling.Profiler::BeginSampleImpl")(
            nullptr, nullptr);
        EXPECT_TRUE(Logs().empty());
    }

    TEST_F(ExportBindingsTest, TimeReadsZeroBeforeTheTimeManagerExists)
    {
        // A precondition of the test: with a time manager present, zeros below would say nothing
        // about the case without one.
        ASSERT_EQ(GetManagerFromContext(kTimeManager), nullptr);
        EXPECT_EQ(Bound<float (*)()>("KolviEngine.Time::get_time")(), 0.0f);
        EXPECT_EQ(Bound<float (*)()>("KolviEngine.Time::get_deltaTime")(), 0.0f);
        EXPECT_EQ(Bound<int32_t (*)()>("KolviEngine.Time::get_frameCount")(), 0);
    }

    TEST_F(ExportBindingsTest, PreferencesMapNullKeysToTheEmptyKeyAndAtSignsToUnderscores)
    {
        typedef int32_t (*TrySetInt)(ScriptingStringPtr, int32_t);
        typedef int32_t (*GetInt)(ScriptingStringPtr, int32_t);
        typedef int32_t (*HasKey)(ScriptingStringPtr);
        TrySetInt trySetInt = Bound<TrySetInt>("KolviEngine.PlayerPrefs::TrySetInt");
        GetInt getInt = Bound<GetInt>("KolviEngine.PlayerPrefs::GetInt");
        HasKey hasKey = Bound<HasKey>("KolviEngine.PlayerPrefs::HasKey");
        // Empties the store first, so that values left by an earlier test cannot answer the reads
        // below.
        Bound<void (*)()>("KolviEngine.PlayerPrefs::DeleteAll")();

        // The value 5 is stored under a null key and read back under the empty string, which shows
        // that both name the same entry.
        EXPECT_EQ(trySetInt(nullptr, 5), 1);
        EXPECT_EQ(getInt(ScriptingStringNew(""), 0), 5);
        // Stored as "a@b" and read as "a_b": finding 7 there shows that the key is changed on the
        // way in. The two spellings therefore share one entry.
        EXPECT_EQ(trySetInt(ScriptingStringNew("a@b"), 7), 1);
        EXPECT_EQ(getInt(ScriptingStringNew("a_b"), 0), 7);
        EXPECT_EQ(hasKey(ScriptingStringNew("a_b")), 1);
        EXPECT_EQ(hasKey(ScriptingStringNew("missing")), 0);
        // The default is -3 and not 0, so the result can only be the caller's own default and not
        // a zeroed value.
        EXPECT_EQ(getInt(ScriptingStringNew("missing"), -3), -3);
        Bound<void (*)()>("KolviEngine.PlayerPrefs::DeleteAll")();
        EXPECT_EQ(hasKey(ScriptingStringNew("a_b")), 0);
    }

    int32_t TwoTouches()
    {
        return 2;
    }
    // Refuses index 0 although TwoTouches counts it. That gives the test an index that is within
    // range but has no touch, a different failure from an index out of range.
    bool SecondTouchOnly(int32_t index, Touch& destination)
    {
        if (index != 1)
            return false;
        // The three fields get different values, so a copy that mixed up their positions would be
        // noticed.
        destination.fingerId = 9;
        destination.tapCount = 3;
        destination.azimuthAngle = 0.5f;
        return true;
    }

    TEST_F(ExportBindingsTest, GetTouchCopiesTheRecordAndRaisesForBadIndices)
    {
        typedef int32_t (*TouchCount)();
        typedef void (*GetTouch)(int32_t, void*);
        TouchCount touchCount = Bound<TouchCount>("KolviEngine.Input::get_touchCount");
        GetTouch getTouch = Bound<GetTouch>("KolviEngine.Input::GetTouch_Injected");
        EXPECT_EQ(touchCount(), 0);
        // The memcpy below reads sizeof(Touch) bytes from this buffer, so it must never be smaller
        // than Touch.
        unsigned char record[68];
        // A pattern other than zero makes bytes that were not written stand out: an untouched
        // fingerId would not read as 9.
        std::memset(record, 0xAB, sizeof(record));
        // No source with touches is installed yet, so the count is 0 and even index 0 is out of
        // range.
        EXPECT_ANY_THROW(getTouch(0, record));

        struct TwoTouchSource : NullTouchSource
        {
            int32_t TouchCount() override { return TwoTouches(); }
            bool GetTouch(int32_t index, Touch& destination) override { return SecondTouchOnly(index, destination); }
        } source;
        // The same bound functions now answer from this source: the count goes from 0 to 2 without
        // binding anything again.
        ScopedService<TouchSource> scoped(&source);
        EXPECT_EQ(touchCount(), 2);
        getTouch(1, record);
        Touch copied;
        // Copied out bytewise because the buffer is only an array of characters, with no promise
        // of the alignment that a Touch needs.
        std::memcpy(&copied, record, sizeof(copied));
        EXPECT_EQ(copied.fingerId, 9);
        EXPECT_EQ(copied.tapCount, 3);
        EXPECT_EQ(copied.azimuthAngle, 0.5f);
        EXPECT_ANY_THROW(getTouch(0, record)); // "Internal error."
        EXPECT_ANY_THROW(getTouch(2, record)); // "Index out of bounds."
        // The index is signed, so the lower bound needs its own check; a test against the count of
        // 2 alone would let -1 through.
        EXPECT_ANY_THROW(getTouch(-1, record));
    }
} // namespace export_bindings_tests
