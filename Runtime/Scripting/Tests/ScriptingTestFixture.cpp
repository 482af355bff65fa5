#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    double g_Time = 0.0;
    int32_t g_Frame = 0;

    // Every clock is the test's time.
    class TestClock : public DelayedCallClockService
    {
      public:
        double FixedTime() override { return g_Time; }
        double GameTime() override { return g_Time; }
        double RealTime() override { return g_Time; }
        int32_t FrameCount() override { return g_Frame; }
    };
    TestClock s_TestClock;

    void CaptureLog(const LogEntry& entry, LogType, bool)
    {
        CapturedLogEntry captured;
        captured.message = entry.message ? entry.message : "";
        captured.exceptionClassName = entry.exceptionClassName ? entry.exceptionClassName : "";
        captured.strippedStacktrace = entry.strippedStacktrace ? entry.strippedStacktrace : "";
        captured.stacktrace = entry.stacktrace ? entry.stacktrace : "";
        captured.file = entry.file ? entry.file : "";
        captured.line = entry.line;
        captured.mode = entry.mode;
        captured.instanceID = entry.instanceID;
        ScriptingTest::Logs().push_back(captured);
    }

    void StepStartupFrame()
    {
        GetDelayedCallManager().Update(DelayedCallManager::kRunStartupFrame);
    }
    void StepBehaviourUpdate()
    {
        GetBehaviourManager().Update();
    }
    void StepDelayedDynamic()
    {
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    void StepBehaviourLateUpdate()
    {
        GetLateBehaviourManager().Update();
    }
} // namespace

std::vector<CapturedLogEntry>& ScriptingTest::Logs()
{
    static std::vector<CapturedLogEntry> s_Logs;
    return s_Logs;
}

