/*
 * Checks the component search on a small fixed hierarchy, both by calling the native query
 * directly and by invoking managed methods that lead to it. The fixture builds the objects and
 * turns wrappers into short texts such as "A:QueryDerived", so that one string comparison covers
 * which components were found and in what order. A table drives the combinations of type, walk and
 * activity; further tests cover the array's element class, a null type, half-loaded children, list
 * refills and a destroyed object. The expected texts depend on the order in which SetUp attaches
 * children and scripts.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingArguments.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <vector>

namespace
{
    // Root (QueryBase)
    //  +- A (QueryDerived, QueryOther)
    //  |   +- A1 (QueryBase)
    //  +- B, inactive (QueryDerived)
    //      +- B1 (QueryOther)
    // Every object has a Transform first.
    class ComponentQueryTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            RegisterTransformModule();
            // A component's lookups go through its game object (Component.get_gameObject).
            RegisterObjectBindings();
            // Parents must exist before their children, and A is attached before B; the
            // depth-first results list A's subtree first for that reason.
            root = Make("Root", nullptr, {"QueryBase"});
            a = Make("A", root, {"QueryDerived", "QueryOther"});
            a1 = Make("A1", a, {"QueryBase"});
            b = Make("B", root, {"QueryDerived"});
            b1 = Make("B1", b, {"QueryOther"});
            // Only B's own flag is cleared. B1 keeps its flag set yet counts as inactive through
            // its parent, which the upward cases starting at B1 depend on.
            b->SetActive(false);
        }

        void TearDown() override
        {
            // Looked up by ID, not through the stored pointer, so a root that is already gone is
            // skipped.
            if (Object* object = Object::IDToPointer(m_RootID))
                GameObjectUtility::DestroyObjectHighLevel(object);
            ScriptingTest::TearDown();
        }

        // Creates an object with its Transform at component index 0 and adds the scripts in the
        // given order, so A has QueryDerived at index 1 and QueryOther at index 2. Tests fetch
        // components by these indexes.
        GameObject* Make(const char* name, GameObject* parent, std::vector<const char*> scripts)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            // An object made without a parent becomes the one TearDown destroys, so a second such
            // call would replace the first ID.
            if (parent == nullptr)
                m_RootID = go->GetInstanceID();
            else
                go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
            for (const char* script : scripts)
                EXPECT_NE(AddScriptComponent(*go, TestClass(script)), nullptr) << script;
            return go;
        }

        static ScriptingObjectPtr TypeOf(const char* name)
        {
            // Test classes are tried first and engine classes second, which lets the case table
            // name QueryBase and Component in the same way.
            ScriptingClassPtr klass = TestClass(name);
            if (klass == nullptr)
                klass = LookupScriptingClass("KolviEngine.CoreModule.dll", "KolviEngine", name);
            EXPECT_NE(klass, nullptr) << name;
            return ScriptingClassGetTypeObject(klass);
        }

        // "<game object>:<script class or native type>" of one wrapper.
        static std::string Describe(ScriptingObjectPtr wrapper)
        {
            if (wrapper == nullptr)
                return "null";
            // A wrapper can outlive its native object; "dead" keeps that case distinct from a null
            // reference.
            auto* component = static_cast<Kolvi::Component*>(Scripting::GetEngineObjectFromWrapper(wrapper));
            if (component == nullptr)
                return "dead";
            std::string text = component->GetGameObject().GetName();
            text += ':';
            // Scripts are named by their managed class, since their native type would read the
            // same for all of them; other components are named by their native type.
            if (auto* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(component))
                text += ScriptingClassGetName(behaviour->GetScriptClass());
            else
                text += component->GetType()->GetName();
            return text;
        }

        // An empty array gives an empty text, which is how the case table writes "no match".
        static std::string DescribeArray(ScriptingObjectPtr array)
        {
            std::string text;
            for (int32_t i = 0; i < ScriptingArrayLength(array); ++i)
            {
                // Works as a separator test because Describe never answers an empty text, so only
                // the first element finds the text empty.
                if (!text.empty())
                    text += ' ';
                text += Describe(static_cast<ScriptingObjectPtr>(*ScriptingArrayElementPtrRef(array, i)));
            }
            return text;
        }

        static ScriptingExceptionPtr Call(ScriptingObjectPtr instance, const char* method, ScriptingObjectPtr argument,
                                          ScriptingObjectPtr* result)
        {
            ScriptingInvocation invocation(instance, method);
            invocation.Arguments().AddObject(argument);
            // Some tests provoke an exception on purpose and examine it themselves, so it is not
            // logged.
            invocation.logException = false;
            ScriptingExceptionPtr exception = nullptr;
            *result = invocation.Invoke(&exception);
            return exception;
        }

        // Finds an object of the hierarchy by name. The names are unique, and a name outside the
        // hierarchy gives null.
        GameObject* Find(const std::string& name) const
        {
            for (GameObject* go : {root, a, a1, b, b1})
                if (name == go->GetName())
                    return go;
            return nullptr;
        }

        // Plain pointers into the hierarchy, valid until TearDown destroys the root.
        GameObject* root = nullptr;
        GameObject* a = nullptr;
        GameObject* a1 = nullptr;
        GameObject* b = nullptr;
        GameObject* b1 = nullptr;

      private:
        int32_t m_RootID = 0;
    };

    // Unscoped, so that a value converts to int for std::to_string in the trace text.
    enum Walk
    {
        kSelf,
        kChildren,
        kParents,
    };

    // One row of the search table. The expected text lists all matches in order, separated by
    // spaces; the result of the single search is derived from it, so a row covers both forms.
    struct QueryCase
    {
        const char* start;
        const char* type;
        Walk walk;
        bool includeInactive;
        const char* expected;
    };

    // Each row runs twice, once for all matches and once for a single one. In the third row Root,
    // A and A1 are found in that order, A because QueryDerived derives from QueryBase, while B is
    // left out as inactive.
    TEST_F(ComponentQueryTest, AllMatchesFollowTypeHierarchyAndActiveRules)
    {
        const QueryCase cases[] = {
            {"Root", "QueryBase", kSelf, true, "Root:QueryBase"},
            {"Root", "QueryDerived", kSelf, true, ""},
            // Scripts of derived classes match; inactive children and their subtrees are skipped.
            {"Root", "QueryBase", kChildren, false, "Root:QueryBase A:QueryDerived A1:QueryBase"},
            {"Root", "QueryBase", kChildren, true, "Root:QueryBase A:QueryDerived A1:QueryBase B:QueryDerived"},
            {"Root", "QueryDerived", kChildren, false, "A:QueryDerived"},
            {"Root", "QueryOther", kChildren, true, "A:QueryOther B1:QueryOther"},
            // An interface matches every script whose class implements it.
            {"Root", "IQueryMark", kChildren, true, "Root:QueryBase A:QueryDerived A1:QueryBase B:QueryDerived"},
            // Native types: the type itself and the types derived from it.
            {"Root", "Component", kChildren, false,
             "Root:Transform Root:QueryBase A:Transform A:QueryDerived A:QueryOther A1:Transform A1:QueryBase"},
            {"A", "Component", kSelf, true, "A:Transform A:QueryDerived A:QueryOther"},
            {"A", "Behaviour", kSelf, true, "A:QueryDerived A:QueryOther"},
            {"A", "MonoBehaviour", kSelf, true, "A:QueryDerived A:QueryOther"},
            // Parents: nearest first, inactive objects skipped.
            {"A1", "QueryBase", kParents, false, "A1:QueryBase A:QueryDerived Root:QueryBase"},
            {"B1", "QueryBase", kParents, false, "Root:QueryBase"},
            {"B1", "QueryOther", kParents, false, ""},
            {"B1", "QueryBase", kParents, true, "B:QueryDerived Root:QueryBase"},
        };
        for (const QueryCase& c : cases)
        {
            // Names the row in a failure message, as all rows share the same assertions.
            SCOPED_TRACE(std::string(c.start) + " " + c.type + " walk " + std::to_string(c.walk));
            Scripting::ComponentQuery query;
            query.gameObject = Find(c.start);
            query.type = TypeOf(c.type);
            // The walk splits into two fields: kSelf gives recursive false, kChildren gives true
            // with reverse 0, and kParents gives true with reverse 1.
            query.recursive = c.walk != kSelf;
            query.reverse = c.walk == kParents ? 1 : 0;
            query.includeInactive = c.includeInactive;
            query.useSearchType = true;
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr array = Scripting::GetComponentsOfType(query, &exception);
            ASSERT_EQ(exception, nullptr);
            // A search without a match must still answer an array, so the rows with an empty text
            // expect length 0 and not null.
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(DescribeArray(array), c.expected);

            // The single form answers the first of them.
            query.single = true;
            ScriptingObjectPtr first = Scripting::GetComponentsOfType(query, &exception);
            const std::string all = c.expected;
            // Cuts the expected text at its first space: "Root:QueryBase A:QueryDerived" has it at
            // index 14, leaving "Root:QueryBase". With a single entry find answers npos and substr
            // keeps the whole text.
            EXPECT_EQ(Describe(first), all.empty() ? "null" : all.substr(0, all.find(' ')));
        }
    }

    TEST_F(ComponentQueryTest, ArrayElementClassIsTheSearchedClassOrComponent)
    {
        Scripting::ComponentQuery query;
        query.gameObject = a;
        query.type = TypeOf("QueryBase");
        query.useSearchType = true;
        // Passing null for the exception is allowed; an error would then show only as a null
        // result.
        ScriptingObjectPtr typed = Scripting::GetComponentsOfType(query, nullptr);
        // The array has the requested class as its element class although the component found is a
        // QueryDerived.
        EXPECT_EQ(ScriptingObjectGetClass(typed), ScriptingClassGetArrayClass(TestClass("QueryBase"), 1));
        query.useSearchType = false;
        ScriptingObjectPtr plain = Scripting::GetComponentsOfType(query, nullptr);
        EXPECT_EQ(ScriptingObjectGetClass(plain), ScriptingClassGetArrayClass(GetCoreScriptingClasses().component, 1));
        EXPECT_EQ(DescribeArray(plain), "A:QueryDerived");
    }

    TEST_F(ComponentQueryTest, NullTypeRaisesArgumentException)
    {
        // The type is left null while the game object is valid, so the type check is what fails.
        Scripting::ComponentQuery query;
        query.gameObject = root;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(Scripting::GetComponentsOfType(query, &exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "ArgumentException");
    }

    // A child slot whose transform or game object is not loaded yet ends a search that reaches it
    // with an exception; a search that ends before it, or never walks the children, answers as usual.
    TEST_F(ComponentQueryTest, HalfLoadedHierarchyRaisesInvalidOperation)
    {
        // Created on its own, so it belongs to no game object and stands for a child whose object
        // has not arrived.
        Transform* withoutGameObject = CreateObjectFromCode<Transform>();
        // The cast gives both entries the type Transform*; a bare nullptr would keep the list's
        // element type from being deduced.
        for (Transform* slot : {static_cast<Transform*>(nullptr), withoutGameObject})
        {
            SCOPED_TRACE(slot == nullptr ? "no transform" : "no game object");
            // Added straight to the child list behind A1, so the full search has already matched
            // Root, A and A1 when it meets the slot. The null result checked below shows that
            // those matches are discarded.
            a->QueryComponent<Transform>()->GetChildrenInternal().push_back(slot);
            Scripting::ComponentQuery query;
            query.gameObject = root;
            query.type = TypeOf("QueryBase");
            query.recursive = true;
            query.useSearchType = true;
            ScriptingExceptionPtr exception = nullptr;
            EXPECT_EQ(Scripting::GetComponentsOfType(query, &exception), nullptr);
            EXPECT_NE(exception, nullptr);
            // A plain test and not an ASSERT, which would leave the function before the slot is
            // taken out of the hierarchy again.
            if (exception != nullptr)
            {
                EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "InvalidOperationException");
                ScriptingInvocation message(exception, "get_Message");
                ScriptingExceptionPtr none = nullptr;
                EXPECT_STREQ(ScriptingStringToCoreString(message.Invoke(&none)).c_str(),
                             "Accessing game object transform hiearchy before loading of scene has completed. This "
                             "is not allowed.");
            }

            exception = nullptr;
            // Root matches first, so the single search stops before it walks any children and no
            // exception appears.
            query.single = true;
            EXPECT_EQ(Describe(Scripting::GetComponentsOfType(query, &exception)), "Root:QueryBase");
            EXPECT_EQ(exception, nullptr);
            query.single = false;
            // Without recursion the child slots are not read at all, so the full form succeeds as
            // well.
            query.recursive = false;
            EXPECT_EQ(DescribeArray(Scripting::GetComponentsOfType(query, &exception)), "Root:QueryBase");
            EXPECT_EQ(exception, nullptr);
            // Restores A's children for the next pass and for TearDown, which destroys this
            // hierarchy.
            a->QueryComponent<Transform>()->GetChildrenInternal().pop_back();
        }
        // It is no longer in the hierarchy and has no game object, so it has to be destroyed
        // separately.
        Object::DestroyAndFree(withoutGameObject);
    }

    // Goes through the managed GetComponent methods, so the binding and the conversion of
    // arguments are covered along with the search.
    TEST_F(ComponentQueryTest, ManagedLookupsReachTheSearch)
    {
        ScriptingObjectPtr rootWrapper = Scripting::GetManagedWrapperForObject(root);
        ScriptingObjectPtr result = nullptr;
        ASSERT_EQ(Call(rootWrapper, "GetComponent", TypeOf("IQueryMark"), &result), nullptr);
        EXPECT_EQ(Describe(result), "Root:QueryBase");
        ASSERT_EQ(Call(rootWrapper, "GetComponent", TypeOf("QueryOther"), &result), nullptr);
        // No match comes back as a null reference, with no exception raised.
        EXPECT_EQ(Describe(result), "null");

        // A component's lookup searches its own game object: native types and scripts.
        ScriptingObjectPtr aScript = Scripting::GetManagedWrapperForObject(a->GetComponentPtrAtIndex(1));
        ASSERT_EQ(Call(aScript, "GetComponent", TypeOf("Component"), &result), nullptr);
        // Component matches everything on the object, so the answer is the first component, the
        // Transform. The MonoBehaviour lookup that follows passes over it to the first script.
        EXPECT_EQ(Describe(result), "A:Transform");
        ASSERT_EQ(Call(aScript, "GetComponent", TypeOf("MonoBehaviour"), &result), nullptr);
        EXPECT_EQ(Describe(result), "A:QueryDerived");
        ASSERT_EQ(Call(aScript, "GetComponent", TypeOf("QueryOther"), &result), nullptr);
        EXPECT_EQ(Describe(result), "A:QueryOther");
        ASSERT_EQ(Call(aScript, "GetComponent", TypeOf("IQueryMark"), &result), nullptr);
        EXPECT_EQ(Describe(result), "A:QueryDerived");
    }

    TEST_F(ComponentQueryTest, ListIsRefilledWhetherItWasLongerOrShorter)
    {
        MonoBehaviour* script = static_cast<MonoBehaviour*>(a->GetComponentPtrAtIndex(1));
        ScriptingObjectPtr wrapper = script->GetInstance();
        // One refill: the type to search, the number of components on A that match it, and their
        // text.
        struct Step
        {
            const char* type;
            int32_t count;
            const char* expected;
        };
        // The sizes run 3, 1, 1, 3, 2, which covers shrinking, growing and refilling at an
        // unchanged size.
        const Step steps[] = {
            {"Component", 3, "A:Transform A:QueryDerived A:QueryOther"},
            {"QueryOther", 1, "A:QueryOther"},
            {"QueryBase", 1, "A:QueryDerived"},
            {"Component", 3, "A:Transform A:QueryDerived A:QueryOther"},
            {"Behaviour", 2, "A:QueryDerived A:QueryOther"},
        };
        // A start value that a version counting up from 0 does not have, so the first comparison
        // passes.
        int32_t lastVersion = -1;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.type);
            ScriptingObjectPtr result = nullptr;
            ASSERT_EQ(Call(wrapper, "FillFound", TypeOf(step.type), &result), nullptr);
            ASSERT_NE(result, nullptr);
            // The managed method returns its count as a boxed integer, and unboxing gives a
            // pointer to the value.
            EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), step.count);

            ScriptingFieldPtr foundField = ScriptingClassGetField(TestClass("QueryBase"), "found");
            // Reads the script's field directly from the object's memory: the field offset counts
            // from the start of the managed object.
            ScriptingObjectPtr list = *reinterpret_cast<ScriptingObjectPtr*>(static_cast<uint8_t*>(wrapper) +
                                                                             ScriptingFieldGetOffset(foundField));
            ASSERT_NE(list, nullptr);
            ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
            auto fieldAt = [&](const char* name) -> uint8_t*
            { return static_cast<uint8_t*>(list) + ScriptingFieldGetOffset(ScriptingClassGetField(listClass, name)); };
            // Fetched anew in each step, because a refill may replace the array.
            ScriptingObjectPtr items = *reinterpret_cast<ScriptingObjectPtr*>(fieldAt("_items"));
            const int32_t size = *reinterpret_cast<int32_t*>(fieldAt("_size"));
            const int32_t version = *reinterpret_cast<int32_t*>(fieldAt("_version"));
            EXPECT_EQ(size, step.count);
            // The step from QueryOther to QueryBase leaves the size at 1, so the version has to
            // change even when the size does not.
            EXPECT_NE(version, lastVersion);
            lastVersion = version;
            std::string text;
            for (int32_t i = 0; i < size; ++i)
                text +=
                    (i ? " " : "") + Describe(static_cast<ScriptingObjectPtr>(*ScriptingArrayElementPtrRef(items, i)));
            EXPECT_EQ(text, step.expected);
            // What lies past the size is cleared.
            for (int32_t i = size; i < ScriptingArrayLength(items); ++i)
                EXPECT_EQ(*ScriptingArrayElementPtrRef(items, i), nullptr) << i;
        }
    }

    TEST_F(ComponentQueryTest, LookupOnADestroyedGameObjectRaisesNullReference)
    {
        // Created directly and not through Make, so the ID that TearDown uses still belongs to
        // Root.
        GameObject* doomed = GameObjectUtility::CreateGameObject("Doomed", "Transform", nullptr);
        // The wrapper must be taken before the destruction; afterwards it is the managed side's
        // remaining handle to an object that no longer exists natively.
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(doomed);
        GameObjectUtility::DestroyObjectHighLevel(doomed);
        ScriptingObjectPtr result = nullptr;
        ScriptingExceptionPtr exception = Call(wrapper, "GetComponent", TypeOf("Component"), &result);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "NullReferenceException");
    }

} // namespace
