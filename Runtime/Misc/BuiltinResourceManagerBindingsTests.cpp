// The managed built-in resource look-up, called through the internal-call table
// as managed code calls it.
#include "Runtime/Misc/BuiltinResourceManagerBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace builtin_resource_bindings_tests
{
    typedef ScriptingObjectPtr (*GetBuiltinResourceCall)(ScriptingObjectPtr, ScriptingStringPtr);

    class BuiltinResourceBindingsTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            ScriptingTest::SetUpTestSuite();
            RegisterBuiltinResourceBindings();
        }
    };

    TEST_F(BuiltinResourceBindingsTest, ReturnsTheResourceOnlyForItsOwnClassAndRefusesAnEmptyPath)
    {
        GetBuiltinResourceCall call = reinterpret_cast<GetBuiltinResourceCall>(
            const_cast<void*>(ScriptingRuntime::ResolveInternalCall("KolviEngine.Resources::GetBuiltinResource")));
        ASSERT_NE(call, nullptr);

        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        const bool allowAll = manager.GetAllowAll();
        manager.SetAllowAll(true);
        // Like the engine's own, the resource and its entry stay for the life of the process.
        static const int32_t s_ResourceID = [&manager]
        {
            GameObject* made = GameObjectUtility::CreateGameObject("BuiltinBindingResource", nullptr);
            manager.AddResource("BuiltinBindingResource.asset", TypeOf<GameObject>(), 990001, made->GetInstanceID());
            return made->GetInstanceID();
        }();
        GameObject* resource = dynamic_kolvi_object_cast<GameObject>(FindObjectByInstanceID(s_ResourceID));
        ASSERT_NE(resource, nullptr);

        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(resource);
        ASSERT_NE(wrapper, nullptr);
        ScriptingObjectPtr gameObjectType = ScriptingClassGetTypeObject(ScriptingObjectGetClass(wrapper));
        ScriptingObjectPtr stringType = ScriptingClassGetTypeObject(GetCommonScriptingClasses()->string);

        EXPECT_EQ(call(gameObjectType, ScriptingStringNew("BuiltinBindingResource.asset")), wrapper);
        // A class without a native type finds nothing and logs nothing.
        const size_t logsBefore = Logs().size();
        EXPECT_EQ(call(stringType, ScriptingStringNew("BuiltinBindingResource.asset")), nullptr);
        EXPECT_EQ(Logs().size(), logsBefore);
        // A name the table does not hold logs the manager's error.
        EXPECT_EQ(call(gameObjectType, ScriptingStringNew("Missing.asset")), nullptr);
        EXPECT_EQ(CountLogsContaining("could not be loaded from the resource file!"), 1);

        EXPECT_ANY_THROW(call(gameObjectType, ScriptingStringNew("")));
        EXPECT_ANY_THROW(call(gameObjectType, nullptr));
        manager.SetAllowAll(allowAll);
    }
} // namespace builtin_resource_bindings_tests
