#pragma once
// Attribute base classes of the class library.

#include "xk/type.h"

namespace System
{
    class Attribute : public Object
    {
        XK_CLASS(Attribute, Object)
    };

    enum class AttributeTargets : int32_t
    {
        Assembly = 1,
        Module = 2,
        Class = 4,
        Struct = 8,
        Enum = 16,
        Constructor = 32,
        Method = 64,
        Property = 128,
        Field = 256,
        Event = 512,
        Interface = 1024,
        Parameter = 2048,
        Delegate = 4096,
        ReturnValue = 8192,
        GenericParameter = 16384,
        All = 32767,
    };

    class AttributeUsageAttribute : public Attribute
    {
        XK_CLASS(AttributeUsageAttribute, Attribute)
      public:
        AttributeTargets m_attributeTarget = AttributeTargets::All;
        bool m_allowMultiple = false;
        bool m_inherited = true;

        void ctor(AttributeTargets validOn) { m_attributeTarget = validOn; }
        bool get_AllowMultiple() { return m_allowMultiple; }
        void set_AllowMultiple(bool v) { m_allowMultiple = v; }
        bool get_Inherited() { return m_inherited; }
        void set_Inherited(bool v) { m_inherited = v; }
    };

    class SerializableAttribute : public Attribute
    {
        XK_CLASS(SerializableAttribute, Attribute)
    };
    class NonSerializedAttribute : public Attribute
    {
        XK_CLASS(NonSerializedAttribute, Attribute)
    };
    class ObsoleteAttribute : public Attribute
    {
        XK_CLASS(ObsoleteAttribute, Attribute)
      public:
        Ref<String> _message;
        bool _error = false; // using the member is a compile error, not a warning
        void ctor() {}
        void ctor(Ref<String> message) { _message = message; }
        void ctor(Ref<String> message, bool error)
        {
            _message = message;
            _error = error;
        }
        Ref<String> get_Message() { return _message; }
        bool get_IsError() { return _error; }
    };
} // namespace System

namespace System::Runtime::CompilerServices
{
    class FixedBufferAttribute : public Attribute
    {
        XK_CLASS(FixedBufferAttribute, Attribute)
      public:
        Ref<Type> elementType;
        int32_t length = 0;
        void ctor(Ref<Type> type, int32_t len)
        {
            elementType = type;
            length = len;
        }
        Ref<Type> get_ElementType() { return elementType; }
        int32_t get_Length() { return length; }
    };
} // namespace System::Runtime::CompilerServices

XK_ENUM_DECL(System::AttributeTargets)
