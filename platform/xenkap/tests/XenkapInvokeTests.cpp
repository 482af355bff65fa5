// Method search, invocation with and without the exception out-parameter,
// argument conversion and virtual resolution.
#include "XenkapTestClasses.h"

#include "xk/attributes.h"
#include "xk/embed/xenkap.h"
#include "xk/metadata.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace xk_invoke_tests
{
    using namespace xk;

    // Drives the C embedding interface against the XkTest classes: a method is looked up by class,
    // name, count, flags and types, invoked through one of several entry points, and its boxed
    // result or exception object is inspected. Instances are created with New or xk_object_new and
    // handed over as raw pointers. Managed failures arrive in an exception slot, or as a C++
    // exception when no slot is given. The later tests cover exceptions created by name, casts and
    // enum metadata through the same interface. Strings converted to UTF-8 belong to the caller
    // and are released with xk_free.
    class XenkapInvoke : public ::testing::Test
    {
      protected:
        void SetUp() override { test::EnsureRuntime(); }
        // Method search compares TypeInfo pointers, so the classes in the signature arrays are
        // converted first.
        static TypeInfo* T(ClassInfo* c) { return xk_class_get_type(c); }
    };

    // Renders a method as text such as "Base::Add(Int32,Int32)", so one string comparison covers
    // the declaring class, the name and the overload. A failed search becomes "null", which lets
    // the table expect it like any other result.
    std::string Describe(MethodInfo* m)
    {
        if (!m)
            return "null";
        std::string s = std::string(xk_class_get_name(xk_method_get_class(m))) + "::" + xk_method_get_name(m) + "(";
        for (int32_t i = 0; i < xk_method_get_param_count(m); ++i)
            s += std::string(i ? "," : "") + xk_class_get_name(xk_type_get_class(xk_method_get_param_type(m, i)));
        return s + ")";
    }

    TEST_F(XenkapInvoke, FindMethodEdgeCases)
    {
        ClassInfo* base = ClassOf<XkTest::Base>();
        ClassInfo* derived = ClassOf<XkTest::Derived>();
        // These arrays carry no length of their own. The search takes the number of entries from
        // its count argument, so an array must hold at least that many.
        TypeInfo* str[] = {T(ClassOf<String>())};
        TypeInfo* two[] = {T(ClassOf<String>()), T(ClassOf<String>())};
        TypeInfo* ints[] = {T(ClassOf<int32_t>()), T(ClassOf<int32_t>())};
        struct Case
        {
            const char* what;
            ClassInfo* klass;
            const char* name;
            // A count of -1 accepts any number of parameters.
            int32_t count;
            // A bit mask: 1 excludes static methods, 2 excludes instance methods, 4 skips
            // overloads with parameters, and 8 keeps the search to the given class.
            int32_t flags;
            // Null means that types are not compared. When given, they decide only within the
            // class the search starts from: two strings find Base::Add(Int32,Int32) when starting
            // at Derived, but nothing when starting at Base.
            TypeInfo* const* types;
            const char* expected;
        } cases[] = {
            {"count -1 ignores argument types", base, "Overload", -1, 0, str, "Base::Overload(Int32)"},
            {"argument types select the overload", base, "Overload", 1, 0, str, "Base::Overload(String)"},
            {"first match in declaration order", base, "Overload", 1, 0, nullptr, "Base::Overload(Int32)"},
            {"own overload before the base's", derived, "Overload", -1, 0, nullptr, "Derived::Overload(Single)"},
            {"flag 4 skips overloads with parameters", base, "Mixed", -1, 4, nullptr, "Base::Mixed()"},
            {"flag 8 never looks at the base class", derived, "Add", 2, 8, nullptr, "null"},
            {"base found when flag 8 is clear", derived, "Add", 2, 0, ints, "Base::Add(Int32,Int32)"},
            {"base found despite types it does not have", derived, "Add", 2, 0, two, "Base::Add(Int32,Int32)"},
            {"own class compares types", base, "Add", 2, 0, two, "null"},
            {"count mismatch", base, "Add", 3, 0, nullptr, "null"},
            {"flag 2 static only", base, "Twice", -1, 2, nullptr, "Base::Twice(Int32)"},
            {"flag 2 rejects instance methods", base, "Add", -1, 2, nullptr, "null"},
            {"flag 1 rejects static methods", base, "Twice", -1, 1, nullptr, "null"},
            {"names are case-sensitive", base, "add", -1, 0, nullptr, "null"},
            {"inherited from System.Object", derived, "ToString", 0, 0, nullptr, "Object::ToString()"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Describe(xk_class_find_method(c.klass, c.name, c.count, c.flags, c.types)), c.expected) << c.what;
    }

    TEST_F(XenkapInvoke, ResultsAreBoxedAndArgumentsFollowTheConvention)
    {
        Ref<XkTest::Base> obj = New<XkTest::Base>();
        EXPECT_EQ(obj->a, 11); // .ctor ran after the field initialiser
        int32_t x = 2, y = 40;
        // Each slot for a value type holds the address of the value, not the value itself.
        void* args[] = {&x, &y};
        // The slot starts out non-null, so the check below proves that a successful call clears
        // it.
        void* exc = reinterpret_cast<void*>(1);
        void* r = xk_runtime_invoke(xk_class_find_method(ClassOf<XkTest::Base>(), "Add", 2, 0, nullptr), obj.raw(),
                                    args, &exc);
        EXPECT_EQ(exc, nullptr);
        ASSERT_NE(r, nullptr);
        // A value-type result comes back as a boxed object. Its class is checked before the
        // unboxed pointer is read as int32_t.
        EXPECT_EQ(xk_object_get_class(r), ClassOf<int32_t>());
        EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(r)), 42);

        float f = 2.9f;
        double d = 3.5;
        void* mixed[] = {&x, &f, &d};
        r = xk_runtime_invoke(xk_class_find_method(ClassOf<XkTest::Base>(), "Sum3", 3, 0, nullptr), obj.raw(), mixed,
                              &exc);
        // Each argument is cut to an integer before adding: 2 + 2 + 3 = 7. Cutting only the sum,
        // 8.4, would give 8.
        EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(r)), 7);

        int32_t negative = -3;
        void* bargs[] = {&negative};
        r = xk_runtime_invoke(xk_class_find_method(ClassOf<XkTest::Base>(), "IsPositive", 1, 0, nullptr), obj.raw(),
                              bargs, &exc);
        EXPECT_EQ(xk_object_get_class(r), ClassOf<bool>());
        // The result is a boxed bool, not an integer, so it must be read through a bool pointer.
        EXPECT_FALSE(*static_cast<bool*>(xk_object_unbox(r)));

        // For a reference type the slot holds the object pointer itself, without another level of
        // address. The result is that same object, unboxed and not copied, hence the pointer
        // comparison.
        void* s = xk_string_new_utf8("echo");
        void* sargs[] = {s};
        EXPECT_EQ(xk_runtime_invoke(xk_class_find_method(ClassOf<XkTest::Base>(), "Echo", 1, 0, nullptr), obj.raw(),
                                    sargs, &exc),
                  s);

        int32_t cell = 0;
        // A by-reference parameter also takes the variable's address, but here the method writes
        // through it, and the caller sees 42 in cell.
        void* oargs[] = {&cell};
        MethodInfo* setOut = xk_class_find_method(ClassOf<XkTest::Base>(), "SetOut", 1, 0, nullptr);
        EXPECT_TRUE(xk_type_is_byref(xk_method_get_param_type(setOut, 0)));
        // Bit 2 in the parameter attributes marks an out parameter.
        EXPECT_EQ(xk_type_get_attrs(xk_method_get_param_type(setOut, 0)) & 2u, 2u);
        // The method has one parameter, so asking for index 1 gives null rather than reading past
        // the end.
        EXPECT_EQ(xk_method_get_param_type(setOut, 1), nullptr);
        // A method without a result returns null, so null alone does not mean failure; the
        // exception slot has to be consulted.
        EXPECT_EQ(xk_runtime_invoke(setOut, obj.raw(), oargs, &exc), nullptr);
        EXPECT_EQ(cell, 42);

        XkTest::Point p{};
        p.x = 1.5f;
        p.y = 2.0f;
        // For an instance method of a value type, the target is the address of the plain struct,
        // not a boxed object. The sum is 1.5 + 2.0 = 3.5.
        r = xk_runtime_invoke(xk_class_find_method(ClassOf<XkTest::Point>(), "Sum", 0, 0, nullptr), &p, nullptr, &exc);
        EXPECT_FLOAT_EQ(*static_cast<float*>(xk_object_unbox(r)), 3.5f);
    }

    TEST_F(XenkapInvoke, ExceptionsGoToTheOutParameterOrPropagate)
    {
        Ref<XkTest::Base> obj = New<XkTest::Base>();
        MethodInfo* fail = xk_class_find_method(ClassOf<XkTest::Base>(), "Fail", 1, 0, nullptr);
        void* args[] = {xk_string_new_utf8("bad input")};
        void* exc = nullptr;
        // With a slot supplied, the exception does not leave the call: the result is null and the
        // slot holds the exception object.
        EXPECT_EQ(xk_runtime_invoke(fail, obj.raw(), args, &exc), nullptr);
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(xk_object_get_class(exc), ClassOf<System::ArgumentException>());
        auto* e = static_cast<System::Exception*>(ToObject(exc));
        char* msg = xk_string_to_utf8(e->get_Message().raw());
        EXPECT_STREQ(msg, "bad input");
        xk_free(msg);
        // The stack text names the invoked method.
        char* trace = xk_string_to_utf8(e->_stackTraceString.raw());
        ASSERT_NE(trace, nullptr);
        EXPECT_NE(std::strstr(trace, "XkTest.Base:Fail(System.String)"), nullptr) << trace;
        xk_free(trace);

        // Cleared by hand so that the ArgumentException from the previous call cannot satisfy the
        // next check.
        exc = nullptr;
        EXPECT_EQ(xk_runtime_invoke(xk_class_find_method(ClassOf<XkTest::Base>(), "NullDeref", 0, 0, nullptr),
                                    obj.raw(), nullptr, &exc),
                  nullptr);
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(xk_object_get_class(exc), ClassOf<System::NullReferenceException>());

        // Without an out-parameter the exception propagates to the native caller,
        // and a handler of a base class catches it.
        bool caught = false;
        try
        {
            // The null last argument selects propagation, so this call leaves by a C++ throw and
            // must stay inside the try block.
            xk_runtime_invoke(fail, obj.raw(), args, nullptr);
        }
        XK_CATCH(System::SystemException, t)
        {
            caught = true;
            // The handler names a base class, but the object keeps its real class,
            // ArgumentException.
            EXPECT_EQ(t.get()->klass_, ClassOf<System::ArgumentException>());
        }
        EXPECT_TRUE(caught);

        // An instance call on null raises NullReferenceException into the out slot.
        exc = nullptr;
        xk_runtime_invoke(fail, nullptr, args, &exc);
        // The null target is reported like any managed failure, before the method's own
        // ArgumentException could arise.
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(xk_object_get_class(exc), ClassOf<System::NullReferenceException>());
    }

    TEST_F(XenkapInvoke, MessageCallRunsInAFrameAndStoresItsException)
    {
        // The engine's per-frame call of a parameterless method: any result is dropped, the
        // exception always lands in the out slot (cleared when none is thrown), and the
        // method's frame is gone again afterwards, thrown or not.
        char* before = xk_stack_trace_text();
        // The text may be null, so it is turned into an empty string here and in the loop, and
        // both sides compare alike. The copy also lets the buffer be freed at once.
        const std::string outer = before ? before : "";
        xk_free(before);
        struct Case
        {
            const char* what;
            const char* method;
            // When set, the call gets a null target while obj itself stays alive for the field
            // check.
            bool onNull;
            // Null means that the call must finish without an exception.
            ClassInfo* thrown;
            // 11 if the constructor ran again, otherwise the 7 stored before the call.
            int32_t fieldAfter;
        } cases[] = {
            {"a method without a result runs", ".ctor", false, nullptr, 11},
            {"a result is dropped", "Value", false, nullptr, 7},
            {"a managed exception is stored", "NullDeref", false, ClassOf<System::NullReferenceException>(), 7},
            {"a call on null stores NullReferenceException", "Value", true, ClassOf<System::NullReferenceException>(),
             7},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            Ref<XkTest::Base> obj = New<XkTest::Base>();
            obj->a = 7; // the constructor's 11 shows that it ran again
            MethodInfo* method = xk_class_find_method(ClassOf<XkTest::Base>(), c.method, 0, 0, nullptr);
            ASSERT_NE(method, nullptr);
            // The address of this local is a non-null value that cannot be a managed exception.
            // Finding it still in the slot afterwards would mean that the call left the slot
            // untouched.
            int stale = 0;
            void* exc = &stale;
            xk_runtime_invoke_message(method, c.onNull ? nullptr : obj.raw(), &exc);
            if (c.thrown == nullptr)
            {
                EXPECT_EQ(exc, nullptr);
            }
            else
            {
                ASSERT_NE(exc, nullptr);
                // Checked before the class is read, since treating the address of stale as an
                // object would read invalid memory.
                ASSERT_NE(exc, &stale);
                EXPECT_EQ(xk_object_get_class(exc), c.thrown);
            }
            EXPECT_EQ(obj->a, c.fieldAfter);
            char* after = xk_stack_trace_text();
            // The trace text must match the one taken before the loop. A frame left behind by a
            // throwing call would make it longer, also for the cases that follow.
            EXPECT_EQ(after ? std::string(after) : std::string(), outer);
            xk_free(after);
        }
        // The thrown exception's trace names the method it left.
        Ref<XkTest::Base> obj = New<XkTest::Base>();
        void* exc = nullptr;
        xk_runtime_invoke_message(xk_class_find_method(ClassOf<XkTest::Base>(), "NullDeref", 0, 0, nullptr), obj.raw(),
                                  &exc);
        ASSERT_NE(exc, nullptr);
        char* trace = xk_string_to_utf8(static_cast<System::Exception*>(ToObject(exc))->_stackTraceString.raw());
        ASSERT_NE(trace, nullptr);
        EXPECT_NE(std::strstr(trace, "XkTest.Base:NullDeref()"), nullptr) << trace;
        xk_free(trace);
    }

    TEST_F(XenkapInvoke, StaticMethodRunsTheStaticConstructorOnce)
    {
        // Flag 2 restricts the search to static methods, which are then invoked with a null
        // target.
        MethodInfo* twice = xk_class_find_method(ClassOf<XkTest::Base>(), "Twice", 1, 2, nullptr);
        int32_t v = 5;
        void* args[] = {&v};
        void* exc = nullptr;
        for (int i = 0; i < 3; ++i)
        {
            void* r = xk_runtime_invoke(twice, nullptr, args, &exc);
            // The input is 5 each time and the result must be 1010 each time, so repeated calls
            // may not change the static state it depends on.
            EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(r)), 1010);
        }
        // The counter is static and thus shared by the whole process: it must be 1 even if another
        // test has already touched the class.
        EXPECT_EQ(XkTest::Base::cctorRuns, 1);
    }

    // In this mode the arguments are objects rather than addresses of values, and their number is
    // passed along. The callee unboxes them and checks their classes.
    TEST_F(XenkapInvoke, ConvertModeUnboxesChecksAndDefaults)
    {
        Ref<XkTest::Base> obj = New<XkTest::Base>();
        MethodInfo* add = xk_class_find_method(ClassOf<XkTest::Base>(), "Add", 2, 0, nullptr);
        int32_t three = 3;
        float wrong = 1.0f;
        void* boxed = xk_value_box(ClassOf<int32_t>(), &three);
        void* exc = nullptr;
        // A null given for a value-type parameter becomes that type's default, so Add computes 3 +
        // 0 = 3.
        void* nullArg[] = {boxed, nullptr};
        void* r = xk_runtime_invoke_convert(add, obj.raw(), nullArg, 2, &exc);
        ASSERT_EQ(exc, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(r)), 3);

        // A boxed float is not converted for an Int32 parameter, even though 1.0 has an exact
        // integer value: the box's class has to fit. Plain invocation of Sum3 above does take
        // floating-point arguments.
        void* badArg[] = {boxed, xk_value_box(ClassOf<float>(), &wrong)};
        EXPECT_EQ(xk_runtime_invoke_convert(add, obj.raw(), badArg, 2, &exc), nullptr);
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(xk_object_get_class(exc), ClassOf<System::ArgumentException>());

        // The count disagrees with Add's two parameters, so the call gives no result.
        EXPECT_EQ(xk_runtime_invoke_convert(add, obj.raw(), badArg, 1, &exc), nullptr);
        EXPECT_NE(exc, nullptr);
    }

    TEST_F(XenkapInvoke, VirtualResolutionReachesTheOverride)
    {
        Ref<XkTest::Derived> d = New<XkTest::Derived>();
        MethodInfo* baseValue = xk_class_find_method(ClassOf<XkTest::Base>(), "Value", 0, 0, nullptr);
        // Maps a method found on the base class to the implementation that the object's own class
        // provides.
        MethodInfo* resolved = xk_object_get_virtual_method(d.raw(), baseValue);
        EXPECT_EQ(xk_method_get_class(resolved), ClassOf<XkTest::Derived>());
        void* exc = nullptr;
        // Invoking the base method dispatches virtually as well.
        EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(xk_runtime_invoke(baseValue, d.raw(), nullptr, &exc))), 100);
        MethodInfo* add = xk_class_find_method(ClassOf<XkTest::Base>(), "Add", 2, 0, nullptr);
        EXPECT_EQ(xk_object_get_virtual_method(d.raw(), add), add); // not virtual

        // Interface method on an implementing object.
        Ref<XkTest::Disposable> disp = New<XkTest::Disposable>();
        // The search returns the interface's own declaration. It is resolved against the object
        // before the call, so that the implementing method is what runs.
        MethodInfo* dispose = xk_class_find_method(ClassOf<System::IDisposable>(), "Dispose", 0, 0, nullptr);
        ASSERT_NE(dispose, nullptr);
        xk_runtime_invoke(xk_object_get_virtual_method(disp.raw(), dispose), disp.raw(), nullptr, &exc);
        EXPECT_EQ(exc, nullptr);
        // The field counts calls: 1 after the invocation by MethodInfo, then 2 after the direct
        // call through the interface reference.
        EXPECT_EQ(disp->disposed, 1);
        Ref<System::IDisposable> asInterface = disp;
        // Converting to an interface reference leaves the address unchanged, so raw pointers may
        // be compared across the two.
        EXPECT_EQ(asInterface.raw(), disp.raw());
        asInterface->Dispose();
        EXPECT_EQ(disp->disposed, 2);

        // Constructing through the embedding interface runs the parameterless .ctor.
        void* raw = xk_object_new(ClassOf<XkTest::Base>());
        // Allocation alone already applies the field initialiser, giving 7. The constructor is a
        // separate step that sets 11, so code using xk_object_new must construct the object
        // itself.
        EXPECT_EQ(static_cast<XkTest::Base*>(ToObject(raw))->a, 7);
        xk_object_construct(raw, &exc);
        EXPECT_EQ(static_cast<XkTest::Base*>(ToObject(raw))->a, 11);
        // An interface cannot be instantiated, and the failure is reported as null, not as an
        // exception.
        EXPECT_EQ(xk_object_new(ClassOf<System::IDisposable>()), nullptr);
    }

    TEST_F(XenkapInvoke, ExceptionsByNameAndCasts)
    {
        void* e = xk_exception_from_name_msg(xk_get_corlib(), "System", "InvalidOperationException", "nope");
        ASSERT_NE(e, nullptr);
        char* msg = xk_string_to_utf8(static_cast<System::Exception*>(ToObject(e))->get_Message().raw());
        EXPECT_STREQ(msg, "nope");
        xk_free(msg);
        // String exists in the core library but is no exception class, so the lookup yields null
        // rather than an object of the wrong kind.
        EXPECT_EQ(xk_exception_from_name_msg(xk_get_corlib(), "System", "String", "x"), nullptr);
        void* an = xk_get_exception_argument_null("_kolvi_self");
        msg = xk_string_to_utf8(static_cast<System::Exception*>(ToObject(an))->get_Message().raw());
        // The default message comes first, and the parameter name follows on a line of its own.
        EXPECT_STREQ(msg, "Value cannot be null.\nParameter name: _kolvi_self");
        xk_free(msg);

        // The static type is Object, so the casts below must go by the runtime class, Derived.
        Ref<System::Object> o = New<XkTest::Derived>();
        EXPECT_TRUE(Is<XkTest::Base>(o));
        EXPECT_FALSE(Is<String>(o));
        // As answers a mismatch with null, whereas Cast throws for the same object.
        EXPECT_EQ(As<String>(o).raw(), nullptr);
        EXPECT_THROW(Cast<String>(o), Thrown<System::InvalidCastException>);
    }
    TEST_F(XenkapInvoke, ExceptionFamilyByNameCarriesMessagesAndClasses)
    {
        struct Case
        {
            const char* ns;
            const char* name;
            // The immediate parent, not just some ancestor: ArgumentNullException, for example,
            // must sit directly below ArgumentException.
            const char* base;
        } cases[] = {
            {"System", "ArgumentException", "SystemException"},
            {"System", "ArgumentNullException", "ArgumentException"},
            {"System", "ArgumentOutOfRangeException", "ArgumentException"},
            {"System", "NullReferenceException", "SystemException"},
            {"System", "InvalidOperationException", "SystemException"},
            {"System", "IndexOutOfRangeException", "SystemException"},
            {"System", "InvalidCastException", "SystemException"},
            {"System", "NotSupportedException", "SystemException"},
            {"System", "FormatException", "SystemException"},
            {"System", "OverflowException", "ArithmeticException"},
            {"System", "MissingMethodException", "MissingMemberException"},
            {"System.Collections.Generic", "KeyNotFoundException", "SystemException"},
            {"System.IO", "FileNotFoundException", "IOException"},
        };
        // Long enough to show that the text passes through whole; its length is checked on the
        // managed string below.
        std::string longMessage(5119, 'm');
        for (const Case& c : cases)
        {
            void* e = xk_exception_from_name_msg(xk_get_corlib(), c.ns, c.name, longMessage.c_str());
            ASSERT_NE(e, nullptr) << c.name;
            ClassInfo* klass = xk_object_get_class(e);
            EXPECT_STREQ(xk_class_get_name(klass), c.name);
            EXPECT_STREQ(xk_class_get_name(xk_class_get_parent(klass)), c.base) << c.name;
            auto* ex = static_cast<System::Exception*>(ToObject(e));
            // The argument-null and out-of-range constructors taking one string take the parameter name.
            bool paramCtor = std::strcmp(c.name, "ArgumentNullException") == 0 ||
                             std::strcmp(c.name, "ArgumentOutOfRangeException") == 0;
            // Both of these classes derive from ArgumentException, which makes the static cast
            // valid. For the others the string lands in the message field.
            Ref<String> text = paramCtor ? static_cast<System::ArgumentException*>(ex)->_paramName : ex->_message;
            EXPECT_EQ(xk_string_length(text.raw()), 5119) << c.name;
            // Raising goes through the class's own thrown type.
            bool caught = false;
            try
            {
                // This call does not return; control continues in the handler below.
                xk_raise_exception(e);
            }
            catch (const ThrownBase& t)
            {
                // The handler must receive the very object that was raised, not a copy or a
                // wrapper, so the pointers are compared.
                caught = t.header() == e;
            }
            EXPECT_TRUE(caught) << c.name;
        }
        bool asArgument = false;
        try
        {
            // An exception created by name must still be caught by a typed handler for its base
            // class, here ArgumentException for an ArgumentNullException.
            xk_raise_exception(xk_exception_from_name_msg(xk_get_corlib(), "System", "ArgumentNullException", "p"));
        }
        XK_CATCH(System::ArgumentException, e)
        {
            asArgument = true;
        }
        EXPECT_TRUE(asArgument);
    }

    TEST_F(XenkapInvoke, EnumsBoxAndNameTheirValues)
    {
        ClassInfo* e = ClassOf<System::AttributeTargets>();
        EXPECT_TRUE(xk_class_is_enum(e));
        // An enum answers true to both questions, so code that treats enums specially must ask
        // about enums first.
        EXPECT_TRUE(xk_class_is_valuetype(e));
        EXPECT_EQ(xk_type_get_class(xk_class_enum_basetype(e)), ClassOf<int32_t>());
        // Elements are stored unboxed, so the size is the four bytes of the underlying Int32,
        // without an object header.
        EXPECT_EQ(xk_class_array_element_size(e), 4);
        FieldInfo* value = xk_class_get_field(e, "value__");
        ASSERT_NE(value, nullptr);
        // The offset lies beyond the four bytes of the value itself, because it counts from the
        // start of the boxed object, header included.
        EXPECT_EQ(xk_field_get_offset(value), 16);
        FieldInfo* field = xk_class_get_field(e, "Field");
        ASSERT_NE(field, nullptr);
        // Named enum members are compile-time constants, in contrast to value__, which holds an
        // instance's value.
        EXPECT_TRUE(xk_field_get_flags(field) & FA_Literal);
        System::AttributeTargets v = System::AttributeTargets::Field;
        // Boxing with the enum's class rather than with Int32 is what lets ToString find the name;
        // the integer boxed below prints as digits.
        void* boxed = xk_value_box(e, &v);
        char* text = xk_string_to_utf8(ToObject(boxed)->ToString().raw());
        EXPECT_STREQ(text, "Field");
        xk_free(text);
        int32_t i = 42;
        text = xk_string_to_utf8(ToObject(xk_value_box(ClassOf<int32_t>(), &i))->ToString().raw());
        EXPECT_STREQ(text, "42");
        xk_free(text);
    }
} // namespace xk_invoke_tests
