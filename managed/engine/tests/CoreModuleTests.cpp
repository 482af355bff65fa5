// The seed classes of "KolviEngine.CoreModule.dll": presence, layouts the
// engine reads by position, null semantics and the managed entry points.
#include "KolviEngine/ComponentAttributes.h"
#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/SerializationAttributes.h"
#include "KolviEngine/StackTraceUtility.h"
#include "xk/embed/xenkap.h"
#include "xk/iterator.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace CoreModuleTest
{
    using namespace xk::literals;
    using xk::Ref;

    // Gives the tests a script class whose steps field records which of its methods ran and how
    // far. The XK_BEGIN_CLASS table below registers it in CoreModuleTests.dll with the attributes
    // the helper tests read, and the coroutine test reaches Walk and Jump by name through that
    // table rather than by a C++ call. Runner, Needy and Ticker build on the same base class to
    // cover inherited attributes, several required components and the check on message methods.
    class Walker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Walker, KolviEngine::MonoBehaviour)
      public:
        int32_t steps = 0;
        // Calling Walk only creates the iterator. The first increment happens on the first step
        // and the second when it is resumed after the yield, so steps reads 0, then 1, then 2.
        xk::Iterator Walk()
        {
            ++steps;
            // Nothing waits half a second here: the test advances the iterator by hand and looks
            // only at the class of the yielded object.
            co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
            ++steps;
        }
        // Assigns instead of adding, so the value seen afterwards is exactly the argument that
        // arrived, whatever the coroutine counted before.
        void Jump(int32_t height) { steps = height; }
    };
    class Runner : public Walker
    {
        // Runner registers only DisallowMultipleComponent of its own. Its execution order and its
        // required component therefore have to come from Walker, which is what the attribute
        // helper test asks for.
        XK_CLASS(Runner, Walker)
    };
    // Two RequireComponent attributes of its own, directly below MonoBehaviour.
    class Needy : public KolviEngine::MonoBehaviour
    {
        // One attribute names a single type and the other names two, so the helper has to join
        // them into one list of three: Behaviour, Walker, Runner.
        XK_CLASS(Needy, KolviEngine::MonoBehaviour)
    };

    // A class declaring Update itself: its table must list it (checked at compile time).
    class Ticker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Ticker, KolviEngine::MonoBehaviour)
      public:
        // The body is empty because Update is never run here; that the class declares it is what
        // the assertions below need.
        void Update() {}
    };
    // A C++ array cannot have zero length, so a table without methods is written as one blank
    // entry and still passed with a count of 1.
    constexpr xk::MemberDesc kWithout[] = {xk::MemberDesc{}};
    constexpr xk::MemberDesc kWith[] = {xk::MethodEntry<&Ticker::Update>("Update", xk::MA_Private)};
    // The same blank table is rejected for Ticker, which declares Update, and accepted for Runner,
    // which declares no message itself. The table with the Update entry is accepted for Ticker. A
    // break in the check stops the build instead of failing a test.
    static_assert(!xk::MessageCheck::Ok<Ticker>(kWithout, 1));
    static_assert(xk::MessageCheck::Ok<Ticker>(kWith, 1));
    static_assert(xk::MessageCheck::Ok<Runner>(kWithout, 1)); // inherits its messages
} // namespace CoreModuleTest

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(CoreModuleTest::Walker, "CoreModuleTests.dll", "", "Walker", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::DisallowMultipleComponent), XK_ATTR(KolviEngine::DefaultExecutionOrder, 5),
                   XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::Behaviour>()))
    XK_FIELD(steps, xk::FA_Public, XK_ATTRS(XK_ATTR(KolviEngine::Serialization::FormerlySerializedAsAttribute, u"m_Steps"_s)))
    XK_CTOR()
    XK_METHOD(Walk, xk::MA_Private)
    XK_METHOD(Jump, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(CoreModuleTest::Runner, "CoreModuleTests.dll", "", "Runner", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::DisallowMultipleComponent))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(CoreModuleTest::Needy, "CoreModuleTests.dll", "", "Needy", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviEngine::Behaviour>()),
                   XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<CoreModuleTest::Walker>(), xk::TypeOf<CoreModuleTest::Runner>()))
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace core_module_tests
{
    using namespace xk;
    using namespace xk::literals;

    class CoreModule : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The runtime has to be up before a domain can be asked for and images opened from it.
            test::EnsureRuntime();
            image = xk_assembly_open(xk_get_domain(), "KolviEngine.CoreModule.dll");
            // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests
            // may use image without checking it again.
            ASSERT_NE(image, nullptr);
            // Opening this image covers the classes registered at the top of the file. The tests
            // reach them through ClassOf and TypeOf, so the result is not kept.
            ASSERT_NE(xk_assembly_open(xk_get_domain(), "CoreModuleTests.dll"), nullptr);
        }
        ImageInfo* image = nullptr;
    };

    // Looks classes, methods and fields up by the strings used from outside C++, so renaming one
    // in its registration fails here although all C++ code would still compile.
    TEST_F(CoreModule, SeedClassesAndMethodsAreFoundByName)
    {
        const char* classes[][2] = {
            {"KolviEngine", "Object"},
            {"KolviEngine", "Component"},
            {"KolviEngine", "Behaviour"},
            {"KolviEngine", "MonoBehaviour"},
            {"KolviEngine", "ScriptableObject"},
            {"KolviEngine", "Coroutine"},
            {"KolviEngine", "YieldInstruction"},
            {"KolviEngine", "WaitForSeconds"},
            {"KolviEngine", "WaitForEndOfFrame"},
            {"KolviEngine", "WaitForFixedUpdate"},
            {"KolviEngine", "AsyncOperation"},
            {"KolviEngine", "SetupCoroutine"},
            {"KolviEngine", "SerializeField"},
            {"KolviEngine", "SerializeReference"},
            {"KolviEngine", "SerializePrivateVariables"},
            {"KolviEngine.Serialization", "FormerlySerializedAsAttribute"},
            {"KolviEngine", "ISerializationCallbackReceiver"},
            {"KolviEngine", "DisallowMultipleComponent"},
            {"KolviEngine", "RequireComponent"},
            {"KolviEngine", "DefaultExecutionOrder"},
            {"KolviEngine", "KolviException"},
        };
        for (auto& c : classes)
            EXPECT_NE(xk_class_from_name(image, c[0], c[1]), nullptr) << c[1];
        // Only class and method are listed, because the loop looks every one of these classes up
        // in the KolviEngine namespace.
        const char* methods[][2] = {
            {"SetupCoroutine", "InvokeMoveNext"},
            {"SetupCoroutine", "InvokeMember"},
            {"StackTraceUtility", "ExtractStackTrace"},
            {"StackTraceUtility", "ExtractStringFromExceptionInternal"},
            {"StackTraceUtility", "SetProjectFolder"},
            {"Debug", "CallOverridenDebugHandler"},
            {"UnhandledExceptionHandler", "RegisterUECatcher"},
            {"KolviSynchronizationContext", "InitializeSynchronizationContext"},
            {"KolviSynchronizationContext", "ExecuteTasks"},
            {"KolviSynchronizationContext", "ExecutePendingTasks"},
            {"ClassLibraryInitializer", "Init"},
            {"AttributeHelperEngine", "GetRequiredComponents"},
            {"AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion"},
            {"AttributeHelperEngine", "CheckIsEditorScript"},
            {"AttributeHelperEngine", "GetDefaultExecutionOrderFor"},
            {"ISerializationCallbackReceiver", "OnAfterDeserialize"},
            {"ISerializationCallbackReceiver", "OnBeforeSerialize"},
            {"AsyncOperation", "InvokeCompletionEvent"},
            {"AsyncOperation", "InternalDestroy"},
            {"Material", "SetFloatImpl"},
            {"Material", "SetColorImpl"},
            {"Material", "SetMatrixImpl"},
            {"Material", "SetTextureImpl"},
            {"Material", "GetFloatImpl"},
            {"Material", "GetColorImpl"},
            {"Material", "GetTextureImpl"},
            {"Material", "GetTextureScaleAndOffsetImpl"},
            {"Material", "SetTextureOffsetImpl"},
            {"Material", "SetTextureScaleImpl"},
            {"Logger", "PassesFilter"},
            {"Logger", "get_handler"},
            {"Logger", "set_handler"},
            {"ILogger", "get_handler"},
            {"ILogger", "Log"},
        };
        for (auto& m : methods)
        {
            ClassInfo* c = xk_class_from_name(image, "KolviEngine", m[0]);
            // Fatal, unlike the check on the method: the next look-up needs a class to search in.
            ASSERT_NE(c, nullptr) << m[0];
            // With -1 as the parameter count the look-up goes by name alone, since the listed
            // methods do not take the same number of arguments.
            EXPECT_NE(xk_class_find_method(c, m[1], -1, 0, nullptr), nullptr) << m[0] << "::" << m[1];
        }
        // Debug.logger is typed as the logger interface, which the logger and its handler
        // interface stand behind.
        ClassInfo* iLogger = xk_class_from_name(image, "KolviEngine", "ILogger");
        ClassInfo* iLogHandler = xk_class_from_name(image, "KolviEngine", "ILogHandler");
        ClassInfo* logger = xk_class_from_name(image, "KolviEngine", "Logger");
        ASSERT_NE(iLogger, nullptr);
        // The last argument makes interfaces count. Without it only base classes would be
        // considered, and an interface is not a base class of what implements it.
        EXPECT_TRUE(xk_class_is_subclass_of(iLogger, iLogHandler, true));
        EXPECT_TRUE(xk_class_is_subclass_of(logger, iLogger, true));
        MethodInfo* getLogger =
            xk_class_find_method(xk_class_from_name(image, "KolviEngine", "Debug"), "get_logger", 0, 0, nullptr);
        ASSERT_NE(getLogger, nullptr);
        // Compares class identity, so a getter returning the concrete Logger would fail even
        // though Logger implements ILogger.
        EXPECT_EQ(xk_type_get_class(xk_method_get_return_type(getLogger)), iLogger);
        // Reflection and the engine's own look-ups go by these names.
        ClassInfo* context = xk_class_from_name(image, "KolviEngine", "KolviSynchronizationContext");
        ASSERT_NE(context, nullptr);
        ClassInfo* queuedWork = nullptr;
        // The iteration keeps its position in this pointer, which has to start out null; the call
        // returns null after the last nested class and so ends the loop.
        void* nestedIt = nullptr;
        while (ClassInfo* nested = xk_class_iterate_nested(context, &nestedIt))
            if (std::string(xk_class_get_name(nested)) == "QueuedWork")
                queuedWork = nested;
        // The table below uses queuedWork as a class to search, so the test must stop here if the
        // nested class was not found.
        ASSERT_NE(queuedWork, nullptr);
        const std::pair<ClassInfo*, const char*> fields[] = {
            {context, "m_PendingWork"},    {context, "m_WorkOfThisFrame"}, {context, "m_MainThreadId"},
            {context, "m_OperationCount"}, {queuedWork, "callback"},       {queuedWork, "state"},
            {queuedWork, "waitHandle"},
        };
        for (auto& f : fields)
            EXPECT_NE(xk_class_get_field(f.first, f.second), nullptr) << f.second;
        EXPECT_NE(xk_class_get_field(xk_class_from_name(image, "KolviEngine", "StackTraceUtility"), "s_ProjectFolder"),
                  nullptr);
        // The same class asked for through KolviEngine.dll must be the very same ClassInfo, not a
        // second copy, and a name that does not exist must still give null instead of some
        // fallback.
        ImageInfo* engine = xk_assembly_open(xk_get_domain(), "KolviEngine.dll");
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(xk_class_from_name(engine, "KolviEngine", "StackTraceUtility"),
                  xk_class_from_name(image, "KolviEngine", "StackTraceUtility"));
        EXPECT_EQ(xk_class_from_name(engine, "KolviEngine", "Nothing"), nullptr);
        // Walks every class of the image, so a class added later is covered without being listed.
        // An empty text means no problem; otherwise the text itself shows up in the failure.
        for (int32_t i = 0; i < xk_image_get_class_count(image); ++i)
            EXPECT_EQ(test::FieldCoverageProblem(xk_image_get_class(image, i)), "")
                << xk_class_get_name(xk_image_get_class(image, i));
    }

    // Scripts name hide flags by the enum's values, and reflection sees the property typed with it.
    TEST_F(CoreModule, HideFlagsIsANamedEnumTypingTheObjectsProperty)
    {
        ClassInfo* flags = xk_class_from_name(image, "KolviEngine", "HideFlags");
        ASSERT_NE(flags, nullptr);
        EXPECT_TRUE(xk_class_is_enum(flags));
        // The last two values are combinations: DontSave is 4 + 16 + 32 = 52, and HideAndDontSave
        // adds 1 and 8 to that, giving 61. If one of the single bits changes, these have to change
        // with it.
        const std::pair<const char*, int32_t> values[] = {
            {"None", 0},
            {"HideInHierarchy", 1},
            {"HideInInspector", 2},
            {"DontSaveInEditor", 4},
            {"NotEditable", 8},
            {"DontSaveInBuild", 16},
            {"DontUnloadUnusedAsset", 32},
            {"DontSave", 52},
            {"HideAndDontSave", 61},
        };
        for (const auto& [name, value] : values)
        {
            // Enum constants are fields of the enum class, so reflection finds them by the same
            // look-up as ordinary fields.
            EXPECT_NE(xk_class_get_field(flags, name), nullptr) << name;
            void* boxed = xk_value_box(flags, &value);
            // The combined values must print under their own names too: 52 gives "DontSave" and
            // not a list of the three flags it consists of.
            char* text = xk_string_to_utf8(ToObject(boxed)->ToString().raw());
            EXPECT_STREQ(text, name);
            // The converted text is a buffer owned by the caller and goes back through xk_free,
            // once per value.
            xk_free(text);
        }
        ClassInfo* object = ClassOf<KolviEngine::Object>();
        MethodInfo* get = xk_class_find_method(object, "get_hideFlags", 0, 0, nullptr);
        MethodInfo* set = xk_class_find_method(object, "set_hideFlags", 1, 0, nullptr);
        ASSERT_NE(get, nullptr);
        ASSERT_NE(set, nullptr);
        // Getter and setter are checked separately, because a property typed as a plain integer on
        // either side would still hold the same values.
        EXPECT_EQ(xk_type_get_class(xk_method_get_return_type(get)), flags);
        EXPECT_EQ(xk_type_get_class(xk_method_get_param_type(set, 0)), flags);
    }

    TEST_F(CoreModule, MarkerClassesAndNestedPlayerLoopSteps)
    {
        ClassInfo* phase = xk_class_from_name(image, "KolviEngine.Experimental.PlayerLoop", "EarlyUpdate");
        ASSERT_NE(phase, nullptr);
        int32_t steps = 0;
        bool found = false;
        void* it = nullptr;
        while (ClassInfo* step = xk_class_iterate_nested(phase, &it))
        {
            ++steps;
            // Once true, found stays true, and the name comparison is skipped for the remaining
            // steps.
            found = found || std::strcmp(xk_class_get_name(step), "UpdateInputManager") == 0;
            EXPECT_EQ(xk_class_get_declaring_type(step), phase);
        }
        // An exact count, so adding or removing a nested step of EarlyUpdate means changing this
        // number as well.
        EXPECT_EQ(steps, 32);
        EXPECT_TRUE(found);
        // Nested types are not found by their simple name.
        EXPECT_EQ(xk_class_from_name(image, "KolviEngine.Experimental.PlayerLoop", "UpdateInputManager"), nullptr);
        const char* markers[][2] = {{"Kolvi.Collections", "ReadOnlyAttribute"},
                                    {"KolviEngine.Experimental.PlayerLoop", "PostLateUpdate"},
                                    {"KolviEngine.SceneManagement", "SceneManager"},
                                    {"KolviEngine.Scripting", "PreserveAttribute"}};
        for (auto& m : markers)
            EXPECT_NE(xk_class_from_name(image, m[0], m[1]), nullptr) << m[1];
    }

    TEST_F(CoreModule, PositionalFieldsAndNullSemantics)
    {
        // Gives the offset of the first field the iteration reports, or -1 for a class without
        // fields, which can never pass for the expected 16.
        auto firstFieldOffset = [](ClassInfo* c)
        {
            void* it = nullptr;
            FieldInfo* f = xk_class_iterate_fields(c, &it);
            return f ? xk_field_get_offset(f) : -1;
        };
        // Offsets count from the start of the object, so 16 is where the first field of each class
        // must lie. A field placed ahead of it would move it and break code that reads it by
        // position.
        EXPECT_EQ(firstFieldOffset(ClassOf<KolviEngine::Object>()), 16);
        EXPECT_EQ(firstFieldOffset(ClassOf<KolviEngine::Coroutine>()), 16);
        EXPECT_EQ(firstFieldOffset(ClassOf<KolviEngine::WaitForSeconds>()), 16);
        Ref<KolviEngine::WaitForSeconds> w = New<KolviEngine::WaitForSeconds>(0.25f);
        // Reads the float as the engine would, from the object's address plus 16 and without using
        // the field's name. This confirms that the reported offset is the real one.
        EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(static_cast<char*>(w.raw()) + 16), 0.25f);

        // A wrapper without its native object compares equal to null.
        Ref<CoreModuleTest::Walker> walker = New<CoreModuleTest::Walker>();
        EXPECT_TRUE(walker == nullptr);
        EXPECT_FALSE(static_cast<bool>(walker));
        // The comparison with null and the conversion to bool go by the native pointer, whereas
        // raw() goes by the wrapper. A freshly made wrapper is therefore equal to null although
        // its own address is not.
        EXPECT_NE(walker.raw(), nullptr);
        // Stands in for a native object: only its address is used, to make the cached pointer
        // something other than null.
        int native = 0;
        walker->m_CachedPtr = &native;
        EXPECT_FALSE(walker == nullptr);
        EXPECT_TRUE(KolviEngine::Object::CompareBaseObjects(walker, walker));
        // The cached pointer has to be the field found at offset 16 above, so reading that place
        // directly must give the address just stored.
        EXPECT_EQ(*reinterpret_cast<void**>(static_cast<char*>(walker.raw()) + 16), &native);
        // Puts the wrapper back into the state without a native object, for which the instance ID
        // is 0, and keeps it from holding the address of a local variable after the test.
        walker->m_CachedPtr = nullptr;
        EXPECT_EQ(walker->GetInstanceID(), 0);

        // Engine calls are internal calls; none is registered in this binary.
        EXPECT_THROW(walker->get_name(), Thrown<System::MissingMethodException>);
    }

    TEST_F(CoreModule, CoroutineStepsThroughSetupCoroutine)
    {
        Ref<CoreModuleTest::Walker> walker = New<CoreModuleTest::Walker>();
        void* exc = nullptr;
        MethodInfo* walk = xk_class_find_method(ClassOf<CoreModuleTest::Walker>(), "Walk", 0, 0, nullptr);
        // Goes through the runtime's invoke path instead of calling Walk in C++, so the registered
        // method entry is exercised too. The result is the iterator as a managed object.
        void* enumerator = xk_runtime_invoke(walk, walker.raw(), nullptr, &exc);
        ASSERT_NE(enumerator, nullptr);
        EXPECT_EQ(walker->steps, 0); // iterator bodies start at the first step

        ClassInfo* setup = xk_class_from_name(image, "KolviEngine", "SetupCoroutine");
        MethodInfo* moveNext = xk_class_find_method(setup, "InvokeMoveNext", -1, 0, nullptr);
        bool result = false;
        // InvokeMoveNext receives the address of the flag as a value. Invoke arguments that are
        // values are passed by pointer, hence a pointer to the variable holding that address,
        // while the enumerator, being an object, is passed as it is.
        void* resultAddress = &result;
        void* args[] = {enumerator, &resultAddress};
        xk_runtime_invoke(moveNext, nullptr, args, &exc);
        ASSERT_EQ(exc, nullptr);
        EXPECT_TRUE(result);
        EXPECT_EQ(walker->steps, 1);
        // The interface's get_Current has no body of its own, so the implementation belonging to
        // this enumerator's class is looked up before the call.
        MethodInfo* current =
            xk_object_get_virtual_method(enumerator, xk_class_find_method(ClassOf<System::Collections::IEnumerator>(),
                                                                          "get_Current", 0, 0, nullptr));
        void* yielded = xk_runtime_invoke(current, enumerator, nullptr, &exc);
        EXPECT_TRUE(
            xk_class_is_subclass_of(xk_object_get_class(yielded), ClassOf<KolviEngine::WaitForSeconds>(), false));
        // A full collection while the iterator is suspended: it must survive and resume where it
        // stopped, which the second step shows by raising steps to 2.
        test::CollectFully();
        xk_runtime_invoke(moveNext, nullptr, args, &exc);
        // The body ends on this step without yielding again, so the flag must go from true to
        // false. It still held true from the first step, so a call that wrote nothing would be
        // noticed.
        EXPECT_FALSE(result);
        EXPECT_EQ(walker->steps, 2);

        // InvokeMember calls a method by name with one converted argument.
        MethodInfo* member = xk_class_find_method(setup, "InvokeMember", -1, 0, nullptr);
        int32_t height = 9;
        // The argument is handed over as a boxed integer, because InvokeMember learns only from
        // the method's name which parameter type to convert it to.
        void* margs[] = {walker.raw(), NewStringUtf8("Jump").raw(), xk_value_box(ClassOf<int32_t>(), &height)};
        xk_runtime_invoke(member, nullptr, margs, &exc);
        EXPECT_EQ(exc, nullptr);
        EXPECT_EQ(walker->steps, 9);

        // Without an argument only a method taking none is called.
        struct NoArgumentCase
        {
            const char* method;
            bool missing;
        };
        // Walk takes no argument and is found. Jump exists but needs one, so it must be reported
        // as missing just like a name that does not exist at all.
        for (const NoArgumentCase& c :
             {NoArgumentCase{"Walk", false}, NoArgumentCase{"Jump", true}, NoArgumentCase{"Absent", true}})
        {
            // Cleared for each case so that an exception left by an earlier one is not mistaken
            // for a result of this one.
            exc = nullptr;
            void* nargs[] = {walker.raw(), NewStringUtf8(c.method).raw(), nullptr};
            void* returned = xk_runtime_invoke(member, nullptr, nargs, &exc);
            if (c.missing)
            {
                ASSERT_NE(exc, nullptr) << c.method;
                EXPECT_TRUE(
                    xk_class_is_subclass_of(xk_object_get_class(exc), ClassOf<System::MissingMethodException>(), false))
                    << c.method;
            }
            else
            {
                EXPECT_EQ(exc, nullptr) << c.method;
                // What comes back is the new iterator made by Walk, which shows that the return
                // value is passed through.
                EXPECT_NE(returned, nullptr) << c.method;
            }
            // The value 9 stays from the earlier Jump in all three cases: Walk only creates its
            // iterator and runs none of its body, and a Jump without its argument must not run at
            // all.
            EXPECT_EQ(walker->steps, 9) << c.method;
        }
    }

    TEST_F(CoreModule, AttributeHelperClassConstructorMakesTheThreeAttributeTypeLists)
    {
        ClassInfo* helper = ClassOf<KolviEngine::AttributeHelperEngine>();
        // Run explicitly, because the fields are read below through their addresses and the test
        // should not depend on something else having initialised the class first.
        xk_class_run_cctor(helper);
        struct Case
        {
            const char* field;
            Ref<System::Type> type;
        };
        const Case cases[] = {
            {"_disallowMultipleComponentArray", TypeOf<KolviEngine::DisallowMultipleComponent>()},
            {"_executeInEditModeArray", TypeOf<KolviEngine::ExecuteInEditMode>()},
            {"_requireComponentArray", TypeOf<KolviEngine::RequireComponent>()},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.field);
            FieldInfo* field = xk_class_get_field(helper, c.field);
            ASSERT_NE(field, nullptr);
            // The address is that of the static slot, and the slot holds a reference to the array,
            // so one more step leads to the array itself.
            auto* list = static_cast<Ref<Array<Ref<System::Type>>>*>(xk_field_get_static_address(field));
            ASSERT_NE(list->raw(), nullptr);
            // Fatal, because at_unchecked below does not check its index.
            ASSERT_EQ((*list)->get_Length(), 1);
            // Types are compared by address: a class has one type object, so the same type means
            // the same object.
            EXPECT_EQ((*list)->at_unchecked(0).raw(), c.type.raw());
        }
    }

    TEST_F(CoreModule, AttributeHelpersAndExceptionText)
    {
        Ref<System::Type> walker = TypeOf<CoreModuleTest::Walker>();
        Ref<System::Type> runner = TypeOf<CoreModuleTest::Runner>();
        using KolviEngine::AttributeHelperEngine;
        EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(runner), 5); // inherited
        // Both Runner and Walker carry the attribute. The answer must be Walker, the one highest
        // up, and not the class that was asked about.
        EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(runner).raw(), walker.raw());
        Ref<Array<Ref<System::Type>>> required = AttributeHelperEngine::GetRequiredComponents(runner);
        ASSERT_NE(required.raw(), nullptr);
        // Runner has no RequireComponent of its own, so the single entry is the Behaviour that
        // Walker asks for.
        ASSERT_EQ(required->get_Length(), 1);
        EXPECT_EQ(required->at_unchecked(0).raw(), TypeOf<KolviEngine::Behaviour>().raw());
        // A class that requires nothing gives a null array, not an empty one, so callers have to
        // test for null before taking the length.
        EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(TypeOf<KolviEngine::Behaviour>()).raw(), nullptr);
        // Every RequireComponent of a class counts, in declaration order, nulls left out.
        Ref<Array<Ref<System::Type>>> both =
            AttributeHelperEngine::GetRequiredComponents(TypeOf<CoreModuleTest::Needy>());
        ASSERT_NE(both.raw(), nullptr);
        ASSERT_EQ(both->get_Length(), 3);
        EXPECT_EQ(both->at_unchecked(0).raw(), TypeOf<KolviEngine::Behaviour>().raw());
        EXPECT_EQ(both->at_unchecked(1).raw(), walker.raw());
        EXPECT_EQ(both->at_unchecked(2).raw(), runner.raw());

        FieldInfo* steps = xk_class_get_field(ClassOf<CoreModuleTest::Walker>(), "steps");
        ClassInfo* formerly = ClassOf<KolviEngine::Serialization::FormerlySerializedAsAttribute>();
        EXPECT_TRUE(xk_field_has_attribute(steps, formerly));
        // The attribute info is allocated for the caller and released by xk_custom_attrs_free,
        // here after the attribute taken from it has been examined.
        AttrInfo* info = xk_custom_attrs_from_field(steps);
        void* attr = xk_custom_attrs_get_attr(info, formerly);
        ASSERT_NE(attr, nullptr);
        // Compares the characters of the old name, which shows that the argument written in the
        // XK_FIELD entry reached the attribute's constructor.
        EXPECT_TRUE(
            static_cast<KolviEngine::Serialization::FormerlySerializedAsAttribute*>(ToObject(attr))->m_oldName ==
            u"m_Steps"_s);
        xk_custom_attrs_free(info);
        EXPECT_TRUE(
            xk_class_has_attribute(ClassOf<CoreModuleTest::Walker>(), ClassOf<KolviEngine::RequireComponent>()));

        // Exception text for the engine's log, through the engine's invoke path.
        void* e = xk_exception_from_name_msg(image, "KolviEngine", "KolviException", "broken");
        ASSERT_NE(e, nullptr);
        ClassInfo* stu = xk_class_from_name(image, "KolviEngine", "StackTraceUtility");
        MethodInfo* extract = xk_class_find_method(stu, "ExtractStringFromExceptionInternal", 3, 0, nullptr);
        void* message = nullptr;
        void* trace = nullptr;
        // The exception is passed as an object, while the message and the trace are out
        // parameters, so the addresses of the two variables are passed for the call to fill.
        void* args[] = {e, &message, &trace};
        void* exc = nullptr;
        xk_runtime_invoke(extract, nullptr, args, &exc);
        ASSERT_EQ(exc, nullptr);
        char* text = xk_string_to_utf8(message);
        // The text starts with the simple class name, without its namespace, followed by a colon
        // and the message.
        EXPECT_STREQ(text, "KolviException: broken");
        xk_free(text);
        // The exception was created but never thrown, and a trace string must be handed back even
        // so.
        EXPECT_NE(trace, nullptr);
        void* nullArgs[] = {nullptr, &message, &trace};
        xk_runtime_invoke(extract, nullptr, nullArgs, &exc);
        // A null exception is refused by throwing. exc was checked to be null after the first
        // call, so a value in it now comes from this one.
        EXPECT_NE(exc, nullptr);
    }
} // namespace core_module_tests
