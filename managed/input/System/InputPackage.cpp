#include "input/System/InputPackage.h"

#include "input/Utilities/InputLog.h"

#include <memory>

namespace KolviEngine::InputSystem::InputPackage
{
    namespace
    {
        std::unique_ptr<InputManager>& Instance()
        {
            static std::unique_ptr<InputManager> instance;
            return instance;
        }
    } // namespace

    InputManager& manager()
    {
        std::unique_ptr<InputManager>& instance = Instance();
        if (instance == nullptr)
            instance = std::make_unique<InputManager>();
        return *instance;
    }

    bool exists()
    {
        return Instance() != nullptr;
    }

    void SetCommandHandler(InputDevice::CommandHandler handler)
    {
        manager().SetCommandHandler(std::move(handler));
    }

    InputDevice* OnDeviceDiscovered(int32_t deviceId, std::string_view descriptionJson)
    {
        InputManager& input = manager();
        try
        {
            const InputDeviceDescription description = InputDeviceDescription::FromJson(descriptionJson);
            const InternedString layout = input.FindLayoutForDevice(description);
            if (layout.isEmpty())
            {
                InputLog::Error("no layout for input device " + std::to_string(deviceId) + " (" +
                                description.ToString() + ")");
                return nullptr;
            }
            return &input.AddDevice(layout.ToString(), description, deviceId);
        }
        catch (const std::exception& error)
        {
            InputLog::Error("could not add input device " + std::to_string(deviceId) + ": " + error.what());
            return nullptr;
        }
    }

    void OnUpdate(InputUpdateType updateType, const LowLevel::InputEventBuffer& events)
    {
        manager().Update(updateType, events);
    }

    void Shutdown()
    {
        Instance().reset();
    }
} // namespace KolviEngine::InputSystem::InputPackage
