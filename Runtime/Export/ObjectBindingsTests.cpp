// The object, component, behaviour and asynchronous-operation calls, made the way
// scripts make them: through the managed classes' own members.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <vector>

namespace object_bindings_tests
{
    // What a managed member call gave: its result, or the class and message of what it threw.
    struct Outcome
    {
        // Null after a void call or a null return as well as after a throw, so look at thrown to
        // tell them apart.
        ScriptingObjectPtr result = nullptr;
        // Class name without its namespace, a colon, a space, then the message; empty when nothing
        // was thrown. An exception with an empty message still leaves "NullReferenceException: "
        // with its trailing space.
        std::string thrown;
    };

    // Shared fixture: Make creates objects and remembers them for TearDown, and Call invokes a
    // managed member and folds its result or exception into an Outcome.
    class ObjectBindingsTest : public ScriptingTest
    {
      protected:
        // Static, so it hides the base version instead of overriding it, and the base has to be
        // called by name. That call comes first, before the object bindings are registered.
        static void SetUpTestSuite()
        {
            ScriptingTest::SetUpTestSuite();
            RegisterObjectBindings();
        }

        // Runs even when a test has already destroyed some of its objects. Ids are kept instead of
        // pointers for that reason: a destroyed object's id resolves to null and is skipped. The
        // base teardown comes last, after the objects are gone.
        void TearDown() override
        {
            for (int32_t id : m_Owned)
                if (Object* object = Object::IDToPointer(id))
                    GameObjectUtility::DestroyObjectHighLevel(object);
            m_Owned.clear();
            ScriptingTest::TearDown();
        }

        // A game object with its Transform, destroyed after the test unless already gone.
        GameObject* Make(const char* name)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            m_Owned.push_back(go->GetInstanceID());
            return go;
        }

        static ScriptingClassPtr Core(const char* name)
        {
            return GetScriptingClassFromAssembly("KolviEngine.CoreModule.dll", "KolviEngine", name);
        }

        // Calls KolviEngine.<klass>.<method> on `self` with at most one argument.
        Outcome Call(ScriptingObjectPtr self, const char* klass, const char* method,
                     void (*add)(ScriptingArguments&) = nullptr)
        {
            // klass names the class the method is looked up on, not the type of self: a
            // behaviour's wrapper is passed with "Object" to reach ToString. Static methods are
            // called with a null self.
            ScriptingInvocation invocation(self, ScriptingClassFindMethodNullSafe(Core(klass), method));
            // Several tests provoke exceptions on purpose, so they are collected in the Outcome
            // and not logged.
            invocation.logException = false;
            // add is a plain function pointer, so only lambdas without captures fit. Tests that
            // need a run-time value therefore pass it through a static local.
            if (add != nullptr)
                add(invocation.Arguments());
            ScriptingExceptionPtr exception = nullptr;
            Outcome outcome;
            outcome.result = invocation.Invoke(&exception);
            if (exception != nullptr)
            {
                // The message is a managed property, so reading it takes a second invocation, on
                // the exception object itself. Anything that call throws lands in none and is
                // ignored.
                ScriptingInvocation message(exception, "get_Message");
                ScriptingExceptionPtr none = nullptr;
                outcome.thrown = std::string(ScriptingClassGetName(ScriptingObjectGetClass(exception))) + ": " +
                                 ScriptingStringToCoreString(message.Invoke(&none)).c_str();
            }
            return outcome;
        }

