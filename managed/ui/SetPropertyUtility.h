#pragma once
// KolviEngine.UI.SetPropertyUtility: the change tests of every widget setter. Each stores
// the new value and answers true only when it differs from the current one, so callers
// dirty themselves only on change. Colours compare exactly, value records by their own
// equality, references by their virtual Equals (engine equality for engine objects: a
// destroyed object equals none). Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Object.h"

#include <type_traits>

namespace KolviEngine::UI::SetPropertyUtility
{
    inline bool SetColor(Color& currentValue, Color newValue)
    {
        if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b &&
            currentValue.a == newValue.a)
            return false;
        currentValue = newValue;
        return true;
    }

    template <class T> bool SetStruct(T& currentValue, T newValue)
    {
        bool equal;
        if constexpr (std::is_floating_point_v<T>)
            equal = currentValue == newValue || (currentValue != currentValue && newValue != newValue);
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            equal = currentValue == newValue;
        else
            equal = currentValue.Equals(newValue);
        if (equal)
            return false;
        currentValue = newValue;
        return true;
    }

    template <class T> bool SetClass(xk::Ref<T>& currentValue, xk::Ref<T> newValue)
    {
        if (!currentValue.raw() && !newValue.raw())
            return false;
        if (currentValue.raw() &&
            xk::ToObject(currentValue.raw())->Equals(xk::Ref<System::Object>::FromRaw(newValue.raw())))
            return false;
        currentValue = newValue;
        return true;
    }
} // namespace KolviEngine::UI::SetPropertyUtility
