#pragma once
// Processors turn a control's raw value into what readers see: dead zones, clamping,
// normalising, inverting, scaling, and sensor readings made screen-relative. A control keeps
// an ordered list and applies it on every read. Processors are stateless; their parameters
// are set by name (ignoring case) from a layout's or binding's processor list
// ("stickDeadzone(min=0.2)"). A deadzone bound of 0 stands for the settings' default.
// Thread of the input updates.

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/NameAndParameters.h"
#include "input/Utilities/TypeTable.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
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

    class InputControl;

    // The root of every processor, for code that does not know a control's value type: it
    // runs a processor on a value held as std::any (the boxed form of a value here) or in
    // raw memory. TypedInputProcessor<TValue> implements both over its typed Process.
    class InputProcessor
    {
      public:
        virtual ~InputProcessor() = default;
        virtual ProcessorValueType valueType() const = 0;
        // False when the processor has no parameter of that name.
        virtual bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value);

        // The processed value, of the processor's value type. ArgumentNullException for an
        // empty value, ArgumentException for a value of another type.
        virtual std::any ProcessAsObject(const std::any& value, const InputControl* control) const = 0;
        // The value at the buffer's start replaced by the processed one; bytes past the value
        // are not touched. ArgumentNullException for no buffer, ArgumentException for a buffer
        // smaller than the value; nothing is written then.
        virtual void ProcessRaw(void* buffer, int32_t bufferSize, const InputControl* control) const = 0;

        // The TValue of the TypedInputProcessor<TValue> the class derives from, at any depth;
        // null for a class that derives from none.
        template <class TProcessor> static const std::type_info* GetValueTypeOfProcessor();
    };

    namespace ProcessorValues
    {
        // The name of the value type (as the package names it) and a text of the value, for
        // the messages of the boxed form; "a value" for a type the package does not name.
        std::string TypeName(const std::type_info& type);
        std::string Describe(const std::any& value);
        [[noreturn]] void ThrowWrongType(const std::type_info& expected, const std::any& value);
        [[noreturn]] void ThrowBufferTooSmall(size_t size, int32_t bufferSize);
    } // namespace ProcessorValues

    template <class TValue> class TypedInputProcessor : public InputProcessor
    {
        static_assert(std::is_trivially_copyable_v<TValue>, "processors work on plain value types");

      public:
        using ValueType = TValue;
        virtual TValue Process(TValue value, const InputControl* control) const = 0;

        std::any ProcessAsObject(const std::any& value, const InputControl* control) const override
        {
            if (!value.has_value())
                throw ArgumentNullException("value");
            const TValue* typed = std::any_cast<TValue>(&value);
            if (typed == nullptr)
                ProcessorValues::ThrowWrongType(typeid(TValue), value);
            return std::any(Process(*typed, control));
        }
        void ProcessRaw(void* buffer, int32_t bufferSize, const InputControl* control) const override
        {
            if (buffer == nullptr)
                throw ArgumentNullException("buffer");
            if (bufferSize < 0 || size_t(bufferSize) < sizeof(TValue))
                ProcessorValues::ThrowBufferTooSmall(sizeof(TValue), bufferSize);
            TValue value{};
            std::memcpy(&value, buffer, sizeof(TValue));
            const TValue processed = Process(value, control);
            std::memcpy(buffer, &processed, sizeof(TValue));
        }
    };

    namespace detail
    {
        // Overloads picked by the class's base chain: a derived-to-base conversion to some
        // TypedInputProcessor<T> ranks above the conversion to void.
        template <class T> T* TypedProcessorArgument(const TypedInputProcessor<T>*);
        std::nullptr_t TypedProcessorArgument(const void*);
    } // namespace detail

    template <class TProcessor> const std::type_info* InputProcessor::GetValueTypeOfProcessor()
    {
        using Found = decltype(detail::TypedProcessorArgument(static_cast<const TProcessor*>(nullptr)));
        if constexpr (std::is_same_v<Found, std::nullptr_t>)
            return nullptr;
        else
            return &typeid(std::remove_pointer_t<Found>);
    }

    class AxisDeadzoneProcessor final : public TypedInputProcessor<float>
    {
      public:
        float min = 0, max = 0;
        float minOrDefault() const { return min == 0.0f ? InputSettings::current().defaultDeadzoneMin : min; }
        float maxOrDefault() const { return max == 0.0f ? InputSettings::current().defaultDeadzoneMax : max; }
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl* control) const override;
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class StickDeadzoneProcessor final : public TypedInputProcessor<Vector2>
    {
      public:
        float min = 0, max = 0;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const InputControl* control) const override;
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class ClampProcessor final : public TypedInputProcessor<float>
    {
      public:
        float min = 0, max = 0;
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl*) const override
        {
            return value < min ? min : value > max ? max : value;
        }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class InvertProcessor final : public TypedInputProcessor<float>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl*) const override { return -value; }
    };

    class InvertVector2Processor final : public TypedInputProcessor<Vector2>
    {
      public:
        bool invertX = true, invertY = true;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const InputControl*) const override
        {
            return {invertX ? -value.x : value.x, invertY ? -value.y : value.y};
        }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class InvertVector3Processor final : public TypedInputProcessor<Vector3>
    {
      public:
        bool invertX = true, invertY = true, invertZ = true;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const InputControl*) const override
        {
            return {invertX ? -value.x : value.x, invertY ? -value.y : value.y, invertZ ? -value.z : value.z};
        }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class NormalizeProcessor final : public TypedInputProcessor<float>
    {
      public:
        float min = 0, max = 0, zero = 0;
        static float Normalize(float value, float min, float max, float zero);
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl*) const override { return Normalize(value, min, max, zero); }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class NormalizeVector2Processor final : public TypedInputProcessor<Vector2>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const InputControl*) const override;
    };

    class NormalizeVector3Processor final : public TypedInputProcessor<Vector3>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const InputControl*) const override;
    };

    class ScaleProcessor final : public TypedInputProcessor<float>
    {
      public:
        float factor = 1.0f;
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl*) const override { return value * factor; }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class ScaleVector2Processor final : public TypedInputProcessor<Vector2>
    {
      public:
        float x = 1.0f, y = 1.0f;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector2; }
        Vector2 Process(Vector2 value, const InputControl*) const override { return {value.x * x, value.y * y}; }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    class ScaleVector3Processor final : public TypedInputProcessor<Vector3>
    {
      public:
        float x = 1.0f, y = 1.0f, z = 1.0f;
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const InputControl*) const override
        {
            return {value.x * x, value.y * y, value.z * z};
        }
        bool SetParameter(std::string_view name, const Utilities::PrimitiveValue& value) override;
    };

    // Screen orientation as the runtime reports it: 2 portrait upside down, 3 and 4 the
    // landscape orientations; anything else leaves values as they are.
    class CompensateDirectionProcessor final : public TypedInputProcessor<Vector3>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const InputControl*) const override;
    };

    class CompensateRotationProcessor final : public TypedInputProcessor<Quaternion>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Quaternion; }
        Quaternion Process(Quaternion value, const InputControl*) const override;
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
