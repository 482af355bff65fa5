/*
 * Registers the XR input value types with the runtime and defines their boxed comparisons and
 * their hashes. A boxed comparison checks the type, unboxes and passes on to the typed one. The
 * hashes mix the same fields that the comparisons read, so equal values hash alike.
 */
#include "KolviEngine/XRValueTypes.h"

#include "xk/collections.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::XR::InputFeatureUsage, "KolviEngine.XRModule.dll", "KolviEngine.XR", "InputFeatureUsage", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Name, xk::FA_Private)
    XK_FIELD(m_InternalType, xk::FA_Private)
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::XR::InputFeatureUsage), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
#define KOLVI_XR_REGISTER_DEVICE_FEATURE(Name) \
XK_BEGIN_STRUCT(KolviEngine::XR::Name, "KolviEngine.XRModule.dll", "KolviEngine.XR", #Name, xk::TA_Public | xk::TA_Sealed) \
    XK_FIELD(m_DeviceId, xk::FA_Private) \
    XK_FIELD(m_FeatureIndex, xk::FA_Private) \
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual) \
    XK_METHOD_SIG(Equals, bool(KolviEngine::XR::Name), xk::MA_Public) \
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual) \
XK_END_CLASS()
KOLVI_XR_REGISTER_DEVICE_FEATURE(Bone)
KOLVI_XR_REGISTER_DEVICE_FEATURE(Eyes)
KOLVI_XR_REGISTER_DEVICE_FEATURE(Hand)
#undef KOLVI_XR_REGISTER_DEVICE_FEATURE
// clang-format on

namespace KolviEngine
{
    namespace XR
    {
        bool InputFeatureUsage::Equals(Ref<System::Object> other) const
        {
            // The type test must come first: the short circuit keeps Unbox from seeing an object
            // of another type.
            return xk::Is<InputFeatureUsage>(other) && Equals(xk::Unbox<InputFeatureUsage>(other));
        }

        bool InputFeatureUsage::Equals(InputFeatureUsage other) const
        {
            // Two usages with the same name but different internal types are different usages.
            return xk::EqualsOf(m_Name, other.m_Name) && m_InternalType == other.m_InternalType;
        }

        int32_t InputFeatureUsage::GetHashCode() const
        {
            // The shift is done unsigned, because shifting a negative or large signed hash left
            // could be undefined; a top bit simply drops out.
            return xk::HashOf(m_Name) ^ int32_t(uint32_t(xk::HashOf(m_InternalType)) << 1);
        }

        int32_t XRDeviceFeature::FeatureHash() const
        {
            // The shift keeps the two fields from being interchangeable: hashes 5 and 3 give 5 ^ 6
            // = 3, while 3 and 5 give 3 ^ 10 = 9.
            return xk::HashOf(m_DeviceId) ^ int32_t(uint32_t(xk::HashOf(m_FeatureIndex)) << 1);
        }

        bool Bone::Equals(Ref<System::Object> other) const
        {
            // A boxed Eyes or Hand with the same device and index is still not equal to a Bone.
            return xk::Is<Bone>(other) && Equals(xk::Unbox<Bone>(other));
        }
        bool Eyes::Equals(Ref<System::Object> other) const
        {
            return xk::Is<Eyes>(other) && Equals(xk::Unbox<Eyes>(other));
        }
        bool Hand::Equals(Ref<System::Object> other) const
        {
            return xk::Is<Hand>(other) && Equals(xk::Unbox<Hand>(other));
        }
    } // namespace XR
} // namespace KolviEngine
