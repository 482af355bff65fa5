#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/exception.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
    // One frame of an idle-pass case: what the test does first, the messages the frame then
    // sends, and how many of the pass's behaviours stay out of it.
    struct IdleStep
    {
        const char* what;
        std::function<void()> act;
        const char* events;
        size_t idle;
    };

    void RunIdleSteps(const std::vector<IdleStep>& steps, const std::function<void()>& runFrame,
                      const std::function<void(const IdleStep&)>& check)
    {
        for (const IdleStep& step : steps)
        {
            SCOPED_TRACE(step.what);
            TestScriptEvents().clear();
            step.act();
            runFrame();
            EXPECT_EQ(TestScriptEventsJoined(), step.events);
            check(step);
        }
    }
} // namespace

TEST_F(ScriptingTest, Behaviours_ReceiveLifeCycleThenPerFrameMessagesInExecutionOrder)
{
    GameObject* go = MakeGameObject("Lifecycle");
    ASSERT_NE(TestClass("LifecycleA"), nullptr);
    MonoBehaviour* a = AddScriptComponent(*go, TestClass("LifecycleA"), 0);
    MonoBehaviour* b = AddScriptComponent(*go, TestClass("LifecycleB"), -5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TestScriptEventsJoined(), "A.Awake A.OnEnable B.Awake");

    TestScriptEvents().clear();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "A.Start B.Start B.Update A.Update B.LateUpdate A.LateUpdate");

    TestScriptEvents().clear();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "B.Update A.Update B.LateUpdate A.LateUpdate");

    TestScriptEvents().clear();
    a->SetEnabled(false);
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "A.OnDisable B.Update B.LateUpdate");
    EXPECT_EQ(Logs().size(), 0u);
}

// A behaviour that joins after the frame's startup step meets an update pass before its queued
// Start: the pass runs Start first, once, whichever pass it is.
TEST_F(ScriptingTest, Behaviours_AFirstPassBeforeTheQueuedStartRunsStartFirstAndOnlyOnce)
{
    struct Row
    {
        const char* pass;
        void (*run)();
        const char* first;
        const char* second;
    };
    const Row rows[] = {
        {"update", [] { GetBehaviourManager().Update(); }, "A.Start A.Update", "A.Update"},
        {"late update", [] { GetLateBehaviourManager().Update(); }, "A.Start A.LateUpdate", "A.LateUpdate"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pass);
        GameObject* go = GameObjectUtility::CreateGameObject("JoinsLate", nullptr);
        AddScriptComponent(*go, TestClass("LifecycleA"));
        TestScriptEvents().clear();
        row.run();
        EXPECT_EQ(TestScriptEventsJoined(), row.first);
        TestScriptEvents().clear();
        row.run();
        EXPECT_EQ(TestScriptEventsJoined(), row.second);
        // The queued Start finds it done.
        TestScriptEvents().clear();
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "A.Update A.LateUpdate");
        GameObjectUtility::DestroyObjectHighLevel(go);
    }
    EXPECT_EQ(Logs().size(), 0u);
}

