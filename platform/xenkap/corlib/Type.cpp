// System.Type objects and the attribute classes of the core library.
#include "../src/Gc.h"
#include "../src/Records.h"

#include "xk/attributes.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/type.h"
#include "xk/utf8.h"

#include <vector>

namespace xk
{
    // Returns the single Type object of a class, making it on first request and caching it in the
    // class record. Type::Equals relies on there being just one. A null class gives null, which
    // lets callers pass on an absent parent or element class directly.
    Ref<System::Type> TypeObjectOf(ClassInfo* klass)
    {
        if (!klass)
            return nullptr;
        // Held over both the check and the creation, so two threads cannot each make a Type for
        // the same class.
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        if (!klass->typeObject)
        {
            ClassInfo* typeClass = ClassOf<System::Type>();
            // Never collected: the class record (malloc memory) points at it.
            void* mem = GC_MALLOC_UNCOLLECTABLE(typeClass->allocSize);
            if (!mem)
                throw std::bad_alloc();
            // Makes the block known to leak checking.
            ExposeToLeakCheck(mem, typeClass->allocSize);
            // The object is built in raw memory instead of through New, so its header fields are
            // set by hand below.
            typeClass->rawConstruct(mem);
            auto* t = static_cast<System::Type*>(static_cast<System::Object*>(mem));
            t->klass_ = typeClass;
            t->monitor_ = nullptr;
            t->_impl = klass;
            // Published last, once the object is fully set up. A failed allocation leaves the
            // cache empty and a later call tries again.
            klass->typeObject = HeaderOf(t);
        }
        return Ref<System::Type>::FromRaw(klass->typeObject);
    }

    // Reverse of TypeObjectOf, with null mapped to null. The other Type methods read the same
    // _impl pointer.
    ClassInfo* ClassOfTypeObject(const Ref<System::Type>& type)
    {
        return type.raw() ? static_cast<ClassInfo*>(type->_impl) : nullptr;
    }
} // namespace xk

namespace System
{
    using xk::ClassInfo;

    Ref<Type> Object::GetType()
    {
        return xk::TypeObjectOf(klass_);
    }

    Ref<String> Type::get_Name()
    {
        return xk::NewStringUtf8(static_cast<ClassInfo*>(_impl)->name);
    }
    Ref<String> Type::get_FullName()
    {
        return xk::ClassNameString(static_cast<ClassInfo*>(_impl));
    }
    Ref<String> Type::get_Namespace()
    {
        return xk::NewStringUtf8(static_cast<ClassInfo*>(_impl)->ns);
    }
    // A class without a parent yields null, through the null case of TypeObjectOf.
    Ref<Type> Type::get_BaseType()
    {
        return xk::TypeObjectOf(static_cast<ClassInfo*>(_impl)->parent);
    }
    bool Type::get_IsValueType()
    {
        return static_cast<ClassInfo*>(_impl)->valueType;
    }
    bool Type::get_IsEnum()
    {
        return static_cast<ClassInfo*>(_impl)->isEnum;
    }
    bool Type::get_IsInterface()
    {
        return static_cast<ClassInfo*>(_impl)->isInterface;
    }
    bool Type::get_IsAbstract()
    {
        return (static_cast<ClassInfo*>(_impl)->typeFlags & xk::TA_Abstract) != 0;
    }
    bool Type::get_IsArray()
    {
        return static_cast<ClassInfo*>(_impl)->isArray;
    }
    // Strict test: a type is not a subclass of itself, and an interface never counts as a base
    // here, even when the class implements it.
    bool Type::IsSubclassOf(Ref<Type> other)
    {
        if (!other.raw())
            xk::ThrowArgumentNull("c");
        ClassInfo* self = static_cast<ClassInfo*>(_impl);
        ClassInfo* base = xk::ClassOfTypeObject(other);
        return self != base && xk::ClassIsSubclassOf(self, base) && !base->isInterface;
    }
    // Asks the question in the other direction: whether the argument's class derives from this
    // one. Unlike IsSubclassOf, null gives false instead of an exception, and interfaces are not
    // excluded.
    bool Type::IsAssignableFrom(Ref<Type> other)
    {
        if (!other.raw())
            return false;
        return xk::ClassIsSubclassOf(xk::ClassOfTypeObject(other), static_cast<ClassInfo*>(_impl));
    }
    // Null when the class record has no element class.
    Ref<Type> Type::GetElementType()
    {
        return xk::TypeObjectOf(static_cast<ClassInfo*>(_impl)->elementClass);
    }
    // Identity is enough because each class has one Type object. HeaderOf gives the object address
    // in the form that raw() returns.
    bool Type::Equals(Ref<Object> other)
    {
        return other.raw() == xk::HeaderOf(this);
    }
    Ref<String> Type::ToString()
    {
        return get_FullName();
    }
} // namespace System

