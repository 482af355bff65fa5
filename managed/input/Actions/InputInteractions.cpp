// The interactions (press, tap, slow tap, hold, multi-tap) and composites (1D axis, 2D vector,
// buttons with one and two modifiers) that bindings name, and their registries.
#include "input/Actions/InputActionState.h"

#include "input/Controls/InputControlTypes.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Utilities/InputErrors.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace KolviEngine::InputSystem
{
    using Utilities::PrimitiveValue;

    namespace
    {
        using ActionText::EqualsIgnoringCase;

        // Zero or a negative press point means not set: 0 gives the global default, 0.3 stays 0.3.
        // The default is read at each call, so a later change of it also reaches interactions that
        // already exist.
        float PressPointOrDefault(float pressPoint)
        {
            return pressPoint > 0.0f ? pressPoint : ButtonControl::globalDefaultButtonPressPoint;
        }

        // Parameters by name, ignoring case.
        struct Parameter
        {
            const char* name;
            std::function<void(const PrimitiveValue&)> set;
        };
        // Runs the setter of the first parameter whose name matches and returns true; an unknown
        // name changes nothing and returns false. The setters capture the calling object by
        // pointer and live only for this call.
        bool SetByName(std::initializer_list<Parameter> parameters, std::string_view name, const PrimitiveValue& value)
        {
            for (const Parameter& parameter : parameters)
                if (EqualsIgnoringCase(parameter.name, name))
                {
                    parameter.set(value);
                    return true;
                }
            return false;
        }

        // Performs once the control has stayed pressed for the hold time. Either the timer or a
        // later input can notice that the time is up, so Process tests both. The context's phase
        // says which step comes next; only the press time is kept here.
        class HoldInteraction final : public IInputInteraction
        {
          public:
            // Zero or less means not set; the defaults are then looked up on use.
            float duration = 0, pressPoint = 0;
            double m_TimePressed = 0;
            float durationOrDefault() const
            {
                return duration > 0 ? duration : InputSettings::current().defaultHoldTime;
            }
            void Process(InputInteractionContext& context) override
            {
                // The timeout set on the press lets the hold complete while the control rests
                // unchanged and brings no new input.
                if (context.timerHasExpired())
                {
                    context.PerformedAndStayPerformed();
                    return;
                }
                switch (context.phase())
                {
                case InputActionPhase::Waiting:
                    if (context.ControlIsActuated(PressPointOrDefault(pressPoint)))
                    {
                        m_TimePressed = context.time();
                        context.Started();
                        context.SetTimeout(durationOrDefault());
                    }
                    break;
                case InputActionPhase::Started:
                    // Time is tested before release: with a hold time of 0.4 and a press at 10.0,
                    // an event at 10.45 performs even if it is the release, while a release at
                    // 10.2 cancels.
                    if (context.time() - m_TimePressed >= durationOrDefault())
                        context.PerformedAndStayPerformed();
                    else if (!context.ControlIsActuated())
                        context.Canceled();
                    break;
                case InputActionPhase::Performed:
                    // The performed state lasts until the control is no longer actuated at the
                    // press point.
                    if (!context.ControlIsActuated(PressPointOrDefault(pressPoint)))
                        context.Canceled();
                    break;
                default:
                    break;
                }
            }
            // Clears the state of one run; duration and pressPoint are settings and stay.
            void Reset() override { m_TimePressed = 0; }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                return SetByName({{"duration", [this](const PrimitiveValue& v) { duration = v.ToSingle(); }},
                                  {"pressPoint", [this](const PrimitiveValue& v) { pressPoint = v.ToSingle(); }}},
                                 name, value);
            }
        };

        // Performs after tapCount short taps in a row. The tap phase alternates between waiting
        // for a release and waiting for a press, and each wait has its own timeout: tapTime for
        // the tap, tapDelay for the gap. With times 0.2 and 0.4 and two taps, press at 0, release
        // at 0.1, press at 0.3 and release at 0.4 perform on the last release.
        class MultiTapInteraction final : public IInputInteraction
        {
          public:
            // The context's Started is called once for a whole run, so the steps between taps are
            // tracked here.
            enum class TapPhase : int32_t
            {
                None = 0,
                WaitingForNextRelease = 1,
                WaitingForNextPress = 2,
            };
            float tapTime = 0, tapDelay = 0;
            // With 1 or less the first release in time performs, as the count is raised before it
            // is compared.
            int32_t tapCount = 2;
            float pressPoint = 0;
            TapPhase m_CurrentTapPhase = TapPhase::None;
            int32_t m_CurrentTapCount = 0;
            double m_CurrentTapStartTime = 0, m_LastTapReleaseTime = 0;

            float tapTimeOrDefault() const { return tapTime > 0 ? tapTime : InputSettings::current().defaultTapTime; }
            // When not set, the gap allowed is twice the tap time: a tap time of 0.2 gives 0.4.
            float tapDelayOrDefault() const { return tapDelay > 0 ? tapDelay : 2 * tapTimeOrDefault(); }
            void Process(InputInteractionContext& context) override
            {
                // One of the two waits ran out: the control was held too long or the next press
                // did not come. Both end the run.
                if (context.timerHasExpired())
                {
                    context.Canceled();
                    return;
                }
                const bool actuated = context.ControlIsActuated(PressPointOrDefault(pressPoint));
                switch (m_CurrentTapPhase)
                {
                case TapPhase::None:
                    if (actuated)
                    {
                        m_CurrentTapPhase = TapPhase::WaitingForNextRelease;
                        m_CurrentTapStartTime = context.time();
                        context.Started();
                        // Covers a control that is held and brings no further input, which would
                        // otherwise leave the run waiting for its release.
                        context.SetTimeout(tapTimeOrDefault());
                    }
                    break;
                case TapPhase::WaitingForNextRelease:
                    if (!actuated)
                    {
                        // The length is also measured from the event times, so a late release
                        // cancels here without relying on the timer.
                        if (context.time() - m_CurrentTapStartTime <= tapTimeOrDefault())
                        {
                            ++m_CurrentTapCount;
                            // On the last tap the phase and the count stay as they are; Reset puts
                            // them back to None and 0 for the next run.
                            if (m_CurrentTapCount >= tapCount)
                                context.Performed();
                            else
                            {
                                // The count is kept while waiting. The gap is measured from this
                                // release, and a new timeout covers it.
                                m_CurrentTapPhase = TapPhase::WaitingForNextPress;
                                m_LastTapReleaseTime = context.time();
                                context.SetTimeout(tapDelayOrDefault());
                            }
                        }
                        else
                            context.Canceled();
                    }
                    break;
                case TapPhase::WaitingForNextPress:
                    if (actuated)
                    {
                        if (context.time() - m_LastTapReleaseTime <= tapDelayOrDefault())
                        {
                            m_CurrentTapPhase = TapPhase::WaitingForNextRelease;
                            // Each tap gets its own start time, so tapTime limits a single tap and
                            // not the whole series.
                            m_CurrentTapStartTime = context.time();
                            context.SetTimeout(tapTimeOrDefault());
                        }
                        else
                            context.Canceled();
                    }
                    break;
                }
            }
            // Phase and count must be cleared together: a leftover count of 1 would let the next
            // run perform after a single tap when tapCount is 2.
            void Reset() override
            {
                m_CurrentTapPhase = TapPhase::None;
                m_CurrentTapCount = 0;
                m_CurrentTapStartTime = 0;
                m_LastTapReleaseTime = 0;
            }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                return SetByName({{"tapTime", [this](const PrimitiveValue& v) { tapTime = v.ToSingle(); }},
                                  {"tapDelay", [this](const PrimitiveValue& v) { tapDelay = v.ToSingle(); }},
                                  {"tapCount", [this](const PrimitiveValue& v) { tapCount = v.ToInt32(); }},
                                  {"pressPoint", [this](const PrimitiveValue& v) { pressPoint = v.ToSingle(); }}},
                                 name, value);
            }
        };

        // Performs on the press, on the release or on both, as behavior says. m_WaitingForRelease
        // remembers that a press was seen, so PressOnly and PressAndRelease perform once per
        // press, however many values arrive while the control is held.
        class PressInteraction final : public IInputInteraction
        {
          public:
            // SetParameter casts a number to this enum, so the values are part of the parameter
            // format and must not be renumbered.
            enum class Behavior : int32_t
            {
                PressOnly = 0,
                ReleaseOnly = 1,
                PressAndRelease = 2,
            };
            float pressPoint = 0;
            Behavior behavior = Behavior::PressOnly;
            bool m_WaitingForRelease = false;

            void Process(InputInteractionContext& context) override
            {
                // The same threshold decides press and release in all three behaviors.
                const bool actuated = context.ControlIsActuated(PressPointOrDefault(pressPoint));
                switch (behavior)
                {
                case Behavior::PressOnly:
                    // The press performs and stays performed; the release only cancels, so the
                    // performed state lasts as long as the control is held.
                    if (m_WaitingForRelease)
                    {
                        if (!actuated)
                        {
                            m_WaitingForRelease = false;
                            context.Canceled();
                        }
                    }
                    else if (actuated)
                    {
                        m_WaitingForRelease = true;
                        context.PerformedAndStayPerformed();
                    }
                    break;
                case Behavior::ReleaseOnly:
                    // The press only starts the interaction; the result comes with the release.
                    if (m_WaitingForRelease && !actuated)
                    {
                        m_WaitingForRelease = false;
                        // Performed has to come before Canceled, which ends the run.
                        context.Performed();
                        context.Canceled();
                    }
                    else if (actuated)
                    {
                        m_WaitingForRelease = true;
                        context.Started();
                    }
                    break;
                case Behavior::PressAndRelease:
                    if (m_WaitingForRelease)
                    {
                        // Stays true while the control is held. On the release it turns false, and
                        // the second Performed of this press follows.
                        m_WaitingForRelease = actuated;
                        if (!actuated)
                        {
                            context.Performed();
                            context.Canceled();
                        }
                    }
                    else if (actuated)
                    {
                        m_WaitingForRelease = true;
                        context.PerformedAndStayPerformed();
                    }
                    break;
                }
            }
            void Reset() override { m_WaitingForRelease = false; }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                // behavior arrives as a number and is cast as it is: 0, 1 and 2 pick a case in
                // Process, and another number matches none, so Process then does nothing.
                return SetByName({{"pressPoint", [this](const PrimitiveValue& v) { pressPoint = v.ToSingle(); }},
                                  {"behavior", [this](const PrimitiveValue& v) { behavior = Behavior(v.ToInt32()); }}},
                                 name, value);
            }
        };

        // Performs on the release when the control was held for at least the slow tap time. No
        // timeout is set, so a long hold stays started and the decision falls at the release: with
        // 0.5 and a press at 2.0, a release at 2.6 performs and one at 2.3 cancels.
        class SlowTapInteraction final : public IInputInteraction
        {
          public:
            float duration = 0, pressPoint = 0;
            double m_SlowTapStartTime = 0;
            float durationOrDefault() const
            {
                // Zero or less falls back to the slow tap setting, read on each use.
                return duration > 0 ? duration : InputSettings::current().defaultSlowTapTime;
            }
            void Process(InputInteractionContext& context) override
            {
                const bool actuated = context.ControlIsActuated(PressPointOrDefault(pressPoint));
                // Starts only from the waiting phase, so values that arrive while the control is
                // held do not move the start time.
                if (context.isWaiting() && actuated)
                {
                    m_SlowTapStartTime = context.time();
                    context.Started();
                    return;
                }
                if (context.isStarted() && !actuated)
                {
                    if (context.time() - m_SlowTapStartTime >= durationOrDefault())
                        context.Performed();
                    else
                        context.Canceled();
                }
            }
            void Reset() override { m_SlowTapStartTime = 0; }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                return SetByName({{"duration", [this](const PrimitiveValue& v) { duration = v.ToSingle(); }},
                                  {"pressPoint", [this](const PrimitiveValue& v) { pressPoint = v.ToSingle(); }}},
                                 name, value);
            }
        };

        // Performs when the control is released within the tap time. It works like the slow tap
        // with the comparison turned round, but also sets a timeout, so a held control is canceled
        // by the timer instead of waiting for its release.
        class TapInteraction final : public IInputInteraction
        {
          public:
            float duration = 0, pressPoint = 0;
            double m_TapStartTime = 0;
            float durationOrDefault() const
            {
                return duration > 0 ? duration : InputSettings::current().defaultTapTime;
            }
            void Process(InputInteractionContext& context) override
            {
                if (context.timerHasExpired())
                {
                    context.Canceled();
                    return;
                }
                const bool actuated = context.ControlIsActuated(PressPointOrDefault(pressPoint));
                if (context.isWaiting() && actuated)
                {
                    m_TapStartTime = context.time();
                    context.Started();
                    // The small extra puts the timeout just after the limit, so a release at
                    // exactly the tap time, which the test below accepts, is not canceled first by
                    // the timer.
                    context.SetTimeout(durationOrDefault() + 0.00001f);
                    return;
                }
                if (context.isStarted() && !actuated)
                {
                    // With a tap time of 0.2 and a press at 1.0, a release at 1.15 performs and
                    // one at 1.25 cancels, should it get here before the timer.
                    if (context.time() - m_TapStartTime <= durationOrDefault())
                        context.Performed();
                    else
                        context.Canceled();
                }
            }
            void Reset() override { m_TapStartTime = 0; }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                return SetByName({{"duration", [this](const PrimitiveValue& v) { duration = v.ToSingle(); }},
                                  {"pressPoint", [this](const PrimitiveValue& v) { pressPoint = v.ToSingle(); }}},
                                 name, value);
            }
        };

        // Joins two controls into one signed value. PartField hands out the address of negative or
        // positive, so a caller can fill in the part's number by name; ReadValue then passes these
        // numbers to the context to read the controls.
        class AxisComposite final : public TypedBindingComposite<float>
        {
          public:
            // Decides the value when both sides are pressed, and also when neither is.
            enum class WhichSideWins : int32_t
            {
                Neither = 0,
                Positive = 1,
                Negative = 2,
            };
            int32_t negative = 0, positive = 0;
            float minValue = -1, maxValue = 1;
            WhichSideWins whichSideWins = WhichSideWins::Neither;
            // The value at rest with Neither: 0 for a range of -1 to 1, 0.5 for 0 to 1.
            float midPoint() const { return (minValue + maxValue) * 0.5f; }

            float ReadValue(const InputBindingCompositeContext& context) override
            {
                const float n = context.ReadValue(negative);
                const float p = context.ReadValue(positive);
                const bool negativePressed = n > 0, positivePressed = p > 0;
                // Just one side is pressed, so it gives the value, and the negative side changes
                // sign: n = 0.7 with p = 0 reads as -0.7.
                if (negativePressed != positivePressed)
                    return negativePressed ? -n : p;
                // Reached with both sides pressed or both at rest. With n = 0.4, p = 1 and the
                // default range, Neither gives 0, Positive 1 and Negative -0.4.
                switch (whichSideWins)
                {
                case WhichSideWins::Neither:
                    return midPoint();
                case WhichSideWins::Positive:
                    return p;
                case WhichSideWins::Negative:
                    return -n;
                }
                // Reached when whichSideWins holds a number outside the enum, which the cast in
                // SetParameter lets through. A pressed negative side then wins.
                return negativePressed ? -n : p;
            }
            using TypedBindingComposite::ReadValue;
            float EvaluateMagnitude(const InputBindingCompositeContext& context) override
            {
                // The strength is the distance from the midpoint in units of that side's extreme:
                // with -1 to 1, a value of -0.5 lies below 0, so the extreme is -1 and the result
                // is 0.5.
                const float value = ReadValue(context);
                const float extreme = value < midPoint() ? minValue : maxValue;
                const float distance = std::fabs(value - midPoint());
                // A value at the midpoint returns 0 before any division.
                return distance < 1e-6f ? 0.0f : distance / std::fabs(extreme);
            }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                return SetByName({{"minValue", [this](const PrimitiveValue& v) { minValue = v.ToSingle(); }},
                                  {"maxValue", [this](const PrimitiveValue& v) { maxValue = v.ToSingle(); }},
                                  {"whichSideWins",
                                   [this](const PrimitiveValue& v) { whichSideWins = WhichSideWins(v.ToInt32()); }}},
                                 name, value);
            }
            // Null for a name that is no part; settings such as minValue go through SetParameter.
            // The names must agree with those in AxisCompositeType.
            int32_t* PartField(std::string_view name) override
            {
                return EqualsIgnoringCase(name, "negative")   ? &negative
                       : EqualsIgnoringCase(name, "positive") ? &positive
                                                              : nullptr;
            }
        };

        // Builds a direction from four controls. The digital modes read them as buttons, so each
        // axis starts as -1, 0 or 1, while Analog uses their actual values. EvaluateMagnitude is
        // derived from ReadValue, so both follow the same mode.
        class Vector2Composite final : public TypedBindingComposite<Vector2>
        {
          public:
            // The mode parameter is cast from a number, so these values must stay as they are.
            enum class Mode : int32_t
            {
                DigitalNormalized = 0,
                Digital = 1,
                Analog = 2,
            };
            int32_t up = 0, down = 0, left = 0, right = 0;
            // Matters only in DigitalNormalized; false makes that mode act like Digital.
            bool normalize = true;
            Mode mode = Mode::DigitalNormalized;

            Vector2 ReadValue(const InputBindingCompositeContext& context) override
            {
                // Opposite parts subtract: right 0.8 and left 0.3 give x = 0.5. The result is not
                // normalized, whatever normalize says.
                if (mode == Mode::Analog)
                    return {context.ReadValue(right) - context.ReadValue(left),
                            context.ReadValue(up) - context.ReadValue(down)};
                // Opposite buttons held together add up to 0 on their axis.
                Vector2 value{
                    (context.ReadValueAsButton(left) ? -1.0f : 0.0f) + (context.ReadValueAsButton(right) ? 1.0f : 0.0f),
                    (context.ReadValueAsButton(up) ? 1.0f : 0.0f) + (context.ReadValueAsButton(down) ? -1.0f : 0.0f)};
                // Both axes set means a diagonal: (1, 1) has length 1.414, and scaling by 0.707107
                // brings it to 1, the same as a single direction. With one axis at 0 the length is
                // already 1 or 0, so nothing is scaled.
                if (normalize && mode == Mode::DigitalNormalized && value.x != 0 && value.y != 0)
                {
                    value.x *= 0.707107f;
                    value.y *= 0.707107f;
                }
                return value;
            }
            using TypedBindingComposite::ReadValue;
            float EvaluateMagnitude(const InputBindingCompositeContext& context) override
            {
                const Vector2 value = ReadValue(context);
                // Up and right together reach 1 in DigitalNormalized with normalize on, but about
                // 1.414 in Digital.
                return std::sqrt(value.x * value.x + value.y * value.y);
            }
            bool SetParameter(std::string_view name, const PrimitiveValue& value) override
            {
                return SetByName({{"normalize", [this](const PrimitiveValue& v) { normalize = v.ToBoolean(); }},
                                  {"mode", [this](const PrimitiveValue& v) { mode = Mode(v.ToInt32()); }}},
                                 name, value);
            }
            int32_t* PartField(std::string_view name) override
            {
                return EqualsIgnoringCase(name, "up")      ? &up
                       : EqualsIgnoringCase(name, "down")  ? &down
                       : EqualsIgnoringCase(name, "left")  ? &left
                       : EqualsIgnoringCase(name, "right") ? &right
                                                           : nullptr;
            }
        };

        // Serves both the composite with one modifier and the one with two; m_Two decides how many
        // modifiers are read and which part names exist. With one modifier its number is kept in
        // modifier1, and modifier2 is not read.
        class ButtonWithModifiers final : public TypedBindingComposite<float>
        {
          public:
            explicit ButtonWithModifiers(bool two) : m_Two(two) {}
            int32_t modifier1 = 0, modifier2 = 0, button = 0;

            float ReadValue(const InputBindingCompositeContext& context) override
            {
                // Only the present state counts, not the order in which modifier and button were
                // pressed. Letting go of a modifier while the button is held drops the value to 0.
                const bool held =
                    context.ReadValueAsButton(modifier1) && (!m_Two || context.ReadValueAsButton(modifier2));
                return held ? context.ReadValue(button) : 0.0f;
            }
            using TypedBindingComposite::ReadValue;
            float EvaluateMagnitude(const InputBindingCompositeContext& context) override { return ReadValue(context); }
            // There are no parameters, so every name is refused.
            bool SetParameter(std::string_view, const PrimitiveValue&) override { return false; }
            int32_t* PartField(std::string_view name) override
            {
                if (EqualsIgnoringCase(name, "button"))
                    return &button;
                // The single modifier is called "modifier" but shares the field modifier1; asking
                // for "modifier1" gives null here.
                if (!m_Two)
                    return EqualsIgnoringCase(name, "modifier") ? &modifier1 : nullptr;
                return EqualsIgnoringCase(name, "modifier1")   ? &modifier1
                       : EqualsIgnoringCase(name, "modifier2") ? &modifier2
                                                               : nullptr;
            }

          private:
            // Set by the constructor only; the registrations pass false or true from their create
            // functions.
            bool m_Two;
        };

        // The composites' classes as the registrations describe them: each part is an integer
        // field whose controls are expected to be buttons; the parameters are fields without
        // control attributes.
        Layouts::InputTypeDescription
        CompositeClass(const char* name, const std::type_info& type, std::vector<const char*> parts,
                       std::vector<std::pair<const char*, LowLevel::PrimitiveType>> parameters,
                       const char* displayFormat)
        {
            Layouts::InputTypeDescription description;
            description.name = name;
            // Keeping the address is fine, as type_info objects last until the program ends.
            description.classInfo = &type;
            description.displayStringFormat = Layouts::DisplayStringFormatAttribute{displayFormat};
            // Offsets are counted in list order and not taken from the C++ class: for the axis
            // composite negative is at 0, positive 4, minValue 8, maxValue 12 and whichSideWins
            // 16.
            uint32_t offset = 0;
            for (const char* part : parts)
            {
                Layouts::InputControlAttribute button;
                // This attribute is also what marks a part: GetPartNames and
                // GetExpectedControlLayoutName skip fields without one.
                button.layout = "Button";
                description.fields.push_back({part,
                                              &Layouts::InputTypeDescription::Primitive(LowLevel::PrimitiveType::Int32),
                                              Layouts::InputMemberKind::Field,
                                              offset,
                                              {button},
                                              false});
                offset += 4;
            }
            // Parameters continue the offsets after the parts. A Boolean takes a step of 4 as
            // well.
            for (const auto& [parameter, value] : parameters)
            {
                description.fields.push_back({parameter,
                                              &Layouts::InputTypeDescription::Primitive(value),
                                              Layouts::InputMemberKind::Field,
                                              offset,
                                              {},
                                              false});
                offset += 4;
            }
            return description;
        }

        // Built on the first call and kept until the program ends, so a registration can hold its
        // address. The part names must agree with PartField and the parameter names with
        // SetParameter; the braces in the format name the parts.
        const Layouts::InputTypeDescription& AxisCompositeType()
        {
            using LowLevel::PrimitiveType;
            static const Layouts::InputTypeDescription type =
                CompositeClass("AxisComposite", typeid(AxisComposite), {"negative", "positive"},
                               {{"minValue", PrimitiveType::Single},
                                {"maxValue", PrimitiveType::Single},
                                {"whichSideWins", PrimitiveType::Int32}},
                               "{negative}/{positive}");
            return type;
        }

        // The parts are listed in the order GetPartNames returns them: up, down, left, right. The
        // display format has its own order: up, left, down, right.
        const Layouts::InputTypeDescription& Vector2CompositeType()
        {
            using LowLevel::PrimitiveType;
            static const Layouts::InputTypeDescription type = CompositeClass(
                "Vector2Composite", typeid(Vector2Composite), {"up", "down", "left", "right"},
                {{"normalize", PrimitiveType::Boolean}, {"mode", PrimitiveType::Int32}}, "{up}/{left}/{down}/{right}");
            return type;
        }

        // Both descriptions are built on the first call, whichever is asked for. They share one
        // C++ class and so one typeid; the name, the parts and the format tell them apart.
        const Layouts::InputTypeDescription& ButtonWithModifiersType(bool two)
        {
            static const Layouts::InputTypeDescription one =
                CompositeClass("ButtonWithOneModifier", typeid(ButtonWithModifiers), {"modifier", "button"}, {},
                               "{modifier}+{button}");
            static const Layouts::InputTypeDescription both =
                CompositeClass("ButtonWithTwoModifiers", typeid(ButtonWithModifiers),
                               {"modifier1", "modifier2", "button"}, {}, "{modifier1}+{modifier2}+{button}");
            return two ? both : one;
        }

        // Neither table is owned here: they must stay alive for as long as they are installed.
        // Null means that lookups use the built-ins.
        const InteractionTable* g_InstalledInteractions = nullptr;
        const CompositeTable* g_InstalledComposites = nullptr;

        // The installed table, else the built-ins.
        template <class Base>
        const Utilities::TypeTable<Base>* TableOrBuiltIns(const Utilities::TypeTable<Base>* installed,
                                                          void (*registerBuiltIns)(Utilities::TypeTable<Base>&))
        {
            // An installed table takes the place of the built-ins entirely; a name missing from it
            // is not looked up in them.
            if (installed != nullptr)
                return installed;
            // There is one static table per Base, filled on the first call that needs it. Only the
            // function passed on that call is ever run, so callers with the same Base must all
            // pass the same one.
            static const Utilities::TypeTable<Base> builtIns = [registerBuiltIns]
            {
                Utilities::TypeTable<Base> made;
                registerBuiltIns(made);
                return made;
            }();
            return &builtIns;
        }

        template <class Base>
        typename Utilities::TypeTable<Base>::Type FindByName(const Utilities::TypeTable<Base>* installed,
                                                             void (*registerBuiltIns)(Utilities::TypeTable<Base>&),
                                                             std::string_view name)
        {
            // An empty name gives null without touching a table, so it does not cause the
            // built-ins to be created.
            if (name.empty())
                return nullptr;
            return TableOrBuiltIns(installed, registerBuiltIns)->LookupTypeRegistration(name);
        }

        template <class Base>
        std::unique_ptr<Base> CreateByName(const Utilities::TypeTable<Base>* installed,
                                           void (*registerBuiltIns)(Utilities::TypeTable<Base>&), std::string_view name)
        {
            // When no type is found the result is null; otherwise the caller owns the new
            // instance.
            const typename Utilities::TypeTable<Base>::Type type = FindByName(installed, registerBuiltIns, name);
            return type != nullptr ? type->create() : nullptr;
        }

        // The description a composite's registration carries; null for none.
        const Layouts::InputTypeDescription* DescribedComposite(std::string_view composite)
        {
            // An empty name counts as a caller's error and throws, whereas a name that finds no
            // type gives null.
            if (composite.empty())
                throw ArgumentNullException("composite");
            const CompositeTable::Type type =
                FindByName(g_InstalledComposites, &InputActionRegistries::RegisterBuiltInComposites, composite);
            return type != nullptr ? type->description : nullptr;
        }
    } // namespace

    namespace InputActionRegistries
    {
        // Serves to fill a table passed by a caller as well as the fallback table in
        // TableOrBuiltIns. The first argument of each registration is the name that
        // CreateInteraction looks up.
        void RegisterBuiltInInteractions(InteractionTable& table)
        {
            using Utilities::TypeOf;
            table.AddTypeRegistration("Press", TypeOf<IInputInteraction, PressInteraction>("PressInteraction"));
            table.AddTypeRegistration("Tap", TypeOf<IInputInteraction, TapInteraction>("TapInteraction"));
            // Static because the registration gets its address. It is needed for displayName:
            // without it the suffix rule in GetDisplayName would show SlowTap instead of Long Tap.
            static const Layouts::InputTypeDescription slowTap = []
            {
                Layouts::InputTypeDescription type;
                type.name = "SlowTapInteraction";
                type.classInfo = &typeid(SlowTapInteraction);
                type.displayName = "Long Tap";
                return type;
            }();
            table.AddTypeRegistration("SlowTap",
                                      TypeOf<IInputInteraction, SlowTapInteraction>("SlowTapInteraction", &slowTap));
            table.AddTypeRegistration("Hold", TypeOf<IInputInteraction, HoldInteraction>("HoldInteraction"));
            table.AddTypeRegistration("MultiTap",
                                      TypeOf<IInputInteraction, MultiTapInteraction>("MultiTapInteraction"));
        }

        void RegisterBuiltInComposites(CompositeTable& table)
        {
            using Utilities::TypeOf;
            // Two names for each of the axis and vector composites: one the binding's own, one
            // the layout name of the control they stand for.
            const CompositeTable::Type axis =
                TypeOf<InputBindingComposite, AxisComposite>("AxisComposite", &AxisCompositeType());
            // One type is registered under both names, so 2DVector and Dpad create the same class
            // and share one description.
            const CompositeTable::Type vector =
                TypeOf<InputBindingComposite, Vector2Composite>("Vector2Composite", &Vector2CompositeType());
            table.AddTypeRegistration("1DAxis", axis);
            table.AddTypeRegistration("Axis", axis);
            table.AddTypeRegistration("2DVector", vector);
            table.AddTypeRegistration("Dpad", vector);
            // The constructor of ButtonWithModifiers needs its flag, so these two registrations
            // bring their own create functions; false means a single modifier. The flag given to
            // ButtonWithModifiersType must be the same, or the described parts would not match
            // PartField.
            table.AddTypeRegistration("ButtonWithOneModifier",
                                      Utilities::MakeType<InputBindingComposite>(
                                          "ButtonWithOneModifier",
                                          [] { return std::make_unique<ButtonWithModifiers>(false); },
                                          typeid(ButtonWithModifiers), &ButtonWithModifiersType(false)));
            table.AddTypeRegistration("ButtonWithTwoModifiers",
                                      Utilities::MakeType<InputBindingComposite>(
                                          "ButtonWithTwoModifiers",
                                          [] { return std::make_unique<ButtonWithModifiers>(true); },
                                          typeid(ButtonWithModifiers), &ButtonWithModifiersType(true)));
        }

        // Replaces both tables at once. Null for one of them brings back the built-ins for that
        // kind alone. Instances created earlier are not touched.
        void Install(const InteractionTable* interactions, const CompositeTable* composites)
        {
            g_InstalledInteractions = interactions;
            g_InstalledComposites = composites;
        }

        // Null when nothing is installed; the fallback to the built-ins happens only in the
        // lookups by name or type.
        const InteractionTable* installedInteractions()
        {
            return g_InstalledInteractions;
        }

        // As with the interactions, the built-ins are not reported here.
        const CompositeTable* installedComposites()
        {
            return g_InstalledComposites;
        }

        // Null when the name is empty or finds no type, so the result has to be tested. Each
        // instance carries its own timing state and settings.
        std::unique_ptr<IInputInteraction> CreateInteraction(std::string_view name)
        {
            return CreateByName(g_InstalledInteractions, &RegisterBuiltInInteractions, name);
        }

        // Null in the same cases as CreateInteraction. The part numbers of a new built-in
        // composite are 0 until they are set through PartField.
        std::unique_ptr<InputBindingComposite> CreateComposite(std::string_view name)
        {
            return CreateByName(g_InstalledComposites, &RegisterBuiltInComposites, name);
        }
    } // namespace InputActionRegistries

    namespace InputInteraction
    {
        // Tries the description's display name first, then the type name without its suffix, then
        // the whole type name. HoldInteraction becomes Hold, while the slow tap shows Long Tap
        // from its description.
        std::string GetDisplayName(const InteractionTable::Type& type)
        {
            if (type == nullptr)
                throw ArgumentNullException("interaction");
            if (type->description != nullptr && type->description->displayName)
                return *type->description->displayName;
            constexpr std::string_view kSuffix = "Interaction";
            const std::string_view name = type->name;
            // The name must be longer than the suffix, so a type named just Interaction keeps its
            // name instead of becoming empty.
            if (name.size() > kSuffix.size() && name.ends_with(kSuffix))
                return std::string(name.substr(0, name.size() - kSuffix.size()));
            return type->name;
        }

        std::string GetDisplayName(const IInputInteraction& interaction)
        {
            const InteractionTable* table =
                TableOrBuiltIns(g_InstalledInteractions, &InputActionRegistries::RegisterBuiltInInteractions);
            // typeid on a reference to a polymorphic object gives the class of the object itself,
            // so the search is for HoldInteraction, say, and not for the interface.
            const InternedString name = table->FindNameForType(std::type_index(typeid(interaction)));
            // No name means that the table in use does not hold this class; with an installed
            // table that can happen to a built-in interaction too.
            if (name.ToString().empty())
                return "<unregistered>";
            // Goes back from the name to its registration, so the display name follows the same
            // rules as for a type.
            return GetDisplayName(table->LookupTypeRegistration(name.ToString()));
        }

        const std::type_info* GetValueType(const InteractionTable::Type& type)
        {
            // The create function is needed below, so a type without one is refused like a null
            // type.
            if (type == nullptr || !type->create)
                throw ArgumentNullException("interaction");
            // The value type is asked of an instance, so a temporary one is made and destroyed on
            // return. The type_info it points to outlives it.
            const std::unique_ptr<IInputInteraction> instance = type->create();
            return instance != nullptr ? instance->valueType() : nullptr;
        }

        std::string GetDisplayName(std::string_view name)
        {
            if (name.empty())
                throw ArgumentNullException("name");
            const InteractionTable::Type type =
                FindByName(g_InstalledInteractions, &InputActionRegistries::RegisterBuiltInInteractions, name);
            // A name that finds no type is shown as it was given. MultiTap finds
            // MultiTapInteraction and loses the suffix again, so it also shows as MultiTap.
            return type != nullptr ? GetDisplayName(type) : std::string(name);
        }
    } // namespace InputInteraction

    // For Axis this gives negative and positive; minValue, maxValue and whichSideWins carry no
    // attributes and are left out. A composite without a description gives an empty list, and an
    // empty name throws.
    std::vector<std::string> InputBindingComposite::GetPartNames(std::string_view composite)
    {
        std::vector<std::string> names;
        if (const Layouts::InputTypeDescription* type = DescribedComposite(composite))
            for (const Layouts::InputMemberDescription& field : type->fields)
                if (!field.attributes.empty())
                    names.push_back(field.name);
        return names;
    }

    std::string InputBindingComposite::GetExpectedControlLayoutName(std::string_view composite, std::string_view part)
    {
        // The part is tested before the composite, so when both are empty the exception names the
        // part.
        if (part.empty())
            throw ArgumentNullException("part");
        // For Dpad and up the result is Button, from the field's first attribute. A parameter such
        // as mode is skipped, so it ends in the empty string below, as an unknown part does.
        if (const Layouts::InputTypeDescription* type = DescribedComposite(composite))
            for (const Layouts::InputMemberDescription& field : type->fields)
                if (!field.attributes.empty() && InternedString(field.name) == part)
                    return field.attributes.front().layout;
        return {};
    }

    // Gives the pattern with the part names in braces, such as {modifier}+{button} for
    // ButtonWithOneModifier. It is empty both for a composite without a description and for a
    // description without a format.
    std::string InputBindingComposite::GetDisplayFormatString(std::string_view composite)
    {
        const Layouts::InputTypeDescription* type = DescribedComposite(composite);
        return type != nullptr && type->displayStringFormat ? type->displayStringFormat->formatString : std::string();
    }
} // namespace KolviEngine::InputSystem
