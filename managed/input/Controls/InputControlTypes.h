#pragma once
// The concrete controls, each registered under its class name: axes and buttons (a button is
// an axis with a press point), keys, the any-key and discrete buttons, vectors, sticks, the
// direction pad, quaternions, integers, doubles and the touch controls over one 56-byte touch
// record. Compound controls find their children by name when set up.
#include "input/Controls/InputControl.h"

namespace KolviEngine::InputSystem
{
    class AxisControl : public TypedInputControl<float>
    {
      public:
        enum class ClampMode : int32_t
        {
            None = 0,
            BeforeNormalize = 1,
            AfterNormalize = 2,
            ToConstantBeforeNormalize = 3,
        };
        AxisControl();

        ClampMode clamp = ClampMode::None;
        float clampMin = 0, clampMax = 0, clampConstant = 0;
        bool invert = false;
        bool normalize = false;
        float normalizeMin = 0, normalizeMax = 0, normalizeZero = 0;
        bool scale = false;
        float scaleFactor = 0;

        float Preprocess(float value) const;
        // A read of its state is the bare bit (0 or 1): one bit, nothing done to the value and
        // no processors. Its magnitude then needs no generic read.
        bool ReadsBareBit() const
        {
            return m_StateBlock.sizeInBits == 1 && m_StateBlock.format == InputStateBlock::FormatBit && !scale &&
                   clamp == ClampMode::None && !normalize && !invert && processorCount() == 0;
        }
        // Where a value as read (processors applied) lies in the range: -1 without one.
        float MagnitudeOfValue(float value) const;
        float ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(float value, void* statePtr) const override;
        bool CompareValue(const void* firstStatePtr, const void* secondStatePtr) const override;
        using InputControl::EvaluateMagnitude;
        float EvaluateMagnitude(const void* statePtr) const override;
        void SetParameter(std::string_view name, const PrimitiveValue& value) override;

      protected:
        void FinishSetup() override;
    };

    class ButtonControl : public AxisControl
    {
      public:
        ButtonControl();
        float pressPoint = -1;
        // The press point of every button whose own is not set; from the settings.
        static float globalDefaultButtonPressPoint;
        // What a float read from anything but a button is pressed against (a composite part on
        // an axis, a player's value).
        static float globalDefaultPressPoint() { return globalDefaultButtonPressPoint; }

        float pressPointOrDefault() const { return pressPoint >= 0 ? pressPoint : globalDefaultButtonPressPoint; }
        bool IsValueConsideredPressed(float value) const { return value >= pressPointOrDefault(); }
        bool isPressed() const { return IsValueConsideredPressed(ReadValue()); }
        bool wasPressedThisFrame() const;
        bool wasReleasedThisFrame() const;
        void SetParameter(std::string_view name, const PrimitiveValue& value) override;
    };

    // 1 while any bit of its region differs from the default state.
    class AnyKeyControl final : public ButtonControl
    {
      public:
        AnyKeyControl();
        float ReadUnprocessedValueFromState(const void* statePtr) const override;
    };

    class KeyControl final : public ButtonControl
    {
      public:
        int32_t keyCode = 0;
        // Asks the device for the key's name and scan code when the configuration changed.
        int32_t scanCode();
        void SetParameter(std::string_view name, const PrimitiveValue& value) override;

      protected:
        void RefreshConfiguration() override;

      private:
        int32_t m_ScanCode = 0;
    };

    // Pressed while the integer in its bits lies in [minValue, maxValue], or in a range that
    // wraps at wrapAtValue when minValue > maxValue (a hat switch).
    class DiscreteButtonControl final : public ButtonControl
    {
      public:
        int32_t minValue = 0, maxValue = 0;
        // Of a range that wraps around (minValue above maxValue): the first read of such a range
        // takes minValue here when it equals nullValue, and keeps it.
        mutable int32_t wrapAtValue = 0;
        int32_t nullValue = 0;
        float ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(float value, void* statePtr) const override;
        void SetParameter(std::string_view name, const PrimitiveValue& value) override;

      protected:
        void FinishSetup() override;
    };

