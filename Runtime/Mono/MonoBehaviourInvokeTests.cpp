/*
 * Exercises delayed calls by name from both sides: through the managed Invoke method and through
 * the native MonoBehaviourInvoke functions. Time advances only by RunFrame with explicit steps,
 * and the script's entries in the shared event log show which methods ran. One further test checks
 * that a coroutine continuation reaching the wrong behaviour is logged with that behaviour's
 * instance ID.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    class BehaviourInvokeTest : public ScriptingTest
    {
      protected:
        MonoBehaviour* MakeTarget()
        {
            GameObject* go = MakeGameObject("Invoker");
            MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("InvokeTarget"));
            EXPECT_NE(behaviour, nullptr);
            // Drops what the script logged while it was being created, so each test starts from an
            // empty log.
            TestScriptEvents().clear();
            return behaviour;
        }

        // Calls a managed MonoBehaviour method of the instance by name with the arguments.
        static ScriptingExceptionPtr CallManaged(ScriptingObjectPtr instance, const char* method,
                                                 ScriptingArguments arguments)
        {
            ScriptingInvocation invocation(instance, method);
            invocation.Arguments() = arguments;
            // Some callers expect an exception, so it is returned to them instead of being logged;
            // null means the call succeeded.
            invocation.logException = false;
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
            return exception;
        }
    };

    // Static storage reached through a function, because the log callback below captures nothing
    // and so cannot see the test's locals.
    std::vector<LogEntry>& ContinueFailures()
    {
        static std::vector<LogEntry> entries;
        return entries;
    }

    // A continuation that reaches a behaviour other than its coroutine's says so with that
    // behaviour's instance ID, so the console can point at it, and runs nothing.
    TEST_F(BehaviourInvokeTest, AContinuationForAnotherBehaviourNamesTheBehaviour)
    {
        MonoBehaviour* behaviour = MakeTarget();
        // A fresh record that was never started by this behaviour, which makes the behaviour the
        // wrong one for it.
        Coroutine* record = new Coroutine();
        ContinueFailures().clear();
        {
            ScopedLogCallback capture(
                [](const LogEntry& entry, LogType, bool)
                {
                    // Other messages logged in the meantime are let through uncounted, so the size
                    // check covers only this failure.
                    if (std::string(entry.message) == "Coroutine continue failure")
                        ContinueFailures().push_back(entry);
                });
            Coroutine::ContinueCoroutine(behaviour, record);
        }
        // The refused continuation leaves the record to its creator, so the test deletes it.
        delete record;
        ASSERT_EQ(ContinueFailures().size(), 1u);
        EXPECT_EQ(ContinueFailures()[0].instanceID, behaviour->GetInstanceID());
        EXPECT_NE(behaviour->GetInstanceID(), 0);
    }

    TEST_F(BehaviourInvokeTest, SingleCallRunsOnceAfterItsDelayAndIsNoLongerInvoking)
    {
        MonoBehaviour* behaviour = MakeTarget();
        ScriptingArguments arguments;
        arguments.AddString("Ping");
        arguments.AddFloat(0.25f);
        ASSERT_EQ(CallManaged(behaviour->GetInstance(), "Invoke", arguments), nullptr);
        EXPECT_TRUE(MonoBehaviourInvoke::IsInvoking(*behaviour, "Ping"));
        EXPECT_TRUE(MonoBehaviourInvoke::IsInvokingAll(*behaviour));
        // After 0.1 the delay of 0.25 has not passed. The next frame brings the total to 0.3 and
        // the call runs; a further 1.0 must not run it again.
        RunFrame(0.1);
        EXPECT_EQ(TestScriptEventsJoined(), "");
        RunFrame(0.2);
        EXPECT_EQ(TestScriptEventsJoined(), "Invoke.Ping");
        RunFrame(1.0);
        EXPECT_EQ(TestScriptEventsJoined(), "Invoke.Ping");
        EXPECT_FALSE(MonoBehaviourInvoke::IsInvoking(*behaviour, "Ping"));
    }

    TEST_F(BehaviourInvokeTest, RepeatingCallRunsEveryIntervalUntilCancelledByName)
    {
        MonoBehaviour* behaviour = MakeTarget();
        MonoBehaviourInvoke::InvokeDelayed(*behaviour, "Tick", 0.0f, 0.5f);
        MonoBehaviourInvoke::InvokeDelayed(*behaviour, "Ping", 10.0f, 0.0f);
        // Four frames of 0.5 cover 2.0 of time, enough for several ticks at an interval of 0.5.
        // The lower bound of 3 does not depend on the exact frame in which the first one lands.
        // Ping, due after 10, must not show up.
        for (int i = 0; i < 4; ++i)
            RunFrame(0.5);
        EXPECT_GE(TestScriptEvents().size(), 3u);
        for (const std::string& e : TestScriptEvents())
            EXPECT_EQ(e, "Invoke.Tick");
        // Cancelling by name takes out Tick alone; Ping stays queued until CancelInvokeAll.
        MonoBehaviourInvoke::CancelInvoke(*behaviour, "Tick");
        EXPECT_FALSE(MonoBehaviourInvoke::IsInvoking(*behaviour, "Tick"));
        EXPECT_TRUE(MonoBehaviourInvoke::IsInvoking(*behaviour, "Ping"));
        TestScriptEvents().clear();
        RunFrame(0.5);
        EXPECT_TRUE(TestScriptEvents().empty());
        MonoBehaviourInvoke::CancelInvokeAll(*behaviour);
        EXPECT_FALSE(MonoBehaviourInvoke::IsInvokingAll(*behaviour));
    }

    TEST_F(BehaviourInvokeTest, MissingMethodDoesNothingAndNullNamesMatchEachOther)
    {
        MonoBehaviour* behaviour = MakeTarget();
        // Queuing an unknown name succeeds, because the lookup waits until the call is due. The
        // null name has a delay of 5, so it is still queued after the frame of 0.1.
        MonoBehaviourInvoke::InvokeDelayed(*behaviour, "NoSuchMethod", 0.0f, 0.0f);
        MonoBehaviourInvoke::InvokeDelayed(*behaviour, nullptr, 5.0f, 0.0f);
        RunFrame(0.1);
        EXPECT_TRUE(TestScriptEvents().empty());
        EXPECT_TRUE(MonoBehaviourInvoke::IsInvoking(*behaviour, nullptr));
        EXPECT_FALSE(MonoBehaviourInvoke::IsInvoking(*behaviour, "Ping"));
        MonoBehaviourInvoke::CancelInvoke(*behaviour, nullptr);
        // Also shows that the NoSuchMethod call left the queue after its single run, although it
        // found nothing to call.
        EXPECT_FALSE(MonoBehaviourInvoke::IsInvokingAll(*behaviour));
    }

    TEST_F(BehaviourInvokeTest, InternalCallOnADestroyedBehaviourRaisesNullReference)
    {
        MonoBehaviour* behaviour = MakeTarget();
        // Fetched before the destruction, since the native pointer must not be used afterwards
        // while the managed object can still be called.
        ScriptingObjectPtr instance = behaviour->GetInstance();
        GameObjectUtility::DestroyObjectHighLevel(behaviour);
        ScriptingArguments arguments;
        arguments.AddString("Ping");
        arguments.AddFloat(0.25f);
        ScriptingExceptionPtr exception = CallManaged(instance, "Invoke", arguments);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "NullReferenceException");
        // Well past the delay of 0.25, so an entry queued in spite of the exception would have had
        // its chance to run.
        RunFrame(1.0);
        EXPECT_TRUE(TestScriptEvents().empty());
    }

} // namespace
