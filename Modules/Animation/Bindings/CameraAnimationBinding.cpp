/*
 * Exposes two camera floats to the animation system through getter and setter pairs held in one
 * shared binding. The registrar gives that binding to the animation interface it receives. The
 * public accessor returns the same object, and whichever path runs first builds it.
 */
#include "Modules/Animation/Bindings/CameraAnimationBinding.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Modules/Animation/Public/GenericPropertyBinding.h"
#include "Runtime/Camera/Camera.h"

#include <cmath>

namespace
{
    typedef GenericPropertyBindingT<16> PropertyBinding;

    constexpr int kPhysicalProjection = 2;

    Camera& AsCamera(Object& target)
    {
        // Unchecked downcast: target must really be a Camera.
        return static_cast<Camera&>(target);
    }

    float GetFieldOfView(Object& target)
    {
        Camera& camera = AsCamera(target);
        // The angle is derived in degrees from sensor height and focal length: height 24 with
        // focal length 12 gives 2 * atan(1), or 90.
        if (camera.GetProjectionMatrixMode() == kPhysicalProjection)
            return 2.0f * std::atan(camera.GetSensorSize().y * 0.5f / camera.GetFocalLength()) * 57.29578f;
        return camera.GetFieldOfView();
    }
    void SetFieldOfView(Object& target, float value)
    {
        Camera& camera = AsCamera(target);
        if (camera.GetProjectionMatrixMode() != kPhysicalProjection)
            camera.SetFieldOfView(value);
    }
    float GetFocalLength(Object& target)
    {
        return AsCamera(target).GetFocalLength();
    }
    void SetFocalLength(Object& target, float value)
    {
        Camera& camera = AsCamera(target);
        // Exact comparison, so only an identical value skips the camera's setter.
        if (camera.GetFocalLength() != value)
            camera.SetFocalLength(value);
    }

    PropertyBinding& CameraProperties()
    {
        // The lambda registers both properties once, on the first call; static storage keeps the
        // returned reference valid afterwards.
        static PropertyBinding* s_Binding = []
        {
            static PropertyBinding binding(TypeOf<Camera>());
            binding.Register("field of view", &GetFieldOfView, &SetFieldOfView);
            binding.Register("m_FocalLength", &GetFocalLength, &SetFocalLength);
            return &binding;
        }();
        return *s_Binding;
    }

    void RegisterCameraBinding(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<Camera>(), kCameraBindingNumber, &CameraProperties());
    }
} // namespace

void RegisterCameraAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterCameraBinding);
}

IAnimationBinding& GetCameraAnimationBinding()
{
    return CameraProperties();
}
