// The managed object API as scripts use it: the managed classes' own members, through
// the real internal-call registrations, on real game objects. Null semantics of
// destroyed objects, copies, destruction in game time, game objects and their
// components, transforms, rect transforms and scenes.
#include "KolviEngine/ComponentAttributes.h"
#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/Transform.h"
#include "xk/register.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoad.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ManagedCallTestHelpers.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Scripting/Tests/Scripts/TestScripts.h"
#include "Runtime/Scripting/Tests/Scripts/ObjectApiTestScripts.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "xk/actions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace managed_object_api_tests
{
    using KolviEngine::Component;
    using KolviEngine::GameObject;
    using KolviEngine::Matrix4x4;
    using KolviEngine::MonoBehaviour;
    using KolviEngine::Object;
    using KolviEngine::Quaternion;
    using KolviEngine::ReapplyDrivenProperties;
    using KolviEngine::RectTransform;
    using KolviEngine::Space;
    using KolviEngine::Transform;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using namespace xk::literals;
    using KolviEngine::SceneManagement::Scene;
    using KolviEngine::SceneManagement::SceneManager;
    using xk::Ref;

    using namespace managed_call_test_helpers;

    // Boxes a copy of a value type, as a script does when it passes a struct or an int to
    // Equals(object). The scene test uses it for both an equal scene and an unrelated int.
    template <class T> Ref<System::Object> Boxed(const T& value)
    {
        return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<T>(), &value));
    }

    // Compares each component with an absolute tolerance of 0.0001: 1.00005 matches 1, 1.0002 does
    // not. A NaN in any component makes the result false, since comparisons with NaN fail.
    bool Near(Vector3 a, Vector3 b)
    {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    }
    // Text for failure messages, with four decimals to fit the tolerance used by Near.
    std::string Show(Vector3 v)
    {
        char text[96];
        // snprintf cuts off at the buffer's size and still terminates the text, so huge values
        // shorten the message and do not overrun it.
        std::snprintf(text, sizeof(text), "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
        return text;
    }

    // Shared fixture: it registers the real bindings once per suite, sets up a controllable clock
    // for each test, and destroys the game objects a test has recorded in m_Made.
    class ManagedApiTest : public ScriptingTest
    {
      protected:
        // Static, so a derived fixture that declares its own version hides this one and must call
        // it explicitly, as RealTimeTest does.
        static void SetUpTestSuite()
        {
            RegisterTransformModule();
            // Before the script manager maps native types to managed classes.
            RegisterClass_TimeManager();
            ScriptingTest::SetUpTestSuite();
            // The internal calls have to be registered before a test uses the managed members that
            // go through them.
            RegisterApplicationBindings();
            RegisterDebugBindings();
            RegisterMathBindings();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterSceneManagerBindings();
            RegisterTransformBindings();
        }

        // Besides the fixture's steps: the frame's time on a virtual clock, one fixed step
        // per pass, and the end of the frame.
        void SetUp() override
        {
            // The base fixture comes first; the clock and the extra loop steps are put on top of
            // what it sets up.
            ScriptingTest::SetUp();
            m_TestTime = std::make_unique<TestTimeManager>();
            // Puts the time update into the player loop, so a pass advances game time from the
            // test's clock.
            PlayerLoop::SetStepFunction("Initialization/PlayerUpdateTime", &TimeManagerUpdate);
            // Runs the delayed calls that wait for a fixed step; the Fixed coroutine case depends
            // on it.
            PlayerLoop::SetStepFunction("FixedUpdate/ScriptRunDelayedFixedFrameRate",
                                        [] { GetDelayedCallManager().Update(DelayedCallManager::kRunFixedFrameRate); });
            // Runs the delayed calls that wait for the end of the frame; without it the EndOfFrame
            // coroutine case would not resume.
            PlayerLoop::SetStepFunction("PostLateUpdate/PlayerSendFrameComplete",
                                        [] { GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame); });
        }

        void TearDown() override
        {
            // Walks backwards, so later objects, usually children and clones, go before earlier
            // ones. The decrement sits inside the condition, which lets the unsigned index stop at
            // 0 without wrapping; an empty list runs no pass.
            for (size_t i = m_Made.size(); i-- > 0;)
                if (::Object* object = ::Object::IDToPointer(m_Made[i]))
                    GameObjectUtility::DestroyObjectHighLevel(object);
            m_Made.clear();
            ScriptingTest::TearDown();
            // The clock is released last, in the reverse of the order in SetUp.
            m_TestTime.reset();
        }

        // One pass of the player loop, one fixed step after the last.
        void RunFrame(double dt = 0.1)
        {
            // Must come before the pass, which then finds exactly one fixed step due. Tests that
            // count fixed-step resumes rely on one per frame.
            m_TestTime->DueFixedSteps(1);
            ScriptingTest::RunFrame(dt);
        }

        // Creates the object through the managed constructor and records it for TearDown. Prefer
        // this to a bare constructor call, which leaves the test to record the ID itself.
        Ref<GameObject> Make(const char* name)
        {
            Ref<GameObject> go = xk::New<GameObject>(Str(name));
            // The ID is taken while the object lives, because a destroyed object answers 0.
            m_Made.push_back(go->GetInstanceID());
            return go;
        }

        // Parents with local values kept, so a fresh child sits at the parent's origin wherever
        // the parent is.
        Ref<GameObject> MakeChild(const char* name, Ref<GameObject> parent)
        {
            Ref<GameObject> go = Make(name);
            go->get_transform()->SetParent(parent->get_transform(), false);
            return go;
        }

        // A game object whose transform is a rect transform (made by the engine).
        Ref<RectTransform> MakeRect(const char* name)
        {
            ::GameObject* go = GameObjectUtility::CreateGameObject(name, "RectTransform", nullptr);
            // Records the game object and not the rect transform, so that TearDown removes the
            // whole object.
            m_Made.push_back(go->GetInstanceID());
            // The object was made natively, so its managed side is obtained by asking for the
            // wrapper of the native component.
            return Ref<RectTransform>::FromRaw(
                Scripting::GetManagedWrapperForObject(go->QueryComponent<UI::RectTransform>()));
        }

        // Adds through the Type overload, which answers a Component, and casts back to the script
        // class. Tests that go on to use the result check it for null first.
        template <class T> Ref<T> AddScript(Ref<GameObject> go)
        {
            return xk::Cast<T>(go->AddComponent(xk::TypeOf<T>()));
        }

        // Instance IDs of game objects to destroy in TearDown. IDs stay usable after a test
        // destroys the object, where a native pointer would dangle.
        std::vector<int32_t> m_Made;
        // The virtual clock and time manager of the current test; valid from SetUp to the end of
        // TearDown.
        std::unique_ptr<TestTimeManager> m_TestTime;
    };

    // ---- identity and null semantics ----

    TEST_F(ManagedApiTest, DestroyedObjectsCompareEqualToNullAndTheirEngineMembersRaise)
    {
        Ref<GameObject> go = Make("Doomed");
        Ref<GameObject> other = Make("Other");
        Ref<Transform> transform = go->get_transform();
        // Kept for comparison after the destruction, when the hash must still be the same.
        const int32_t hash = go->GetHashCode();
        EXPECT_TRUE(go);
        EXPECT_NE(go->GetInstanceID(), 0);
        // A live object compared with something that is not an engine object is unequal, even when
        // the text matches its name.
        EXPECT_FALSE(go->Equals(Str("Doomed")));

        // The native objects go at once, while the references here still hold the managed shells.
        // The rest of the test is about those shells.
        Object::DestroyImmediate(go);
        Object::DestroyImmediate(other);

        // Each form a script can use to test for null is checked in turn: operator, conversion to
        // bool, both argument orders of op_Equality, and Equals.
        EXPECT_TRUE(go == nullptr);
        EXPECT_FALSE(go);
        EXPECT_TRUE(Object::op_Equality(go, nullptr));
        EXPECT_TRUE(Object::op_Equality(nullptr, go));
        EXPECT_TRUE(go->Equals(nullptr));
        // The shell itself is still there; only the overloaded comparisons treat it as null.
        EXPECT_FALSE(xk::ReferenceEquals(go, Ref<GameObject>()));
        // Equality is therefore not transitive: both shells equal null, yet they do not equal each
        // other.
        EXPECT_FALSE(Object::op_Equality(go, other)) << "two dead shells are different objects";
        EXPECT_TRUE(Object::op_Equality(go, go));
        // The ID is cleared by the destruction but the hash is not, so a shell used as a key in a
        // hashed collection can still be found.
        EXPECT_EQ(go->GetInstanceID(), 0);
        EXPECT_EQ(go->GetHashCode(), hash);
        EXPECT_EQ(Text(go->ToString()), "null");

        // Only the exception type is compared, as the message after it may differ from member to
        // member.
        const std::string nullReference = "System.NullReferenceException: ";
        struct Case
        {
            const char* member;
            std::function<void()> call;
        };
        // One call per member that needs the native object, on the game object and on its
        // transform, which died with it. The enumerator case goes as far as MoveNext, so it covers
        // both creating and advancing it.
        const Case cases[] = {
            {"name", [&] { go->get_name(); }},
            {"name =", [&] { go->set_name(Str("x")); }},
            {"hideFlags", [&] { go->get_hideFlags(); }},
            {"transform", [&] { go->get_transform(); }},
            {"AddComponent", [&] { go->AddComponent(xk::TypeOf<KolviTests::Linked>()); }},
            {"GetComponent", [&] { go->GetComponent<Transform>(); }},
            {"SetActive", [&] { go->SetActive(true); }},
            {"layer", [&] { go->get_layer(); }},
            {"CompareTag", [&] { go->CompareTag(Str("Player")); }},
            {"Instantiate", [&] { Object::Instantiate(Ref<Object>(go)); }},
            {"DontDestroyOnLoad", [&] { Object::DontDestroyOnLoad(go); }},
            {"Transform.position", [&] { transform->get_position(); }},
            {"Transform.SetParent", [&] { transform->SetParent(nullptr); }},
            {"Transform.childCount", [&] { transform->get_childCount(); }},
            {"Transform enumerator", [&] { transform->GetEnumerator()->MoveNext(); }},
        };
        for (const Case& c : cases)
        {
            // Thrown gives the exception as "type: message", or an empty text when nothing was
            // raised, so a member that silently succeeds fails the comparison below.
            std::string thrown = Thrown(c.call);
            EXPECT_EQ(thrown.substr(0, nullReference.size()), nullReference) << c.member << ": " << thrown;
        }
        // Destroying what is gone is not an error.
        EXPECT_EQ(Thrown([&] { Object::Destroy(go); }), "");
        // The delayed and the immediate form accept both a dead shell and a true null.
        EXPECT_EQ(Thrown([&] { Object::DestroyImmediate(go); }), "");
        EXPECT_EQ(Thrown([&] { Object::Destroy(nullptr, 1.0f); }), "");
        EXPECT_EQ(Thrown([&] { Object::DestroyImmediate(nullptr); }), "");
    }

    // ---- copies ----

    TEST_F(ManagedApiTest, InstantiateCopiesTheWholeHierarchyWithReferencesRemapped)
    {
        // World stays outside the template, while Arm and Hand form a chain below it. That gives
        // one reference target inside the copied hierarchy and one outside.
        Ref<GameObject> world = Make("World");
        Ref<GameObject> templ = Make("Template");
        Ref<GameObject> arm = MakeChild("Arm", templ);
        Ref<GameObject> hand = MakeChild("Hand", arm);
        templ->get_transform()->set_localPosition(Vector3(1.0f, 2.0f, 3.0f));
        Ref<KolviTests::Linked> linked = AddScript<KolviTests::Linked>(templ);
        // A failed ASSERT leaves the test here, so the fields below are not written through a null
        // reference.
        ASSERT_TRUE(linked);
        // The target is two levels down, so remapping has to work through the whole hierarchy and
        // not just the direct children.
        linked->inside = hand->get_transform();
        linked->outside = world;
        linked->number = 7;
        // Set on the template only to show that the clone does not inherit it.
        templ->set_hideFlags(KolviEngine::HideFlags::HideInInspector);
        Ref<GameObject> holder = Make("Holder");
        // An offset parent makes the two parenting modes give different world positions; at the
        // origin they would agree.
        holder->get_transform()->set_position(Vector3(10.0f, 0.0f, 0.0f));

        struct Case
        {
            const char* name;
            bool worldPositionStays;
            Vector3 expectedPosition;
        };
        // With local values kept, local (1, 2, 3) under a holder at (10, 0, 0) lands at (11, 2,
        // 3). With world values kept, the clone stays at the template's (1, 2, 3).
        const Case cases[] = {
            {"local values kept", false, Vector3(11.0f, 2.0f, 3.0f)},
            {"world values kept", true, Vector3(1.0f, 2.0f, 3.0f)},
        };
        for (const Case& c : cases)
        {
            // Adds the case's name to any failure below, since both cases run the same checks.
            SCOPED_TRACE(c.name);
            Ref<GameObject> clone =
                Object::Instantiate<GameObject>(templ, holder->get_transform(), c.worldPositionStays);
            ASSERT_TRUE(clone);
            // Clones are not made by Make, so each is recorded by hand for TearDown.
            m_Made.push_back(clone->GetInstanceID());
            EXPECT_FALSE(xk::ReferenceEquals(clone, templ));
            EXPECT_EQ(Text(clone->get_name()), "Template(Clone)");
            EXPECT_EQ(clone->get_hideFlags(), KolviEngine::HideFlags::None);
            Ref<Transform> root = clone->get_transform();
            EXPECT_TRUE(xk::ReferenceEquals(root->get_parent(), holder->get_transform()));
            EXPECT_TRUE(Near(root->get_position(), c.expectedPosition)) << Show(root->get_position());
            // Asserted before GetChild, which raises for an index that is out of range.
            ASSERT_EQ(root->get_childCount(), 1);
            Ref<Transform> clonedArm = root->GetChild(0);
            EXPECT_EQ(Text(clonedArm->get_gameObject()->get_name()), "Arm");
            ASSERT_EQ(clonedArm->get_childCount(), 1);
            Ref<Transform> clonedHand = clonedArm->GetChild(0);

            Ref<KolviTests::Linked> clonedLinked = clone->GetComponent<KolviTests::Linked>();
            ASSERT_TRUE(clonedLinked);
            EXPECT_FALSE(xk::ReferenceEquals(clonedLinked, linked));
            // Compared by identity with the clone's own hand: a reference still pointing at the
            // template's hand would also be a live transform, and a null check would not notice.
            EXPECT_TRUE(xk::ReferenceEquals(clonedLinked->inside, clonedHand)) << "a reference inside is remapped";
            EXPECT_TRUE(xk::ReferenceEquals(clonedLinked->outside, world)) << "a reference outside is kept";
            EXPECT_EQ(clonedLinked->number, 7);
        }
        // The template is untouched.
        EXPECT_TRUE(xk::ReferenceEquals(linked->inside, hand->get_transform()));
        EXPECT_EQ(templ->get_transform()->get_childCount(), 1);
    }

    // The copy hears nothing before it wakes; the parent hears of its new child after that.
    TEST_F(ManagedApiTest, InstantiateUnderAParentWakesTheCopyBeforeAnyParentMessage)
    {
        // Template and holder carry the same note-taking script. Both write to one shared text, so
        // it shows the order of messages across the two objects.
        Ref<GameObject> templ = Make("Noted");
        ASSERT_TRUE(AddScript<KolviTests::ParentNotes>(templ));
        Ref<GameObject> holder = Make("Holder");
        ASSERT_TRUE(AddScript<KolviTests::ParentNotes>(holder));
        for (const bool worldPositionStays : {true, false})
        {
            // Adding the scripts and the previous pass have already written notes; each pass
            // starts from an empty text.
            KolviTests::ParentNotes::Notes().clear();
            Ref<GameObject> clone = Object::Instantiate<GameObject>(templ, holder->get_transform(), worldPositionStays);
            ASSERT_TRUE(clone);
            m_Made.push_back(clone->GetInstanceID());
            EXPECT_TRUE(xk::ReferenceEquals(clone->get_transform()->get_parent(), holder->get_transform()));
            // One Awake from the copy, then one message from the holder. There is no
            // OnTransformParentChanged: the copy was already under its parent when it woke.
            EXPECT_EQ(KolviTests::ParentNotes::Notes(), "Awake OnTransformChildrenChanged ") << worldPositionStays;
        }
        // A move after the wake-up is heard as ever.
        KolviTests::ParentNotes::Notes().clear();
        templ->get_transform()->SetParent(holder->get_transform(), true);
        // An object that is already awake does hear of its own move, and hears it before the new
        // parent does.
        EXPECT_EQ(KolviTests::ParentNotes::Notes(), "OnTransformParentChanged OnTransformChildrenChanged ");
    }

    // Covers the overloads of Instantiate: null parent, explicit placement, a script or a
    // transform as the source, and a null source.
    TEST_F(ManagedApiTest, InstantiateVariants)
    {
        Ref<GameObject> templ = Make("Shape");
        Ref<KolviTests::Linked> linked = AddScript<KolviTests::Linked>(templ);
        templ->get_transform()->set_position(Vector3(5.0f, 5.0f, 5.0f));
        // Records a copy for TearDown whether it is a game object or a component. For a component
        // the owner's ID is taken, since destroying the component alone would leave its game
        // object behind.
        auto keep = [&](Ref<Object> made)
        {
            Ref<Component> component = xk::As<Component>(made);
            m_Made.push_back(component ? component->get_gameObject()->GetInstanceID() : made->GetInstanceID());
        };

        // A null parent is no parent at all, whatever the world-space flag says.
        Ref<Object> plain = Object::Instantiate(Ref<Object>(templ), nullptr, true);
        keep(plain);
        // The position must survive as well: for a root object, local and world values are the
        // same (5, 5, 5).
        EXPECT_FALSE(xk::Cast<GameObject>(plain)->get_transform()->get_parent());
        EXPECT_TRUE(Near(xk::Cast<GameObject>(plain)->get_transform()->get_position(), Vector3(5.0f, 5.0f, 5.0f)));

        // Placed at a position and rotation.
        Ref<GameObject> placed =
            Object::Instantiate<GameObject>(templ, Vector3(0.0f, 1.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        keep(placed);
        // The given position replaces the template's (5, 5, 5) and is not added to it.
        EXPECT_TRUE(Near(placed->get_transform()->get_position(), Vector3(0.0f, 1.0f, 0.0f)));

        // A component copies its whole game object and answers its own copy.
        Ref<KolviTests::Linked> copiedScript = Object::Instantiate<KolviTests::Linked>(linked);
        keep(copiedScript);
        // The answer has to be the script on the new object, not the one that was passed in.
        EXPECT_FALSE(xk::ReferenceEquals(copiedScript, linked));
        EXPECT_EQ(Text(copiedScript->get_gameObject()->get_name()), "Shape(Clone)");
        Ref<Transform> copiedTransform = Object::Instantiate<Transform>(templ->get_transform());
        keep(copiedTransform);
        // Starting from the transform also brings the scripts along, which shows that the whole
        // game object was copied.
        EXPECT_TRUE(copiedTransform->get_gameObject()->GetComponent<KolviTests::Linked>());

        // A null source gives an ArgumentException. This differs from a destroyed source, which
        // raises a NullReferenceException in the test of destroyed objects above.
        EXPECT_EQ(Thrown([] { Object::Instantiate(Ref<Object>()); }),
                  "System.ArgumentException: The Object you want to instantiate is null.");
        EXPECT_EQ(Thrown([] { Object::Instantiate<GameObject>(nullptr, Vector3(), Quaternion()); }),
                  "System.ArgumentException: The Object you want to instantiate is null.");
    }

    // ---- destruction in game time ----

    TEST_F(ManagedApiTest, DestroyAfterADelayHappensOnTheFrameItsTimePasses)
    {
        Ref<GameObject> go = Make("Timed");
        Ref<KolviTests::Linked> script = AddScript<KolviTests::Linked>(go);
        // After the first two frames 0.2 and 0.4 seconds have passed, both short of 0.5; the third
        // brings 0.6 and the object goes.
        Object::Destroy(go, 0.5f);
        EXPECT_TRUE(script->get_enabled()) << "a delay leaves the scripts enabled";
        for (int frame = 1; frame <= 2; ++frame)
        {
            RunFrame(0.2);
            EXPECT_TRUE(go) << "frame " << frame;
        }
        RunFrame(0.2);
        EXPECT_TRUE(go == nullptr);
        // The script is checked separately, as it must die with its game object.
        EXPECT_TRUE(script == nullptr);

        // Without a delay the script stops at once, the object goes with the next frame.
        Ref<GameObject> now = Make("Now");
        Ref<KolviTests::Linked> nowScript = AddScript<KolviTests::Linked>(now);
        Object::Destroy(now);
        // Still alive at this point: Destroy only queues the object, and the next frame carries it
        // out.
        EXPECT_TRUE(now);
        EXPECT_FALSE(nowScript->get_enabled());
        // A very short frame is enough, because no delay has to run out.
        RunFrame(0.01);
        EXPECT_TRUE(now == nullptr);
    }

    // ---- game objects and components ----

    TEST_F(ManagedApiTest, GameObjectsAreMadeWithATransformAndGiveComponentsByType)
    {
        Ref<GameObject> unnamed = xk::New<GameObject>();
        // Made without a name, so Make cannot be used and the ID is recorded here.
        m_Made.push_back(unnamed->GetInstanceID());
        EXPECT_EQ(Text(unnamed->get_name()), "New Game Object");
        EXPECT_TRUE(xk::ReferenceEquals(unnamed->get_gameObject(), unnamed));
        Ref<xk::Array<Ref<Component>>> components = unnamed->GetComponents<Component>();
        // Asking for the base class Component lists everything on the object, so a length of 1
        // proves that only the transform was added.
        ASSERT_EQ(components->get_Length(), 1);
        EXPECT_TRUE(xk::Is<Transform>(components->at_unchecked(0)));

        // Components by type from the array form; a null array is refused after creation.
        Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(1);
        // Slots of the new array are filled before the constructor reads them.
        types->at_unchecked(0) = xk::TypeOf<KolviTests::Linked>();
        Ref<GameObject> typed = xk::New<GameObject>(Str("Typed"), types);
        m_Made.push_back(typed->GetInstanceID());
        EXPECT_TRUE(typed->GetComponent<KolviTests::Linked>());
        // The object is created first and the null array is only read afterwards, so the exception
        // leaves a live game object called NoTypes behind.
        EXPECT_EQ(
            Thrown([&] { xk::New<GameObject>(Str("NoTypes"), Ref<xk::Array<Ref<System::Type>>>()); }).substr(0, 31),
            "System.NullReferenceException: ");
        // The constructor never returned a reference, so the left-over object is found by name and
        // recorded. Without this it would outlive the test.
        Ref<GameObject> noTypes = GameObject::Find(Str("NoTypes"));
        ASSERT_TRUE(noTypes);
        m_Made.push_back(noTypes->GetInstanceID());

        Ref<GameObject> go = Make("Holder");
        EXPECT_FALSE(go->GetComponent<KolviTests::Linked>()) << "absent: null, nothing raised";
        Ref<KolviTests::Linked> added = go->AddComponent<KolviTests::Linked>();
        ASSERT_TRUE(added);
        EXPECT_TRUE(xk::ReferenceEquals(go->GetComponent<KolviTests::Linked>(), added));
        // Searching by a base type answers the same script object as searching by its exact class.
        EXPECT_TRUE(xk::ReferenceEquals(go->GetComponent(xk::TypeOf<MonoBehaviour>()), added))
            << "a base class finds the script";
        // The members on a component answer for its game object, so both routes lead to the same
        // transform.
        EXPECT_TRUE(xk::ReferenceEquals(added->GetComponent<Transform>(), go->get_transform()));
        EXPECT_TRUE(xk::ReferenceEquals(added->get_transform(), go->get_transform()));

        // A refused AddComponent returns null and writes a log entry; it does not raise.
        EXPECT_FALSE(go->AddComponent(xk::TypeOf<MonoBehaviour>()));
        EXPECT_EQ(CountLogsContaining("AddComponent with MonoBehaviour is not allowed."), 1);
        EXPECT_FALSE(go->AddComponent(nullptr));
        EXPECT_EQ(CountLogsContaining("AddComponent asking for invalid type"), 1);
        EXPECT_FALSE(go->AddComponent(xk::TypeOf<System::String>()));
        EXPECT_EQ(CountLogsContaining("AddComponent asking for \"String\" which is not a Kolvi engine type."), 1);
        // An object has one transform only. The log text of this refusal is checked in the table
        // below.
        EXPECT_FALSE(go->AddComponent(xk::TypeOf<Transform>()));
        // Each refusal is logged against the game object, as an error, a warning or a plain
        // log line: the engine's own modes, not those of a script's Debug.Log.
        struct Refusal
        {
            const char* text;
            int32_t mode;
        };
        // The number is the mode expected in the log entry, checked along with the text and the
        // instance ID.
        const Refusal refusals[] = {
            {"AddComponent with MonoBehaviour is not allowed.", 1},
            {"AddComponent asking for invalid type", 512},
            {"AddComponent asking for \"String\" which is not a Kolvi engine type.", 512},
            {"Can't add component 'Transform' to Holder because such a component is already added", 4},
        };
        for (const Refusal& refusal : refusals)
        {
            SCOPED_TRACE(refusal.text);
            // Takes the first entry that contains the text, so surrounding text in the message
            // does not matter.
            auto entry = std::find_if(Logs().begin(), Logs().end(),
                                      [&](const CapturedLogEntry& e)
                                      { return e.message.find(refusal.text) != std::string::npos; });
            // Asserted, because the checks below dereference the iterator and end() must not be
            // read.
            ASSERT_NE(entry, Logs().end());
            EXPECT_EQ(entry->mode, refusal.mode);
            // The entry must name the game object that refused the component, which is what lets a
            // log line be traced to its object.
            EXPECT_EQ(entry->instanceID, go->GetInstanceID());
        }
        // GetComponent raises for a null type, whereas AddComponent above only logs.
        EXPECT_EQ(Thrown([&] { go->GetComponent(nullptr); }), "System.ArgumentException: Type cannot be null.");
    }

    // Root has a script and two children. Active has none itself but its child Deep does; Hidden
    // has one and is inactive. Each search below thus has a single right answer.
    TEST_F(ManagedApiTest, ComponentSearchesWalkChildrenAndParentsByTheirActivity)
    {
        Ref<GameObject> root = Make("Root");
        Ref<GameObject> active = MakeChild("Active", root);
        Ref<GameObject> hidden = MakeChild("Hidden", root);
        Ref<GameObject> deep = MakeChild("Deep", active);
        Ref<KolviTests::Linked> rootScript = AddScript<KolviTests::Linked>(root);
        Ref<KolviTests::Linked> hiddenScript = AddScript<KolviTests::Linked>(hidden);
        Ref<KolviTests::Linked> deepScript = AddScript<KolviTests::Linked>(deep);
        // Deactivated only after the scripts were added, so the three scripts exist and differ
        // only in the activity of their objects.
        hidden->SetActive(false);
        EXPECT_FALSE(hidden->get_activeSelf());
        EXPECT_FALSE(hidden->get_activeInHierarchy());
        EXPECT_TRUE(active->get_activeInHierarchy());

        // Active has no script of its own, so the search goes down to Deep.
        EXPECT_TRUE(xk::ReferenceEquals(active->GetComponentInChildren<KolviTests::Linked>(), deepScript));
        // The parent search starts at the object itself: Deep finds its own script before Root's.
        EXPECT_TRUE(xk::ReferenceEquals(deep->GetComponentInParent<KolviTests::Linked>(), deepScript));
        // Here the start object has none, and the next one up, Root, provides the answer.
        EXPECT_TRUE(xk::ReferenceEquals(active->GetComponentInParent<KolviTests::Linked>(), rootScript));
        // An inactive child is skipped unless asked for; the start object never is.
        EXPECT_TRUE(xk::ReferenceEquals(hidden->GetComponentInChildren<KolviTests::Linked>(false), hiddenScript));
        // Root and Deep count; Hidden is inactive and is left out. Passing true below raises the
        // count to 3.
        EXPECT_EQ(root->GetComponentsInChildren<KolviTests::Linked>()->get_Length(), 2);
        Ref<xk::Array<Ref<KolviTests::Linked>>> all = root->GetComponentsInChildren<KolviTests::Linked>(true);
        ASSERT_EQ(all->get_Length(), 3);
        EXPECT_TRUE(xk::ReferenceEquals(all->at_unchecked(0), rootScript));
        EXPECT_TRUE(xk::ReferenceEquals(all->at_unchecked(1), deepScript)) << "depth first, in child order";
        EXPECT_TRUE(xk::ReferenceEquals(all->at_unchecked(2), hiddenScript));
        // Deep, Active and Root each have a transform, which makes three including the start
        // object.
        EXPECT_EQ(deep->GetComponentsInParent<Transform>()->get_Length(), 3);

        // The list form replaces what the list held; a short list gets a new array.
        Ref<xk::List<Ref<Transform>>> list = xk::New<xk::List<Ref<Transform>>>();
        // Three entries against one expected result: the call has to shrink the list, not append
        // to it.
        list->Add(root->get_transform());
        list->Add(root->get_transform());
        list->Add(root->get_transform());
        hidden->GetComponents<Transform>(list);
        ASSERT_EQ(list->get_Count(), 1);
        EXPECT_TRUE(xk::ReferenceEquals(list->get_Item(0), hidden->get_transform()));
        // Reads the list's backing array directly. Stale references in unused slots would keep
        // objects reachable even though the list no longer counts them.
        EXPECT_FALSE(list->_items->at_unchecked(1).raw()) << "slots past the count are cleared";
        Ref<xk::List<Ref<Component>>> components = xk::New<xk::List<Ref<Component>>>();
        deepScript->GetComponents(xk::TypeOf<Component>(), components);
        // The transform and the script itself; the list started empty and had to grow.
        EXPECT_EQ(components->get_Count(), 2);
    }

    // Covers tag comparison and lookup, the limits of layers, and searches by name and path.
    TEST_F(ManagedApiTest, TagsLayersAndFindingByName)
    {
        Ref<GameObject> player = Make("Hero");
        Ref<GameObject> child = MakeChild("Sword", player);
        // The tag is set on the native object: the tag manager turns the name into its number and
        // SetTag stores that. The cast holds because the ID belongs to a game object.
        static_cast<::GameObject*>(::Object::IDToPointer(player->GetInstanceID()))
            ->SetTag(uint32_t(GetTagManager().StringToTag("Player")));

        EXPECT_TRUE(player->CompareTag(Str("Player")));
        EXPECT_FALSE(child->CompareTag(Str("Player")));
        // An unknown tag is only logged by CompareTag, which answers false. The Find calls below
        // raise for it instead.
        EXPECT_FALSE(player->CompareTag(Str("NoSuchTag")));
        EXPECT_EQ(CountLogsContaining("Tag: NoSuchTag is not defined."), 1);
        EXPECT_TRUE(xk::ReferenceEquals(GameObject::FindGameObjectWithTag(Str("Player")), player));
        // The child did not take over its parent's tag, so exactly one object is found.
        EXPECT_EQ(GameObject::FindGameObjectsWithTag(Str("Player"))->get_Length(), 1);
        EXPECT_EQ(Thrown([] { GameObject::FindGameObjectWithTag(Str("NoSuchTag")); }),
                  "KolviEngine.KolviException: Tag: NoSuchTag is not defined.");
        // An empty name has its own exception type, apart from that of a name that is merely
        // undefined.
        EXPECT_EQ(Thrown([] { GameObject::FindGameObjectsWithTag(Str("")); }),
                  "System.ArgumentException: Tag: tag name is null or empty.");

        player->set_layer(31);
        EXPECT_EQ(player->get_layer(), 31);
        // 32 is one past the highest layer: it is logged and ignored, and the object keeps layer
        // 31.
        player->set_layer(32);
        EXPECT_EQ(player->get_layer(), 31);
        EXPECT_EQ(CountLogsContaining("The layer needs to be in the range [0...31]"), 1);

        EXPECT_TRUE(xk::ReferenceEquals(GameObject::Find(Str("Hero")), player));
        // A name with slashes is followed as a path, here from Hero to its child Sword.
        EXPECT_TRUE(xk::ReferenceEquals(GameObject::Find(Str("Hero/Sword")), child));
        EXPECT_FALSE(GameObject::Find(Str("/Sword"))) << "a leading / looks at roots only";
        // Deactivating the child is all that changes between the two searches for the same path.
        child->SetActive(false);
        EXPECT_FALSE(GameObject::Find(Str("Hero/Sword"))) << "only active game objects are found";
    }

    // ---- transforms ----

    TEST_F(ManagedApiTest, TransformsMoveRotateScaleAndConvertBetweenSpaces)
    {
        Ref<Transform> parent = Make("Parent")->get_transform();
        Ref<Transform> t = MakeChild("Child", parent->get_gameObject())->get_transform();
        // The parent's offset and scale enter every world value: local x 1 becomes 10 + 2 * 1 =
        // 12.
        parent->set_position(Vector3(10.0f, 0.0f, 0.0f));
        parent->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
        t->set_localPosition(Vector3(1.0f, 0.0f, 0.0f));
        EXPECT_TRUE(Near(t->get_position(), Vector3(12.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(Near(t->get_lossyScale(), Vector3(2.0f, 2.0f, 2.0f)));
        // A point in the child's own space is scaled by 2 and then offset by the child's position:
        // 12 + 2 * 1 = 14. The inverse below brings 14 back to 1.
        EXPECT_TRUE(Near(t->TransformPoint(Vector3(1.0f, 0.0f, 0.0f)), Vector3(14.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(Near(t->InverseTransformPoint(Vector3(14.0f, 0.0f, 0.0f)), Vector3(1.0f, 0.0f, 0.0f)));
        Matrix4x4 toWorld = t->get_localToWorldMatrix();
        // The matrix has to agree with the position: the local origin maps to the child's world
        // position, and the inverse matrix maps it back.
        EXPECT_TRUE(Near(toWorld.MultiplyPoint(Vector3()), t->get_position()));
        EXPECT_TRUE(Near(t->get_worldToLocalMatrix().MultiplyPoint(t->get_position()), Vector3()));

        // Translate: own axes (scale ignored) or world axes.
        t->SetParent(nullptr, true);
        // Now without a parent, the transform is moved to the origin, so each expected position
        // below is just the sum of the moves.
        t->set_position(Vector3());
        // A quarter turn about y takes forward from +z to +x and leaves up unchanged.
        t->set_eulerAngles(Vector3(0.0f, 90.0f, 0.0f));
        EXPECT_TRUE(Near(t->get_eulerAngles(), Vector3(0.0f, 90.0f, 0.0f))) << Show(t->get_eulerAngles());
        EXPECT_TRUE(Near(t->get_forward(), Vector3(1.0f, 0.0f, 0.0f))) << Show(t->get_forward());
        EXPECT_TRUE(Near(t->get_up(), Vector3(0.0f, 1.0f, 0.0f)));
        // One unit along the transform's own z, which now points to world +x, so it ends at (1, 0,
        // 0).
        t->Translate(Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_TRUE(Near(t->get_position(), Vector3(1.0f, 0.0f, 0.0f))) << Show(t->get_position());
        // The same vector in world space adds to z instead: (1, 0, 0) becomes (1, 0, 1).
        t->Translate(Vector3(0.0f, 0.0f, 1.0f), Space::World);
        EXPECT_TRUE(Near(t->get_position(), Vector3(1.0f, 0.0f, 1.0f)));

        // Rotate about own axes (post-multiplied) and about world axes.
        t->set_rotation(Quaternion::Euler(0.0f, 0.0f, 90.0f));
        // In own space the turn about y acts first and takes forward to x; the earlier quarter
        // turn about z then takes x to y. That gives (0, 1, 0).
        t->Rotate(Vector3(0.0f, 90.0f, 0.0f));
        EXPECT_TRUE(Near(t->get_forward(), Vector3(0.0f, 1.0f, 0.0f))) << Show(t->get_forward());
        t->set_rotation(Quaternion::Euler(0.0f, 0.0f, 90.0f));
        // In world space the order is reversed. The turn about z leaves forward at +z, and the
        // turn about world y then takes it to +x.
        t->Rotate(Vector3(0.0f, 90.0f, 0.0f), Space::World);
        EXPECT_TRUE(Near(t->get_forward(), Vector3(1.0f, 0.0f, 0.0f))) << Show(t->get_forward());

        // RotateAround moves (1, 0, 0) to (0, 0, -1) and turns by the same rotation.
        t->set_rotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        t->set_position(Vector3(1.0f, 0.0f, 0.0f));
        // The pivot is the origin and the axis is world y. The rotation was reset first, so the
        // resulting forward shows this turn alone.
        t->RotateAround(Vector3(), Vector3(0.0f, 1.0f, 0.0f), 90.0f);
        EXPECT_TRUE(Near(t->get_position(), Vector3(0.0f, 0.0f, -1.0f))) << Show(t->get_position());
        EXPECT_TRUE(Near(t->get_forward(), Vector3(1.0f, 0.0f, 0.0f))) << Show(t->get_forward());

        // LookAt a point, at a transform, and at a destroyed transform (nothing happens).
        t->set_position(Vector3());
        t->LookAt(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 1.0f, 0.0f));
        EXPECT_TRUE(Near(t->get_forward(), Vector3(0.0f, 0.0f, -1.0f)));
        // The parent still stands at (10, 0, 0) and this transform is at the origin, so looking at
        // it means facing +x.
        t->LookAt(parent);
        EXPECT_TRUE(Near(t->get_forward(), Vector3(1.0f, 0.0f, 0.0f))) << Show(t->get_forward());
        Ref<Transform> gone = Make("Gone")->get_transform();
        // Destroying the game object takes the transform with it, while the reference to its shell
        // remains for the call below.
        Object::DestroyImmediate(gone->get_gameObject());
        t->LookAt(gone);
        // The direction is the one left by the look at the parent, so the call changed nothing and
        // raised nothing.
        EXPECT_TRUE(Near(t->get_forward(), Vector3(1.0f, 0.0f, 0.0f)));

        t->set_localScale(Vector3(1.0f, 3.0f, 1.0f));
        EXPECT_TRUE(Near(t->get_localScale(), Vector3(1.0f, 3.0f, 1.0f)));
        // The flag stays set until a script clears it, so it is cleared by hand before the move
        // that should set it again.
        t->set_hasChanged(false);
        EXPECT_FALSE(t->get_hasChanged());
        t->set_localPosition(Vector3(0.0f, 4.0f, 0.0f));
        EXPECT_TRUE(t->get_hasChanged());
    }

    // Root gets the children A, B and a second A, and only the second A has a Leaf. The shared
    // name matters for the path searches below.
    TEST_F(ManagedApiTest, TransformsReparentEnumerateAndFindByPath)
    {
        Ref<Transform> root = Make("Root")->get_transform();
        Ref<Transform> a = MakeChild("A", root->get_gameObject())->get_transform();
        Ref<Transform> b = MakeChild("B", root->get_gameObject())->get_transform();
        Ref<Transform> c = MakeChild("A", root->get_gameObject())->get_transform();
        Ref<Transform> leaf = MakeChild("Leaf", c->get_gameObject())->get_transform();

        // Joins the children's names in enumeration order, each followed by a space. It goes
        // through the managed enumerator, so it tests that as well as the order.
        auto names = [](Ref<Transform> t)
        {
            std::string joined;
            Ref<System::Collections::IEnumerator> e = t->GetEnumerator();
            while (e->MoveNext())
                joined += Text(xk::Cast<Transform>(e->get_Current())->get_gameObject()->get_name()) + " ";
            return joined;
        };
        EXPECT_EQ(names(root), "A B A ");
        // The last child moves to the front and the others shift back: A B A becomes A A B.
        c->SetAsFirstSibling();
        EXPECT_EQ(names(root), "A A B ");
        // Index 2 is the last of three places, which restores the first order.
        c->SetSiblingIndex(2);
        EXPECT_EQ(names(root), "A B A ");
        EXPECT_TRUE(leaf->IsChildOf(root));
        EXPECT_FALSE(root->IsChildOf(leaf));

        // Paths: "" is the transform, ".." its parent; a name shared by two children
        // resolves through the first that has the rest of the path.
        EXPECT_TRUE(xk::ReferenceEquals(root->Find(Str("")), root));
        EXPECT_TRUE(xk::ReferenceEquals(a->Find(Str("..")), root));
        // The first child called A has no Leaf, so the search must go on to the second one and not
        // give up at the first match by name.
        EXPECT_TRUE(xk::ReferenceEquals(root->Find(Str("A/Leaf")), leaf));
        // Two steps up from Leaf reach the root, and B is then found below it.
        EXPECT_TRUE(xk::ReferenceEquals(leaf->Find(Str("../../B")), b));
        EXPECT_FALSE(root->Find(Str("Missing")));

        // Out of range, before the first MoveNext, null arguments.
        const std::string outOfBounds = "KolviEngine.KolviException: Transform child out of bounds";
        // There are three children, so 3 is the first index past the end. A leaf has none, so even
        // 0 is refused.
        EXPECT_EQ(Thrown([&] { root->GetChild(3); }), outOfBounds);
        EXPECT_EQ(Thrown([&] { root->GetChild(-1); }), outOfBounds);
        EXPECT_EQ(Thrown([&] { leaf->GetChild(0); }), outOfBounds);
        // A fresh enumerator stands before the first child, so reading it gives the same error as
        // a bad index.
        EXPECT_EQ(Thrown([&] { root->GetEnumerator()->get_Current(); }), outOfBounds);
        EXPECT_EQ(Thrown([&] { root->Find(nullptr); }).substr(0, 30), "System.ArgumentNullException: ");
        // Only the parameter's name is checked here, because it shows which argument was refused.
        EXPECT_NE(Thrown([&] { root->IsChildOf(nullptr); }).find("Parameter name: parent"), std::string::npos);

        // Re-parenting keeps world values (true) or local values (false); null is the root.
        b->set_localPosition(Vector3(0.0f, 0.0f, 1.0f));
        // Moving the root carries B along: its local (0, 0, 1) is now (5, 0, 1) in the world.
        root->set_position(Vector3(5.0f, 0.0f, 0.0f));
        b->SetParent(nullptr, true);
        EXPECT_TRUE(Near(b->get_position(), Vector3(5.0f, 0.0f, 1.0f)));
        EXPECT_FALSE(b->get_parent());
        // Keeping local values turns B's (5, 0, 1) into an offset from the root at (5, 0, 0), so
        // in the world it jumps to (10, 0, 1).
        b->SetParent(root, false);
        EXPECT_TRUE(Near(b->get_localPosition(), Vector3(5.0f, 0.0f, 1.0f)));
        EXPECT_TRUE(Near(b->get_position(), Vector3(10.0f, 0.0f, 1.0f)));
        // The property setter keeps world values, like SetParent with true.
        b->set_parent(nullptr);
        EXPECT_TRUE(Near(b->get_position(), Vector3(10.0f, 0.0f, 1.0f)));
        // B has left, and both children called A remain.
        EXPECT_EQ(root->get_childCount(), 2);
        // A loop is refused by the engine and logged; nothing changes.
        root->SetParent(leaf);
        // The leaf is a descendant of the root, so the root cannot become its child and remains
        // without a parent.
        EXPECT_FALSE(root->get_parent());
        EXPECT_TRUE(xk::ReferenceEquals(b->GetParent(), Ref<Transform>())) << "parent read directly";
    }

    // ---- rect transforms ----

    TEST_F(ManagedApiTest, RectTransformOffsetsCornersAndSizes)
    {
        // Anchors and pivot in the middle and a size of 100 make the rectangle run from -50 to 50
        // on both axes, so the expected corners can be read off directly.
        Ref<RectTransform> rect = MakeRect("Panel");
        rect->set_anchorMin(Vector2(0.5f, 0.5f));
        rect->set_anchorMax(Vector2(0.5f, 0.5f));
        rect->set_pivot(Vector2(0.5f, 0.5f));
        rect->set_sizeDelta(Vector2(100.0f, 100.0f));
        rect->set_anchoredPosition(Vector2());

        // The caller supplies the array. It must have room for four corners, and the call fills it
        // in place.
        Ref<xk::Array<Vector3>> corners = xk::Array<Vector3>::New(4);
        rect->GetLocalCorners(corners);
        // The order is part of the contract: bottom left, top left, top right, bottom right.
        const Vector3 expected[] = {Vector3(-50, -50, 0), Vector3(-50, 50, 0), Vector3(50, 50, 0), Vector3(50, -50, 0)};
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(corners->at_unchecked(i), expected[i])) << i << " " << Show(corners->at_unchecked(i));
        rect->set_position(Vector3(10.0f, 0.0f, 0.0f));
        rect->GetWorldCorners(corners);
        // The first corner moves with the rectangle: -50 + 10 = -40 in x.
        EXPECT_TRUE(Near(corners->at_unchecked(0), Vector3(-40.0f, -50.0f, 0.0f)));
        // An array that is too short and a null array are both refused with a log entry, which
        // gives the count of 2.
        Ref<xk::Array<Vector3>> shortArray = xk::Array<Vector3>::New(3);
        rect->GetWorldCorners(shortArray);
        rect->GetLocalCorners(nullptr);
        EXPECT_EQ(CountLogsContaining("fewer than 4 elements"), 2);
        // Nothing is written to the short array, not even the corners that would fit.
        EXPECT_TRUE(Near(shortArray->at_unchecked(0), Vector3()));

        // The current offset is no change; raising offsetMax by 10 grows the size by 10
        // and moves the centre by 5.
        rect->set_anchoredPosition(Vector2());
        // Computes the lower left offset by hand: 0 - 100 * 0.5 = -50 on each axis. Writing this
        // value back must change nothing.
        const Vector2 offsetMin =
            rect->get_anchoredPosition() - Vector2::Scale(rect->get_sizeDelta(), rect->get_pivot());
        rect->set_offsetMin(offsetMin);
        EXPECT_EQ(rect->get_sizeDelta(), Vector2(100.0f, 100.0f));
        // The upper offset goes from 50 to 60 in x. The width becomes 110, and with the pivot in
        // the middle the anchored position moves by half of the 10.
        rect->set_offsetMax(rect->get_offsetMax() + Vector2(10.0f, 0.0f));
        EXPECT_EQ(rect->get_sizeDelta(), Vector2(110.0f, 100.0f));
        EXPECT_EQ(rect->get_anchoredPosition(), Vector2(5.0f, 0.0f));

        // Under a plain Transform the parent size is zero: the size delta is the size.
        Ref<Transform> plainParent = Make("Plain")->get_transform();
        rect->SetParent(plainParent, false);
        rect->set_anchorMax(Vector2(1.0f, 1.0f));
        // The anchors now span half the parent, but half of zero is zero, so the full 30 ends up
        // in the size delta.
        rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 30.0f);
        EXPECT_EQ(rect->get_sizeDelta().x, 30.0f);
        // Under a rect transform the anchors' share of its size comes off.
        Ref<RectTransform> canvas = MakeRect("Canvas");
        canvas->set_sizeDelta(Vector2(200.0f, 100.0f));
        rect->SetParent(canvas, false);
        rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 80.0f);
        // The anchors run from 0.5 to 1 and cover half of the canvas height of 100. Of the wanted
        // 80, that 50 comes off and 30 remains.
        EXPECT_EQ(rect->get_sizeDelta().y, 80.0f - 100.0f * 0.5f);
        // Axis has only the values for horizontal and vertical here; a third is refused as an
        // index out of range.
        EXPECT_EQ(Thrown([&] { rect->SetSizeWithCurrentAnchors(RectTransform::Axis(2), 1.0f); }).substr(0, 34),
                  "System.IndexOutOfRangeException: I");
    }

    // Counts calls of CountReapply. It is global because the delegate is made from a plain
    // function that carries no state.
    int g_Reapplied = 0;
    void CountReapply(Ref<RectTransform>)
    {
        ++g_Reapplied;
    }

    TEST_F(ManagedApiTest, TheEngineReappliesDrivenPropertiesThroughTheManagedEvent)
    {
        Ref<ReapplyDrivenProperties> handler = xk::MakeDelegate<ReapplyDrivenProperties>(&CountReapply);
        // Added twice on purpose, to show that the event does not drop duplicates.
        RectTransform::add_reapplyDrivenProperties(handler);
        RectTransform::add_reapplyDrivenProperties(handler);
        Ref<RectTransform> rect = MakeRect("Driven");
        // Reset after the rect transform is made, so that only the call sent explicitly below is
        // counted.
        g_Reapplied = 0;
        UI::RectTransform* native = static_cast<UI::RectTransform*>(::Object::IDToPointer(rect->GetInstanceID()));
        // Raised from the native side, as the engine does it; the managed handlers must be reached
        // from there.
        native->SendReapplyDrivenProperties();
        EXPECT_EQ(g_Reapplied, 2) << "added twice, called twice";
        // Each removal takes off one registration, so two are needed. The event is static, and a
        // handler left on it would be called in later tests.
        RectTransform::remove_reapplyDrivenProperties(handler);
        RectTransform::remove_reapplyDrivenProperties(handler);
        native->SendReapplyDrivenProperties();
        EXPECT_EQ(g_Reapplied, 2);
    }

    // ---- scenes ----

    TEST_F(ManagedApiTest, ScenesAnswerByHandle)
    {
        // A default scene names no loaded scene. Name and build index still answer with
        // placeholders, while asking for its root objects raises.
        Scene none;
        EXPECT_EQ(Text(none.get_name()), "<null>");
        EXPECT_EQ(none.get_buildIndex(), -1);
        EXPECT_EQ(Thrown([&] { none.GetRootGameObjects(); }), "System.ArgumentException: The scene is invalid.");
        // A boxed int is not a scene, whatever its value, so Equals must check the type before it
        // compares.
        EXPECT_FALSE(none.Equals(Boxed(int32_t(0))));

        // Made before the new scene exists, so it is not among that scene's roots. It serves below
        // as an old list entry that has to disappear.
        Ref<GameObject> stale = Make("Stale");
        RuntimeSceneManager& manager = GetSceneManager();
        KolviScene* native = manager.CreateEmptyScene(0);
        Scene scene;
        // A managed scene is nothing but a handle; copying the number from the native scene is
        // enough to use all of its members.
        scene.m_Handle = native->GetHandle();
        Scene same = scene;
        // A copy with the same handle is equal, as the handle is what identifies a scene.
        EXPECT_TRUE(scene.Equals(Boxed(same)));
        EXPECT_EQ(scene.GetHashCode(), native->GetHandle());

        // Roots made while the scene is integrating join it, in order.
        manager.BeginSceneIntegration(*native);
        Ref<GameObject> first = Make("First");
        Ref<GameObject> second = Make("Second");
        // Ends the span in which new root objects join this scene; objects made later are not part
        // of it.
        manager.EndSceneIntegration(*native, SceneLoadMode::kAdditive);
        Ref<xk::List<Ref<GameObject>>> roots = xk::New<xk::List<Ref<GameObject>>>();
        roots->Add(stale);
        scene.GetRootGameObjects(roots);
        // Two, not three: the list is cleared of its old entry before it is filled.
        ASSERT_EQ(roots->get_Count(), 2);
        EXPECT_TRUE(xk::ReferenceEquals(roots->get_Item(0), first));
        EXPECT_TRUE(xk::ReferenceEquals(roots->get_Item(1), second));
        EXPECT_EQ(scene.GetRootGameObjects()->get_Length(), 2);

        const int32_t count = SceneManager::get_sceneCount();
        ASSERT_GT(count, 0);
        // The scene created last is last in the manager's list, so count - 1 finds it and count is
        // already out of range.
        EXPECT_EQ(SceneManager::GetSceneAt(count - 1).m_Handle, scene.m_Handle);
        EXPECT_EQ(Thrown([&] { SceneManager::GetSceneAt(count); }),
                  "System.IndexOutOfRangeException: Scene index \"" + std::to_string(count) + "\" is out of range.");
        EXPECT_EQ(Thrown([] { SceneManager::UnloadSceneAsync(Str("NoSuchScene")); }),
                  "System.ArgumentException: Scene to unload is invalid");
        // A scene that cannot be found gives a null operation and a log entry, while unloading an
        // unknown one above raises.
        EXPECT_FALSE(
            SceneManager::LoadSceneAsync(Str("NoSuchScene"), KolviEngine::SceneManagement::LoadSceneMode::Additive));
        EXPECT_EQ(CountLogsContaining("Scene 'NoSuchScene' couldn't be loaded"), 1);

        // The roots are destroyed before their scene is taken away; their recorded IDs then
        // resolve to nothing in TearDown.
        Object::DestroyImmediate(first);
        Object::DestroyImmediate(second);
        manager.UnloadSceneImmediately(*native, 0);
        manager.RemoveScene(*native);
    }

    // ---- behaviours and coroutines ----

    TEST_F(ManagedApiTest, MethodsMarkedToRunAfterTheFirstSceneRunThroughTheLoadersHook)
    {
        ::Object* savedManager = GetManagerFromContext(kRuntimeInitializeOnLoadManager);
        // A manager of the test's own, put into the context slot below. The one found there before
        // is saved and put back at the end.
        RuntimeInitializeOnLoadManager* manager = ::Object::Produce<RuntimeInitializeOnLoadManager>();
        {
            // Remembers the installed service and restores it at the end of the block, so that
            // installing another here does not affect other tests.
            ScopedService<AfterFirstSceneLoadService> saved(&AfterFirstSceneLoadService::Get());
            InstallRuntimeInitializeOnLoadMethods();
            ASSERT_FALSE(AfterFirstSceneLoadService::IsNull());
            // Events and logs are cleared after the installation, so the checks below see only
            // what the service calls produce.
            TestScriptEvents().clear();
            Logs().clear();
            // The manager of slot 16 runs them: before "globalgamemanagers" brought it, nothing runs.
            SetManagerInContext(kRuntimeInitializeOnLoadManager, nullptr);
            // Set by the callback below. It shows whether the callback ran at all, which the event
            // list alone would not.
            bool readied = false;
            // The callback is a lambda without captures, so its state travels through the void
            // pointer beside it.
            AfterFirstSceneLoadService::Get().RunAfterSceneLoadInitializeMethods(
                [](void* flag) { *static_cast<bool*>(flag) = true; }, &readied);
            EXPECT_FALSE(readied);
            EXPECT_EQ(TestScriptEventsJoined(), "");
            SetManagerInContext(kRuntimeInitializeOnLoadManager, manager);
            // A loaded transform still without storage gets it before the methods run.
            // (the loader passes its queue's EnsureTransformHierarchies)
            ::Transform* loose = ::Object::Produce<::Transform>();
            // The queue stands in for the one a loader would pass, with the loose transform as its
            // only entry.
            AwakeFromLoadQueue loaded(kMemTempAlloc);
            loaded.Add(*loose);
            // Asserted as a precondition: if the transform already had storage, the check after
            // the call would prove nothing.
            ASSERT_FALSE(loose->HasStorage());
            // The second argument is handed to the callback unchanged, so the cast back to the
            // queue must match the type of what is passed here.
            AfterFirstSceneLoadService::Get().RunAfterSceneLoadInitializeMethods(
                [](void* queue) { EnsureTransformHierarchies(*static_cast<const AwakeFromLoadQueue*>(queue)); },
                &loaded);
            // The callback has run and given the transform its storage, which the earlier call
            // without a manager did not do for its flag.
            EXPECT_TRUE(loose->HasStorage());
            ::Object::DestroyAndFree(loose);
        }
        // The old manager goes back into the slot before the test's own is destroyed, so the slot
        // never points to a freed object.
        SetManagerInContext(kRuntimeInitializeOnLoadManager, savedManager);
        ::Object::DestroyAndFree(manager);
        // A throwing method does not stop the next; unmarked and instance methods never run.
        EXPECT_EQ(TestScriptEventsJoined(), "init.First init.Throwing init.Last");
        // Exactly one method throws. It is logged once as an exception and once as a failed
        // initialisation, and init.Last still follows it.
        EXPECT_EQ(CountExceptionLogs(), 1);
        EXPECT_EQ(CountLogsContaining("initialisation failed"), 1);
        EXPECT_EQ(CountLogsContaining("The method AfterFirstScene.OnInstance marked to run after the first scene has "
                                      "loaded must be static and take no parameters; it is not run."),
                  1);
    }

    // Runs one coroutine for each kind of yield and compares the events at three points: right
    // after the start, after one frame and after two.
    TEST_F(ManagedApiTest, EachYieldInstructionResumesItsCoroutineWhereItSays)
    {
        // The events after starting, after one frame and after a second frame.
        struct Case
        {
            const char* method;
            const char* started;
            const char* frame1;
            const char* frame2;
        };
        // The texts are cumulative. Where the second and third are equal the coroutine has ended
        // and the extra frame must add nothing; for Custom the first frame must add nothing
        // because it is still waiting.
        const Case cases[] = {
            {"Zero", "zero.0", "zero.0 zero.1", "zero.0 zero.1"},
            {"EndOfFrame", "end.0", "end.0 end.1", "end.0 end.1"},
            {"Fixed", "fixed.0", "fixed.0 fixed.1", "fixed.0 fixed.1"},
            // A nested enumerator runs at once; the outer one goes on when it ends.
            {"Outer", "outer.0 inner.0", "outer.0 inner.0 inner.1 outer.1", "outer.0 inner.0 inner.1 outer.1"},
            // A custom instruction is asked once per frame until it stops waiting.
            {"Custom", "custom.0", "custom.0", "custom.0 custom.1"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.method);
            // Each case gets a fresh object and script, so no coroutine of an earlier case runs on
            // the same behaviour.
            Ref<KolviTests::YieldProbe> probe = AddScript<KolviTests::YieldProbe>(Make("Probe"));
            TestScriptEvents().clear();
            EXPECT_TRUE(probe->StartCoroutine(Str(c.method)));
            // The first step runs inside StartCoroutine itself, before any frame passes.
            EXPECT_EQ(TestScriptEventsJoined(), c.started);
            RunFrame();
            EXPECT_EQ(TestScriptEventsJoined(), c.frame1);
            RunFrame();
            EXPECT_EQ(TestScriptEventsJoined(), c.frame2);
        }
        // None of the yields may cause a warning or an error along the way.
        EXPECT_EQ(Logs().size(), 0u);
    }

    TEST_F(ManagedApiTest, CoroutinesAreStartedAndStoppedOnlyWithUsableArguments)
    {
        Ref<GameObject> go = Make("Runner");
        Ref<KolviTests::YieldProbe> probe = AddScript<KolviTests::YieldProbe>(go);

        // A coroutine that ends in its first step gives null.
        TestScriptEvents().clear();
        // Null here means that there is nothing left to wait for, not that the start failed: the
        // event below shows that the body ran.
        EXPECT_FALSE(probe->StartCoroutine(Str("Nothing")));
        EXPECT_EQ(TestScriptEventsJoined(), "nothing");

        struct Case
        {
            const char* call;
            std::function<void()> run;
            const char* thrown;
        };
        // Calls with arguments that cannot be used, each with the exception type expected. An
        // empty text in the last column means that the call must pass without raising.
        const Case cases[] = {
            {"StartCoroutine(\"\")", [&] { probe->StartCoroutine(Str("")); }, "System.NullReferenceException"},
            {"StartCoroutine(null name)", [&] { probe->StartCoroutine(Ref<System::String>()); },
             "System.NullReferenceException"},
            {"StartCoroutine(null routine)", [&] { probe->StartCoroutine(Ref<System::Collections::IEnumerator>()); },
             "System.NullReferenceException"},
            {"StopCoroutine(null routine)", [&] { probe->StopCoroutine(Ref<System::Collections::IEnumerator>()); },
             "System.NullReferenceException"},
            {"StopCoroutine(null coroutine)", [&] { probe->StopCoroutine(Ref<KolviEngine::Coroutine>()); },
             "System.NullReferenceException"},
            // The native start with a self that is no script (here a transform): only its
            // reference is passed, the object is never used as a behaviour it is not.
            {"StartCoroutineManaged on a non-script",
             [&]
             {
                 using Fn = ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr);
                 // Looks up the registered internal call by name and calls it directly, past the
                 // managed checks. The cast must match the signature the function was registered
                 // with.
                 auto start = reinterpret_cast<Fn>(const_cast<void*>(
                     ScriptingRuntime::ResolveInternalCall("KolviEngine.MonoBehaviour::StartCoroutineManaged")));
                 // A transform takes the place of the script, so the native side has to refuse it
                 // without treating it as a behaviour.
                 start(go->get_transform().raw(), Str("Zero").raw(), nullptr);
             },
             "System.NullReferenceException"},
            {"StopCoroutine(name) without checks", [&] { probe->StopCoroutine(Str("NotRunning")); }, ""},
        };
        for (const Case& c : cases)
        {
            std::string thrown = Thrown(c.run);
            // Cuts the text at the first colon to leave the type alone. If nothing was raised
            // there is no colon, and the whole, empty, text is compared.
            EXPECT_EQ(thrown.substr(0, thrown.find(':')), c.thrown) << c.call << ": " << thrown;
        }

        // The managed members refuse a behaviour that is no script (ArgumentException) by
        // asking the engine what the object is.
        using IsScriptFn = int32_t (*)(ScriptingObjectPtr);
        auto isScript = reinterpret_cast<IsScriptFn>(const_cast<void*>(
            ScriptingRuntime::ResolveInternalCall("KolviEngine.MonoBehaviour::IsObjectMonoBehaviour")));
        // The live script answers 1. A component that is no script and a game object both answer
        // 0, so the call has to cope with any engine object.
        EXPECT_EQ(isScript(probe.raw()), 1);
        EXPECT_EQ(isScript(go->get_transform().raw()), 0);
        EXPECT_EQ(isScript(go.raw()), 0);

        // Stopping by routine object and by enumerator ends them.
        TestScriptEvents().clear();
        Ref<KolviEngine::Coroutine> ticker = probe->StartCoroutine(Str("Ticker"));
        ASSERT_TRUE(ticker);
        // One tick came from the start and one comes from this frame. The frame after the stop
        // must add none, which leaves two.
        RunFrame();
        probe->StopCoroutine(ticker);
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "tick tick");
        // The events are not cleared in between: starting this routine adds the third tick at
        // once, and the stop before the next frame keeps a fourth from coming.
        Ref<System::Collections::IEnumerator> routine = probe->Ticker();
        probe->StartCoroutine(routine);
        probe->StopCoroutine(routine);
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "tick tick tick");

        // An inactive game object starts nothing.
        go->SetActive(false);
        // Unlike the bad arguments above, an inactive object does not raise: the call answers null
        // and logs the object's name.
        EXPECT_FALSE(probe->StartCoroutine(Str("Zero")));
        EXPECT_EQ(CountLogsContaining("couldn't be started because the the game object 'Runner' is inactive!"), 1);
        EXPECT_EQ(Text(probe->GetScriptClassName()), "YieldProbe");
    }

    // Two coroutines yield the same third one. The first may wait for it; the second is refused
    // with a log entry.
    TEST_F(ManagedApiTest, OnlyOneCoroutineMayWaitForAnother)
    {
        Ref<KolviTests::YieldProbe> probe = AddScript<KolviTests::YieldProbe>(Make("Waiters"));
        TestScriptEvents().clear();
        // Stored on the probe before the waiting coroutines start, because they take the coroutine
        // to wait for from there.
        probe->awaited = probe->StartCoroutine(Str("Outer"));
        ASSERT_TRUE(probe->awaited);
        probe->StartCoroutine(Str("AwaitFirst"));
        probe->StartCoroutine(Str("AwaitSecond"));
        EXPECT_EQ(CountLogsContaining("Another coroutine is already waiting for this coroutine!"), 1);
        // Two frames leave time for a wrongly accepted second waiter to go on, which would show in
        // the events.
        RunFrame();
        RunFrame();
        // Inner ends first, then outer, then the one waiter that was accepted. There is no
        // second.1: the refused coroutine stays where it yielded.
        EXPECT_EQ(TestScriptEventsJoined(), "outer.0 inner.0 first.0 second.0 inner.1 outer.1 first.1");
    }

    TEST_F(ManagedApiTest, InvokeRepeatingRefusesRatesThatAreNeitherZeroNorAboveATenThousandth)
    {
        Ref<KolviTests::YieldProbe> probe = AddScript<KolviTests::YieldProbe>(Make("Invoker"));
        // A positive rate that is too small, a negative one and NaN. NaN needs its own case, since
        // every ordered comparison with it is false and a simple range check can let it through.
        const float refused[] = {0.000005f, -1.0f, std::nanf("")};
        for (float rate : refused)
            EXPECT_EQ(Thrown([&] { probe->InvokeRepeating(Str("Ping"), 0.0f, rate); }).substr(0, 26),
                      "KolviEngine.KolviException")
                << rate;
        // The refused calls must not have left anything scheduled.
        EXPECT_FALSE(probe->IsInvoking());

        TestScriptEvents().clear();
        probe->InvokeRepeating(Str("Ping"), 0.0f, 0.0f);
        for (int i = 0; i < 3; ++i)
            RunFrame(0.1);
        // Three frames pass but only one ping is recorded, so a rate of zero means a single call
        // and not one in each frame.
        EXPECT_EQ(TestScriptEventsJoined(), "ping") << "a zero rate runs once";

        TestScriptEvents().clear();
        // Four times the smallest refused rate, so the limit lies between 0.000005 and 0.00002.
        probe->InvokeRepeating(Str("Ping"), 0.0f, 0.00002f);
        EXPECT_TRUE(probe->IsInvoking(Str("Ping")));
        for (int i = 0; i < 3; ++i)
            RunFrame(0.1);
        // A lower bound only: a frame is far longer than the interval, and how many calls fall
        // into one frame is left open.
        EXPECT_GE(TestScriptEvents().size(), 3u) << "a small positive rate repeats";
        // Cancelled by name; the check without a name then shows that no other call is pending
        // either.
        probe->CancelInvoke(Str("Ping"));
        EXPECT_FALSE(probe->IsInvoking());
    }

    TEST_F(ManagedApiTest, AttributeQueriesOfTheEngine)
    {
        using KolviEngine::AttributeHelperEngine;
        // One RequireComponent directly below MonoBehaviour: its three types as they stand.
        Ref<xk::Array<Ref<System::Type>>> base =
            AttributeHelperEngine::GetRequiredComponents(xk::TypeOf<KolviTests::RequiringBase>());
        // raw() tests for a true null array, which is what a class without required components
        // gives further down.
        ASSERT_TRUE(base.raw());
        ASSERT_EQ(base->get_Length(), 3);
        EXPECT_TRUE(xk::ReferenceEquals(base->at_unchecked(0), xk::TypeOf<KolviTests::CoroutineUser>()));
        // The unused places of the attribute stay in the array as nulls, so code that walks it
        // must skip them.
        EXPECT_FALSE(base->at_unchecked(1).raw());
        EXPECT_FALSE(base->at_unchecked(2).raw());
        // Deeper classes: every named type of the chain, in walk order.
        Ref<xk::Array<Ref<System::Type>>> derived =
            AttributeHelperEngine::GetRequiredComponents(xk::TypeOf<KolviTests::Requiring>());
        // Early comes first and CoroutineUser, the type required by the base class, comes last:
        // the walk goes from the derived class upwards.
        ASSERT_EQ(derived->get_Length(), 3);
        EXPECT_TRUE(xk::ReferenceEquals(derived->at_unchecked(0), xk::TypeOf<KolviTests::Early>()));
        EXPECT_TRUE(xk::ReferenceEquals(derived->at_unchecked(2), xk::TypeOf<KolviTests::CoroutineUser>()));
        // No attribute at all gives null and not an empty array.
        EXPECT_FALSE(AttributeHelperEngine::GetRequiredComponents(xk::TypeOf<KolviTests::Linked>()).raw());
        EXPECT_EQ(AttributeHelperEngine::CheckIsEditorScript(xk::TypeOf<KolviTests::Linked>()), 0);
        // The order is read from the class's attribute without creating an instance of it.
        EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(xk::TypeOf<KolviTests::Early>()), -100);
        EXPECT_TRUE(AttributeHelperEngine::GetCustomAttributeOfType<KolviEngine::DisallowMultipleComponent>(
                        xk::TypeOf<KolviTests::Requiring>())
                        .raw());
    }

    // Real time from a clock of the test's own, through the time manager.
    class RealTimeTest : public ManagedApiTest
    {
      protected:
        // Hides the base version, so that one has to be called here first; the time bindings are
        // added on top of it.
        static void SetUpTestSuite()
        {
            ManagedApiTest::SetUpTestSuite();
            RegisterClass_TimeManager();
            RegisterTimeBindings();
        }
        // `seconds` of real time pass before the frame (the frame's own fixed step is part of them).
        void RealFrame(double seconds)
        {
            // RunFrame lets one fixed step pass on the same clock, so it is taken off here;
            // otherwise each frame would last longer than asked.
            m_TestTime->Clock().AdvanceSeconds(seconds - TestTimeManager::kFixedStep);
            RunFrame(0.01);
        }
    };

    TEST_F(RealTimeTest, AWaitForSecondsRealtimeYieldedTwiceWaitsTheFullTimeTwice)
    {
        Ref<KolviTests::YieldProbe> probe = AddScript<KolviTests::YieldProbe>(Make("Real"));
        TestScriptEvents().clear();
        probe->StartCoroutine(Str("Realtime"));
        // The wait is longer than 0.3 seconds and over by 0.6, so it ends on every second frame:
        // real.1 at 0.6 and real.2 at 1.2. If the second wait kept the first one's end time,
        // real.2 would already appear at 0.9.
        const char* expected[] = {"real.0", "real.0 real.1", "real.0 real.1", "real.0 real.1 real.2"};
        for (int frame = 0; frame < 4; ++frame)
        {
            RealFrame(0.3);
            EXPECT_EQ(TestScriptEventsJoined(), expected[frame]) << "after " << 0.3 * (frame + 1) << " s";
        }
    }

    // The coroutine must stay suspended as long as the probe's flag is false, however many frames
    // pass.
    TEST_F(ManagedApiTest, WaitUntilAsksItsPredicateEachFrame)
    {
        Ref<KolviTests::YieldProbe> probe = AddScript<KolviTests::YieldProbe>(Make("Until"));
        TestScriptEvents().clear();
        probe->StartCoroutine(Str("Until"));
        RunFrame();
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "until.0");
        // Changed between two frames, so the next question sees it and the coroutine goes on in
        // that frame.
        probe->ready = true;
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "until.0 until.1");
        // The lambda covers both creating the instruction and asking it, so a null predicate may
        // be refused at either point.
        EXPECT_EQ(Thrown([] { xk::New<KolviEngine::WaitUntil>(nullptr)->get_keepWaiting(); }).substr(0, 30),
                  "System.NullReferenceException:");
    }

    // Counts calls of CountCompletion; the test resets it before use.
    int g_Completions = 0;
    void CountCompletion(Ref<KolviEngine::AsyncOperation>)
    {
        ++g_Completions;
    }

    TEST_F(ManagedApiTest, AnOperationsCompletionHandlerRunsOnceAndAnOperationWithoutEngineWorkRefusesQuestions)
    {
        // Created by managed code alone, so there is no native operation behind it. The completion
        // handler works without one, but the questions below do not.
        Ref<KolviEngine::AsyncOperation> operation = xk::New<KolviEngine::AsyncOperation>();
        g_Completions = 0;
        operation->m_completeCallback =
            xk::MakeDelegate<System::Action1<Ref<KolviEngine::AsyncOperation>>>(&CountCompletion);
        operation->InvokeCompletionEvent();
        // The second call finds no handler any more, so the count stays at 1.
        operation->InvokeCompletionEvent();
        EXPECT_EQ(g_Completions, 1);
        // The full text is compared, with the parameter name on its own line as .NET writes it for
        // an ArgumentNullException.
        const std::string refused = "System.ArgumentNullException: Value cannot be null.\nParameter name: _kolvi_self";
        EXPECT_EQ(Thrown([&] { operation->get_isDone(); }), refused);
        EXPECT_EQ(Thrown([&] { operation->get_progress(); }), refused);
    }

    // Filled by the two handlers below in the order in which the engine raises the events.
    std::vector<std::string> g_SceneEvents;
    // Reads the scene's name inside the handler, so the scene must already answer for itself when
    // the event is raised.
    void OnSceneLoaded(Scene scene, KolviEngine::SceneManagement::LoadSceneMode mode)
    {
        g_SceneEvents.push_back("loaded " + Text(scene.get_name()) + " mode " + std::to_string(int(mode)));
    }
    // Records only whether the handle is non-zero, giving "unloaded 1" for a handle that names a
    // scene; the name is not asked for.
    void OnSceneUnloaded(Scene scene)
    {
        g_SceneEvents.push_back("unloaded " + std::to_string(scene.m_Handle != 0));
    }

    TEST_F(ManagedApiTest, TheEngineRaisesTheSceneEventsThroughTheManagedHandlers)
    {
        using Loaded = SceneManager::SceneLoadedHandler;
        using Unloaded = SceneManager::SceneUnloadedHandler;
        // The delegates are kept in variables because the same ones are needed again for the
        // removal.
        Ref<Loaded> loaded = xk::MakeDelegate<Loaded>(&OnSceneLoaded);
        Ref<Unloaded> unloaded = xk::MakeDelegate<Unloaded>(&OnSceneUnloaded);
        SceneManager::add_sceneLoaded(loaded);
        SceneManager::add_sceneUnloaded(unloaded);
        g_SceneEvents.clear();

        RuntimeSceneManager& manager = GetSceneManager();
        // A second scene that stays loaded. Without it the scene under test could be the last one,
        // which the manager does not unload.
        KolviScene* other = manager.CreateEmptyScene(0);
        // The name Extra comes from the path without folder and extension, and 3 is the build
        // index checked below.
        KolviScene* scene = manager.CreateScene(core::string("Assets/Extra.kolvi"), 3, kMemSceneLoad);
        manager.BeginSceneIntegration(*scene);
        manager.EndSceneIntegration(*scene, SceneLoadMode::kAdditive);
        // The managed scene is made from the handle alone, so the build index is looked up through
        // the engine.
        EXPECT_TRUE(Scene{scene->GetHandle()}.get_buildIndex() == 3);
        ASSERT_TRUE(manager.UnloadSceneImmediately(*scene, 0)); // the scene record goes with it

        // Removed handlers hear nothing of a scene loaded and unloaded after them.
        SceneManager::remove_sceneLoaded(loaded);
        SceneManager::remove_sceneUnloaded(unloaded);
        KolviScene* later = manager.CreateScene(core::string("Assets/Later.kolvi"), 4, kMemSceneLoad);
        manager.BeginSceneIntegration(*later);
        manager.EndSceneIntegration(*later, SceneLoadMode::kAdditive);
        ASSERT_TRUE(manager.UnloadSceneImmediately(*later, 0));
        // Exactly two events: the whole load and unload of the later scene added none. Asserted,
        // because the lines below index into the list.
        ASSERT_EQ(g_SceneEvents.size(), 2u);
        // The native additive mode reaches the managed handler as 1.
        EXPECT_EQ(g_SceneEvents[0], "loaded Extra mode 1");
        EXPECT_EQ(g_SceneEvents[1], "unloaded 1");
        // The last loaded scene is not unloaded; it is taken off the list.
        if (!manager.UnloadSceneImmediately(*other, 0))
            manager.RemoveScene(*other);
    }
} // namespace managed_object_api_tests
