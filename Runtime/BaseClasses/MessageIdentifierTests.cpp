#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/ScopedClassDispatch.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

namespace
{
    MessageIdentifier kDispatchTestMessage("OnMessageHandlerDispatchTest");

    std::string s_Delivered;
    void DispatchAsComponent(void*, int32_t, MessageData&)
    {
        s_Delivered = "component";
    }
    void DispatchAsTransform(void*, int32_t, MessageData&)
    {
        s_Delivered = "transform";
    }
} // namespace

// A class takes the class dispatch of the nearest class of its chain that has an entry. The
// answer is kept per class, so each row changes the entries after messages already went out:
// the next message must follow the change.
TEST(MessageHandlerTest, AClassTakesTheDispatchItsNearestBaseHasNow)
{
    RegisterObjectModelClasses();
    RegisterTransformModule();
    GameObject* object = GameObjectUtility::CreateGameObject("Receiver", "Transform", nullptr);
    ASSERT_NE(nullptr, object);
    Transform* transform = object->QueryComponent<Transform>();
    MessageHandler& handler = GetMessageHandler();
    const int32_t message = kDispatchTestMessage.messageID;
    struct Case
    {
        const char* what;
        const Kolvi::Type* type; // null: nothing set
        ClassDispatchMessageCallback dispatch;
        const char* delivered; // empty: not delivered
    } const cases[] = {
        {"nothing set", nullptr, nullptr, ""},
        {"a dispatch on the base", TypeOf<Kolvi::Component>(), &DispatchAsComponent, "component"},
        {"the class's own", TypeOf<Transform>(), &DispatchAsTransform, "transform"},
        // An emptied entry of the class still hides its base's.
        {"the class's own emptied", TypeOf<Transform>(), nullptr, ""},
    };
    // Each row's entry lasts to the end of the test, then every class is left as it was: an
    // emptied entry would otherwise hide the base's in a repeated run.
    std::vector<std::unique_ptr<ScopedClassDispatchFunctions>> entries;
    for (const Case& c : cases)
    {
        if (c.type != nullptr)
            entries.push_back(std::make_unique<ScopedClassDispatchFunctions>(c.type, c.dispatch, nullptr));
        for (int send = 0; send < 2; ++send)
        {
            s_Delivered.clear();
            MessageData data;
            const bool delivered = handler.HandleMessage(transform, message, data);
            EXPECT_EQ(std::string(c.delivered), s_Delivered) << c.what << ", message " << send;
            EXPECT_EQ(*c.delivered != 0, delivered) << c.what << ", message " << send;
        }
    }
    while (!entries.empty())
        entries.pop_back();
    GameObjectUtility::DestroyObjectHighLevel(object);
}
