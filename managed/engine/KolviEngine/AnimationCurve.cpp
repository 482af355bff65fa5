/*
 * Registers the managed curve class and routes its members to the engine through internal calls
 * named by the signature strings below. An object's only state is the engine curve's address in
 * m_Ptr: construction stores it, instance calls pass the object so that the engine can reach it,
 * and finalization gives it back. Equality settles the cheap cases here, on references and
 * addresses, and asks the engine to compare contents last.
 */
#include "KolviEngine/AnimationCurve.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <cstdint>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::AnimationCurve, "KolviEngine.CoreModule.dll", "KolviEngine", "AnimationCurve", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<xk::Array<KolviEngine::Keyframe>>))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Evaluate, xk::MA_Public)
    XK_METHOD(get_keys, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_keys, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(AddKey, xk::MA_Public)
    XK_METHOD(RemoveKey, xk::MA_Public)
    XK_METHOD(get_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetKey, xk::MA_Public)
    XK_METHOD(get_length, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SmoothTangents, xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(Ref<KolviEngine::AnimationCurve>), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.AnimationCurve::Internal_Create(KolviEngine.Keyframe[])", void*(Ref<xk::Array<KolviEngine::Keyframe>>))
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.AnimationCurve::Internal_Destroy(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(Internal_Equals, "KolviEngine.AnimationCurve::Internal_Equals(System.IntPtr)", int32_t(Ref<Self>, void*))
    XK_INTERNAL_CALL(Evaluate, "KolviEngine.AnimationCurve::Evaluate(System.Single)", float(Ref<Self>, float))
    XK_INTERNAL_CALL(AddKey, "KolviEngine.AnimationCurve::AddKey(System.Single,System.Single)", int32_t(Ref<Self>, float, float))
    XK_INTERNAL_CALL(RemoveKey, "KolviEngine.AnimationCurve::RemoveKey(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_length, "KolviEngine.AnimationCurve::get_length()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(SetKeys, "KolviEngine.AnimationCurve::SetKeys(KolviEngine.Keyframe[])", void(Ref<Self>, Ref<xk::Array<KolviEngine::Keyframe>>))
    XK_INTERNAL_CALL(GetKey_Injected, "KolviEngine.AnimationCurve::GetKey_Injected(System.Int32,KolviEngine.Keyframe&)", void(Ref<Self>, int32_t, KolviEngine::Keyframe*))
    XK_INTERNAL_CALL(GetKeys, "KolviEngine.AnimationCurve::GetKeys()", Ref<xk::Array<KolviEngine::Keyframe>>(Ref<Self>))
    XK_INTERNAL_CALL(SmoothTangents, "KolviEngine.AnimationCurve::SmoothTangents(System.Int32,System.Single)", void(Ref<Self>, int32_t, float))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void AnimationCurve::ctor()
    {
        // The null array selects the other constructor, so m_Ptr is set in one place for both.
        ctor(nullptr);
    }

    void AnimationCurve::ctor(Ref<xk::Array<Keyframe>> keys)
    {
        m_Ptr = XK_CALL(Internal_Create)(keys);
    }

    void AnimationCurve::Finalize()
    {
        // If creation raised an error, m_Ptr is still zero when the finalizer runs, and there is
        // nothing to free.
        if (m_Ptr)
            XK_CALL(Internal_Destroy)(m_Ptr);
        // Clearing the pointer keeps a second run from freeing the same curve again.
        m_Ptr = nullptr;
    }

    float AnimationCurve::Evaluate(float time)
    {
        return XK_CALL(Evaluate)(this, time);
    }

    Ref<xk::Array<Keyframe>> AnimationCurve::get_keys()
    {
        return XK_CALL(GetKeys)(this);
    }

    void AnimationCurve::set_keys(Ref<xk::Array<Keyframe>> keys)
    {
        XK_CALL(SetKeys)(this, keys);
    }

    int32_t AnimationCurve::AddKey(float time, float value)
    {
        return XK_CALL(AddKey)(this, time, value);
    }

    void AnimationCurve::RemoveKey(int32_t index)
    {
        XK_CALL(RemoveKey)(this, index);
    }

    Keyframe AnimationCurve::get_Item(int32_t index)
    {
        return GetKey(index);
    }

    Keyframe AnimationCurve::GetKey(int32_t index)
    {
        Keyframe key;
        // The engine fills the local through the pointer, and the caller gets it by value:
        // changing the returned key does not change the curve.
        XK_CALL(GetKey_Injected)(this, index, &key);
        return key;
    }

    int32_t AnimationCurve::get_length()
    {
        return XK_CALL(get_length)(this);
    }

    void AnimationCurve::SmoothTangents(int32_t index, float weight)
    {
        XK_CALL(SmoothTangents)(this, index, weight);
    }

    bool AnimationCurve::Equals(Ref<System::Object> other)
    {
        if (!other.raw())
            return false;
        // A reference holds the address of the object's header, so "this" is converted to that
        // address before the two are compared.
        if (other.raw() == xk::HeaderOf(this))
            return true;
        // The class is registered as sealed, so an exact class match misses no derived type. It is
        // also what makes the unchecked FromRaw below valid.
        if (xk::ClassOfObject(other) != klass_)
            return false;
        // The typed reference selects the other overload; passing the Object reference on would
        // call this method again without end.
        return Equals(Ref<AnimationCurve>::FromRaw(other.raw()));
    }

    bool AnimationCurve::Equals(Ref<AnimationCurve> other)
    {
        if (!other.raw())
            return false;
        // Two objects whose pointers are both zero also count as equal here, before any engine
        // call.
        if (other.raw() == xk::HeaderOf(this) || other->m_Ptr == m_Ptr)
            return true;
        return XK_CALL(Internal_Equals)(this, other->m_Ptr) != 0;
    }

    int32_t AnimationCurve::GetHashCode()
    {
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(m_Ptr));
        // Folds the upper half of the address into the lower: 0x0000000281234560 gives 0x81234560
        // ^ 0x00000002 = 0x81234562. A zero pointer hashes to 0.
        return int32_t(uint32_t(address) ^ uint32_t(address >> 32));
    }
} // namespace KolviEngine
