// The 2D ray queries as scripts reach them: the managed scene's casts through their internal
// calls into arrays and lists, the legacy filter and the filter's consistency rules, and the
// hit record's collider look-up; the collision object scripts get, shared or not.
#include "Modules/Physics2D/Physics2DBindings.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DScripting.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2Settings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include "KolviEngine/Collision2D.h"
#include "KolviEngine/Physics2D.h"
#include "KolviEngine/Physics2DComponents.h"
#include "xk/exception.h"
#include "xk/utf8.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace physics2d_query_bindings_tests
{
    using KolviEngine::ContactFilter2D;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using ManagedHit = KolviEngine::RaycastHit2D;
    using xk::Ref;

    // Used as the distance of unbounded casts, and as the open end of depth ranges that the filter
    // rules pull back to the largest finite float.
    constexpr float kInf = std::numeric_limits<float>::infinity();

    // Gives each test its own default settings object in the manager context and a running physics
    // module, and remembers the objects made so that teardown can undo them.
    class Physics2DQueryBindingsTest : public ScriptingTest
    {
      protected:
        // The order matters: the old settings are read before they are replaced, the module is
        // initialized with the new ones already in the context, and the scene handle is asked for
        // once the module is up.
        void SetUp() override
        {
            Physics2DModule::Register();
            // The hit record finds its collider through the object calls.
            RegisterObjectBindings();
            ScriptingTest::SetUp();
            m_Previous = GetManagerFromContext(kPhysics2DSettings);
            settings = Object::Produce<Physics2DSettings>();
            // Puts the fresh object at its defaults, so a test that depends on a particular
            // option, such as trigger queries or reused callbacks, sets it itself.
            settings->Reset();
            SetManagerInContext(kPhysics2DSettings, settings);
            PhysicsManager2D::InitializeModule();
            scene.m_Handle = PhysicsManager2D::GetDefaultPhysicsSceneHandle();
        }
        // Undoes the setup from the outside in: game objects go while scripting and physics still
        // run, then scripting, then the module. The earlier settings return to the context before
        // this test's object is freed, so the context never holds a freed pointer.
        void TearDown() override
        {
            // Ids are kept rather than pointers because a test may destroy an object itself. Such
            // an id resolves to null here and is skipped instead of being destroyed twice.
            for (int32_t id : m_Objects)
                if (Object* go = Object::IDToPointer(id))
                    GameObjectUtility::DestroyObjectHighLevel(go);
            m_Objects.clear();
            ScriptingTest::TearDown();
            PhysicsManager2D::CleanupModule();
            SetManagerInContext(kPhysics2DSettings, m_Previous);
            Object::DestroyAndFree(settings);
            // The runtime settings are reached through a reference and outlive the test, so a
            // default value is assigned to keep one test's solver options out of the next.
            b2GetRuntimeSettings() = b2RuntimeSettings();
        }

        // A 1 x 1 polygon collider centred at (x, 0, z).
        int32_t Box(const char* name, float x, float z = 0, int layer = 0)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            // Recorded at once, before the collider is added, so the object is cleaned up even if
            // a later step fails. Creation order is kept: m_Objects[0] is the first object a test
            // made.
            m_Objects.push_back(go->GetInstanceID());
            go->SetLayer(layer);
            go->QueryComponent<Transform>()->SetPosition(Vector3f(x, 0, z));
            auto* polygon =
                static_cast<PolygonCollider2D*>(GameObjectUtility::AddComponent(*go, TypeOf<PolygonCollider2D>()));
            // The corners are local to the object, half a unit each way, so a box at x 5.5 spans 5
            // to 6 and a ray from the origin meets it at distance 5.
            const Vector2f corners[] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            polygon->SetPath(0, corners, 4);
            // Brings the physics side up to date with the position set above, so that a cast made
            // right after this call finds the box in place.
            PhysicsManager2D::SyncTransforms();
            // This is the collider's id, not the game object's, because the tests compare it with
            // the m_Collider of a hit.
            return polygon->GetInstanceID();
        }
        // Reads without bounds checks, so count must not exceed the array's length. Callers pass
        // the number of hits they have just been told or have asserted.
        static std::vector<int32_t> Colliders(const Ref<xk::Array<ManagedHit>>& hits, int32_t count)
        {
            std::vector<int32_t> ids;
            for (int32_t i = 0; i < count; ++i)
                ids.push_back(hits->at_unchecked(i).m_Collider);
            return ids;
        }
        // Answers true when f throws the managed exception E and false when it returns normally.
        // An exception the handler does not match passes on to the caller, so it is not mistaken
        // for false.
        template <class E, class F> static bool Raises(F&& f)
        {
            try
            {
                f();
            }
            catch (const xk::Thrown<E>&)
            {
                return true;
            }
            return false;
        }

        // Made in SetUp and freed in TearDown; the module reads it through the manager context, so
        // changing an option here takes effect for the casts and messages that follow.
        Physics2DSettings* settings = nullptr;
        Object* m_Previous = nullptr;
        std::vector<int32_t> m_Objects;
        KolviEngine::PhysicsScene2D scene;
    };

    // Three boxes along +x at 5, 8 and 11: the single cast, the array and the list, each
    // nearest first; a short array keeps the nearest and leaves no element past the count
    // touched; a short list gets a new backing array of exactly the count.
    // The module's class table and proxies, in their order: the classes the assembly has are
    // found, and the one it lacks stays empty (a quiet slot logs nothing when the table is built).
    TEST_F(Physics2DQueryBindingsTest, TheClassTableAndProxiesNameTheModulesClasses)
    {
        const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
        // Listed in the same order as the cases below and the module's entries, because one index
        // walks all three.
        const ScriptingClassPtr slots[] = {classes.collider2D,     classes.collision2D,         classes.contactFilter2D,
                                           classes.contactPoint2D, classes.physicsJobOptions2D, classes.raycastHit2D};
        struct Case
        {
            const char* name;
            ScriptingClassTableEntry::Kind kind;
            bool inAssembly;
        } cases[] = {
            {"Collider2D", ScriptingClassTableEntry::kClassQuiet, true},
            {"Collision2D", ScriptingClassTableEntry::kClassLogged, true},
            {"ContactFilter2D", ScriptingClassTableEntry::kClassQuiet, true},
            {"ContactPoint2D", ScriptingClassTableEntry::kClassLogged, true},
            {"PhysicsJobOptions2D", ScriptingClassTableEntry::kClassQuiet, false},
            {"RaycastHit2D", ScriptingClassTableEntry::kClassQuiet, true},
        };
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetPhysics2DScriptingClassEntries(&count);
        // The count is asserted, not just expected, because it bounds the indexing of cases and
        // slots; a longer table would read past both.
        ASSERT_EQ(count, std::size(cases));
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_STREQ(entries[i].ns, "KolviEngine");
            EXPECT_STREQ(entries[i].className, cases[i].name);
            EXPECT_EQ(entries[i].kind, cases[i].kind) << cases[i].name;
            // The slot must be filled exactly when the assembly has the class, so
            // PhysicsJobOptions2D has to be null here, and the name look-up below is skipped for
            // it.
            EXPECT_EQ(slots[i] != nullptr, cases[i].inAssembly) << cases[i].name;
            if (slots[i] != nullptr)
            {
                EXPECT_STREQ(ScriptingClassGetName(slots[i]), cases[i].name);
            }
        }

        // One name more than the class table: Physics2D has a proxy but no slot among the classes
        // above.
        const char* proxyNames[] = {"Collider2D", "Collision2D",         "ContactFilter2D", "ContactPoint2D",
                                    "Physics2D",  "PhysicsJobOptions2D", "RaycastHit2D"};
        const Scripting::ModuleClassProxy* proxies = Scripting::GetPhysics2DManagedProxies(&count);
        ASSERT_EQ(count, std::size(proxyNames));
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            EXPECT_STREQ(proxy.className, proxyNames[i]);
            EXPECT_STREQ(proxy.ns, "KolviEngine");
            EXPECT_EQ(std::string(proxy.registrationName),
                      std::string("::Scripting::KolviEngine::") + proxyNames[i] + "Proxy");
            // A substring search serves as the set test. It works because none of the other three
            // names, Collider2D, Collision2D and Physics2D, occurs inside the joined string.
            const bool value = std::strstr("ContactFilter2D ContactPoint2D PhysicsJobOptions2D RaycastHit2D",
                                           proxyNames[i]) != nullptr;
            // The four listed names expect an element size of 1, whereas the rest expect the size
            // of a pointer, 8 in a 64-bit build.
            EXPECT_EQ(proxy.elementSize, value ? 1 : int(sizeof(void*))) << proxyNames[i];
        }
    }

    TEST_F(Physics2DQueryBindingsTest, SceneCastsFillTheRecordArraysAndLists)
    {
        // The near faces lie at x 5, 8 and 11, since each centre is half a unit further on. The
        // last box sits on layer 9 so that a mask can single it out.
        const int32_t a = Box("A", 5.5f), b = Box("B", 8.5f), c = Box("C", 11.5f, 0, 9);
        const Vector2 origin(0, 0), right(1, 0);
        ContactFilter2D everything;

        const ManagedHit first = scene.Raycast(origin, right, kInf, -1);
        EXPECT_EQ(first.m_Collider, a);
        EXPECT_NEAR(first.get_point().x, 5.0f, 1e-4f);
        EXPECT_EQ(first.get_normal(), Vector2(-1, 0));
        EXPECT_NEAR(first.get_distance(), 5.0f, 1e-4f);
        EXPECT_NEAR(first.get_fraction(), 5.0f, 1e-3f) << "an infinite ray measures fractions in its length";
        // With a finite length of 10 the fraction is the hit distance over that length, 5 / 10 =
        // 0.5.
        EXPECT_NEAR(scene.Raycast(origin, right, 10, -1).get_fraction(), 0.5f, 1e-5f);
        // The legacy filter's mask: layer 9 alone.
        EXPECT_EQ(scene.Raycast(origin, right, kInf, 1 << 9).m_Collider, c);

        // Room for two of the three hits: the count answered is what was written, not how many
        // colliders the ray crossed.
        Ref<xk::Array<ManagedHit>> two = xk::Array<ManagedHit>::New(2);
        EXPECT_EQ(scene.Raycast(origin, right, kInf, everything, two), 2);
        EXPECT_EQ(Colliders(two, 2), (std::vector<int32_t>{a, b}));
        Ref<xk::Array<ManagedHit>> five = xk::Array<ManagedHit>::New(5);
        // A marker in the first element after the three expected hits. It would be lost if the
        // call cleared or rewrote the rest of the array.
        five->at_unchecked(3).m_Collider = 77;
        EXPECT_EQ(scene.Raycast(origin, right, kInf, everything, five), 3);
        EXPECT_EQ(Colliders(five, 3), (std::vector<int32_t>{a, b, c}));
        EXPECT_EQ(five->at_unchecked(3).m_Collider, 77) << "elements past the count are left alone";
        // An empty array is a valid argument, unlike null: there is no room for a hit, so the
        // answer is 0 and nothing is raised.
        EXPECT_EQ(scene.Raycast(origin, right, kInf, everything, xk::Array<ManagedHit>::New(0)), 0);

        // Capacity 1 cannot hold three hits, which forces the path that replaces the backing
        // array.
        Ref<xk::List<ManagedHit>> list = xk::New<xk::List<ManagedHit>>(1);
        const int32_t version = list->_version;
        EXPECT_EQ(scene.Raycast(origin, right, kInf, everything, list), 3);
        EXPECT_EQ(list->get_Count(), 3);
        EXPECT_EQ(list->get_Capacity(), 3);
        // The contents were replaced from native code, so the version has to move just as it would
        // for a change made through the list's own methods.
        EXPECT_NE(list->_version, version);
        EXPECT_EQ(list->get_Item(2).m_Collider, c);
        // A long enough list keeps its array and shrinks its size.
        Ref<xk::Array<ManagedHit>> backing = list->_items;
        // Starting at x 7 leaves box A, which spans 5 to 6, behind the ray. B and C remain, and
        // two hits fit the capacity of 3 reached above.
        EXPECT_EQ(scene.Raycast(Vector2(7, 0), right, kInf, everything, list), 2);
        EXPECT_EQ(list->_items.raw(), backing.raw());
        EXPECT_EQ(list->get_Count(), 2);
        EXPECT_EQ(list->get_Item(0).m_Collider, b);
    }

    // What no cast can use answers nothing, and nulls are refused by name.
    TEST_F(Physics2DQueryBindingsTest, MissingScenesBadRaysAndNullResults)
    {
        Box("A", 5.5f);
        const Vector2 origin(0, 0), right(1, 0);
        ContactFilter2D everything;
        KolviEngine::PhysicsScene2D nowhere;
        // Offset far from the default scene's handle so that it names no scene.
        nowhere.m_Handle = scene.m_Handle + 1000;
        // A cast in a scene that does not exist returns a zeroed record instead of raising, so
        // scripts see the same answer as for a miss.
        const ManagedHit missed = nowhere.Raycast(origin, right, kInf, -1);
        EXPECT_EQ(missed.m_Collider, 0);
        EXPECT_EQ(missed.get_distance(), 0.0f);
        EXPECT_EQ(nowhere.Raycast(origin, right, kInf, everything, xk::Array<ManagedHit>::New(4)), 0);
        EXPECT_EQ(scene.Raycast(origin, Vector2(0, 0), kInf, -1).m_Collider, 0) << "a zero direction";
        EXPECT_EQ(scene.Raycast(origin, Vector2(std::nanf(""), 0), kInf, -1).m_Collider, 0) << "a NaN direction";
        // A NaN distance is treated differently from a NaN direction: the direction makes the ray
        // unusable, while the distance still lets the ray reach the box.
        EXPECT_EQ(scene.Raycast(origin, right, std::nanf(""), -1).m_Collider != 0, true)
            << "a NaN distance casts the long ray";

        // The null is wrapped in a typed Ref so that overload resolution picks the array version
        // here and the list version next; each has to refuse null by itself.
        EXPECT_TRUE(Raises<System::ArgumentNullException>(
            [&] { scene.Raycast(origin, right, kInf, everything, Ref<xk::Array<ManagedHit>>()); }));
        EXPECT_TRUE(Raises<System::ArgumentNullException>(
            [&] { scene.Raycast(origin, right, kInf, everything, Ref<xk::List<ManagedHit>>()); }));
        EXPECT_TRUE(Raises<System::ArgumentNullException>(
            [&] { scene.GetRayIntersection(KolviEngine::Ray(), kInf, Ref<xk::Array<ManagedHit>>(), -1); }));
    }

    // The component setters as scripts call them reach their native components: a body's
    // velocity, a collider's trigger flag and shared material (null removes it), and
    // an edge's points, which null or a single point leave as they were.
    TEST_F(Physics2DQueryBindingsTest, ComponentSettersReachTheirNativeComponents)
    {
        // Fetches the managed object paired with a native one; the typed Ref built from it lets
        // the test call the setters as a script would and then read the native side.
        const auto wrapper = [](Object* object) { return Scripting::GetManagedWrapperForObject(object); };
        auto* polygon = static_cast<PolygonCollider2D*>(Object::IDToPointer(Box("Body", 0)));
        GameObject& go = polygon->GetGameObject();
        // Added to the object that already carries the collider, so one game object serves both
        // the body and the collider checks.
        auto* body = static_cast<Rigidbody2D*>(GameObjectUtility::AddComponent(go, TypeOf<Rigidbody2D>()));
        ASSERT_NE(body, nullptr);
        auto managedBody = Ref<KolviEngine::Rigidbody2D>::FromRaw(wrapper(body));
        managedBody->set_velocity(Vector2(1, -2));
        EXPECT_EQ(Vector2f(1, -2), body->GetVelocity());

        auto collider = Ref<KolviEngine::Collider2D>::FromRaw(wrapper(polygon));
        collider->set_isTrigger(true);
        EXPECT_TRUE(polygon->GetIsTrigger());
        collider->set_isTrigger(false);
        EXPECT_FALSE(polygon->GetIsTrigger());
        PhysicsMaterial2D* material = Object::Produce<PhysicsMaterial2D>();
        collider->set_sharedMaterial(Ref<KolviEngine::PhysicsMaterial2D>::FromRaw(wrapper(material)));
        // Compared by instance id, which is 0 when no material is assigned; the check after the
        // null assignment relies on that.
        EXPECT_EQ(material->GetInstanceID(), polygon->GetMaterial().GetInstanceID());
        collider->set_sharedMaterial(Ref<KolviEngine::PhysicsMaterial2D>());
        EXPECT_EQ(0, polygon->GetMaterial().GetInstanceID());

        GameObject* edgeObject = GameObjectUtility::CreateGameObject("Edge", "Transform", nullptr);
        m_Objects.push_back(edgeObject->GetInstanceID());
        auto* edge =
            static_cast<EdgeCollider2D*>(GameObjectUtility::AddComponent(*edgeObject, TypeOf<EdgeCollider2D>()));
        auto managedEdge = Ref<KolviEngine::EdgeCollider2D>::FromRaw(wrapper(edge));
        // Element 0 is left as the new array made it, because the checks look at the number of
        // points and the last one.
        Ref<xk::Array<Vector2>> three = xk::Array<Vector2>::New(3);
        three->at_unchecked(1) = Vector2(1, 0);
        three->at_unchecked(2) = Vector2(1, 1);
        managedEdge->set_points(three);
        ASSERT_EQ(3u, edge->GetPoints().size());
        EXPECT_EQ(Vector2f(1, 1), edge->GetPoints()[2]);
        // The three points set above must survive both rejected calls, so the count is compared
        // with 3 each time rather than with 0 or 1.
        managedEdge->set_points(Ref<xk::Array<Vector2>>());
        EXPECT_EQ(3u, edge->GetPoints().size()) << "null";
        managedEdge->set_points(xk::Array<Vector2>::New(1));
        EXPECT_EQ(3u, edge->GetPoints().size()) << "a single point";
        // The material was never attached to a game object in m_Objects, so teardown would not
        // reach it. It was taken off the collider earlier, which makes this the right place to
        // free it.
        Object::DestroyAndFree(material);
    }

    // Held at namespace scope because the log callback is a plain function with no way to carry a
    // test's local state. It must be cleared before each capture.
    std::vector<std::string> gPathErrors;
    void CollectPathErrors(const LogEntry& entry, LogType type, bool)
    {
        // Other log types are dropped, so the comparison in the test concerns errors alone.
        if (type == kLogTypeError)
            gPathErrors.push_back(entry.message);
    }

    // The path setter's internal call, as a script reaching it past the managed face would:
    // a negative index is the polygon's own bad index (logged, the paths kept), not an
    // exception; an empty array changes nothing and logs nothing; null points are refused.
    TEST_F(Physics2DQueryBindingsTest, ThePathSetterPassesItsIndexToThePolygon)
    {
        using SetPath = void (*)(ScriptingObjectPtr, int32_t, ScriptingArrayPtr);
        // The call is found by its registered name and cast to a hand-written signature. Nothing
        // checks that cast, so SetPath must be kept in step with the native function's parameters.
        const auto setPath = reinterpret_cast<SetPath>(
            ScriptingRuntime::ResolveInternalCall("KolviEngine.PolygonCollider2D::SetPath_Internal"));
        ASSERT_NE(setPath, nullptr);
        auto* polygon = static_cast<PolygonCollider2D*>(Object::IDToPointer(Box("Path", 0)));
        ScriptingObjectPtr self = Scripting::GetManagedWrapperForObject(polygon);
        Ref<xk::Array<Vector2>> three = xk::Array<Vector2>::New(3);
        three->at_unchecked(1) = Vector2(1, 0);
        three->at_unchecked(2) = Vector2(1, 1);
        // A null error means that nothing may be logged. The last case pairs a bad index with an
        // empty array, which shows that the empty array is let go before the index is looked at.
        struct Case
        {
            int32_t index;
            bool empty;
            const char* error;
        } cases[] = {
            {-1, false, "Failed setting path. Index is out of bounds."},
            {std::numeric_limits<int32_t>::min(), false, "Failed setting path. Index is out of bounds."},
            {5, false, "Failed setting path. Index is out of bounds."},
            {-1, true, nullptr},
        };
        for (const Case& c : cases)
        {
            gPathErrors.clear();
            {
                // Lives in its own block so that capturing ends before the results are compared;
                // the list then holds what the setter logged and nothing from the checks.
                ScopedLogCallback capture(CollectPathErrors);
                EXPECT_FALSE(Raises<System::Exception>(
                    [&] { setPath(self, c.index, c.empty ? xk::Array<Vector2>::New(0).raw() : three.raw()); }))
                    << c.index;
            }
            // The whole list is compared, so a second error for the same call would fail as surely
            // as a missing one.
            EXPECT_EQ(gPathErrors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.index;
            // Asserted because the next line reads path 0, which must exist for that.
            ASSERT_EQ(polygon->GetPathCount(), 1u) << c.index;
            // Four points are the corners from Box; three would mean the refused path had been
            // written after all.
            EXPECT_EQ(polygon->GetPolygon().GetPath(0).size(), 4u) << c.index;
        }
        // Index -1 goes with the null on purpose: null raises an exception even where the index by
        // itself would just be logged.
        EXPECT_TRUE(Raises<System::ArgumentNullException>([&] { setPath(self, -1, nullptr); }));
        // Index 0 is in range, so the same three points that were refused above now replace the
        // four corners.
        setPath(self, 0, three.raw());
        EXPECT_EQ(polygon->GetPolygon().GetPath(0).size(), 3u);
    }

    // A module assembly without the hit class: the all-hits array and a list that needs a
    // longer backing array raise rather than answer nothing.
    TEST_F(Physics2DQueryBindingsTest, AMissingHitClassRaises)
    {
        PhysicsQuery2D::HitList hits(kMemTempAlloc);
        // Two default records are enough, since what is tested is the missing class and the
        // resulting length, not the contents.
        hits.resize_initialized(2, RaycastHit2D());
        bool raised = false;
        try
        {
            // The null stands for a class the table could not find. The hit list is not empty, so
            // an element type is really needed.
            PhysicsQuery2D::NewHitArray(hits, nullptr);
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            raised = true;
            // Written as a plain try block instead of Raises because the message has to be read
            // from the exception, which Raises discards.
            EXPECT_EQ(xk::Utf8Of(e.get()->get_Message()), "Cannot unmarshal. No scripting class type for element!");
        }
        EXPECT_TRUE(raised);
        // The same hits with the real class give an array of two, so the failure above comes from
        // the class alone.
        ScriptingArrayPtr made = PhysicsQuery2D::NewHitArray(hits, GetPhysics2DScriptingClasses().raycastHit2D);
        EXPECT_EQ(ScriptingArrayLength(made), 2);
    }

    // A camera ray from z -10 along +z over boxes at z 0 and 2 (one on the other): the
    // nearer depth first, at about 10; a ray along the plane finds nothing.
    TEST_F(Physics2DQueryBindingsTest, ThreeDimensionalRaysPickNearestDepthFirst)
    {
        // Both boxes cover the same x and y range and differ in depth alone, so the order of the
        // hits can come from nothing but z.
        const int32_t front = Box("Front", 0, 0), back = Box("Back", 0, 2);
        // The point (0.1, 0.1) lies inside both squares. From z -10 the front box at z 0 is 10
        // away and the back box at z 2 is 12 away.
        const KolviEngine::Ray ray(Vector3(0.1f, 0.1f, -10), Vector3(0, 0, 1));
        Ref<xk::Array<ManagedHit>> hits = xk::Array<ManagedHit>::New(4);
        ASSERT_EQ(scene.GetRayIntersection(ray, kInf, hits, -1), 2);
        EXPECT_EQ(Colliders(hits, 2), (std::vector<int32_t>{front, back}));
        EXPECT_NEAR(hits->at_unchecked(0).get_distance(), 10.0f, 1e-4f);
        // With room for one hit the nearest must be kept, not whichever collider happened to be
        // found first.
        Ref<xk::Array<ManagedHit>> one = xk::Array<ManagedHit>::New(1);
        EXPECT_EQ(scene.GetRayIntersection(ray, kInf, one, -1), 1);
        EXPECT_EQ(one->at_unchecked(0).m_Collider, front);

        // Cast from z 12 back along -z: the box at z 2 is now 10 away and the one at z 0 is 12
        // away, so the order turns round.
        ScriptingArrayPtr all = PhysicsQuery2D::GetRayIntersectionAll_Binding(scene.m_Handle, Vector3f(0.1f, 0.1f, 12),
                                                                              Vector3f(0, 0, -1), kInf, -1);
        Ref<xk::Array<ManagedHit>> reversed = Ref<xk::Array<ManagedHit>>::FromRaw(all);
        ASSERT_EQ(reversed->get_Length(), 2) << "a new array of every hit";
        EXPECT_EQ(Colliders(reversed, 2), (std::vector<int32_t>{back, front}));
        // The direction has no z part, so the ray never crosses from one depth to another. The
        // result is an empty array, not null, and its length can be read.
        Ref<xk::Array<ManagedHit>> flat =
            Ref<xk::Array<ManagedHit>>::FromRaw(PhysicsQuery2D::GetRayIntersectionAll_Binding(
                scene.m_Handle, Vector3f(-5, 0, 0), Vector3f(1, 0, 0), kInf, -1));
        EXPECT_EQ(flat->get_Length(), 0);

        // The record names no collider once that collider is gone.
        EXPECT_TRUE(hits->at_unchecked(0).get_collider().raw() != nullptr);
        // The first object made is the one holding the front box, which hits[0] names. The record
        // keeps an id, so the look-up gives null afterwards.
        GameObjectUtility::DestroyObjectHighLevel(Object::IDToPointer(m_Objects[0]));
        EXPECT_TRUE(hits->at_unchecked(0).get_collider().raw() == nullptr);
    }

    // The filter's consistency rules and the legacy filter's trigger choice, read from the
    // settings when it is built.
    TEST_F(Physics2DQueryBindingsTest, FiltersAreMadeConsistent)
    {
        const float nan = std::nanf("");
        const float big = std::numeric_limits<float>::max();
        struct Case
        {
            float minDepth, maxDepth, minAngle, maxAngle;
            float wantMinDepth, wantMaxDepth, wantMinAngle, wantMaxAngle;
        };
        // Reversed pairs are swapped, so depths 5 and 2 become 2 and 5 and angles 350 and 10
        // become 10 and 350. Angles stay within 0 to 359.9999, so -10 becomes 0 and 400 the upper
        // limit. Infinite or NaN depths become the finite extremes, and a NaN angle falls back to
        // its own end of the range.
        const Case cases[] = {
            {5, 2, 0, 0, 2, 5, 0, 0},
            {-kInf, kInf, -10, 400, -big, big, 0, 359.9999f},
            {nan, nan, nan, nan, -big, big, 0, 359.9999f},
            {kInf, -kInf, 350, 10, -big, big, 10, 350},
        };
        for (const Case& k : cases)
        {
            ContactFilter2D f;
            f.minDepth = k.minDepth;
            f.maxDepth = k.maxDepth;
            f.minNormalAngle = k.minAngle;
            f.maxNormalAngle = k.maxAngle;
            f.CheckConsistency();
            EXPECT_EQ(f.minDepth, k.wantMinDepth) << k.minDepth;
            EXPECT_EQ(f.maxDepth, k.wantMaxDepth) << k.maxDepth;
            EXPECT_EQ(f.minNormalAngle, k.wantMinAngle) << k.minAngle;
            EXPECT_EQ(f.maxNormalAngle, k.wantMaxAngle) << k.maxAngle;
        }
        ContactFilter2D depth;
        // The setter applies the same ordering by itself, without a call to CheckConsistency, and
        // also switches the depth test on.
        depth.SetDepth(5, 2);
        EXPECT_TRUE(depth.useDepth);
        EXPECT_EQ(depth.minDepth, 2.0f);

        settings->SetQueriesHitTriggers(false);
        // The mask goes through unchanged even when negative, while the infinite depths come out
        // as finite extremes with the depth test still on.
        ContactFilter2D legacy = ContactFilter2D::CreateLegacyFilter(-5, -kInf, kInf);
        EXPECT_FALSE(legacy.useTriggers);
        EXPECT_TRUE(legacy.useLayerMask);
        EXPECT_TRUE(legacy.useDepth);
        EXPECT_EQ(legacy.layerMask, -5);
        EXPECT_EQ(legacy.minDepth, -big);
        EXPECT_EQ(legacy.maxDepth, big);
        settings->SetQueriesHitTriggers(true);
        // A new filter is built because the trigger choice is copied from the settings at
        // creation.
        EXPECT_TRUE(ContactFilter2D::CreateLegacyFilter(-5, -kInf, kInf).useTriggers);
        EXPECT_TRUE(KolviEngine::Physics2D::get_queriesHitTriggers());

        // The legacy cast honours it: a trigger is hit only while the settings say so.
        const int32_t trigger = Box("Trigger", 5.5f);
        dynamic_kolvi_object_cast<Collider2D>(Object::IDToPointer(trigger))->SetIsTrigger(true);
        // The setting is still true from above, so the trigger is hit. The next cast is identical
        // except for the setting and finds nothing.
        EXPECT_EQ(scene.Raycast(Vector2(0, 0), Vector2(1, 0), kInf, -1).m_Collider, trigger);
        settings->SetQueriesHitTriggers(false);
        EXPECT_EQ(scene.Raycast(Vector2(0, 0), Vector2(1, 0), kInf, -1).m_Collider, 0);
    }
} // namespace physics2d_query_bindings_tests

