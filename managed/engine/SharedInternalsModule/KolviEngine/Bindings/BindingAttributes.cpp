/*
 * Registers the binding attributes with the runtime and defines the constructors that do more than
 * set a flag or a single field. Texts that must not be missing pass through one helper, Named,
 * which throws before the field is assigned; the other texts are stored as they come. The
 * free-function and property attributes build on the method attribute by calling its constructors
 * on the same object, then add their own part.
 */
#include "KolviEngine/Bindings/BindingAttributes.h"

#include "xk/exception.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingHeaderAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingHeaderAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Header, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingNameAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingNameAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Name, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingMethodAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingMethodAttribute", xk::TA_NotPublic)
    XK_FIELD(Name, xk::FA_Public)
    XK_FIELD(IsThreadSafe, xk::FA_Public)
    XK_FIELD(IsFreeFunction, xk::FA_Public)
    XK_FIELD(ThrowsException, xk::FA_Public)
    XK_FIELD(HasExplicitThis, xk::FA_Public)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, bool))
    XK_CTOR_SIG(void(Ref<System::String>, bool, bool))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingFreeFunctionAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingFreeFunctionAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, bool))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingPropertyAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingPropertyAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(TargetType, xk::FA_Public)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, bool, int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingStaticAccessorAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingStaticAccessorAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Name, xk::FA_Public)
    XK_FIELD(Type, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingTypeAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingTypeAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Header, xk::FA_Public)
    XK_FIELD(IntermediateScriptingStructName, xk::FA_Public)
    XK_FIELD(CodegenOptions, xk::FA_Public)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(int32_t))
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(int32_t, Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingStructNameAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingStructNameAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Name, xk::FA_Public)
    XK_FIELD(Decl, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingConditionAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingConditionAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Condition, xk::FA_Public)
    XK_FIELD(Enabled, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingNamedFlagsAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingNamedFlagsAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Name, xk::FA_Public)
    XK_FIELD(IsFlagA, xk::FA_Public)
    XK_FIELD(IsFlagB, xk::FA_Public)
    XK_CTOR_SIG(void())
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingThrowsAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingThrowsAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(ThrowsException, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingAsStructAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingAsStructAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Name, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Bindings::BindingGenericTypesAttribute, "KolviEngine.SharedInternalsModule.dll", "KolviEngine.Bindings", "BindingGenericTypesAttribute", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(Name, xk::FA_Public)
    XK_FIELD(Types, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<System::String>, Ref<xk::Array<Ref<System::Type>>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Bindings
{
    namespace
    {
        // A text that must name something: its own parameter is named in the exception.
        Ref<System::String> Named(Ref<System::String> text, const char* parameter)
        {
            // Null has to be ruled out first, because the length test below reads through the
            // reference.
            if (!text.raw())
                xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8(parameter)));
            // For the parameter "name" the message reads "name cannot be empty." and the parameter
            // name is passed along as well. Length zero is what counts as empty, so a single space
            // is accepted.
            if (text->get_Length() == 0)
                xk::Throw(xk::New<System::ArgumentException>(
                    System::String::Concat(xk::NewStringUtf8(parameter), u" cannot be empty."_s),
                    xk::NewStringUtf8(parameter)));
            // Handing the text back unchanged lets a constructor check and assign in one
            // statement.
            return text;
        }
    } // namespace

    // When Named throws, Header has not been written yet.
    void BindingHeaderAttribute::ctor(Ref<System::String> header)
    {
        Header = Named(header, "header");
    }

    void BindingNameAttribute::ctor(Ref<System::String> name)
    {
        Name = Named(name, "name");
    }

    // The four flags are left at their initial false.
    void BindingMethodAttribute::ctor(Ref<System::String> name)
    {
        Name = Named(name, "name");
    }

    // The name is checked before the flag is stored, so a refused name leaves IsFreeFunction
    // untouched.
    void BindingMethodAttribute::ctor(Ref<System::String> name, bool isFreeFunction)
    {
        Name = Named(name, "name");
        IsFreeFunction = isFreeFunction;
    }

    // ThrowsException and HasExplicitThis are not set by any constructor of this class; they stay
    // false unless the fields are written directly.
    void BindingMethodAttribute::ctor(Ref<System::String> name, bool isFreeFunction, bool isThreadSafe)
    {
        Name = Named(name, "name");
        IsFreeFunction = isFreeFunction;
        IsThreadSafe = isThreadSafe;
    }

    // The name check comes with the base constructor, so it is not repeated here.
    void BindingFreeFunctionAttribute::ctor(Ref<System::String> name)
    {
        // The base class must be spelled out. A bare ctor(name, true) would pick this class's own
        // two-argument form, where the flag means thread-safe, not free function.
        BindingMethodAttribute::ctor(name, true);
    }

    void BindingFreeFunctionAttribute::ctor(Ref<System::String> name, bool isThreadSafe)
    {
        // The base form takes the free-function flag before the thread-safe one, so the constant
        // true comes first. Called with isThreadSafe false, the object ends with IsFreeFunction
        // true and IsThreadSafe false.
        BindingMethodAttribute::ctor(name, true, isThreadSafe);
    }

    void BindingPropertyAttribute::ctor(Ref<System::String> name)
    {
        // Without the class name in front this would call itself without end, as this class
        // declares a constructor with the same signature.
        BindingMethodAttribute::ctor(name);
    }

    // The base call comes first, so if the name is refused TargetType keeps its initial 0.
    // IsThreadSafe is not a parameter here and stays false.
    void BindingPropertyAttribute::ctor(Ref<System::String> name, bool isFreeFunction, int32_t targetType)
    {
        BindingMethodAttribute::ctor(name, isFreeFunction);
        TargetType = targetType;
    }

    // The name does not go through Named, so null or an empty text is stored as given; so it is in
    // the one-argument form in the header.
    void BindingStaticAccessorAttribute::ctor(Ref<System::String> name, int32_t type)
    {
        Name = name;
        Type = type;
    }

    // Sets the header alone: CodegenOptions stays 0 and the intermediate struct name stays null.
    void BindingTypeAttribute::ctor(Ref<System::String> header)
    {
        Header = Named(header, "header");
    }

    // Header is left null by this form, and the struct name is stored without a check, so a reader
    // of the fields must allow for null in both.
    void BindingTypeAttribute::ctor(int32_t codegenOptions, Ref<System::String> intermediateStructName)
    {
        CodegenOptions = codegenOptions;
        IntermediateScriptingStructName = intermediateStructName;
    }

    // Decl is built once, at construction. Writing another value to Name later does not change it.
    void BindingStructNameAttribute::ctor(Ref<System::String> name)
    {
        Name = name;
        Decl = System::String::Concat(u"struct "_s, name);
    }

    // No "struct " is put in front here, so decl has to be the complete declaration text.
    void BindingStructNameAttribute::ctor(Ref<System::String> name, Ref<System::String> decl)
    {
        Name = name;
        Decl = decl;
    }

    // Enabled starts as false in the class and turns true only through this constructor; the
    // condition text itself is not examined and has no effect on the flag.
    void BindingConditionAttribute::ctor(Ref<System::String> condition)
    {
        Condition = condition;
        Enabled = true;
    }

    // Neither argument is checked, so code that walks Types has to be ready for a null array.
    void BindingGenericTypesAttribute::ctor(Ref<System::String> name, Ref<xk::Array<Ref<System::Type>>> types)
    {
        Name = name;
        Types = types;
    }
} // namespace KolviEngine::Bindings
