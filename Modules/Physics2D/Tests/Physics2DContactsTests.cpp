// The 2D contact messages through the scene's contact tracking: one enter, stays while a
// body of the pair is awake, one exit; triggers; a pair of more contacts than a record
// holds; a handler that destroys what the next message would reach; records processed on
// jobs, range by range.
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DScripting.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics2d_contacts_tests
{
    constexpr float kStep = 0.02f;

    struct Delivered
    {
        std::string message;
        std::string receiver;
        std::string other;
        int points;
        Vector2f normal;
        bool destructionRestricted;
        // The collision's "rigidbody" and "otherRigidbody", by game object name.
        std::string rigidbody = std::string();
        std::string otherRigidbody = std::string();
    };

    std::vector<Delivered>& DeliveredMessages()
    {
        static std::vector<Delivered> s_Messages;
        return s_Messages;
    }

    // Destroys this game object when it first receives an enter message.
    std::string& DestroyOnEnterName()
    {
        static std::string s_Name;
        return s_Name;
    }

    std::string NameOf(int32_t instanceID)
    {
        Kolvi::Component* c = dynamic_kolvi_object_cast<Kolvi::Component>(Object::IDToPointer(instanceID));
        return c != nullptr && c->GetGameObjectPtr() != nullptr ? c->GetGameObject().GetName() : std::string("?");
    }

    void RecordMessage(const MessageIdentifier& message, int32_t receiverID, const ContactRecord2D* snapshot,
                       int32_t otherColliderID)
    {
        Kolvi::Component* receiver = dynamic_kolvi_object_cast<Kolvi::Component>(Object::IDToPointer(receiverID));
        if (receiver == nullptr)
            return;
        Delivered d{message.GetName(),       NameOf(receiverID),
                    NameOf(otherColliderID), 0,
                    Vector2f(0, 0),          (GetObjectOperationRestrictions() & kDisallowImmediateDestruction) != 0};
        if (snapshot != nullptr)
        {
            const Physics2DScripting::Collision2DView view = Physics2DScripting::ViewOf(*snapshot);
            d.points = int(view.contacts.size());
            if (!view.contacts.empty())
                d.normal = view.contacts[0].normal;
            EXPECT_EQ(NameOf(view.collider), d.other) << "the other collider is the collision's collider";
            d.rigidbody = view.rigidbody != 0 ? NameOf(view.rigidbody) : std::string("none");
            d.otherRigidbody = view.otherRigidbody != 0 ? NameOf(view.otherRigidbody) : std::string("none");
        }
        DeliveredMessages().push_back(d);
        if (d.receiver == DestroyOnEnterName() && std::string(message.GetName()).find("Enter") != std::string::npos)
        {
            DestroyOnEnterName().clear();
            GameObjectUtility::DestroyObjectHighLevel(&receiver->GetGameObject());
        }
    }

    class Physics2DContactsTest : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            Physics2DModule::RegisterClasses();
            m_Previous = GetManagerFromContext(kPhysics2DSettings);
            settings = Object::Produce<Physics2DSettings>();
            settings->Reset();
            SetManagerInContext(kPhysics2DSettings, settings);
            PhysicsManager2D::InitializeModule();
            m_PreviousSink = PhysicsContacts2D::SetMessageSink(&RecordMessage);
            m_WasPlaying = IsPlaying();
            SetIsPlaying(true);
            DeliveredMessages().clear();
            DestroyOnEnterName().clear();
        }
        void TearDown() override
        {
            SetIsPlaying(m_WasPlaying);
            PhysicsContacts2D::SetMessageSink(m_PreviousSink);
            TransformTest::Fixture::TearDown();
            PhysicsManager2D::CleanupModule();
            SetManagerInContext(kPhysics2DSettings, m_Previous);
            Object::DestroyAndFree(settings);
            b2GetRuntimeSettings() = b2RuntimeSettings();
        }

        // A polygon collider of squares of `size` at the given centres.
        Transform* Squares(const char* name, const Vector2f& position, const std::vector<Vector2f>& centres, float size,
                           bool body)
        {
            Transform* t = Make(name);
            t->SetPosition(Vector3f(position.x, position.y, 0));
            PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(
                GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<PolygonCollider2D>()));
            polygon->SetPathCount(centres.size());
            const float h = size / 2;
            for (size_t i = 0; i < centres.size(); ++i)
            {
                const Vector2f c = centres[i];
                const Vector2f corners[] = {
                    {c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}};
                polygon->SetPath(i, corners, 4);
            }
            if (body)
                GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<Rigidbody2D>());
            return t;
        }
        Transform* Box(const char* name, const Vector2f& position, const Vector2f& size, bool body)
        {
            Transform* t = Squares(name, position, {Vector2f(0, 0)}, 1.0f, body);
            t->SetLocalScale(Vector3f(size.x, size.y, 1));
            PhysicsManager2D::SyncTransforms();
            return t;
        }
        static void Step(int steps = 1)
        {
            for (int i = 0; i < steps; ++i)
                PhysicsManager2D::Simulate(PhysicsManager2D::GetDefaultPhysicsSceneHandle(), kStep);
        }
        static std::vector<std::string> Names(const char* message)
        {
            std::vector<std::string> out;
            for (const Delivered& d : DeliveredMessages())
                if (d.message == message)
                    out.push_back(d.receiver + "<" + d.other);
            return out;
        }

        Physics2DSettings* settings = nullptr;
        Object* m_Previous = nullptr;
        PhysicsContacts2D::MessageSink m_PreviousSink = nullptr;
        bool m_WasPlaying = false;
    };

    // A collision names both sides' bodies, also a body on its collider's own game object
    // (which is messaged once, as that game object): the other side's body as "rigidbody", the
    // receiver's as "otherRigidbody"; a side without a body names none.
    TEST_F(Physics2DContactsTest, ACollisionNamesTheBodiesOfBothSides)
    {
        Box("Ground", Vector2f(0, -0.5f), Vector2f(10, 1), false);
        Box("Box", Vector2f(0, 0.6f), Vector2f(1, 1), true);
        for (int i = 0; i < 50 && Names("OnCollisionEnter2D").size() < 2; ++i)
            Step();
        std::vector<const Delivered*> enters;
        for (const Delivered& d : DeliveredMessages())
            if (d.message == "OnCollisionEnter2D")
                enters.push_back(&d);
        ASSERT_EQ(2u, enters.size());
        for (const Delivered* d : enters)
        {
            const bool box = d->receiver == "Box";
            EXPECT_EQ(box ? "none" : "Box", d->rigidbody) << d->receiver;
            EXPECT_EQ(box ? "Box" : "none", d->otherRigidbody) << d->receiver;
        }
    }

    // A box lands on the ground: one enter to each side (the lower instance ID first), with
    // the contact points and a normal pointing at the receiver; stays while the box is awake
    // and none once it sleeps; one exit when it is lifted away.
    TEST_F(Physics2DContactsTest, ACollisionEntersStaysWhileAwakeAndExitsOnce)
    {
        Transform* ground = Box("Ground", Vector2f(0, -0.5f), Vector2f(10, 1), false);
        Transform* box = Box("Box", Vector2f(0, 1), Vector2f(1, 1), true);
        Rigidbody2D* rb = box->GetGameObject().QueryComponent<Rigidbody2D>();
        for (int i = 0; i < 400 && !rb->IsSleeping(); ++i)
            Step();
        ASSERT_TRUE(rb->IsSleeping());
        const std::vector<std::string> enters = Names("OnCollisionEnter2D");
        const bool groundFirst = ground->GetGameObject().QueryComponent<PolygonCollider2D>()->GetInstanceID() <
                                 box->GetGameObject().QueryComponent<PolygonCollider2D>()->GetInstanceID();
        ASSERT_EQ(2u, enters.size());
        EXPECT_EQ(groundFirst ? "Ground<Box" : "Box<Ground", enters[0]);
        EXPECT_EQ(groundFirst ? "Box<Ground" : "Ground<Box", enters[1]);
        for (const Delivered& d : DeliveredMessages())
            if (d.message == "OnCollisionEnter2D")
            {
                EXPECT_EQ(2, d.points) << d.receiver << ": a face on a face";
                EXPECT_NEAR(d.receiver == "Box" ? 1.0f : -1.0f, d.normal.y, 1e-4f) << d.receiver;
                EXPECT_TRUE(d.destructionRestricted);
            }
        const size_t stays = Names("OnCollisionStay2D").size();
        EXPECT_GT(stays, 0u);
        EXPECT_EQ(0u, stays % 2) << "both sides each time";
        Step(5);
        EXPECT_EQ(stays, Names("OnCollisionStay2D").size()) << "no stays while the pair sleeps";
        EXPECT_TRUE(Names("OnCollisionExit2D").empty());
        box->SetPosition(Vector3f(0, 5, 0));
        Step();
        EXPECT_EQ(2u, Names("OnCollisionExit2D").size());
        for (const Delivered& d : DeliveredMessages())
            if (d.message == "OnCollisionExit2D")
            {
                EXPECT_EQ(0, d.points) << "an exit holds no contacts";
            }
        EXPECT_EQ(0u, PhysicsManager2D::GetDefaultPhysicsScene()->GetContacts().GetRecordCount());
    }

    // A box falls through a trigger: enter, stays, exit, each to both sides.
    TEST_F(Physics2DContactsTest, ATriggerEntersStaysAndExits)
    {
        Transform* area = Box("Area", Vector2f(0, 0), Vector2f(4, 1), false);
        area->GetGameObject().QueryComponent<PolygonCollider2D>()->SetIsTrigger(true);
        Box("Box", Vector2f(0, 1.2f), Vector2f(0.5f, 0.5f), true);
        Step(60);
        EXPECT_EQ(2u, Names("OnTriggerEnter2D").size());
        EXPECT_GT(Names("OnTriggerStay2D").size(), 0u);
        EXPECT_EQ(2u, Names("OnTriggerExit2D").size());
        EXPECT_TRUE(Names("OnCollisionEnter2D").empty());
        std::vector<std::string> order;
        for (const Delivered& d : DeliveredMessages())
            if (order.empty() || order.back() != d.message)
                order.push_back(d.message);
        EXPECT_EQ((std::vector<std::string>{"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"}), order);
    }

    // A trigger moved onto a new body while a box is inside it: its records go without
    // messages, and no solver contact keeps naming a record that is gone (the trigger's
    // contacts have no entries, so the records' entries alone could not clear them), so the
    // old fixtures' end of contact on the move touches nothing freed. The moved trigger
    // begins a new conversation with the box.
    TEST_F(Physics2DContactsTest, ATriggerLeavesNoContactNamingARemovedRecord)
    {
        Transform* area = Box("Area", Vector2f(0, 0), Vector2f(4, 4), false);
        PolygonCollider2D* trigger = area->GetGameObject().QueryComponent<PolygonCollider2D>();
        trigger->SetIsTrigger(true);
        Transform* box = Box("Box", Vector2f(0, 0), Vector2f(0.5f, 0.5f), true);
        Step();
        ASSERT_EQ(2u, Names("OnTriggerEnter2D").size());
        PhysicsScene2D& scene = *PhysicsManager2D::GetDefaultPhysicsScene();
        const ContactRecord2D* removed =
            scene.GetContacts().FindRecord(trigger, box->GetGameObject().QueryComponent<PolygonCollider2D>());
        ASSERT_NE(nullptr, removed);
        ASSERT_TRUE(removed->isTrigger);
        scene.GetContacts().RemoveCollider(trigger);
        EXPECT_EQ(0u, scene.GetContacts().GetRecordCount());
        int touching = 0;
        for (b2Contact* c = scene.GetWorld()->GetContactList(); c != nullptr; c = c->GetNext())
            if (c->IsTouching())
            {
                ++touching;
                EXPECT_EQ(nullptr, c->m_trackingRecord) << "a contact still names the removed record";
                EXPECT_EQ(-1, c->m_trackingIndex);
            }
        EXPECT_EQ(1, touching);
        // The same through the program's own path: a body added to the trigger's object
        // re-homes it (its records go first, then its fixtures, ending their contacts).
        Rigidbody2D* body =
            static_cast<Rigidbody2D*>(GameObjectUtility::AddComponent(area->GetGameObject(), TypeOf<Rigidbody2D>()));
        body->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        Step();
        EXPECT_TRUE(Names("OnTriggerExit2D").empty()) << "a removed record sends no exit";
        EXPECT_EQ(4u, Names("OnTriggerEnter2D").size()) << "the moved trigger meets the box anew";
        EXPECT_EQ(1u, scene.GetContacts().GetRecordCount());
    }

    // 40 squares of one collider resting on one ground: the record keeps 32 contacts, the
    // rest are neither stored nor counted, and the pair's messages carry 32 contacts' points.
    TEST_F(Physics2DContactsTest, APairKeepsAtMostThirtyTwoContacts)
    {
        Transform* ground = Box("Ground", Vector2f(0, -0.5f), Vector2f(100, 1), false);
        std::vector<Vector2f> centres;
        for (int i = 0; i < 40; ++i)
            centres.push_back(Vector2f(-39.0f + 2.0f * i, 0.0f));
        Transform* comb = Squares("Comb", Vector2f(0, 0.25f), centres, 0.5f, true);
        Step(30);
        const ContactRecord2D* record = PhysicsManager2D::GetDefaultPhysicsScene()->GetContacts().FindRecord(
            ground->GetGameObject().QueryComponent<PolygonCollider2D>(),
            comb->GetGameObject().QueryComponent<PolygonCollider2D>());
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(32, record->entryCount);
        EXPECT_EQ(32, record->liveContacts);
        ASSERT_EQ(2u, Names("OnCollisionEnter2D").size());
        for (const Delivered& d : DeliveredMessages())
            if (d.message == "OnCollisionEnter2D")
            {
                EXPECT_EQ(64, d.points);
            }
    }

    // The first receiver's handler destroys its own game object on the enter: the other side
    // still gets its enter (naming a collider that is gone), nothing more is sent to or about
    // what is gone, and the pair's record goes without an exit.
    TEST_F(Physics2DContactsTest, AHandlerDestroyingItsGameObjectEndsItsConversation)
    {
        Transform* ground = Box("Ground", Vector2f(0, -0.5f), Vector2f(10, 1), false);
        Box("Box", Vector2f(0, 0.6f), Vector2f(1, 1), true);
        const bool groundFirst =
            ground->GetGameObject().QueryComponent<PolygonCollider2D>()->GetInstanceID() < Find("Box")->GetInstanceID();
        DestroyOnEnterName() = groundFirst ? "Ground" : "Box";
        const std::string survivor = groundFirst ? "Box" : "Ground";
        Step(20);
        EXPECT_EQ((std::vector<std::string>{DestroyOnEnterName().empty() ? (groundFirst ? "Ground<Box" : "Box<Ground")
                                                                         : "not destroyed",
                                            survivor + "<?"}),
                  Names("OnCollisionEnter2D"));
        EXPECT_TRUE(Names("OnCollisionStay2D").empty());
        EXPECT_TRUE(Names("OnCollisionExit2D").empty());
        EXPECT_EQ(0u, PhysicsManager2D::GetDefaultPhysicsScene()->GetContacts().GetRecordCount());
    }

    // 250 boxes resting on one ground, every other one a trigger: 250 records. On jobs (and
    // with workers to run them) the records are processed in ranges of at most 100, three of
    // 84, 84 and 82 here, and each range's triggers come before its collisions; otherwise,
    // and with no worker to hand a range to, all triggers come before all collisions.
    TEST_F(Physics2DContactsTest, RecordsProcessedOnJobsDeliverTheirMessagesRangeByRange)
    {
        struct Case
        {
            bool multithreading;
            int workers;
            std::vector<size_t> ranges;
        } const cases[] = {
            {false, 2, {250}},
            {true, 2, {84, 84, 82}},
            {true, 0, {250}},
        };
        const bool hadJobSystem = IsJobSystemCreated();
        const int previousWorkers = JobQueue::GetWorkerThreadCount();
        for (const Case& c : cases)
        {
            ShutdownJobSystem();
            CreateJobSystem(c.workers);
            b2JobOptions options = settings->GetJobOptions();
            options.useMultithreading = c.multithreading;
            settings->SetJobOptions(options);
            DeliveredMessages().clear();
            std::vector<Transform*> made{Box("Ground", Vector2f(0, -0.5f), Vector2f(600, 1), false)};
            for (int i = 0; i < 250; ++i)
            {
                const std::string name = "B" + std::to_string(i);
                made.push_back(Box(name.c_str(), Vector2f(-250.0f + 2.0f * i, 0.2f), Vector2f(0.5f, 0.5f), true));
                if (i % 2 == 0)
                    made.back()->GetGameObject().QueryComponent<PolygonCollider2D>()->SetIsTrigger(true);
            }
            Step();
            const PhysicsContacts2D& contacts = PhysicsManager2D::GetDefaultPhysicsScene()->GetContacts();
            ASSERT_EQ(250u, contacts.GetRecordCount());
            // Each record messages its collider 1's game object, then its collider 2's (the
            // bodies sit on their colliders' own game objects).
            std::vector<std::string> expected;
            size_t begin = 0;
            for (size_t count : c.ranges)
            {
                for (bool triggers : {true, false})
                    for (size_t i = begin; i < begin + count; ++i)
                    {
                        const ContactRecord2D* record = contacts.GetRecordAt(i);
                        if (record->isTrigger != triggers)
                            continue;
                        const char* message = triggers ? "OnTriggerEnter2D" : "OnCollisionEnter2D";
                        expected.push_back(std::string(message) + " " + record->collider1->GetGameObject().GetName());
                        expected.push_back(std::string(message) + " " + record->collider2->GetGameObject().GetName());
                    }
                begin += count;
            }
            std::vector<std::string> delivered;
            for (const Delivered& d : DeliveredMessages())
                delivered.push_back(d.message + " " + d.receiver);
            EXPECT_EQ(expected, delivered) << "multithreading " << c.multithreading << ", workers " << c.workers;
            for (Transform* t : made)
                GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
            Step();
            EXPECT_EQ(0u, contacts.GetRecordCount());
        }
        ShutdownJobSystem();
        if (hadJobSystem)
            CreateJobSystem(previousWorkers);
    }
} // namespace physics2d_contacts_tests
