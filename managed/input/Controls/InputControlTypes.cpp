/*
 * Turns raw state memory into typed control values and, for most controls, writes values back.
 * Simple controls decode their own state block, with axes and buttons passing the number through
 * scaling, clamping, normalising and inversion, while vectors and quaternions assemble their value
 * from child axes. Those children are looked up by name in FinishSetup, which must run before a
 * compound control is read, since the reads use the pointers unchecked. Direction pads derive
 * their vector from four buttons, and their axes read back through the pad. A touch is copied as
 * one whole record. Parameters pass up the class chain until a class recognises the name.
 */
#include "input/Controls/InputControlTypes.h"

#include "input/Devices/InputDevice.h"
#include "input/Utilities/MemoryHelpers.h"
#include "input/Utilities/StringHelpers.h"

#include <cmath>
#include <cstring>

namespace KolviEngine::InputSystem
{
    using LowLevel::InputStateBlock;
    using Utilities::MemoryHelpers::ReadMultipleBitsAsUInt;

    namespace
    {
        // Serves as the floor of the comparison tolerance and as the threshold above which
        // normalizeZero counts as non-zero.
        constexpr float kEpsilon = 1.17549435e-38f;

        // As the engine's approximate float comparison.
        // std::fmax without its library call: the larger, a NaN giving way to the other.
        float Larger(float a, float b)
        {
            if (std::isnan(a))
                return b;
            return a > b || std::isnan(b) ? a : b;
        }

        bool Approximately(float a, float b)
        {
            // The tolerance grows with the operands: near 100 it is about 0.0001, so 100 and
            // 100.00005 are equal. The floor keeps it above zero, because the strict comparison
            // below would otherwise call 0 and 0 different. A NaN is never approximately equal to
            // anything.
            const float scale = Larger(1e-6f * Larger(std::fabs(a), std::fabs(b)), kEpsilon * 8.0f);
            return std::fabs(b - a) < scale;
        }

        // Maps min..max to 0..1 when zero lies at or below min, else to -1..1. In the second case
        // zero only selects the range and the midpoint maps to 0: with min 0, max 255 and zero
        // 127.5, the values 0, 127.5 and 255 give -1, 0 and 1. Values outside min..max are not
        // clamped here.
        float NormalizeValue(float value, float min, float max, float zero)
        {
            const float zeroOrMin = zero < min ? min : zero;
            if (Approximately(value, min))
                return zeroOrMin <= min ? 0.0f : -1.0f;
            // Needs max to differ from min; a value at min has already returned above.
            const float percentage = (value - min) / (max - min);
            return zeroOrMin <= min ? percentage : 2.0f * percentage - 1.0f;
        }

        bool ParameterIs(std::string_view name, std::string_view expected)
        {
            // Parameter names match without regard to case, so "ClampMin" sets clampMin.
            return InternedString::ToLowerInvariant(name) == InternedString::ToLowerInvariant(expected);
        }

        const uint8_t* At(const void* statePtr, uint32_t offset)
        {
            return static_cast<const uint8_t*>(statePtr) + offset;
        }
    } // namespace

    // ---- Axis ----

    AxisControl::AxisControl()
    {
        m_StateBlock.format = InputStateBlock::FormatFloat;
    }

    void AxisControl::FinishSetup()
    {
        // Makes a control whose neutral raw value is not 0 rest at that value, converted to the
        // block's own format. A default state that is already set takes precedence.
        if (!hasDefaultState() && normalize && std::fabs(normalizeZero) > kEpsilon)
            SetDefaultStateFromSetup(m_StateBlock.FloatToPrimitiveValue(normalizeZero));
    }

