#pragma once
// KolviEngine.Placement: a position and a rotation (28 bytes), passed by value. Equals
// compares with the tolerant `==` of Vector3 and Quaternion. Any thread.

#include "KolviEngine/Quaternion.h"

namespace KolviEngine
{
    struct Placement
    {
        XK_STRUCT(Placement)
        Vector3 position;
        Quaternion rotation;

        static Placement get_identity() { return Placement{Vector3::get_zero(), Quaternion::get_identity()}; }

        bool Equals(Placement other) const { return position == other.position && rotation == other.rotation; }
        bool Equals(Ref<System::Object> other) const;
        Ref<System::String> ToString() const;
    };
} // namespace KolviEngine
