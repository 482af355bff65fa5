#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"

namespace
{
    class ObjectModelMessagesTest : public ScriptingTest
    {
    };

    // A script method taking the message's argument is accepted when its class is
    // built and then called with the value sent.
    TEST_F(ObjectModelMessagesTest, ScriptMethodsReceiveTheArgumentOfTheApplicationMessages)
    {
        GameObject* go = MakeGameObject("Receiver");
        ASSERT_NE(
            AddScriptComponent(*go, LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "ApplicationMessages")),
            nullptr);
        EXPECT_EQ(CountLogsContaining("Script error"), 0);
        TestScriptEvents().clear();

        GameObjectUtility::SendMessageToAllActive(kLevelWasLoaded, 3);
        GameObjectUtility::SendMessageToAllActive(kApplicationQuit);
        EXPECT_EQ(TestScriptEventsJoined(), "Q.OnLevelWasLoaded:3 Q.OnApplicationQuit");
        EXPECT_EQ(CountExceptionLogs(), 0);
    }
} // namespace
