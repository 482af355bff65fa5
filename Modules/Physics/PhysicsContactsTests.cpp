// Contacts and triggers as scripts receive them: the order and count of enter, stay and
// exit, what each side's Collision says, trigger stays only where someone listens, an
// ignored layer pair, a collider destroyed or disabled in a message, and the reused
// collision object.
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/ControllerHitReport.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsTestWarnings.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/Scripting.h"
#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Joint.h"
#include "platform/physics3d/Shape.h"

#include "KolviEngine/Collider.h"
#include "KolviEngine/Collision.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Physics.h"
#include "KolviEngine/PhysicsScene.h"
#include "KolviEngine/RaycastHit.h"
#include "KolviEngine/Rigidbody.h"
#include "xk/exception.h"
#include "xk/format.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace physics_contacts_tests
{
    using KolviEngine::Collision;
    using KolviEngine::ContactPoint;
    using physics_test_warnings::LoggedWarnings;
    using xk::Ref;

    // The game object's name of a component's wrapper, read natively.
    std::string NameOf(const void* wrapper)
    {
        auto* component = dynamic_kolvi_object_cast<Kolvi::Component>(
            Scripting::GetEngineObjectFromWrapper(static_cast<ScriptingObjectPtr>(const_cast<void*>(wrapper))));
        return component != nullptr && component->GetGameObjectPtr() != nullptr ? component->GetGameObject().GetName()
                                                                                : "null";
    }
    template <class T> std::string NameOf(const Ref<T>& component)
    {
        return component.raw() ? NameOf(static_cast<const void*>(component.raw())) : "null";
    }
    std::string Self(KolviEngine::MonoBehaviour* behaviour)
    {
        return NameOf(xk::HeaderOf(behaviour));
    }
    const char* Sign(float v)
    {
        return v > 1e-4f ? "+" : v < -1e-4f ? "-" : "0";
    }

    // The last Collision seen, for identity checks.
    Ref<Collision>& LastCollision()
    {
        static Ref<Collision> s_Last;
        return s_Last;
    }
    std::vector<void*>& SeenCollisions()
    {
        static std::vector<void*> s_Seen;
        return s_Seen;
    }

    // Records "<own>.<Message>:<other>" and, for enters, what its side of the collision says:
    // the other body, the relative velocity's y sign, the contact count, the first normal's y
    // sign and the contact array's length.
    class ContactRecorder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ContactRecorder, KolviEngine::MonoBehaviour)
      public:
        void Record(const char* message, Ref<Collision> c)
        {
            std::string text = Self(this) + "." + message + ":" + NameOf(c->get_collider());
            if (std::string(message) == "Enter")
            {
                text += " body=" + NameOf(c->get_rigidbody());
                text += " v=" + std::to_string(std::lround(c->get_relativeVelocity().y * 1000.0f));
                text += " n=" + std::to_string(c->get_contactCount());
                if (c->get_contactCount() > 0)
                    text += std::string(" ny=") + Sign(c->GetContact(0).get_normal().y);
                Ref<xk::Array<ContactPoint>> array =
                    c->m_ReusedContacts.raw() ? c->m_ReusedContacts : c->m_LegacyContacts;
                text += " len=" + std::to_string(array.raw() ? array->get_Length() : -1);
            }
            SeenCollisions().push_back(c.raw());
            LastCollision() = c;
            TestScriptEvents().push_back(text);
        }
        void OnCollisionEnter(Ref<Collision> c) { Record("Enter", c); }
        void OnCollisionStay(Ref<Collision> c) { Record("Stay", c); }
        void OnCollisionExit(Ref<Collision> c) { Record("Exit", c); }
    };

    class TriggerRecorder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TriggerRecorder, KolviEngine::MonoBehaviour)
      public:
        void OnTriggerEnter(Ref<KolviEngine::Collider> other)
        {
            TestScriptEvents().push_back(Self(this) + ".TEnter:" + NameOf(other));
        }
        void OnTriggerExit(Ref<KolviEngine::Collider> other)
        {
            TestScriptEvents().push_back(Self(this) + ".TExit:" + NameOf(other));
        }
    };

    class TriggerStayRecorder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TriggerStayRecorder, KolviEngine::MonoBehaviour)
      public:
        void OnTriggerStay(Ref<KolviEngine::Collider> other)
        {
            TestScriptEvents().push_back(Self(this) + ".TStay:" + NameOf(other));
        }
    };

    // On its first collision: tries to destroy its game object at once (refused while
    // messages run), then asks for it deferred, and records "<own>.Kill".
    class ContactKiller : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ContactKiller, KolviEngine::MonoBehaviour)
      public:
        void OnCollisionEnter(Ref<Collision>)
        {
            TestScriptEvents().push_back(Self(this) + ".Kill");
            GameObject* go = static_cast<Kolvi::Component*>(Scripting::GetEngineObjectFromWrapper(xk::HeaderOf(this)))
                                 ->GetGameObjectPtr();
            GameObjectUtility::DestroyObjectIfAllowed(go);
            DestroyObjectDelayed(go);
        }
    };

    // On its first trigger enter: destroys (deferred) or disables its own collider or the
    // other one, as TriggerKillerAction says, and records "<own>.Kill".
    enum class TriggerKill
    {
        DestroySelf,
        DisableSelf,
        DestroyOther,
        DisableOther
    };
    TriggerKill& TriggerKillerAction()
    {
        static TriggerKill s_Action = TriggerKill::DestroySelf;
        return s_Action;
    }
    class TriggerKiller : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TriggerKiller, KolviEngine::MonoBehaviour)
      public:
        void OnTriggerEnter(Ref<KolviEngine::Collider> other)
        {
            if (m_Done)
                return;
            m_Done = true;
            TestScriptEvents().push_back(Self(this) + ".Kill");
            GameObject* own = static_cast<Kolvi::Component*>(Scripting::GetEngineObjectFromWrapper(xk::HeaderOf(this)))
                                  ->GetGameObjectPtr();
            auto* otherCollider = dynamic_kolvi_object_cast<Collider>(Scripting::GetEngineObjectFromWrapper(
                static_cast<ScriptingObjectPtr>(static_cast<void*>(other.raw()))));
            Collider* victim =
                TriggerKillerAction() == TriggerKill::DestroySelf || TriggerKillerAction() == TriggerKill::DisableSelf
                    ? own->QueryComponent<Collider>()
                    : otherCollider;
            if (victim == nullptr)
                return;
            if (TriggerKillerAction() == TriggerKill::DestroySelf || TriggerKillerAction() == TriggerKill::DestroyOther)
                DestroyObjectDelayed(victim->GetGameObjectPtr());
            else
                victim->SetEnabled(false);
        }

      private:
        bool m_Done = false;
    };

    // On each collision: asks for a step of its own, which the running step refuses.
    class ContactStepper : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ContactStepper, KolviEngine::MonoBehaviour)
      public:
        void OnCollisionEnter(Ref<Collision>)
        {
            TestScriptEvents().push_back(Self(this) + ".Step");
            PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), 0.02f);
        }
    };

    // Records "<own>.Break" and the force it was told.
    std::vector<float>& JointBreakForces()
    {
        static std::vector<float> s_Forces;
        return s_Forces;
    }
    class JointBreakRecorder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(JointBreakRecorder, KolviEngine::MonoBehaviour)
      public:
        void OnJointBreak(float force)
        {
            TestScriptEvents().push_back(Self(this) + ".Break");
            JointBreakForces().push_back(force);
        }
    };

    class ControllerHitReceiver : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ControllerHitReceiver, KolviEngine::MonoBehaviour)
      public:
        void OnControllerColliderHit() {}
    };
} // namespace physics_contacts_tests