    // The order of the steps gives the parameters their units: the early clamp limits are in
    // scaled raw units, the late ones in normalised units, and both apply before inversion. With
    // BeforeNormalize and both clamp and normalise limits 0.1 and 0.9 (zero 0), a raw 0.95 becomes
    // 0.9, then 1, and -1 if inverted.
    float AxisControl::Preprocess(float value) const
    {
        if (scale)
            value *= scaleFactor;
        // BeforeNormalize pulls an outside value to the nearest limit, whereas
        // ToConstantBeforeNormalize replaces it with clampConstant, which may lie anywhere.
        if (clamp == ClampMode::BeforeNormalize)
            value = value < clampMin ? clampMin : value > clampMax ? clampMax : value;
        else if (clamp == ClampMode::ToConstantBeforeNormalize && (value < clampMin || value > clampMax))
            value = clampConstant;
        if (normalize)
            value = NormalizeValue(value, normalizeMin, normalizeMax, normalizeZero);
        if (clamp == ClampMode::AfterNormalize)
            value = value < clampMin ? clampMin : value > clampMax ? clampMax : value;
        if (invert)
            value = -value;
        return value;
    }

    float AxisControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        return Preprocess(m_StateBlock.ReadFloat(statePtr));
    }

    // Takes the raw value: scaling, normalising and inversion are applied on reading and are not
    // undone here.
    void AxisControl::WriteValueIntoState(float value, void* statePtr) const
    {
        m_StateBlock.WriteFloat(statePtr, value);
    }

    bool AxisControl::CompareValue(const void* firstStatePtr, const void* secondStatePtr) const
    {
        // True means the two states differ. Both are compared as read, so raw changes that
        // clamping flattens do not count.
        return !Approximately(ReadValueFromState(firstStatePtr), ReadValueFromState(secondStatePtr));
    }

    float AxisControl::EvaluateMagnitude(const void* statePtr) const
    {
        // -1 tells the caller that no magnitude exists, as opposed to 0 for a control at rest.
        if (minValue().isEmpty() || maxValue().isEmpty())
            return -1.0f;
        return MagnitudeOfValue(ReadValueFromState(statePtr));
    }

    float AxisControl::MagnitudeOfValue(float value) const
    {
        if (minValue().isEmpty() || maxValue().isEmpty())
            return -1.0f;
        const float lo = minValue().ToSingle();
        const float hi = maxValue().ToSingle();
        const float clamped = value < lo ? lo : value > hi ? hi : value;
        // A range without negative values is measured from its lower end: in 2..4, the value 3 has
        // magnitude 0.5.
        if (lo >= 0.0f)
            return NormalizeValue(clamped, lo, hi, 0.0f);
        // A range that reaches below 0 is measured from 0, each side by its own length. In -2..4,
        // both 2 and -1 have magnitude 0.5.
        if (clamped >= 0.0f)
            return NormalizeValue(clamped, 0.0f, hi, 0.0f);
        return NormalizeValue(-clamped, 0.0f, -lo, 0.0f);
    }

    void AxisControl::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        // The mode arrives as the integer value of ClampMode and is not checked against the
        // enumerators.
        if (ParameterIs(name, "clamp"))
            clamp = ClampMode(value.ToInt32());
        else if (ParameterIs(name, "clampMin"))
            clampMin = value.ToSingle();
        else if (ParameterIs(name, "clampMax"))
            clampMax = value.ToSingle();
        else if (ParameterIs(name, "clampConstant"))
            clampConstant = value.ToSingle();
        else if (ParameterIs(name, "invert"))
            invert = value.ToBoolean();
        else if (ParameterIs(name, "normalize"))
            normalize = value.ToBoolean();
        else if (ParameterIs(name, "normalizeMin"))
            normalizeMin = value.ToSingle();
        else if (ParameterIs(name, "normalizeMax"))
            normalizeMax = value.ToSingle();
        else if (ParameterIs(name, "normalizeZero"))
            normalizeZero = value.ToSingle();
        else if (ParameterIs(name, "scale"))
            scale = value.ToBoolean();
        else if (ParameterIs(name, "scaleFactor"))
            scaleFactor = value.ToSingle();
        else
            TypedInputControl<float>::SetParameter(name, value);
    }

    // ---- Buttons ----

    float ButtonControl::globalDefaultButtonPressPoint = 0.0f;

    ButtonControl::ButtonControl()
    {
        m_StateBlock.format = InputStateBlock::FormatBit;
        // The range makes magnitudes available for buttons; without it MagnitudeOfValue would
        // return -1.
        SetRangeFromSetup(PrimitiveValue::FromSingle(0.0f), PrimitiveValue::FromSingle(1.0f));
    }

    // True only when the value crosses the press point between the previous frame and now, so a
    // button that is held down does not report again. Requires a device, which is used without a
    // null test.
    bool ButtonControl::wasPressedThisFrame() const
    {
        return device()->wasUpdatedThisFrame() && IsValueConsideredPressed(ReadValue()) &&
               !IsValueConsideredPressed(ReadValueFromPreviousFrame());
    }

    // Uses the same press point as the press test, so one crossing downwards is one release.
    bool ButtonControl::wasReleasedThisFrame() const
    {
        return device()->wasUpdatedThisFrame() && !IsValueConsideredPressed(ReadValue()) &&
               IsValueConsideredPressed(ReadValueFromPreviousFrame());
    }

    void ButtonControl::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        // A negative pressPoint leaves the choice to the global default; 0 or more overrides it
        // for this button.
        if (ParameterIs(name, "pressPoint"))
            pressPoint = value.ToSingle();
        else
            AxisControl::SetParameter(name, value);
    }

    AnyKeyControl::AnyKeyControl()
    {
        m_StateBlock.sizeInBits = 1;
        m_StateBlock.format = InputStateBlock::FormatBit;
    }

    // Returns a bare 0 or 1 without Preprocess, so scale, clamp, normalise and invert settings
    // have no effect on this control.
    float AnyKeyControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        const void* defaults = defaultStatePtr();
        // Counted in bits from the start of the state, because the state and the defaults are both
        // passed from their beginning: byte 2, bit 3 is bit 19.
        const uint32_t bitOffset = m_StateBlock.byteOffset * 8 + m_StateBlock.bitOffset;
        if (defaults == nullptr)
        {
            // Stands in for default state of all zeros. The state pointer is moved to the
            // control's first byte instead, so only the region itself, counted from that byte, has
            // to fit in these 64 bytes.
            static const uint8_t kZeros[64] = {};
            return Utilities::MemoryHelpers::MemCmpBitRegion(At(statePtr, m_StateBlock.byteOffset), kZeros,
                                                             m_StateBlock.bitOffset, m_StateBlock.sizeInBits)
                       ? 0.0f
                       : 1.0f;
        }
        return Utilities::MemoryHelpers::MemCmpBitRegion(statePtr, defaults, bitOffset, m_StateBlock.sizeInBits) ? 0.0f
                                                                                                                 : 1.0f;
    }

    int32_t KeyControl::scanCode()
    {
        // Must come before the return, since the refresh is what fills m_ScanCode. This is also
        // why the getter is not const.
        RefreshConfigurationIfNeeded();
        return m_ScanCode;
    }

    void KeyControl::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        if (ParameterIs(name, "keyCode"))
            keyCode = value.ToInt32();
        else
            ButtonControl::SetParameter(name, value);
    }

    void KeyControl::RefreshConfiguration()
    {
        // Name and scan code are cleared before the query, so a missing device or a failed command
        // leaves no values from the previous configuration.
        SetRuntimeDisplayName({});
        m_ScanCode = 0;
        QueryKeyNameCommand command = QueryKeyNameCommand::Create(keyCode);
        // Only a result above 0 counts as success. The scan code is then taken even if the command
        // yields no name.
        if (device() != nullptr && device()->ExecuteCommand(command.baseCommand) > 0)
        {
            m_ScanCode = command.scanOrKeyCode;
            if (std::optional<std::u16string> name = command.ReadKeyName())
                SetRuntimeDisplayName(Utilities::StringHelpers::Utf8FromUtf16(*name));
        }
    }

    float DiscreteButtonControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        const uint32_t value = ReadMultipleBitsAsUInt(At(statePtr, m_StateBlock.byteOffset), m_StateBlock.bitOffset,
                                                      m_StateBlock.sizeInBits);
        // Made signed so that it can be compared with the signed limits.
        const int32_t n = int32_t(value);
        bool pressed;
        // These are the integer fields of this class; the magnitude code in AxisControl still uses
        // the 0..1 range of the same name. Both ends are inclusive.
        if (minValue <= maxValue)
            pressed = minValue <= n && n <= maxValue;
        else
        {
            // An end equal to nullValue counts as not configured, and the range then has just
            // minValue on its upper side. The store is allowed in a const read because the field
            // is mutable.
            if (wrapAtValue == nullValue)
                wrapAtValue = minValue;
            // With minValue 8, maxValue 2, wrapAtValue 8 and nullValue 0, the integers 8, 1 and 2
            // are pressed, while 0 and 3 to 7 are not. Excluding nullValue matters because it
            // would otherwise pass the test against maxValue.
            pressed = (minValue <= n && n <= wrapAtValue) || (n != nullValue && n <= maxValue);
        }
        return Preprocess(pressed ? 1.0f : 0.0f);
    }

    // Throws on every call: many integers may read as pressed, so a float does not say which one
    // to store.
    void DiscreteButtonControl::WriteValueIntoState(float, void*) const
    {
        throw NotImplementedException("discrete buttons cannot be written");
    }

    void DiscreteButtonControl::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        if (ParameterIs(name, "minValue"))
            minValue = value.ToInt32();
        else if (ParameterIs(name, "maxValue"))
            maxValue = value.ToInt32();
        else if (ParameterIs(name, "wrapAtValue"))
            wrapAtValue = value.ToInt32();
        else if (ParameterIs(name, "nullValue"))
            nullValue = value.ToInt32();
        else
            ButtonControl::SetParameter(name, value);
    }

    void DiscreteButtonControl::FinishSetup()
    {
        AxisControl::FinishSetup();
        // The read takes the bits as an integer, so a layout with another format is refused at
        // setup rather than misread later.
        if (!InputStateBlock::IsIntegerFormat(m_StateBlock.format))
            throw NotSupportedException("non-integer format '" + m_StateBlock.format.ToString() +
                                        "' is not supported for discrete button '" + path() + "'");
    }

    // ---- Vectors ----

    Vector2Control::Vector2Control()
    {
        m_StateBlock.format = InputStateBlock::FormatVector2;
    }

    void Vector2Control::FinishSetup()
    {
        x = &GetChildControl<AxisControl>("x");
        y = &GetChildControl<AxisControl>("y");
    }

    // Takes each child's value after its own scaling, clamping and inversion but before its
    // processors.
    Vector2 Vector2Control::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        return {x->ReadUnprocessedValueFromState(statePtr), y->ReadUnprocessedValueFromState(statePtr)};
    }

    void Vector2Control::WriteValueIntoState(Vector2 value, void* statePtr) const
    {
        x->WriteValueIntoState(value.x, statePtr);
        y->WriteValueIntoState(value.y, statePtr);
    }

    float Vector2Control::EvaluateMagnitude(const void* statePtr) const
    {
        const Vector2 value = ReadValueFromState(statePtr);
        // Plain length, not limited to 1: (3, 4) gives 5 and (1, 1) about 1.41.
        return std::sqrt(value.x * value.x + value.y * value.y);
    }

    Vector3Control::Vector3Control()
    {
        m_StateBlock.format = InputStateBlock::FormatVector3;
    }

    void Vector3Control::FinishSetup()
    {
        x = &GetChildControl<AxisControl>("x");
        y = &GetChildControl<AxisControl>("y");
        z = &GetChildControl<AxisControl>("z");
    }

    Vector3 Vector3Control::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        return {x->ReadUnprocessedValueFromState(statePtr), y->ReadUnprocessedValueFromState(statePtr),
                z->ReadUnprocessedValueFromState(statePtr)};
    }

    void Vector3Control::WriteValueIntoState(Vector3 value, void* statePtr) const
    {
        x->WriteValueIntoState(value.x, statePtr);
        y->WriteValueIntoState(value.y, statePtr);
        z->WriteValueIntoState(value.z, statePtr);
    }

    float Vector3Control::EvaluateMagnitude(const void* statePtr) const
    {
        // Measures the vector after its processors, so (2, 3, 6) as read gives 7.
        const Vector3 value = ReadValueFromState(statePtr);
        return std::sqrt(value.x * value.x + value.y * value.y + value.z * value.z);
    }

    void StickControl::FinishSetup()
    {
        // Finds x and y, which remain the source of the stick's value; the four buttons are only
        // additional views.
        Vector2Control::FinishSetup();
        up = &GetChildControl<ButtonControl>("up");
        down = &GetChildControl<ButtonControl>("down");
        left = &GetChildControl<ButtonControl>("left");
        right = &GetChildControl<ButtonControl>("right");
    }

    DpadControl::DpadControl()
    {
        // Replaces the vector format set by the base constructor: the state is one bit for each
        // direction.
        m_StateBlock.sizeInBits = 4;
        m_StateBlock.format = InputStateBlock::FormatBit;
    }

    void DpadControl::FinishSetup()
    {
        up = &GetChildControl<ButtonControl>("up");
        down = &GetChildControl<ButtonControl>("down");
        left = &GetChildControl<ButtonControl>("left");
        right = &GetChildControl<ButtonControl>("right");
        Vector2Control::FinishSetup();
    }

    // Works from the buttons and must not use x and y: a DpadAxisControl child gets its value by
    // calling this method, so the two would call each other without end.
    Vector2 DpadControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        // The result is bool, which selects the normalising overload below. Returning the float
        // values would select the analog one.
        auto pressed = [&](const ButtonControl* button)
        { return button->ReadValueFromState(statePtr) >= button->pressPointOrDefault(); };
        return MakeDpadVector(pressed(up), pressed(down), pressed(left), pressed(right));
    }

    void DpadControl::WriteValueIntoState(Vector2, void*) const
    {
        throw NotImplementedException("direction pads cannot be written");
    }

    Vector2 DpadControl::MakeDpadVector(bool up, bool down, bool left, bool right, bool normalize)
    {
        float vy = (up ? 1.0f : 0.0f) + (down ? -1.0f : 0.0f);
        float vx = (left ? -1.0f : 0.0f) + (right ? 1.0f : 0.0f);
        // Only a true diagonal is scaled, bringing its length to about 1: up and right give
        // (0.707107, 0.707107). Up with left and right together gives (0, 1), since the horizontal
        // part has cancelled.
        if (normalize && vx != 0.0f && vy != 0.0f)
        {
            vx *= 0.707107f;
            vy *= 0.707107f;
        }
        return {vx, vy};
    }

    // Keeps partial presses: right 0.75, left 0.25, up 0 and down 0.5 give (0.5, -0.5).
    Vector2 DpadControl::MakeDpadVector(float up, float down, float left, float right)
    {
        return {right - left, up - down};
    }

    void DpadAxisControl::FinishSetup()
    {
        AxisControl::FinishSetup();
        // Any name other than "x" selects the vertical component.
        component = name() == "x" ? 0 : 1;
        // The value depends on all of the pad's directions, so the axis covers the parent's whole
        // block. The parent's block must already be final at this point.
        if (parent() != nullptr)
            m_StateBlock = parent()->stateBlock();
    }

    float DpadAxisControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        // Checked on every read, because the value can only come from a DpadControl directly
        // above. The const_cast in the message is there because path() cannot be called on a const
        // control.
        const auto* dpad = dynamic_cast<const DpadControl*>(parent());
        if (dpad == nullptr)
            throw NullReferenceException("dpad axis '" + const_cast<DpadAxisControl*>(this)->path() +
                                         "' has no dpad above it");
        // The whole vector is computed for one component, so a diagonal gives 0.707107 here rather
        // than 1.
        const Vector2 value = dpad->ReadUnprocessedValueFromState(statePtr);
        return component == 0 ? value.x : value.y;
    }

    QuaternionControl::QuaternionControl()
    {
        // Four components of 32 bits each.
        m_StateBlock.sizeInBits = 128;
        m_StateBlock.format = InputStateBlock::FormatQuaternion;
    }

    void QuaternionControl::FinishSetup()
    {
        x = &GetChildControl<AxisControl>("x");
        y = &GetChildControl<AxisControl>("y");
        z = &GetChildControl<AxisControl>("z");
        w = &GetChildControl<AxisControl>("w");
    }

    Quaternion QuaternionControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        return {x->ReadValueFromState(statePtr), y->ReadValueFromState(statePtr), z->ReadValueFromState(statePtr),
                w->ReadUnprocessedValueFromState(statePtr)};
    }

    void QuaternionControl::WriteValueIntoState(Quaternion value, void* statePtr) const
    {
        x->WriteValueIntoState(value.x, statePtr);
        y->WriteValueIntoState(value.y, statePtr);
        z->WriteValueIntoState(value.z, statePtr);
        w->WriteValueIntoState(value.w, statePtr);
    }

    IntegerControl::IntegerControl()
    {
        m_StateBlock.format = InputStateBlock::FormatInt;
    }

    int32_t IntegerControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        return m_StateBlock.ReadInt(statePtr);
    }

    void IntegerControl::WriteValueIntoState(int32_t value, void* statePtr) const
    {
        m_StateBlock.WriteInt(statePtr, value);
    }

    DoubleControl::DoubleControl()
    {
        m_StateBlock.format = InputStateBlock::FormatDouble;
    }

    double DoubleControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        return m_StateBlock.ReadDouble(statePtr);
    }

    void DoubleControl::WriteValueIntoState(double value, void* statePtr) const
    {
        m_StateBlock.WriteDouble(statePtr, value);
    }

    // ---- Touch ----

    TouchPhaseControl::TouchPhaseControl()
    {
        m_StateBlock.format = InputStateBlock::FormatInt;
    }

    TouchPhase TouchPhaseControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        // The number is converted without a range check; IsInProgress and IsEndedOrCanceled both
        // answer false for phases above 5.
        return TouchPhase(m_StateBlock.ReadInt(statePtr));
    }

    void TouchPhaseControl::WriteValueIntoState(TouchPhase value, void* statePtr) const
    {
        m_StateBlock.WriteInt(statePtr, int32_t(value));
    }

    void TouchPressControl::FinishSetup()
    {
        AxisControl::FinishSetup();
        if (!InputStateBlock::IsIntegerFormat(m_StateBlock.format))
            throw NotSupportedException("non-integer format '" + m_StateBlock.format.ToString() +
                                        "' is not supported for touch press '" + path() + "'");
    }

    float TouchPressControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        const uint32_t phase = ReadMultipleBitsAsUInt(At(statePtr, m_StateBlock.byteOffset), m_StateBlock.bitOffset,
                                                      m_StateBlock.sizeInBits);
        // The bound is tested before the cast because TouchPhase holds 8 bits: a raw 257 would
        // otherwise turn into 1, which is Began.
        const bool pressed = phase <= 5 && IsInProgress(TouchPhase(phase));
        return Preprocess(pressed ? 1.0f : 0.0f);
    }

    TouchControl::TouchControl()
    {
        // Marks the block as a complete touch record, matching the layout that the read and write
        // below copy.
        m_StateBlock.format = TouchState::kFormat;
    }

    void TouchControl::FinishSetup()
    {
        press = &GetChildControl<TouchPressControl>("press");
        touchId = &GetChildControl<IntegerControl>("touchId");
        position = &GetChildControl<Vector2Control>("position");
        delta = &GetChildControl<Vector2Control>("delta");
        pressure = &GetChildControl<AxisControl>("pressure");
        radius = &GetChildControl<Vector2Control>("radius");
        phase = &GetChildControl<TouchPhaseControl>("phase");
        indirectTouch = &GetChildControl<ButtonControl>("indirectTouch");
        tap = &GetChildControl<ButtonControl>("tap");
        tapCount = &GetChildControl<IntegerControl>("tapCount");
        startTime = &GetChildControl<DoubleControl>("startTime");
        startPosition = &GetChildControl<Vector2Control>("startPosition");
    }

    TouchState TouchControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        TouchState state;
        // Copies the record directly instead of asking the children, so their scaling and
        // processors play no part. All 56 bytes from byteOffset on must be readable; memcpy puts
        // no alignment demand on the address.
        std::memcpy(&state, At(statePtr, m_StateBlock.byteOffset), sizeof(TouchState));
        return state;
    }

    void TouchControl::WriteValueIntoState(TouchState value, void* statePtr) const
    {
        // Replaces the whole record, including flags, tapCount and startTime, so a caller that
        // wants to change one field has to read the record first.
        std::memcpy(static_cast<uint8_t*>(statePtr) + m_StateBlock.byteOffset, &value, sizeof(TouchState));
    }
} // namespace KolviEngine::InputSystem