namespace physics2d_collision_object_tests
{
    using Collision2D = KolviEngine::Collision2D;
    using xk::Ref;

    // Builds on the query fixture for its settings object and its Box helper, both of which the
    // collision records need.
    class Physics2DCollisionObjectTest : public physics2d_query_bindings_tests::Physics2DQueryBindingsTest
    {
      protected:
        // Goes through the same entry point that builds the object for a collision message, so the
        // mode in force is whatever the settings say at the time of the call.
        Ref<Collision2D> Make(const ContactRecord2D& snapshot)
        {
            return Ref<Collision2D>::FromRaw(
                static_cast<Collision2D*>(Physics2DScripting::GetCollision2DScriptingObject(snapshot)));
        }
    };

    // With reused callbacks every message gets the one shared object and its array of at least
    // 128 contacts, the count saying how many are the message's; without, a new object per
    // message holding exactly its contacts. Letting the cache go makes the next shared
    // message a new object.
    TEST_F(Physics2DCollisionObjectTest, ReusedCallbacksShareOneObjectUntilReleased)
    {
        const int32_t a = Box("A", 0), b = Box("B", 3);
        ContactRecord2D snapshot;
        snapshot.collider1 = static_cast<Collider2D*>(Object::IDToPointer(a));
        snapshot.collider2 = static_cast<Collider2D*>(Object::IDToPointer(b));
        // The first collider receives the message, so each contact names the other one in
        // m_Collider, which is why b is expected below.
        snapshot.receiving = snapshot.collider1;
        snapshot.entryCount = 1;
        // Two points in a single entry make two contacts. Contact 1 is then points[1], which is
        // given a recognisable position.
        snapshot.entries[0].pointCount = 2;
        snapshot.entries[0].points[1] = Vector2f(0.5f, 0.25f);

        settings->SetReuseCollisionCallbacks(true);
        const Ref<Collision2D> first = Make(snapshot);
        const Ref<Collision2D> second = Make(snapshot);
        ASSERT_NE(first.raw(), nullptr);
        EXPECT_EQ(first.raw(), second.raw());
        EXPECT_EQ(first->get_contactCount(), 2);
        // The two arrays exclude each other: the shared object fills m_ReusedContacts and leaves
        // m_LegacyContacts null, and the per-message object does the reverse.
        EXPECT_EQ(first->m_LegacyContacts.raw(), nullptr);
        ASSERT_NE(first->m_ReusedContacts.raw(), nullptr);
        // The shared array has its minimum size although two contacts are in use, so code reading
        // it directly must stop at the contact count.
        EXPECT_EQ(first->m_ReusedContacts->get_Length(), 128);
        EXPECT_EQ(first->get_contacts()->get_Length(), 2) << "scripts see the message's contacts only";
        EXPECT_EQ(first->GetContact(1).get_point(), KolviEngine::Vector2(0.5f, 0.25f));
        EXPECT_EQ(first->GetContact(1).m_Collider, b);

        Physics2DScripting::ReleaseCachedScriptingObjects();
        // The earlier object is still referenced by first, so its address cannot have been taken
        // over by the new one and the pointer comparison is meaningful.
        EXPECT_NE(Make(snapshot).raw(), first.raw());

        settings->SetReuseCollisionCallbacks(false);
        const Ref<Collision2D> own = Make(snapshot);
        ASSERT_NE(own.raw(), nullptr);
        // The first object is held in own while the second is made, so two different addresses
        // really mean two objects.
        EXPECT_NE(own.raw(), Make(snapshot).raw());
        EXPECT_EQ(own->m_ReusedContacts.raw(), nullptr);
        ASSERT_NE(own->m_LegacyContacts.raw(), nullptr);
        // Exactly the message's two contacts, with no spare elements, unlike the shared array.
        EXPECT_EQ(own->m_LegacyContacts->get_Length(), 2);
    }
} // namespace physics2d_collision_object_tests
