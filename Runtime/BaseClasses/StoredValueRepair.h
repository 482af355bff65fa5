#pragma once
// Stored values that no frame can use, repaired by the consistency checks that run after
// every load (AwakeFromLoadQueue): a value that is not a finite number, or an enumeration
// value outside its type, is replaced and reported with one warning that names the object
// and the field. The replacement is what the class's own repair rule gives for that field
// where it has one (a Transform's non-finite values become 0), else the class default.
// Legal but odd values are kept (or left to the class's own rule) and reported once.
//
// Each class calls these from its CheckConsistency before its own clamps, which a
// not-a-number would pass through unchanged. Main thread, like CheckConsistency.

#include <cstdint>
#include <initializer_list>

#include "Runtime/Math/MathFwd.h"

class Object;

namespace StoredValues
{
    // One stored field of 1 to 4 floats and the value each non-finite component becomes.
    struct FloatField
    {
        const char* name;
        float* values;
        int count;
        float replacement[4];
    };
    FloatField Field(const char* name, float& value, float replacement);
    FloatField Field(const char* name, Vector2f& value, const Vector2f& replacement);
    FloatField Field(const char* name, Vector3f& value, const Vector3f& replacement);
    FloatField Field(const char* name, Vector4f& value, const Vector4f& replacement);
    FloatField Field(const char* name, Quaternionf& value, const Quaternionf& replacement);
    FloatField Field(const char* name, ColorRGBAf& value, const ColorRGBAf& replacement);
    FloatField Field(const char* name, Rectf& value, const Rectf& replacement);

    // Every non-finite component of each field takes its replacement; one warning per
    // field repaired. Returns the number of fields repaired.
    int RepairNonFinite(const Object& owner, std::initializer_list<FloatField> fields);

    // Reports a stored enumeration value outside lowest..highest (the caller stores what
    // replaces it): one warning.
    void ReportOutOfRange(const Object& owner, const char* field, int64_t value, int64_t lowest, int64_t highest,
                          int64_t replacement);

    // A value outside lowest..highest becomes `replacement`, with one warning. True when replaced.
    template <class T>
    bool RepairEnum(const Object& owner, const char* field, T& value, int64_t lowest, int64_t highest, T replacement)
    {
        const int64_t stored = int64_t(value);
        if (stored >= lowest && stored <= highest)
            return false;
        ReportOutOfRange(owner, field, stored, lowest, highest, int64_t(replacement));
        value = replacement;
        return true;
    }

    // A number below `minimum` becomes `minimum`, with one warning. True when raised.
    bool RepairBelow(const Object& owner, const char* field, float& value, float minimum);

    // A legal but odd value, kept: one warning "<class> '<name>': the stored <field> <what>".
    void ReportOdd(const Object& owner, const char* field, const char* what);
} // namespace StoredValues
