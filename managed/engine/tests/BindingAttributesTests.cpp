// The binding annotations: what each constructor stores, the checks on the texts that must
// name something, and where the classes live for reflection to find them.
#include "KolviEngine/Bindings/BindingAttributes.h"
#include "xk/exception.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace binding_attributes_tests
{
    using namespace KolviEngine::Bindings;
    using namespace xk::literals;
    using xk::Ref;
    using xk::test::Utf8;

    // Turns what a constructor stored into plain text, so a case can build an attribute in a
    // lambda, flatten its fields here and in MethodFields, and compare the result with one
    // literal. A null reference reads as "<null>" and never reaches Utf8, which keeps a text that
    // was not given apart from an empty one.
    std::string Text(Ref<System::String> s)
    {
        return s.raw() ? Utf8(s) : std::string("<null>");
    }

    // The method family's fields in one line, so the cases read as the stored values.
    std::string MethodFields(BindingMethodAttribute& a)
    {
        // The flags print as 0 or 1, so a free function named Log reads "Log threadSafe=0 free=1
        // throws=0 explicitThis=0". The parameter is the base class, so free function and property
        // attributes fit too, but only the inherited fields show; a property case has to append
        // its own target.
        return Text(a.Name) + " threadSafe=" + std::to_string(a.IsThreadSafe) +
               " free=" + std::to_string(a.IsFreeFunction) + " throws=" + std::to_string(a.ThrowsException) +
               " explicitThis=" + std::to_string(a.HasExplicitThis);
    }

    // Each row holds a lambda and the text it must yield. Nothing is constructed while the table
    // is set up; the loop at the end runs the lambdas one by one, so a new overload only needs a
    // new row.
    TEST(BindingAttributes, ConstructorsStoreWhatTheyAreGiven)
    {
        struct Case
        {
            const char* what;
            std::function<std::string()> build;
            // Compared with a std::string, so the check is on the characters and not on the
            // pointer.
            const char* expected;
        };
        const Case cases[] = {
            {"header", [] { return Text(xk::New<BindingHeaderAttribute>(u"Runtime/Math/Rect.h"_s)->Header); },
             "Runtime/Math/Rect.h"},
            {"native name", [] { return Text(xk::New<BindingNameAttribute>(u"m_Extent"_s)->Name); }, "m_Extent"},
            {"method ()", [] { return MethodFields(*xk::New<BindingMethodAttribute>()); },
             "<null> threadSafe=0 free=0 throws=0 explicitThis=0"},
            {"method (name)", [] { return MethodFields(*xk::New<BindingMethodAttribute>(u"GetSize"_s)); },
             "GetSize threadSafe=0 free=0 throws=0 explicitThis=0"},
            {"method (name, free)", [] { return MethodFields(*xk::New<BindingMethodAttribute>(u"Find"_s, true)); },
             "Find threadSafe=0 free=1 throws=0 explicitThis=0"},
            {"method (name, free, thread-safe)",
             [] { return MethodFields(*xk::New<BindingMethodAttribute>(u"Find"_s, false, true)); },
             "Find threadSafe=1 free=0 throws=0 explicitThis=0"},
            {"free function ()", [] { return MethodFields(*xk::New<BindingFreeFunctionAttribute>()); },
             "<null> threadSafe=0 free=1 throws=0 explicitThis=0"},
            {"free function (name)", [] { return MethodFields(*xk::New<BindingFreeFunctionAttribute>(u"Log"_s)); },
             "Log threadSafe=0 free=1 throws=0 explicitThis=0"},
            {"free function (name, thread-safe)",
             [] { return MethodFields(*xk::New<BindingFreeFunctionAttribute>(u"Log"_s, true)); },
             "Log threadSafe=1 free=1 throws=0 explicitThis=0"},
            {"property (name, free, target)",
             []
             {
                 // The arguments true and 3 must come back as free=1 and target=3, which shows
                 // that the two are neither swapped nor dropped on the way to the base class and
                 // the property's own field.
                 Ref<BindingPropertyAttribute> a = xk::New<BindingPropertyAttribute>(u"GetQuery"_s, true, 3);
                 return MethodFields(*a) + " target=" + std::to_string(a->TargetType);
             },
             "GetQuery threadSafe=0 free=1 throws=0 explicitThis=0 target=3"},
            {"property ()",
             []
             {
                 // With no arguments the name stays null rather than empty, and the target falls
                 // back to 0.
                 Ref<BindingPropertyAttribute> a = xk::New<BindingPropertyAttribute>();
                 return MethodFields(*a) + " target=" + std::to_string(a->TargetType);
             },
             "<null> threadSafe=0 free=0 throws=0 explicitThis=0 target=0"},
            {"static accessor (name, kind)",
             []
             {
                 // The accessor text is a whole expression, not an identifier, and must be kept
                 // exactly as written, with its dots and parentheses.
                 Ref<BindingStaticAccessorAttribute> a =
                     xk::New<BindingStaticAccessorAttribute>(u"GetPhysicsManager().GetPhysicsQuery()"_s, 2);
                 return Text(a->Name) + " " + std::to_string(a->Type);
             },
             "GetPhysicsManager().GetPhysicsQuery() 2"},
            {"type (options, structure)",
             []
             {
                 // This overload takes the options first and no header, so Header must remain null
                 // while the other two are filled: "<null> MonoRect 4".
                 Ref<BindingTypeAttribute> a = xk::New<BindingTypeAttribute>(4, u"MonoRect"_s);
                 return Text(a->Header) + " " + Text(a->IntermediateScriptingStructName) + " " +
                        std::to_string(a->CodegenOptions);
             },
             "<null> MonoRect 4"},
            {"type (header)",
             []
             {
                 // The counterpart of the case above: a single text is taken as the header, and
                 // the options stay 0.
                 Ref<BindingTypeAttribute> a = xk::New<BindingTypeAttribute>(u"Runtime/Math/Rect.h"_s);
                 return Text(a->Header) + " " + std::to_string(a->CodegenOptions);
             },
             "Runtime/Math/Rect.h 0"},
            {"struct name (name)",
             []
             {
                 // With only a name the declaration is derived from it by putting "struct " in
                 // front, so Rectf gives "struct Rectf".
                 Ref<BindingStructNameAttribute> a = xk::New<BindingStructNameAttribute>(u"Rectf"_s);
                 return Text(a->Name) + " | " + Text(a->Decl);
             },
             "Rectf | struct Rectf"},
            {"struct name (name, declaration)",
             []
             {
                 // A declaration passed explicitly replaces the derived one. That is needed for a
                 // type such as this one, a typedef of a template, which "struct Rectf" would
                 // declare wrongly.
                 Ref<BindingStructNameAttribute> a = xk::New<BindingStructNameAttribute>(
                     u"Rectf"_s, u"template<typename T> class RectT; typedef RectT<float> Rectf;"_s);
                 return Text(a->Decl);
             },
             "template<typename T> class RectT; typedef RectT<float> Rectf;"},
            {"condition",
             []
             {
                 // Only the condition is passed, so the 1 at the end of the expected text is the
                 // default of Enabled.
                 Ref<BindingConditionAttribute> a = xk::New<BindingConditionAttribute>(u"ENABLE_ONSCREEN_KEYBOARD"_s);
                 return Text(a->Condition) + " " + std::to_string(a->Enabled);
             },
             "ENABLE_ONSCREEN_KEYBOARD 1"},
            {"named flags (name)",
             []
             {
                 // Both flags are printed without a space between them, so "00" means that neither
                 // is set.
                 Ref<BindingNamedFlagsAttribute> a = xk::New<BindingNamedFlagsAttribute>(u"flags"_s);
                 return Text(a->Name) + " " + std::to_string(a->IsFlagA) + std::to_string(a->IsFlagB);
             },
             "flags 00"},
            {"throws", [] { return std::to_string(xk::New<BindingThrowsAttribute>()->ThrowsException); }, "1"},
            {"as struct", [] { return Text(xk::New<BindingAsStructAttribute>(u"particleSystemParticle"_s)->Name); },
             "particleSystemParticle"},
            {"generic types",
             []
             {
                 // Two different types are stored so that the order can be checked as well as the
                 // length: index 1 must still be System::Attribute, whose simple name is the
                 // "Attribute" in the expected text.
                 Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(2);
                 (*types)[0] = xk::TypeObjectOf(xk::ClassOf<System::String>());
                 (*types)[1] = xk::TypeObjectOf(xk::ClassOf<System::Attribute>());
                 Ref<BindingGenericTypesAttribute> a = xk::New<BindingGenericTypesAttribute>(u"playable"_s, types);
                 return Text(a->Name) + " " + std::to_string(a->Types->get_Length()) + " " +
                        Text((*a->Types)[1]->get_Name());
             },
             "playable 2 Attribute"},
        };
        // The expectation is not fatal, so one wrong row does not hide the rows after it.
        for (const Case& c : cases)
            EXPECT_EQ(c.build(), c.expected) << c.what;
    }

    // Calls each constructor once with null and once with an empty string, and compares the
    // parameter name carried by each exception. A constructor that accepts the text leaves the
    // recorded name empty, which matches neither "name" nor "header", so a check that is gone
    // fails here as well.
    TEST(BindingAttributes, TextsThatNameSomethingAreNeitherNullNorEmpty)
    {
        struct Case
        {
            const char* what;
            // The built object is dropped; only the exception counts. Taking the text as an
            // argument lets one lambda serve both calls.
            std::function<void(Ref<System::String>)> build;
            const char* parameter;
        };
        const Case cases[] = {
            {"header", [](Ref<System::String> s) { xk::New<BindingHeaderAttribute>(s); }, "header"},
            {"native name", [](Ref<System::String> s) { xk::New<BindingNameAttribute>(s); }, "name"},
            {"method (name)", [](Ref<System::String> s) { xk::New<BindingMethodAttribute>(s); }, "name"},
            {"method (name, free)", [](Ref<System::String> s) { xk::New<BindingMethodAttribute>(s, true); }, "name"},
            {"method (name, free, thread-safe)",
             [](Ref<System::String> s) { xk::New<BindingMethodAttribute>(s, true, true); }, "name"},
            {"free function (name)", [](Ref<System::String> s) { xk::New<BindingFreeFunctionAttribute>(s); }, "name"},
            {"free function (name, thread-safe)",
             [](Ref<System::String> s) { xk::New<BindingFreeFunctionAttribute>(s, false); }, "name"},
            {"property (name)", [](Ref<System::String> s) { xk::New<BindingPropertyAttribute>(s); }, "name"},
            {"property (name, free, target)",
             [](Ref<System::String> s) { xk::New<BindingPropertyAttribute>(s, false, 1); }, "name"},
            {"type (header)", [](Ref<System::String> s) { xk::New<BindingTypeAttribute>(s); }, "header"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Declared inside the loop so that a name recorded for one row cannot stand in for an
            // exception that the next row failed to throw.
            std::string nullThrown, emptyThrown;
            try
            {
                c.build(nullptr);
            }
            catch (const xk::Thrown<System::ArgumentNullException>& e)
            {
                nullThrown = Text(e.get()->get_ParamName());
            }
            try
            {
                c.build(u""_s);
            }
            catch (const xk::Thrown<System::ArgumentNullException>&)
            {
                // The null exception is caught ahead of the general argument exception and
                // recorded under a text that matches no parameter. An empty string rejected as if
                // it were null therefore fails, even when the parameter name is right.
                emptyThrown = "a null exception";
            }
            catch (const xk::Thrown<System::ArgumentException>& e)
            {
                emptyThrown = Text(e.get()->get_ParamName());
            }
            EXPECT_EQ(nullThrown, c.parameter);
            EXPECT_EQ(emptyThrown, c.parameter);
        }
    }

    TEST(BindingAttributes, ReflectionFindsThemAsInternalAttributesOfTheSharedInternals)
    {
        // The checks below work on class metadata alone and create no attribute. A new attribute
        // class is checked only once it is listed here.
        xk::ClassInfo* const classes[] = {
            xk::ClassOf<BindingHeaderAttribute>(),       xk::ClassOf<BindingNameAttribute>(),
            xk::ClassOf<BindingMethodAttribute>(),       xk::ClassOf<BindingFreeFunctionAttribute>(),
            xk::ClassOf<BindingPropertyAttribute>(),     xk::ClassOf<BindingStaticAccessorAttribute>(),
            xk::ClassOf<BindingTypeAttribute>(),         xk::ClassOf<BindingStructNameAttribute>(),
            xk::ClassOf<BindingConditionAttribute>(),    xk::ClassOf<BindingNamedFlagsAttribute>(),
            xk::ClassOf<BindingThrowsAttribute>(),       xk::ClassOf<BindingAsStructAttribute>(),
            xk::ClassOf<BindingGenericTypesAttribute>(),
        };
        Ref<System::Type> attribute = xk::TypeObjectOf(xk::ClassOf<System::Attribute>());
        for (xk::ClassInfo* klass : classes)
        {
            Ref<System::Type> type = xk::TypeObjectOf(klass);
            // A ClassInfo pointer would say nothing in a failure message, so the trace carries the
            // type's simple name.
            SCOPED_TRACE(Text(type->get_Name()));
            EXPECT_EQ(Text(type->get_Namespace()), "KolviEngine.Bindings");
            EXPECT_EQ(Text(xk::AssemblyNameOf(klass)), "KolviEngine.SharedInternalsModule");
            // IsSubclassOf also accepts indirect bases, so the free function and property
            // attributes pass although BindingMethodAttribute stands between them and
            // System::Attribute.
            EXPECT_TRUE(type->IsSubclassOf(attribute));
        }
        // The loop above would still pass if these two derived from System::Attribute directly, so
        // their link to the method attribute is checked separately. MethodFields depends on it as
        // well.
        Ref<System::Type> method = xk::TypeObjectOf(xk::ClassOf<BindingMethodAttribute>());
        EXPECT_TRUE(xk::TypeObjectOf(xk::ClassOf<BindingFreeFunctionAttribute>())->IsSubclassOf(method));
        EXPECT_TRUE(xk::TypeObjectOf(xk::ClassOf<BindingPropertyAttribute>())->IsSubclassOf(method));
    }
} // namespace binding_attributes_tests
