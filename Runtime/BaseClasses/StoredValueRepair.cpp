/*
 * Puts usable values in place of stored ones that are not, and logs a warning that names the
 * object and field. The Field overloads wrap a float, vector, colour or rectangle as a pointer and
 * a count, so that RepairNonFinite can treat them alike. Warnings take the object's label from
 * Describe and go out through Warn, which attaches the instance ID. The repair functions neither
 * write nor log when they find nothing wrong.
 */
#include "Runtime/BaseClasses/StoredValueRepair.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

namespace StoredValues
{
    namespace
    {
        // The field points at the caller's floats but copies the replacement, so a temporary
        // replacement may die while the value has to outlive the field. count must stay within the
        // 4 slots of replacement.
        FloatField Make(const char* name, float* values, int count, const float* replacement)
        {
            FloatField field{name, values, count, {0, 0, 0, 0}};
            for (int i = 0; i < count; ++i)
                field.replacement[i] = replacement[i];
            return field;
        }

        // "Camera 'Main Camera'": the class, and the object's name when it has one.
        core::string Describe(const Object& owner)
        {
            const char* type = owner.GetType() != nullptr ? owner.GetType()->GetName() : "Object";
            const char* name = owner.GetName();
            // A component without a game object answers with its class name itself.
            if (name == nullptr || *name == '\0' || name == type)
                return type;
            // The test above compares pointers, not text, so a camera whose own name string
            // happens to be Camera still reads Camera 'Camera'.
            return Format("%s '%s'", type, name);
        }

        void Warn(const Object& owner, const core::string& text)
        {
            WarningStringObject(text.c_str(), owner.GetInstanceID());
        }
    } // namespace

    FloatField Field(const char* name, float& value, float replacement)
    {
        return Make(name, &value, 1, &replacement);
    }
    FloatField Field(const char* name, Vector2f& value, const Vector2f& replacement)
    {
        return Make(name, &value.x, 2, &replacement.x);
    }
    FloatField Field(const char* name, Vector3f& value, const Vector3f& replacement)
    {
        return Make(name, &value.x, 3, &replacement.x);
    }
    FloatField Field(const char* name, Vector4f& value, const Vector4f& replacement)
    {
        return Make(name, &value.x, 4, &replacement.x);
    }
    FloatField Field(const char* name, Quaternionf& value, const Quaternionf& replacement)
    {
        return Make(name, &value.x, 4, &replacement.x);
    }
    FloatField Field(const char* name, ColorRGBAf& value, const ColorRGBAf& replacement)
    {
        return Make(name, &value.r, 4, &replacement.r);
    }
    FloatField Field(const char* name, Rectf& value, const Rectf& replacement)
    {
        return Make(name, &value.x, 4, &replacement.x);
    }

    int RepairNonFinite(const Object& owner, std::initializer_list<FloatField> fields)
    {
        int repaired = 0;
        for (const FloatField& field : fields)
        {
            bool broken = false;
            for (int i = 0; i < field.count; ++i)
            {
                if (std::isfinite(field.values[i]))
                    continue;
                // Replacement goes component by component: a colour stored as (0.5, NaN, 0.2, 1)
                // with replacement (1, 1, 1, 1) becomes (0.5, 1, 0.2, 1), and that whole result is
                // what the warning prints.
                field.values[i] = field.replacement[i];
                broken = true;
            }
            if (!broken)
                continue;
            ++repaired;
            core::string value;
            for (int i = 0; i < field.count; ++i)
                value += Format(i == 0 ? "%g" : ", %g", double(field.values[i]));
            if (field.count > 1)
                value = "(" + value + ")";
            Warn(owner, Format("%s: the stored %s is not a finite number; %s is used instead", Describe(owner).c_str(),
                               field.name, value.c_str()));
        }
        return repaired;
    }

    void ReportOutOfRange(const Object& owner, const char* field, int64_t value, int64_t lowest, int64_t highest,
                          int64_t replacement)
    {
        // The casts match %lld, since int64_t is not long long on every platform.
        Warn(owner, Format("%s: the stored %s %lld is not one of its values (%lld to %lld); %lld is used instead",
                           Describe(owner).c_str(), field, (long long)value, (long long)lowest, (long long)highest,
                           (long long)replacement));
    }

    bool RepairBelow(const Object& owner, const char* field, float& value, float minimum)
    {
        // A not-a-number compares false and so is left alone here; RepairNonFinite has to run
        // first to catch it. A value equal to the minimum passes too.
        if (!(value < minimum))
            return false;
        // Logged before the assignment because the message quotes the stored value, for example -5
        // below 0.
        Warn(owner, Format("%s: the stored %s %g is below %g; %g is used instead", Describe(owner).c_str(), field,
                           double(value), double(minimum), double(minimum)));
        value = minimum;
        return true;
    }

    void ReportOdd(const Object& owner, const char* field, const char* what)
    {
        Warn(owner, Format("%s: the stored %s %s", Describe(owner).c_str(), field, what));
    }
} // namespace StoredValues