        static std::string Text(ScriptingObjectPtr string) { return ScriptingStringToCoreString(string).c_str(); }
        // Reads the boxed storage directly with no null check, so it suits only a call that
        // returned a value of this exact type. Bool has the same precondition.
        static int32_t Int(ScriptingObjectPtr boxed) { return *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)); }
        static bool Bool(ScriptingObjectPtr boxed) { return *static_cast<bool*>(ScriptingObjectUnbox(boxed)); }

        // Instance ids of the objects made by the current test, emptied in TearDown.
        std::vector<int32_t> m_Owned;
    };

    TEST_F(ObjectBindingsTest, NameHideFlagsIdentityAndTextOfLiveObjects)
    {
        GameObject* go = Make("Hero");
        MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("Early"));
        ScriptingObjectPtr goWrapper = Scripting::GetManagedWrapperForObject(go);
        ScriptingObjectPtr behaviourWrapper = Scripting::GetManagedWrapperForObject(behaviour);

        EXPECT_EQ(Text(Call(goWrapper, "Object", "get_name").result), "Hero");
        Call(goWrapper, "Object", "set_name", [](ScriptingArguments& a) { a.AddString("Renamed"); });
        EXPECT_STREQ(go->GetName(), "Renamed");
        // The value 4 is written through the managed setter, then read once from the native object
        // and once through the managed getter, so an error in either direction shows up.
        Call(goWrapper, "Object", "set_hideFlags", [](ScriptingArguments& a) { a.AddEnum(4); });
        EXPECT_EQ(go->GetHideFlags(), 4u);
        EXPECT_EQ(Int(Call(goWrapper, "Object", "get_hideFlags").result), 4);
        EXPECT_EQ(Int(Call(goWrapper, "Object", "GetInstanceID").result), go->GetInstanceID());

        EXPECT_EQ(Text(Call(goWrapper, "Object", "ToString").result), "Renamed (KolviEngine.GameObject)");
        // A component prints its game object's name with its own class, so the earlier rename
        // shows here too.
        EXPECT_EQ(Text(Call(behaviourWrapper, "Object", "ToString").result), "Renamed (KolviTests.Early)");

        // Static so that the captureless lambda below can read it; assigned separately because a
        // static initialiser would run only the first time through.
        static int32_t s_ID;
        s_ID = go->GetInstanceID();
        EXPECT_EQ(
            Call(nullptr, "Object", "FindObjectFromInstanceID", [](ScriptingArguments& a) { a.AddInt(s_ID); }).result,
            goWrapper);
        // An id that no object is expected to have gives null, not an exception.
        EXPECT_EQ(Call(nullptr, "Object", "FindObjectFromInstanceID", [](ScriptingArguments& a) { a.AddInt(-999999); })
                      .result,
                  nullptr);
    }

    TEST_F(ObjectBindingsTest, ComponentsReachTheirGameObjectAndTransformAndBehavioursTheirEnabledState)
    {
        GameObject* go = Make("Holder");
        MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("Early"));
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(behaviour);

        EXPECT_EQ(Call(wrapper, "Component", "get_gameObject").result, Scripting::GetManagedWrapperForObject(go));
        // Stops the test here if there is no Transform, as the next check needs one to compare
        // with.
        ASSERT_NE(go->QueryComponent<Transform>(), nullptr);
        EXPECT_EQ(Call(wrapper, "Component", "get_transform").result,
                  Scripting::GetManagedWrapperForObject(go->QueryComponent<Transform>()));

        EXPECT_TRUE(Bool(Call(wrapper, "Behaviour", "get_enabled").result));
        EXPECT_TRUE(Bool(Call(wrapper, "Behaviour", "get_isActiveAndEnabled").result));
        // Disabling from the script must change the native flag and also take the behaviour off
        // its manager; enabling it again must put it back.
        Call(wrapper, "Behaviour", "set_enabled", [](ScriptingArguments& a) { a.AddBoolean(false); });
        EXPECT_FALSE(behaviour->GetEnabled());
        EXPECT_FALSE(behaviour->IsAddedToManager());
        EXPECT_FALSE(Bool(Call(wrapper, "Behaviour", "get_isActiveAndEnabled").result));
        Call(wrapper, "Behaviour", "set_enabled", [](ScriptingArguments& a) { a.AddBoolean(true); });
        EXPECT_TRUE(behaviour->IsAddedToManager());
        // Enabled but on an inactive game object: not active and enabled.
        go->SetActive(false);
        EXPECT_TRUE(Bool(Call(wrapper, "Behaviour", "get_enabled").result));
        EXPECT_FALSE(Bool(Call(wrapper, "Behaviour", "get_isActiveAndEnabled").result));
    }

    TEST_F(ObjectBindingsTest, DestroyedObjectsRaiseNullReferenceAndPrintAsNull)
    {
        GameObject* go = Make("Doomed");
        MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("Early"));
        ScriptingObjectPtr goWrapper = Scripting::GetManagedWrapperForObject(go);
        ScriptingObjectPtr behaviourWrapper = Scripting::GetManagedWrapperForObject(behaviour);
        // Both wrappers were fetched beforehand because they outlive the native objects.
        // Destroying the game object takes its behaviour with it, which is why both wrappers are
        // expected to fail below.
        GameObjectUtility::DestroyObjectHighLevel(go);

        struct Case
        {
            ScriptingObjectPtr self;
            const char* klass;
            const char* method;
        };
        const Case cases[] = {
            {goWrapper, "Object", "get_name"},
            {goWrapper, "Object", "get_hideFlags"},
            {behaviourWrapper, "Component", "get_gameObject"},
            {behaviourWrapper, "Component", "get_transform"},
            {behaviourWrapper, "Behaviour", "get_enabled"},
            {behaviourWrapper, "Behaviour", "get_isActiveAndEnabled"},
        };
        // The expected text ends after the space because the message is empty. The streamed class
        // and method identify the failing row.
        for (const Case& c : cases)
            EXPECT_EQ(Call(c.self, c.klass, c.method).thrown, "NullReferenceException: ") << c.klass << "." << c.method;
        // ToString and GetInstanceID are the exceptions to the rule above: on a destroyed object
        // they answer "null" and 0 without throwing.
        EXPECT_EQ(Text(Call(goWrapper, "Object", "ToString").result), "null");
        EXPECT_EQ(Int(Call(goWrapper, "Object", "GetInstanceID").result), 0);
    }

    TEST_F(ObjectBindingsTest, DontDestroyOnLoadMovesTheGameObjectToTheSurvivingScene)
    {
        // The scene manager's rules have their own tests; this is the call reaching it.
        KolviScene* scene = GetSceneManager().CreateAndActivateEmptyScene();
        // Made after the new scene became active, so the object starts there; the assertion below
        // confirms it, otherwise the later move would prove nothing.
        GameObject* root = Make("Root");
        ASSERT_EQ(root->QueryComponent<Transform>()->GetScene(), scene);
        static ScriptingObjectPtr s_Root;
        s_Root = Scripting::GetManagedWrapperForObject(root);
        Call(nullptr, "Object", "DontDestroyOnLoad", [](ScriptingArguments& a) { a.AddObject(s_Root); });
        EXPECT_EQ(root->QueryComponent<Transform>()->GetScene(), &GetSceneManager().GetDontDestroyOnLoadScene());
        EXPECT_EQ(
            Call(nullptr, "Object", "DontDestroyOnLoad", [](ScriptingArguments& a) { a.AddObject(nullptr); }).thrown,
            "NullReferenceException: ");
        // By now the root has left this scene, so removing it does not involve the root, which
        // TearDown destroys by its id.
        GetSceneManager().RemoveScene(*scene);
    }

    class FixedOperation : public AsyncOperation
    {
      public:
        FixedOperation() : AsyncOperation(kMemTempAlloc) {}
        bool IsDone() override { return true; }
        float GetProgress() override { return 0.75f; }
        int GetPriority() override { return 0; }
        void SetPriority(int) override {}
    };

    TEST_F(ObjectBindingsTest, AsyncOperationsAnswerThroughTheirPointerAndTheFinaliserGivesItsReferenceBack)
    {
        FixedOperation* operation = KOLVI_NEW(FixedOperation, kMemTempAlloc)();
        ScriptingObjectPtr managed = ScriptingObjectNew(Core("AsyncOperation"));
        ASSERT_NE(managed, nullptr);
        operation->Retain(); // the managed object's reference
        // Links the two sides: the managed object holds the native pointer and the operation
        // points back. The finaliser has to undo both links.
        ScriptingObjectSetCachedPtr(managed, operation);
        operation->SetManagedObject(managed);

        EXPECT_TRUE(Bool(Call(managed, "AsyncOperation", "get_isDone").result));
        EXPECT_FLOAT_EQ(
            *static_cast<float*>(ScriptingObjectUnbox(Call(managed, "AsyncOperation", "get_progress").result)), 0.75f);

        // Invoked directly, so the test does not have to wait for the garbage collector.
        ScriptingInvocation finalize(managed, "Finalize");
        ScriptingExceptionPtr exception = nullptr;
        finalize.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        // The count goes from 1 at creation to 2 with Retain and back to 1 here, which leaves the
        // test's own reference, so operation may still be read.
        EXPECT_EQ(operation->GetRefCount(), 1);
        EXPECT_EQ(operation->GetManagedObject(), nullptr);
        EXPECT_EQ(ScriptingObjectGetCachedPtr(managed), nullptr);
        // With its pointer cleared, an operation raises a different exception from a destroyed
        // Object: an argument error that names the self parameter.
        EXPECT_EQ(Call(managed, "AsyncOperation", "get_isDone").thrown,
                  "ArgumentNullException: Value cannot be null.\nParameter name: _kolvi_self");
        // Gives up the test's own reference, the last one; operation must not be used after this.
        operation->Release();
    }
} // namespace object_bindings_tests