// clang-format off
XK_BEGIN_CLASS(physics_contacts_tests::ControllerHitReceiver, "KolviTestScripts.dll", "KolviTests", "PhysicsControllerHitReceiver", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnControllerColliderHit, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::ContactRecorder, "KolviTestScripts.dll", "KolviTests", "PhysicsContactRecorder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnCollisionEnter, xk::MA_Private)
    XK_METHOD(OnCollisionStay, xk::MA_Private)
    XK_METHOD(OnCollisionExit, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::TriggerRecorder, "KolviTestScripts.dll", "KolviTests", "PhysicsTriggerRecorder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnTriggerEnter, xk::MA_Private)
    XK_METHOD(OnTriggerExit, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::TriggerStayRecorder, "KolviTestScripts.dll", "KolviTests", "PhysicsTriggerStayRecorder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnTriggerStay, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::ContactStepper, "KolviTestScripts.dll", "KolviTests", "PhysicsContactStepper", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnCollisionEnter, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::JointBreakRecorder, "KolviTestScripts.dll", "KolviTests", "PhysicsJointBreakRecorder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnJointBreak, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::TriggerKiller, "KolviTestScripts.dll", "KolviTests", "PhysicsTriggerKiller", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnTriggerEnter, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(physics_contacts_tests::ContactKiller, "KolviTestScripts.dll", "KolviTests", "PhysicsContactKiller", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnCollisionEnter, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace physics_contacts_tests
{
    constexpr float kStep = 0.02f;

    class PhysicsContactsTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            // Before the script manager maps its types: the collision data type among them.
            PhysicsModule::Register();
            ScriptingTest::SetUp();
            m_Previous = GetManagerFromContext(kPhysicsManager);
            manager = Object::Produce<PhysicsManager>();
            manager->Reset();
            SetManagerInContext(kPhysicsManager, manager);
            PhysicsModule::Initialize();
            SeenCollisions().clear();
            LastCollision() = nullptr;
        }
        void TearDown() override
        {
            LastCollision() = nullptr;
            // By id: an object a test destroyed (or one destroyed with its parent) is gone.
            for (int32_t id : m_Objects)
                if (Object* go = Object::IDToPointer(id))
                    GameObjectUtility::DestroyObjectHighLevel(go);
            m_Objects.clear();
            ScriptingTest::TearDown();
            PhysicsModule::Cleanup();
            SetManagerInContext(kPhysicsManager, m_Previous);
            Object::DestroyAndFree(manager);
        }

        GameObject& Box(const char* name, const Vector3f& position, const Vector3f& size, bool body, int layer = 0)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(go->GetInstanceID());
            go->SetLayer(layer);
            go->QueryComponent<Transform>()->SetPosition(position);
            auto* box = static_cast<BoxCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<BoxCollider>()));
            box->SetSize(size);
            if (body)
                GameObjectUtility::AddComponent(*go, TypeOf<Rigidbody>());
            return *go;
        }
        GameObject& Ground() { return Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10), false); }
        static void Script(GameObject& go, const char* className)
        {
            ASSERT_NE(AddScriptComponent(go, TestClass(className)), nullptr) << className;
        }
        static void Step(int steps = 1)
        {
            for (int i = 0; i < steps; ++i)
                PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), kStep);
        }
        static int Count(const std::string& text)
        {
            int n = 0;
            for (const std::string& e : TestScriptEvents())
                n += e == text ? 1 : 0;
            return n;
        }
        static int CountPrefix(const std::string& prefix)
        {
            int n = 0;
            for (const std::string& e : TestScriptEvents())
                n += e.rfind(prefix, 0) == 0 ? 1 : 0;
            return n;
        }

        PhysicsManager* manager = nullptr;
        Object* m_Previous = nullptr;
        std::vector<int32_t> m_Objects;
    };

    // A cube dropped just above the ground: each side is told once that the other came,
    // from its own side (the ground sees the cube's body coming down, the cube sees the ground
    // rising towards it, the normals point away from the other side), then stays every step.
    TEST_F(PhysicsContactsTest, EnterComesOnceToEachSideThenStaysThenExit)
    {
        GameObject& ground = Ground();
        GameObject& cube = Box("Cube", Vector3f(0, 0.6f, 0), Vector3f(1, 1, 1), true);
        Script(ground, "PhysicsContactRecorder");
        Script(cube, "PhysicsContactRecorder");
        int enteredAt = -1;
        for (int step = 1; step <= 50 && enteredAt < 0; ++step)
        {
            Step();
            if (CountPrefix("Cube.Enter") > 0)
                enteredAt = step;
        }
        ASSERT_GT(enteredAt, 0) << TestScriptEventsJoined();
        EXPECT_EQ(CountPrefix("Cube.Enter"), 1);
        EXPECT_EQ(CountPrefix("Ground.Enter"), 1);
        // Each side sees the other's body (none for the ground) and the other side's velocity
        // less its own; the normals point away from the other side.
        std::string cubeEnter, groundEnter;
        for (const std::string& e : TestScriptEvents())
        {
            if (e.rfind("Cube.Enter", 0) == 0)
                cubeEnter = e;
            if (e.rfind("Ground.Enter", 0) == 0)
                groundEnter = e;
        }
        EXPECT_EQ(cubeEnter.rfind("Cube.Enter:Ground body=null v=", 0), 0u) << cubeEnter;
        EXPECT_EQ(groundEnter.rfind("Ground.Enter:Cube body=Cube v=", 0), 0u) << groundEnter;
        const auto velocity = [](const std::string& e) { return std::stol(e.substr(e.find(" v=") + 3)); };
        EXPECT_EQ(velocity(cubeEnter), -velocity(groundEnter));
        EXPECT_NE(cubeEnter.find(" ny=+ "), std::string::npos) << cubeEnter;
        EXPECT_NE(groundEnter.find(" ny=- "), std::string::npos) << groundEnter;
        const auto contacts = [](const std::string& e) { return std::stoi(e.substr(e.find(" n=") + 3)); };
        EXPECT_GT(contacts(cubeEnter), 0);
        EXPECT_EQ(contacts(cubeEnter), contacts(groundEnter));

        TestScriptEvents().clear();
        Step(3);
        EXPECT_EQ(Count("Cube.Stay:Ground"), 3) << TestScriptEventsJoined();
        EXPECT_EQ(Count("Ground.Stay:Cube"), 3);

        // Lifted well clear: one exit each, then nothing.
        TestScriptEvents().clear();
        cube.QueryComponent<Transform>()->SetPosition(Vector3f(0, 5, 0));
        Step(3);
        EXPECT_EQ(Count("Cube.Exit:Ground"), 1) << TestScriptEventsJoined();
        EXPECT_EQ(Count("Ground.Exit:Cube"), 1);
        EXPECT_EQ(CountPrefix("Cube.Stay"), 0);
    }

    // The step's messages are part of the step: a step asked for from one of them is refused
    // with its warning, and the running step ends as usual (the cube rests on the ground).
    TEST_F(PhysicsContactsTest, AStepAskedForFromTheStepsMessagesIsRefused)
    {
        physics_test_warnings::ScopedCapture capture;
        Ground();
        GameObject& cube = Box("Cube", Vector3f(0, 0.6f, 0), Vector3f(1, 1, 1), true);
        Script(cube, "PhysicsContactStepper");
        for (int step = 0; step < 50 && Count("Cube.Step") == 0; ++step)
            Step();
        ASSERT_EQ(Count("Cube.Step"), 1) << TestScriptEventsJoined();
        ASSERT_EQ(LoggedWarnings().size(), 1u);
        EXPECT_EQ(LoggedWarnings()[0],
                  "Physics.Simulate(...) was called from a physics callback. This is not supported "
                  "as it can cause many side effects therefore the simulation was not run.");
        Step(100);
        EXPECT_EQ(Count("Cube.Step"), 1);
        EXPECT_NEAR(cube.QueryComponent<Transform>()->GetPosition().y, 0.5f, 0.005f);
        EXPECT_EQ(LoggedWarnings().size(), 1u);
    }

    TEST_F(PhysicsContactsTest, AnIgnoredLayerPairNeverTouchesNorReports)
    {
        manager->IgnoreLayerCollision(8, 9, true);
        GameObject& ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10), false, 8);
        GameObject& cube = Box("Cube", Vector3f(0, 0.6f, 0), Vector3f(1, 1, 1), true, 9);
        Script(ground, "PhysicsContactRecorder");
        Script(cube, "PhysicsContactRecorder");
        Step(30);
        EXPECT_EQ(TestScriptEventsJoined(), "");
        EXPECT_LT(cube.QueryComponent<Transform>()->GetPosition().y, 0.0f) << "fell through";
    }

    // Triggers: the trigger and the body entering it hear enter and exit; stays only come
    // once one of them can receive them, from the next step on, and only stays move the pair.
    TEST_F(PhysicsContactsTest, TriggerStaysStartOnlyOnceSomeoneListens)
    {
        GameObject& zone = Box("Zone", Vector3f(0, 0, 0), Vector3f(4, 4, 4), false);
        zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        GameObject& ball = Box("Ball", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true);
        ball.QueryComponent<Rigidbody>()->SetUseGravity(false);
        Script(zone, "PhysicsTriggerRecorder");
        Script(ball, "PhysicsTriggerRecorder");
        Step(3);
        EXPECT_EQ(TestScriptEventsJoined(), "Zone.TEnter:Ball Ball.TEnter:Zone");
        PhysicsScene* scene = PhysicsManager::GetDefaultPhysicsScene();
        EXPECT_EQ(scene->GetQuietPairCount(), 1u);
        EXPECT_EQ(scene->GetStayPairCount(), 0u);

        // New interest in other messages, on the trigger's object or the body's, moves nothing.
        Script(zone, "PhysicsContactRecorder");
        Script(ball, "PhysicsContactRecorder");
        EXPECT_EQ(scene->GetStayPairCount(), 0u);

        TestScriptEvents().clear();
        Script(ball, "PhysicsTriggerStayRecorder");
        EXPECT_EQ(scene->GetStayPairCount(), 1u);
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "Ball.TStay:Zone Ball.TStay:Zone");

        TestScriptEvents().clear();
        ball.QueryComponent<Transform>()->SetPosition(Vector3f(20, 0, 0));
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "Zone.TExit:Ball Ball.TExit:Zone");
        EXPECT_EQ(scene->GetStayPairCount(), 0u);
        EXPECT_EQ(scene->GetQuietPairCount(), 0u);
    }

    // A trigger on a body's child object hears the stays of its pairs once a script on its
    // own object takes them, though the body's object has no such script.
    TEST_F(PhysicsContactsTest, ATriggerOnABodysChildHearsStaysOnceItsOwnObjectListens)
    {
        Box("Block", Vector3f(0, 0, 0), Vector3f(4, 4, 4), false);
        GameObject& carrier = Box("Carrier", Vector3f(10, 0, 0), Vector3f(1, 1, 1), true);
        carrier.QueryComponent<Rigidbody>()->SetUseGravity(false);
        GameObject& sensor = Box("Sensor", Vector3f(0, 0, 0), Vector3f(1, 1, 1), false);
        sensor.QueryComponent<Transform>()->SetParent(carrier.QueryComponent<Transform>());
        sensor.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        sensor.QueryComponent<BoxCollider>()->ReCreate();
        ASSERT_EQ(sensor.QueryComponent<BoxCollider>()->GetRigidbody(), carrier.QueryComponent<Rigidbody>());
        Step(2);
        PhysicsScene* scene = PhysicsManager::GetDefaultPhysicsScene();
        ASSERT_EQ(scene->GetQuietPairCount(), 1u);

        Script(sensor, "PhysicsTriggerStayRecorder");
        EXPECT_EQ(scene->GetStayPairCount(), 1u);
        TestScriptEvents().clear();
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "Sensor.TStay:Block Sensor.TStay:Block");
    }

    // Two trigger colliders meet: each side hears the other come and go once.
    TEST_F(PhysicsContactsTest, TwoTriggersTellEachOtherTheyMeetAndPart)
    {
        GameObject& zone = Box("Zone", Vector3f(0, 0, 0), Vector3f(4, 4, 4), false);
        zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        GameObject& sensor = Box("Sensor", Vector3f(1, 0, 0), Vector3f(1, 1, 1), true);
        sensor.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        sensor.QueryComponent<Rigidbody>()->SetUseGravity(false);
        Script(zone, "PhysicsTriggerRecorder");
        Script(sensor, "PhysicsTriggerRecorder");
        Step(3);
        EXPECT_EQ(1, Count("Zone.TEnter:Sensor"));
        EXPECT_EQ(1, Count("Sensor.TEnter:Zone"));
        EXPECT_EQ(2u, TestScriptEvents().size()) << TestScriptEventsJoined();

        TestScriptEvents().clear();
        sensor.QueryComponent<Transform>()->SetPosition(Vector3f(20, 0, 0));
        Step(2);
        EXPECT_EQ(1, Count("Zone.TExit:Sensor"));
        EXPECT_EQ(1, Count("Sensor.TExit:Zone"));
        EXPECT_EQ(2u, TestScriptEvents().size()) << TestScriptEventsJoined();
    }

    // The settings' "m_ContactPairsMode" as a stored file gives it.
    struct StoredPairsMode
    {
        int mode = 0;
        static const char* GetTypeString() { return "PhysicsManager"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(13);
            transfer.Transfer(mode, "m_ContactPairsMode");
        }
    };

    // A kinematic body touches a static collider or another kinematic body only when the
    // loaded settings ask for that kind of pair; the default scene, made before the settings
    // were loaded, follows them.
    TEST_F(PhysicsContactsTest, StillBodiesTouchAsTheLoadedSettingsAsk)
    {
        struct Case
        {
            const char* name;
            int mode;
            bool otherKinematic;
            bool touch;
        };
        const Case cases[] = {
            {"on the ground, default", 0, false, false},
            {"on the ground, kinematic-static pairs", PhysicsManager::kKinematicStaticPairs, false, true},
            {"on the ground, kinematic-kinematic pairs", PhysicsManager::kKinematicKinematicPairs, false, false},
            {"on a kinematic body, default", 0, true, false},
            {"on a kinematic body, kinematic-kinematic pairs", PhysicsManager::kKinematicKinematicPairs, true, true},
            {"on a kinematic body, both",
             PhysicsManager::kKinematicKinematicPairs | PhysicsManager::kKinematicStaticPairs, true, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            StoredPairsMode stored{c.mode};
            ReadThroughTypeTree(stored, "PhysicsManager",
                                [&](SafeBinaryRead& reader) { manager->VirtualRedirectTransfer(reader); });
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            ASSERT_EQ(c.mode, manager->GetContactPairsMode());
            GameObject& ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10), c.otherKinematic);
            if (c.otherKinematic)
                ground.QueryComponent<Rigidbody>()->SetIsKinematic(true);
            GameObject& cube = Box("Cube", Vector3f(0, 0.45f, 0), Vector3f(1, 1, 1), true);
            cube.QueryComponent<Rigidbody>()->SetIsKinematic(true);
            Script(cube, "PhysicsContactRecorder");
            Step(3);
            EXPECT_EQ(c.touch ? 1 : 0, CountPrefix("Cube.Enter:Ground")) << TestScriptEventsJoined();
            EXPECT_EQ(c.touch ? 2 : 0, CountPrefix("Cube.Stay:Ground")) << TestScriptEventsJoined();
            EXPECT_NEAR(0.45f, cube.QueryComponent<Transform>()->GetPosition().y, 1e-6f) << "nothing pushes it";
            GameObjectUtility::DestroyObjectHighLevel(&cube);
            GameObjectUtility::DestroyObjectHighLevel(&ground);
            TestScriptEvents().clear();
        }
    }

    // Disabling a collider inside a trigger: no exit, and the pair is gone after the next
    // processing.
    TEST_F(PhysicsContactsTest, ADisabledColliderLeavesItsTriggerWithoutExit)
    {
        GameObject& zone = Box("Zone", Vector3f(0, 0, 0), Vector3f(4, 4, 4), false);
        zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        GameObject& ball = Box("Ball", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true);
        ball.QueryComponent<Rigidbody>()->SetUseGravity(false);
        Script(zone, "PhysicsTriggerRecorder");
        Script(zone, "PhysicsTriggerStayRecorder");
        Step(2);
        ASSERT_EQ(Count("Zone.TEnter:Ball"), 1);
        TestScriptEvents().clear();
        ball.QueryComponent<BoxCollider>()->SetEnabled(false);
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "");
        PhysicsScene* scene = PhysicsManager::GetDefaultPhysicsScene();
        EXPECT_EQ(scene->GetStayPairCount() + scene->GetQuietPairCount(), 0u);
    }

    // A box's scale, size or centre changing while it touches keeps its shape and its pair:
    // no second enter and no exit, on the static side or the body's; a centre moved away
    // does leave.
    TEST_F(PhysicsContactsTest, ABoxChangedInPlaceKeepsItsTriggerPair)
    {
        enum class Change
        {
            Scale,
            Size,
            Centre
        };
        struct Case
        {
            const char* name;
            Change change;
            bool onBall;
        };
        const Case cases[] = {
            {"zone scaled", Change::Scale, false},  {"zone resized", Change::Size, false},
            {"zone centre", Change::Centre, false}, {"ball scaled", Change::Scale, true},
            {"ball resized", Change::Size, true},   {"ball centre", Change::Centre, true},
        };
        float x = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            x += 20;
            GameObject& zone = Box("Zone", Vector3f(x, 0, 0), Vector3f(4, 4, 4), false);
            zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
            GameObject& ball = Box("Ball", Vector3f(x, 0, 0), Vector3f(1, 1, 1), true);
            ball.QueryComponent<Rigidbody>()->SetUseGravity(false);
            Script(zone, "PhysicsTriggerRecorder");
            TestScriptEvents().clear();
            Step(2);
            ASSERT_EQ(Count("Zone.TEnter:Ball"), 1) << TestScriptEventsJoined();
            TestScriptEvents().clear();
            GameObject& changed = c.onBall ? ball : zone;
            BoxCollider* box = changed.QueryComponent<BoxCollider>();
            const p3::Shape* shape = box->GetShape();
            const float base = c.onBall ? 1.0f : 4.0f;
            for (int step = 1; step <= 4; ++step)
            {
                const float grow = 1.0f + 0.05f * float(step);
                if (c.change == Change::Scale)
                    changed.QueryComponent<Transform>()->SetLocalScale(Vector3f(grow, grow, grow));
                else if (c.change == Change::Size)
                    box->SetSize(Vector3f(base * grow, base * grow, base * grow));
                else
                    box->SetCenter(Vector3f(0.1f * float(step), 0, 0));
                Step();
            }
            EXPECT_EQ(TestScriptEventsJoined(), "");
            EXPECT_EQ(shape, box->GetShape()) << "the same shape";
            const p3::Vec3 half = box->GetShape()->getGeometry().halfExtents;
            const float expected = c.change == Change::Centre ? base * 0.5f : base * 0.5f * 1.2f;
            EXPECT_NEAR(half.x, expected, 1e-4f);
            EXPECT_NEAR(half.z, expected, 1e-4f);
            if (c.change == Change::Centre)
            {
                box->SetCenter(Vector3f(0, 20, 0));
                Step();
                EXPECT_EQ(TestScriptEventsJoined(), "Zone.TExit:Ball");
            }
            GameObjectUtility::DestroyObjectHighLevel(&ball);
            GameObjectUtility::DestroyObjectHighLevel(&zone);
            Step();
        }
        // An off-centre box on its own body: the scale takes its centre along.
        GameObject& crate = Box("Crate", Vector3f(0, 10, 0), Vector3f(1, 1, 1), true);
        BoxCollider* box = crate.QueryComponent<BoxCollider>();
        box->SetCenter(Vector3f(1, 0, 0));
        EXPECT_NEAR(box->GetShape()->getLocalPose().p.x, 1.0f, 1e-4f);
        crate.QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
        PhysicsManager::SyncTransforms();
        EXPECT_NEAR(box->GetShape()->getLocalPose().p.x, 2.0f, 1e-4f);
        EXPECT_NEAR(box->GetShape()->getGeometry().halfExtents.y, 1.0f, 1e-4f);
    }

    // A script destroying its object in a collision message: the immediate destruction is
    // refused with the engine's error, the deferred one waits, and no later message of the
    // step names the doomed object. Once it is gone the ground hears nothing more.
    TEST_F(PhysicsContactsTest, DestructionInAMessageIsDeferredAndSilencesLaterMessages)
    {
        GameObject& ground = Ground();
        GameObject& cube = Box("Cube", Vector3f(0, 0.6f, 0), Vector3f(1, 1, 1), true);
        Script(ground, "PhysicsContactRecorder");
        Script(cube, "PhysicsContactKiller");
        const int32_t cubeID = cube.GetInstanceID();
        for (int step = 0; step < 50 && Count("Cube.Kill") == 0; ++step)
            Step();
        ASSERT_EQ(Count("Cube.Kill"), 1) << TestScriptEventsJoined();
        EXPECT_GE(CountLogsContaining("Destroying GameObjects immediately is not permitted during physics"), 1);
        EXPECT_NE(Object::IDToPointer(cubeID), nullptr) << "destroyed at once";
        // Nothing after the kill names the cube (the ground's side may have come first).
        const std::vector<std::string>& events = TestScriptEvents();
        bool afterKill = false;
        for (const std::string& e : events)
        {
            if (e == "Cube.Kill")
                afterKill = true;
            else if (afterKill)
            {
                EXPECT_EQ(e.find("Cube"), std::string::npos) << TestScriptEventsJoined();
            }
        }
        TestScriptEvents().clear();
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "") << "a doomed collider is named by no later step either";
        RunFrame();
        EXPECT_EQ(Object::IDToPointer(cubeID), nullptr);
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "");
    }

    // A collider destroyed or disabled inside a trigger message, by a script on either side,
    // its own or the other: the message goes on to no receiver after the kill that would name
    // the doomed collider or hand it to its own side, and no later step names it either (no
    // stay, no exit); the survivor's other receivers still hear the enter.
    TEST_F(PhysicsContactsTest, ATriggerColliderKilledInItsMessageIsNamedByNoLaterMessage)
    {
        struct Case
        {
            const char* name;
            bool killerOnZone;
            TriggerKill action;
            const char* events; // the enter step's events, in order
        };
        const Case cases[] = {
            {"zone destroys itself", true, TriggerKill::DestroySelf, "Zone.TEnter:Ball Zone.Kill"},
            {"zone disables itself", true, TriggerKill::DisableSelf, "Zone.TEnter:Ball Zone.Kill"},
            {"zone destroys the ball", true, TriggerKill::DestroyOther, "Zone.TEnter:Ball Zone.Kill"},
            {"zone disables the ball", true, TriggerKill::DisableOther, "Zone.TEnter:Ball Zone.Kill"},
            {"ball destroys itself", false, TriggerKill::DestroySelf, "Zone.TEnter:Ball Ball.TEnter:Zone Ball.Kill"},
            {"ball disables itself", false, TriggerKill::DisableSelf, "Zone.TEnter:Ball Ball.TEnter:Zone Ball.Kill"},
            {"ball destroys the zone", false, TriggerKill::DestroyOther, "Zone.TEnter:Ball Ball.TEnter:Zone Ball.Kill"},
            {"ball disables the zone", false, TriggerKill::DisableOther, "Zone.TEnter:Ball Ball.TEnter:Zone Ball.Kill"},
        };
        float x = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            x += 20;
            TriggerKillerAction() = c.action;
            GameObject& zone = Box("Zone", Vector3f(x, 0, 0), Vector3f(4, 4, 4), false);
            zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
            GameObject& ball = Box("Ball", Vector3f(x, 0, 0), Vector3f(1, 1, 1), true);
            ball.QueryComponent<Rigidbody>()->SetUseGravity(false);
            // By identifier: the killed object is gone by the end of the case.
            const int32_t ids[] = {zone.GetInstanceID(), ball.GetInstanceID()};
            // The recorder first, so the killer acts after its own side heard the enter.
            Script(zone, "PhysicsTriggerRecorder");
            Script(zone, "PhysicsTriggerStayRecorder");
            Script(ball, "PhysicsTriggerRecorder");
            Script(ball, "PhysicsTriggerStayRecorder");
            Script(c.killerOnZone ? zone : ball, "PhysicsTriggerKiller");
            TestScriptEvents().clear();
            Step();
            EXPECT_EQ(TestScriptEventsJoined(), c.events);
            TestScriptEvents().clear();
            Step(2);
            EXPECT_EQ(TestScriptEventsJoined(), "") << "no stay, no exit";
            RunFrame();
            Step();
            EXPECT_EQ(TestScriptEventsJoined(), "");
            for (int32_t id : ids)
                if (Object* go = Object::IDToPointer(id))
                    GameObjectUtility::DestroyObjectHighLevel(go);
            Step();
        }
    }

    // Who hears a trigger pair when a collider sits on a child of a body: a trigger on the
    // child is told itself and so is the body's game object; a solid collider on the child is
    // heard only through the body's game object; a trigger child of a body meeting a trigger is
    // told as well as its body.
    TEST_F(PhysicsContactsTest, ChildCollidersOfABodyAreHeardAsTheirKindAsks)
    {
        struct Case
        {
            const char* name;
            bool childIsTrigger;
            bool postIsTrigger;
            const char* events; // sorted
        };
        const Case cases[] = {
            {"trigger child, solid post", true, false, "Carrier.TEnter:Post Part.TEnter:Post Post.TEnter:Part"},
            {"solid child, trigger post", false, true, "Carrier.TEnter:Post Post.TEnter:Part"},
            {"trigger child, trigger post", true, true, "Carrier.TEnter:Post Part.TEnter:Post Post.TEnter:Part"},
        };
        float x = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            x += 20;
            GameObject& post = Box("Post", Vector3f(x, 0, 0), Vector3f(2, 2, 2), false);
            post.QueryComponent<BoxCollider>()->SetIsTrigger(c.postIsTrigger);
            GameObject* carrier = GameObjectUtility::CreateGameObject("Carrier", "Transform", nullptr);
            m_Objects.push_back(carrier->GetInstanceID());
            carrier->QueryComponent<Transform>()->SetPosition(Vector3f(x - 3, 0, 0));
            GameObjectUtility::AddComponent(*carrier, TypeOf<Rigidbody>());
            carrier->QueryComponent<Rigidbody>()->SetUseGravity(false);
            GameObject& part = Box("Part", Vector3f(x, 0, 0), Vector3f(1, 1, 1), false);
            part.QueryComponent<Transform>()->SetParent(carrier->QueryComponent<Transform>());
            part.QueryComponent<BoxCollider>()->SetIsTrigger(c.childIsTrigger);
            Script(post, "PhysicsTriggerRecorder");
            Script(*carrier, "PhysicsTriggerRecorder");
            Script(part, "PhysicsTriggerRecorder");
            TestScriptEvents().clear();
            Step(2);
            std::vector<std::string> events = TestScriptEvents();
            std::sort(events.begin(), events.end());
            std::string joined;
            for (const std::string& e : events)
                joined += (joined.empty() ? "" : " ") + e;
            EXPECT_EQ(joined, c.events);
            ASSERT_EQ(part.QueryComponent<BoxCollider>()->GetRigidbody(), carrier->QueryComponent<Rigidbody>())
                << "the body carries its child's collider";
            GameObjectUtility::DestroyObjectHighLevel(carrier);
            GameObjectUtility::DestroyObjectHighLevel(&post);
            Step();
        }
    }

    // The managed physics calls keep their own rules: a zero direction finds nothing and
    // leaves the hit record zero; a short direction is made unit, so the distance stays in
    // world units; the plain ray leaves out the "Ignore Raycast" layer (2) and the plain
    // overlap does not; a hit's collider reads null once the collider is destroyed; scenes
    // compare by handle, and a boxed number is no scene.
    TEST_F(PhysicsContactsTest, TheManagedPhysicsCallsKeepTheirOwnRules)
    {
        using KolviEngine::Physics;
        using KolviEngine::RaycastHit;
        using KolviEngine::Vector3;
        // A hit's collider is found by its instance ID through the object calls.
        RegisterObjectBindings();
        Ground();
        GameObject& ignored = Box("Ignored", Vector3f(20, 0, 0), Vector3f(1, 1, 1), false, 2);
        PhysicsManager::SyncTransforms();

        RaycastHit hit;
        EXPECT_FALSE(Physics::Raycast(Vector3(0, 3, 0), Vector3(0, 0, 0), hit, 10.0f));
        EXPECT_EQ(0.0f, hit.get_distance());
        EXPECT_EQ(0.0f, hit.get_point().y);
        EXPECT_EQ(0.0f, hit.get_normal().y);
        EXPECT_FALSE(hit.get_collider().raw());

        ASSERT_TRUE(Physics::Raycast(Vector3(0, 3, 0), Vector3(0, -0.5f, 0), hit, 3.2f));
        EXPECT_NEAR(3.0f, hit.get_distance(), 1e-4f);
        EXPECT_NEAR(1.0f, hit.get_normal().y, 1e-4f);
        EXPECT_FALSE(Physics::Raycast(Vector3(0, 3, 0), Vector3(0, -0.5f, 0), hit, 2.8f));

        EXPECT_FALSE(Physics::Raycast(Vector3(20, 3, 0), Vector3(0, -1, 0))) << "layer 2 is left out";
        Ref<xk::Array<Ref<KolviEngine::Collider>>> near = Physics::OverlapSphere(Vector3(20, 0, 0), 0.2f);
        ASSERT_TRUE(near.raw());
        ASSERT_EQ(1, near->get_Length());
        EXPECT_EQ("Ignored", NameOf((*near)[0]));
        // The sphere check takes the rays' default mask, not the overlaps'.
        EXPECT_FALSE(Physics::CheckSphere(Vector3(20, 0, 0), 0.2f));
        EXPECT_TRUE(
            Physics::CheckSphere(Vector3(20, 0, 0), 0.2f, 1 << 2, KolviEngine::QueryTriggerInteraction::UseGlobal));
        EXPECT_TRUE(Physics::CheckSphere(Vector3(0, 0.1f, 0), 0.2f));
        EXPECT_FALSE(Physics::CheckSphere(Vector3(0, 0.3f, 0), 0.2f));

        ASSERT_TRUE(Physics::Raycast(Vector3(20, 3, 0), Vector3(0, -1, 0), hit, 10.0f, 1 << 2));
        EXPECT_EQ("Ignored", NameOf(hit.get_collider()));
        GameObjectUtility::DestroyObjectHighLevel(&ignored);
        EXPECT_FALSE(hit.get_collider().raw()) << "a destroyed collider";

        const KolviEngine::PhysicsScene scene = Physics::get_defaultPhysicsScene();
        KolviEngine::PhysicsScene same;
        same.m_Handle = scene.m_Handle;
        KolviEngine::PhysicsScene other;
        other.m_Handle = scene.m_Handle + 1;
        EXPECT_TRUE(scene.Equals(xk::BoxArgument(same)));
        EXPECT_FALSE(scene.Equals(xk::BoxArgument(other)));
        EXPECT_FALSE(scene.Equals(xk::BoxArgument(scene.m_Handle)));
    }

    // A 1 kg cube hung from the world by a kit joint whose user data is an engine object (no
    // component of this engine makes joints; any object holding one is told this way). A joint
    // too weak for the weight breaks at the first step: the holder's game object hears
    // OnJointBreak once with the force, when active, and the holder is destroyed either way; a
    // strong one never breaks; a joint of nobody breaks silently.
    TEST_F(PhysicsContactsTest, ABrokenJointTellsItsHoldersGameObjectAndDestroysTheHolder)
    {
        struct Case
        {
            const char* name;
            float breakForce;
            bool holderActive;
            bool holder;
            bool breaks;
            int messages;
        };
        const float weight = 9.81f;
        for (const Case& c : {Case{"weak", 0.5f * weight, true, true, true, 1},
                              Case{"weak, holder inactive", 0.5f * weight, false, true, true, 0},
                              Case{"weak, no holder", 0.5f * weight, true, false, true, 0},
                              Case{"strong", 2.0f * weight, true, true, false, 0}})
        {
            SCOPED_TRACE(c.name);
            TestScriptEvents().clear();
            JointBreakForces().clear();
            GameObject& cube = Box("Cube", Vector3f(0, 5, 0), Vector3f(1, 1, 1), true);
            // The holder sits on a game object of its own, so that it can be inactive while
            // the body it holds is simulated.
            GameObject* holderGO = GameObjectUtility::CreateGameObject("Holder", "Transform", nullptr);
            m_Objects.push_back(holderGO->GetInstanceID());
            MonoBehaviour* holder = AddScriptComponent(*holderGO, TestClass("PhysicsJointBreakRecorder"));
            ASSERT_NE(holder, nullptr);
            const int32_t holderID = holder->GetInstanceID();
            holderGO->SetActive(c.holderActive);
            p3::Actor* actor = cube.QueryComponent<Rigidbody>()->GetActor();
            ASSERT_NE(actor, nullptr);
            p3::Pose top, world;
            top.p = p3::Vec3{0, 0.5f, 0};
            world.p = p3::Vec3{0, 5.5f, 0};
            auto joint = p3::Joint::create(p3::JointKind::Fixed, *actor, top, nullptr, world);
            ASSERT_TRUE(joint);
            ASSERT_TRUE(joint->setBreakForce(c.breakForce, std::numeric_limits<float>::infinity()));
            joint->userData = c.holder ? static_cast<Object*>(holder) : nullptr;

            Step(50);
            EXPECT_EQ(joint->isBroken(), c.breaks);
            EXPECT_EQ(Count("Holder.Break"), c.messages) << TestScriptEventsJoined();
            if (c.messages > 0)
            {
                ASSERT_EQ(JointBreakForces().size(), 1u);
                EXPECT_NEAR(JointBreakForces()[0], weight, 0.05f * weight);
            }
            EXPECT_EQ(Object::IDToPointer(holderID) == nullptr, c.breaks && c.holder) << "the holder's destruction";
            EXPECT_NE(Object::IDToPointer(holderGO->GetInstanceID()), nullptr) << "its game object stays";
            const float y = cube.QueryComponent<Transform>()->GetPosition().y;
            if (c.breaks)
                EXPECT_LT(y, 2.0f) << "falls once free";
            else
                EXPECT_NEAR(y, 5.0f, 0.01f);
            joint.reset();
            GameObjectUtility::DestroyObjectHighLevel(&cube);
        }
    }

    // With reused callbacks every message gets the same object, its contact array at least
    // 64 long; without, a new object per message whose array holds exactly its contacts.
    TEST_F(PhysicsContactsTest, ReusedCollisionCallbacksShareOneObject)
    {
        struct Case
        {
            bool reuse;
            bool shared;
        };
        for (const Case& c : {Case{true, true}, Case{false, false}})
        {
            SCOPED_TRACE(c.reuse ? "reuse on" : "reuse off");
            manager->SetReuseCollisionCallbacks(c.reuse);
            GameObject& ground = Ground();
            GameObject& cube = Box("Cube", Vector3f(0, 0.6f, 0), Vector3f(1, 1, 1), true);
            Script(ground, "PhysicsContactRecorder");
            Script(cube, "PhysicsContactRecorder");
            SeenCollisions().clear();
            TestScriptEvents().clear();
            for (int step = 0; step < 50 && CountPrefix("Cube.Stay") < 2; ++step)
                Step();
            ASSERT_GE(SeenCollisions().size(), 4u) << TestScriptEventsJoined();
            bool allSame = true;
            for (void* seen : SeenCollisions())
                allSame = allSame && seen == SeenCollisions().front();
            EXPECT_EQ(allSame, c.shared);
            for (const std::string& e : TestScriptEvents())
            {
                const size_t n = e.find(" n="), len = e.find(" len=");
                if (n == std::string::npos || len == std::string::npos)
                    continue;
                const int count = std::stoi(e.substr(n + 3));
                const int length = std::stoi(e.substr(len + 5));
                if (c.reuse)
                    EXPECT_GE(length, std::max(count, 64)) << e;
                else
                    EXPECT_EQ(length, count) << e;
            }
            GameObjectUtility::DestroyObjectHighLevel(&ground);
            GameObjectUtility::DestroyObjectHighLevel(&cube);
            m_Objects.clear();
        }
    }

    // The script Collision built from one record: each side sees the other's body and collider,
    // its own velocity negated on side A, normals negated and the two IDs swapped on side B.
    // Reused, the shared array starts at 64, grows to exactly what a longer record needs and
    // keeps that length; not reused, each object's array holds exactly its contacts.
    TEST_F(PhysicsContactsTest, AScriptCollisionIsBuiltFromTheRecordForEachSide)
    {
        ReleaseCachedManagedObjects();
        Collider* moving = Box("Moving", Vector3f(0, 3, 0), Vector3f(1, 1, 1), true).QueryComponent<Collider>();
        Collider* still = Box("Still", Vector3f(0, 0, 0), Vector3f(1, 1, 1), false).QueryComponent<Collider>();
        ASSERT_NE(moving, nullptr);
        ASSERT_NE(still, nullptr);
        const auto record = [&](int contacts)
        {
            ::Collision made;
            made.flags = ::Collision::kTouchPersists;
            made.rigidbodyA = moving->GetRigidbody();
            made.colliderA = moving;
            made.colliderB = still;
            made.impulse = Vector3f(0, 2, 0);
            made.relativeVelocity = Vector3f(1, 0, 0);
            for (int i = 0; i < contacts; ++i)
                made.contacts.push_back(
                    ContactEntry{moving, still, Vector3f(float(i), 0.5f, 0), Vector3f(0, 1, 0), -0.01f * float(i)});
            return made;
        };

        manager->SetReuseCollisionCallbacks(false);
        ::Collision three = record(3);
        for (uint8_t side : {uint8_t(0), uint8_t(1)})
        {
            SCOPED_TRACE(int(side));
            three.side = side;
            Ref<Collision> seen = Ref<Collision>::FromRaw(CreateManagedCollision(three));
            ASSERT_TRUE(seen.raw());
            EXPECT_EQ(NameOf(seen->get_collider()), side == 0 ? "Still" : "Moving");
            EXPECT_EQ(NameOf(seen->get_rigidbody()), side == 0 ? "null" : "Moving");
            EXPECT_EQ(seen->get_relativeVelocity().x, side == 0 ? -1.0f : 1.0f);
            EXPECT_EQ(seen->get_impulse().y, 2.0f) << "the same for both sides";
            ASSERT_EQ(seen->get_contactCount(), 3);
            EXPECT_FALSE(seen->m_ReusedContacts.raw());
            ASSERT_TRUE(seen->m_LegacyContacts.raw());
            EXPECT_EQ(seen->m_LegacyContacts->get_Length(), 3);
            const ContactPoint point = seen->GetContact(2);
            EXPECT_EQ(point.get_point().x, 2.0f);
            EXPECT_EQ(point.get_separation(), -0.02f);
            EXPECT_EQ(point.get_normal().y, side == 0 ? 1.0f : -1.0f);
            EXPECT_EQ(point.m_ThisColliderInstanceID, (side == 0 ? moving : still)->GetInstanceID());
            EXPECT_EQ(point.m_OtherColliderInstanceID, (side == 0 ? still : moving)->GetInstanceID());
        }
        ::Collision lost = record(0);
        lost.flags = ::Collision::kTouchLost;
        Ref<Collision> empty = Ref<Collision>::FromRaw(CreateManagedCollision(lost));
        ASSERT_TRUE(empty.raw() && empty->m_LegacyContacts.raw());
        EXPECT_EQ(empty->m_LegacyContacts->get_Length(), 0) << "an empty array, not none";

        manager->SetReuseCollisionCallbacks(true);
        void* shared = nullptr;
        for (const auto& [contacts, length] : {std::pair{3, 64}, std::pair{100, 100}, std::pair{3, 100}})
        {
            SCOPED_TRACE(contacts);
            Ref<Collision> seen = Ref<Collision>::FromRaw(CreateManagedCollision(record(contacts)));
            ASSERT_TRUE(seen.raw() && seen->m_ReusedContacts.raw());
            if (shared == nullptr)
                shared = seen.raw();
            EXPECT_EQ(seen.raw(), shared) << "one object for every message";
            EXPECT_EQ(seen->get_contactCount(), contacts);
            EXPECT_EQ(seen->m_ReusedContacts->get_Length(), length);
            EXPECT_FALSE(seen->m_LegacyContacts.raw());
            EXPECT_EQ(seen->GetContact(contacts - 1).get_point().x, float(contacts - 1));
        }
        manager->SetReuseCollisionCallbacks(false);
        ReleaseCachedManagedObjects();
    }

    // The shared object of reused callbacks goes with the script domain: after the domain's
    // unload the next message gets a new one, and the module's clean-up takes its hook away.
    TEST_F(PhysicsContactsTest, TheReusedCollisionObjectIsLetGoBeforeTheDomainUnloads)
    {
        manager->SetReuseCollisionCallbacks(true);
        GameObject& ground = Ground();
        GameObject& cube = Box("Cube", Vector3f(0, 0.6f, 0), Vector3f(1, 1, 1), true);
        Script(cube, "PhysicsContactRecorder");
        const auto stays = [&]
        {
            SeenCollisions().clear();
            TestScriptEvents().clear();
            for (int step = 0; step < 50 && CountPrefix("Cube.Stay") < 2; ++step)
                Step();
            return SeenCollisions();
        };
        const std::vector<void*> before = stays();
        ASSERT_GE(before.size(), 2u) << TestScriptEventsJoined();
        EXPECT_EQ(before.front(), before.back());
        // Held here, so that the collector cannot hand its memory to the next one.
        const Ref<Collision> held = LastCollision();
        ASSERT_EQ(before.front(), static_cast<void*>(held.raw()));
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.beforeDomainUnload.Invoke();
        const std::vector<void*> after = stays();
        ASSERT_GE(after.size(), 2u) << TestScriptEventsJoined();
        EXPECT_NE(before.front(), after.front()) << "a new shared object";
        EXPECT_EQ(after.front(), after.back());
        GameObjectUtility::DestroyObjectHighLevel(&ground);
        GameObjectUtility::DestroyObjectHighLevel(&cube);
        m_Objects.clear();

        const uint32_t hooked = callbacks.beforeDomainUnload.GetCount();
        PhysicsManager::CleanupModule();
        EXPECT_EQ(hooked - 1, callbacks.beforeDomainUnload.GetCount());
        PhysicsManager::InitializeModule();
        EXPECT_EQ(hooked, callbacks.beforeDomainUnload.GetCount());
    }

    // The components' internal calls through their managed faces: values come and go
    // unchanged, a static collider has no body, a child's collider names its parent's, and
    // a destroyed component raises NullReferenceException without touching anything.
    TEST_F(PhysicsContactsTest, RigidbodyAndColliderCallsReachTheirComponents)
    {
        GameObject& cube = Box("Cube", Vector3f(0, 3, 0), Vector3f(1, 1, 1), true);
        GameObject& ground = Ground();
        GameObject& child = Box("Child", Vector3f(0, 4, 0), Vector3f(1, 1, 1), false);
        child.QueryComponent<Transform>()->SetParent(cube.QueryComponent<Transform>());
        child.QueryComponent<BoxCollider>()->ReCreate();
        const auto wrapper = [](Object* object) { return Scripting::GetManagedWrapperForObject(object); };
        auto body = xk::Ref<KolviEngine::Rigidbody>::FromRaw(wrapper(cube.QueryComponent<Rigidbody>()));
        auto groundCollider = xk::Ref<KolviEngine::Collider>::FromRaw(wrapper(ground.QueryComponent<BoxCollider>()));
        auto childCollider = xk::Ref<KolviEngine::Collider>::FromRaw(wrapper(child.QueryComponent<BoxCollider>()));
        EXPECT_EQ(body->get_position().y, 3.0f);
        EXPECT_EQ(body->get_velocity().y, 0.0f);
        body->AddForce(KolviEngine::Vector3(0, 0, 2), KolviEngine::ForceMode::VelocityChange);
        EXPECT_NEAR(body->get_velocity().z, 2.0f, 1e-4f);
        body->set_useGravity(false);
        EXPECT_FALSE(cube.QueryComponent<Rigidbody>()->GetUseGravity());
        EXPECT_EQ(groundCollider->get_attachedRigidbody().raw(), nullptr);
        EXPECT_EQ(childCollider->get_attachedRigidbody().raw(), body.raw());
        EXPECT_FALSE(groundCollider->get_isTrigger());

        // Calls on a destroyed component raise before doing anything, a body's and a
        // collider's alike.
        const auto raises = [](const std::function<void()>& call)
        {
            try
            {
                call();
            }
            catch (const xk::Thrown<System::NullReferenceException>&)
            {
                return true;
            }
            return false;
        };
        GameObjectUtility::DestroyObjectHighLevel(cube.QueryComponent<Rigidbody>());
        EXPECT_TRUE(raises([&] { body->get_velocity(); }));
        EXPECT_TRUE(raises([&] { body->set_useGravity(true); }));
        GameObjectUtility::DestroyObjectHighLevel(ground.QueryComponent<BoxCollider>());
        EXPECT_TRUE(raises([&] { groundCollider->get_attachedRigidbody(); }));
        EXPECT_TRUE(raises([&] { groundCollider->get_isTrigger(); }));
        EXPECT_FALSE(childCollider->get_isTrigger()) << "a collider still alive answers";
    }

    // A controller's hits are kept only when its game object can receive
    // "OnControllerColliderHit"; obstacle hits never are.
    TEST_F(PhysicsContactsTest, ControllerHitsAreKeptOnlyForAReceiver)
    {
        GameObject& listening = Box("Listening", Vector3f(0, 0, 0), Vector3f(1, 1, 1), false);
        GameObject& deaf = Box("Deaf", Vector3f(5, 0, 0), Vector3f(1, 1, 1), false);
        Script(listening, "PhysicsControllerHitReceiver");
        ASSERT_TRUE(listening.WillHandleMessage(kControllerColliderHit));
        ASSERT_FALSE(deaf.WillHandleMessage(kControllerColliderHit));
        p3::PxController listeningController, deafController, ownerless;
        listeningController.userData = listening.QueryComponent<Transform>();
        deafController.userData = deaf.QueryComponent<Transform>();
        Collider* wall = deaf.QueryComponent<BoxCollider>();
        p3::Shape* wallShape = wall->GetShape();
        ASSERT_NE(wallShape, nullptr);

        enum class HitKind
        {
            Shape,
            Controller,
            Obstacle
        };
        struct HitCase
        {
            const char* what;
            p3::PxController* controller;
            HitKind kind;
            void* recordedOther; // null: nothing recorded
        };
        const HitCase cases[] = {
            {"shape hit by a receiver", &listeningController, HitKind::Shape, wall},
            {"controller hit by a receiver", &listeningController, HitKind::Controller, deafController.userData},
            {"obstacle hit by a receiver", &listeningController, HitKind::Obstacle, nullptr},
            {"shape hit without a receiver", &deafController, HitKind::Shape, nullptr},
            {"controller hit without a receiver", &deafController, HitKind::Controller, nullptr},
            {"controller with no component", &ownerless, HitKind::Shape, nullptr},
        };
        for (const HitCase& c : cases)
        {
            ControllerHitReport report;
            p3::PxControllerShapeHit shapeHit;
            p3::PxControllersHit controllersHit;
            p3::PxControllerObstacleHit obstacleHit;
            for (p3::PxControllerHit* hit :
                 {static_cast<p3::PxControllerHit*>(&shapeHit), static_cast<p3::PxControllerHit*>(&controllersHit),
                  static_cast<p3::PxControllerHit*>(&obstacleHit)})
            {
                hit->controller = c.controller;
                hit->worldPos = p3::PxExtendedVec3{1.5, -2.0, 1e9};
                hit->worldNormal = p3::Vec3{0, 1, 0};
                hit->dir = p3::Vec3{0, 0, -1};
                hit->length = 0.25f;
            }
            shapeHit.shape = wallShape;
            controllersHit.other = &deafController;
            if (c.kind == HitKind::Shape)
                report.onShapeHit(shapeHit);
            else if (c.kind == HitKind::Controller)
                report.onControllerHit(controllersHit);
            else
                report.onObstacleHit(obstacleHit);
            ASSERT_EQ(report.GetHits().size(), c.recordedOther ? 1u : 0u) << c.what;
            if (!c.recordedOther)
                continue;
            const ControllerHitReport::HitRecord& record = report.GetHits()[0];
            EXPECT_EQ(record.otherObject, c.recordedOther) << c.what;
            EXPECT_EQ(record.point, Vector3f(1.5f, -2.0f, 1e9f)) << c.what;
            EXPECT_EQ(record.normal, Vector3f(0, 1, 0)) << c.what;
            EXPECT_EQ(record.direction, Vector3f(0, 0, -1)) << c.what;
            EXPECT_EQ(record.length, 0.25f) << c.what;
        }
    }
    // A script's tuning of a body, each through its managed property, changes what the body
    // does. The bodies float (no gravity) unless a case drops them.
    class RigidbodyTuningTest : public PhysicsContactsTest
    {
      protected:
        Ref<KolviEngine::Rigidbody> Managed(GameObject& go)
        {
            return Ref<KolviEngine::Rigidbody>::FromRaw(
                Scripting::GetManagedWrapperForObject(go.QueryComponent<Rigidbody>()));
        }
        static KolviEngine::Vector3 V(float x, float y, float z) { return KolviEngine::Vector3(x, y, z); }
        static Vector3f AngularVelocity(GameObject& go) { return go.QueryComponent<Rigidbody>()->GetAngularVelocity(); }
    };

    // A push at the body's origin turns a body whose centre of mass lies elsewhere (about the
    // centre, by the lever between them) and only moves one whose centre is the origin; the
    // body's pose is not moved by where its centre of mass is.
    TEST_F(RigidbodyTuningTest, ACentreOfMassSetByAScriptIsWhereTheBodyTurnsAbout)
    {
        struct Case
        {
            Vector3f center;
            float expectedSpinY; // sign of the turn about y from a push along +z at the origin
        };
        int i = 0;
        for (Case c : {Case{{0, 0, 0}, 0}, Case{{0.4f, 0, 0}, 1}, Case{{-0.4f, 0, 0}, -1}, Case{{0, 0.3f, 0}, 0}})
        {
            ++i;
            GameObject& go =
                Box(("Lever" + std::to_string(i)).c_str(), Vector3f(10.0f * i, 5, 0), Vector3f(1, 1, 1), true);
            auto body = Managed(go);
            body->set_useGravity(false);
            body->set_centerOfMass(V(c.center.x, c.center.y, c.center.z));
            const KolviEngine::Vector3 center = body->get_centerOfMass();
            EXPECT_EQ(c.center, Vector3f(center.x, center.y, center.z));
            const KolviEngine::Vector3 world = body->get_worldCenterOfMass();
            EXPECT_NEAR(10.0f * i + c.center.x, world.x, 1e-5f);
            EXPECT_NEAR(5.0f + c.center.y, world.y, 1e-5f);
            // Still, the body stays where it is whatever its centre.
            Step();
            EXPECT_NEAR(5.0f, go.QueryComponent<Transform>()->GetPosition().y, 1e-5f) << c.center.x;
            go.QueryComponent<Rigidbody>()->AddForceAtPosition(Vector3f(0, 0, 1), Vector3f(10.0f * i, 5, 0),
                                                               Rigidbody::ForceMode::Impulse);
            const float spin = AngularVelocity(go).y;
            if (c.expectedSpinY == 0)
            {
                EXPECT_NEAR(0.0f, spin, 1e-4f) << c.center.x << "," << c.center.y;
            }
            else
            {
                EXPECT_GT(spin * c.expectedSpinY, 0.05f) << c.center.x;
            }
            EXPECT_NEAR(1.0f, go.QueryComponent<Rigidbody>()->GetVelocity().z, 1e-4f);
        }
        EXPECT_EQ(0, CountLogsContaining("not finite"));
        {
            GameObject& go = Box("Refused", Vector3f(0, 20, 0), Vector3f(1, 1, 1), true);
            auto body = Managed(go);
            body->set_centerOfMass(V(0.25f, 0, 0));
            body->set_centerOfMass(V(std::numeric_limits<float>::quiet_NaN(), 0, 0));
            EXPECT_EQ(1, CountLogsContaining("Rigidbody.centerOfMass assign attempt for a value that is not finite"));
            EXPECT_EQ(0.25f, body->get_centerOfMass().x);
        }
    }

    // A torque impulse turns the body by the inverse of its inertia about each axis; a tensor
    // that is not above zero on every axis is refused and the body keeps the one it had.
    TEST_F(RigidbodyTuningTest, AnInertiaTensorSetByAScriptSetsHowFastATorqueTurnsTheBody)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            Vector3f tensor;
            Vector3f used; // the tensor the body turns with
            int errors;
        };
        int i = 0;
        for (Case c : {Case{{2, 2, 2}, {2, 2, 2}, 0}, Case{{8, 8, 8}, {8, 8, 8}, 0}, Case{{1, 4, 16}, {1, 4, 16}, 0},
                       Case{{0, 1, 1}, {3, 3, 3}, 1}, Case{{-1, 1, 1}, {3, 3, 3}, 1}, Case{{nan, 1, 1}, {3, 3, 3}, 1}})
        {
            ++i;
            GameObject& go =
                Box(("Spinner" + std::to_string(i)).c_str(), Vector3f(10.0f * i, 5, 0), Vector3f(1, 1, 1), true);
            auto body = Managed(go);
            body->set_useGravity(false);
            body->set_inertiaTensor(V(3, 3, 3));
            const int before = CountLogsContaining("Inertia tensor must be larger then zero in all coordinates.");
            body->set_inertiaTensor(V(c.tensor.x, c.tensor.y, c.tensor.z));
            EXPECT_EQ(c.errors,
                      CountLogsContaining("Inertia tensor must be larger then zero in all coordinates.") - before);
            const KolviEngine::Vector3 tensor = body->get_inertiaTensor();
            EXPECT_EQ(c.used, Vector3f(tensor.x, tensor.y, tensor.z)) << c.tensor.x;
            // An impulse changes the velocity at once; a step would add the turning body's own
            // (gyroscopic) change.
            go.QueryComponent<Rigidbody>()->AddTorque(Vector3f(1, 1, 1), Rigidbody::ForceMode::Impulse);
            const Vector3f w = AngularVelocity(go);
            EXPECT_NEAR(1.0f / c.used.x, w.x, 1e-5f) << c.tensor.x;
            EXPECT_NEAR(1.0f / c.used.y, w.y, 1e-5f) << c.tensor.y;
            EXPECT_NEAR(1.0f / c.used.z, w.z, 1e-5f) << c.tensor.z;
        }
    }

    // Off, the body leaves every pair and query: it falls through the ground and a ray finds
    // what is behind it; on again, it is hit and held as before.
    TEST_F(RigidbodyTuningTest, DetectCollisionsOffTakesTheBodyOutOfPairsAndQueries)
    {
        Ground();
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const auto hitName = [&](const Vector3f& origin) -> std::string
        {
            RaycastHit hit;
            if (!PhysicsQuery::Raycast(scene, origin, Vector3f(0, -1, 0), hit, ~0u, QueryTriggerInteraction::UseGlobal,
                                       100.0f))
                return std::string("none");
            return dynamic_kolvi_object_cast<Collider>(Object::IDToPointer(hit.collider))->GetGameObject().GetName();
        };
        struct Case
        {
            bool detect;
            const char* rayHits;
            bool restsOnTheGround;
        };
        int i = 0;
        for (Case c : {Case{true, "Drop0", true}, Case{false, "Ground", false}})
        {
            const std::string name = "Drop" + std::to_string(i);
            GameObject& go = Box(name.c_str(), Vector3f(3.0f * i - 2, 2, 0), Vector3f(1, 1, 1), true);
            ++i;
            auto body = Managed(go);
            body->set_detectCollisions(c.detect);
            EXPECT_EQ(c.detect, body->get_detectCollisions());
            const std::string expected = c.detect ? name : std::string(c.rayHits);
            EXPECT_EQ(expected, hitName(Vector3f(3.0f * (i - 1) - 2, 10, 0))) << c.detect;
            Step(100);
            const float y = go.QueryComponent<Transform>()->GetPosition().y;
            if (c.restsOnTheGround)
            {
                EXPECT_NEAR(0.5f, y, 0.005f);
            }
            else
            {
                EXPECT_LT(y, -5.0f);
            }
        }
        // Switched on again in the air, the body is found and lands.
        GameObject& go = Box("Again", Vector3f(4, 3, 0), Vector3f(1, 1, 1), true);
        auto body = Managed(go);
        body->set_detectCollisions(false);
        EXPECT_EQ("Ground", hitName(Vector3f(4, 10, 0)));
        body->set_detectCollisions(true);
        EXPECT_EQ("Again", hitName(Vector3f(4, 10, 0)));
        Step(150);
        EXPECT_NEAR(0.5f, go.QueryComponent<Transform>()->GetPosition().y, 0.005f);
    }

    // A small box thrown at 300 m/s at a thin wall: discrete detection lets it pass through
    // between two steps, every continuous mode stops it at the wall. A kinematic body takes
    // only the speculative mode, with the warning; values outside the four are refused.
    TEST_F(RigidbodyTuningTest, ContinuousDetectionSetByAScriptStopsAFastBodyAtAThinWall)
    {
        using Mode = KolviEngine::CollisionDetectionMode;
        struct Case
        {
            Mode mode;
            bool passesThrough;
        };
        int i = 0;
        for (Case c : {Case{Mode::Discrete, true}, Case{Mode::Continuous, false}, Case{Mode::ContinuousDynamic, false},
                       Case{Mode::ContinuousSpeculative, false}})
        {
            const float z = 10.0f * i++;
            Box(("Wall" + std::to_string(i)).c_str(), Vector3f(0, 2, z), Vector3f(0.2f, 4, 4), false);
            GameObject& go =
                Box(("Shot" + std::to_string(i)).c_str(), Vector3f(-5, 2, z), Vector3f(0.2f, 0.2f, 0.2f), true);
            auto body = Managed(go);
            body->set_useGravity(false);
            body->set_collisionDetectionMode(c.mode);
            EXPECT_EQ(c.mode, body->get_collisionDetectionMode());
            go.QueryComponent<Rigidbody>()->SetVelocity(Vector3f(300, 0, 0));
            Step(5);
            const float x = go.QueryComponent<Transform>()->GetPosition().x;
            if (c.passesThrough)
            {
                EXPECT_GT(x, 1.0f) << int(c.mode);
            }
            else
            {
                // Stopped at the wall's face (x -0.2), pushed back off it only slowly.
                EXPECT_LT(x, -0.15f) << int(c.mode);
                EXPECT_GT(x, -0.5f) << int(c.mode);
                EXPECT_LT(std::fabs(go.QueryComponent<Rigidbody>()->GetVelocity().x), 1.0f) << int(c.mode);
            }
        }

        GameObject& go = Box("Carried", Vector3f(0, 8, 40), Vector3f(1, 1, 1), true);
        auto body = Managed(go);
        Rigidbody* native = go.QueryComponent<Rigidbody>();
        native->SetIsKinematic(true);
        const char* warning = "Kinematic body only supports Speculative Continuous collision detection";
        body->set_collisionDetectionMode(Mode::Continuous);
        EXPECT_EQ(1, CountLogsContaining(warning));
        EXPECT_EQ(Mode::ContinuousSpeculative, body->get_collisionDetectionMode());
        using Flag = p3::Actor::RigidBodyFlag;
        EXPECT_EQ(uint8_t(Flag::EnableSpeculativeCCD), native->GetActor()->getRigidBodyFlags());
        // Made kinematic while continuous: warned, speculative, the stored mode kept.
        GameObject& other = Box("Turned", Vector3f(0, 8, 50), Vector3f(1, 1, 1), true);
        other.QueryComponent<Rigidbody>()->SetCollisionDetectionMode(2);
        EXPECT_EQ(uint8_t(Flag::EnableCCD), other.QueryComponent<Rigidbody>()->GetActor()->getRigidBodyFlags());
        other.QueryComponent<Rigidbody>()->SetIsKinematic(true);
        EXPECT_EQ(2, CountLogsContaining(warning));
        EXPECT_EQ(2, other.QueryComponent<Rigidbody>()->GetCollisionDetectionMode());
        EXPECT_EQ(uint8_t(Flag::EnableSpeculativeCCD),
                  other.QueryComponent<Rigidbody>()->GetActor()->getRigidBodyFlags());
        for (int bad : {-1, 4})
        {
            body->set_collisionDetectionMode(Mode(bad));
            EXPECT_EQ(Mode::ContinuousSpeculative, body->get_collisionDetectionMode()) << bad;
        }
        EXPECT_EQ(2, CountLogsContaining("Rigidbody.collisionDetectionMode must be 0"));
    }

    // The counts stay within 1..255. A heavy box on a light one on the ground: the world
    // solves with the largest count its bodies ask for, and more iterations press the lower
    // box less far into the ground.
    TEST_F(RigidbodyTuningTest, SolverIterationsSetByAScriptChangeHowFarAStackSinks)
    {
        GameObject& probe = Box("Counts", Vector3f(0, 30, 30), Vector3f(1, 1, 1), true);
        auto counts = Managed(probe);
        counts->set_useGravity(false);
        EXPECT_EQ(6, counts->get_solverIterations());
        EXPECT_EQ(1, counts->get_solverVelocityIterations());
        struct Count
        {
            int32_t given;
            int32_t kept;
        };
        for (Count c : {Count{0, 1}, Count{-5, 1}, Count{1, 1}, Count{40, 40}, Count{255, 255}, Count{300, 255}})
        {
            counts->set_solverIterations(c.given);
            EXPECT_EQ(c.kept, counts->get_solverIterations()) << c.given;
            counts->set_solverVelocityIterations(c.given);
            EXPECT_EQ(c.kept, counts->get_solverVelocityIterations()) << c.given;
        }
        GameObjectUtility::DestroyObjectHighLevel(&probe);

        Ground();
        const auto sinkWith = [&](int32_t iterations)
        {
            GameObject& low = Box("Low", Vector3f(0, 0.5f, 0), Vector3f(1, 1, 1), true);
            GameObject& high = Box("High", Vector3f(0, 1.5f, 0), Vector3f(1, 1, 1), true);
            high.QueryComponent<Rigidbody>()->SetMass(100);
            Managed(low)->set_solverIterations(iterations);
            Managed(high)->set_solverIterations(iterations);
            Step(20);
            const float sink = 0.5f - low.QueryComponent<Transform>()->GetPosition().y;
            GameObjectUtility::DestroyObjectHighLevel(&low);
            GameObjectUtility::DestroyObjectHighLevel(&high);
            return sink;
        };
        const float few = sinkWith(1);
        const float many = sinkWith(60);
        EXPECT_GT(few, many + 1e-3f) << "sink with 1 iteration " << few << ", with 60 " << many;
    }

    // Frozen axes: set velocities lose their frozen components, forces move the body along
    // no frozen axis, and a frozen rotation axis has no inertia left to turn with.
    TEST_F(RigidbodyTuningTest, ConstraintsFreezeTheirAxes)
    {
        GameObject& go = Box("Frozen", Vector3f(0, 5, 0), Vector3f(1, 1, 1), true);
        Rigidbody* body = go.QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetConstraints(Rigidbody::kFreezePositionX | Rigidbody::kFreezePositionZ);
        body->SetVelocity(Vector3f(1, 2, 3));
        EXPECT_EQ(Vector3f(0, 2, 0), body->GetVelocity());
        body->SetConstraints(Rigidbody::kFreezeRotationY);
        body->SetAngularVelocity(Vector3f(1, 2, 3));
        EXPECT_EQ(Vector3f(1, 0, 3), body->GetAngularVelocity());
        EXPECT_EQ(0.0f, body->GetInertiaTensor().y);
        EXPECT_GT(body->GetInertiaTensor().x, 0.0f);

        GameObject& pushed = Box("Pushed", Vector3f(5, 5, 0), Vector3f(1, 1, 1), true);
        Rigidbody* push = pushed.QueryComponent<Rigidbody>();
        push->SetConstraints(Rigidbody::kFreezePositionX | Rigidbody::kFreezeRotationZ);
        push->AddForce(Vector3f(10, 0, 0), Rigidbody::ForceMode::Impulse);
        push->AddTorque(Vector3f(0, 0, 10), Rigidbody::ForceMode::Impulse);
        Step(10);
        EXPECT_EQ(5.0f, pushed.QueryComponent<Transform>()->GetPosition().x);
        EXPECT_LT(pushed.QueryComponent<Transform>()->GetPosition().y, 5.0f) << "gravity still pulls";
        EXPECT_NEAR(0.0f, push->GetAngularVelocity().z, 1e-5f);
        // Unfrozen, it moves again.
        push->SetConstraints(0);
        push->AddForce(Vector3f(10, 0, 0), Rigidbody::ForceMode::VelocityChange);
        Step();
        EXPECT_GT(pushed.QueryComponent<Transform>()->GetPosition().x, 5.1f);
    }

    // Only triggers: the body's tensor is (1, 1, 1) and its centre of mass the origin.
    TEST_F(RigidbodyTuningTest, ABodyOfOnlyTriggersHasAUnitTensorAtItsOrigin)
    {
        GameObject& go = Box("Sensor", Vector3f(0, 5, 0), Vector3f(2, 2, 2), true);
        go.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        Rigidbody* body = go.QueryComponent<Rigidbody>();
        body->SetMass(3);
        EXPECT_EQ(Vector3f(1, 1, 1), body->GetInertiaTensor());
        EXPECT_EQ(Vector3f(0, 0, 0), body->GetCenterOfMass());
    }
    // The body's centre of mass and tensor follow its colliders: a child collider moved
    // relative to the body, a collider made a trigger (which weighs nothing) and back.
    TEST_F(RigidbodyTuningTest, ABodysMassFollowsItsMovedAndTriggeredColliders)
    {
        GameObject& root = Box("Body", Vector3f(0, 5, 0), Vector3f(1, 1, 1), true);
        GameObject& part = Box("Part", Vector3f(2, 5, 0), Vector3f(1, 1, 1), false);
        part.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
        Rigidbody* body = root.QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetMass(2);
        PhysicsManager::SyncTransforms();
        const Vector3f alone = [&]
        {
            GameObject& single = Box("Single", Vector3f(20, 5, 0), Vector3f(1, 1, 1), true);
            single.QueryComponent<Rigidbody>()->SetMass(2);
            return single.QueryComponent<Rigidbody>()->GetInertiaTensor();
        }();
        struct Stage
        {
            const char* what;
            std::function<void()> change;
            float centerX;
            bool onlyTheRoot;
        };
        const Stage stages[] = {
            {"two equal boxes", [] {}, 1.0f, false},
            {"the part moved out", [&] { part.QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 0, 0)); }, 2.0f,
             false},
            {"the part a trigger", [&] { part.QueryComponent<BoxCollider>()->SetIsTrigger(true); }, 0.0f, true},
            {"the part solid again", [&] { part.QueryComponent<BoxCollider>()->SetIsTrigger(false); }, 2.0f, false},
        };
        for (const Stage& stage : stages)
        {
            SCOPED_TRACE(stage.what);
            stage.change();
            PhysicsManager::SyncTransforms();
            EXPECT_NEAR(stage.centerX, body->GetCenterOfMass().x, 1e-4f);
            EXPECT_NEAR(0.0f, body->GetCenterOfMass().y, 1e-4f);
            const Vector3f tensor = body->GetInertiaTensor();
            if (stage.onlyTheRoot)
                EXPECT_NEAR(0.0f, Magnitude(tensor - alone), 1e-4f);
            else
                EXPECT_GT(tensor.z, alone.z * 2.0f) << "the part's lever about the centre weighs in";
        }
        EXPECT_EQ(2.0f, body->GetMass());
    }

    // A body's only collider made a trigger: no shape weighs, so its tensor is (1, 1, 1) at
    // its origin; made solid again, the box's own.
    TEST_F(RigidbodyTuningTest, ABodyWhoseColliderBecomesATriggerTakesTheUnitTensor)
    {
        GameObject& go = Box("Sensor", Vector3f(0, 5, 0), Vector3f(2, 2, 2), true);
        Rigidbody* body = go.QueryComponent<Rigidbody>();
        body->SetMass(3);
        go.QueryComponent<BoxCollider>()->SetIsTrigger(true);
        EXPECT_EQ(Vector3f(1, 1, 1), body->GetInertiaTensor());
        go.QueryComponent<BoxCollider>()->SetIsTrigger(false);
        // A 2 m cube of 3 kg: 3 (2 * 2 + 2 * 2) / 12 about each axis.
        EXPECT_NEAR(2.0f, body->GetInertiaTensor().x, 1e-4f);
        EXPECT_NEAR(2.0f, body->GetInertiaTensor().y, 1e-4f);
    }
} // namespace physics_contacts_tests
