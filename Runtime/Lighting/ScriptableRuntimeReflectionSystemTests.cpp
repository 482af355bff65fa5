// The engine's side of the managed reflection system over the real core module: installing
// the built-in system, the cached wrapper and its dirty mark, ticking (the built-in system's
// update, a script's own system, a system that raises), and the disposal rule of the
// settings' system setter.
#include "KolviEngine/Experimental/Rendering/BuiltinRuntimeReflectionSystem.h"
#include "KolviEngine/Experimental/Rendering/ScriptableRuntimeReflectionSystemSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Lighting/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "xk/exception.h"
#include "xk/interfaces.h"
#include "xk/register.h"

namespace ReflectionSystemTest
{
    using KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem;

    // A script's own system: counts ticks and disposals, answers `answer`, raises when asked.
    class CountingSystem : public System::Object, public IScriptableRuntimeReflectionSystem, public System::IDisposable
    {
        XK_CLASS(CountingSystem, System::Object)
      public:
        void ctor() {}
        bool TickRealtimeProbes() override
        {
            // Counted before the raise, so a tick that fails still shows in the count; the raising
            // test relies on that.
            ++ticks;
            if (raise)
                xk::ThrowInvalidOperation("tick failed");
            return answer;
        }
        // Counts instead of setting a flag, so a system disposed twice would be noticed.
        void Dispose() override { ++disposed; }

        int32_t ticks = 0;
        int32_t disposed = 0;
        bool answer = true;
        bool raise = false;
    };
} // namespace ReflectionSystemTest

