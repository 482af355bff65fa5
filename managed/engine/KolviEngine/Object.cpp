/*
 * Implements the managed half of engine objects, where each wrapper reaches its native object
 * through m_CachedPtr. Most operations go straight to an internal call; the code here adds
 * argument checks, clone checks and the equality rules. Those rules treat a wrapper whose native
 * object is gone as equal to null, so a plain reference test and an equality test can disagree.
 * NoAllocHelpers, at the end, offers small helpers for lists and arrays.
 */
#include "KolviEngine/Object.h"

#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/type.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::HideFlags, "KolviEngine.CoreModule.dll", "KolviEngine", "HideFlags", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(HideInHierarchy) XK_ENUM_VALUE(HideInInspector) XK_ENUM_VALUE(DontSaveInEditor)
    XK_ENUM_VALUE(NotEditable) XK_ENUM_VALUE(DontSaveInBuild) XK_ENUM_VALUE(DontUnloadUnusedAsset)
    XK_ENUM_VALUE(DontSave) XK_ENUM_VALUE(HideAndDontSave)
XK_END_CLASS()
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
    XK_METHOD(GetCachedPtr, xk::MA_Assembly)
    XK_METHOD(CompareBaseObjects, xk::MA_Private)
    XK_METHOD(IsNativeObjectAlive, xk::MA_Private)
    XK_METHOD(op_Equality, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(op_Inequality, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(op_Implicit, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(Instantiate, Ref<KolviEngine::Object>(Ref<KolviEngine::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Instantiate, Ref<KolviEngine::Object>(Ref<KolviEngine::Object>, Ref<KolviEngine::Transform>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Instantiate, Ref<KolviEngine::Object>(Ref<KolviEngine::Object>, KolviEngine::Vector3, KolviEngine::Quaternion), xk::MA_Public)
    XK_METHOD(CheckNullArgument, xk::MA_Private)
    XK_STATIC_METHOD_SIG(Destroy, void(Ref<KolviEngine::Object>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Destroy, void(Ref<KolviEngine::Object>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DestroyImmediate, void(Ref<KolviEngine::Object>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DestroyImmediate, void(Ref<KolviEngine::Object>), xk::MA_Public)
    XK_METHOD(DontDestroyOnLoad, xk::MA_Public)
    XK_METHOD(FindObjectFromInstanceID, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(FindObjectsOfType, Ref<xk::Array<Ref<KolviEngine::Object>>>(Ref<System::Type>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(FindObjectOfType, Ref<KolviEngine::Object>(Ref<System::Type>), xk::MA_Public)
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
    XK_INTERNAL_CALL(Internal_CloneSingle, "KolviEngine.Object::Internal_CloneSingle(KolviEngine.Object)", Ref<Self>(Ref<Self>))
    XK_INTERNAL_CALL(Internal_CloneSingleWithParent, "KolviEngine.Object::Internal_CloneSingleWithParent(KolviEngine.Object,KolviEngine.Transform,System.Boolean)",
                     Ref<Self>(Ref<Self>, Ref<KolviEngine::Transform>, int32_t))
    XK_INTERNAL_CALL(Internal_InstantiateSingle_Injected, "KolviEngine.Object::Internal_InstantiateSingle_Injected(KolviEngine.Object,KolviEngine.Vector3&,KolviEngine.Quaternion&)",
                     Ref<Self>(Ref<Self>, KolviEngine::Vector3*, KolviEngine::Quaternion*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::NoAllocHelpers, "KolviEngine.CoreModule.dll", "KolviEngine", "NoAllocHelpers", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(ExtractArrayFromList, xk::MA_Public)
    XK_METHOD(SafeLength, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ExtractArrayFromList, "KolviEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)", Ref<System::Array>(Ref<System::Object>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // Reads the ID directly from the native object's memory, without an engine call for each read.
    // An object without a native half gives 0.
    int32_t Object::GetInstanceID()
    {
        if (m_CachedPtr == nullptr)
            return 0;
        // The value -1 marks an offset not fetched yet. The field is static, so one engine call
        // serves all objects from then on.
        if (OffsetOfInstanceIDInCPlusPlusObject == -1)
            OffsetOfInstanceIDInCPlusPlusObject = XK_CALL(GetOffsetOfInstanceIDInCPlusPlusObject)();
        // The offset is in bytes, hence the cast to char*. With a pointer of 0x1000 and an offset
        // of 8, the four bytes at 0x1008 are read. The pointer must still refer to a live native
        // object.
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

    HideFlags Object::get_hideFlags()
    {
        // The flags cross the internal call as int32_t in both directions, and the enum type is
        // put back on here.
        return HideFlags(XK_CALL(get_hideFlags)(this));
    }

    void Object::set_hideFlags(HideFlags value)
    {
        XK_CALL(set_hideFlags)(this, int32_t(value));
    }

    // Dereferences its argument, so callers must rule out a null reference first, as
    // CompareBaseObjects does.
    bool Object::IsNativeObjectAlive(Ref<Object> o)
    {
        return o->m_CachedPtr != nullptr;
    }

    // Decides equality for objects that may have lost their native half. Two null references are
    // equal, and a null reference equals a wrapper whose m_CachedPtr is null. The raw() tests look
    // at the reference alone, which keeps the two kinds of null apart.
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
        // With two real references only identity counts, and the native state is not looked at.
        // Two different wrappers that both lost their native object each equal null, yet do not
        // equal one another.
        return lhs.raw() == rhs.raw();
    }

    // Tests the reference alone, so a wrapper whose native object is gone passes and goes on to
    // the engine.
    void Object::CheckNullArgument(Ref<System::Object> arg, Ref<System::String> message)
    {
        if (!arg.raw())
            xk::Throw(xk::New<System::ArgumentException>(message));
    }

    // Shared by the three Instantiate overloads. It is evaluated as an argument, so the message is
    // fetched on successful calls as well.
    Ref<System::String> Object::NullTemplateMessage()
    {
        return u"The Object you want to instantiate is null."_s;
    }

    // Ends an Instantiate call whose clone came back null, so those methods don't return null to
    // their callers.
    void Object::ThrowCloneDestroyed()
    {
        xk::Throw(xk::New<KolviException>(u"Instantiate failed because the clone was destroyed during creation. This "
                                          u"can happen if DestroyImmediate is called in MonoBehaviour.Awake."_s));
    }

    Ref<Object> Object::Internal_CloneSingle(Ref<Object> data)
    {
        return XK_CALL(Internal_CloneSingle)(data);
    }

    Ref<Object> Object::Instantiate(Ref<Object> original)
    {
        // The check comes first so that a null original raises ArgumentException, distinct from
        // the KolviException used for a missing clone.
        CheckNullArgument(original, NullTemplateMessage());
        Ref<Object> clone = Internal_CloneSingle(original);
        if (clone == nullptr)
            ThrowCloneDestroyed();
        return clone;
    }

    Ref<Object> Object::Instantiate(Ref<Object> original, Ref<Transform> parent, bool instantiateInWorldSpace)
    {
        // Without a parent this becomes a plain clone and instantiateInWorldSpace has no effect.
        // The other overload makes its own check of the original, so returning before the check
        // below skips nothing.
        if (parent == nullptr)
            return Instantiate(original);
        CheckNullArgument(original, NullTemplateMessage());
        // The bool is passed as 1 or 0, because the internal call declares that parameter as
        // int32_t.
        Ref<Object> clone = XK_CALL(Internal_CloneSingleWithParent)(original, parent, instantiateInWorldSpace ? 1 : 0);
        if (clone == nullptr)
            ThrowCloneDestroyed();
        return clone;
    }

    Ref<Object> Object::Instantiate(Ref<Object> original, Vector3 position, Quaternion rotation)
    {
        CheckNullArgument(original, NullTemplateMessage());
        // Refused here, before the engine is asked to make anything. The null check has to come
        // first so that a null original gets its own message.
        if (xk::Is<ScriptableObject>(original))
            xk::Throw(xk::New<System::ArgumentException>(
                u"Cannot instantiate a ScriptableObject with a position and rotation"_s));
        // The engine takes the position and rotation by address. Both are by-value parameters, so
        // they live until the call returns, and a write through the pointers would not reach the
        // caller's variables.
        Ref<Object> clone = XK_CALL(Internal_InstantiateSingle_Injected)(original, &position, &rotation);
        if (clone == nullptr)
            ThrowCloneDestroyed();
        return clone;
    }

    // Runs the full FindObjectsOfType search and keeps the first result, so it costs as much as
    // finding them all. Which object comes first is up to the engine.
    Ref<Object> Object::FindObjectOfType(Ref<System::Type> type)
    {
        Ref<xk::Array<Ref<Object>>> found = FindObjectsOfType(type);
        // The length test makes the unchecked access valid; an empty result gives null.
        return found->get_Length() > 0 ? found->at_unchecked(0) : nullptr;
    }

    // The parameter is a plain object, so the compiler does not stop a caller from passing
    // something that is not a list.
    Ref<System::Array> NoAllocHelpers::ExtractArrayFromList(Ref<System::Object> list)
    {
        return XK_CALL(ExtractArrayFromList)(list);
    }

    // Lets callers treat a missing array as an empty one: a null reference gives 0.
    int32_t NoAllocHelpers::SafeLength(Ref<System::Array> values)
    {
        return values.raw() ? values->get_Length() : 0;
    }

    // Follows the same rules as CompareBaseObjects, so Equals(null) is true on a wrapper whose
    // native object is gone.
    bool Object::Equals(Ref<System::Object> other)
    {
        Ref<Object> o = xk::As<Object>(other);
        // As gives null for an object of another type. Without this test, that null would go into
        // the comparison, and a wrapper with no native object would equal, say, a string.
        if (!o.raw() && other.raw())
            return false;
        return CompareBaseObjects(this, o);
    }

    // Uses the base hash and not the instance ID, which turns to 0 when m_CachedPtr is cleared.
    // The hash thus does not depend on the native object's state, which matters for objects used
    // as dictionary keys.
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
        // The delay is passed on as given, with no range check on this side.
        XK_CALL(Destroy)(obj, t);
    }

    void Object::DestroyImmediate(Ref<Object> obj, bool allowDestroyingAssets)
    {
        // As with the other flags sent to the engine, the bool becomes 1 or 0 to match the
        // declared int32_t.
        XK_CALL(DestroyImmediate)(obj, allowDestroyingAssets ? 1 : 0);
    }

    void Object::DontDestroyOnLoad(Ref<Object> target)
    {
        XK_CALL(DontDestroyOnLoad)(target);
    }

    Ref<Object> Object::FindObjectFromInstanceID(int32_t instanceID)
    {
        // The engine's result is returned as it comes, so callers have to handle an ID that yields
        // no object.
        return XK_CALL(FindObjectFromInstanceID)(instanceID);
    }
    Ref<xk::Array<Ref<Object>>> Object::FindObjectsOfType(Ref<System::Type> type)
    {
        // The array is handed on unchanged. FindObjectOfType reads its length without a null
        // check, so it counts on getting an array even when nothing matches.
        return XK_CALL(FindObjectsOfType)(type);
    }
} // namespace KolviEngine
