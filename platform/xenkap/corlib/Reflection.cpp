// System.Reflection.MethodInfo and the lookups behind it.
#include "../src/Records.h"

#include "xk/array.h"
#include "xk/exception.h"
#include "xk/reflection.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <cstring>
#include <string>

namespace
{
    using xk::ClassInfo;

    std::string Trimmed(const std::string& text)
    {
        size_t a = text.find_first_not_of(" \t");
        size_t b = text.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    }

    bool Selected(const xk::MethodInfo& m, int32_t flags)
    {
        const bool isStatic = (m.flags & xk::MA_Static) != 0;
        const bool isPublic = (m.flags & xk::MA_AccessMask) == xk::MA_Public;
        if (isStatic ? !(flags & System::Reflection::Static) : !(flags & System::Reflection::Instance))
            return false;
        return isPublic ? (flags & System::Reflection::Public) != 0 : (flags & System::Reflection::NonPublic) != 0;
    }

    xk::Ref<System::Reflection::MethodInfo> Wrap(const xk::MethodInfo* method)
    {
        xk::Ref<System::Reflection::MethodInfo> info = xk::New<System::Reflection::MethodInfo>();
        info->_impl = const_cast<xk::MethodInfo*>(method);
        return info;
    }

    ClassInfo* ImageClass(xk::ImageInfo* image, const std::string& fullName)
    {
        const size_t dot = fullName.rfind('.');
        const std::string ns = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
        const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        return image != nullptr ? xk::ClassFromName(image, ns.c_str(), name.c_str()) : nullptr;
    }
} // namespace

namespace System::Reflection
{
    Ref<String> MethodInfo::get_Name()
    {
        return _impl ? xk::NewStringUtf8(static_cast<xk::MethodInfo*>(_impl)->name) : String::Empty;
    }

    bool MethodInfo::get_IsStatic()
    {
        return _impl ? (static_cast<xk::MethodInfo*>(_impl)->flags & xk::MA_Static) != 0 : false;
    }

    Ref<Type> MethodInfo::get_DeclaringType()
    {
        return _impl ? xk::TypeObjectOf(static_cast<xk::MethodInfo*>(_impl)->klass) : Ref<Type>();
    }

    Ref<xk::Array<Ref<Type>>> MethodInfo::GetParameterTypes()
    {
        auto* m = static_cast<xk::MethodInfo*>(_impl);
        const int32_t n = m ? int32_t(m->params.size()) : 0;
        Ref<xk::Array<Ref<Type>>> types = xk::Array<Ref<Type>>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*types)[i] = xk::TypeObjectOf(m->params[size_t(i)]->klass);
        return types;
    }

    bool MethodInfo::Equals(Ref<Object> other)
    {
        Ref<MethodInfo> o = xk::As<MethodInfo>(other);
        return o.raw() && o->_impl == _impl && o->_fnPtr == _fnPtr && o->_fnAdj == _fnAdj && o->_thunk == _thunk &&
               o->_closure == _closure;
    }

    int32_t MethodInfo::GetHashCode()
    {
        return int32_t((reinterpret_cast<uintptr_t>(_impl) ^ reinterpret_cast<uintptr_t>(_fnPtr) ^
                        reinterpret_cast<uintptr_t>(_closure)) >>
                       3);
    }

    Ref<String> MethodInfo::ToString()
    {
        return get_Name();
    }
} // namespace System::Reflection

namespace xk
{
    Ref<System::Reflection::MethodInfo> FindMethod(Ref<System::Type> type, Ref<System::String> name, int32_t flags,
                                                   Ref<Array<Ref<System::Type>>> types)
    {
        if (!type.raw())
            ThrowArgumentNull("type");
        if (!name.raw())
            ThrowArgumentNull("name");
        const std::string wanted = Utf8Of(name);
        const int32_t count = types.raw() ? types->get_Length() : 0;
        const MethodInfo* fallback = nullptr;
        for (ClassInfo* klass = ClassOfTypeObject(type); klass != nullptr; klass = klass->parent)
        {
            const bool inherited = klass != ClassOfTypeObject(type);
            for (const MethodInfo& m : klass->methods)
            {
                if (std::strcmp(m.name, wanted.c_str()) != 0 || int32_t(m.params.size()) != count ||
                    !Selected(m, flags))
                    continue;
                if (inherited && (m.flags & MA_AccessMask) == MA_Private)
                    continue;
                bool fits = true, exact = true;
                for (int32_t i = 0; i < count && fits; ++i)
                {
                    ClassInfo* argument = ClassOfTypeObject((*types)[i]);
                    ClassInfo* parameter = m.params[size_t(i)]->klass;
                    if (m.params[size_t(i)]->byRef || argument == nullptr)
                        fits = false;
                    else
                    {
                        fits = ClassIsSubclassOf(argument, parameter);
                        exact = exact && argument == parameter;
                    }
                }
                if (!fits)
                    continue;
                if (exact)
                    return Wrap(&m);
                if (fallback == nullptr)
                    fallback = &m;
            }
            if (fallback != nullptr)
                break;
        }
        return fallback != nullptr ? Wrap(fallback) : nullptr;
    }

