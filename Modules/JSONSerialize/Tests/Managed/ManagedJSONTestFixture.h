#pragma once
// The scripting bridge's fixture with the JSON module hooked into the managed-field
// transfer as start-up does. A script manager loaded by an earlier suite has no JSON
// tables yet, so they are built here as well. The module is cleaned up with the suite,
// so suites after it see the managed-field transfer without the JSON commands.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

class ManagedJSONTest : public ScriptingTest
{
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
};

// A class of the JSON test image (namespace "KolviJSONTests").
ScriptingClassPtr JsonTestClass(const char* name);