// clang-format off
XK_BEGIN_CLASS(System::Type, "mscorlib.dll", "System", "Type", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_impl, xk::FA_Private)
    XK_METHOD(get_Name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_FullName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Namespace, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_BaseType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsValueType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsEnum, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsInterface, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsAbstract, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsArray, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(IsSubclassOf, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsAssignableFrom, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetElementType, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_BEGIN_ENUM(System::AttributeTargets, "mscorlib.dll", "System", "AttributeTargets", xk::TA_Public | xk::TA_Serializable)
    XK_ENUM_VALUE(Assembly) XK_ENUM_VALUE(Module) XK_ENUM_VALUE(Class) XK_ENUM_VALUE(Struct) XK_ENUM_VALUE(Enum)
    XK_ENUM_VALUE(Constructor) XK_ENUM_VALUE(Method) XK_ENUM_VALUE(Property) XK_ENUM_VALUE(Field) XK_ENUM_VALUE(Event)
    XK_ENUM_VALUE(Interface) XK_ENUM_VALUE(Parameter) XK_ENUM_VALUE(Delegate) XK_ENUM_VALUE(ReturnValue)
    XK_ENUM_VALUE(GenericParameter) XK_ENUM_VALUE(All)
XK_END_CLASS()

XK_BEGIN_CLASS(System::Attribute, "mscorlib.dll", "System", "Attribute", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
XK_END_CLASS()
XK_BEGIN_CLASS(System::AttributeUsageAttribute, "mscorlib.dll", "System", "AttributeUsageAttribute", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_FIELD(m_attributeTarget, xk::FA_Private)
    XK_FIELD(m_allowMultiple, xk::FA_Private)
    XK_FIELD(m_inherited, xk::FA_Private)
    XK_CTOR_SIG(void(System::AttributeTargets))
    XK_METHOD(get_AllowMultiple, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_AllowMultiple, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Inherited, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Inherited, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::SerializableAttribute, "mscorlib.dll", "System", "SerializableAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(System::NonSerializedAttribute, "mscorlib.dll", "System", "NonSerializedAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(System::ObsoleteAttribute, "mscorlib.dll", "System", "ObsoleteAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(_message, xk::FA_Private)
    XK_FIELD(_error, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, bool))
    XK_METHOD(get_Message, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsError, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Runtime::CompilerServices::FixedBufferAttribute, "mscorlib.dll", "System.Runtime.CompilerServices", "FixedBufferAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(elementType, xk::FA_Private)
    XK_FIELD(length, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::Type>, int32_t))
    XK_METHOD(get_ElementType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Length, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace xk
{
    // Declared by hand for InvokeByName. The parameter lists here and in the next declaration must
    // match the definitions, or the link fails.
    const MethodInfo* FindMethod(ClassInfo * klass, const char* name, int32_t argCount, int32_t flags,
                                 const TypeInfo* const* argTypes);
    void* RuntimeInvokeConvert(const MethodInfo* m, void* self, void** args, int32_t count, void** exc);

    Ref<System::String> CurrentStackTrace()
    {
        std::string text = StackTraceText();
        return NewStringUtf8(text.data(), text.size());
    }

    // Finds the first attribute whose class is attrClass or derives from it. The search starts at
    // klass and, with inherit, climbs the parents, so a match on the derived class hides one on
    // its base. Without inherit the loop ends after one pass. Returns null if nothing matches.
    Ref<System::Object> GetClassAttribute(ClassInfo * klass, ClassInfo * attrClass, bool inherit)
    {
        for (ClassInfo* c = klass; c; c = inherit ? c->parent : nullptr)
        {
            if (c->attrs)
            {
                int32_t n = 0;
                const AttrEntry* e = c->attrs(&n);
                for (int32_t i = 0; i < n; ++i)
                    if (ClassIsSubclassOf(e[i].klass(), attrClass))
                        return Ref<System::Object>::FromRaw(e[i].construct());
            }
        }
        return nullptr;
    }

    // Collects every match instead of the first, in order from klass up to its most distant
    // parent. When nothing matches the result is an empty array, not null.
    Ref<Array<Ref<System::Object>>> GetClassAttributes(ClassInfo * klass, ClassInfo * attrClass, bool inherit)
    {
        // Holds table entries rather than constructed attributes: the collector does not scan the
        // vector's memory, so objects kept only there could be reclaimed. The entries must stay
        // valid until the last loop.
        std::vector<const AttrEntry*> found;
        for (ClassInfo* c = klass; c; c = inherit ? c->parent : nullptr)
        {
            if (!c->attrs)
                continue;
            int32_t n = 0;
            const AttrEntry* e = c->attrs(&n);
            for (int32_t i = 0; i < n; ++i)
                if (ClassIsSubclassOf(e[i].klass(), attrClass))
                    found.push_back(&e[i]);
        }
        // Matches are counted before anything is constructed, so the array gets its exact length,
        // and each new object goes straight into memory the collector sees.
        Ref<Array<Ref<System::Object>>> result = Array<Ref<System::Object>>::New(int32_t(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            result->at_unchecked(int32_t(i)) = Ref<System::Object>::FromRaw(found[i]->construct());
        return result;
    }

    // Null both for a null class and for a class that belongs to no image.
    Ref<System::String> AssemblyNameOf(ClassInfo * klass)
    {
        if (!klass || !klass->image)
            return nullptr;
        return NewStringUtf8(klass->image->assemblyName.c_str());
    }

    // Calls a method of the target's class chosen by name and argument count. A null target raises
    // a null-reference error, a null name an argument error, and a name without a match
    // MissingMethodException.
    Ref<System::Object> InvokeByName(Ref<System::Object> target, Ref<System::String> name, Ref<System::Object> arg)
    {
        if (!target.raw())
            ThrowNullReference();
        if (!name.raw())
            ThrowArgumentNull("methodName");
        const std::string text = Utf8Of(name);
        const char* utf8 = text.c_str();
        // A null argument cannot be told apart from none, so it first counts as no argument.
        int32_t count = arg.raw() ? 1 : 0;
        const MethodInfo* m = FindMethod(target->klass_, utf8, count, 1, nullptr);
        // Second try for a null argument: if no parameterless method exists, one with a single
        // parameter is called with null. For a name that has both forms, the parameterless one
        // wins.
        if (!m && !arg.raw())
            m = FindMethod(target->klass_, utf8, 1, 1, nullptr), count = 1;
        if (!m)
            Raise(New<System::MissingMethodException>(name).get());
        // The array always has one slot; count tells the invoker whether to use it.
        void* args[1] = {arg.raw()};
        return Ref<System::Object>::FromRaw(RuntimeInvokeConvert(m, target.raw(), args, count, nullptr));
    }
} // namespace xk