// A behaviour that says its late update is idle leaves the late pass until it says it has work
// again or joins the passes anew; its other passes go on.
TEST_F(ScriptingTest, Behaviours_TheLatePassLeavesOutABehaviourWhileItsLateUpdateIsIdle)
{
    GameObject* go = MakeGameObject("Idle");
    MonoBehaviour* a = AddScriptComponent(*go, TestClass("LifecycleA"), 0);
    MonoBehaviour* b = AddScriptComponent(*go, TestClass("LifecycleB"), -5);
    RunFrame();
    const size_t lateCount = GetLateBehaviourManager().GetBehaviourCount();
    const std::vector<IdleStep> steps = {
        {"A idle", [&] { a->SetLateUpdateIdle(true); }, "B.Update A.Update B.LateUpdate", 1},
        {"A still idle", [] {}, "B.Update A.Update B.LateUpdate", 1},
        {"A has work again", [&] { a->SetLateUpdateIdle(false); }, "B.Update A.Update B.LateUpdate A.LateUpdate", 0},
        {"both idle",
         [&]
         {
             a->SetLateUpdateIdle(true);
             b->SetLateUpdateIdle(true);
         },
         "B.Update A.Update", 2},
        {"A enabled again",
         [&]
         {
             a->SetEnabled(false);
             a->SetEnabled(true);
         },
         "A.OnDisable A.OnEnable B.Update A.Update A.LateUpdate", 1},
        {"B has work again", [&] { b->SetLateUpdateIdle(false); }, "B.Update A.Update B.LateUpdate A.LateUpdate", 0},
        {"A idle while disabled, enabled again",
         [&]
         {
             a->SetEnabled(false);
             a->SetLateUpdateIdle(true);
             a->SetLateUpdateIdle(false);
             a->SetEnabled(true);
         },
         "A.OnDisable A.OnEnable B.Update A.Update B.LateUpdate A.LateUpdate", 0},
        {"A says it has work while disabled",
         [&]
         {
             a->SetLateUpdateIdle(true);
             a->SetEnabled(false);
             a->SetLateUpdateIdle(false);
         },
         "A.OnDisable B.Update B.LateUpdate", 1},
    };
    RunIdleSteps(
        steps, [this] { RunFrame(); },
        [&](const IdleStep& step) { EXPECT_EQ(GetLateBehaviourManager().GetBehaviourCount(), lateCount - step.idle); });
    EXPECT_EQ(Logs().size(), 0u);
}

// The same for the update pass: an idle behaviour's Update is not called until it says it has
// work again or is enabled again; its late update goes on.
TEST_F(ScriptingTest, Behaviours_TheUpdatePassLeavesOutABehaviourWhileItsUpdateIsIdle)
{
    GameObject* go = MakeGameObject("IdleUpdate");
    MonoBehaviour* a = AddScriptComponent(*go, TestClass("LifecycleA"), 0);
    AddScriptComponent(*go, TestClass("LifecycleB"), -5);
    RunFrame();
    const size_t count = GetBehaviourManager().GetBehaviourCount();
    const std::vector<IdleStep> steps = {
        {"A idle", [&] { a->SetUpdateIdle(true); }, "B.Update B.LateUpdate A.LateUpdate", 1},
        {"A still idle", [] {}, "B.Update B.LateUpdate A.LateUpdate", 1},
        {"A has work again", [&] { a->SetUpdateIdle(false); }, "B.Update A.Update B.LateUpdate A.LateUpdate", 0},
        {"A enabled again while idle",
         [&]
         {
             a->SetUpdateIdle(true);
             a->SetEnabled(false);
             a->SetEnabled(true);
         },
         "A.OnDisable A.OnEnable B.Update A.Update B.LateUpdate A.LateUpdate", 0},
        {"A says it has work while disabled",
         [&]
         {
             a->SetUpdateIdle(true);
             a->SetEnabled(false);
             a->SetUpdateIdle(false);
         },
         "A.OnDisable B.Update B.LateUpdate", 1},
    };
    RunIdleSteps(
        steps, [this] { RunFrame(); },
        [&](const IdleStep& step)
        {
            EXPECT_EQ(a->IsUpdateIdle(), step.idle == 1 && a->GetEnabled());
            EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), count - step.idle);
        });
    EXPECT_EQ(Logs().size(), 0u);
}

TEST_F(ScriptingTest, Coroutine_WaitForSeconds_ResumesOnFirstFramePastItsTime)
{
    GameObject* go = MakeGameObject("Coroutines");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    ASSERT_NE(behaviour, nullptr);

    // Start runs at t=0.2 and queues the rest at 0.2 + 0.5.
    const char* expected[] = {"C.Start C.before", "C.Start C.before", "C.Start C.before", "C.Start C.before C.after",
                              "C.Start C.before C.after"};
    for (int frame = 0; frame < 5; ++frame)
    {
        RunFrame(0.2);
        EXPECT_EQ(TestScriptEventsJoined(), expected[frame]) << "frame " << frame;
    }
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), 0);
    EXPECT_EQ(Logs().size(), 0u);
}

