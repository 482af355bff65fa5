#pragma once
// XR devices from the engine's XR input bridge: it reports each device with the interface
// "XRInputV1" and a capabilities JSON listing the device's input features. Without a layout of
// its own, a device gets one built from that list (the layout builder below): one control per
// feature at the offset the bridge writes it, on the generic headset or controller layout its
// role gives. The generic tracked device (position, rotation, tracking state) is their base.
//
// The capabilities are outside input: they go through the bounded JSON reader and a text that
// is no descriptor offers no layout. Thread of the input system.

#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputDeviceCommands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputManager;
    struct InputDeviceDescription;
    class QuaternionControl;
    class Vector3Control;
    class IntegerControl;
    namespace Layouts
    {
        class InputControlLayout;
    }
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::XR
{
    enum class XRDeviceRole : int32_t
    {
        Unknown = 0,
        Generic = 1,
        LeftHanded = 2,
        RightHanded = 3,
        GameController = 4,
        TrackingReference = 5,
        HardwareTracker = 6,
    };

    enum class FeatureType : int32_t
    {
        Custom = 0,
        Boolean = 1,
        DiscreteStates = 2,
        Axis1D = 3,
        Axis2D = 4,
        Axis3D = 5,
        Rotation = 6,
        Hand = 7,
        Bone = 8,
        Eyes = 9,
    };

    struct UsageHint
    {
        std::string content;
    };

    struct XRFeatureDescriptor
    {
        std::string name;
        std::vector<UsageHint> usageHints;
        FeatureType featureType = FeatureType::Custom;
        uint32_t customSize = 0;
    };

    struct XRDeviceDescriptor
    {
        std::string deviceName;
        std::string manufacturer;
        std::string serialNumber;
        XRDeviceRole deviceRole = XRDeviceRole::Unknown;
        int32_t deviceId = 0;
        std::vector<XRFeatureDescriptor> inputFeatures;

        // ArgumentException for text that is no JSON object (the bounded reader's limits);
        // unknown keys are ignored.
        static XRDeviceDescriptor FromJson(std::string_view json);
        std::string ToJson() const;
    };

    // The bytes of state one feature of this type takes.
    uint32_t FeatureSize(const XRFeatureDescriptor& feature);
    // Letters and digits (and '/' with allowPaths) of the text, in order.
    std::string SanitizeString(std::string_view text, bool allowPaths = false);
    // The name of the layout's control that has `name` as an alias; `name` otherwise.
    std::string ConvertPotentialAliasToName(const Layouts::InputControlLayout& layout, const std::string& name);

    // The generic tracked device: where it is, which way it faces, whether it is tracked.
    class TrackedDevice : public InputDevice
    {
      public:
        IntegerControl* trackingState = nullptr;
        ButtonControl* isTracked = nullptr;
        Vector3Control* devicePosition = nullptr;
        QuaternionControl* deviceRotation = nullptr;

      protected:
        void FinishSetup() override;
    };

    class XRHMD : public TrackedDevice
    {
      public:
        Vector3Control* centerEyePosition = nullptr;
        QuaternionControl* centerEyeRotation = nullptr;
        Vector3Control* leftEyePosition = nullptr;
        QuaternionControl* leftEyeRotation = nullptr;
        Vector3Control* rightEyePosition = nullptr;
        QuaternionControl* rightEyeRotation = nullptr;

      protected:
        void FinishSetup() override;
    };

    // A headset that reports its per-eye texture size in its description's capabilities text
    // ({"version":1,"eyeTextureWidth":W,"eyeTextureHeight":H}), read on first use. Its head
    // pose repeats the centre eye's controls.
    class XRDeviceWithCapabilities : public XRHMD
    {
      public:
        Vector3Control* headPosition = nullptr;
        QuaternionControl* headRotation = nullptr;

        // 0 without a capabilities text or without the value in it. The text is read once,
        // by the bounded JSON reader (its ArgumentException for text that is no object).
        int32_t eyeTextureWidth();
        int32_t eyeTextureHeight();

      protected:
        void FinishSetup() override;

      private:
        void ReadCapabilities();
        int32_t m_EyeTextureWidth = 0;
        int32_t m_EyeTextureHeight = 0;
        bool m_CapabilitiesRead = false;
    };

    class XRController : public TrackedDevice
    {
      public:
        // The most recently updated controller carrying the "LeftHand" / "RightHand" usage in the
        // manager; null for none.
        static XRController* leftHand(InputManager& manager);
        static XRController* rightHand(InputManager& manager);

      protected:
        // The role in the capabilities gives the hand usage (the reader's exception for text
        // that is no descriptor).
        void FinishSetup() override;
    };

    class XRControllerWithRumble : public XRController
    {
      public:
        // An "XHI0" impulse on motor channel 0.
        int64_t SendImpulse(float amplitude, float duration);
    };

#pragma pack(push, 4)
    struct SendHapticImpulseCommand
    {
        static constexpr Utilities::FourCC Type{'X', 'H', 'I', '0'};
        InputDeviceCommand baseCommand{Type, 20};
        int32_t channel = 0;
        float amplitude = 0;
        float duration = 0;
    };
    struct StopAllHapticsCommand
    {
        static constexpr Utilities::FourCC Type{'X', 'H', 'S', '0'};
        InputDeviceCommand baseCommand{Type, 16};
        uint64_t reserved = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(SendHapticImpulseCommand) == 20, "an impulse record is 20 bytes");
    static_assert(sizeof(StopAllHapticsCommand) == 16, "a stop record is 16 bytes");

    // A skeletal bone as a feature reports it: 32 bytes, the children at 0, 4 and 16.
    struct BoneRecord
    {
        int32_t parentBoneIndex = 0;
        Vector3 position;
        Quaternion rotation;
    };

    // Eye tracking as a feature reports it: 76 bytes, the children in field order.
    struct EyesRecord
    {
        Vector3 leftEyePosition;
        Quaternion leftEyeRotation;
        Vector3 rightEyePosition;
        Quaternion rightEyeRotation;
        Vector3 fixationPoint;
        float leftEyeOpenAmount = 0;
        float rightEyeOpenAmount = 0;
    };

    // The compound controls read and write their records through their children, each at its
    // own offset in the control's state (the "Bone" and "Eyes" control layouts).
    class BoneControl final : public TypedInputControl<BoneRecord>
    {
      public:
        BoneControl();
        IntegerControl* parentBoneIndex = nullptr;
        Vector3Control* position = nullptr;
        QuaternionControl* rotation = nullptr;
        BoneRecord ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(BoneRecord value, void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    class EyesControl final : public TypedInputControl<EyesRecord>
    {
      public:
        EyesControl();
        Vector3Control* leftEyePosition = nullptr;
        QuaternionControl* leftEyeRotation = nullptr;
        Vector3Control* rightEyePosition = nullptr;
        QuaternionControl* rightEyeRotation = nullptr;
        Vector3Control* fixationPoint = nullptr;
        AxisControl* leftEyeOpenAmount = nullptr;
        AxisControl* rightEyeOpenAmount = nullptr;
        EyesRecord ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(EyesRecord value, void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

#pragma pack(push, 4)
    // What a device answers of its buffered haptics: three values it fills in.
    struct HapticCapabilities
    {
        uint32_t numChannels = 0;
        uint32_t frequencyHz = 0;
        uint32_t maxBufferSize = 0;
    };
    struct GetHapticCapabilitiesCommand
    {
        static constexpr Utilities::FourCC Type{'X', 'H', 'C', '0'};
        InputDeviceCommand baseCommand{Type, 20};
        HapticCapabilities capabilities;
    };
    struct SendBufferedHapticCommand
    {
        static constexpr Utilities::FourCC Type{'X', 'H', 'U', '0'};
        static constexpr int32_t kMaxHapticBufferSize = 1024;
        InputDeviceCommand baseCommand{Type, 1040};
        int32_t channel = 0;
        int32_t bufferSize = 0;
        uint8_t buffer[kMaxHapticBufferSize] = {};

        // The first 1,024 bytes of `samples` at most (ArgumentNullException for none); the
        // rest of the buffer stays zero.
        static SendBufferedHapticCommand Create(const uint8_t* samples, size_t count);
    };
#pragma pack(pop)
    static_assert(sizeof(GetHapticCapabilitiesCommand) == 20, "a capabilities query is 20 bytes");
    static_assert(sizeof(SendBufferedHapticCommand) == 1040, "a buffered haptics record is 1,040 bytes");

    // Sample buffers for a device's haptics. The capabilities are asked once, when made (zero
    // when the device does not answer).
    struct BufferedRumble
    {
        HapticCapabilities capabilities;
        InputDevice* device = nullptr;

        // ArgumentNullException for no device.
        explicit BufferedRumble(InputDevice* device);
        // The device's answer is not looked at: haptics are a request.
        void EnqueueRumble(const std::vector<uint8_t>& samples);
    };

    struct XRLayoutBuilder
    {
        std::string parentLayout;
        std::string interfaceName;
        XRDeviceDescriptor descriptor;

        // The layout's JSON under `layoutName`; the parent (when named) is loaded from the
        // collection to turn feature names that are its aliases into its control names.
        std::string Build(const std::string& layoutName, const Layouts::InputControlLayout* parent) const;

        // The manager's layout-finding hook: a layout built from the capabilities of an XR
        // device, registered with the manager; none for another interface or no descriptor.
        static std::optional<std::string> OnFindLayoutForDevice(InputManager& manager,
                                                                InputDeviceDescription& description,
                                                                const std::string& matchedLayout);
    };

    namespace XRSupport
    {
        // The bridge's interface (features aligned to 4 bytes where 4 or more) and the packed one.
        inline constexpr const char* interfaceName = "XRInputV1";
        inline constexpr const char* packedInterfaceName = "XRInput";
        // The tracked device, headset and controller classes and layouts, the vendors' ones, and
        // the hook.
        void Initialize(InputManager& manager);
    } // namespace XRSupport
} // namespace KolviEngine::InputSystem::XR
