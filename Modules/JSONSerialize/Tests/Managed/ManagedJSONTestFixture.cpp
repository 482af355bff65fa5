/*
 * Hooks the JSON module into the managed-field transfer once for the whole suite, and looks
 * classes up in the JSON test image. Tear-down undoes this with the scripting fixture first and
 * the module after it, and each test starts by checking that JsonRecord can be found.
 */
#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"

#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

ScriptingClassPtr JsonTestClass(const char* name)
{
    return LookupScriptingClass("KolviJSONTestScripts.dll", "KolviJSONTests", name);
}

void ManagedJSONTest::SetUpTestSuite()
{
    JSONSerializeModule::Register();
    JSONSerializeModule::Initialize();
    RegisterValueWrapperBindings();
    ScriptingTest::SetUpTestSuite();
    // One table, JSON read over all fields, answers for the whole set.
    if (TransferFunctionScriptingTraitsCache::Get({kTransferBackendJSONRead, kTransferAllFields}) == nullptr)
        BuildJSONTraitsCaches();
}

void ManagedJSONTest::TearDownTestSuite()
{
    ScriptingTest::TearDownTestSuite();
    JSONSerializeModule::Cleanup();
    // Entries built while the module was hooked in hold its commands.
    SerializationCache::Clear();
}

void ManagedJSONTest::SetUp()
{
    ScriptingTest::SetUp();
    ASSERT_NE(JsonTestClass("JsonRecord"), nullptr);
}
