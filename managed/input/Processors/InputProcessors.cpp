/*
 * Builds input processors from text such as "stickDeadzone(min=0.2)" and holds the maths the
 * larger ones run. CreateList parses the text, has Create look each name up in the installed table
 * or, with none installed, the built-in one, then applies the parameters by name through
 * SetParameter. A finished processor changes nothing in itself when it processes; dead zones and
 * screen compensation read the shared InputSettings, and compensation also asks the orientation
 * callback, on each call. The installed table and the callback are plain globals without locking,
 * so installing and processing belong on one thread.
 */
#include "input/Processors/InputProcessors.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace KolviEngine::InputSystem
{
    using Utilities::InternedString;
    using Utilities::PrimitiveValue;

    namespace ProcessorValues
    {
        std::string TypeName(const std::type_info& type)
        {
            if (type == typeid(float))
                return "Single";
            if (type == typeid(double))
                return "Double";
            if (type == typeid(int32_t))
                return "Int32";
            if (type == typeid(Vector2))
                return "Vector2";
            if (type == typeid(Vector3))
                return "Vector3";
            if (type == typeid(Quaternion))
                return "Quaternion";
            // Falls back to the compiler's own name for the type, which differs between
            // toolchains, so nothing should compare against it.
            return type.name();
        }

        // The pointer form of any_cast gives null on a mismatch instead of throwing, which lets
        // the types be tried in turn. The match is exact: an int16_t is not found as int32_t and
        // ends up as "a value".
        std::string Describe(const std::any& value)
        {
            auto number = [](double v)
            {
                // %g keeps six significant digits, so 32 characters hold any double, and a float
                // 0.1 widened to double still prints as 0.1.
                char text[32];
                std::snprintf(text, sizeof(text), "%g", v);
                return std::string(text);
            };
            if (const float* v = std::any_cast<float>(&value))
                return number(*v);
            if (const double* v = std::any_cast<double>(&value))
                return number(*v);
            // Integers bypass the %g helper, which would turn 1234567 into 1.23457e+06.
            if (const int32_t* v = std::any_cast<int32_t>(&value))
                return std::to_string(*v);
            if (const Vector2* v = std::any_cast<Vector2>(&value))
                return "(" + number(v->x) + ", " + number(v->y) + ")";
            if (const Vector3* v = std::any_cast<Vector3>(&value))
                return "(" + number(v->x) + ", " + number(v->y) + ", " + number(v->z) + ")";
            if (const Quaternion* v = std::any_cast<Quaternion>(&value))
                return "(" + number(v->x) + ", " + number(v->y) + ", " + number(v->z) + ", " + number(v->w) + ")";
            return "a value";
        }

        // ProcessAsObject dereferences its cast result straight after this call, so this must
        // never return. A boxed int32_t 3 given to a float processor reads "expected a Single but
        // got 3 of type Int32 (value)".
        void ThrowWrongType(const std::type_info& expected, const std::any& value)
        {
            throw ArgumentException("expected a " + TypeName(expected) + " but got " + Describe(value) + " of type " +
                                    TypeName(value.type()) + " (value)");
        }

        // ProcessRaw calls this before it copies anything. The buffer size stays signed so that a
        // negative one shows up in the message as it was passed.
        void ThrowBufferTooSmall(size_t size, int32_t bufferSize)
        {
            throw ArgumentException("a value of " + std::to_string(size) + " bytes does not fit a buffer of " +
                                    std::to_string(bufferSize) + " (bufferSize)");
        }
    } // namespace ProcessorValues

    namespace
    {
        bool NameIs(std::string_view name, std::string_view field)
        {
            return InternedString::ToLowerInvariant(name) == InternedString::ToLowerInvariant(field);
        }
        // Returns true once the name matches, whether or not the value changed, so callers can
        // chain fields with || and stop at the first match. Fields are either bool or float; a new
        // field type needs its own conversion branch here.
        template <class T>
        bool SetField(std::string_view name, std::string_view field, T& target, const PrimitiveValue& value)
        {
            if (!NameIs(name, field))
                return false;
            if constexpr (std::is_same_v<T, bool>)
                target = value.ToBoolean();
            else
                target = value.ToSingle();
            return true;
        }

        // Maps magnitudes from lo..hi onto 0..1 and puts the sign back, so output starts at 0 at
        // the lower bound instead of jumping. With bounds 0.125 and 0.925, -0.525 gives (0.525 -
        // 0.125) / 0.8 = 0.5, returned as -0.5; 0.1 gives 0 and 0.95 gives 1.
        float AxisDeadzone(float value, float lo, float hi)
        {
            const float a = std::fabs(value);
            if (a < lo)
                return 0.0f;
            const float sign = value < 0.0f ? -1.0f : 1.0f;
            if (a > hi)
                return sign;
            return sign * ((a - lo) / (hi - lo));
        }

        // Hamilton product: the result turns by b first and then by a, so the argument order
        // matters.
        Quaternion Multiply(Quaternion a, Quaternion b)
        {
            return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                    a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
        }
        // Computes q * v * conjugate(q) with v as a quaternion of w 0. The conjugate equals the
        // inverse only for a unit q, which AboutZ supplies.
        Vector3 Rotate(Quaternion q, Vector3 v)
        {
            const Quaternion p{v.x, v.y, v.z, 0.0f};
            const Quaternion r = Multiply(Multiply(q, p), Quaternion{-q.x, -q.y, -q.z, q.w});
            return {r.x, r.y, r.z};
        }
        Quaternion AboutZ(float degrees)
        {
            // Quaternions hold half the angle, so degrees to radians divides by 360 rather than
            // 180. 90 degrees gives sine and cosine of 45 degrees, and Rotate then takes (1, 0, 0)
            // to (0, 1, 0).
            const float half = degrees * 3.14159265358979f / 360.0f;
            return {0.0f, 0.0f, std::sin(half), std::cos(half)};
        }

        int32_t (*g_Orientation)() = nullptr;
        // Borrowed, not owned: the table must stay alive until another table or null is installed.
        const ProcessorTable* g_InstalledProcessors = nullptr;
    } // namespace

    // One instance for the whole process, created on first use and handed out by reference. A
    // changed default reaches existing processors on their next call, because they do not copy it.
    InputSettings& InputSettings::current()
    {
        static InputSettings s_Settings;
        return s_Settings;
    }

    // Refuses every name; processors without parameters, such as InvertProcessor, inherit this.
    bool InputProcessor::SetParameter(std::string_view, const PrimitiveValue&)
    {
        return false;
    }

    float AxisDeadzoneProcessor::Process(float value, const InputControl*) const
    {
        return AxisDeadzone(value, minOrDefault(), maxOrDefault());
    }
    bool AxisDeadzoneProcessor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "min", min, value) || SetField(name, "max", max, value);
    }

    // Applies the dead zone to the stick's length rather than to each axis, so the direction is
    // kept. With the initial defaults, (0.3, 0.4) has length 0.5, which remaps to 0.46875, giving
    // (0.28125, 0.375). Beyond the upper bound the length becomes 1: (3, 4) gives (0.6, 0.8).
    Vector2 StickDeadzoneProcessor::Process(Vector2 value, const InputControl*) const
    {
        const InputSettings& settings = InputSettings::current();
        const float length = std::sqrt(value.x * value.x + value.y * value.y);
        const float remapped = AxisDeadzone(length, min == 0.0f ? settings.defaultDeadzoneMin : min,
                                            max == 0.0f ? settings.defaultDeadzoneMax : max);
        // Also keeps a stick at rest, whose length is 0, away from the divisions below.
        if (remapped == 0.0f)
            return {};
        return {value.x * (remapped / length), value.y * (remapped / length)};
    }
    bool StickDeadzoneProcessor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "min", min, value) || SetField(name, "max", max, value);
    }

    // Here 0 is a real bound and not a request for a default: setting min to -1 alone leaves max
    // at 0, so 0.5 is clamped to 0.
    bool ClampProcessor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "min", min, value) || SetField(name, "max", max, value);
    }

    bool InvertVector2Processor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "invertX", invertX, value) || SetField(name, "invertY", invertY, value);
    }
    bool InvertVector3Processor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "invertX", invertX, value) || SetField(name, "invertY", invertY, value) ||
               SetField(name, "invertZ", invertZ, value);
    }

    // Zero only selects the output range: at or below min it is 0..1, above min it is -1..1, and
    // its exact position does not move the centre. For min 0, max 10 and value 7.5, zero 0 gives
    // 0.75 while zero 5 gives 2 * 0.75 - 1 = 0.5. Results are not clamped, so a value of 12 with
    // zero 0 gives 1.2.
    float NormalizeProcessor::Normalize(float value, float min, float max, float zero)
    {
        if (zero < min)
            zero = min;
        // Returns the bottom of the range directly, which also avoids 0 / 0 when min and max are
        // equal and the value sits on them.
        if (Utilities::NumberHelpers::ApproximatelyFloat(value, min))
            return zero <= min ? 0.0f : -1.0f;
        const float r = (value - min) / (max - min);
        return zero <= min ? r : 2.0f * r - 1.0f;
    }
    bool NormalizeProcessor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "min", min, value) || SetField(name, "max", max, value) ||
               SetField(name, "zero", zero, value);
    }

    Vector2 NormalizeVector2Processor::Process(Vector2 value, const InputControl*) const
    {
        const float length = std::sqrt(value.x * value.x + value.y * value.y);
        // Vectors of length 1e-5 or less become zero, since dividing by so small a length would
        // blow noise up to a full-size direction.
        return length > 1e-5f ? Vector2{value.x / length, value.y / length} : Vector2{};
    }
    Vector3 NormalizeVector3Processor::Process(Vector3 value, const InputControl*) const
    {
        const float length = std::sqrt(value.x * value.x + value.y * value.y + value.z * value.z);
        return length > 1e-5f ? Vector3{value.x / length, value.y / length, value.z / length} : Vector3{};
    }

    bool ScaleProcessor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "factor", factor, value);
    }
    bool ScaleVector2Processor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "x", x, value) || SetField(name, "y", y, value);
    }
    bool ScaleVector3Processor::SetParameter(std::string_view name, const PrimitiveValue& value)
    {
        return SetField(name, "x", x, value) || SetField(name, "y", y, value) || SetField(name, "z", z, value);
    }

    // Turns the vector about the Z axis to undo the screen's orientation. For (1, 0, 0),
    // orientation 3 gives (0, 1, 0), 4 gives (0, -1, 0) and 2 gives (-1, 0, 0), within float
    // rounding.
    Vector3 CompensateDirectionProcessor::Process(Vector3 value, const InputControl*) const
    {
        if (!InputSettings::current().compensateForScreenOrientation)
            return value;
        switch (InputScreen::orientation())
        {
        case 4:
            return Rotate(AboutZ(270.0f), value);
        case 3:
            return Rotate(AboutZ(90.0f), value);
        case 2:
            return Rotate(AboutZ(180.0f), value);
        default:
            return value;
        }
    }

    // Multiplies on the right, so the correction acts in the rotation's own frame, before the
    // value itself. Its quarter turns run opposite to those of CompensateDirectionProcessor for
    // the same orientation; change the two together.
    Quaternion CompensateRotationProcessor::Process(Quaternion value, const InputControl*) const
    {
        if (!InputSettings::current().compensateForScreenOrientation)
            return value;
        // Sine and cosine of 45 degrees, the half angle of a quarter turn. A quaternion and its
        // negation are the same rotation, so (0, 0, -h, -h) is +90 degrees about Z and (0, 0, h,
        // -h) is -90.
        constexpr float h = 0.70710677f;
        switch (InputScreen::orientation())
        {
        case 4:
            return Multiply(value, Quaternion{0.0f, 0.0f, -h, -h});
        case 3:
            return Multiply(value, Quaternion{0.0f, 0.0f, h, -h});
        case 2:
            return Multiply(value, Quaternion{0.0f, 0.0f, 1.0f, 0.0f});
        default:
            return value;
        }
    }

    namespace InputProcessorRegistry
    {
        // The first argument is the name used in processor lists, the class name text is separate.
        // A new processor needs an entry here before the built-in table can create it.
        void RegisterBuiltIns(ProcessorTable& table)
        {
            using Utilities::TypeOf;
            table.AddTypeRegistration("axisDeadzone",
                                      TypeOf<InputProcessor, AxisDeadzoneProcessor>("AxisDeadzoneProcessor"));
            table.AddTypeRegistration("stickDeadzone",
                                      TypeOf<InputProcessor, StickDeadzoneProcessor>("StickDeadzoneProcessor"));
            table.AddTypeRegistration("clamp", TypeOf<InputProcessor, ClampProcessor>("ClampProcessor"));
            table.AddTypeRegistration("invert", TypeOf<InputProcessor, InvertProcessor>("InvertProcessor"));
            table.AddTypeRegistration("invertVector2",
                                      TypeOf<InputProcessor, InvertVector2Processor>("InvertVector2Processor"));
            table.AddTypeRegistration("invertVector3",
                                      TypeOf<InputProcessor, InvertVector3Processor>("InvertVector3Processor"));
            table.AddTypeRegistration("normalize", TypeOf<InputProcessor, NormalizeProcessor>("NormalizeProcessor"));
            table.AddTypeRegistration("normalizeVector2",
                                      TypeOf<InputProcessor, NormalizeVector2Processor>("NormalizeVector2Processor"));
            table.AddTypeRegistration("normalizeVector3",
                                      TypeOf<InputProcessor, NormalizeVector3Processor>("NormalizeVector3Processor"));
            table.AddTypeRegistration("scale", TypeOf<InputProcessor, ScaleProcessor>("ScaleProcessor"));
            table.AddTypeRegistration("scaleVector2",
                                      TypeOf<InputProcessor, ScaleVector2Processor>("ScaleVector2Processor"));
            table.AddTypeRegistration("scaleVector3",
                                      TypeOf<InputProcessor, ScaleVector3Processor>("ScaleVector3Processor"));
            table.AddTypeRegistration("CompensateDirection", TypeOf<InputProcessor, CompensateDirectionProcessor>(
                                                                 "CompensateDirectionProcessor"));
            table.AddTypeRegistration("CompensateRotation", TypeOf<InputProcessor, CompensateRotationProcessor>(
                                                                "CompensateRotationProcessor"));
        }

        // Passing null returns lookups to the built-in table.
        void Install(const ProcessorTable* table)
        {
            g_InstalledProcessors = table;
        }

        const ProcessorTable* installed()
        {
            return g_InstalledProcessors;
        }

        std::unique_ptr<InputProcessor> Create(std::string_view name)
        {
            if (name.empty())
                return nullptr;
            // Filled once, on the first call with a non-empty name, even if a table is installed
            // by then.
            static const ProcessorTable builtIns = []
            {
                ProcessorTable table;
                RegisterBuiltIns(table);
                return table;
            }();
            // An installed table replaces the built-ins rather than extending them: a name missing
            // from it is not looked up in the built-in table.
            const ProcessorTable& table = g_InstalledProcessors != nullptr ? *g_InstalledProcessors : builtIns;
            const ProcessorTable::Type type = table.LookupTypeRegistration(name);
            return type != nullptr ? type->create() : nullptr;
        }

        // Keeps the order of the text, which is the order the processors are meant to run in. It
        // is all or nothing: if an entry throws, the processors built so far are freed with the
        // vector.
        std::vector<std::unique_ptr<InputProcessor>> CreateList(std::string_view text)
        {
            std::vector<std::unique_ptr<InputProcessor>> processors;
            for (const Utilities::NameAndParameters& entry : Utilities::NameAndParameters::ParseMultiple(text))
            {
                std::unique_ptr<InputProcessor> processor = Create(entry.name);
                // An entry with an empty name ends here too, as Create returns null for it.
                if (processor == nullptr)
                    throw ArgumentException("no processor is registered under the name '" + entry.name + "'");
                Utilities::NamedValue::ApplyAllToObject(processor.get(), entry.parameters,
                                                        "processor '" + entry.name + "'");
                processors.push_back(std::move(processor));
            }
            return processors;
        }
    } // namespace InputProcessorRegistry

    namespace InputScreen
    {
        int32_t orientation()
        {
            // Without a callback the 0 matches no case in the compensating processors, so they
            // pass values through unchanged.
            return g_Orientation != nullptr ? g_Orientation() : 0;
        }
        void Install(int32_t (*orientation)())
        {
            g_Orientation = orientation;
        }
    } // namespace InputScreen
} // namespace KolviEngine::InputSystem
