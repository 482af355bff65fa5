// The test bundle's behaviours on real game objects: touches, clock and
// preferences are injected, the engine log is captured, and each test checks
// the exact lines an end-to-end run would print.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Input/TouchSource.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/UnsafeUtilityBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <cstdio>
#include <thread>
#include <string>
#include <vector>

namespace test_bundle_tests
{
    // The touches that the injected source reports. A list stays in force from one Frame to the
    // next until a test assigns another, and SetUp clears it so that no test starts with the
    // fingers of the one before.
    std::vector<Touch> g_FrameTouches;

    int32_t InjectedTouchCount()
    {
        return int32_t(g_FrameTouches.size());
    }

    // Returns false for an index outside the list and leaves destination as it was: with two
    // touches, indices 0 and 1 succeed while 2 and -1 fail.
    bool InjectedTouch(int32_t index, Touch& destination)
    {
        if (index < 0 || index >= int32_t(g_FrameTouches.size()))
            return false;
        destination = g_FrameTouches[size_t(index)];
        return true;
    }

    Touch MakeTouch(int32_t fingerId, TouchPhase phase, float x, float y, int32_t tapCount)
    {
        Touch touch;
        touch.fingerId = fingerId;
        touch.phase = phase;
        touch.position[0] = x;
        touch.position[1] = y;
        touch.tapCount = tapCount;
        return touch;
    }

    // Records whatever store writes reach the disk step, so Save is observable.
    class CountingPrefsStore : public PlayerPrefsStore
    {
      public:
        // A key that was not set comes back as a default-constructed Value, which is how a test
        // presents a counter with nothing stored. SetInt keeps one entry per key, so the loop does
        // not need to stop at the first match.
        Value Get(const char* key) override
        {
            Value value;
            for (const Entry& e : m_Entries)
                if (e.key == key)
                {
                    value.kind = kInteger;
                    value.integer = e.value;
                }
            return value;
        }
        void SetInt(const char* key, int32_t value) override
        {
            for (Entry& e : m_Entries)
                if (e.key == key)
                {
                    e.value = value;
                    return;
                }
            m_Entries.push_back(Entry{key, value});
        }
        // Float and string writes are dropped, so a later Get of such a key finds nothing. The
        // tests here read back integers.
        void SetFloat(const char*, float) override {}
        void SetString(const char*, const char*) override {}
        void DeleteAll() override { m_Entries.clear(); }
        void Synchronize() override { ++synchronizations; }

        // Number of Synchronize calls so far. DeleteAll leaves it alone, so a test that reuses the
        // store has to zero it separately.
        int synchronizations = 0;

      private:
        struct Entry
        {
            std::string key;
            int32_t value;
        };
        std::vector<Entry> m_Entries;
    };

