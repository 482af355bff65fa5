#pragma once
// Processors turn a control's raw value into what readers see: dead zones, clamping,
// normalising, inverting, scaling, and sensor readings made screen-relative. A control keeps
// an ordered list and applies it on every read. Processors are stateless; their parameters
// are set by name (ignoring case) from a layout's or binding's processor list
// ("stickDeadzone(min=0.2)"). A deadzone bound of 0 stands for the settings' default.
// Thread of the input updates.

#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/TypeTable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    struct Vector2
    {
        float x = 0, y = 0;
    };
    struct Vector3
    {
        float x = 0, y = 0, z = 0;
    };
    struct Quaternion
    {
        float x = 0, y = 0, z = 0, w = 1;
    };

    // When queued events are processed (the update types the manager runs).
    enum class EventProcessingMode : int32_t
    {
        InDynamicUpdate = 1,
        InFixedUpdate = 2,
        Manually = 3,
    };

    // The package-wide tunables; the manager applies them (InputManager::ApplySettings).
    struct InputSettings
    {
        // Layout names of the devices the application uses; empty for every device.
        std::vector<std::string> supportedDevices;
        // 0 is corrected to InDynamicUpdate when applied; other values outside 1..3 are refused.
        EventProcessingMode updateMode = EventProcessingMode::InDynamicUpdate;
        bool noiseFilterEnabled = false;
        float defaultDeadzoneMin = 0.125f;
        float defaultDeadzoneMax = 0.925f;
        bool compensateForScreenOrientation = true;
        float defaultPressPoint = 0.5f;
        float defaultTapTime = 0.2f;
        float multiTapDelayTime = 0.75f;
        float tapRadius = 5.0f;
        float defaultSlowTapTime = 0.5f;
        float defaultHoldTime = 0.4f;
        static InputSettings& current();
    };

    enum class ProcessorValueType
    {
        Float,
        Vector2,
        Vector3,
        Quaternion,
    };

    class InputProcessor
    {
      public:
        virtual ~InputProcessor() = default;
        virtual ProcessorValueType valueType() const = 0;
        // False when the processor has no parameter of that name.
        virtual bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value);
    };

    template <class T> class InputProcessorOf : public InputProcessor
    {
      public:
        virtual T Process(T value, const void* control) const = 0;
    };

    class AxisDeadzoneProcessor final : public InputProcessorOf<float>
    {
      public:
        float min = 0, max = 0;
        float minOrDefault() const { return min == 0.0f ? InputSettings::current().defaultDeadzoneMin : min; }
        float maxOrDefault() const { return max == 0.0f ? InputSettings::current().defaultDeadzoneMax : max; }
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const void* control) const override;
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class StickDeadzoneProcessor final : public InputProcessorOf<Vector2>
    {
      public:
        float min = 0, max = 0;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const void* control) const override;
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class ClampProcessor final : public InputProcessorOf<float>
    {
      public:
        float min = 0, max = 0;
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const void*) const override { return value < min ? min : value > max ? max : value; }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class InvertProcessor final : public InputProcessorOf<float>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const void*) const override { return -value; }
    };

    class InvertVector2Processor final : public InputProcessorOf<Vector2>
    {
      public:
        bool invertX = true, invertY = true;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const void*) const override
        {
            return {invertX ? -value.x : value.x, invertY ? -value.y : value.y};
        }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class InvertVector3Processor final : public InputProcessorOf<Vector3>
    {
      public:
        bool invertX = true, invertY = true, invertZ = true;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const void*) const override
        {
            return {invertX ? -value.x : value.x, invertY ? -value.y : value.y, invertZ ? -value.z : value.z};
        }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class NormalizeProcessor final : public InputProcessorOf<float>
    {
      public:
        float min = 0, max = 0, zero = 0;
        static float Normalize(float value, float min, float max, float zero);
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const void*) const override { return Normalize(value, min, max, zero); }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class NormalizeVector2Processor final : public InputProcessorOf<Vector2>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const void*) const override;
    };

    class NormalizeVector3Processor final : public InputProcessorOf<Vector3>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const void*) const override;
    };

    class ScaleProcessor final : public InputProcessorOf<float>
    {
      public:
        float factor = 1.0f;
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const void*) const override { return value * factor; }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class ScaleVector2Processor final : public InputProcessorOf<Vector2>
    {
      public:
        float x = 1.0f, y = 1.0f;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const void*) const override { return {value.x * x, value.y * y}; }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class ScaleVector3Processor final : public InputProcessorOf<Vector3>
    {
      public:
        float x = 1.0f, y = 1.0f, z = 1.0f;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const void*) const override { return {value.x * x, value.y * y, value.z * z}; }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    // Screen orientation as the runtime reports it: 2 portrait upside down, 3 and 4 the
    // landscape orientations; anything else leaves values as they are.
    class CompensateDirectionProcessor final : public InputProcessorOf<Vector3>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const void*) const override;
    };

    class CompensateRotationProcessor final : public InputProcessorOf<Quaternion>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Quaternion; }
        Quaternion Process(Quaternion value, const void*) const override;
    };

    using ProcessorTable = Utilities::TypeTable<InputProcessor>;

    namespace InputProcessorRegistry
    {
        // The package's processors under their binding names ("clamp", "stickDeadzone", ...).
        void RegisterBuiltIns(ProcessorTable& table);
        // The table names resolve against: the current manager's (it installs its own); the
        // built-ins alone while no manager exists.
        void Install(const ProcessorTable* table);
        const ProcessorTable* installed();
        // Null for a name no processor is registered under (ignoring case).
        std::unique_ptr<InputProcessor> Create(std::string_view name);
        // A processor list ("a(x=1),b"); ArgumentException naming an unknown processor or a
        // parameter the processor does not have.
        std::vector<std::unique_ptr<InputProcessor>> CreateList(std::string_view text);
    } // namespace InputProcessorRegistry

    // The runtime's screen orientation; installed by the runtime bridge (0 without one).
    namespace InputScreen
    {
        int32_t orientation();
        void Install(int32_t (*orientation)());
    } // namespace InputScreen
} // namespace KolviEngine::InputSystem