void ScriptingTest::SetUpTestSuite()
{
    RegisterObjectModelClasses();
    // Modules before the scripting classes, as at start-up: whichever suite builds the
    // managed class tables first must see the native types every suite relies on.
    RegisterTransformModule();
    RegisterScriptingClasses();
    LinkTestScripts();
    static const bool s_Started = InitializeScriptingRuntime("", "", 0, nullptr);
    ASSERT_TRUE(s_Started);
    if (GetMonoManagerPtr() == nullptr)
    {
        MonoManager* manager = Object::Produce<MonoManager>();
        std::vector<core::string> names;
        // The engine's own name first, as bundles list it: its lookups fall back to the
        // assemblies typed 2.
        names.push_back(core::string("KolviEngine.dll"));
        names.push_back(core::string("KolviEngine.CoreModule.dll"));
        names.push_back(core::string("KolviTestScripts.dll"));
        // Opened only where a test binary links that image (the JSON tests).
        names.push_back(core::string("KolviJSONTestScripts.dll"));
        // Stand-ins for parts of three engine modules (the GUI module tests).
        names.push_back(core::string("KolviEngine.IMGUIModule.dll"));
        names.push_back(core::string("KolviEngine.UIModule.dll"));
        names.push_back(core::string("KolviEngine.TextRenderingModule.dll"));
        // The font engine's records (the managed font engine tests).
        names.push_back(core::string("KolviEngine.TextCoreModule.dll"));
        // The widget library and the text package (their tests clone objects carrying
        // their behaviours, which needs the classes found by name).
        names.push_back(core::string("KolviEngine.UI.dll"));
        names.push_back(core::string("Zavazozizu.dll"));
        // The analytics module's image (the remote settings' script tests).
        names.push_back(core::string("KolviEngine.KolviAnalyticsModule.dll"));
        // The animation module's image (the state-machine behaviour tests).
        names.push_back(core::string("KolviEngine.AnimationModule.dll"));
        // The 3D physics module's image (the contact message tests).
        names.push_back(core::string("KolviEngine.PhysicsModule.dll"));
        // The 2D physics module's image (its query calls make arrays of its hit records).
        names.push_back(core::string("KolviEngine.Physics2DModule.dll"));
        // The web request module's image (its class table's test).
        names.push_back(core::string("KolviEngine.KolviWebRequestModule.dll"));
        // The VR module's image (the device-loaded notice's test).
        names.push_back(core::string("KolviEngine.VRModule.dll"));
        // The video module's image (its class table's test).
        names.push_back(core::string("KolviEngine.VideoModule.dll"));
        manager->SetAssemblies(names, std::vector<int32_t>{0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    SetScriptingStackTraceCallback(&Scripting::ExtractStackTraceForLog);
}

void ScriptingTest::TearDownTestSuite()
{
    // Other suites of the binary log without managed stacks.
    SetScriptingStackTraceCallback(nullptr);
}

namespace
{
    struct ScriptingTestRuntime : ScriptingTest
    {
        using ScriptingTest::SetUpTestSuite;
        using ScriptingTest::TearDownTestSuite;
    };
} // namespace

void StartScriptingTestRuntime()
{
    ScriptingTestRuntime::SetUpTestSuite();
}

void StopScriptingTestRuntime()
{
    ScriptingTestRuntime::TearDownTestSuite();
}

void ScriptingTest::SetUp()
{
    // Start-up registers every class before the script manager maps native types to
    // managed classes. Other suites of this binary register classes as they run, which
    // renumbers the runtime type indices the map is keyed by: map again whenever the
    // registry has grown since.
    static uint32_t s_MappedTypeCount = 0;
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && Kolvi::Type::GetTypeCount() != s_MappedTypeCount)
    {
        manager->RebuildClassTypeMap();
        s_MappedTypeCount = Kolvi::Type::GetTypeCount();
    }
    TestScriptEvents().clear();
    Logs().clear();
    SetLogConsoleOutputEnabled(false);
    RegisterLogCallback(&CaptureLog);
    g_Time = 0.0;
    g_Frame = 0;
    DelayedCallClockService::Set(&s_TestClock);
    PlayerLoop::ClearStepCallbacks();
    PlayerLoop::SetStepFunction("EarlyUpdate/ScriptRunDelayedStartupFrame", &StepStartupFrame);
    PlayerLoop::SetStepFunction("Update/ScriptRunBehaviourUpdate", &StepBehaviourUpdate);
    PlayerLoop::SetStepFunction("Update/ScriptRunDelayedDynamicFrameRate", &StepDelayedDynamic);
    PlayerLoop::SetStepFunction("PreLateUpdate/ScriptRunBehaviourLateUpdate", &StepBehaviourLateUpdate);
}

void ScriptingTest::TearDown()
{
    for (GameObject* go : m_GameObjects)
        GameObjectUtility::DestroyObjectHighLevel(go);
    m_GameObjects.clear();
    GetDelayedCallManager().ClearAll();
    PlayerLoop::ClearStepCallbacks();
    UnregisterLogCallback(&CaptureLog);
    SetLogConsoleOutputEnabled(true);
    DelayedCallClockService::Set(nullptr);
}

void ScriptingTest::RunFrame(double dt)
{
    g_Time += dt;
    ++g_Frame;
    PlayerLoop::RunPass();
}

GameObject* ScriptingTest::MakeGameObject(const char* name)
{
    GameObject* go = GameObjectUtility::CreateGameObject(name, nullptr);
    m_GameObjects.push_back(go);
    return go;
}

int ScriptingTest::CountLogsContaining(const char* text) const
{
    int count = 0;
    for (const CapturedLogEntry& e : Logs())
        if (e.message.find(text) != std::string::npos)
            ++count;
    return count;
}

int ScriptingTest::CountExceptionLogs() const
{
    int count = 0;
    for (const CapturedLogEntry& e : Logs())
        if (e.mode == 0x420100)
            ++count;
    return count;
}

ScriptingClassPtr TestClass(const char* name)
{
    return LookupScriptingClass("KolviTestScripts.dll", "KolviTests", name);
}