// The start binding refuses a null enumerator with NullReferenceException before anything
// reaches the behaviour, which would read the enumerator's class.
TEST_F(ScriptingTest, Coroutine_StartBindingRefusesANullEnumerator)
{
    GameObject* go = MakeGameObject("NullEnumerator");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    RunFrame();
    const int running = behaviour->GetActiveCoroutineCount();
    using Start = ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr);
    const Start start = reinterpret_cast<Start>(
        const_cast<void*>(ScriptingRuntime::ResolveInternalCall("KolviEngine.MonoBehaviour::StartCoroutineManaged2")));
    ASSERT_NE(start, nullptr);
    std::string thrown;
    try
    {
        start(Scripting::GetManagedWrapperForObject(behaviour), nullptr);
    }
    catch (const xk::ThrownBase& raised)
    {
        thrown = ScriptingClassGetName(ScriptingObjectGetClass(static_cast<ScriptingExceptionPtr>(raised.header())));
    }
    EXPECT_EQ(thrown, "NullReferenceException");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running);
}

TEST_F(ScriptingTest, Coroutine_NullYieldResumesNextFrameNeverTheSameFrame)
{
    GameObject* go = MakeGameObject("NullYields");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    RunFrame();
    TestScriptEvents().clear();
    // Start's own routine is still waiting.
    const int running = behaviour->GetActiveCoroutineCount();
    behaviour->StartCoroutineManaged("NullYields", nullptr);
    EXPECT_EQ(TestScriptEventsJoined(), "N.0");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running + 1);
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "N.0 N.1");
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "N.0 N.1 N.2");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running);
}

TEST_F(ScriptingTest, Coroutine_StoppedByNameNeverResumes)
{
    GameObject* go = MakeGameObject("Stopped");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    RunFrame();
    TestScriptEvents().clear();
    const int running = behaviour->GetActiveCoroutineCount();
    behaviour->StartCoroutineManaged("NullYields", nullptr);
    behaviour->StopCoroutine("NullYields");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running);
    RunFrame();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "N.0");
}

// A Coroutine handed to another behaviour's StopCoroutine is stopped all the same; its step, queued
// under its own behaviour, finds it detached when it falls due and only logs that.
TEST_F(ScriptingTest, Coroutine_StoppedThroughAnotherBehaviourNeverResumes)
{
    GameObject* go = MakeGameObject("Shared");
    MonoBehaviour* owner = AddScriptComponent(*go, TestClass("CoroutineUser"));
    MonoBehaviour* other = AddScriptComponent(*go, TestClass("CoroutineUser"));
    RunFrame();
    TestScriptEvents().clear();
    Logs().clear();
    const int running = owner->GetActiveCoroutineCount();
    ScriptingObjectPtr handle = owner->StartCoroutineManaged("NullYields", nullptr);
    ASSERT_NE(handle, nullptr);
    other->StopCoroutineManaged(static_cast<Coroutine*>(ScriptingObjectGetCachedPtr(handle)));
    EXPECT_EQ(owner->GetActiveCoroutineCount(), running);
    RunFrame();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "N.0");
    EXPECT_EQ(CountLogsContaining("Coroutine continue failure"), 1);
    // A second stop of the stopped coroutine does nothing.
    other->StopCoroutineManaged(static_cast<Coroutine*>(ScriptingObjectGetCachedPtr(handle)));
    owner->StopCoroutineManaged(static_cast<Coroutine*>(ScriptingObjectGetCachedPtr(handle)));
    EXPECT_EQ(owner->GetActiveCoroutineCount(), running);
}

// A yielded enumerator runs as part of the coroutine that yielded it: stopping that one cancels its
// pending step.
TEST_F(ScriptingTest, Coroutine_StoppingOneThatYieldedAnEnumeratorStopsTheEnumeratorsSteps)
{
    GameObject* go = MakeGameObject("Nesting");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    RunFrame();
    TestScriptEvents().clear();
    const int running = behaviour->GetActiveCoroutineCount();
    behaviour->StartCoroutineManaged("WaitsForNested", nullptr);
    EXPECT_EQ(TestScriptEventsJoined(), "X.0 N.0");
    behaviour->StopCoroutine("WaitsForNested");
    RunFrame();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "X.0 N.0");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running);
    EXPECT_EQ(Logs().size(), 0u);
}

