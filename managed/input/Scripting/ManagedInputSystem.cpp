#include "Scripting/ManagedInputSystem.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/RuntimeInitializeOnLoadMethodAttribute.h"
#include "KolviEngine/Time.h"
#include "Scripting/ManagedInputSettings.h"
#include "Scripting/NativeInputRuntime.h"
#include "input/System/InputPackage.h"
#include "input/Traces/InputEventTrace.h"
#include "input/Utilities/InputLog.h"
#include "xk/register.h"

#include <algorithm>
#include <cstring>
#include <string>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::InputSystem::ManagedInputSystem, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "InputSystem", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(InitializeInPlayer, xk::MA_Private, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
    XK_METHOD(get_settings, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(set_settings, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem
{
    namespace
    {
        // The runtime the package's callbacks are on.
        LowLevel::IInputRuntime* g_BoundRuntime = nullptr;

        // The bundle's settings: the first InputSettings object loaded, else the defaults.
        xk::Ref<ManagedInputSettings> BundleSettings()
        {
            xk::Ref<xk::Array<xk::Ref<ManagedInputSettings>>> loaded =
                KolviEngine::Resources::FindObjectsOfTypeAll<ManagedInputSettings>();
            if (loaded.raw() != nullptr && loaded->get_Length() > 0)
                return (*loaded)[0];
            return KolviEngine::ScriptableObject::CreateInstance<ManagedInputSettings>();
        }

        void InstallSettings(const xk::Ref<ManagedInputSettings>& settings)
        {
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
        // Saved traces say which platform wrote them.
        LowLevel::InputEventTrace::InstallRuntimePlatform(
            [] { return int32_t(KolviEngine::Application::get_platform()); });
        Initialize(NativeInputRuntime::instance(), BundleSettings());
    }

    void ManagedInputSystem::Initialize(LowLevel::IInputRuntime& runtime, xk::Ref<ManagedInputSettings> settings)
    {
        LowLevel::InputRuntime::Install(&runtime);
        InputPackage::EnsureInitialized();
        // The settings are applied with the back end bound: what applying sends to devices
        // (enabling those the settings now support) reaches the runtime, not the refusing
        // handler a manager starts with.
        InstallOn(runtime);
        InstallSettings(settings);
    }

    xk::Ref<ManagedInputSettings> ManagedInputSystem::get_settings()
    {
        return ManagedInputSettings::get_active();
    }

    void ManagedInputSystem::set_settings(xk::Ref<ManagedInputSettings> value)
    {
        ManagedInputSettings::set_active(value);
    }

    void ManagedInputSystem::InstallOn(LowLevel::IInputRuntime& runtime)
    {
        if (g_BoundRuntime != nullptr)
        {
            // The old runtime would otherwise keep calling into the package beside the new one.
            g_BoundRuntime->set_onUpdate(nullptr);
            g_BoundRuntime->set_onBeforeUpdate(nullptr);
            g_BoundRuntime->set_onDeviceDiscovered(nullptr);
            g_BoundRuntime->set_onPlayerFocusChanged(nullptr);
            g_BoundRuntime->set_onShouldRunUpdate(nullptr);
        }
        else
        {
            InputPackage::manager().TakeApplicationFocus(KolviEngine::Application::get_isFocused());
        }
        g_BoundRuntime = &runtime;
        InputPackage::SetCommandHandler([&runtime](int32_t deviceId, InputDeviceCommand& command)
                                        { return runtime.DeviceCommand(deviceId, &command); });
        runtime.set_onUpdate(
            [&runtime](InputUpdateType updateType, LowLevel::InputEventBuffer& events)
            {
                // A package shut down stays down: the back end's next frame must not quietly
                // make a new manager with none of the settings or devices the old one had.
                if (!InputPackage::exists())
                    return;
                LowLevel::InputRuntime::currentTimeOffsetToRealtimeSinceStartup =
                    runtime.currentTimeOffsetToRealtimeSinceStartup();
                InputPackage::OnUpdate(updateType, events);
            });
        runtime.set_onDeviceDiscovered(
            [](int32_t deviceId, std::string_view description)
            {
                if (InputPackage::exists())
                    InputPackage::OnDeviceDiscovered(deviceId, description);
            });
        runtime.set_onPlayerFocusChanged(
            [&runtime](bool focus)
            {
                if (InputPackage::exists())
                    InputPackage::manager().OnFocusChanged(focus, runtime.runInBackground());
            });
        runtime.set_onShouldRunUpdate(
            [](InputUpdateType updateType)
            {
                if (!InputPackage::exists())
                    return false;
                // Events are processed in the updates the settings' update mode names (once a
                // frame, in the dynamic update, by default); the back end keeps those that
                // arrive around the other updates until then.
                const int32_t mask = InputPackage::manager().updateMask() & ~int32_t(InputUpdateType::Editor);
                return (int32_t(updateType) & mask) != 0;
            });
        runtime.set_pollingFrequency(InputPackage::manager().pollingFrequency());
    }

    LowLevel::IInputRuntime* ManagedInputSystem::boundRuntime()
    {
        return g_BoundRuntime;
    }

    void ManagedInputSystem::UninstallFrom(LowLevel::IInputRuntime& runtime)
    {
        if (g_BoundRuntime != &runtime)
            return;
        runtime.set_onUpdate(nullptr);
        runtime.set_onDeviceDiscovered(nullptr);
        runtime.set_onBeforeUpdate(nullptr);
        runtime.set_onPlayerFocusChanged(nullptr);
        runtime.set_onShouldRunUpdate(nullptr);
        // Commands have no back end to go to any more (the manager raises for a missing runtime).
        InputPackage::SetCommandHandler(nullptr);
        g_BoundRuntime = nullptr;
        if (LowLevel::InputRuntime::instance == &runtime)
            LowLevel::InputRuntime::Install(nullptr);
    }
} // namespace KolviEngine::InputSystem