// clang-format off
XK_BEGIN_CLASS(ReflectionSystemTest::CountingSystem, "ReflectionSystemTests.dll", "", "CountingSystem", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(ticks, xk::FA_Public)
    XK_FIELD(disposed, xk::FA_Public)
    XK_FIELD(answer, xk::FA_Public)
    XK_FIELD(raise, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(TickRealtimeProbes, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Dispose, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace reflection_system_tests
{
    using KolviEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystem;
    using KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem;
    using KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettings;
    using KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapper;
    using ReflectionSystemTest::CountingSystem;
    using xk::Ref;

    // Gives each test a new, empty wrapper and an engine side that has fetched nothing, then
    // restores the static wrapper and the callback registration.
    class ReflectionSystemTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            // The managed classes call back into the engine for the built-in update and the dirty
            // mark, so these bindings must exist before any test ticks.
            RegisterReflectionSystemInternalCalls();
            RegisterDebugBindings();
            m_PreviousWrapper = ScriptableRuntimeReflectionSystemSettings::s_Instance;
            // The new wrapper has no implementation until a test installs one, so ticking it
            // answers false.
            ScriptableRuntimeReflectionSystemSettings::s_Instance = xk::New<ScriptableRuntimeReflectionSystemWrapper>();
            // Every test starts from "not fetched yet", as the engine does at start; the
            // callbacks go back as they were found.
            m_CallbacksWereRegistered =
                GlobalCallbacks::Get().beforeFirstSceneLoad.IsRegistered(&InstallBuiltinReflectionSystem);
            // Besides removing the callbacks, this releases the cached handle and sets the dirty
            // flag, which is what gives the "not fetched yet" start.
            UnregisterReflectionSystemCallbacks();
        }
        void TearDown() override
        {
            // Run first so that the handle to this test's wrapper is released before the static
            // instance changes back. It also clears anything a test registered, so the state found
            // at SetUp decides alone what is registered afterwards.
            UnregisterReflectionSystemCallbacks();
            if (m_CallbacksWereRegistered)
                RegisterReflectionSystemCallbacks();
            ScriptableRuntimeReflectionSystemSettings::s_Instance = m_PreviousWrapper;
            ScriptingTest::TearDown();
        }

        // Reads through the settings' own getter, the managed side of what the engine fetches.
        static Ref<ScriptableRuntimeReflectionSystemWrapper> Wrapper()
        {
            return ScriptableRuntimeReflectionSystemSettings::
                get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
        }
        // Goes through the managed setter, so the disposal rule applies just as it does for a
        // script.
        static void Install(Ref<IScriptableRuntimeReflectionSystem> system)
        {
            ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
                system);
        }

        // Holding a reference keeps the earlier wrapper alive while the static points at the
        // test's own.
        Ref<ScriptableRuntimeReflectionSystemWrapper> m_PreviousWrapper;
        bool m_CallbacksWereRegistered = false;
    };

    TEST_F(ReflectionSystemTest, TheBuiltinSystemIsInstalledAndTicksTheEngineUpdate)
    {
        InstallBuiltinReflectionSystem();
        EXPECT_TRUE(xk::Is<BuiltinRuntimeReflectionSystem>(Wrapper()->implementation));
        // No realtime probe is rendered in this build: the update never finishes one.
        EXPECT_FALSE(TickRuntimeReflectionSystem());
        EXPECT_EQ(0, CountExceptionLogs());
        // A log with "missing" would point to an internal call that did not bind, so its absence
        // shows that the tick reached the engine.
        EXPECT_EQ(0, CountLogsContaining("missing"));
    }

    TEST_F(ReflectionSystemTest, TheFirstUseFetchesTheWrapperWithoutADirtyMark)
    {
        EXPECT_EQ(Wrapper().raw(), GetReflectionSystemInstance());
        // The second call takes the cached path, as the first one cleared the flag, and must give
        // the same object.
        EXPECT_EQ(Wrapper().raw(), GetReflectionSystemInstance());
    }

    TEST_F(ReflectionSystemTest, AScriptsSystemTicksFromTheNextUpdateOn)
    {
        Ref<CountingSystem> mine = xk::New<CountingSystem>();
        Install(mine);
        // No dirty mark is needed: the wrapper stays the same object and only its implementation
        // changed, so the cached handle already leads to the new system.
        EXPECT_TRUE(TickRuntimeReflectionSystem());
        EXPECT_EQ(1, mine->ticks);
        mine->answer = false;
        // The tick's answer is passed through unchanged, while the count shows that the system was
        // still called.
        EXPECT_FALSE(TickRuntimeReflectionSystem());
        EXPECT_EQ(2, mine->ticks);
    }

    TEST_F(ReflectionSystemTest, ANewWrapperIsTickedOnceMarkedDirty)
    {
        // Fetches the original wrapper before it is replaced. Without this the first tick would
        // fetch the replacement straight away and the stale period could not be seen.
        ASSERT_EQ(Wrapper().raw(), GetReflectionSystemInstance());
        Ref<CountingSystem> mine = xk::New<CountingSystem>();
        Ref<ScriptableRuntimeReflectionSystemWrapper> replacement = xk::New<ScriptableRuntimeReflectionSystemWrapper>();
        replacement->implementation = mine;
        // Written straight to the static, past the setter, so nothing tells the engine about the
        // change.
        ScriptableRuntimeReflectionSystemSettings::s_Instance = replacement;

        // Until the mark, the engine keeps ticking the wrapper it fetched.
        EXPECT_FALSE(TickRuntimeReflectionSystem());
        EXPECT_EQ(0, mine->ticks);
        // The managed call sets the engine's flag through the registered binding, and the tick
        // after it fetches the replacement.
        ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance();
        EXPECT_TRUE(TickRuntimeReflectionSystem());
        EXPECT_EQ(1, mine->ticks);
    }

    TEST_F(ReflectionSystemTest, TickingAnswersFalseForNothingAndForARaisingSystem)
    {
        EXPECT_FALSE(TickRealtimeProbes(nullptr));
        // Here the wrapper exists but holds nothing, a different path from the null instance
        // above.
        EXPECT_FALSE(TickRuntimeReflectionSystem()) << "a wrapper without a system";
        Ref<CountingSystem> mine = xk::New<CountingSystem>();
        mine->raise = true;
        Install(mine);
        EXPECT_FALSE(TickRuntimeReflectionSystem());
        EXPECT_EQ(1, mine->ticks);
        // Exactly one log: the exception is reported once and does not escape the tick.
        EXPECT_EQ(1, CountExceptionLogs());
    }

    TEST_F(ReflectionSystemTest, OnlyAReplacedSystemIsDisposed)
    {
        Ref<CountingSystem> first = xk::New<CountingSystem>();
        Ref<CountingSystem> second = xk::New<CountingSystem>();
        // Each row installs a system and gives the total disposals expected so far, so the rows
        // depend on their order. Installing second displaces first (1, 0), null displaces second
        // (1, 1), and first going back in displaces nothing, leaving (1, 1).
        struct Step
        {
            Ref<CountingSystem> installed;
            int32_t firstDisposed;
            int32_t secondDisposed;
        } steps[] = {
            {first, 0, 0},  {first, 0, 0}, // the same system again disposes nothing
            {second, 1, 0}, {Ref<CountingSystem>(), 1, 1},
            {first, 1, 1}, // nothing to dispose after null
        };
        // Printed with a failure, since the rows have no names and first appears in three of them.
        int index = 0;
        for (const Step& step : steps)
        {
            Install(step.installed);
            EXPECT_EQ(step.firstDisposed, first->disposed) << index;
            EXPECT_EQ(step.secondDisposed, second->disposed) << index;
            // Holds for the null row too: after it the wrapper must have no implementation.
            EXPECT_EQ(step.installed.raw(), Wrapper()->implementation.raw()) << index;
            ++index;
        }
    }
} // namespace reflection_system_tests