// An enumerator whose first step stops the coroutine that yielded it, then ends: the stopped
// coroutine is never resumed and nothing is left queued for it, whichever way it was stopped.
TEST_F(ScriptingTest, Coroutine_StoppedByTheEnumeratorItYieldedEndsQuietly)
{
    struct Case
    {
        const char* name;
        TestNestedStop way;
    };
    const Case cases[] = {
        {"StopAllCoroutines", TestNestedStop::kStopAllCoroutines},
        {"StopCoroutine by name", TestNestedStop::kStopCoroutineByName},
        {"game object deactivated", TestNestedStop::kDeactivateGameObject},
    };
    // The script reaches and deactivates its game object through the bindings.
    RegisterObjectBindings();
    RegisterGameObjectBindings();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = MakeGameObject(c.name);
        MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
        RunFrame();
        TestScriptEvents().clear();
        Logs().clear();
        TestNestedStopWay() = c.way;
        const int running = c.way == TestNestedStop::kStopCoroutineByName ? behaviour->GetActiveCoroutineCount() : 0;
        EXPECT_EQ(behaviour->StartCoroutineManaged("WaitsForOneThatStopsIt", nullptr), nullptr);
        EXPECT_EQ(TestScriptEventsJoined(), "Y.0 S.0");
        EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running);
        RunFrame();
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "Y.0 S.0");
        EXPECT_EQ(Logs().size(), 0u);
    }
}

// The coroutine a stopped one waits for was started on its own: it goes on to its end, and the
// stopped one is not resumed when it gets there.
TEST_F(ScriptingTest, Coroutine_StoppingOneThatWaitsForAStartedCoroutineLeavesThatOneRunning)
{
    GameObject* go = MakeGameObject("Waiting");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    RunFrame();
    TestScriptEvents().clear();
    const int running = behaviour->GetActiveCoroutineCount();
    behaviour->StartCoroutineManaged("WaitsForStarted", nullptr);
    EXPECT_EQ(TestScriptEventsJoined(), "W.0 N.0");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running + 2);
    behaviour->StopCoroutine("WaitsForStarted");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running + 1);
    RunFrame();
    RunFrame();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "W.0 N.0 N.1 N.2");
    EXPECT_EQ(behaviour->GetActiveCoroutineCount(), running);
    EXPECT_EQ(Logs().size(), 0u);
}

TEST_F(ScriptingTest, Coroutine_StartOnInactiveGameObjectLogsAndReturnsNull)
{
    GameObject* go = MakeGameObject("Inactive");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("CoroutineUser"));
    go->SetActive(false);
    EXPECT_EQ(behaviour->StartCoroutineManaged("NullYields", nullptr), nullptr);
    EXPECT_EQ(CountLogsContaining(
                  "Coroutine 'NullYields' couldn't be started because the the game object 'Inactive' is inactive!"),
              1);
}

TEST_F(ScriptingTest, ExceptionInUpdate_LoggedOnceWithManagedStack_NextBehaviourStillRuns)
{
    GameObject* go = MakeGameObject("Throwing");
    MonoBehaviour* thrower = AddScriptComponent(*go, TestClass("ThrowingUpdate"), -10);
    // LifecycleB keeps the order its class record got first (-5).
    AddScriptComponent(*go, TestClass("LifecycleB"), -5);
    TestScriptEvents().clear();

    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "B.Start T.Update B.Update B.LateUpdate");
    ASSERT_EQ(CountExceptionLogs(), 1);
    const CapturedLogEntry& entry = Logs()[0];
    EXPECT_NE(entry.message.find("update failed"), std::string::npos) << entry.message;
    EXPECT_EQ(entry.exceptionClassName, "InvalidOperationException");
    EXPECT_NE(entry.stacktrace.find("ThrowingUpdate"), std::string::npos) << entry.stacktrace;
    EXPECT_EQ(entry.instanceID, thrower->GetInstanceID());

    RunFrame();
    EXPECT_EQ(CountExceptionLogs(), 2);
    EXPECT_TRUE(thrower->GetEnabled());
}

TEST_F(ScriptingTest, ThrowingAwake_DisablesItsBehaviour)
{
    GameObject* go = MakeGameObject("ThrowingAwake");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("ThrowingAwake"));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(TestScriptEventsJoined(), "TA.Awake");
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(CountExceptionLogs(), 1);
    EXPECT_EQ(CountLogsContaining("awake failed"), 1);

    RunFrame();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "TA.Awake");
}

