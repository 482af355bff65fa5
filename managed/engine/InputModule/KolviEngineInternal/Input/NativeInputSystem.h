#pragma once
// KolviEngineInternal.Input.NativeInputSystem (image "KolviEngine.InputModule.dll"): the
// bridge between the engine's native input back end and the input package. The package puts
// its callbacks in the static fields; the back end calls ShouldRunUpdate,
// NotifyDeviceDiscovered, NotifyBeforeUpdate and NotifyUpdate, in that order, at each input
// update; the package drives the back end through the internal calls. Nothing here decides
// about input: without a should-run callback no update runs, and without an update callback
// the queued events are dropped.
//
// Main thread. Exceptions of a callback propagate to the native caller.

#include "xk/delegate.h"
#include "xk/string.h"

namespace KolviEngineInternal::Input
{
    using xk::Ref;

    enum class NativeInputUpdateType : int32_t
    {
        Dynamic = 1,
        Fixed = 2,
        BeforeRender = 4,
    };

    class NativeInputSystem : public System::Object
    {
        XK_CLASS(NativeInputSystem, System::Object)
      public:
        // (update type, pointer to the native event buffer record)
        class UpdateCallback : public xk::DelegateOf<void(NativeInputUpdateType, void*)>
        {
            XK_CLASS(UpdateCallback, xk::DelegateOf<void(NativeInputUpdateType, void*)>)
        };
        class BeforeUpdateCallback : public xk::DelegateOf<void(NativeInputUpdateType)>
        {
            XK_CLASS(BeforeUpdateCallback, xk::DelegateOf<void(NativeInputUpdateType)>)
        };
        class ShouldRunUpdateCallback : public xk::DelegateOf<bool(NativeInputUpdateType)>
        {
            XK_CLASS(ShouldRunUpdateCallback, xk::DelegateOf<bool(NativeInputUpdateType)>)
        };
        class DeviceDiscoveredCallback : public xk::DelegateOf<void(int32_t, Ref<System::String>)>
        {
            XK_CLASS(DeviceDiscoveredCallback, xk::DelegateOf<void(int32_t, Ref<System::String>)>)
        };

        static inline constinit Ref<UpdateCallback> onUpdate;
        static inline constinit Ref<BeforeUpdateCallback> onBeforeUpdate;
        static inline constinit Ref<ShouldRunUpdateCallback> onShouldRunUpdate;
        static inline constinit Ref<DeviceDiscoveredCallback> s_OnDeviceDiscoveredCallback;

        // The static constructor: the back end learns that no discovery callback is set.
        static void cctor();

        // Called by the back end.
        static void ShouldRunUpdate(NativeInputUpdateType updateType, bool& retval);
        static void NotifyDeviceDiscovered(int32_t deviceId, Ref<System::String> deviceDescriptor);
        static void NotifyBeforeUpdate(NativeInputUpdateType updateType);
        static void NotifyUpdate(NativeInputUpdateType updateType, void* eventBuffer);

        // Called by the package.
        static Ref<DeviceDiscoveredCallback> get_onDeviceDiscovered();
        static void set_onDeviceDiscovered(Ref<DeviceDiscoveredCallback> value);
        static double get_currentTime();
        static double get_currentTimeOffsetToRealtimeSinceStartup();
        static int32_t AllocateDeviceId();
        static void QueueInputEvent(void* inputEvent);
        static int64_t IOCTL(int32_t deviceId, int32_t code, void* data, int32_t sizeInBytes);
        static void SetPollingFrequency(float hertz);
        static void Update(NativeInputUpdateType updateType);
    };
} // namespace KolviEngineInternal::Input

XK_ENUM_DECL(KolviEngineInternal::Input::NativeInputUpdateType)
