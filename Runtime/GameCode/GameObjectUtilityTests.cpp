/*
 * Exercises the creation, component and destruction rules of GameObjectUtility on real game
 * objects. Three small component classes are registered by the fixture, and one of them takes the
 * Transform role for the length of a test. Log entries are routed into one global vector, so a
 * refusal can be checked by its exact text and by the number of messages. Object survival is
 * checked by instance ID, since a pointer could not be used once its object is gone. The tests
 * change process-wide settings, which the fixture puts back afterwards.
 */
#include "Runtime/GameCode/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Global because the log callback is a plain function that is handed no test object.
    std::vector<std::string> g_DestroyRulesErrors;

    // The log type is ignored, so a warning would count as well: a check for one message means
    // nothing else was logged.
    void DestroyRulesCaptureErrors(const LogEntry& entry, LogType, bool)
    {
        g_DestroyRulesErrors.push_back(entry.message);
    }

    // Takes the Transform role in SetUp, which makes it unique on a game object and refused when
    // destroyed alone.
    class DestroyRulesTransform : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(DestroyRulesTransform, Kolvi::Component)
      public:
        DestroyRulesTransform(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    // A component with no special role, so in the table below only the restriction flag can get it
    // refused.
    class DestroyRulesProbe : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(DestroyRulesProbe, Kolvi::Component)
      public:
        DestroyRulesProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    // A transform of a derived kind, as a rect transform is.
    class DestroyRulesRectTransform : public DestroyRulesTransform
    {
        DECLARE_OBJECT_CLASS(DestroyRulesRectTransform, DestroyRulesTransform)
      public:
        DestroyRulesRectTransform(MemLabelId label, ObjectCreationMode mode) : DestroyRulesTransform(label, mode) {}
    };
    IMPLEMENT_REGISTER_CLASS(DestroyRulesProbe, "DestroyRulesProbe", 93001)
    IMPLEMENT_REGISTER_CLASS(DestroyRulesTransform, "DestroyRulesTransform", 93002)
    IMPLEMENT_REGISTER_CLASS(DestroyRulesRectTransform, "DestroyRulesRectTransform", 93009)

    class DestroyRules : public ::testing::Test
    {
      protected:
        // Runs before each test, so in one process the same classes are registered repeatedly.
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_DestroyRulesTransform();
            GameObjectUtility::SetTransformTypeForTests(TypeOf<DestroyRulesTransform>());
            RegisterClass_DestroyRulesProbe();
            RegisterClass_DestroyRulesRectTransform();
            g_DestroyRulesErrors.clear();
            SetLogConsoleOutputEnabled(false);
            RegisterLogCallback(DestroyRulesCaptureErrors);
        }
        // Undoes what would leak into later tests: the substituted Transform type, the callback
        // and the silenced console. The class registrations stay.
        void TearDown() override
        {
            GameObjectUtility::SetTransformTypeForTests(nullptr);
            UnregisterLogCallback(DestroyRulesCaptureErrors);
            SetLogConsoleOutputEnabled(true);
        }
    };

    TEST_F(DestroyRules, RefusalsKeepTheObjectAndLogTheirMessage)
    {
        // The null ends the component list. Components keep the order of the list, so index 0 is
        // the transform and index 1 the probe.
        GameObject* go =
            GameObjectUtility::CreateGameObject("Subject", "DestroyRulesTransform", "DestroyRulesProbe", nullptr);
        ASSERT_NE(go, nullptr);
        ASSERT_EQ(go->GetComponentCount(), 2);
        Kolvi::Component* transform = go->GetComponentPtrAtIndex(0);
        Kolvi::Component* probe = go->GetComponentPtrAtIndex(1);

        // One refusal: the restrictions and hide flags are put in place for a single destroy call,
        // and the message is the whole expected text.
        struct Case
        {
            const char* label;
            Object* object;
            uint32_t restrictions;
            uint32_t hideFlags;
            const char* message;
        };
        // Each row trips one rule. The transform row has neither restrictions nor flags, so its
        // type alone causes the refusal, while the game object appears twice, refused once by the
        // restriction and once by its hide flag.
        const Case cases[] = {
            {"transform", transform, 0, 0,
             "Can't destroy DestroyRulesTransform component of 'Subject'. If you want to destroy the game object, "
             "please call 'Destroy' on the game object instead. Destroying the DestroyRulesTransform component is not "
             "allowed."},
            {"component restricted", probe, kDisallowImmediateDestruction, 0,
             "Destroying components immediately is not permitted during physics trigger/contact, animation event "
             "callbacks or OnValidate. You must use Destroy instead."},
            {"game object restricted", go, kDisallowImmediateDestruction, 0,
             "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
             "callbacks or OnValidate. You must use Destroy instead."},
            {"do not destroy now", go, 0, kDontAllowDestruction,
             "Destroying object \"Subject\" is not allowed at this time."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.label);
            g_DestroyRulesErrors.clear();
            // The previous values are kept because the rows share one game object: a leftover flag
            // or restriction would spoil the next row and the real destruction at the end.
            uint32_t previous = SetObjectOperationRestrictions(c.restrictions);
            uint32_t previousHide = c.object->GetHideFlags();
            c.object->SetHideFlags(c.hideFlags);
            // Read before the call, so that survival can be tested without touching an object that
            // may have been destroyed.
            int32_t id = c.object->GetInstanceID();
            GameObjectUtility::DestroyObjectIfAllowed(c.object);
            // Restored ahead of the assertions, as a failing ASSERT leaves the test at once and
            // the restriction would stay on for later tests.
            SetObjectOperationRestrictions(previous);
            ASSERT_NE(FindObjectByInstanceID(id), nullptr);
            // Comes after the survival check because it writes to the object.
            c.object->SetHideFlags(previousHide);
            // An ASSERT, since the next line reads element 0 and needs it to exist.
            ASSERT_EQ(g_DestroyRulesErrors.size(), 1u);
            EXPECT_EQ(g_DestroyRulesErrors[0], c.message);
        }

        int32_t goID = go->GetInstanceID();
        int32_t probeID = probe->GetInstanceID();
        int32_t transformID = transform->GetInstanceID();
        // With flags and restrictions back to their earlier values the game object goes, and it
        // takes along the transform that was refused on its own.
        GameObjectUtility::DestroyObjectIfAllowed(go);
        EXPECT_EQ(FindObjectByInstanceID(goID), nullptr);
        EXPECT_EQ(FindObjectByInstanceID(probeID), nullptr);
        EXPECT_EQ(FindObjectByInstanceID(transformID), nullptr);
        // Null has to be a no-op; getting past this call is the whole check.
        GameObjectUtility::DestroyObjectIfAllowed(nullptr);
    }

    TEST_F(DestroyRules, CreateGameObjectReportsUnknownComponents)
    {
        // An unknown name does not stop the creation: two names are given, one component is added
        // and one error is logged.
        GameObject* go =
            GameObjectUtility::CreateGameObject("Partial", "DestroyRulesProbe", "NoSuchComponent", nullptr);
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->GetComponentCount(), 1);
        ASSERT_EQ(g_DestroyRulesErrors.size(), 1u);
        EXPECT_EQ(g_DestroyRulesErrors[0], "Can't add component 'NoSuchComponent' because the class doesn't exist!");

        core::string error;
        // GameObject is a registered type but not a component, so the result is null and the
        // reason arrives in the error text.
        EXPECT_EQ(GameObjectUtility::AddComponent(*go, TypeOf<GameObject>(), nullptr, &error), nullptr);
        EXPECT_FALSE(error.empty());
        // The first transform is accepted because this object was made with only a probe; the
        // second meets the uniqueness rule.
        EXPECT_NE(GameObjectUtility::AddComponentByName(*go, "DestroyRulesTransform", &error), nullptr);
        EXPECT_EQ(GameObjectUtility::AddComponentByName(*go, "DestroyRulesTransform", &error), nullptr)
            << "one transform only";
        GameObjectUtility::DestroyObjectIfAllowed(go);
    }

    // An object made with a plain transform takes a rect transform in its place while the
    // transform places nothing; the new one stays first and the old one is gone.
    TEST_F(DestroyRules, ADerivedTransformReplacesAFreshPlainOne)
    {
        GameObject* go =
            GameObjectUtility::CreateGameObject("Fresh", "DestroyRulesTransform", "DestroyRulesProbe", nullptr);
        ASSERT_NE(go, nullptr);
        // Only the ID is kept, because the replacement destroys the component it belongs to.
        const int32_t oldID = go->GetComponentAtIndex(0).GetInstanceID();
        core::string error;
        Kolvi::Component* rect = GameObjectUtility::AddComponentByName(*go, "DestroyRulesRectTransform", &error);
        ASSERT_NE(rect, nullptr) << error.c_str();
        // Still 2: one transform left and one arrived, where a plain add would give 3.
        EXPECT_EQ(go->GetComponentCount(), 2);
        EXPECT_EQ(&go->GetComponentAtIndex(0), rect);
        EXPECT_EQ(FindObjectByInstanceID(oldID), nullptr);
        EXPECT_EQ(GameObjectUtility::AddComponentByName(*go, "DestroyRulesRectTransform", &error), nullptr)
            << "a derived transform is not replaced";
        // The exchange works only from plain to derived; asking for the plain type now is refused
        // too.
        EXPECT_EQ(GameObjectUtility::AddComponentByName(*go, "DestroyRulesTransform", &error), nullptr);
        GameObjectUtility::DestroyObjectIfAllowed(go);
    }

} // namespace
