// KolviEngine.JsonUtility's own checks, which run before any internal call (this binary
// registers none: a call that got through would raise MissingMethodException).
#include "KolviEngine/GameObject.h"
#include "KolviEngine/JsonUtility.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector3.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

namespace JsonUtilityTest
{
    using xk::Ref;

    class Plain : public System::Object
    {
        XK_CLASS(Plain, System::Object)
    };
    class Script : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Script, KolviEngine::MonoBehaviour)
    };
    class AbstractRecord : public System::Object
    {
        XK_CLASS(AbstractRecord, System::Object)
    };
} // namespace JsonUtilityTest

// clang-format off
XK_BEGIN_CLASS(JsonUtilityTest::Plain, "JsonUtilityTests.dll", "", "Plain", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(JsonUtilityTest::Script, "JsonUtilityTests.dll", "", "Script", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(JsonUtilityTest::AbstractRecord, "JsonUtilityTests.dll", "", "AbstractRecord", xk::TA_Public | xk::TA_Abstract)
XK_END_CLASS()
// clang-format on

namespace JsonUtilityTest
{
    using namespace xk::literals;
    using KolviEngine::JsonUtility;

    class JsonUtilityChecks : public ::testing::Test
    {
      protected:
        void SetUp() override { xk::test::EnsureRuntime(); }

        // A game object's wrapper as the engine makes it: its constructor would ask the
        // engine for the game object, which this binary does not have.
        static Ref<KolviEngine::GameObject> GameObjectShell()
        {
            return Ref<KolviEngine::GameObject>(static_cast<KolviEngine::GameObject*>(
                static_cast<System::Object*>(xk::AllocObject(xk::ClassOf<KolviEngine::GameObject>()))));
        }
    };

    // Which objects ToJson refuses before it asks the engine.
    TEST_F(JsonUtilityChecks, ToJsonTakesPlainObjectsScriptsAndNothingElseOfTheEngine)
    {
        EXPECT_EQ(JsonUtility::ToJson(Ref<System::Object>())->get_Length(), 0);
        EXPECT_EQ(JsonUtility::ToJson(Ref<System::Object>(), true)->get_Length(), 0);
        EXPECT_THROW(JsonUtility::ToJson(GameObjectShell()), xk::Thrown<System::ArgumentException>);
        // Accepted objects reach the internal call, which this binary leaves unregistered.
        EXPECT_THROW(JsonUtility::ToJson(xk::New<Plain>()), xk::Thrown<System::MissingMethodException>);
        EXPECT_THROW(JsonUtility::ToJson(xk::New<Script>()), xk::Thrown<System::MissingMethodException>);
    }

    TEST_F(JsonUtilityChecks, FromJsonChecksTheTextFirstThenTheType)
    {
        EXPECT_FALSE(JsonUtility::FromJson(Ref<System::String>(), Ref<System::Type>()));
        EXPECT_FALSE(JsonUtility::FromJson(u""_s, Ref<System::Type>()));
        EXPECT_THROW(JsonUtility::FromJson(u"{}"_s, Ref<System::Type>()), xk::Thrown<System::ArgumentNullException>);
        EXPECT_THROW(JsonUtility::FromJson(u"{}"_s, xk::TypeOf<AbstractRecord>()),
                     xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(JsonUtility::FromJson(u"{}"_s, xk::TypeOf<Script>()), xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(JsonUtility::FromJson(u"{}"_s, xk::TypeOf<KolviEngine::Object>()),
                     xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(JsonUtility::FromJson(u"{}"_s, xk::TypeOf<Plain>()), xk::Thrown<System::MissingMethodException>);

        // The generic form: null stays null for classes; a value type has no null.
        EXPECT_FALSE(JsonUtility::FromJson<Plain>(u""_s));
        EXPECT_THROW(JsonUtility::FromJson<KolviEngine::Vector3>(u""_s), xk::Thrown<System::NullReferenceException>);
    }

    TEST_F(JsonUtilityChecks, FromJsonOverwriteNeedsAnObjectUnlessTheTextIsEmpty)
    {
        JsonUtility::FromJsonOverwrite(u""_s, Ref<System::Object>());
        EXPECT_THROW(JsonUtility::FromJsonOverwrite(u"{}"_s, Ref<System::Object>()),
                     xk::Thrown<System::ArgumentNullException>);
        EXPECT_THROW(JsonUtility::FromJsonOverwrite(u"{}"_s, GameObjectShell()), xk::Thrown<System::ArgumentException>);
    }
} // namespace JsonUtilityTest