TEST_F(ScriptingTest, DestroyingTheGameObject_CallsOnDisableAndOnDestroy)
{
    GameObject* go = GameObjectUtility::CreateGameObject("Destroyed", nullptr);
    AddScriptComponent(*go, TestClass("LifecycleA"));
    RunFrame();
    TestScriptEvents().clear();
    GameObjectUtility::DestroyObjectHighLevel(go);
    EXPECT_EQ(TestScriptEventsJoined(), "A.OnDisable A.OnDestroy");
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "A.OnDisable A.OnDestroy");
}

TEST_F(ScriptingTest, DefaultExecutionOrderOfABaseClass_RunsTheBehaviourFirst)
{
    GameObject* go = MakeGameObject("Ordered");
    AddScriptComponent(*go, TestClass("LifecycleA"));
    AddScriptComponent(*go, TestClass("Early"));
    RunFrame();
    TestScriptEvents().clear();
    RunFrame();
    EXPECT_EQ(TestScriptEventsJoined(), "E.Update A.Update A.LateUpdate");
    EXPECT_EQ(ManagedAttributeManager::GetDefaultExecutionOrder(TestClass("Early")), -100);
    EXPECT_EQ(ManagedAttributeManager::GetDefaultExecutionOrder(TestClass("LifecycleA")), 0);
}

TEST_F(ScriptingTest, RequiredComponentsOfClass_OwnAttributesFirstThenTheBases)
{
    ScriptingClassPtr derived = TestClass("Requiring");
    ScriptingClassPtr plain = TestClass("RequiringPlain");
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(plain, nullptr);
    const std::vector<ScriptingClassPtr> expected = {TestClass("Early"), TestClass("EarlyBase"),
                                                     TestClass("CoroutineUser")};

    // The first answer is computed (replacing the caller's list): start from cold caches, as
    // an earlier test or repetition in this process may have asked already.
    ManagedAttributeManager::ClearCaches();
    std::vector<ScriptingClassPtr> list = {TestClass("LifecycleA")};
    MonoBehaviour::GetRequiredComponentsOfClass(derived, list);
    EXPECT_EQ(list, expected);
    // A cached answer is appended to what the caller already holds.
    list = {TestClass("LifecycleA")};
    MonoBehaviour::GetRequiredComponentsOfClass(derived, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], TestClass("LifecycleA"));
    EXPECT_EQ(std::vector<ScriptingClassPtr>(list.begin() + 1, list.end()), expected);

    // The inherited attribute is found from the class and again from its base.
    list.clear();
    MonoBehaviour::GetRequiredComponentsOfClass(plain, list);
    EXPECT_EQ(list, std::vector<ScriptingClassPtr>(2, TestClass("CoroutineUser")));

    list.clear();
    MonoBehaviour::GetRequiredComponentsOfClass(TestClass("LifecycleA"), list);
    EXPECT_TRUE(list.empty());
    MonoBehaviour::GetRequiredComponentsOfClass(nullptr, list);
    EXPECT_TRUE(list.empty());

    EXPECT_EQ(ManagedAttributeManager::GetDisallowMultipleClass(derived), TestClass("RequiringBase"));
    EXPECT_EQ(ManagedAttributeManager::GetDisallowMultipleClass(TestClass("LifecycleA")), nullptr);
}

TEST_F(ScriptingTest, ManagedObjectHost_IsTheBehavioursSecondBase)
{
    GameObject* go = MakeGameObject("Host");
    MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("LifecycleA"));
    ASSERT_NE(behaviour, nullptr);
    IManagedObjectHost* host = CastToManagedObjectHost(behaviour);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(static_cast<void*>(host), static_cast<void*>(static_cast<IManagedObjectHost*>(behaviour)));
    EXPECT_EQ(&host->GetManagedReference(), &behaviour->GetManagedReference());
    EXPECT_EQ(CastToManagedObjectHost(go), nullptr);
    EXPECT_EQ(CastToManagedObjectHost(nullptr), nullptr);

    ASSERT_NE(behaviour->GetInstance(), nullptr);
    host->ReleaseManagedObjectForOwner();
    EXPECT_EQ(behaviour->GetScriptClass(), nullptr);
}