    // Replaces the engine's clock, time manager, touch source and preferences store with objects
    // under the test's control, so time moves when a test calls Frame. The engine is given plain
    // pointers to them, which is why TearDown has to unhook each one before the fixture goes away.
    class TestBundleTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            ScriptingTest::SetUpTestSuite();
            RegisterClass_TimeManager();
            // The runtime may have started before this suite: put the calls in directly.
            RegisterDebugBindings();
            RegisterTimeBindings();
            RegisterPlayerPrefsBindings();
            RegisterInputBindings();
        }

        void SetUp() override
        {
            ScriptingTest::SetUp();
            // The virtual clock goes in before the time manager is created and reset, so that any
            // time read while doing so comes from m_Clock and not from the real clock.
            SetProcessClock(&m_Clock);
            GetTimeSinceStartup();
            m_Time = Object::Produce<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(kTimeManager, m_Time);
            g_FrameTouches.clear();
            struct InjectedTouches : NullTouchSource
            {
                int32_t TouchCount() override { return InjectedTouchCount(); }
                bool GetTouch(int32_t index, Touch& destination) override { return InjectedTouch(index, destination); }
            };
            // Static because the pointer handed to TouchSource is used long after SetUp has
            // returned. The object has no state of its own; what it answers comes from
            // g_FrameTouches.
            static InjectedTouches s_Touches;
            TouchSource::Set(&s_Touches);
            SetPlayerPrefsStore(&m_Prefs);
        }

        void TearDown() override
        {
            // The base fixture is torn down first, while the clock, the time manager and the
            // stores are still installed, so whatever it cleans up can still use them.
            ScriptingTest::TearDown();
            SetPlayerPrefsStore(nullptr);
            TouchSource::Set(nullptr);
            // The context slot is emptied before the manager is freed, so that it does not point
            // at a dead object in between.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyAndFree(m_Time);
            SetProcessClock(nullptr);
        }

        static ScriptingClassPtr BundleClass(const char* name)
        {
            // An assembly that cannot be opened gives a null class, so a caller's null check
            // covers a missing bundle as well as a missing type.
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Assembly-CSharp.dll");
            return assembly ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", name) : nullptr;
        }

        // One frame as the player runs it: the clocks advance, fixed steps run,
        // then the script steps of the player loop. Returns the fixed steps run.
        int Frame(double seconds)
        {
            // The virtual clock has to move before the time manager looks at it, or the frame
            // would have no duration. The script steps come last, so an Update already sees the
            // fixed steps of its own frame.
            m_Clock.AdvanceSeconds(seconds);
            m_Time->OnFrameBoundary(0);
            m_Time->AdvanceFrameTime();
            int steps = 0;
            // The cap of 1000 ends the loop even if the manager keeps offering steps, so a wrong
            // fixed step length fails a test instead of hanging it.
            while (m_Time->NextFixedStep() && steps < 1000)
            {
                GetFixedBehaviourManager().Update();
                ++steps;
            }
            RunFrame(seconds);
            return steps;
        }

        // The line LifecycleLogger's Update prints for the current engine clock.
        std::string ExpectedUpdateLine(int fixedUpdates) const
        {
            char line[192];
            // Has to be called after Frame and before the next one, while the clock still stands
            // at the frame in question. The time is narrowed to float first, so the four decimals
            // show the single-precision value. The last number is the running total of fixed
            // steps, not that of one frame.
            std::snprintf(line, sizeof(line), "[Lifecycle] Update frame=%d time=%.4f deltaTime=%.4f fixedUpdates=%d",
                          int(m_Time->GetFrameCount()), double(float(m_Time->GetCurTime())),
                          double(m_Time->GetDeltaTime()), fixedUpdates);
            return line;
        }

        // The captured log lines that start with the prefix, in order.
        static std::vector<std::string> Lines(const char* prefix)
        {
            std::vector<std::string> lines;
            // Searching backwards from position 0 can match just at the very start, so a message
            // that contains the prefix further in is left out.
            for (const CapturedLogEntry& e : Logs())
                if (e.message.rfind(prefix, 0) == 0)
                    lines.push_back(e.message);
            return lines;
        }

        VirtualProcessClock m_Clock;
        // Created in SetUp and freed in TearDown; the manager context holds the same pointer in
        // between.
        TimeManager* m_Time = nullptr;
        CountingPrefsStore m_Prefs;
    };

    TEST_F(TestBundleTest, BundleImageHoldsTheThreeBehaviours)
    {
        // EXPECT does not leave the loop, so one run reports every missing class, and the appended
        // name tells which.
        for (const char* name : {"TouchLogger", "PrefsCounter", "LifecycleLogger"})
            EXPECT_NE(BundleClass(name), nullptr) << name;
    }

    TEST_F(TestBundleTest, TouchLogger_LogsEveryTouchOfEachFrameOnOneLine)
    {
        GameObject* go = MakeGameObject("Touches");
        ASSERT_NE(AddScriptComponent(*go, BundleClass("TouchLogger")), nullptr);

        // A frame without touches must print nothing. It also puts the behaviour's first frame
        // behind it before any touch lines are compared.
        Frame(0.02);
        EXPECT_TRUE(Lines("[TouchLogger]").empty());

        // The coordinates exercise rounding to one decimal, half away from zero: 10.25 prints as
        // 10.3, 20.75 as 20.8 and -4.04 as -4.0.
        g_FrameTouches = {MakeTouch(0, kTouchPhaseBegan, 10.25f, 20.75f, 1),
                          MakeTouch(1, kTouchPhaseMoved, 300.0f, -4.04f, 2)};
        Frame(0.02);
        // Read after Frame has returned, the number still names the frame whose touches were just
        // logged, because the test advances time again in the next Frame call.
        const std::string frame = std::to_string(m_Time->GetFrameCount());
        g_FrameTouches = {MakeTouch(0, kTouchPhaseStationary, 10.25f, 20.75f, 1),
                          MakeTouch(1, kTouchPhaseEnded, 301.0f, 5.0f, 2), MakeTouch(2, kTouchPhaseCanceled, 0, 0, 0)};
        Frame(0.02);
        const std::string next = std::to_string(m_Time->GetFrameCount());

        // Comparing the whole list also checks the order: by frame first, then by index in the
        // injected list. A canceled touch is logged like the others.
        const std::vector<std::string> expected = {
            "[TouchLogger] frame=" + frame + " fingerId=0 phase=Began position=(10.3, 20.8) tapCount=1",
            "[TouchLogger] frame=" + frame + " fingerId=1 phase=Moved position=(300.0, -4.0) tapCount=2",
            "[TouchLogger] frame=" + next + " fingerId=0 phase=Stationary position=(10.3, 20.8) tapCount=1",
            "[TouchLogger] frame=" + next + " fingerId=1 phase=Ended position=(301.0, 5.0) tapCount=2",
            "[TouchLogger] frame=" + next + " fingerId=2 phase=Canceled position=(0.0, 0.0) tapCount=0",
        };
        EXPECT_EQ(Lines("[TouchLogger]"), expected);
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(TestBundleTest, TouchLogger_TouchSourceThatCannotGiveATouchRaisesInternalError)
    {
        GameObject* go = MakeGameObject("BrokenTouches");
        AddScriptComponent(*go, BundleClass("TouchLogger"));
        struct BrokenTouches : NullTouchSource
        {
            // The source claims one touch but inherits GetTouch from NullTouchSource, so the
            // claimed touch cannot be fetched.
            int32_t TouchCount() override { return 1; }
        };
        static BrokenTouches s_Broken;
        TouchSource::Set(&s_Broken);
        Frame(0.02);
        // The failure has to surface before a line is posted: one exception and no touch line with
        // made-up values.
        EXPECT_TRUE(Lines("[TouchLogger]").empty());
        ASSERT_EQ(CountExceptionLogs(), 1);
        EXPECT_EQ(CountLogsContaining("Internal error."), 1);
    }

    TEST_F(TestBundleTest, PrefsCounter_IncrementsTheStoredValueSavesAndLogsIt)
    {
        struct Case
        {
            // When false, the key is absent from the store and the before field is just the value
            // the counter is expected to count from.
            bool stored;
            int32_t before;
            const char* line;
        };
        const Case cases[] = {
            {false, 0, "[PrefsCounter] value=1"},
            {true, 1, "[PrefsCounter] value=2"},
            {true, 41, "[PrefsCounter] value=42"},
            {true, -1, "[PrefsCounter] value=0"},
        };
        for (const Case& c : cases)
        {
            // The store, the save count and the log carry over from case to case within one test,
            // so each case starts by emptying all three.
            m_Prefs.DeleteAll();
            m_Prefs.synchronizations = 0;
            if (c.stored)
                m_Prefs.SetInt("TestBundleCounter", c.before);
            Logs().clear();
            GameObject* go = MakeGameObject("Prefs");
            AddScriptComponent(*go, BundleClass("PrefsCounter"));
            // Two frames catch a counter that runs on each Update: there must be one line and one
            // save, and 41 has to end as 42, not 43.
            Frame(0.02);
            Frame(0.02);
            EXPECT_EQ(Lines("[PrefsCounter]"), std::vector<std::string>{c.line}) << c.before;
            // The default of -100 differs from each expected result (1, 2, 42 and 0), so a key
            // that was not written cannot pass by accident.
            EXPECT_EQ(PlayerPrefsGetInt("TestBundleCounter", -100), c.before + 1) << c.before;
            EXPECT_EQ(m_Prefs.synchronizations, 1) << c.before;
        }
    }

    TEST_F(TestBundleTest, LifecycleLogger_LogsStartAndEachUpdateWithTheEngineClockAndFixedSteps)
    {
        m_Time->SetFixedDeltaTime(0.02f);
        GameObject* go = MakeGameObject("Lifecycle");
        ASSERT_NE(AddScriptComponent(*go, BundleClass("LifecycleLogger")), nullptr);
        // Awake and OnEnable are logged inside AddScriptComponent, before any frame has run,
        // whereas Start waits for the first Frame.
        EXPECT_EQ(Lines("[Lifecycle]"), (std::vector<std::string>{"[Lifecycle] Awake", "[Lifecycle] OnEnable"}));

        Logs().clear();
        std::vector<std::string> expected;
        int fixedSteps = 0;
        const double frames[] = {0.05, 0.05, 0.05, 0.1, 0.03};
        for (size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); ++i)
        {
            // The behaviour logs a running total, so the steps are summed over the frames. Those
            // of the current frame count too, because Frame runs them ahead of Update.
            fixedSteps += Frame(frames[i]);
            if (i == 0)
                expected.push_back("[Lifecycle] Start frame=" + std::to_string(m_Time->GetFrameCount()));
            expected.push_back(ExpectedUpdateLine(fixedSteps));
        }
        EXPECT_EQ(Lines("[Lifecycle]"), expected);
        // Without this check the test could pass with no fixed step at all, every total being 0 on
        // both sides.
        EXPECT_GT(fixedSteps, 0);
        // The clock's own first frames aside, a frame's deltaTime is its real duration.
        EXPECT_NE(expected[4].find(" deltaTime=0.1000 "), std::string::npos) << expected[4];
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    TEST_F(TestBundleTest, LifecycleLogger_LogsPauseFocusQuitDisableAndDestroy)
    {
        // Destroyed by the test itself, so not handed to the fixture.
        GameObject* go = GameObjectUtility::CreateGameObject("Lifecycle", nullptr);
        ASSERT_NE(AddScriptComponent(*go, BundleClass("LifecycleLogger")), nullptr);
        // One frame gets Start and the first Update out of the way; clearing the log then leaves
        // what the messages below cause.
        Frame(0.02);
        Logs().clear();
        GameObjectUtility::SendMessageToAllActive(kApplicationPause, true);
        GameObjectUtility::SendMessageToAllActive(kApplicationPause, false);
        GameObjectUtility::SendMessageToAllActive(kApplicationFocus, false);
        GameObjectUtility::SendMessageToAllActive(kApplicationQuit);
        // OnDisable and OnDestroy have to arrive, in this order, before the call returns: the log
        // is read with no further frame in between.
        GameObjectUtility::DestroyObjectHighLevel(go);
        const std::vector<std::string> expected = {
            "[Lifecycle] OnApplicationPause paused=True",
            "[Lifecycle] OnApplicationPause paused=False",
            "[Lifecycle] OnApplicationFocus focused=False",
            "[Lifecycle] OnApplicationQuit",
            "[Lifecycle] OnDisable",
            "[Lifecycle] OnDestroy",
        };
        EXPECT_EQ(Lines("[Lifecycle]"), expected);
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // The log forwarder hands each message once to the managed handlers: the handler's own
    // echo (logged while it runs) is not forwarded again, and messages of threads the
    // managed runtime does not know stay native.
    TEST_F(TestBundleTest, AppEvents_LogMessagesReachTheHandlerOnceAndOnlyFromKnownThreads)
    {
        RegisterApplicationBindings();
        // Reads the echo text collected on the managed side. The call goes through the class
        // without an instance, so it works before the component exists.
        auto echoed = []
        {
            ScriptingInvocation invocation(BundleClass("AppEvents"), "EchoedMessages");
            ScriptingExceptionPtr exception = nullptr;
            return std::string(ScriptingStringToCoreString(invocation.Invoke(&exception)).c_str());
        };
        // Whatever has been collected already becomes the baseline, so the checks compare what
        // this test adds and do not depend on the tests run earlier.
        const std::string before = echoed();
        GameObject* go = MakeGameObject("App");
        ASSERT_NE(AddScriptComponent(*go, BundleClass("AppEvents")), nullptr);
        Frame(0.02);
        EXPECT_EQ(echoed(), before + "[Echo] hello\n");

        // This message comes from the test's own thread, which the managed runtime knows, so it is
        // forwarded and follows hello in the echo text.
        DebugStringToFile("[Echo] native", "", 0, kLogMessageFlagScriptingWarning);
        // The thread is joined before the text is read, so the absence of its message is not a
        // matter of timing.
        std::thread unknown([] { DebugStringToFile("[Echo] unknown thread", "", 0, kLogMessageFlagScriptingLog); });
        unknown.join();
        EXPECT_EQ(echoed(), before + "[Echo] hello\n[Echo] native\n");
        // The message is withheld from the managed handlers alone; the captured engine log still
        // has it once.
        EXPECT_EQ(CountLogsContaining("[Echo] unknown thread"), 1);
        // TearDown does not reset this switch, so the test turns it off itself to keep the
        // messages of later tests from being forwarded.
        SetManagedLogCallbackDefined(false);
    }

    // Native arrays over the engine's allocators: every index and copy range raises instead of
    // touching memory outside the block, and so does an element of the handle Dispose was
    // called on; a copy or a Dispose through another copy of a disposed handle raises too.
    TEST_F(TestBundleTest, NativeArrayChecks_IndicesRangesAndDisposedBlocksRaise)
    {
        RegisterUnsafeUtilityBindings();
        RegisterAllInternalCalls();
        // The checks run in managed code and come back as one string with a line per step. An
        // expected exception shows up there as its type name, so the exception of the invocation
        // itself has to stay null.
        ScriptingInvocation invocation(BundleClass("NativeArrayChecks"), "Run");
        ScriptingExceptionPtr exception = nullptr;
        // The converted string is a temporary, so its characters are copied into a std::string
        // within the same statement; keeping the c_str pointer would leave it dangling.
        const std::string report = ScriptingStringToCoreString(invocation.Invoke(&exception)).c_str();
        ASSERT_EQ(exception, nullptr);
        // The whole report is compared at once, so a missing, extra or reordered step fails just
        // as a wrong value does.
        EXPECT_EQ(report, "created: 1 4 0,0,0,0\n"
                          "set get: 7\n"
                          "current before move: IndexOutOfRangeException\n"
                          "enumerator: 0,0,0,7,0 10\n"
                          "enumerator of a copy: 0007\n"
                          "index past end: IndexOutOfRangeException\n"
                          "negative index: IndexOutOfRangeException\n"
                          "copy between: 0,0,0,7\n"
                          "copy range outside: ArgumentOutOfRangeException\n"
                          "copy negative length: ArgumentOutOfRangeException\n"
                          "copy to shorter managed: ArgumentOutOfRangeException\n"
                          "copy to longer managed: 7 9\n"
                          "copy range to managed: 7\n"
                          "same block equal: 1 0\n"
                          "disposed value: 0 0\n"
                          "read disposed value: ObjectDisposedException\n"
                          "copy from stale copy: ObjectDisposedException\n"
                          "dispose stale copy: ObjectDisposedException\n"
                          "dispose again: nothing\n"
                          "allocator none: 0 3\n"
                          "read not created: ObjectDisposedException\n"
                          "length zero: 1 -\n"
                          "negative length: ArgumentOutOfRangeException\n"
                          "memcpy null destination: ArgumentNullException\n"
                          "memcpy size zero: nothing\n"
                          "memcmp: 1 0\n"
                          "memclear null: ArgumentNullException\n"
                          "malloc invalid: 1\n"
                          "malloc audio kernel: 1\n");
        EXPECT_EQ(CountLogsContaining("DSPGraph module is not loaded"), 1);
    }

    TEST_F(TestBundleTest, NativeArrayChecks_ThreadsWriteDisjointRangesOfOneBlockAtOnce)
    {
        RegisterUnsafeUtilityBindings();
        RegisterAllInternalCalls();
        ScriptingInvocation invocation(BundleClass("NativeArrayChecks"), "WriteDisjointRanges");
        ScriptingExceptionPtr exception = nullptr;
        const std::string report = ScriptingStringToCoreString(invocation.Invoke(&exception)).c_str();
        ASSERT_EQ(exception, nullptr);
        // One line for each of the two allocators, with the count of wrong elements: a write that
        // is lost or lands in another thread's range makes it nonzero.
        EXPECT_EQ(report, "TempJob: 0 wrong\nPersistent: 0 wrong\n");
    }
} // namespace test_bundle_tests
