#include "KolviEngine/Object.h"

#include "xk/icall.h"
#include "xk/type.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Object, "KolviEngine.CoreModule.dll", "KolviEngine", "Object", xk::TA_Public)
    XK_FIELD(m_CachedPtr, xk::FA_Private)
    XK_STATIC_FIELD(OffsetOfInstanceIDInCPlusPlusObject, xk::FA_Assembly)
    XK_CTOR()
    XK_METHOD(GetInstanceID, xk::MA_Public)
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hideFlags, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_hideFlags, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CompareBaseObjects, xk::MA_Private)
    XK_METHOD(op_Equality, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(op_Implicit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Destroy, xk::MA_Public)
    XK_METHOD(DestroyImmediate, xk::MA_Public)
    XK_METHOD(DontDestroyOnLoad, xk::MA_Public)
    XK_METHOD(FindObjectFromInstanceID, xk::MA_Assembly)
    XK_METHOD(FindObjectsOfType, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetOffsetOfInstanceIDInCPlusPlusObject, "KolviEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()", int32_t())
    XK_INTERNAL_CALL(GetName, "KolviEngine.Object::GetName(KolviEngine.Object)", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(SetName, "KolviEngine.Object::SetName(KolviEngine.Object,System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(get_hideFlags, "KolviEngine.Object::get_hideFlags()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_hideFlags, "KolviEngine.Object::set_hideFlags(KolviEngine.HideFlags)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(ToString, "KolviEngine.Object::ToString(KolviEngine.Object)", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(Destroy, "KolviEngine.Object::Destroy(KolviEngine.Object,System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(DestroyImmediate, "KolviEngine.Object::DestroyImmediate(KolviEngine.Object,System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(DontDestroyOnLoad, "KolviEngine.Object::DontDestroyOnLoad(KolviEngine.Object)", void(Ref<Self>))
    XK_INTERNAL_CALL(FindObjectFromInstanceID, "KolviEngine.Object::FindObjectFromInstanceID(System.Int32)", Ref<Self>(int32_t))
    XK_INTERNAL_CALL(FindObjectsOfType, "KolviEngine.Object::FindObjectsOfType(System.Type)", Ref<xk::Array<Ref<Self>>>(Ref<System::Type>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    int32_t Object::GetInstanceID()
    {
        if (m_CachedPtr == nullptr)
            return 0;
        if (OffsetOfInstanceIDInCPlusPlusObject == -1)
            OffsetOfInstanceIDInCPlusPlusObject = XK_CALL(GetOffsetOfInstanceIDInCPlusPlusObject)();
        return *reinterpret_cast<int32_t*>(static_cast<char*>(m_CachedPtr) + OffsetOfInstanceIDInCPlusPlusObject);
    }

    Ref<System::String> Object::get_name()
    {
        return XK_CALL(GetName)(this);
    }

    void Object::set_name(Ref<System::String> value)
    {
        XK_CALL(SetName)(this, value);
    }

    int32_t Object::get_hideFlags()
    {
        return XK_CALL(get_hideFlags)(this);
    }

    void Object::set_hideFlags(int32_t value)
    {
        XK_CALL(set_hideFlags)(this, value);
    }

    bool Object::IsNativeObjectAlive(Ref<Object> o)
    {
        return o.raw() && static_cast<Object*>(xk::ToObject(o.raw()))->m_CachedPtr != nullptr;
    }

    bool Object::CompareBaseObjects(Ref<Object> lhs, Ref<Object> rhs)
    {
        bool lhsNull = !lhs.raw();
        bool rhsNull = !rhs.raw();
        if (lhsNull && rhsNull)
            return true;
        if (rhsNull)
            return !IsNativeObjectAlive(lhs);
        if (lhsNull)
            return !IsNativeObjectAlive(rhs);
        return lhs.raw() == rhs.raw();
    }

    bool Object::Equals(Ref<System::Object> other)
    {
        Ref<Object> o = xk::As<Object>(other);
        if (!o.raw() && other.raw())
            return false;
        return CompareBaseObjects(this, o);
    }

    int32_t Object::GetHashCode()
    {
        return System::Object::GetHashCode();
    }

    Ref<System::String> Object::ToString()
    {
        return XK_CALL(ToString)(this);
    }

    void Object::Destroy(Ref<Object> obj, float t)
    {
        XK_CALL(Destroy)(obj, t);
    }

    void Object::DestroyImmediate(Ref<Object> obj, bool allowDestroyingAssets)
    {
        XK_CALL(DestroyImmediate)(obj, allowDestroyingAssets ? 1 : 0);
    }

    void Object::DontDestroyOnLoad(Ref<Object> target)
    {
        XK_CALL(DontDestroyOnLoad)(target);
    }

    Ref<Object> Object::FindObjectFromInstanceID(int32_t instanceID)
    {
        return XK_CALL(FindObjectFromInstanceID)(instanceID);
    }
    Ref<xk::Array<Ref<Object>>> Object::FindObjectsOfType(Ref<System::Type> type)
    {
        return XK_CALL(FindObjectsOfType)(type);
    }
} // namespace KolviEngine
