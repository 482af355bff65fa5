#pragma once
// The annotations that tag managed API members with what their native side is: the native
// name, the header that declares it, whether it is a free function, thread-safe or throws,
// how a property or static accessor reaches its object, and under which build condition it
// exists. Nothing in the player reads them: they are kept for reflection (the native binding
// generator and the tools that check the bindings read the fields). The kind and option
// ints are opaque here; only that generator gives them meaning.
//
// Texts that name something (header, native name, method name, type header) are checked at
// construction: null raises ArgumentNullException and empty raises ArgumentException, both
// naming the parameter, so a misspelt empty annotation fails where it is written.
//
// Thread: any; an attribute is plain data once built.

#include "xk/attributes.h"
#include "xk/string.h"
#include "xk/type.h"

namespace KolviEngine::Bindings
{
    using xk::Ref;

    class BindingHeaderAttribute : public System::Attribute
    {
        XK_CLASS(BindingHeaderAttribute, System::Attribute)
      public:
        Ref<System::String> Header;
        void ctor(Ref<System::String> header);
    };

    class BindingNameAttribute : public System::Attribute
    {
        XK_CLASS(BindingNameAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        void ctor(Ref<System::String> name);
    };

    class BindingMethodAttribute : public System::Attribute
    {
        XK_CLASS(BindingMethodAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        bool IsThreadSafe = false;
        bool IsFreeFunction = false;
        bool ThrowsException = false;
        bool HasExplicitThis = false;
        void ctor() {}
        void ctor(Ref<System::String> name);
        void ctor(Ref<System::String> name, bool isFreeFunction);
        void ctor(Ref<System::String> name, bool isFreeFunction, bool isThreadSafe);
    };

    class BindingFreeFunctionAttribute : public BindingMethodAttribute
    {
        XK_CLASS(BindingFreeFunctionAttribute, BindingMethodAttribute)
      public:
        void ctor() { IsFreeFunction = true; }
        void ctor(Ref<System::String> name);
        void ctor(Ref<System::String> name, bool isThreadSafe);
    };

    class BindingPropertyAttribute : public BindingMethodAttribute
    {
        XK_CLASS(BindingPropertyAttribute, BindingMethodAttribute)
      public:
        // Past the method attribute's whole size, not in its tail padding: the managed layout
        // lays a class's own fields after its base's.
        alignas(8) int32_t TargetType = 0;
        void ctor() {}
        void ctor(Ref<System::String> name);
        void ctor(Ref<System::String> name, bool isFreeFunction, int32_t targetType);
    };

    class BindingStaticAccessorAttribute : public System::Attribute
    {
        XK_CLASS(BindingStaticAccessorAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        int32_t Type = 0;
        void ctor(Ref<System::String> name) { Name = name; }
        void ctor(Ref<System::String> name, int32_t type);
    };

    class BindingTypeAttribute : public System::Attribute
    {
        XK_CLASS(BindingTypeAttribute, System::Attribute)
      public:
        Ref<System::String> Header;
        Ref<System::String> IntermediateScriptingStructName;
        int32_t CodegenOptions = 0;
        void ctor() {}
        void ctor(int32_t codegenOptions) { CodegenOptions = codegenOptions; }
        void ctor(Ref<System::String> header);
        void ctor(int32_t codegenOptions, Ref<System::String> intermediateStructName);
    };

    class BindingStructNameAttribute : public System::Attribute
    {
        XK_CLASS(BindingStructNameAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        Ref<System::String> Decl;
        // With the name alone the declaration is "struct " and the name.
        void ctor(Ref<System::String> name);
        void ctor(Ref<System::String> name, Ref<System::String> decl);
    };

    class BindingConditionAttribute : public System::Attribute
    {
        XK_CLASS(BindingConditionAttribute, System::Attribute)
      public:
        Ref<System::String> Condition;
        bool Enabled = false;
        void ctor(Ref<System::String> condition);
    };

    class BindingNamedFlagsAttribute : public System::Attribute
    {
        XK_CLASS(BindingNamedFlagsAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        bool IsFlagA = false;
        bool IsFlagB = false;
        void ctor() {}
        void ctor(Ref<System::String> name) { Name = name; }
    };

    class BindingThrowsAttribute : public System::Attribute
    {
        XK_CLASS(BindingThrowsAttribute, System::Attribute)
      public:
        bool ThrowsException = false;
        void ctor() { ThrowsException = true; }
    };

    class BindingAsStructAttribute : public System::Attribute
    {
        XK_CLASS(BindingAsStructAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        void ctor(Ref<System::String> name) { Name = name; }
    };

    class BindingGenericTypesAttribute : public System::Attribute
    {
        XK_CLASS(BindingGenericTypesAttribute, System::Attribute)
      public:
        Ref<System::String> Name;
        Ref<xk::Array<Ref<System::Type>>> Types;
        void ctor(Ref<System::String> name, Ref<xk::Array<Ref<System::Type>>> types);
    };
} // namespace KolviEngine::Bindings