    class Vector2Control : public TypedInputControl<Vector2>
    {
      public:
        Vector2Control();
        AxisControl* x = nullptr;
        AxisControl* y = nullptr;
        Vector2 ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(Vector2 value, void* statePtr) const override;
        using InputControl::EvaluateMagnitude;
        float EvaluateMagnitude(const void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    class Vector3Control final : public TypedInputControl<Vector3>
    {
      public:
        Vector3Control();
        AxisControl* x = nullptr;
        AxisControl* y = nullptr;
        AxisControl* z = nullptr;
        Vector3 ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(Vector3 value, void* statePtr) const override;
        using InputControl::EvaluateMagnitude;
        float EvaluateMagnitude(const void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    class StickControl final : public Vector2Control
    {
      public:
        ButtonControl* up = nullptr;
        ButtonControl* down = nullptr;
        ButtonControl* left = nullptr;
        ButtonControl* right = nullptr;

      protected:
        void FinishSetup() override;
    };

    class DpadControl final : public Vector2Control
    {
      public:
        DpadControl();
        ButtonControl* up = nullptr;
        ButtonControl* down = nullptr;
        ButtonControl* left = nullptr;
        ButtonControl* right = nullptr;
        Vector2 ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(Vector2 value, void* statePtr) const override;
        // Opposite directions cancel; a diagonal is scaled by 0.707107 when normalising.
        static Vector2 MakeDpadVector(bool up, bool down, bool left, bool right, bool normalize = true);
        // From analog directions: (right - left, up - down), never normalised.
        static Vector2 MakeDpadVector(float up, float down, float left, float right);

      protected:
        void FinishSetup() override;
    };

    // One component of the parent direction pad's vector.
    class DpadAxisControl final : public AxisControl
    {
      public:
        int32_t component = 0;
        float ReadUnprocessedValueFromState(const void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    class QuaternionControl final : public TypedInputControl<Quaternion>
    {
      public:
        QuaternionControl();
        AxisControl* x = nullptr;
        AxisControl* y = nullptr;
        AxisControl* z = nullptr;
        AxisControl* w = nullptr;
        Quaternion ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(Quaternion value, void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    class IntegerControl final : public TypedInputControl<int32_t>
    {
      public:
        IntegerControl();
        int32_t ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(int32_t value, void* statePtr) const override;
    };

    class DoubleControl final : public TypedInputControl<double>
    {
      public:
        DoubleControl();
        double ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(double value, void* statePtr) const override;
    };

    enum class TouchPhase : uint8_t
    {
        None = 0,
        Began = 1,
        Moved = 2,
        Ended = 3,
        Canceled = 4,
        Stationary = 5,
    };
    inline bool IsEndedOrCanceled(TouchPhase phase)
    {
        return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
    }
    inline bool IsInProgress(TouchPhase phase)
    {
        return phase == TouchPhase::Began || phase == TouchPhase::Moved || phase == TouchPhase::Stationary;
    }

    enum class TouchFlags : uint8_t
    {
        IndirectTouch = 0x01,
        PrimaryTouch = 0x10,
        Tap = 0x20,
        OrphanedPrimaryTouch = 0x40,
    };

    // One contact as the runtime reports it ("TOUC", 56 bytes).
#pragma pack(push, 4)
    struct TouchState
    {
        static constexpr Utilities::FourCC kFormat{'T', 'O', 'U', 'C'};
        int32_t touchId = 0;
        Vector2 position;
        Vector2 delta;
        float pressure = 0;
        Vector2 radius;
        uint8_t phaseId = 0;
        uint8_t tapCount = 0;
        uint8_t displayIndex = 0;
        uint8_t flags = 0;
        uint32_t updateStepCount = 0;
        double startTime = 0;
        Vector2 startPosition;

        TouchPhase phase() const { return TouchPhase(phaseId); }
        void SetPhase(TouchPhase value) { phaseId = uint8_t(value); }
        bool HasFlag(TouchFlags flag) const { return (flags & uint8_t(flag)) != 0; }
        bool isPrimaryTouch() const { return HasFlag(TouchFlags::PrimaryTouch); }
        bool isTap() const { return HasFlag(TouchFlags::Tap); }
        void SetFlag(TouchFlags flag, bool value)
        {
            flags = value ? uint8_t(flags | uint8_t(flag)) : uint8_t(flags & ~uint8_t(flag));
        }
    };
#pragma pack(pop)
    static_assert(sizeof(TouchState) == 56, "a touch record is 56 bytes");

    class TouchPhaseControl final : public TypedInputControl<TouchPhase>
    {
      public:
        TouchPhaseControl();
        TouchPhase ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(TouchPhase value, void* statePtr) const override;
    };

    // 1 while the phase in its bits is Began, Moved or Stationary.
    class TouchPressControl final : public ButtonControl
    {
      public:
        float ReadUnprocessedValueFromState(const void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    class TouchControl final : public TypedInputControl<TouchState>
    {
      public:
        TouchControl();
        TouchPressControl* press = nullptr;
        IntegerControl* touchId = nullptr;
        Vector2Control* position = nullptr;
        Vector2Control* delta = nullptr;
        AxisControl* pressure = nullptr;
        Vector2Control* radius = nullptr;
        TouchPhaseControl* phase = nullptr;
        ButtonControl* indirectTouch = nullptr;
        ButtonControl* tap = nullptr;
        IntegerControl* tapCount = nullptr;
        DoubleControl* startTime = nullptr;
        Vector2Control* startPosition = nullptr;

        bool isInProgress() const { return IsInProgress(phase->ReadValue()); }
        TouchState ReadUnprocessedValueFromState(const void* statePtr) const override;
        void WriteValueIntoState(TouchState value, void* statePtr) const override;

      protected:
        void FinishSetup() override;
    };

    // Registers the classes above (and the device classes) in InputControlClasses; idempotent.
    void RegisterBuiltInControlClasses();
} // namespace KolviEngine::InputSystem
