#pragma once
// HID devices without a layout of their own: the support asks such a device for its report
// descriptor (the description's capabilities as JSON, the raw descriptor, or a descriptor the
// runtime parsed), and when its usage is a supported one (joystick, gamepad and multi-axis
// controller unless changed) registers a generated layout, with a matcher for devices like it,
// whose controls sit directly on the fields of the HID input report. Joysticks and gamepads
// get layouts based on "Joystick", other devices on "HID".
//
// Descriptors are outside input: the JSON forms go through the bounded JSON reader
// (ArgumentException) and raw bytes through the bounded report-descriptor parser; the
// parsed-descriptor answer is read only as far as its result says and never past its payload.
// A generated layout is built the first time it is loaded. Thread of the input system.

#include "input/Devices/InputDevice.h"
#include "input/Devices/InputDeviceCommands.h"
#include "input/HID/HIDDescriptor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputManager;
    struct InputDeviceDescription;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::HID
{
    enum class SimulationUsage : int32_t
    {
        kFlightSimulationDevice = 0x01,
        kAutomobileSimulationDevice = 0x02,
        kAileron = 0xB0,
        kElevator = 0xB8,
        kRudder = 0xBA,
        kThrottle = 0xBB,
        kAccelerator = 0xC4,
        kBrake = 0xC5,
        kSteering = 0xC8,
    };

    // The descriptor in its JSON form: the field names as keys, pretty printed.
    std::string ToJson(const HIDDeviceDescriptor& descriptor);
    // ArgumentException for text that is not such an object (the bounded reader's limits).
    HIDDeviceDescriptor FromJson(std::string_view json);

#pragma pack(push, 4)
    // The size of the raw report descriptor (0 or less: none).
    struct QueryHIDReportDescriptorSizeCommand
    {
        static constexpr Utilities::FourCC Type{'H', 'I', 'D', 'S'};
        InputDeviceCommand baseCommand{Type, int32_t(InputDeviceCommand::kBaseCommandSize)};
    };
#pragma pack(pop)
    // The raw report descriptor into a payload of its size; the bytes written.
    struct QueryHIDReportDescriptorCommand
    {
        static constexpr Utilities::FourCC Type{'H', 'I', 'D', 'D'};
    };
    // The runtime's parsed descriptor as UTF-8 JSON into a 2 MiB payload; the bytes written,
    // negative for failure.
    struct QueryHIDParsedReportDescriptorCommand
    {
        static constexpr Utilities::FourCC Type{'H', 'I', 'D', 'P'};
        static constexpr int32_t kMaxPayloadSize = 2 * 1024 * 1024;
    };

    struct HIDPageUsage
    {
        UsagePage page = UsagePage::kUndefined;
        int32_t usage = 0;
        friend bool operator==(const HIDPageUsage&, const HIDPageUsage&) = default;
    };

    // Sends a command to the device a description came from; the runtime's result.
    using CommandExecutor = std::function<int64_t(InputDeviceCommand&)>;

    class HID : public InputDevice
    {
      public:
        // The interface name of HID devices and the layout of generated non-joystick ones.
        static constexpr const char* kLayoutName = "HID";
        static constexpr Utilities::FourCC kStateFormat{'H', 'I', 'D', ' '};

        // From the description's capabilities on first use (all zero without any); the JSON
        // reader's exception for capabilities that are no descriptor.
        const HIDDeviceDescriptor& hidDescriptor();

        // ArgumentException for a description of another interface.
        static HIDDeviceDescriptor ReadHIDDeviceDescriptor(InputDeviceDescription& description,
                                                           const CommandExecutor& executor);
        // The manager's layout-finding hook: a generated layout's name, registered with the
        // manager, for a HID device no layout matched; none otherwise.
        static std::optional<std::string> OnFindLayoutForDevice(InputManager& manager,
                                                                InputDeviceDescription& description,
                                                                const std::string& matchedLayout,
                                                                const CommandExecutor& executor);
        static std::string UsagePageToString(UsagePage page);
        // Empty for pages other than generic desktop and simulation, and unnamed usages.
        static std::string UsageToString(UsagePage page, int32_t usage);

        bool m_HaveParsedHIDDescriptor = false;
        HIDDeviceDescriptor m_HIDDescriptor;
    };

    // One generated layout: its JSON is made from the descriptor when the layout is loaded.
    struct HIDLayoutBuilder
    {
        std::string displayName;
        HIDDeviceDescriptor hidDescriptor;
        std::string parentLayout;
        std::string deviceType;

        // The layout's JSON under `layoutName`.
        std::string Build(const std::string& layoutName) const;
    };

    // The per-element decisions of a generated layout (Input elements only).
    std::optional<std::string> DetermineLayout(const HIDElementDescriptor& element);
    std::string DetermineName(const HIDElementDescriptor& element);
    std::string DetermineDisplayName(const HIDElementDescriptor& element);
    Utilities::FourCC DetermineFormat(const HIDElementDescriptor& element);
    std::vector<std::string> DetermineUsages(const HIDElementDescriptor& element);
    std::string DetermineParameters(const HIDElementDescriptor& element);
    std::string DetermineAxisNormalizationParameters(const HIDElementDescriptor& element);
    std::string DetermineProcessors(const HIDElementDescriptor& element);
    std::optional<int32_t> DetermineDefaultState(const HIDElementDescriptor& element);
    bool IsUsableElement(const HIDElementDescriptor& element);

    namespace HIDSupport
    {
        const std::vector<HIDPageUsage>& supportedHIDUsages();
        // Reported devices without a device are tried again (newly supported ones appear) and
        // the layouts of HID devices whose usage left the list go, with their devices.
        void SetSupportedHIDUsages(InputManager& manager, std::vector<HIDPageUsage> usages);
        // The default usages, the "HID" device class and layout, and the layout-finding hook.
        void Initialize(InputManager& manager);
    } // namespace HIDSupport
} // namespace KolviEngine::InputSystem::HID
