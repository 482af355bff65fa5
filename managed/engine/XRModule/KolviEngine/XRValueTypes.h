#pragma once
// The XR input value types (image "KolviEngine.XRModule.dll", namespace KolviEngine.XR): a
// feature usage (name and internal type) and the bone, eyes and hand handles (a device and
// a feature index), compared by their fields and hashed from them.

#include "xk/string.h"

#include <cstdint>

namespace KolviEngine
{
    namespace XR
    {
        using xk::Ref;

        struct InputFeatureUsage
        {
            XK_STRUCT(InputFeatureUsage)
            Ref<System::String> m_Name;
            uint32_t m_InternalType = 0;
            Ref<System::String> get_name() { return m_Name; }
            bool Equals(Ref<System::Object> other) const;
            bool Equals(InputFeatureUsage other) const;
            int32_t GetHashCode() const;
        };

        // What Bone, Eyes and Hand share: a device and the index of one of its features.
        struct XRDeviceFeature
        {
            uint64_t m_DeviceId = 0;
            uint32_t m_FeatureIndex = 0;
            bool SameFeature(const XRDeviceFeature& other) const
            {
                return m_DeviceId == other.m_DeviceId && m_FeatureIndex == other.m_FeatureIndex;
            }
            int32_t FeatureHash() const;
        };

#define KOLVI_XR_DEVICE_FEATURE(Name)                                                                                  \
    struct Name                                                                                                        \
    {                                                                                                                  \
        XK_STRUCT(Name)                                                                                                \
        uint64_t m_DeviceId = 0;                                                                                       \
        uint32_t m_FeatureIndex = 0;                                                                                   \
        bool Equals(Ref<System::Object> other) const;                                                                  \
        bool Equals(Name other) const { return Feature().SameFeature(other.Feature()); }                               \
        int32_t GetHashCode() const { return Feature().FeatureHash(); }                                                \
        XRDeviceFeature Feature() const { return {m_DeviceId, m_FeatureIndex}; }                                       \
    };
        KOLVI_XR_DEVICE_FEATURE(Bone)
        KOLVI_XR_DEVICE_FEATURE(Eyes)
        KOLVI_XR_DEVICE_FEATURE(Hand)
#undef KOLVI_XR_DEVICE_FEATURE
    } // namespace XR
} // namespace KolviEngine
