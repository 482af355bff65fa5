#include "KolviEngineInternal/Input/NativeInputSystem.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <cstring>

using KolviEngineInternal::Input::NativeInputSystem;
using UpdateType = KolviEngineInternal::Input::NativeInputUpdateType;

// clang-format off
XK_BEGIN_ENUM(KolviEngineInternal::Input::NativeInputUpdateType, "KolviEngine.InputModule.dll", "KolviEngineInternal.Input", "NativeInputUpdateType", xk::TA_Public)
    XK_ENUM_VALUE(Dynamic) XK_ENUM_VALUE(Fixed) XK_ENUM_VALUE(BeforeRender)
XK_END_CLASS()
XK_BEGIN_CLASS(NativeInputSystem::UpdateCallback, "KolviEngine.InputModule.dll", "", "UpdateCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(NativeInputSystem)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(NativeInputSystem::BeforeUpdateCallback, "KolviEngine.InputModule.dll", "", "BeforeUpdateCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(NativeInputSystem)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(NativeInputSystem::ShouldRunUpdateCallback, "KolviEngine.InputModule.dll", "", "ShouldRunUpdateCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(NativeInputSystem)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(NativeInputSystem::DeviceDiscoveredCallback, "KolviEngine.InputModule.dll", "", "DeviceDiscoveredCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(NativeInputSystem)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(NativeInputSystem, "KolviEngine.InputModule.dll", "KolviEngineInternal.Input", "NativeInputSystem", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(onUpdate, xk::FA_Public)
    XK_STATIC_FIELD(onBeforeUpdate, xk::FA_Public)
    XK_STATIC_FIELD(onShouldRunUpdate, xk::FA_Public)
    XK_STATIC_FIELD(s_OnDeviceDiscoveredCallback, xk::FA_Private)
    XK_CCTOR()
    XK_STATIC_METHOD_SIG(ShouldRunUpdate, void(UpdateType, bool&), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(NotifyDeviceDiscovered, void(int32_t, Ref<System::String>), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(NotifyBeforeUpdate, void(UpdateType), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(NotifyUpdate, void(UpdateType, void*), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(get_onDeviceDiscovered, Ref<NativeInputSystem::DeviceDiscoveredCallback>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(set_onDeviceDiscovered, void(Ref<NativeInputSystem::DeviceDiscoveredCallback>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_currentTime, double(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_currentTimeOffsetToRealtimeSinceStartup, double(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(AllocateDeviceId, int32_t(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(QueueInputEvent, void(void*), xk::MA_Public)
    XK_STATIC_METHOD_SIG(IOCTL, int64_t(int32_t, int32_t, void*, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SetPollingFrequency, void(float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Update, void(UpdateType), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_hasDeviceDiscoveredCallback, "KolviEngineInternal.Input.NativeInputSystem::set_hasDeviceDiscoveredCallback(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_currentTime, "KolviEngineInternal.Input.NativeInputSystem::get_currentTime()", double())
    XK_INTERNAL_CALL(get_currentTimeOffsetToRealtimeSinceStartup, "KolviEngineInternal.Input.NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup()", double())
    XK_INTERNAL_CALL(AllocateDeviceId, "KolviEngineInternal.Input.NativeInputSystem::AllocateDeviceId()", int32_t())
    XK_INTERNAL_CALL(QueueInputEvent, "KolviEngineInternal.Input.NativeInputSystem::QueueInputEvent(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(IOCTL, "KolviEngineInternal.Input.NativeInputSystem::IOCTL(System.Int32,System.Int32,System.IntPtr,System.Int32)", int64_t(int32_t, int32_t, void*, int32_t))
    XK_INTERNAL_CALL(SetPollingFrequency, "KolviEngineInternal.Input.NativeInputSystem::SetPollingFrequency(System.Single)", void(float))
    XK_INTERNAL_CALL(Update, "KolviEngineInternal.Input.NativeInputSystem::Update(KolviEngineInternal.Input.NativeInputUpdateType)", void(int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngineInternal::Input
{
    namespace
    {
        // The native record's count and used size, which the class may clear.
        constexpr size_t kEventCountOffset = sizeof(void*);
        constexpr size_t kSizeInBytesOffset = sizeof(void*) + sizeof(int32_t);
    } // namespace

    void NativeInputSystem::cctor()
    {
        XK_CALL(set_hasDeviceDiscoveredCallback)(0);
    }

    void NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType updateType, bool& retval)
    {
        retval = onShouldRunUpdate.raw() != nullptr ? onShouldRunUpdate->Invoke(updateType) : false;
    }

    void NativeInputSystem::NotifyDeviceDiscovered(int32_t deviceId, Ref<System::String> deviceDescriptor)
    {
        if (Ref<DeviceDiscoveredCallback> callback = s_OnDeviceDiscoveredCallback; callback.raw() != nullptr)
            callback->Invoke(deviceId, deviceDescriptor);
    }

    void NativeInputSystem::NotifyBeforeUpdate(NativeInputUpdateType updateType)
    {
        if (Ref<BeforeUpdateCallback> callback = onBeforeUpdate; callback.raw() != nullptr)
            callback->Invoke(updateType);
    }

    void NativeInputSystem::NotifyUpdate(NativeInputUpdateType updateType, void* eventBuffer)
    {
        if (Ref<UpdateCallback> callback = onUpdate; callback.raw() != nullptr)
        {
            callback->Invoke(updateType, eventBuffer);
            return;
        }
        // Nobody takes the events: they are dropped, from a record the back end must pass.
        if (eventBuffer == nullptr)
            xk::ThrowNullReference();
        const int32_t zero = 0;
        std::memcpy(static_cast<char*>(eventBuffer) + kEventCountOffset, &zero, sizeof(zero));
        std::memcpy(static_cast<char*>(eventBuffer) + kSizeInBytesOffset, &zero, sizeof(zero));
    }

    Ref<NativeInputSystem::DeviceDiscoveredCallback> NativeInputSystem::get_onDeviceDiscovered()
    {
        return s_OnDeviceDiscoveredCallback;
    }

    void NativeInputSystem::set_onDeviceDiscovered(Ref<DeviceDiscoveredCallback> value)
    {
        s_OnDeviceDiscoveredCallback = value;
        XK_CALL(set_hasDeviceDiscoveredCallback)(value.raw() != nullptr ? 1 : 0);
    }

    double NativeInputSystem::get_currentTime()
    {
        return XK_CALL(get_currentTime)();
    }

    double NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup()
    {
        return XK_CALL(get_currentTimeOffsetToRealtimeSinceStartup)();
    }

    int32_t NativeInputSystem::AllocateDeviceId()
    {
        return XK_CALL(AllocateDeviceId)();
    }

    void NativeInputSystem::QueueInputEvent(void* inputEvent)
    {
        XK_CALL(QueueInputEvent)(inputEvent);
    }

    int64_t NativeInputSystem::IOCTL(int32_t deviceId, int32_t code, void* data, int32_t sizeInBytes)
    {
        return XK_CALL(IOCTL)(deviceId, code, data, sizeInBytes);
    }

    void NativeInputSystem::SetPollingFrequency(float hertz)
    {
        XK_CALL(SetPollingFrequency)(hertz);
    }

    void NativeInputSystem::Update(NativeInputUpdateType updateType)
    {
        XK_CALL(Update)(int32_t(updateType));
    }
} // namespace KolviEngineInternal::Input
