// Contacts and triggers as scripts receive them: the order and count of enter, stay and
// exit, what each side's Collision says, trigger stays only where someone listens, an
// ignored layer pair, a collider destroyed or disabled in a message, and the reused
// collision object.
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/ControllerHitReport.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/Scripting.h"

#include "KolviEngine/Collider.h"
#include "KolviEngine/Collision.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rigidbody.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <cmath>
#include <string>

namespace physics_contacts_tests
{
    using KolviEngine::Collision;
    using KolviEngine::ContactPoint;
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
    // once one of them can receive them, from the next step on.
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
                EXPECT_EQ(e.find("Cube"), std::string::npos) << TestScriptEventsJoined();
        }
        TestScriptEvents().clear();
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "") << "a doomed collider is named by no later step either";
        RunFrame();
        EXPECT_EQ(Object::IDToPointer(cubeID), nullptr);
        Step(2);
        EXPECT_EQ(TestScriptEventsJoined(), "");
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

        GameObjectUtility::DestroyObjectHighLevel(cube.QueryComponent<Rigidbody>());
        bool raised = false;
        try
        {
            body->get_velocity();
        }
        catch (const xk::Thrown<System::NullReferenceException>&)
        {
            raised = true;
        }
        EXPECT_TRUE(raised);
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
} // namespace physics_contacts_tests