    Ref<System::Type> GetTypeByName(Ref<System::String> name)
    {
        if (!name.raw())
            return nullptr;
        const std::string text = Utf8Of(name);
        const size_t comma = text.find(',');
        const std::string typeName = Trimmed(text.substr(0, comma));
        if (typeName.empty())
            return nullptr;
        if (comma == std::string::npos)
            return TypeObjectOf(ImageClass(CorlibImage(), typeName));
        std::string assembly = Trimmed(text.substr(comma + 1));
        assembly = Trimmed(assembly.substr(0, assembly.find(',')));
        if (assembly.empty())
            return nullptr;
        for (const std::string& file : RegisteredImageNames())
        {
            ImageInfo* image = OpenImage(file.c_str());
            if (image != nullptr && image->assemblyName == assembly)
                return TypeObjectOf(ImageClass(image, typeName));
        }
        if (assembly == "mscorlib")
            return TypeObjectOf(ImageClass(CorlibImage(), typeName));
        return nullptr;
    }

    bool IsPrimitive(Ref<System::Type> type)
    {
        ClassInfo* klass = ClassOfTypeObject(type);
        if (klass == nullptr)
            return false;
        switch (klass->typeCode)
        {
        case ET_Boolean:
        case ET_Char:
        case ET_I1:
        case ET_U1:
        case ET_I2:
        case ET_U2:
        case ET_I4:
        case ET_U4:
        case ET_I8:
        case ET_U8:
        case ET_R4:
        case ET_R8:
        case ET_I:
        case ET_U:
            return !klass->isEnum;
        default:
            return false;
        }
    }

    Ref<System::Delegate> CreateDelegate(Ref<System::Type> delegateType, Ref<System::Object> target,
                                         Ref<System::Reflection::MethodInfo> method)
    {
        if (!method.raw())
            ThrowArgumentNull("method");
        if (!method->_impl)
            ThrowArgument("The method is not registered and cannot be bound by reflection.");
        return System::Delegate::CreateDelegate(ClassOfTypeObject(delegateType), target,
                                                static_cast<const MethodInfo*>(method->_impl));
    }

    Ref<System::Reflection::MethodInfo> MethodOf(Ref<System::Delegate> d)
    {
        if (!d.raw())
            return nullptr;
        System::Delegate* single = d.get();
        if (ClassIsSubclassOf(single->klass_, ClassOf<System::MulticastDelegate>()))
        {
            auto* multi = static_cast<System::MulticastDelegate*>(single);
            if (multi->delegates.raw() && multi->delegates->get_Length() > 0)
                single = multi->delegates->at_unchecked(multi->delegates->get_Length() - 1).get();
        }
        Ref<System::Reflection::MethodInfo> info = New<System::Reflection::MethodInfo>();
        info->_impl = single->method_ptr;
        if (!single->method_ptr)
        {
            info->_fnPtr = single->fnPtr_;
            info->_fnAdj = single->fnAdj_;
            info->_thunk = single->invoke_impl;
            info->_closure = single->closure_;
        }
        return info;
    }
} // namespace xk

// clang-format off
XK_BEGIN_CLASS(System::Reflection::MethodInfo, "mscorlib.dll", "System.Reflection", "MethodInfo", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_impl, xk::FA_Private)
    XK_FIELD(_fnPtr, xk::FA_Private)
    XK_FIELD(_fnAdj, xk::FA_Private)
    XK_FIELD(_thunk, xk::FA_Private)
    XK_FIELD(_closure, xk::FA_Private)
    XK_METHOD(get_Name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsStatic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_DeclaringType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetParameterTypes, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on
