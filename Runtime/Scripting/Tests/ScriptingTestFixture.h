#pragma once
// Shared set-up of the scripting bridge tests: the object model and the transform
// module registered before the scripting classes (as start-up does), the runtime
// started once, a script manager over the core module and the test scripts image, a
// clock the delayed calls read, a player loop reduced to the script steps, and
// captured log entries.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class GameObject;

// A class of the "KolviTestScripts.dll" test image (namespace "KolviTests"); null when absent.
ScriptingClassPtr TestClass(const char* name);

struct CapturedLogEntry
{
    std::string message;
    std::string exceptionClassName;
    std::string strippedStacktrace;
    std::string stacktrace;
    std::string file;
    int32_t line = 0;
    int32_t mode = 0;
    int32_t instanceID = 0;
};

// The runtime and script manager ScriptingTest's suites run over, for suites of other fixtures
// whose code asks managed code (the render pipeline's features, say).
void StartScriptingTestRuntime();
void StopScriptingTestRuntime();

class ScriptingTest : public ::testing::Test
{
  public:
    static std::vector<CapturedLogEntry>& Logs();

  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // One player-loop pass after advancing the clock by dt seconds.
    void RunFrame(double dt = 0.1);
    GameObject* MakeGameObject(const char* name);
    int CountLogsContaining(const char* text) const;
    int CountExceptionLogs() const;

  private:
    std::vector<GameObject*> m_GameObjects;
};
