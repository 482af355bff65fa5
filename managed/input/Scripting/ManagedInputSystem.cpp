#include "Scripting/ManagedInputSystem.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/RuntimeInitializeOnLoadMethodAttribute.h"
#include "KolviEngine/Time.h"
#include "Scripting/ManagedInputSettings.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InputLog.h"
#include "xk/register.h"

#include <algorithm>
#include <cstring>
#include <string>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::InputSystem::ManagedInputSystem, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "InputSystem", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(InitializeInPlayer, xk::MA_Private, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
    XK_METHOD(OnFocusChanged, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem
{
    using KolviEngineInternal::Input::NativeInputSystem;
    using KolviEngineInternal::Input::NativeInputUpdateType;

    namespace
    {
        // The back end's record of one update's events (Modules/Input/InputEventRecord.h).
        struct NativeEventBufferRecord
        {
            void* eventBuffer;
            int32_t eventCount;
            int32_t sizeInBytes;
            int32_t capacityInBytes;
        };
    } // namespace

    namespace
    {
        // A fixed update runs to its fixed step's time, on the input clock.
        double TimeForFixedUpdate()
        {
            return double(KolviEngine::Time::get_fixedUnscaledTime()) +
                   NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup();
        }

        // The bundle's settings: the first InputSettings object loaded, else the defaults.
        void InstallSettings()
        {
            xk::Ref<ManagedInputSettings> settings;
            xk::Ref<xk::Array<xk::Ref<ManagedInputSettings>>> loaded =
                KolviEngine::Resources::FindObjectsOfTypeAll<ManagedInputSettings>();
            if (loaded.raw() != nullptr && loaded->get_Length() > 0)
                settings = (*loaded)[0];
            else
                settings = KolviEngine::ScriptableObject::CreateInstance<ManagedInputSettings>();
            try
            {
                ManagedInputSettings::set_active(settings);
            }
            catch (const std::exception& error)
            {
                InputLog::Error(std::string("input settings refused: ") + error.what());
            }
        }
    } // namespace

    void ManagedInputSystem::InitializeInPlayer()
    {
        InputRuntimeClock::Install(&NativeInputSystem::get_currentTime,
                                   &NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup,
                                   &TimeForFixedUpdate);
        InstallSettings();
        KolviEngine::Application::add_focusChanged(
            xk::MakeDelegate<System::Action1<bool>>(&ManagedInputSystem::OnFocusChanged));
        InputPackage::SetCommandHandler(
            [](int32_t deviceId, InputDeviceCommand& command) -> int64_t
            { return NativeInputSystem::IOCTL(deviceId, command.type.ToInt32(), &command, command.sizeInBytes); });
        NativeInputSystem::onShouldRunUpdate =
            xk::MakeDelegate<NativeInputSystem::ShouldRunUpdateCallback>(&ManagedInputSystem::ShouldRunUpdate);
        NativeInputSystem::onUpdate =
            xk::MakeDelegate<NativeInputSystem::UpdateCallback>(&ManagedInputSystem::OnUpdate);
        NativeInputSystem::set_onDeviceDiscovered(
            xk::MakeDelegate<NativeInputSystem::DeviceDiscoveredCallback>(&ManagedInputSystem::OnDeviceDiscovered));
    }

    bool ManagedInputSystem::ShouldRunUpdate(NativeInputUpdateType updateType)
    {
        // The bridge class's static constructor, which runs when the back end first calls
        // into the class (after this package set its callbacks), tells the back end that no
        // discovery callback is set: say again that one is, before the update announces the
        // devices registered so far.
        NativeInputSystem::set_onDeviceDiscovered(NativeInputSystem::get_onDeviceDiscovered());
        // Events are processed in the updates the settings' update mode names (once a frame,
        // in the dynamic update, by default); the back end keeps those that arrive around the
        // other updates until then.
        const int32_t mask = InputPackage::manager().updateMask() & ~int32_t(InputUpdateType::Editor);
        return (int32_t(updateType) & mask) != 0;
    }

    void ManagedInputSystem::OnUpdate(NativeInputUpdateType updateType, void* eventBuffer)
    {
        auto* record = static_cast<NativeEventBufferRecord*>(eventBuffer);
        if (record == nullptr)
            return;
        LowLevel::InputEventBuffer events(static_cast<LowLevel::InputEvent*>(record->eventBuffer),
                                          record->eventBuffer != nullptr ? record->eventCount : 0, record->sizeInBytes,
                                          record->capacityInBytes);
        InputPackage::OnUpdate(InputUpdateType(int32_t(updateType)), events);
        // What the update held back stays packed at the buffer's start; the back end puts
        // new events behind it.
        record->eventCount = events.eventCount();
        record->sizeInBytes = int32_t(std::max<int64_t>(events.sizeInBytes(), 0));
    }

    void ManagedInputSystem::OnFocusChanged(bool focus)
    {
        InputPackage::manager().OnFocusChanged(focus, KolviEngine::Application::get_runInBackground());
    }

    void ManagedInputSystem::OnDeviceDiscovered(int32_t deviceId, xk::Ref<System::String> description)
    {
        std::string json;
        if (description.raw() != nullptr)
        {
            json.resize(size_t(description->get_Length()) * 3);
            json.resize(xk::Utf16ToUtf8(description->data(), description->get_Length(), json.data()));
        }
        InputPackage::OnDeviceDiscovered(deviceId, json);
    }
} // namespace KolviEngine::InputSystem
