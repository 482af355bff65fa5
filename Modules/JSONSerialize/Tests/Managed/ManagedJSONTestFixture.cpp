#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"

#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Runtime/Export/ExportBindings.h"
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
    if (TransferFunctionScriptingTraitsCache::Get({kTransferBackendJSONRead, kTransferAllFields}) == nullptr)
        BuildJSONTraitsCaches();
}

void ManagedJSONTest::SetUp()
{
    ScriptingTest::SetUp();
    ASSERT_NE(JsonTestClass("JsonRecord"), nullptr);
}
